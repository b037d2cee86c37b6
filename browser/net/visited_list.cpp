#include "visited_list.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "byte_fields.h"
#include "url.h"

namespace visited_list {

namespace {

constexpr char kHeaderBytes[kHeaderSize + 1] = "Wavefarer Web Visited URL List\r\n";

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::span<const std::uint8_t> Header() {
    return {reinterpret_cast<const std::uint8_t*>(kHeaderBytes), kHeaderSize};
}

bool HasHeader(std::span<const std::uint8_t> file) {
    return file.size() >= kHeaderSize && std::memcmp(file.data(), kHeaderBytes, kHeaderSize) == 0;
}

Contents Walk(std::span<const std::uint8_t> file) {
    Contents contents;
    std::size_t at = kHeaderSize;
    while (at < file.size()) {
        const auto* start = file.data() + at;
        const auto* nul = static_cast<const std::uint8_t*>(std::memchr(start, 0, file.size() - at));
        if (!nul) break;
        const auto textLength = static_cast<std::size_t>(nul - start);
        if (file.size() - at - textLength - 1 < kTimeSize) break;
        Record r;
        r.offset = at;
        r.url.assign(reinterpret_cast<const char*>(start), textLength);
        r.lastVisit = LoadI32(file, at + textLength + 1);
        at += r.Size();
        contents.records.push_back(std::move(r));
    }
    contents.end = at;
    return contents;
}

const Record* Find(const Contents& contents, std::string_view url) {
    const std::string text(url);
    const CUrl wanted(text.c_str());
    for (const Record& r : contents.records) {
        if (EqualsNoCase(r.url, url) && CUrl(r.url.c_str()).IsSameResource(wanted)) return &r;
    }
    return nullptr;
}

std::vector<std::uint8_t> EncodeRecord(std::string_view url, std::int32_t now) {
    std::vector<std::uint8_t> bytes(url.size() + 1 + kTimeSize);
    std::memcpy(bytes.data(), url.data(), url.size());
    StoreI32(bytes, url.size() + 1, now);
    return bytes;
}

VisitedSet::VisitedSet(const std::vector<std::string>& texts) {
    for (const std::string& text : texts) m_byLowerText.emplace(Lower(text), text);
}

bool VisitedSet::Contains(std::string_view url) const {
    const std::string text = StripFtpPassword(url);
    const auto [first, last] = m_byLowerText.equal_range(Lower(text));
    if (first == last) return false;
    const CUrl wanted(text.c_str());
    return std::any_of(first, last, [&](const auto& entry) {
        return CUrl(entry.second.c_str()).IsSameResource(wanted) != 0;
    });
}

}  // namespace visited_list

std::string StripFtpPassword(std::string_view url) {
    std::string text(url);
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon != 3) return text;
    std::string scheme = text.substr(0, 3);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "ftp" || text.compare(colon + 1, 2, "//") != 0) return text;
    const std::size_t authorityAt = colon + 3;
    const std::size_t authorityEnd = std::min(text.find_first_of("/?#", authorityAt), text.size());
    const std::size_t at = text.rfind('@', authorityEnd);
    if (at == std::string::npos || at < authorityAt) return text;
    const std::size_t password = text.find(':', authorityAt);
    if (password == std::string::npos || password > at) return text;
    text.erase(password, at - password);
    return text;
}
