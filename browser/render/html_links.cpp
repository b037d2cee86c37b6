// The renderer's answers to the mouse and the edit commands: hit tests, selection with the
// mouse, Select All, Copy, Find, link hover, press and click, named anchors.
#include <algorithm>
#include <cstdio>

#include "gdi_text_metrics.h"
#include "html_renderer.h"
#include "net/transfer.h"
#include "shell/utilities.h"
#include "shell/web_doc.h"
#include "shell/web_view.h"
#include "text_drag_source.h"

namespace {

using web::render::HtmlDisplayItem;
using web::render::ItemKind;
using web::render::TextPosition;
namespace item_flag = web::render::item_flag;
namespace anchor_flag = web::render::anchor_flag;

constexpr int kSelectAllOvershoot = 32;
constexpr int kAutoScrollMargin = 30;
constexpr UINT kNotFoundMessage = 38;

// The sizes are compared before the call, so strings of unequal length never match. Lengths are
// passed explicitly because a string_view need not end in a null character.
bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           ::CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()), b.data(),
                            static_cast<int>(b.size())) == CSTR_EQUAL;
}

// Turns a null part into an empty string, so that callers can treat a missing part and an empty
// one alike.
std::string Part(const char* part) {
    return part ? std::string(part) : std::string();
}

}  // namespace

// ---- links

bool CHtmlRenderer::InLinkRegion(int x, int y) const {
    // The region is in page coordinates and is rebuilt by Paint, so the answer reflects the last
    // paint. It is null until a rectangle is added, and a null region contains no point.
    return m_hLinkRegion && ::PtInRegion(m_hLinkRegion, x, y);
}

// Returns the index of the anchor under a page point, or -1. itemIndex is written only on a hit,
// so a caller must check the result before using it.
int CHtmlRenderer::LinkFromPoint(int x, int y, int* itemIndex) const {
    const auto& items = m_pLayout->Items();
    const auto& anchors = m_pLayout->Anchors();
    const auto& images = m_pLayout->Images();
    const auto hit = [&](std::size_t i) {
        const auto& item = items[i];
        if (!(item.flags & item_flag::kLink) || item.y > y) return -1;
        const auto anchor = static_cast<std::size_t>(item.index);
        if (anchor >= anchors.size()) return -1;
        // A link item's index selects its anchor, whose width and height belong to this item's
        // piece of the link. Right and bottom edges are outside: x 10 with width 50 covers 10 to
        // 59.
        RECT rect{item.x, item.y, item.x + anchors[anchor].width, item.y + anchors[anchor].height};
        if (item.kind == ItemKind::Image) {
            // For an image item, length holds an index into Images(), and the rectangle comes from
            // the image instead of the anchor.
            const auto image = static_cast<std::size_t>(item.length);
            if (image >= images.size()) return -1;
            rect = RECT{images[image].x, images[image].y, images[image].x + images[image].width,
                        images[image].y + images[image].height};
        } else if (!web::render::IsTextual(item)) {
            return -1;
        }
        if (x < rect.left || x >= rect.right || y < rect.top || y >= rect.bottom) return -1;
        if (itemIndex) *itemIndex = static_cast<int>(i);
        return static_cast<int>(anchor);
    };
    // Text links are looked for among the items near the point; an image may reach far down
    // from its line, so the images are asked on their own.
    const int margin = 5 * m_pMetrics->StandardPointSize();
    const auto band = web::render::ItemsInBand(items, y - margin, y + margin + 1);
    for (std::size_t i = band.first; i < band.last; ++i)
        if (web::render::IsTextual(items[i]))
            if (const int anchor = hit(i); anchor >= 0) return anchor;
    for (const auto& image : images)
        if (image.itemIndex >= 0 && static_cast<std::size_t>(image.itemIndex) < items.size())
            if (const int anchor = hit(static_cast<std::size_t>(image.itemIndex)); anchor >= 0) return anchor;
    return -1;
}

