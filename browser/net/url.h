// The browser's one form of a URL: split into scheme, host, port, path and fragment for the
// http, https and file schemes, kept whole for every other scheme. No Windows here.
#pragma once

#include <optional>
#include <string>

class CUrl {
public:
    CUrl() = default;
    explicit CUrl(const char* text);
    explicit CUrl(const std::string& text) : CUrl(text.c_str()) {}
    CUrl(const CUrl* base, const char* text);
    CUrl(const CUrl& other);
    CUrl& operator=(const CUrl& other);
    CUrl(CUrl&&) noexcept = default;
    CUrl& operator=(CUrl&&) noexcept = default;
    ~CUrl() = default;

    void Reset();
    void SetText(const char* text);
    void InitFrom(const char* text);

    // Same scheme, host (ignoring case), port and path; the fragment does not count.
    int IsSameResource(const CUrl& other) const;

    // Null where the field is absent (an opaque scheme has no host, path or port).
    const char* GetText() const { return Get(m_text); }
    const char* GetScheme() const { return Get(m_scheme); }
    const char* GetHost() const { return Get(m_host); }
    int GetPort() const { return m_port; }
    const char* GetPath() const { return Get(m_path); }
    const char* GetFragment() const { return Get(m_fragment); }
    int IsValid() const { return m_valid; }
    bool IsSecure() const;

    // The full text without "#fragment".
    std::string TextWithoutFragment() const;

    static constexpr int kHttpPort = 80;
    static constexpr int kHttpsPort = 443;
    static constexpr int kMaxPort = 65535;

private:
    static const char* Get(const std::optional<std::string>& s) { return s ? s->c_str() : nullptr; }
    void Parse();
    bool ParseAuthority(const std::string& rest, bool requireSlashes);
    void Format();

    int m_valid = 0;
    const CUrl* m_base = nullptr;
    std::optional<std::string> m_text;
    std::optional<std::string> m_scheme;
    std::optional<std::string> m_host;
    int m_port = 0;
    std::optional<std::string> m_path;
    std::optional<std::string> m_fragment;
};

// Removes "." and ".." segments from the path part (the text before any "?"). A leading "/.."
// stays. Exposed for the tests.
void RemoveDotSegments(std::string& path);
