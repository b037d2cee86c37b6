/*
 * Writes an HTTP/1.0 request as text, takes apart the header section of the reply, and decides on
 * redirects and caching. CHttpHeaderScanner keeps its place between Scan calls, cuts the received
 * bytes into lines and hands each to TakeLine, which stores the fields that the accessors return.
 * Credentials are tied to an origin by BindTo, and BuildHttpRequest adds them only if AppliesTo
 * accepts the URL.
 */
#include "http_message.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kAcceptLines[] = {"*/*", "image/jpeg", "image/gif", "image/tiff",
                                             "image/x-xbitmap"};

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

int DefaultPort(const CUrl& url) {
    return url.IsSecure() ? CUrl::kHttpsPort : CUrl::kHttpPort;
}

// Returns -1 for text that does not start with a digit and for numbers that are too large, the
// same value that stands for an unnamed length. Anything after the digits is ignored.
std::int64_t DecimalValue(std::string_view s) {
    std::int64_t value = 0;
    std::size_t i = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
        if (value > (INT64_MAX - 9) / 10) return -1;
        value = value * 10 + (s[i] - '0');
    }
    return i == 0 ? -1 : value;
}

bool StartsWithHttp(std::string_view received) {
    const std::size_t n = std::min<std::size_t>(received.size(), 4);
    return EqualsNoCase(received.substr(0, n), std::string_view("HTTP").substr(0, n));
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            group = (group << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            // n input bytes give n + 1 letters and the rest is padding: "M" makes the group
            // 0x4D0000, which is written as T, Q and two equals signs.
            out += k <= n ? kAlphabet[(group >> (18 - 6 * k)) & 0x3F] : '=';
        }
    }
    return out;
}

