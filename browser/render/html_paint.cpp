// Painting of the display list: only the items of the visible band, found by their order down
// the page, so that a paint costs by what is visible and not by the length of the page.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "gdi_text_metrics.h"
#include "html_renderer.h"
#include "net/transfer.h"
#include "shell/web_view.h"

namespace {

using web::render::HtmlDisplayItem;
using web::render::HtmlFont;
using web::render::ItemKind;
namespace item_flag = web::render::item_flag;
namespace anchor_flag = web::render::anchor_flag;

// The mask leaves only the flags that affect the font, so a link flag, for instance, does not make
// a different font.
HtmlFont FontOf(const HtmlDisplayItem& item) {
    return HtmlFont{item.flags & item_flag::kFontBits, item.size};
}

// The first rectangle becomes the region itself; later ones are merged into it and their own
// handles deleted. The region therefore stays null until something is added, and its owner must
// delete it.
void AddRect(HRGN& region, int left, int top, int right, int bottom) {
    HRGN piece = ::CreateRectRgn(left, top, right, bottom);
    if (!region) {
        region = piece;
        return;
    }
    ::CombineRgn(region, region, piece, RGN_OR);
    ::DeleteObject(piece);
}

// Draws text with its characters where the measurement put them, so that the text ends where
// the layout placed the next item: at small sizes the drawn and the measured advances differ.
void DrawRun(HDC dc, int x, int y, std::string_view text, UINT options = 0, const RECT* rect = nullptr) {
    // Text is measured with the font already selected in dc. An empty run still passes its
    // rectangle on, so an opaque background is filled even without characters.
    const int count = static_cast<int>(text.size());
    if (count == 0) {
        if (rect) ::ExtTextOutA(dc, x, y, options, rect, "", 0, nullptr);
        return;
    }
    std::vector<INT> extents(text.size()), advances(text.size());
    SIZE size{};
    // Without a fit count the extents of all the characters come back.
    if (!::GetTextExtentExPointA(dc, text.data(), count, 0, nullptr, extents.data(), &size)) {
        ::ExtTextOutA(dc, x, y, options, rect, text.data(), static_cast<UINT>(count), nullptr);
        return;
    }
    // The extents are running totals from the start of the run, while ExtTextOut wants the width
    // of each character. Extents of 7, 12 and 20 become advances of 7, 5 and 8.
    for (int i = 0; i < count; ++i)
        advances[static_cast<std::size_t>(i)] =
            extents[static_cast<std::size_t>(i)] - (i ? extents[static_cast<std::size_t>(i - 1)] : 0);
    ::ExtTextOutA(dc, x, y, options, rect, text.data(), static_cast<UINT>(count), advances.data());
}

}  // namespace

void CHtmlRenderer::AddToLinkRegion(const RECT& rect) {
    AddRect(m_hLinkRegion, rect.left, rect.top, rect.right, rect.bottom);
}

// Printing uses black throughout. For links the active state wins over visited, and visited over
// the plain link colour. A colour set by the page wins over the one from m_appearance.
COLORREF CHtmlRenderer::ItemColor(const HtmlDisplayItem& item) const {
    if (g_bPrinting) return RGB(0, 0, 0);
    const auto& colors = m_pLayout->Colors();
    const auto pick = [](bool set, std::uint32_t page, COLORREF fallback) {
        // Page colours hold red in the high byte, while a COLORREF holds it in the low one. A page
        // value of 0xFF8000 becomes red 255, green 128, blue 0.
        return set ? RGB((page >> 16) & 0xFF, (page >> 8) & 0xFF, page & 0xFF) : fallback;
    };
    if (item.flags & item_flag::kLink) {
        const auto& anchors = m_pLayout->Anchors();
        const auto index = static_cast<std::size_t>(item.index);
        // The list of active anchors can be shorter than the layout's list, so an index beyond its
        // end counts as not active.
        const bool active = index < m_activeAnchors.size() && m_activeAnchors[index];
        const std::uint32_t flags = index < anchors.size() ? anchors[index].flags : 0;
        if (active) return pick(colors.activeSet, colors.active, m_appearance.active);
        if (flags & anchor_flag::kVisited)
            return pick(colors.visitedSet, colors.visited, m_appearance.visited);
        return pick(colors.linkSet, colors.link, m_appearance.link);
    }
    return pick(colors.textSet, colors.text, m_appearance.text);
}