// Takes page coordinates and returns the link cursor, or null when the point is not over a link.
// It also keeps the status text in step with the pointer.
HCURSOR CHtmlRenderer::HitTestLink(int x, int y) {
    if (!m_hLinkRegion) return nullptr;
    const RECT client = ClientRect();
    const int top = ScrollTop();
    // Paint collects links from a band taller than the window, so the region can hold links that
    // are scrolled out of view. This test keeps those from answering.
    const bool inside =
        x >= 0 && x < client.right - client.left && y >= top && y < top + client.bottom - client.top;
    if (inside && InLinkRegion(x, y)) {
        const int anchor = LinkFromPoint(x, y);
        if (anchor >= 0) {
            // The status text goes out only when it changes: each update reaches the frame.
            const std::string& href = m_pLayout->Anchors()[static_cast<std::size_t>(anchor)].href;
            if (!m_bOverLink || href != m_strStatusLink) ShowStatusText(href);
            m_bOverLink = true;
            m_strStatusLink = href;
            return m_hLinkCursor;
        }
    }
    // m_strStatusLink keeps its old value here. Because m_bOverLink is cleared, coming back to the
    // same link still shows its text again.
    if (m_bOverLink) {
        ShowStatusText("");
        m_bOverLink = false;
    }
    return nullptr;
}

// Unmarks every pressed anchor and returns 1 if at least one was marked. With redraw set, a change
// also forces a new layout and a full repaint; callers that pass 0 use the result to repaint just
// the links.
int CHtmlRenderer::ClearActiveLinks(int redraw) {
    const bool cleared =
        std::find(m_activeAnchors.begin(), m_activeAnchors.end(), true) != m_activeAnchors.end();
    m_activeAnchors.assign(m_activeAnchors.size(), false);
    if (cleared && redraw) {
        m_bLaidOut = 0;
        InvalidateView(true);
    }
    return cleared ? 1 : 0;
}

// Scrolls to the first anchor whose name matches, ignoring case. Unnamed anchors are skipped, so
// an empty name finds nothing, and an unknown name leaves the scroll position alone.
void CHtmlRenderer::GotoAnchor(const std::string& name) {
    const auto& anchors = m_pLayout->Anchors();
    for (const auto& anchor : anchors) {
        if (anchor.name.empty() || !SameText(anchor.name, name)) continue;
        ScrollTo(anchor.y);
        if (ClearActiveLinks(0)) InvalidateLinks();
        return;
    }
}

// ---- mouse

void CHtmlRenderer::OnLButtonDown(int x, int y) {
    m_ptPress = m_ptCurrent = POINT{x, y};
    // The state is set before the link test because a press on plain text can also grow into a
    // selection or a text drag in OnMouseMove.
    m_mouse = MouseState::Pressed;
    if (!InLinkRegion(x, y)) return;
    const int anchor = LinkFromPoint(x, y);
    if (anchor < 0) return;
    const auto& anchors = m_pLayout->Anchors();
    auto pressed = ResolveUrlRecord(anchors[static_cast<std::size_t>(anchor)].href);
    if (!pressed) return;
    // Every anchor that leads to the same place as the pressed one is marked, not just the one
    // under the mouse. The resource and the fragment must both match: with a.htm#x pressed,
    // a.htm#X is marked too, while a.htm without a fragment is not.
    const std::string fragment = Part(pressed->GetFragment());
    // The list may be shorter than the layout's anchors, and the loop below writes by anchor
    // index.
    m_activeAnchors.resize(anchors.size(), false);
    for (std::size_t i = 0; i < anchors.size(); ++i) {
        if (anchors[i].href.empty()) continue;
        auto other = ResolveUrlRecord(anchors[i].href);
        if (!other || !other->IsSameResource(*pressed)) continue;
        const std::string otherFragment = Part(other->GetFragment());
        if (otherFragment.empty() == fragment.empty() && SameText(otherFragment, fragment))
            m_activeAnchors[i] = true;
    }
    InvalidateLinks();
}

