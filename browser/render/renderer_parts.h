// The pieces that the page renderer hands its work to besides the tokenizer and the layout:
// the painter, the selection with find and links, and the form. Each works on the display list
// that the layout built; each keeps its own state. The renderer object itself is the content
// viewer that the page view and the transfers talk to, and it only forwards to these.
//
// Only the interfaces are here so far: the bodies come with the page view's painting, the form
// controls and the clipboard, which need the class library and the shell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "html_layout.h"

namespace web::render {

struct HtmlPoint {
    int x = 0;
    int y = 0;
};

struct HtmlRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The colours a page is painted in: the page's own where its BODY set them, else the
// appearance settings.
struct HtmlPalette {
    std::uint32_t text = 0, link = 0, visited = 0, active = 0, background = 0;
};

// Where the painter draws: the screen's off-screen bitmap or the printer, through fonts that
// the target creates and keeps for each HtmlFont.
class HtmlPaintTarget {
public:
    virtual ~HtmlPaintTarget() = default;
    virtual void SelectFont(const HtmlFont& font, std::uint32_t color) = 0;
    virtual void Text(int x, int y, std::string_view text) = 0;
    virtual void FillRect(const HtmlRect& rect, std::uint32_t color) = 0;
    virtual void Bullet(int x, int y, int radius) = 0;
    virtual void Rule(int x, int y, int width, int thickness, bool shaded) = 0;
    virtual void Image(int imageIndex, int x, int y) = 0;
    virtual void InvertRect(const HtmlRect& rect) = 0;
};

// Paints the items that meet the visible rectangle. It finds the first of them by the items'
// order down the page, so that a paint costs by what is visible, not by the page's length.
class HtmlPainter {
public:
    void Paint(const HtmlLayout& layout, std::string_view page, const HtmlPalette& palette,
               const HtmlRect& visible, HtmlPaintTarget& target);
    // The items whose lines meet the band [top, bottom).
    std::pair<std::size_t, std::size_t> VisibleItems(const HtmlLayout& layout, int top, int bottom) const;
};

// Selection by dragging, Select All, Copy, Find and link hit tests. Positions are item indices
// into the current display list, so a relayout that changes the items clears them.
class HtmlSelection {
public:
    void Clear();
    void OnRelayout();
    bool HasSelection() const;
    void SelectAll(const HtmlLayout& layout);
    void Begin(const HtmlLayout& layout, HtmlPoint point);
    void Extend(const HtmlLayout& layout, HtmlPoint point);
    // The selected text with a space for each space-follows flag and CR LF at each new line.
    std::string CopyText(const HtmlLayout& layout, std::string_view page) const;
    // Finds `text` after the current find position; whole words and case as asked.
    bool Find(const HtmlLayout& layout, std::string_view page, std::string_view text, bool matchCase,
              bool wholeWord);
    std::optional<std::size_t> ItemAt(const HtmlLayout& layout, HtmlPoint point) const;
    // The anchor of the link under the point, or -1.
    int LinkAt(const HtmlLayout& layout, HtmlPoint point) const;
    std::optional<std::size_t> FindPosition() const;

private:
    std::optional<std::size_t> m_anchorItem, m_endItem, m_findItem;
    std::size_t m_anchorChar = 0, m_endChar = 0, m_findChar = 0;
};

// One field of a form as the controls report it when the form is sent.
struct HtmlFormField {
    std::string name;
    std::string value;  // bytes as typed, not yet encoded
};

// Builds what a form sends: the URL of a GET with its query, or the body of a POST.
class HtmlForm {
public:
    // Form encoding: letters and digits stay, a space becomes "+", every other byte "%XX".
    static std::string Encode(const std::vector<HtmlFormField>& fields);
    // The ACTION (or page URL) without its fragment, then "?" and the query.
    static std::string GetUrl(std::string_view action, std::string_view query);
};

}  // namespace web::render
