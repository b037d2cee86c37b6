// Which character of the display list lies under a point, what is selected, what the selection
// reads as text, and where a find matches. Positions are item indices into the current display
// list, so a relayout that changes the items must clear them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "display_list.h"
#include "text_metrics.h"

namespace web::render {

struct TextPosition {
    int item = -1;
    int character = 0;

    bool operator==(const TextPosition&) const = default;
};

// The selected characters of one item: [first, last) of its characters.
struct CharRange {
    int first = 0;
    int last = 0;
};

// The characters a text or character item shows.
std::string_view ItemText(const HtmlDisplayItem& item, std::string_view page, char& scratch);
bool IsTextual(const HtmlDisplayItem& item);

// The first item of the line before the last line that begins above `top`, found by the
// items' order down the page.
std::size_t FirstLineNear(const std::vector<HtmlDisplayItem>& items, int top);

// The items [first, last) that painting, hit testing and the link lookup look at for the band
// from `top` to `bottom`: from FirstLineNear(top) to the first line that begins at or below
// `bottom`. Its length follows from the band, not from the length of the page.
struct ItemBand {
    std::size_t first = 0;
    std::size_t last = 0;
};
ItemBand ItemsInBand(const std::vector<HtmlDisplayItem>& items, int top, int bottom);

// Where a point falls. `band` is how far above the point an item's top may lie and still be
// tested (5 x the standard point size). Extending, a point past the items gives their ends.
std::optional<TextPosition> HitTestPoint(const std::vector<HtmlDisplayItem>& items, std::string_view page,
                                         TextMetrics& metrics, int x, int y, bool extend, int band);

class HtmlSelection {
public:
    void Clear() { m_start = m_end = TextPosition{}; }
    void Set(TextPosition start, TextPosition end) {
        m_start = start;
        m_end = end;
    }
    bool Present() const;
    TextPosition Start() const { return m_start; }
    TextPosition End() const { return m_end; }
    // The selected part of item `index`, or nothing when it is outside the selection.
    std::optional<CharRange> ItemRange(const std::vector<HtmlDisplayItem>& items, std::string_view page,
                                       int index) const;
    // The selection as text: CR LF before each new line, a space for each space-follows flag.
    std::string Text(const std::vector<HtmlDisplayItem>& items, std::string_view page) const;

private:
    TextPosition m_start, m_end;
};

struct FindQuery {
    std::string text;
    bool forward = true;
    bool matchCase = false;
    bool wholeWord = false;
};

struct FindMatch {
    TextPosition start;  // first character
    TextPosition end;    // last character
};

// Searches the text and character items for the query, after (or, backwards, before) the
// previous match's start, else from the first (or last) character. Every start is tried; a
// space in the query matches a space, a line wrap or the space-follows flag between items.
// Nothing when the items are used up.
std::optional<FindMatch> FindInItems(const std::vector<HtmlDisplayItem>& items, std::string_view page,
                                     const FindQuery& query, std::optional<TextPosition> previous);

// The word, bracketed URL or whole link around a position, for the context menu.
std::optional<FindMatch> WordAround(const std::vector<HtmlDisplayItem>& items, std::string_view page,
                                    TextPosition at);

}  // namespace web::render
