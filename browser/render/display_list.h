// The positioned items that a page is laid out into. Painting, hit testing, selection, find and
// the forms all work on this list; text items refer to their bytes in the page by offset.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace web::render {

enum class ItemKind : std::uint32_t {
    Text = 0,
    Bullet = 1,
    Char = 2,
    Rule = 3,
    ListNumber = 4,
    Image = 5,
    Control = 6,
};

namespace item_flag {
inline constexpr std::uint32_t kLink = 1u << 0;
inline constexpr std::uint32_t kSpaceFollows = 1u << 1;
inline constexpr std::uint32_t kNewLine = 1u << 2;
inline constexpr std::uint32_t kItalic = 1u << 3;
inline constexpr std::uint32_t kBold = 1u << 4;
inline constexpr std::uint32_t kFixed = 1u << 5;  // on a rule: shaded
inline constexpr std::uint32_t kUnderline = 1u << 6;
inline constexpr std::uint32_t kStrike = 1u << 7;
inline constexpr std::uint32_t kFontBits = kItalic | kBold | kFixed | kUnderline | kStrike;
}  // namespace item_flag

struct HtmlDisplayItem {
    ItemKind kind = ItemKind::Text;
    std::int32_t offset = 0;  // text: first byte in the page
    // text: byte count; bullet: radius; char: the code; rule: width; number: the number;
    // image: image index
    std::int32_t length = 0;
    std::int32_t index = 0;  // links: anchor; rule: thickness; control: slot
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t flags = 0;
    std::uint8_t size = 10;  // font size in tenths of the base size
    std::int32_t ascent = 0;
    // Measured when the item is added, so that painting and hit testing need no fonts.
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Line ends of preformatted text just before the item: more than one means blank lines,
    // which hold no items of their own but must survive a copy.
    std::int32_t lineEnds = 0;

    bool operator==(const HtmlDisplayItem&) const = default;
};

namespace anchor_flag {
inline constexpr std::uint32_t kVisited = 1u << 0;
inline constexpr std::uint32_t kActive = 1u << 1;
inline constexpr std::uint32_t kFirstPiece = 1u << 2;
}  // namespace anchor_flag

struct HtmlAnchor {
    std::string href;
    std::string name;
    std::uint32_t flags = 0;
    std::int32_t y = 0;      // top of the line the anchor started on
    std::int32_t width = 0;  // of the one item this record describes
    std::int32_t height = 0;

    bool operator==(const HtmlAnchor&) const = default;
};

enum class ImageAlign : std::uint8_t {
    Top = 1,
    Middle = 2,
    Bottom = 4,  // also BASELINE
    TextTop = 8,
    AbsMiddle = 16,
    AbsBottom = 32,
    Left = 64,
    Right = 128,
};

inline bool Floats(ImageAlign align) {
    return static_cast<std::uint8_t>(align) >= 64;
}

struct HtmlImageInfo {
    ImageAlign align = ImageAlign::Bottom;
    std::int32_t hspace = 0;
    std::int32_t vspace = 0;
    std::string alt;
    bool ismap = false;
    bool imageButton = false;
    std::int32_t controlSlot = -1;
    std::int32_t itemIndex = -1;
    // Where the layout put the image, and its size once known.
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool placed = false;

    bool operator==(const HtmlImageInfo&) const = default;
};

struct HtmlFormInfo {
    std::string action;
    bool get = false;  // else POST
};

struct HtmlPageColors {
    std::uint32_t text = 0, link = 0, visited = 0, active = 0, background = 0;  // 0x00RRGGBB
    bool textSet = false, linkSet = false, visitedSet = false, activeSet = false, backgroundSet = false;

    bool operator==(const HtmlPageColors&) const = default;
};

}  // namespace web::render
