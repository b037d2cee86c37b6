// Where a launcher finds the program it starts: its own path with the last characters replaced
// by the target's file name. No Windows here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace launcher {

struct Target {
    std::size_t replaced;   // characters of the own path that are replaced
    std::string_view name;  // the file name that replaces them
};

constexpr Target kViewer{8, "FV32.EXE"};
constexpr Target kCoverDesigner{9, "FCV32.EXE"};

// Nothing when the own path is shorter than the characters to replace, or when the result names
// the launcher itself (a copy stored under its target's name would start itself for ever).
std::optional<std::string> TargetPath(std::string_view own_path, const Target& target);

}  // namespace launcher
