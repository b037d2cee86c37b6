#include "ftp_gopher_url.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

constexpr std::string_view kSchemeSeparator = "://";
constexpr std::string_view kTypeParameter = "type=";
constexpr std::string_view kGopherDefaultPort = "70";
constexpr int kMaxPort = 65535;

constexpr int Result(SchemeUrlClass kind) {
    return static_cast<int>(kind);
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The decimal value of the leading digits, held below the largest port.
int PortValue(std::string_view text) {
    int value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) break;
        value = value * 10 + (c - '0');
        if (value > kMaxPort) return kMaxPort + 1;
    }
    return value;
}

struct GopherItem {
    std::string_view types;
    SchemeUrlClass kind;
};
// The item types that navigation knows; every other type is refused.
constexpr GopherItem kGopherItems[] = {
    {"0127", SchemeUrlClass::Directory},
    {"4569ISsM:;<hgp", SchemeUrlClass::File},
};

}  // namespace

int ParseFtpUrl(const std::string& url, FtpUrlParts& parts) {
    std::string rest = url;
    if (!rest.empty() && rest.back() == '>') rest.pop_back();
    if (const std::size_t scheme = rest.find(kSchemeSeparator); scheme != std::string::npos)
        rest = rest.substr(scheme + kSchemeSeparator.size());
    parts.anonymous = 1;

    // The path goes first, so that "@" and ":" are looked for only in front of it.
    const std::size_t slash = rest.find('/');
    const bool hasPath = slash != std::string::npos;
    std::string path = hasPath ? rest.substr(slash + 1) : std::string();
    std::string authority = rest.substr(0, slash);

    std::string parameter;
    bool hasParameter = false;
    if (const std::size_t semicolon = path.find(';'); hasPath && semicolon != std::string::npos) {
        parameter = path.substr(semicolon + 1);
        path.erase(semicolon);
        hasParameter = true;
    } else if (const std::size_t inHost = authority.find(';'); inHost != std::string::npos) {
        parameter = authority.substr(inHost + 1);
        authority.erase(inHost);
        hasParameter = true;
    }

    const std::size_t at = authority.rfind('@');
    const std::size_t dot = authority.rfind('.');
    std::string host = authority;
    if (at != std::string::npos) {
        if (dot != std::string::npos && at > dot) return Result(SchemeUrlClass::Invalid);
        parts.anonymous = 0;
        const std::string login = authority.substr(0, at);
        host = authority.substr(at + 1);
        const std::size_t colon = login.find(':');
        parts.user = login.substr(0, colon);
        if (colon != std::string::npos) parts.password = login.substr(colon + 1);
    }
    if (const std::size_t colon = host.find(':'); colon != std::string::npos) {
        parts.port = PortValue(std::string_view(host).substr(colon + 1));
        host.erase(colon);
    }
    if (host.empty()) return Result(SchemeUrlClass::Invalid);
    if (hasPath) parts.directory.clear();

    char type = 0;
    if (hasParameter) {
        parameter = Lower(parameter);
        if (parameter.compare(0, kTypeParameter.size(), kTypeParameter) != 0)
            return Result(SchemeUrlClass::Invalid);
        if (path.empty()) return Result(SchemeUrlClass::Invalid);
        type = parameter.size() > kTypeParameter.size() ? parameter[kTypeParameter.size()] : '\0';
        parts.type = type;
    }
    const bool fileType = type == 'a' || type == 'i';
    parts.host = host;

    std::size_t from = 0;
    for (std::size_t next; hasPath && (next = path.find('/', from)) != std::string::npos; from = next + 1)
        parts.directory += path.substr(from, next - from) + "/";
    const std::string last = hasPath ? path.substr(from) : std::string();
    if (last.empty()) return fileType ? Result(SchemeUrlClass::Invalid) : Result(SchemeUrlClass::Directory);
    if (fileType || (type != 'd' && last.find('.') != std::string::npos)) {
        parts.fileName = last;
        return Result(SchemeUrlClass::File);
    }
    parts.directory += last + "/";
    return Result(SchemeUrlClass::Directory);
}

int ClassifyFtpUrl(const std::string& url) {
    FtpUrlParts parts;
    return ParseFtpUrl(url, parts);
}

int ParseGopherUrl(const std::string& url) {
    if (url.empty()) return Result(SchemeUrlClass::Invalid);
    std::string_view rest = url;
    // "<gopher://...>" loses its bracket with the scheme.
    if (const std::size_t scheme = rest.find(kSchemeSeparator); scheme != std::string_view::npos) {
        rest.remove_prefix(scheme + kSchemeSeparator.size());
    } else if (rest.front() == '<') {
        rest.remove_prefix(1);
    }
    const std::size_t hostEnd = std::min(rest.find_first_of("/:>"), rest.size());
    const std::string_view host = rest.substr(0, hostEnd);
    rest.remove_prefix(hostEnd);
    std::string_view port = kGopherDefaultPort;
    if (!rest.empty() && rest.front() == ':') {
        rest.remove_prefix(1);
        const std::size_t portEnd = std::min(rest.find_first_of("/>"), rest.size());
        port = rest.substr(0, portEnd);
        rest.remove_prefix(portEnd);
    }
    char itemType = '1';
    if (rest.size() >= 2 && rest.front() == '/') {
        if (rest[1] != '>') itemType = rest[1];
        rest.remove_prefix(2);
    }
    // The selector and the search text follow; navigation needs neither.
    if (host.empty() || PortValue(port) == 0) return Result(SchemeUrlClass::Invalid);
    for (const auto& item : kGopherItems)
        if (item.types.find(itemType) != std::string_view::npos) return Result(item.kind);
    return Result(SchemeUrlClass::Invalid);
}
