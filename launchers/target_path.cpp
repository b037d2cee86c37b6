/*
 * Builds the target's path by plain text work on the launcher's own path, without asking the disk
 * whether it exists.
 */
#include "target_path.h"

#include <algorithm>
#include <cctype>

namespace launcher {
namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](unsigned char x, unsigned char y) { return std::toupper(x) == std::toupper(y); });
}

}  // namespace

std::optional<std::string> TargetPath(std::string_view own_path, const Target& target) {
    if (own_path.size() < target.replaced) return std::nullopt;
    // With kViewer, C:\LK\TLVIEW.exe loses its last 8 characters and becomes C:\LK\TLFV32.EXE.
    std::string path(own_path.substr(0, own_path.size() - target.replaced));
    path += target.name;
    if (SameIgnoringCase(path, own_path)) return std::nullopt;
    return path;
}

}  // namespace launcher
