// The visited-URL list file as bytes: its header and the walk over its records, each a URL text,
// a NUL and the last visit time. No Windows here; visited_url_list.cpp maps the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace visited_list {

// "Wavefarer Web Visited URL List", CR, LF and a NUL.
constexpr std::size_t kHeaderSize = 33;
std::span<const std::uint8_t> Header();
constexpr std::int32_t kExpirySeconds = 2592000;  // 30 days
constexpr std::size_t kTimeSize = 4;

struct Record {
    std::size_t offset = 0;
    std::string url;
    std::int32_t lastVisit = 0;
    std::size_t Size() const { return url.size() + 1 + kTimeSize; }
};

struct Contents {
    std::vector<Record> records;
    // Where the last whole record ends. A file longer than this has a cut-off last record.
    std::size_t end = kHeaderSize;
};

bool HasHeader(std::span<const std::uint8_t> file);
// The records of a file whose header is right.
Contents Walk(std::span<const std::uint8_t> file);
// The first record equal to the URL ignoring case that is also the same resource.
const Record* Find(const Contents& contents, std::string_view url);
inline bool IsExpired(const Record& record, std::int64_t now) {
    return static_cast<std::int64_t>(record.lastVisit) + kExpirySeconds < now;
}
// The record's bytes as they are appended.
std::vector<std::uint8_t> EncodeRecord(std::string_view url, std::int32_t now);

// The unexpired texts of the list read once, answering each URL as a lookup in the file would:
// equal ignoring case and the same resource, so a path that differs only in case is another page.
class VisitedSet {
public:
    explicit VisitedSet(const std::vector<std::string>& texts);
    bool Contains(std::string_view url) const;

private:
    std::unordered_multimap<std::string, std::string> m_byLowerText;
};

}  // namespace visited_list

// "ftp://user:secret@host/x" -> "ftp://user@host/x": a password is never recorded or looked up.
std::string StripFtpPassword(std::string_view url);
