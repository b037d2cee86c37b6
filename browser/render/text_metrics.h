// The layout measures text through this, so that it runs without a device context: the painter
// supplies one over the screen or printer fonts, the tests a fixed-width one.
#pragma once

#include <cstdint>
#include <string_view>

namespace web::render {

struct HtmlFont {
    std::uint32_t bits = 0;  // the item font flags: italic, bold, fixed, underline, strike
    std::uint8_t size = 10;  // tenths of the base point size

    bool operator==(const HtmlFont&) const = default;
};

struct HtmlFontMetrics {
    int lineHeight = 0;  // height of "M"
    int charWidth = 0;   // width of "M"
    int ascent = 0;
};

class TextMetrics {
public:
    virtual ~TextMetrics() = default;
    virtual HtmlFontMetrics Metrics(const HtmlFont& font) = 0;
    // The width of the text, its overhang already taken off.
    virtual int Width(const HtmlFont& font, std::string_view text) = 0;
};

}  // namespace web::render