// Moves a press on to its next state. Small movements leave it a click; beyond the system drag
// distance it becomes a drag of the selected text if it began on the selection, and otherwise a
// new selection.
void CHtmlRenderer::OnMouseMove(int x, int y) {
    if (m_mouse == MouseState::Pressed) {
        const int dragWidth = ::GetSystemMetrics(SM_CXDRAG), dragHeight = ::GetSystemMetrics(SM_CYDRAG);
        const bool inside = x >= m_ptPress.x - dragWidth / 2 && x <= m_ptPress.x + dragWidth &&
                            y >= m_ptPress.y - dragHeight / 2 && y <= m_ptPress.y + dragHeight;
        if (inside) return;
        if (m_selection.Present() && ::PtInRegion(m_hSelectionRegion, m_ptPress.x, m_ptPress.y)) {
            // The drag loop pumps messages, and the page may go meanwhile: what the drag needs
            // is copied first, and the renderer is touched afterwards only if it still exists.
            const std::string text = m_selection.Text(m_pLayout->Items(), PageBytes());
            // Copying the shared pointer keeps the flag itself readable even if the renderer is
            // destroyed during the drag.
            const std::shared_ptr<bool> alive = m_alive;
            const bool dropped = DragPageText(text);
            if (!*alive) return;
            // The drag loop took the button's release, so the press is over either way.
            m_mouse = MouseState::Idle;
            if (dropped) ClearActiveLinks(1);
            return;
        }
        m_mouse = MouseState::Selecting;
        m_ptCurrent = POINT{x, y};
        if (m_hViewWnd && !m_bCaptured) {
            ::SetCapture(m_hViewWnd);
            // Remembers that the capture is held, so that OnLButtonUp releases it. With the
            // capture, moves outside the window still arrive, which is what lets the pointer go
            // past an edge and scroll the page.
            m_bCaptured = true;
            ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
        }
        if (m_hViewWnd) ::SetFocus(m_hViewWnd);
        // A press that has turned into a selection no longer counts as a click on the link, so its
        // active colour is taken away.
        if (ClearActiveLinks(0)) InvalidateLinks();
        return;
    }
    if (m_mouse != MouseState::Selecting) return;
    m_ptCurrent = POINT{x, y};
    if (g_pWebView) {
        const RECT client = ClientRect();
        const int top = ScrollTop(), height = client.bottom - client.top;
        const int limit = std::max(m_pLayout->DocumentHeight() - height, 0);
        int wanted = top;
        // Scrolls just far enough to bring the pointer 30 pixels inside the window, held to the
        // ends of the page. With top 100, height 600 and y 720, the new top is 720 - 600 + 30 =
        // 150; with y 90 it is 60.
        if (y > top + height) wanted = std::min(y - height + kAutoScrollMargin, limit);
        if (y < top) wanted = std::max(y - kAutoScrollMargin, 0);
        if (wanted != top) {
            ::LockWindowUpdate(m_hViewWnd);
            // Window drawing is locked during the scroll, and RepaintNow then brings the view up
            // to date once the lock is lifted.
            ScrollTo(wanted);
            ::LockWindowUpdate(nullptr);
            RepaintNow();
            g_pWebView->StartDragScrollTimer();
        }
    }
    UpdateSelection(true);
}

// Ends a press or a selection. For a click on a link it returns a newly resolved URL that the
// caller owns; otherwise it returns null. A flag of 1 asks only for the link: on a plain click the
// selection stays as it is and no image button is triggered.
CUrl* CHtmlRenderer::OnLButtonUp(int x, int y, int flag) {
    if (m_mouse == MouseState::Selecting) {
        m_ptCurrent = POINT{x, y};
        UpdateSelection(true);
        if (m_bCaptured) ::ReleaseCapture();
        m_bCaptured = false;
        m_mouse = MouseState::Idle;
        return nullptr;
    }
    if (flag != 1) {
        // Negative coordinates mean that there is no point, so this call clears the selection.
        m_ptPress = m_ptCurrent = POINT{-1, -1};
        UpdateSelection(true);
    }
    m_mouse = MouseState::Idle;
    std::string link;
    if (InLinkRegion(x, y)) {
        ShowStatusText("");
        m_bOverLink = false;
        int itemIndex = -1;
        const int anchor = LinkFromPoint(x, y, &itemIndex);
        if (anchor < 0) return nullptr;
        link = m_pLayout->Anchors()[static_cast<std::size_t>(anchor)].href;
        const auto& item = m_pLayout->Items()[static_cast<std::size_t>(itemIndex)];
        if (item.kind == ItemKind::Image) {
            const auto& image = m_pLayout->Images()[static_cast<std::size_t>(item.length)];
            if (image.ismap) {
                // A server-side image map receives the click relative to the image's corner. An
                // image at 100,50 clicked at 130,70 adds "?30,20". Two ints of full length, the
                // two marks and the final null take 25 bytes, which fit in the buffer.
                char offset[32];
                std::snprintf(offset, sizeof offset, "?%d,%d", x - image.x, y - image.y);
                link += offset;
            }
        }
    } else if (flag != 1) {
        // An image button sends its form; asked only for the link, it is left alone.
        const auto& images = m_pLayout->Images();
        for (const auto& image : images) {
            if (!image.imageButton || !image.placed) continue;
            if (x >= image.x && x < image.x + image.width && y >= image.y && y < image.y + image.height) {
                if (m_pForms) m_pForms->OnImageButton(image.controlSlot, x - image.x, y - image.y);
                return nullptr;
            }
        }
    }
    // Ownership passes to the caller through release(). The marks set by the press are left in
    // place when a link is returned this way.
    if (!link.empty()) return ResolveUrlRecord(link).release();
    if (ClearActiveLinks(0)) InvalidateLinks();
    return nullptr;
}

