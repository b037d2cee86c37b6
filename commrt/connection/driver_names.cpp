#include "driver_names.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace lk {

namespace {

constexpr std::string_view kDriverPrefix = "LKXW";
constexpr std::string_view kDriverSuffix = ".DLL";

bool SameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

}  // namespace

bool IsDriverFileName(std::string_view file) {
    if (file.size() < kDriverPrefix.size() + kDriverSuffix.size()) return false;
    if (file.find_first_of("\\/:") != std::string_view::npos) return false;
    return SameLetters(file.substr(0, kDriverPrefix.size()), kDriverPrefix) &&
           SameLetters(file.substr(file.size() - kDriverSuffix.size()), kDriverSuffix);
}

std::string DriverFileName(std::string_view module, size_t scan) {
    if (module.empty() || module.size() >= kModuleNameLimit) return std::string();
    // A session file names a driver by its file name only; a folder would let it load any code.
    const size_t slash = module.find_last_of("\\/:");
    if (slash != std::string_view::npos) module.remove_prefix(slash + 1);
    std::string file(module);
    const size_t dot = module.find('.');
    if (module.size() < scan && dot == std::string_view::npos) file += kDriverSuffix;
    if (file.size() > kDriverFileLimit || !IsDriverFileName(file)) return std::string();
    return file;
}

std::string BaseName(std::string_view file, size_t limit) {
    const size_t dot = file.find('.');
    if (dot != std::string_view::npos) file = file.substr(0, dot);
    return std::string(file.substr(0, std::min(limit, file.size())));
}

size_t FieldLength(const char* text, size_t size) {
    if (!text || size == 0) return 0;
    const void* end = std::memchr(text, '\0', size - 1);
    return end ? static_cast<size_t>(static_cast<const char*>(end) - text) : size - 1;
}

}  // namespace lk
