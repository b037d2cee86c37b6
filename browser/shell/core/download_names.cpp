#include "download_names.h"

#include <cctype>

#include "path_names.h"

namespace {

constexpr std::size_t kKiloByte = 1024;

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The field up to the next '|' (or the rest); |at| moves past its separator.
std::string_view NextField(std::string_view text, std::size_t& at) {
    if (at >= text.size()) return {};
    const std::size_t bar = text.find('|', at);
    const std::size_t end = bar == std::string_view::npos ? text.size() : bar;
    const std::string_view field = text.substr(at, end - at);
    at = bar == std::string_view::npos ? text.size() : bar + 1;
    return field;
}

}  // namespace

std::string CleanDownloadName(std::string_view name) {
    std::string clean = MakeValidFileName(name);
    while (!clean.empty() && (clean.back() == '.' || clean.back() == ' ')) clean.pop_back();
    // The system ignores trailing dots and spaces of the base name too: "NUL." and "CON .txt" are
    // devices.
    std::string base = clean.substr(0, clean.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    if (!base.empty() && MakeValidFileName(base) != base) clean.insert(clean.begin(), '_');
    return clean;
}

namespace {

// The name cut to room characters, its extension kept where it leaves room for more.
std::string CutName(std::string_view name, std::size_t room) {
    if (name.size() <= room) return std::string(name);
    const std::size_t dot = name.rfind('.');
    const std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
    if (extension.size() < room)
        return std::string(name.substr(0, room - extension.size())) + std::string(extension);
    return std::string(name.substr(0, room));
}

}  // namespace

std::string FitDownloadName(std::string_view folder, std::string_view name) {
    const std::size_t folderLength = JoinPath(folder, "").size();
    if (folderLength >= kMaxPathLength) return {};
    const std::size_t room = kMaxPathLength - folderLength;
    if (name.size() <= room) return std::string(name);
    // A cut can end the name in a dot or a blank, which the system drops, or leave a device name;
    // cleaning again may add a character, so it is cut once more.
    std::string fitted = CutName(name, room);
    for (std::string clean = CleanDownloadName(fitted); clean != fitted; clean = CleanDownloadName(fitted))
        fitted = CutName(clean, room);
    return fitted;
}

FileDialogFilter BuildFileDialogFilter(std::string_view fileTypes, std::string_view allFilesEntry) {
    FileDialogFilter result;
    bool allFilesAdded = false;
    std::size_t at = 0;
    while (at < fileTypes.size()) {
        const std::string_view description = NextField(fileTypes, at);
        const std::string extensions = Lower(NextField(fileTypes, at));
        std::string pattern;
        std::size_t from = 0;
        while (from <= extensions.size()) {
            const std::size_t semi = extensions.find(';', from);
            const std::size_t end = semi == std::string::npos ? extensions.size() : semi;
            const std::string extension = extensions.substr(from, end - from);
            if (!extension.empty()) {
                if (!pattern.empty()) pattern += ';';
                pattern += "*." + extension;
                // "*" stands for all files; it is no extension to add to a typed name.
                if (result.defaultExtension.empty() && extension != "*") result.defaultExtension = extension;
            }
            if (semi == std::string::npos) break;
            from = semi + 1;
        }
        if (pattern == "*.*") {
            result.filter += allFilesEntry;
            allFilesAdded = true;
        } else {
            result.filter += std::string(description) + " (" + pattern + ")|" + pattern + "|";
        }
    }
    if (!allFilesAdded) result.filter += allFilesEntry;
    result.filter += '|';
    return result;
}

std::string SuggestedExtension(std::string_view name) {
    const std::size_t slash = name.find_last_of("\\/");
    const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const std::size_t dot = last.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(last.substr(dot + 1));
}

int LocaleCutCount(std::size_t decimalSeparatorLength, int fractionDigits) {
    if (fractionDigits <= 0) return 0;
    return static_cast<int>(decimalSeparatorLength) + fractionDigits;
}

std::string CutLocaleFraction(std::string text, int cutCount) {
    if (cutCount > 0 && text.size() > static_cast<std::size_t>(cutCount))
        text.resize(text.size() - static_cast<std::size_t>(cutCount));
    return text;
}

std::uint64_t KiloBytesRoundedUp(std::uint64_t bytes) {
    return (bytes + kKiloByte - 1) / kKiloByte;
}
