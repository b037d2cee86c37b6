#include "url.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

void LowerCase(std::string& s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The decimal value at the start of the text, as the C library reads it; nullopt when it lies
// outside the port range.
std::optional<int> PortValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > CUrl::kMaxPort) return std::nullopt;
    }
    if (negative && value != 0) return std::nullopt;
    return static_cast<int>(value);
}

// The path is never empty, and a query-only path still starts at the root.
void NormalisePath(std::string& path) {
    if (path.empty() || path[0] != '/') path.insert(0, "/");
}

}  // namespace

void RemoveDotSegments(std::string& path) {
    std::size_t pos = 0;
    for (;;) {
        const std::size_t limit = std::min(path.find('?'), path.size());
        if (pos >= limit) return;
        const std::size_t at = path.find("/.", pos);
        if (at == std::string::npos || at + 2 > limit) return;
        const std::size_t after = at + 2;
        if (after == limit || path[after] == '/') {
            path.erase(at, 2);
            pos = at;
        } else if (path[after] == '.' && (after + 1 == limit || path[after + 1] == '/')) {
            if (at == 0) return;
            const std::size_t previous = path.rfind('/', at - 1);
            const std::size_t from = previous == std::string::npos ? 0 : previous;
            path.erase(from, after + 1 - from);
            pos = from;
        } else {
            pos = at + 1;
        }
    }
}

CUrl::CUrl(const char* text) {
    SetText(text);
}

CUrl::CUrl(const CUrl* base, const char* text) : m_base(base) {
    SetText(text);
    m_base = nullptr;
}

CUrl::CUrl(const CUrl& other) {
    SetText(other.GetText());
}

CUrl& CUrl::operator=(const CUrl& other) {
    if (this != &other) {
        const std::optional<std::string> text = other.m_text;
        Reset();
        SetText(text ? text->c_str() : nullptr);
    }
    return *this;
}

void CUrl::Reset() {
    *this = CUrl();
}

void CUrl::SetText(const char* text) {
    const CUrl* base = m_base;
    m_valid = 0;
    m_text.reset();
    m_scheme.reset();
    m_host.reset();
    m_path.reset();
    m_fragment.reset();
    m_port = 0;
    if (text) m_text = text;
    m_base = base;
    Parse();
}

void CUrl::InitFrom(const char* text) {
    Reset();
    if (text) SetText(text);
}

bool CUrl::IsSecure() const {
    return m_scheme && EqualsNoCase(*m_scheme, "https");
}

std::string CUrl::TextWithoutFragment() const {
    if (!m_text) return {};
    if (m_valid && m_host && m_fragment) return m_text->substr(0, m_text->size() - m_fragment->size() - 1);
    return *m_text;
}

