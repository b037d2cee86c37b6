// Destination names for downloads and the filter text of the file dialogs, and the number rules
// of the locale formatting; none of it needs Windows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The longest path the file functions take, without its terminating zero.
inline constexpr std::size_t kMaxPathLength = 259;

// A name offered by a server or a page made safe to create in a folder: the characters a file name
// cannot hold go, trailing dots and spaces go (so "x.exe." is x.exe), a device name gets a "_" in
// front. Empty when nothing usable is left.
std::string CleanDownloadName(std::string_view name);

// The name cut, keeping its extension where it can, so that the folder joined with it fits
// kMaxPathLength; empty when the folder leaves no room at all.
std::string FitDownloadName(std::string_view folder, std::string_view name);

struct FileDialogFilter {
    std::string filter;            // "display|pattern|" pairs, then one more "|"
    std::string defaultExtension;  // without dot, lower case; empty for none
};
// From a file-type list "description|ext;ext|description|ext": the all-files entry stands where a
// list says "*", or at the end.
FileDialogFilter BuildFileDialogFilter(std::string_view fileTypes, std::string_view allFilesEntry);

// The extension of a suggested name: the text after the last '.' of its last path element.
std::string SuggestedExtension(std::string_view name);

// The characters to cut from a locale-formatted whole number: the separator and the fraction
// digits; no fraction digits means nothing to cut, whatever the separator.
int LocaleCutCount(std::size_t decimalSeparatorLength, int fractionDigits);
// The formatted number without its fraction part.
std::string CutLocaleFraction(std::string text, int cutCount);
// Whole kilobytes, rounded up.
std::uint64_t KiloBytesRoundedUp(std::uint64_t bytes);
