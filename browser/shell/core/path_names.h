// Path, file-name, URL-text and build-stamp helpers that need no Windows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The folder, a backslash unless it already ends with one, then the name.
std::string JoinPath(std::string_view folder, std::string_view name);

struct SplitParts {
    std::string folder, name, extension;
};
SplitParts SplitPath(std::string_view path);

// Removes the characters a file name cannot hold, and makes a device name an ordinary one.
std::string MakeValidFileName(std::string_view text);

// The n-th slash-separated part (or the last one); a text that begins with '/' stays as it is.
std::string GetPathSegment(std::string_view text, int n);

// Decodes "%" escapes; "%%" gives "%", and a bad or short escape is dropped with its characters.
std::string UrlUnescape(std::string_view text);

// A local path as a "file:///" URL; '#' and '%' are escaped so that they stay part of the path.
std::string FileUrlFromPath(std::string_view path);

// The folders CreateDirectoryPath makes, in order, ending with the whole path.
std::vector<std::string> DirectoryPathSteps(std::string_view path);

// "__VorlaneTemp%08X%08X__" for a thread id and a tick count.
std::string TempDirectoryName(std::uint32_t threadId, std::uint32_t tick);

struct BuildStamp {
    int dayNumber = 0;
    int hour = 0;
    int year = 0, month = 0, day = 0;  // month 1..12
};
// From the compiler's date ("Nov 25 1995") and time ("14:02:42"); the day count has no leap days.
std::optional<BuildStamp> ParseBuildStamp(std::string_view date, std::string_view time);

// The main window's saved placement: left, top, width, height, show command.
struct WindowPosition {
    int left = 0, top = 0, width = 0, height = 0, showCommand = 0;
};
// Only five whole numbers with a positive size and a show command other than 0 (hidden) count.
std::optional<WindowPosition> ParseWindowPosition(std::string_view text);
std::string FormatWindowPosition(const WindowPosition& position);