void CUrl::Parse() {
    m_valid = 0;
    if (!m_text) return;
    std::string text = *m_text;

    std::size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
    if (start < text.size() && text[start] == '<') {
        ++start;
        if (text.size() > start && text.back() == '>') text.pop_back();
    }
    if (StartsWithNoCase(std::string_view(text).substr(start), "URL:")) start += 4;
    text.erase(0, start);

    // A scheme ends at the first ":" only when no "/", ".", "?" or "#" comes before it: a dotted
    // host and port, a query or a fragment is never read as a scheme.
    const std::size_t colon = text.find(':');
    const bool hasScheme = colon != std::string::npos && colon > 0 && text.find_first_of("/.?#") > colon;
    std::string rest = hasScheme ? text.substr(colon + 1) : text;
    m_text = text;
    if (hasScheme) {
        m_scheme = text.substr(0, colon);
        if (!EqualsNoCase(*m_scheme, "http") && !EqualsNoCase(*m_scheme, "https") &&
            !EqualsNoCase(*m_scheme, "file")) {
            m_valid = 1;
            return;
        }
        LowerCase(*m_scheme);
        if (*m_scheme == "file") std::replace(rest.begin(), rest.end(), '\\', '/');
    }

    if (rest.compare(0, 2, "//") != 0) {
        if (!m_base) {
            if (!m_scheme) m_scheme = "http";
            if (ParseAuthority(rest, false)) {
                m_valid = 1;
                Format();
            }
            return;
        }
        if (!m_base->IsValid() || !m_base->m_host || !m_base->m_path) {
            m_scheme.reset();
            return;
        }
        if (!m_scheme) m_scheme = *m_base->m_scheme;
        if (*m_scheme == "file") std::replace(rest.begin(), rest.end(), '\\', '/');
        const std::string& basePath = *m_base->m_path;
        m_host = *m_base->m_host;
        m_port = m_base->m_port;
        const std::size_t hash = rest.find('#');
        if (!rest.empty() && rest[0] == '/') {
            m_path = rest.substr(0, hash);
        } else if (!rest.empty() && rest[0] == '#') {
            m_path = basePath;
        } else {
            // The base's directory ends at its last "/" before any query.
            const std::size_t lastSlash = basePath.rfind('/', std::min(basePath.find('?'), basePath.size()));
            if (lastSlash == std::string::npos) {
                m_scheme.reset();
                m_host.reset();
                m_port = 0;
                return;
            }
            m_path = basePath.substr(0, lastSlash + 1) + rest.substr(0, hash);
        }
        if (hash != std::string::npos) m_fragment = rest.substr(hash + 1);
        // A file URL holds no "\", also in what it takes from a base of another scheme, so that its
        // text reads back as the same record; a host with one cannot be written as a file URL.
        if (*m_scheme == "file") {
            if (m_host->find('\\') != std::string::npos) {
                m_scheme.reset();
                m_host.reset();
                m_path.reset();
                m_fragment.reset();
                m_port = 0;
                return;
            }
            std::replace(m_path->begin(), m_path->end(), '\\', '/');
        }
        RemoveDotSegments(*m_path);
        NormalisePath(*m_path);
        m_valid = 1;
        Format();
        return;
    }

    if (!m_scheme) {
        // A scheme-relative link keeps a secure page's scheme.
        const bool fromWeb = m_base && m_base->IsValid() && m_base->m_scheme &&
                             (*m_base->m_scheme == "http" || *m_base->m_scheme == "https");
        m_scheme = fromWeb ? *m_base->m_scheme : std::string("http");
    }
    if (ParseAuthority(rest, true)) {
        m_valid = 1;
        Format();
    }
}

bool CUrl::ParseAuthority(const std::string& rest, bool requireSlashes) {
    std::size_t at = 0;
    if (requireSlashes) {
        if (rest.compare(0, 2, "//") != 0) {
            m_scheme.reset();
            return false;
        }
        at = 2;
    }
    const std::size_t end = std::min(rest.find_first_of("/?#", at), rest.size());
    const std::string authority = rest.substr(at, end - at);
    const std::size_t colon = authority.find(':');
    int port = 0;
    if (colon != std::string::npos) {
        const auto value = PortValue(Unescape(std::string_view(authority).substr(colon + 1)));
        if (!value) return false;
        port = *value;
    }
    m_host = authority.substr(0, colon);
    m_port = port != 0 ? port : (*m_scheme == "https" ? kHttpsPort : kHttpPort);
    const std::size_t hash = rest.find('#', end);
    m_path = rest.substr(end, hash == std::string::npos ? std::string::npos : hash - end);
    if (hash != std::string::npos) m_fragment = rest.substr(hash + 1);
    NormalisePath(*m_path);
    return true;
}

void CUrl::Format() {
    std::string text = *m_scheme + "://" + *m_host;
    if (m_port != kHttpPort || *m_scheme == "https") text += ":" + std::to_string(m_port);
    text += *m_path;
    if (m_fragment) text += "#" + *m_fragment;
    m_text = std::move(text);
}

int CUrl::IsSameResource(const CUrl& other) const {
    if (!m_valid || !other.m_valid || !m_scheme || !other.m_scheme) return 0;
    if (!EqualsNoCase(*m_scheme, *other.m_scheme)) return 0;
    if (m_host && other.m_host) {
        return EqualsNoCase(*m_host, *other.m_host) && m_port == other.m_port && *m_path == *other.m_path;
    }
    if (m_host || other.m_host) return 0;
    return *m_text == *other.m_text;
}
