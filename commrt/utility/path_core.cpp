// Path splitting, dot removal and qualification.
#include "path_core.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace lk {

namespace {

bool IsWhite(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}
bool Dropped(char c) {
    return c == '/' || c == '|' || c == '"';
}

void CopyPart(char* out, size_t capacity, const char* begin, const char* end, bool drop_dots) {
    size_t n = 0;
    for (const char* p = begin; p < end && n + 1 < capacity; ++p) {
        if (Dropped(*p) || (drop_dots && *p == '.')) continue;
        out[n++] = *p;
    }
    out[n] = '\0';
}

}  // namespace

void SplitPath(const char* path, PathParts* parts) {
    std::memset(parts, 0, sizeof *parts);
    if (!path) return;
    while (*path && IsWhite(*path)) ++path;
    if (path[0] && path[1] == ':') {
        parts->drive[0] = path[0];
        parts->drive[1] = ':';
        path += 2;
    }
    const char* end = path + std::strlen(path);
    const char* slash = std::strrchr(path, '\\');
    const char* rest = path;
    if (slash) {
        const size_t n = static_cast<size_t>(slash + 1 - path);
        const size_t kept = n < kPartSize - 1 ? n : kPartSize - 1;
        std::memcpy(parts->folder, path, kept);
        parts->folder[kept] = '\0';
        rest = slash + 1;
    }
    if (std::strcmp(rest, ".") == 0 || std::strcmp(rest, "..") == 0) {
        std::strcpy(parts->name, rest);
        return;
    }
    const char* dot = std::strrchr(rest, '.');
    if (!dot) {
        CopyPart(parts->name, kPartSize, rest, end, false);
        return;
    }
    CopyPart(parts->name, kPartSize, rest, dot, false);
    if (dot + 1 < end) {
        parts->extension[0] = '.';
        CopyPart(parts->extension + 1, kPartSize - 1, dot + 1, end, true);
        if (parts->extension[1] == '\0') parts->extension[0] = '\0';
    }
}

void RemoveDots(char* path) {
    if (!path || !*path) return;
    std::string text(path);
    std::string prefix;
    size_t at = 0;
    bool absolute = false;
    if (text.size() >= 2 && text[0] == '\\' && text[1] == '\\') {
        // \\server\share is the root of a network path.
        size_t server_end = text.find('\\', 2);
        size_t share_end =
            server_end == std::string::npos ? std::string::npos : text.find('\\', server_end + 1);
        if (share_end == std::string::npos) return;
        prefix = text.substr(0, share_end);
        at = share_end + 1;
        absolute = true;
    } else {
        if (text.size() >= 2 && text[1] == ':') {
            prefix = text.substr(0, 2);
            at = 2;
        }
        if (at < text.size() && text[at] == '\\') {
            absolute = true;
            ++at;
        }
    }
    std::vector<std::string> tokens;
    for (size_t start = at;;) {
        const size_t end = text.find('\\', start);
        tokens.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    std::vector<std::string> segments;
    for (const std::string& token : tokens) {
        if (token.empty() || token == ".") continue;
        if (token != "..") {
            segments.push_back(token);
        } else if (!segments.empty() && segments.back() != "..") {
            segments.pop_back();
        } else if (!absolute) {
            segments.push_back(token);
        }
    }
    // A path that ended in a backslash or in ".." keeps its trailing backslash.
    const bool trailing = tokens.back().empty() || tokens.back() == "..";
    std::string out = prefix;
    if (absolute) out += '\\';
    for (size_t i = 0; i < segments.size(); ++i) {
        if (i) out += '\\';
        out += segments[i];
    }
    // A kept ".." of a relative path gets no backslash, so the path never grows.
    if (trailing && !segments.empty() && segments.back() != "..") out += '\\';
    std::strcpy(path, out.c_str());
}

std::optional<std::string> FullPath(const char* path, const std::string& current) {
    if (!path) return std::nullopt;
    PathParts parts;
    SplitPath(path, &parts);
    const bool network = parts.drive[0] == '\0' && parts.folder[0] == '\\' && parts.folder[1] == '\\';
    if (!*parts.drive && !*parts.folder && !*parts.name && !*parts.extension) return std::string();
    std::string drive;
    std::string folder = parts.folder;
    const bool current_has_drive = current.size() >= 2 && current[1] == ':';
    if (!network) {
        if (*parts.drive) {
            drive = parts.drive;
            drive[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0])));
        } else if (current_has_drive) {
            drive = current.substr(0, 2);
            drive[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0])));
        }
        if (folder.empty() || folder[0] != '\\') {
            std::string base = "\\";
            if (current_has_drive && std::toupper(static_cast<unsigned char>(current[0])) ==
                                         static_cast<unsigned char>(drive.empty() ? 0 : drive[0])) {
                base = current.substr(2);
                if (base.empty() || base.back() != '\\') base += '\\';
            }
            folder = base + folder;
            if (folder.size() > 1 && !*parts.name && !*parts.extension && folder.back() == '\\')
                folder.pop_back();
        }
    }
    std::string joined = drive + folder + parts.name + parts.extension;
    if (joined.size() > kMaxPath) return std::nullopt;
    std::vector<char> buffer(joined.begin(), joined.end());
    buffer.push_back('\0');
    RemoveDots(buffer.data());
    std::string out = buffer.data();
    if (out.size() > kMaxPath) return std::nullopt;
    return out;
}

}  // namespace lk