// Works out the selection from m_ptPress and m_ptCurrent, which the caller must set first. Without
// extend it only repaints.
void CHtmlRenderer::UpdateSelection(bool extend) {
    if (!extend) {
        RepaintNow();
        return;
    }
    const auto& items = m_pLayout->Items();
    const int band = 5 * m_pMetrics->StandardPointSize();
    HDC screen = m_hViewWnd ? ::GetDC(m_hViewWnd) : nullptr;
    m_pMetrics->SetDC(screen ? screen : g_hPageDC);
    const auto hit = [&](POINT point) {
        // The callers use x = -1 to ask for no selection, so such a point is never looked up among
        // the items.
        if (point.x < 0) return TextPosition{};
        const auto found =
            web::render::HitTestPoint(items, PageBytes(), *m_pMetrics, point.x, point.y, true, band);
        return found ? *found : TextPosition{};
    };
    const TextPosition start = hit(m_ptPress), end = hit(m_ptCurrent);
    m_pMetrics->Release();
    // The metrics go back to the page DC before the screen DC is released, so they are not left
    // holding a handle that has been given up.
    m_pMetrics->SetDC(g_hPageDC);
    if (screen) ::ReleaseDC(m_hViewWnd, screen);
    if (start.item < 0 || end.item < 0) {
        const bool had = m_selection.Present();
        m_selection.Clear();
        if (had) InvalidateView(true);
        return;
    }
    // Mouse moves that stay on the same characters end here and cause no redraw.
    if (m_selection.Start() == start && m_selection.End() == end) return;
    m_selection.Set(start, end);
    // RDW_UPDATENOW paints before the call returns, so the highlight follows the mouse, and Paint
    // rebuilds the selection region that OnMouseMove tests.
    if (m_hViewWnd) ::RedrawWindow(m_hViewWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// ---- selection and clipboard

int CHtmlRenderer::HasSelection() {
    return m_selection.Present() ? 1 : 0;
}

// Clears the old selection, then selects by two made-up points: the top left corner and one 32
// pixels below the end of the document. A page 1000 high gives an end point at y 1032.
void CHtmlRenderer::SelectAll() {
    m_ptPress = m_ptCurrent = POINT{-1, -1};
    UpdateSelection(true);
    m_ptPress = POINT{0, 0};
    m_ptCurrent = POINT{0, m_pLayout->DocumentHeight() + kSelectAllOvershoot};
    UpdateSelection(true);
}

void CHtmlRenderer::CopySelection() {
    if (!m_selection.Present()) return;
    CopyPageText(m_selection.Text(m_pLayout->Items(), PageBytes()));
}

// Returns the text at a page point and makes it the selection. In order of precedence this is the
// existing selection if the point is in it, nothing for an inline object, the whole link if
// nothing was selected before, and otherwise the word around the point. Finding nothing clears the
// selection.
std::string CHtmlRenderer::GetTextAtPoint(int x, int y) {
    const auto& items = m_pLayout->Items();
    const std::string_view page = PageBytes();
    if (items.empty()) return {};
    if (m_selection.Present() && ::PtInRegion(m_hSelectionRegion, x, y)) return m_selection.Text(items, page);
    if (InlineObjectFromPoint(x, y)) {
        m_selection.Clear();
        InvalidateView(true);
        return {};
    }
    HDC screen = m_hViewWnd ? ::GetDC(m_hViewWnd) : nullptr;
    m_pMetrics->SetDC(screen ? screen : g_hPageDC);
    const auto hit =
        web::render::HitTestPoint(items, page, *m_pMetrics, x, y, false, 5 * m_pMetrics->StandardPointSize());
    m_pMetrics->Release();
    m_pMetrics->SetDC(g_hPageDC);
    if (screen) ::ReleaseDC(m_hViewWnd, screen);
    const auto finish = [&](std::optional<web::render::FindMatch> range) -> std::string {
        if (!range) {
            m_selection.Clear();
            InvalidateView(true);
            return {};
        }
        m_selection.Set(range->start, range->end);
        InvalidateView(true);
        return m_selection.Text(items, page);
    };
    if (!hit) return finish(std::nullopt);
    if (!m_selection.Present() && InLinkRegion(x, y)) {
        const auto& anchors = m_pLayout->Anchors();
        const auto isLink = [&](int i) {
            return (items[static_cast<std::size_t>(i)].flags & item_flag::kLink) != 0;
        };
        if (!isLink(hit->item)) return finish(std::nullopt);
        // A link may span several items, and two links may be neighbours. The walk back stops at
        // the link's first piece, and the walk forward stops before the next one. If items 4 to 6
        // form a link and item 7 starts another, a hit on 6 gives 4 to 6.
        int first = hit->item;
        const auto firstPiece = [&](int i) {
            const auto anchor = static_cast<std::size_t>(items[static_cast<std::size_t>(i)].index);
            return anchor < anchors.size() && (anchors[anchor].flags & anchor_flag::kFirstPiece);
        };
        while (first > 0 && !firstPiece(first) && isLink(first - 1)) --first;
        int last = hit->item;
        while (last + 1 < static_cast<int>(items.size()) && isLink(last + 1) && !firstPiece(last + 1)) ++last;
        char scratch = 0;
        const int length = static_cast<int>(
            web::render::ItemText(items[static_cast<std::size_t>(last)], page, scratch).size());
        // The end position names the last character, not the one after it, so a last item of five
        // characters ends at 4. An empty item gives 0.
        return finish(web::render::FindMatch{{first, 0}, {last, std::max(length - 1, 0)}});
    }
    return finish(web::render::WordAround(items, page, *hit));
}

// ---- find

void CHtmlRenderer::Find(FindRequest request) {
    web::render::FindQuery query{request.text, request.forward != 0, request.matchCase != 0,
                                 request.wholeWord != 0};
    std::optional<web::render::FindMatch> match;
    {
        // The inner block ends the wait cursor's scope before the message box can open.
        CWaitCursorScope wait(g_pWebView);
        match = web::render::FindInItems(m_pLayout->Items(), PageBytes(), query,
                                         request.continueFromLast ? m_findPosition : std::nullopt);
    }
    if (!match) {
        std::string text = FormatResMessage(ResInst, kNotFoundMessage, request.text.c_str());
        if (text.empty()) text = "Cannot find \"" + request.text + "\".";
        ::MessageBoxA(m_hViewWnd, text.c_str(), "Wavefarer Web", MB_OK | MB_ICONEXCLAMATION);
        // After a failed search no old position is kept, so the next continued search has none to
        // start from.
        m_findPosition.reset();
        return;
    }
    m_selection.Set(match->start, match->end);
    m_findPosition = match->start;
    const auto& item = m_pLayout->Items()[static_cast<std::size_t>(match->start.item)];
    const RECT client = ClientRect();
    const int top = ScrollTop();
    // Scrolls only if the item is not wholly in view, and then puts it at the top. With top 100
    // and height 600, an item at 690 that is 16 high ends at 706, past 700, so the page scrolls to
    // 690.
    if (item.y < top || item.y + item.height > top + client.bottom - client.top) ScrollTo(item.y);
    InvalidateView(true);
}

// ---- forms

void CHtmlRenderer::OnControlCommand(UINT id) {
    if (m_pForms) m_pForms->OnControlCommand(id);
}

void CHtmlRenderer::OnIndexSubmit(UINT id) {
    if (m_pForms) m_pForms->OnIndexSubmit(id);
}

HWND CHtmlRenderer::GetFocusedControl() {
    return m_pForms ? m_pForms->GetFocusedControl() : nullptr;
}
