// The HTTP/1.0 exchange of one transfer without the socket: the request it writes, and the
// reading of the response header section with the decisions that follow from it. No Windows
// here; the transfer object feeds these from its socket notifications.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "url.h"

std::string Base64Encode(std::string_view bytes);

// Writes control bytes (up to 0x20) and 0x7F as %XX, so that URL text cannot end a line.
std::string EscapeForRequest(std::string_view text);

// User name and password, kept with the scheme, host and port that asked for them. They are sent
// to that origin only, so a typed URL, a redirect or a secure page's link to plain http never
// carries them elsewhere.
struct HttpCredentials {
    std::string user;
    std::string password;
    std::string scheme;
    std::string host;
    int port = 0;

    bool Empty() const { return user.empty() && password.empty(); }
    // Stores the asking URL's origin with the credentials.
    void BindTo(const CUrl& asking);
    bool AppliesTo(const CUrl& target) const;
};

struct HttpRequest {
    const CUrl* url = nullptr;
    bool post = false;
    bool viaProxy = false;
    std::string userAgentProduct;
    const HttpCredentials* credentials = nullptr;  // null or empty: no Authorization line
    std::string_view body;                         // POST only
};

// The bytes that go on the wire, in the order they are sent: the header text and, for a POST,
// the body and CR LF.
std::string BuildHttpRequest(const HttpRequest& request);

// "text/html; charset=x" -> "text/html": the type as the mappings know it.
std::string MimeTypeForLookup(std::string_view contentType);

enum class HeaderScan {
    NeedMore,         // the section has not ended yet
    Complete,         // the empty line was found; BodyOffset() is valid
    NoHeaderSection,  // not an HTTP reply: every byte is body
    TooLong,          // an HTTP reply whose header section runs past the limit
};

// Reads the response header section as it arrives. Each call scans only the bytes it has not
// seen, so the cost stays linear however the reply is cut.
class CHttpHeaderScanner {
public:
    static constexpr std::size_t kRawReplyLimit = 1024;
    static constexpr std::size_t kHeaderLimit = 64 * 1024;

    // |received| is every byte of the reply so far, from its first.
    HeaderScan Scan(std::string_view received);
    void Reset() { *this = CHttpHeaderScanner(); }

    int StatusCode() const { return m_status; }
    // -1 when the reply named no length.
    std::int64_t ContentLength() const { return m_contentLength; }
    const std::string& ContentType() const { return m_contentType; }
    const std::optional<std::string>& LastModified() const { return m_lastModified; }
    const std::optional<std::string>& Location() const { return m_location; }
    std::size_t BodyOffset() const { return m_bodyOffset; }

private:
    void TakeLine(std::string_view line);

    std::size_t m_scanned = 0;   // start of the first line not yet taken
    std::size_t m_searched = 0;  // bytes already known to hold no line end
    std::size_t m_bodyOffset = 0;
    HeaderScan m_result = HeaderScan::NeedMore;
    int m_status = 0;
    std::int64_t m_contentLength = -1;
    std::string m_contentType;
    std::optional<std::string> m_lastModified;
    std::optional<std::string> m_location;
};

constexpr int kMaxRedirects = 20;
constexpr int kStatusOk = 200;
constexpr int kStatusUnauthorized = 401;

// The target of a "Location" value, resolved against the URL that was requested. Nothing when it
// is not a URL, or when it would take a network page to a local file.
std::optional<CUrl> ResolveRedirect(const CUrl& requested, std::string_view location);

// Whether a finished reply may go into the disk cache: a complete network reply (200, or one
// without a header section) to a GET that carried no credentials.
struct CacheableReply {
    bool fromNetwork = true;
    bool post = false;
    bool sentCredentials = false;
    bool headerless = false;
    int status = 0;
    std::int64_t contentLength = -1;
    std::int64_t bodyLength = 0;
    bool cutOff = false;  // the connection failed before the end of data
};
bool IsBodyComplete(std::int64_t contentLength, std::int64_t bodyLength);
bool ShouldStoreInCache(const CacheableReply& reply);
// Only a 200 reply's Last-Modified is checked against the cached copy.
inline bool ShouldRevalidate(int status) {
    return status == kStatusOk;
}
