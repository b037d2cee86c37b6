#include "path_names.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
constexpr int kDaysBeforeMonth[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr int kDayNumberOrigin = 728199;
// Characters that no file name may hold, besides the control ranges.
constexpr std::string_view kForbidden = "*?\"'#%;/\\:<>|";
constexpr std::string_view kDevices[] = {"CON", "NUL", "PRN", "AUX", "CLOCK$", "CONIN$", "CONOUT$"};

int HexValue(char c) {
    const char* at = std::strchr(kHexDigits, std::toupper(static_cast<unsigned char>(c)));
    return c != '\0' && at ? static_cast<int>(at - kHexDigits) : -1;
}

// The same rule as the transfer's download names: the system ignores blanks at the end of the
// base name, so "nul .txt" opens the device too.
bool IsDeviceName(std::string_view base) {
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    std::string upper;
    for (char c : base) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (auto device : kDevices) {
        if (upper == device) return true;
    }
    return upper.size() == 4 && (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) &&
           upper[3] >= '1' && upper[3] <= '9';
}

}  // namespace

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (path.empty() || path.back() != '\\') path += '\\';
    path += name;
    return path;
}

SplitParts SplitPath(std::string_view path) {
    SplitParts parts;
    const size_t slash = path.rfind('\\');
    std::string_view rest;
    if (slash != std::string_view::npos) {
        parts.folder = std::string(path.substr(0, slash));
        if (slash > 0 && path[slash - 1] == ':') parts.folder += '\\';
        rest = path.substr(slash + 1);
    } else if (const size_t colon = path.find(':'); colon != std::string_view::npos) {
        parts.folder = std::string(path.substr(0, colon + 1));
        rest = path.substr(colon + 1);
    } else {
        rest = path;
    }
    const size_t dot = rest.rfind('.');
    if (dot == std::string_view::npos) {
        parts.name = std::string(rest);
    } else {
        parts.name = std::string(rest.substr(0, dot));
        parts.extension = std::string(rest.substr(dot + 1));
    }
    return parts;
}

std::string MakeValidFileName(std::string_view text) {
    std::string name;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 32 || (c >= 127 && c <= 159)) continue;
        if (kForbidden.find(ch) != std::string_view::npos) continue;
        name += ch;
    }
    const size_t dot = name.find('.');
    if (IsDeviceName(std::string_view(name).substr(0, dot))) name = std::string(1, '_') + name;
    return name;
}

std::string GetPathSegment(std::string_view text, int n) {
    if (!text.empty() && text.front() == '/') return std::string(text);
    size_t start = 0;
    for (int i = 0; i < n; ++i) {
        const size_t slash = text.find('/', start);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    const size_t end = text.find('/', start);
    return std::string(
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

std::string UrlUnescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        if (i + 2 >= text.size()) break;  // fewer than two characters follow: dropped with them
        const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
        if (high >= 0 && low >= 0) out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

std::string FileUrlFromPath(std::string_view path) {
    std::string url = "file:///";
    for (char c : path) {
        if (c == '#') {
            url += "%23";
        } else if (c == '%') {
            url += "%25";
        } else {
            url += c;
        }
    }
    return url;
}

std::vector<std::string> DirectoryPathSteps(std::string_view path) {
    std::vector<std::string> steps;
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '\\') continue;
        if (i > 0 && path[i - 1] == '\\') continue;  // a doubled backslash counts once
        if (i > 0) steps.emplace_back(path.substr(0, i));
    }
    if (!path.empty()) steps.emplace_back(path);
    return steps;
}

std::string TempDirectoryName(std::uint32_t threadId, std::uint32_t tick) {
    char name[64];
    std::snprintf(name, sizeof name, "__VorlaneTemp%08X%08X__", threadId, tick);
    return name;
}

std::optional<BuildStamp> ParseBuildStamp(std::string_view date, std::string_view time) {
    if (date.size() < 11) return std::nullopt;
    const std::string_view month = date.substr(0, 3);
    const char* found = nullptr;
    for (int m = 0; m < 12; ++m) {
        if (std::string_view(kMonths + m * 3, 3) == month) found = kMonths + m * 3;
    }
    if (!found) return std::nullopt;
    BuildStamp stamp;
    stamp.month = static_cast<int>(found - kMonths) / 3 + 1;
    int day = 0, year = 0;
    if (std::sscanf(std::string(date.substr(3)).c_str(), "%d %d", &day, &year) != 2) return std::nullopt;
    stamp.day = day;
    stamp.year = year;
    stamp.dayNumber = 365 * year + kDaysBeforeMonth[stamp.month - 1] + day - kDayNumberOrigin;
    stamp.hour = std::atoi(std::string(time).c_str());
    return stamp;
}

std::optional<WindowPosition> ParseWindowPosition(std::string_view text) {
    WindowPosition p;
    char tail = 0;
    const std::string copy(text);
    const int got = std::sscanf(copy.c_str(), "%d,%d,%d,%d,%d%c", &p.left, &p.top, &p.width, &p.height,
                                &p.showCommand, &tail);
    if (got != 5 || p.width <= 0 || p.height <= 0 || p.showCommand == 0) return std::nullopt;
    return p;
}

std::string FormatWindowPosition(const WindowPosition& p) {
    char text[80];
    std::snprintf(text, sizeof text, "%d,%d,%d,%d,%d", p.left, p.top, p.width, p.height, p.showCommand);
    return text;
}
