// Values the layout reads from tags: numbers, extents, colours and alignments, and the
// constants both halves of the layout share. Internal to the layout.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "display_list.h"
#include "html_layout.h"
#include "html_tokenizer.h"

namespace web::render::layout_values {

constexpr int kFirstLineTop = 4;
constexpr int kDefinitionIndent = 30;
constexpr int kControlGap = 4;
constexpr int kControlDrop = 2;
constexpr int kTabStopSpaces = 8;
constexpr int kMaxListStart = 9999;
constexpr int kDefaultSizeNumber = 3;
constexpr std::uint8_t kBaseSizeByte = 10;
constexpr std::uint8_t kSizeBytes[] = {5, 8, 10, 12, 15, 20, 30};  // FONT sizes 1 to 7

struct HeadingRow {
    TagId id;
    std::uint8_t sizeByte;
    int sizeNumber;
};
constexpr HeadingRow kHeadings[] = {
    {TagId::H1, 20, 6}, {TagId::H2, 15, 5}, {TagId::H3, 13, 4},
    {TagId::H4, 13, 4}, {TagId::H5, 10, 3}, {TagId::H6, 10, 3},
};

struct ImageAlignRow {
    std::string_view name;
    ImageAlign align;
};
constexpr ImageAlignRow kImageAligns[] = {
    {"TOP", ImageAlign::Top},         {"TEXTTOP", ImageAlign::TextTop},
    {"MIDDLE", ImageAlign::Middle},   {"ABSMIDDLE", ImageAlign::AbsMiddle},
    {"BOTTOM", ImageAlign::Bottom},   {"ABSBOTTOM", ImageAlign::AbsBottom},
    {"BASELINE", ImageAlign::Bottom}, {"LEFT", ImageAlign::Left},
    {"RIGHT", ImageAlign::Right},
};

inline std::string UpperCopy(std::string_view text) {
    std::string out(text);
    for (auto& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

// Sizes and spaces from a page are held to this, so that no sum of coordinates can overflow.
constexpr int kMaxPagePixels = 10000;
constexpr long long kMaxNumber = 1'000'000;
// Far beyond any page that can be shown; a page that goes further stays at its bottom.
constexpr int kMaxPageHeight = 1 << 28;

// A leading decimal number as the C library reads it: sign, digits, anything after ignored.
inline int Number(std::string_view text, int fallback = 0) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return fallback;
    long long value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        value = std::min(value * 10 + (text[i++] - '0'), kMaxNumber);
    return static_cast<int>(negative ? -value : value);
}

inline int AttributeNumber(const HtmlTag& tag, std::string_view name, int fallback) {
    const std::string* value = tag.Value(name);
    return value ? Number(*value, fallback) : fallback;
}

inline int AttributePixels(const HtmlTag& tag, std::string_view name) {
    return std::clamp(AttributeNumber(tag, name, 0), 0, kMaxPagePixels);
}

// n percent of `whole`, or n pixels.
inline int Extent(std::string_view value, int whole) {
    const long long n = std::clamp(Number(value), 0, kMaxPagePixels);
    if (value.find('%') != std::string_view::npos)
        return static_cast<int>(std::min<long long>(whole * n / 100, kMaxPagePixels));
    return static_cast<int>(n);
}

// RRGGBB in hexadecimal, "#" optional; the letter O stands for 0. White space is passed over.
inline std::optional<std::uint32_t> ParseColor(std::string_view text) {
    std::uint32_t value = 0;
    std::size_t i = 0;
    if (i < text.size() && text[i] == '#') ++i;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c == 'O')
            digit = 0;
        else if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        else
            break;
        value = (value << 4) + static_cast<std::uint32_t>(digit);
    }
    if (value == 0xFFFFFFFFu) return std::nullopt;
    return value & 0xFFFFFF;
}

inline LineAlign ParagraphAlign(const HtmlTag& tag) {
    const std::string* value = tag.Value("ALIGN");
    if (!value) return LineAlign::Left;
    const std::string align = UpperCopy(*value);
    if (align == "RIGHT") return LineAlign::Right;
    if (align == "CENTER") return LineAlign::Center;
    return LineAlign::Left;
}

inline bool IsFileUrl(std::string_view url) {
    return url.size() >= 5 && UpperCopy(url.substr(0, 5)) == "FILE:";
}

}  // namespace web::render::layout_values