std::string EscapeForRequest(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // The percent sign passes unchanged, so sequences already escaped in a URL are not escaped
        // twice. Bytes from 0x80 up pass as well.
        if (b <= 0x20 || b == 0x7F) {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

void HttpCredentials::BindTo(const CUrl& asking) {
    scheme = asking.GetScheme() ? asking.GetScheme() : "";
    host = asking.GetHost() ? asking.GetHost() : "";
    port = asking.GetPort();
}

bool HttpCredentials::AppliesTo(const CUrl& target) const {
    // Credentials that were never bound have an empty scheme and are refused here. The null checks
    // must come before the comparisons, which build string views from these pointers.
    if (Empty() || scheme.empty() || !target.IsValid() || !target.GetScheme() || !target.GetHost())
        return false;
    return EqualsNoCase(scheme, target.GetScheme()) && EqualsNoCase(host, target.GetHost()) &&
           port == target.GetPort();
}

std::string BuildHttpRequest(const HttpRequest& request) {
    // The URL is required; a null pointer is not checked for.
    const CUrl& url = *request.url;
    const std::string full = EscapeForRequest(url.TextWithoutFragment());
    std::string path = url.GetPath() ? url.GetPath() : "";
    if (path.empty()) path = "/";
    std::string text;
    auto line = [&text](std::string_view a, std::string_view b = {}) {
        text.append(a).append(b).append(kCrLf);
    };
    // A proxy needs the whole URL to find the server, while a server reached directly gets the
    // path, or "/" when there is none.
    line(request.post ? "POST " : "GET ", (request.viaProxy ? full : EscapeForRequest(path)) + " HTTP/1.0");
    if (!request.viaProxy) line("Referer: ", full);
    line("User-Agent: ", request.userAgentProduct + " (Windows)");
    if (request.credentials && request.credentials->AppliesTo(url)) {
        line("Authorization: Basic ",
             Base64Encode(request.credentials->user + ":" + request.credentials->password));
    }
    for (const std::string_view type : kAcceptLines) line("Accept: ", type);
    if (request.post) {
        line("Content-Type: application/x-www-form-urlencoded");
        // Counts the body alone; the CR LF appended after it is not included.
        line("Content-Length: ", std::to_string(request.body.size()));
    }
    // Several sites may share one address: the server picks the page by this line.
    std::string host = EscapeForRequest(url.GetHost() ? url.GetHost() : "");
    // An http URL with port 8080 gives the name followed by ":8080", one with the default port
    // just the name.
    if (url.GetPort() != DefaultPort(url)) host += ":" + std::to_string(url.GetPort());
    line("Host: ", host);
    line("");
    if (request.post) text.append(request.body).append(kCrLf);
    return text;
}

std::string MimeTypeForLookup(std::string_view contentType) {
    return std::string(Trim(contentType.substr(0, contentType.find(';'))));
}

HeaderScan CHttpHeaderScanner::Scan(std::string_view received) {
    // A final result is kept: later calls return it without looking at the bytes, until Reset
    // starts a new reply.
    if (m_result != HeaderScan::NeedMore) return m_result;
    const bool http = StartsWithHttp(received);
    const std::size_t limit = http ? kHeaderLimit : kRawReplyLimit;
    while (m_scanned < received.size()) {
        // m_scanned is the start of the unfinished line and m_searched is how far it has been
        // searched, so a long line arriving in pieces is not searched from its start each time.
        const std::size_t end = received.find('\n', std::max(m_scanned, m_searched));
        if (end == std::string_view::npos) m_searched = received.size();
        // A line end at or past the limit is treated as absent, so the outcome does not depend on
        // how many bytes arrived at once.
        if (end == std::string_view::npos || end >= limit) break;
        std::string_view line = received.substr(m_scanned, end - m_scanned);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        m_scanned = end + 1;
        if (line.empty()) {
            m_bodyOffset = m_scanned;
            return m_result = HeaderScan::Complete;
        }
        TakeLine(line);
    }
    // Checked after the loop, so an empty line below the limit wins. A reply that is not HTTP, has
    // no empty line and is shorter than 1024 bytes stays at NeedMore.
    if (received.size() >= limit) {
        if (!http) {
            m_bodyOffset = 0;
            return m_result = HeaderScan::NoHeaderSection;
        }
        return m_result = HeaderScan::TooLong;
    }
    return HeaderScan::NeedMore;
}

void CHttpHeaderScanner::TakeLine(std::string_view line) {
    // Without a colon, as in a plain status line, the whole line is the name and the value is
    // empty.
    const std::size_t colon = line.find(':');
    const std::string_view name = Trim(line.substr(0, colon));
    const std::string_view value =
        colon == std::string_view::npos ? std::string_view() : Trim(line.substr(colon + 1));
    if (EqualsNoCase(name, "CONTENT-LENGTH")) {
        m_contentLength = DecimalValue(value);
    } else if (EqualsNoCase(name, "CONTENT-TYPE")) {
        m_contentType = std::string(value);
    } else if (EqualsNoCase(name, "LAST-MODIFIED")) {
        if (!value.empty()) m_lastModified = std::string(value);
    } else if (EqualsNoCase(name, "LOCATION") || EqualsNoCase(name, "URI")) {
        m_location = std::string(value);
    } else if (m_status == 0 && name.size() >= 4 && EqualsNoCase(name.substr(0, 4), "HTTP")) {
        // Once a code is stored, later status lines are ignored. "HTTP/1.0 404 Not Found" has its
        // first space at index 8, and the three digits after it give 404.
        const std::size_t space = name.find(' ');
        if (space == std::string_view::npos) return;
        std::string_view code = name.substr(space);
        while (!code.empty() && code.front() == ' ') code.remove_prefix(1);
        if (code.size() >= 3 && std::all_of(code.begin(), code.begin() + 3, [](char c) {
                return std::isdigit(static_cast<unsigned char>(c)) != 0;
            })) {
            m_status = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
        }
    }
}

std::optional<CUrl> ResolveRedirect(const CUrl& requested, std::string_view location) {
    const std::string text(location);
    CUrl target(&requested, text.c_str());
    if (!target.IsValid() || !target.GetScheme()) return std::nullopt;
    const bool toFile = EqualsNoCase(target.GetScheme(), "file");
    const bool fromFile = requested.GetScheme() && EqualsNoCase(requested.GetScheme(), "file");
    if (toFile && !fromFile) return std::nullopt;
    return target;
}

bool IsBodyComplete(std::int64_t contentLength, std::int64_t bodyLength) {
    // A negative length accepts any body, and a body longer than announced counts as complete too.
    return contentLength < 0 || bodyLength >= contentLength;
}

bool ShouldStoreInCache(const CacheableReply& reply) {
    // cutOff is tested on its own because a reply that named no length cannot show by its size
    // that it was broken off.
    if (!reply.fromNetwork || reply.post || reply.sentCredentials || reply.cutOff) return false;
    if (!reply.headerless && reply.status != kStatusOk) return false;
    return IsBodyComplete(reply.contentLength, reply.bodyLength);
}