void CHtmlRenderer::Paint(HDC dc) {
    if (!m_pOwner || !m_pOwner->IsVisible()) return;
    const int scroll = ScrollTop();
    const RECT client = ClientRect();
    const int clientHeight = client.bottom - client.top;
    // Shifting the viewport lets everything below draw in page coordinates. At scroll 300 an item
    // at y 310 appears at 10; in print with a header of 40 it appears at 50.
    const int origin = g_bPrinting ? g_nPrintHeaderHeight - scroll : -scroll;
    POINT oldOrigin{};
    ::SetViewportOrgEx(dc, 0, origin, &oldOrigin);
    if (g_bPrinting) {
        // A clip region is taken in device units and is not moved by the viewport origin, so the
        // scroll position does not appear in it. It keeps the page's content out of the header.
        HRGN clip = ::CreateRectRgn(client.left, g_nPrintHeaderHeight, client.right,
                                    g_nPrintHeaderHeight + clientHeight);
        ::SelectClipRgn(dc, clip);
        ::DeleteObject(clip);
    }
    // Both regions describe what this paint draws, so they start empty. The link region is deleted
    // and built anew on demand, while the selection region keeps its handle. This must come before
    // any call that adds links.
    if (m_hLinkRegion) ::DeleteObject(m_hLinkRegion);
    m_hLinkRegion = nullptr;
    ::SetRectRgn(m_hSelectionRegion, 0, 0, 0, 0);

    const auto& items = m_pLayout->Items();
    const auto& anchors = m_pLayout->Anchors();
    const std::string_view page = PageBytes();
    const std::size_t end = std::min(m_pLayout->PaintableEnd(), items.size());
    // Items are found by their top edge, so one that starts above the window can still reach into
    // it. With scroll 1000, height 600 and a standard size of 10, the band runs from 950 to 1650.
    const int margin = 5 * m_pMetrics->StandardPointSize();
    const int bandBottom = scroll + clientHeight + margin;
    // Inline objects are drawn first, so that text and rules come out on top of them.
    PaintInlineObjects(dc, scroll, bandBottom);
    const int oldMode = ::SetBkMode(dc, TRANSPARENT);
    const COLORREF oldBack = ::SetBkColor(dc, PageBackground());
    const COLORREF oldText = ::GetTextColor(dc);

    // The rectangle is the one LinkFromPoint tests for text links. The two must agree, or the
    // cursor and the click would disagree with the region.
    const auto linkRect = [&](const HtmlDisplayItem& item) {
        const auto index = static_cast<std::size_t>(item.index);
        if (!(item.flags & item_flag::kLink) || index >= anchors.size()) return;
        AddRect(m_hLinkRegion, item.x, item.y, item.x + anchors[index].width, item.y + anchors[index].height);
    };

    const auto band = web::render::ItemsInBand(items, std::max(scroll - margin, 0), bandBottom);
    for (std::size_t i = std::min(band.first, end); i < std::min(band.last, end); ++i) {
        const auto& item = items[i];
        char scratch = 0;
        const std::string_view text = web::render::ItemText(item, page, scratch);
        if (!g_bPrinting && web::render::IsTextual(item)) {
            // A partly selected item is drawn whole in its normal colour, and then the selected
            // part is drawn over it. The range runs up to but not including last: for "layout"
            // with 2 to 5 the part is "you". Printing shows no highlight.
            if (const auto range = m_selection.ItemRange(items, page, static_cast<int>(i))) {
                m_pMetrics->Select(FontOf(item));
                ::SetTextColor(dc, ItemColor(item));
                DrawRun(dc, item.x, item.y, text);
                // Both edges are measured from the start of the item, as the widths of the text
                // before first and before last, so that they line up with the full run drawn
                // underneath.
                const int left =
                    m_pMetrics->Width(FontOf(item), text.substr(0, static_cast<std::size_t>(range->first)));
                int right =
                    m_pMetrics->Width(FontOf(item), text.substr(0, static_cast<std::size_t>(range->last)));
                // When the selection reaches the end of the item, the highlight also covers the
                // following space, so that selected words join without a gap.
                if (range->last == static_cast<int>(text.size()) && (item.flags & item_flag::kSpaceFollows))
                    right += m_pMetrics->Width(FontOf(item), " ");
                const RECT selected{item.x + left, item.y, item.x + right, item.y + item.height};
                const auto part = text.substr(static_cast<std::size_t>(range->first),
                                              static_cast<std::size_t>(range->last - range->first));
                ::SetTextColor(dc, ::GetSysColor(COLOR_HIGHLIGHTTEXT));
                ::SetBkColor(dc, ::GetSysColor(COLOR_HIGHLIGHT));
                // The opaque rectangle covers the normal text and the space after it, and clipping
                // keeps the highlighted characters from spilling into the unselected part.
                DrawRun(dc, selected.left, item.y, part, ETO_OPAQUE | ETO_CLIPPED, &selected);
                ::SetBkColor(dc, PageBackground());
                HRGN piece = ::CreateRectRgn(selected.left, selected.top, selected.right, selected.bottom);
                ::CombineRgn(m_hSelectionRegion, m_hSelectionRegion, piece, RGN_OR);
                ::DeleteObject(piece);
                // The continue skips the switch, so a selected link has to be added to the region
                // here to stay clickable.
                linkRect(item);
                continue;
            }
        }
        switch (item.kind) {
            case ItemKind::Text:
            case ItemKind::Char:
                m_pMetrics->Select(FontOf(item));
                ::SetTextColor(dc, ItemColor(item));
                DrawRun(dc, item.x, item.y, text);
                linkRect(item);
                break;
            // For a list number, length holds the number itself. The longest int with its sign and
            // the dot takes 12 characters, so the buffer is large enough.
            case ItemKind::ListNumber: {
                char number[16];
                const int n = std::snprintf(number, sizeof number, "%d.", item.length);
                m_pMetrics->Select(FontOf(item));
                ::SetTextColor(dc, ItemColor(item));
                ::TextOutA(dc, item.x, item.y, number, n);
                break;
            }
            // For a bullet, length is the radius: a length of 3 draws in a box of 6 by 6. The old
            // brush and pen are selected again before the new ones are deleted, as GDI requires.
            case ItemKind::Bullet: {
                const COLORREF colour = ItemColor(item);
                HBRUSH brush = ::CreateSolidBrush(colour);
                HPEN pen = ::CreatePen(PS_SOLID, 1, colour);
                const HGDIOBJ oldBrush = ::SelectObject(dc, brush), oldPen = ::SelectObject(dc, pen);
                ::Ellipse(dc, item.x, item.y, item.x + 2 * item.length, item.y + 2 * item.length);
                ::SelectObject(dc, oldBrush);
                ::SelectObject(dc, oldPen);
                ::DeleteObject(brush);
                ::DeleteObject(pen);
                break;
            }
            // For a rule, length is the width and index sets the height. An index of 2 gives a
            // sunken edge 4 pixels high, or 3 pixels for a flat rule filled with the item's
            // colour.
            case ItemKind::Rule: {
                if (item.flags & item_flag::kFixed) {
                    RECT edge{item.x, item.y, item.x + item.length, item.y + item.index + 2};
                    ::DrawEdge(dc, &edge, BDR_SUNKENOUTER, BF_RECT);
                } else {
                    const RECT flat{item.x, item.y, item.x + item.length, item.y + item.index + 1};
                    HBRUSH brush = ::CreateSolidBrush(ItemColor(item));
                    ::FillRect(dc, &flat, brush);
                    ::DeleteObject(brush);
                }
                break;
            }
            case ItemKind::Image:  // drawn with the inline objects
            case ItemKind::Control: break;
        }
    }
    m_pMetrics->Release();
    ::SetTextColor(dc, oldText);
    ::SetBkColor(dc, oldBack);
    ::SetBkMode(dc, oldMode);
    // Clears the print clip altogether, so the DC is left without a clip region after printing.
    if (g_bPrinting) ::SelectClipRgn(dc, nullptr);
    ::SetViewportOrgEx(dc, oldOrigin.x, oldOrigin.y, nullptr);
}
