// Path splitting and qualification without the file system: the current folder comes in.
#pragma once

#include <optional>
#include <string>

namespace lk {

constexpr size_t kPartSize = 256;
constexpr size_t kMaxPath = 259;

struct PathParts {
    char drive[3];
    char folder[kPartSize];
    char name[kPartSize];
    char extension[kPartSize];
};

void SplitPath(const char* path, PathParts* parts);

// Removes "." and ".." segments in place; the result never rises above the root.
void RemoveDots(char* path);

// The full form of path for a process whose current folder is current (for example "C:\x");
// another drive's current folder is its root. Nothing when the result would pass kMaxPath.
std::optional<std::string> FullPath(const char* path, const std::string& current);

}  // namespace lk
