/*
 * Shows text as a scrolling grid of character cells and lets the user select, copy, search and
 * launch it. Text goes through Write or AddLine into m_model, which keeps lines, wrapped rows,
 * selection and search state; the scroll sizes are then recomputed from it and OnDraw paints from
 * it. Pixel positions become cells through CellAt and go back through CellsToClient, both using
 * m_cell and the scroll position. Mouse drags share m_anchor and m_capturing between handlers,
 * while m_heldWord and the handler lists carry a clicked word from the popup menu to the command
 * that follows.
 */
#include "text_view.h"

#include <windowsx.h>

#include <algorithm>

#include "forthcoming.h"
#include "render/text_drag_source.h"
#include "scheme_words.h"
#include "utilities.h"
#include "web_view.h"

namespace {

constexpr int kFontPoints = 9;
constexpr BYTE kFontPitchAndFamily = FIXED_PITCH | FF_MODERN;  // 5
constexpr UINT_PTR kAutoScrollTimer = 666;
constexpr UINT kAutoScrollMs = 70;
// Pixels the pointer must be outside the window for auto-scroll to gain one more cell per tick;
// see OnTimer.
constexpr int kAutoScrollDivisor = 50;
// Entry i of the handler lists has menu id 40000 + i. The ping command at 40100 leaves room for
// 100 of them.
constexpr UINT kHandlerCommandBase = 40000;
constexpr UINT kPingCommand = 40100;
constexpr UINT kCommandInvertSelection = 57697;
constexpr UINT kCommandFindNext = 57640;
constexpr UINT kNotFoundFormat = 38;  // resource library
constexpr UINT kCopyMenuText = 68;
constexpr UINT kPingMenuText = 69;

char SystemUpper(char c) {
    // CharUpperBuffA converts in place and is told a length of 1, so the closing zero is not
    // touched.
    char text[2] = {c, 0};
    ::CharUpperBuffA(text, 1);
    return text[0];
}

bool SystemWordChar(char c) {
    return ::IsCharAlphaNumericA(c) != FALSE;
}

LONG ClampLong(LONG value, LONG low, LONG high) {
    return std::max(low, std::min(value, high));
}

}  // namespace

// The model has no Windows calls of its own for these two rules: it is handed functions that
// follow the system's ANSI character tables.
CTextView::CTextView() : m_model(0, TextRules{SystemUpper, SystemWordChar}) {
    m_messages.On(WM_CREATE, this, &CTextView::OnCreate);
    m_messages.On(WM_SIZE, this, &CTextView::OnSizeMessage);
    m_messages.On(WM_KEYDOWN, this, &CTextView::OnKeyDown);
    m_messages.On(WM_LBUTTONDOWN, this, &CTextView::OnLButtonDown);
    m_messages.On(WM_LBUTTONUP, this, &CTextView::OnLButtonUp);
    m_messages.On(WM_MOUSEMOVE, this, &CTextView::OnMouseMove);
    m_messages.On(WM_TIMER, this, &CTextView::OnTimer);
    m_messages.On(WM_RBUTTONUP, this, &CTextView::OnRButtonUp);
    m_messages.On(WM_LBUTTONDBLCLK, this, &CTextView::OnLButtonDblClk);
    m_messages.On(WM_SETCURSOR, this, &CTextView::OnSetCursor);
    m_messages.On(WM_ERASEBKGND, this, &CTextView::OnEraseBkgnd);
    m_messages.On(WM_CONTEXTMENU, this, &CTextView::OnContextMenu);
    m_messages.On(WM_INITMENUPOPUP, this, &CTextView::OnInitMenuPopup);
    m_messages.On(FindReplaceMessage(), this, &CTextView::OnFindReplace);
    m_messages.On(PopupClosedMessage(), this, &CTextView::OnPopupClosed);
    // WM_COMMAND goes through the range form, whose handler also takes the message number.
    // OnCommandMessage picks out the popup menu's ids before the command table below gets its
    // turn.
    m_messages.OnRange(WM_COMMAND, WM_COMMAND, this, &CTextView::OnCommandMessage);

    m_commands.On(ID_EDIT_SELECT_ALL, this, &CTextView::OnSelectAll).EnabledIf(&CTextView::HasRows);
    m_commands.On(kCommandInvertSelection, this, &CTextView::OnInvertSelection)
        .Update(&CTextView::UpdateInvertSelection);
    m_commands.On(ID_EDIT_COPY, this, &CTextView::OnCopy).EnabledIf(&CTextView::CanCopy);
    m_commands.On(ID_EDIT_FIND, this, &CTextView::OnFind).EnabledIf(&CTextView::HasRows);
    m_commands.On(kCommandFindNext, this, &CTextView::FindNext).EnabledIf(&CTextView::CanFindNext);
    m_commands.On(ID_FILE_PRINT, this, &CTextView::OnFilePrint);
    m_commands.On(ID_FILE_PRINT_PREVIEW, this, &CTextView::OnFilePrintPreview);
}

CTextView::~CTextView() {
    if (m_font) ::DeleteObject(m_font);
    // A find dialog still open goes with this window; the browser's window must not stay
    // disabled behind it. The dialog itself may already be gone, so only the mark is used.
    if (m_pFindDialog) EnableMainWindow(true);
}

void CTextView::EnableMainWindow(bool on) {
    // The root ancestor is the top-level window, so the whole browser window is switched and not
    // just the frame. Without an active frame nothing happens.
    if (CFrameWnd* frame = GetActiveFrame()) ::EnableWindow(::GetAncestor(frame->m_hWnd, GA_ROOT), on);
}

bool CTextView::Create(CWnd* parent, UINT id, const RECT& rect) {
    m_messages.On(WM_PAINT, static_cast<CView*>(this), &CTextView::OnPaint);
    m_messages.On(WM_MOUSEACTIVATE, static_cast<CView*>(this), &CTextView::OnMouseActivate);
    // CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive; without it a double click is just two
    // presses. For a child window the menu argument carries the control id.
    return CreateEx(0, FrameworkWindowClass(CS_DBLCLKS), "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL,
                    rect, parent->m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)));
}

void CTextView::SetShowOptions(bool highCharacters, bool controlCharacters) {
    unsigned options = 0;
    if (highCharacters) options |= CTextLineParser::kShowHighCharacters;
    if (controlCharacters) options |= CTextLineParser::kShowControlCharacters;
    m_model.SetParserOptions(options);
}

LRESULT CTextView::OnCreate(WPARAM, LPARAM) {
    const LRESULT result = Default();
    LOGFONTA font{};
    font.lfHeight = PointSizeToHeight(kFontPoints);
    font.lfPitchAndFamily = kFontPitchAndFamily;
    lstrcpynA(font.lfFaceName, "Courier New", LF_FACESIZE);
    m_font = ::CreateFontIndirectA(&font);
    // The cell size comes from one letter, which is enough because the font is fixed pitch. If the
    // measurement fails m_cell keeps its earlier value. This has to come before the scroll sizes
    // are set, since they are multiples of the cell.
    if (HDC dc = ::GetDC(m_hWnd)) {
        SelectScope select(dc, m_font);
        SIZE extent{};
        if (::GetTextExtentPoint32A(dc, "M", 1, &extent) && extent.cx > 0 && extent.cy > 0) m_cell = extent;
        ::ReleaseDC(m_hWnd, dc);
    }
    SetWrapColumns(m_wrapColumns);
    UpdateScrollSizes();
    Clear();
    return result;
}

void CTextView::Clear() {
    // A selection drag must stop before its rows go, or the auto-scroll timer would go on
    // extending a selection over text that is no longer there.
    EndCapture();
    m_model.Clear();
    m_heldWord.clear();
    UpdateScrollSizes();
    // The view can be cleared before its window exists, so the repaint depends on m_hWnd.
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CTextView::SetWrapColumns(int columns) {
    m_wrapColumns = columns;
    m_model.SetWrapColumns(columns);
    UpdateScrollSizes();
}

void CTextView::Write(const std::string& text) {
    const std::size_t rowsBefore = m_model.Rows().size();
    // Whether the end is in view has to be asked before the model grows: afterwards the new rows
    // lie below the window and the answer would be no.
    const bool endVisible = EndIsVisible();
    if (m_model.Write(text) > 0) AfterRowsAdded(rowsBefore, endVisible);
}

void CTextView::AddLine(const std::string& text) {
    const std::size_t rowsBefore = m_model.Rows().size();
    const bool endVisible = EndIsVisible();
    m_model.AddLine(text);
    AfterRowsAdded(rowsBefore, endVisible);
}

bool CTextView::EndIsVisible() const {
    // Without a window there is nothing the user could have scrolled away from, so the end counts
    // as visible.
    if (!m_hWnd) return true;
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    // Compares the document position of the window's lower edge with the height of all rows. With
    // 16-pixel cells and 50 rows the end is at 800; a 400-pixel window shows it from scroll
    // position 400 on.
    const LONG bottom = GetScrollPosition().y + client.bottom;
    return bottom >= static_cast<LONG>(m_model.Rows().size()) * m_cell.cy;
}

void CTextView::AfterRowsAdded(std::size_t rowsBefore, bool endWasVisible) {
    UpdateScrollSizes();
    if (!m_hWnd) return;
    // The view follows new text only if the user was already at the end; someone who has scrolled
    // up to read stays where they are.
    if (m_followEnd && endWasVisible) {
        RECT client{};
        ::GetClientRect(m_hWnd, &client);
        const LONG total = static_cast<LONG>(m_model.Rows().size()) * m_cell.cy;
        ScrollToPosition(POINT{GetScrollPosition().x, std::max<LONG>(0, total - client.bottom)});
        ::InvalidateRect(m_hWnd, nullptr, TRUE);
        return;
    }
    const POINT scroll = GetScrollPosition();
    // Just the strip of added rows is repainted. With 16-pixel cells, scroll position 32 and rows
    // growing from 10 to 14, it runs from 128 to 192 in client pixels.
    RECT fresh{0, static_cast<LONG>(rowsBefore) * m_cell.cy - scroll.y, 0,
               static_cast<LONG>(m_model.Rows().size()) * m_cell.cy - scroll.y};
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    fresh.right = client.right;
    ::InvalidateRect(m_hWnd, &fresh, TRUE);
    ::UpdateWindow(m_hWnd);
}

void CTextView::UpdateScrollSizes() {
    const LONG rows = static_cast<LONG>(m_model.Rows().size());
    const LONG widest = static_cast<LONG>(m_model.WidestRow());
    // At least one cell each way, so an empty model still gives a usable scroll area.
    const SIZE total{std::max(m_cell.cx, m_cell.cx * widest), std::max(m_cell.cy, m_cell.cy * rows)};
    RECT client{};
    if (m_hWnd) ::GetClientRect(m_hWnd, &client);
    // A page is a whole number of cells, so that paging does not stop in the middle of a row: 645
    // pixels with 8-pixel cells give 640. A window smaller than a cell, or none yet, counts as one
    // cell.
    const SIZE page{std::max<LONG>(m_cell.cx, client.right / m_cell.cx * m_cell.cx),
                    std::max<LONG>(m_cell.cy, client.bottom / m_cell.cy * m_cell.cy)};
    SetScrollSizes(MM_TEXT, total, page, m_cell);
}

COLORREF CTextView::Foreground(int index) const {
    // Indexes outside 0-15 take the system's text colour, which also keeps the palette lookup
    // within its bounds.
    return index == kSystemColour || index < 0 || index > 15 ? ::GetSysColor(COLOR_WINDOWTEXT)
                                                             : kPalette[index];
}

COLORREF CTextView::Background(int index) const {
    return index == kSystemColour || index < 0 || index > 15 ? ::GetSysColor(COLOR_WINDOW) : kPalette[index];
}

void CTextView::OnDraw(HDC dc) {
    SelectScope select(dc, m_font);
    RECT clip{};
    ::GetClipBox(dc, &clip);
    const auto& rows = m_model.Rows();
    if (rows.empty()) return;
    // Rows outside the clip box are skipped. The last index is exclusive and includes a partly
    // covered row: a clip bottom of 100 with 16-pixel cells gives 7, so rows up to 6 are drawn.
    const std::size_t first = static_cast<std::size_t>(std::max<LONG>(0, clip.top / m_cell.cy));
    const std::size_t last = std::min(rows.size(), static_cast<std::size_t>(clip.bottom / m_cell.cy + 1));
    const std::size_t widest = m_model.WidestRow();
    const auto& block = m_model.Selection();
    const auto& word = m_model.Word();
    for (std::size_t row = first; row < last; ++row) {
        const auto& r = rows[row];
        std::string text(m_model.RowText(row));
        text.resize(widest, ' ');  // coloured backgrounds form a full rectangle
        // The colour of each cell from the line's runs, then the selection over it.
        const std::vector<std::uint32_t>* runs = m_model.LineRuns(r.line);
        // Colours are worked out per cell first and drawn afterwards, so that the run colours and
        // the selection can overlap freely.
        std::vector<COLORREF> fore(widest), back(widest);
        std::size_t runIndex = 0;
        std::uint32_t attribute = 0x0007;
        for (std::size_t column = 0; column < widest; ++column) {
            // Runs are stored by offset in the logical line, while a wrapped row starts at r.start
            // within it.
            const std::size_t offset = r.start + column;
            // Run i sits in words 1 + 2i (column) and 2 + 2i (attribute). For the words 5, 0,
            // 0x0007, 10, 0x0104, offsets 0-9 get foreground 7 on 0 and offset 10 onwards gets 4
            // on 1. On a continuation row the first cell passes over all runs that began earlier,
            // so the row opens in the colour then in force.
            while (runs && 1 + runIndex * 2 + 1 < runs->size() && (*runs)[1 + runIndex * 2] <= offset) {
                attribute = (*runs)[2 + runIndex * 2];
                ++runIndex;
            }
            bool selected = false;
            // A highlighted word takes precedence over the block. It is held as line and offset,
            // so it stays right across wrapped rows; the block is a rectangle of rows and columns
            // with an inclusive bottom and an exclusive right.
            if (word) {
                selected =
                    word->line == r.line && offset >= word->offset && offset < word->offset + word->length;
            } else if (!block.Empty()) {
                selected =
                    row >= block.top && row <= block.bottom && column >= block.left && column < block.right;
            }
            fore[column] = selected ? ::GetSysColor(COLOR_HIGHLIGHTTEXT)
                                    : Foreground(static_cast<int>(attribute & 0xFF));
            back[column] =
                selected ? ::GetSysColor(COLOR_HIGHLIGHT) : Background(static_cast<int>(attribute >> 8));
        }
        // Pieces of cells that share their colours.
        for (std::size_t from = 0; from < widest;) {
            std::size_t to = from + 1;
            while (to < widest && fore[to] == fore[from] && back[to] == back[from]) ++to;
            ::SetTextColor(dc, fore[from]);
            ::SetBkColor(dc, back[from]);
            // These are document coordinates with no scroll position subtracted, matching the clip
            // box read above. The opaque flag fills the rectangle, so old pixels under the text
            // are replaced.
            const RECT cells{static_cast<LONG>(from) * m_cell.cx, static_cast<LONG>(row) * m_cell.cy,
                             static_cast<LONG>(to) * m_cell.cx, static_cast<LONG>(row + 1) * m_cell.cy};
            ::ExtTextOutA(dc, cells.left, cells.top, ETO_OPAQUE, &cells, text.data() + from,
                          static_cast<UINT>(to - from), nullptr);
            from = to;
        }
    }
}

LRESULT CTextView::OnEraseBkgnd(WPARAM wParam, LPARAM) {
    HDC dc = reinterpret_cast<HDC>(wParam);
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    // An opaque text call with zero characters fills the rectangle with the background colour and
    // needs no brush. The DC's previous colour is put back afterwards.
    const COLORREF old = ::SetBkColor(dc, ::GetSysColor(COLOR_WINDOW));
    ::ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &client, "", 0, nullptr);
    ::SetBkColor(dc, old);
    // A nonzero result tells Windows that the background is done.
    return 1;
}

LRESULT CTextView::OnSetCursor(WPARAM, LPARAM lParam) {
    // Just the text area gets the I-beam; borders and scroll bars keep their default cursors.
    if (LOWORD(lParam) == HTCLIENT) {
        ::SetCursor(::LoadCursor(nullptr, IDC_IBEAM));
        return TRUE;
    }
    return Default();
}

LRESULT CTextView::OnSizeMessage(WPARAM wParam, LPARAM lParam) {
    const LRESULT result = OnSize(wParam, lParam);
    if (m_wrapColumns == kAutomaticWrap && m_cell.cx > 0) {
        // Re-wrapping renumbers the rows, so the place being read is remembered as a logical line.
        // That line and the end test must both be taken before SetWindowColumns.
        const std::size_t firstRow = static_cast<std::size_t>(GetScrollPosition().y / m_cell.cy);
        const std::size_t firstLine = firstRow < m_model.Rows().size() ? m_model.Rows()[firstRow].line : 0;
        const bool endVisible = EndIsVisible();
        // Whole columns only: 645 pixels with 8-pixel cells wrap at 80.
        m_model.SetWindowColumns(LOWORD(lParam) / m_cell.cx);
        UpdateScrollSizes();
        if (m_followEnd && endVisible) {
            RECT client{};
            ::GetClientRect(m_hWnd, &client);
            const LONG total = static_cast<LONG>(m_model.Rows().size()) * m_cell.cy;
            ScrollToPosition(POINT{0, std::max<LONG>(0, total - client.bottom)});
        } else {
            // Goes back to the row where the remembered line now begins. If the top row was a
            // continuation, the view moves to the start of its line.
            const auto [row, column] = m_model.RowAndColumnOf(firstLine, 0);
            (void)column;
            ScrollToPosition(POINT{GetScrollPosition().x, static_cast<LONG>(row) * m_cell.cy});
        }
        ::InvalidateRect(m_hWnd, nullptr, TRUE);
    } else {
        UpdateScrollSizes();
    }
    return result;
}

LRESULT CTextView::OnKeyDown(WPARAM wParam, LPARAM lParam) {
    // Windows folds held-down keys into one message with a count in the low word; each repeat is
    // carried out, and at least one.
    const int repeat = std::max(1, static_cast<int>(LOWORD(lParam)));
    const bool plain = IsModifierState(false, false, false);
    const bool control = IsModifierState(false, true, false);
    for (int i = 0; i < repeat; ++i) {
        if (plain) {
            switch (wParam) {
                case VK_PRIOR: OnScroll(MAKEWORD(0xFF, SB_PAGEUP), 0); break;
                case VK_NEXT: OnScroll(MAKEWORD(0xFF, SB_PAGEDOWN), 0); break;
                case VK_UP: OnScrollBy(SIZE{0, -m_cell.cy}); break;
                case VK_DOWN: OnScrollBy(SIZE{0, m_cell.cy}); break;
                case VK_LEFT: OnScrollBy(SIZE{-m_cell.cx, 0}); break;
                case VK_RIGHT: OnScrollBy(SIZE{m_cell.cx, 0}); break;
                default: return 0;
            }
        } else if (control && (wParam == VK_HOME || wParam == VK_END)) {
            OnScroll(MAKEWORD(0xFF, wParam == VK_HOME ? SB_TOP : SB_BOTTOM), 0);
        } else {
            return 0;
        }
    }
    return 0;
}

POINT CTextView::CellAt(POINT client, bool roundColumn) const {
    const POINT scroll = GetScrollPosition();
    // With roundColumn the result is the nearest boundary between cells, which is what selection
    // edges need; without it, the cell under the pointer. For 8-pixel cells and x = 13 that is 2
    // and 1. Negative results become 0, but there is no upper limit, so callers check the row
    // themselves.
    const LONG x = client.x + scroll.x + (roundColumn ? m_cell.cx / 2 : 0);
    const LONG y = client.y + scroll.y;
    return POINT{std::max<LONG>(0, x / m_cell.cx), std::max<LONG>(0, y / m_cell.cy)};
}

bool CTextView::InsideSelection(POINT cell) const {
    const auto& block = m_model.Selection();
    if (block.Empty()) return false;
    const auto column = static_cast<std::size_t>(cell.x), row = static_cast<std::size_t>(cell.y);
    return row >= block.top && row <= block.bottom && column >= block.left && column < block.right;
}

// The block's bottom row belongs to it, hence the + 1, while its right column does not. With 8 by
// 16 cells and no scrolling, columns 2 to 5 of row 3 become 16, 48, 40, 64.
RECT CTextView::CellsToClient(const CTextViewModel::Block& block) const {
    const POINT scroll = GetScrollPosition();
    return RECT{static_cast<LONG>(block.left) * m_cell.cx - scroll.x,
                static_cast<LONG>(block.top) * m_cell.cy - scroll.y,
                static_cast<LONG>(block.right) * m_cell.cx - scroll.x,
                static_cast<LONG>(block.bottom + 1) * m_cell.cy - scroll.y};
}

// Only the cells whose selection state changed are repainted: the two blocks' difference.
void CTextView::InvalidateBlockChange(const CTextViewModel::Block& before,
                                      const CTextViewModel::Block& after) {
    // Both rectangles are computed with the current scroll position, so call this before any
    // scrolling that follows the change. If a block grows from columns 2-5 to 2-8 on the same
    // rows, XOR leaves just 5-8.
    if (before == after) return;
    const RECT none{0, 0, 0, 0};
    const RECT was = before.Empty() ? none : CellsToClient(before);
    const RECT now = after.Empty() ? none : CellsToClient(after);
    HRGN a = ::CreateRectRgnIndirect(&was);
    HRGN b = ::CreateRectRgnIndirect(&now);
    // CombineRgn needs a destination region that already exists, so an empty one is made first.
    HRGN changed = ::CreateRectRgn(0, 0, 0, 0);
    ::CombineRgn(changed, a, b, RGN_XOR);
    ::InvalidateRgn(m_hWnd, changed, FALSE);
    ::DeleteObject(a);
    ::DeleteObject(b);
    ::DeleteObject(changed);
}

void CTextView::SetSelection(CTextViewModel::Block block) {
    const auto before = m_model.Selection();
    const bool hadWord = m_model.Word().has_value();
    m_model.SetSelection(block);
    if (!m_hWnd) return;
    // A highlighted word is not part of either block, so their difference could not cover it and
    // the whole window is repainted.
    if (hadWord) {
        ::InvalidateRect(m_hWnd, nullptr, TRUE);
    } else {
        InvalidateBlockChange(before, m_model.Selection());
    }
}

LRESULT CTextView::OnLButtonDown(WPARAM, LPARAM lParam) {
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ::SetFocus(m_hWnd);
    const POINT cell = CellAt(point, false);
    // A press inside the selection may be the start of a drag of its text, so the selection must
    // not be replaced yet.
    if (InsideSelection(cell)) {
        // A drag begins once the pointer leaves the system's drag rectangle around the press.
        const int cx = ::GetSystemMetrics(SM_CXDRAG), cy = ::GetSystemMetrics(SM_CYDRAG);
        // The right and bottom edges are outside a RECT, hence the + 1. With a drag width of 4 and
        // a press at x = 100, positions 98 to 102 still count as no movement.
        const RECT still{point.x - cx / 2, point.y - cy / 2, point.x + cx / 2 + 1, point.y + cy / 2 + 1};
        ::SetCapture(m_hWnd);
        MSG msg{};
        bool drag = false;
        // A local message loop waits for the decision. Other messages are still dispatched, and if
        // some other window takes the capture the wait ends without a drag. The button-up that
        // ends it is consumed here and does not reach OnLButtonUp.
        while (::GetCapture() == m_hWnd && ::GetMessageA(&msg, nullptr, 0, 0)) {
            if (msg.message == WM_LBUTTONUP || msg.message == WM_RBUTTONDOWN) break;
            if (msg.message == WM_MOUSEMOVE) {
                const POINT at{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
                if (!::PtInRect(&still, at)) {
                    drag = true;
                    break;
                }
                continue;
            }
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        ::ReleaseCapture();
        if (drag) DragPageText(m_model.SelectedText());
        // A plain click inside the selection leaves it as it was.
        return 0;
    }
    // The anchor is rounded to a cell boundary and stays fixed for the whole drag. m_capturing
    // marks this as a selection drag, which the capture taken for the wait above does not do.
    m_anchor = CellAt(point, true);
    m_capturing = true;
    ::SetCapture(m_hWnd);
    // Starts with a block of no width at the anchor; DragSelectionTo widens it.
    SetSelection({static_cast<std::size_t>(m_anchor.x), static_cast<std::size_t>(m_anchor.y),
                  static_cast<std::size_t>(m_anchor.x), static_cast<std::size_t>(m_anchor.y)});
    return 0;
}

void CTextView::DragSelectionTo(POINT client) {
    const POINT cell = CellAt(client, true);
    // The pointer may be on any side of the anchor, so the corners are sorted. Anchor column 10,
    // row 4 and pointer column 6, row 7 select columns 6-9 of rows 4-7.
    SetSelection({static_cast<std::size_t>(std::min(m_anchor.x, cell.x)),
                  static_cast<std::size_t>(std::min(m_anchor.y, cell.y)),
                  static_cast<std::size_t>(std::max(m_anchor.x, cell.x)),
                  static_cast<std::size_t>(std::max(m_anchor.y, cell.y))});
}

LRESULT CTextView::OnMouseMove(WPARAM, LPARAM lParam) {
    if (!m_capturing) return 0;
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    const bool atEdge =
        point.x <= 0 || point.y <= 0 || point.x >= client.right - 1 || point.y >= client.bottom - 1;
    // At the edge the timer takes over, because a pointer held still sends no more move messages.
    // It is started once and the selection is then extended in OnTimer.
    if (atEdge) {
        if (!m_timerRunning) {
            ::SetTimer(m_hWnd, kAutoScrollTimer, kAutoScrollMs, nullptr);
            m_timerRunning = true;
        }
        m_lastMouse = point;
        return 0;
    }
    DragSelectionTo(point);
    return 0;
}

LRESULT CTextView::OnTimer(WPARAM wParam, LPARAM) {
    if (wParam != kAutoScrollTimer || !m_capturing) return Default();
    // The tick reads the pointer itself, since it carries no position and the pointer may be
    // outside the window.
    POINT point{};
    ::GetCursorPos(&point);
    ::ScreenToClient(m_hWnd, &point);
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    SIZE by{0, 0};
    // One cell at the edge, and one more for each 50 pixels beyond it. With 8-pixel cells x = 0
    // gives -8 and x = -25 gives -(25 + 50) * 8 / 50 = -12. The other three sides work alike.
    if (point.x <= 0) by.cx = -(-point.x + kAutoScrollDivisor) * m_cell.cx / kAutoScrollDivisor;
    if (point.x >= client.right - 1)
        by.cx = (point.x - client.right + 1 + kAutoScrollDivisor) * m_cell.cx / kAutoScrollDivisor;
    if (point.y <= 0) by.cy = -(-point.y + kAutoScrollDivisor) * m_cell.cy / kAutoScrollDivisor;
    if (point.y >= client.bottom - 1)
        by.cy = (point.y - client.bottom + 1 + kAutoScrollDivisor) * m_cell.cy / kAutoScrollDivisor;
    const POINT before = GetScrollPosition();
    if (by.cx || by.cy) OnScrollBy(by);
    const POINT after = GetScrollPosition();
    // Nothing scrolled and the pointer has not moved, so further ticks would change nothing.
    // OnMouseMove starts the timer again if the pointer moves at the edge.
    if (after.x == before.x && after.y == before.y && point.x == m_lastMouse.x && point.y == m_lastMouse.y) {
        ::KillTimer(m_hWnd, kAutoScrollTimer);
        m_timerRunning = false;
    }
    // Stored before the clamping below, because the next tick compares it with an unclamped
    // position.
    m_lastMouse = point;
    // The selection ends at the visible edge, not at the distance the pointer has travelled
    // outside.
    point.x = ClampLong(point.x, 0, client.right - 1);
    point.y = ClampLong(point.y, 0, client.bottom - 1);
    DragSelectionTo(point);
    return 0;
}

// Can be called with no drag under way: each part checks its own flag, and a capture held by
// another window is left alone.
void CTextView::EndCapture() {
    if (m_timerRunning && m_hWnd) ::KillTimer(m_hWnd, kAutoScrollTimer);
    m_timerRunning = false;
    if (m_capturing && ::GetCapture() == m_hWnd) ::ReleaseCapture();
    m_capturing = false;
}

LRESULT CTextView::OnLButtonUp(WPARAM, LPARAM) {
    EndCapture();
    return 0;
}

void CTextView::OnSelectAll() {
    const auto before = m_model.Selection();
    m_model.SelectAll();
    InvalidateBlockChange(before, m_model.Selection());
}

void CTextView::UpdateInvertSelection(CCmdUI* ui) {
    ui->Enable(m_model.CanInvertSelection());
}

void CTextView::OnInvertSelection() {
    const auto before = m_model.Selection();
    m_model.InvertSelection();
    InvalidateBlockChange(before, m_model.Selection());
}

void CTextView::OnCopy() {
    // The held word comes first because the context menu's Copy arrives after OnRButtonUp has
    // already put the earlier selection back.
    CopyPageText(m_heldWord.empty() ? m_model.SelectedText() : m_heldWord);
}

void CTextView::OnFind() {
    // One find dialog at a time: a second would leave the first one's answer unheard.
    if (m_pFindDialog) {
        ::SetActiveWindow(m_pFindDialog->m_hWnd);
        return;
    }
    // The unique_ptr frees the dialog if Create fails. After success it is released, and
    // m_pFindDialog is kept as a mark that one is open, not as an owner.
    auto dialog = std::make_unique<CFindReplaceDialog>();
    const DWORD flags = (m_findOptions.down ? FR_DOWN : 0) | (m_findOptions.matchCase ? FR_MATCHCASE : 0) |
                        (m_findOptions.wholeWord ? FR_WHOLEWORD : 0);
    if (!dialog->Create(true, m_findText, flags, this)) return;
    m_pFindDialog = dialog.release();
    // Disabling the browser's window makes the dialog behave as modal. OnFindReplace, or the
    // destructor, enables it again.
    EnableMainWindow(false);
}

LRESULT CTextView::OnFindReplace(WPARAM, LPARAM lParam) {
    CFindReplaceDialog* dialog = CFindReplaceDialog::GetNotifier(lParam);
    // Messages from a dialog that is no longer the current one are ignored, including the closing
    // notice of a dialog already dealt with below.
    if (!dialog || dialog != m_pFindDialog) return 0;
    // Comes first, since focus cannot go back to a view whose top-level window is disabled.
    EnableMainWindow(true);
    if (!dialog->IsTerminating()) {
        // The dialog's settings are read before it is told to close. They stay in the view for
        // later FindNext commands and to fill in the next dialog.
        m_findOptions = {dialog->SearchDown(), dialog->MatchCase(), dialog->MatchWholeWord()};
        m_findText = dialog->GetFindString();
        m_model.ForgetLastMatch();
        dialog->PostMessage(WM_CLOSE);
        // Cleared before FindNext, which may show a message box. Its message loop can deliver the
        // dialog's closing notice, and that must then fail the test at the top.
        m_pFindDialog = nullptr;
        FindNext();
    }
    m_pFindDialog = nullptr;
    ::SetFocus(m_hWnd);
    return 0;
}

void CTextView::ScrollToShow(std::size_t row, std::size_t column, std::size_t length) {
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    POINT scroll = GetScrollPosition();
    const LONG top = static_cast<LONG>(row) * m_cell.cy, bottom = top + m_cell.cy;
    const LONG left = static_cast<LONG>(column) * m_cell.cx,
               right = left + static_cast<LONG>(length) * m_cell.cx;
    // Scrolls no further than needed: a row that is already in view leaves the vertical position
    // alone. With a 400-pixel window, a row ending at 640 below the view gives position 240.
    if (top < scroll.y) scroll.y = top;
    if (bottom > scroll.y + client.bottom) scroll.y = bottom - client.bottom;
    if (left < scroll.x) scroll.x = left;
    if (right > scroll.x + client.right) scroll.x = std::max(left, right - client.right);
    ScrollToPosition(scroll);
}

void CTextView::FindNext() {
    if (m_findText.empty()) return;
    CWaitCursorScope wait(this);
    const auto match = m_model.FindNext(m_findText, m_findOptions);
    if (!match) {
        const std::string text = FormatResMessage(ResInst, kNotFoundFormat, m_findText.c_str());
        ::MessageBoxA(m_hWnd, text.c_str(), nullptr, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // A match is given as line and offset; scrolling needs the wrapped row and column where that
    // offset is shown.
    const auto [row, column] = m_model.RowAndColumnOf(match->line, match->offset);
    ScrollToShow(row, column, match->length);
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

std::string CTextView::WordAtPoint(POINT client) {
    const POINT cell = CellAt(client, false);
    // A click inside the selection stands for the whole selected text, and the highlight is not
    // changed.
    if (InsideSelection(cell)) return m_model.SelectedText();
    const auto row = static_cast<std::size_t>(cell.y);
    if (row >= m_model.Rows().size()) return {};
    const auto& r = m_model.Rows()[row];
    std::string text(m_model.RowText(row));
    std::size_t start = 0, end = 0;
    if (!GetWordAt(static_cast<std::size_t>(cell.x), text, start, end)) return {};
    // The bounds are columns within the row, so the row's start is added: in a row starting at
    // offset 80, columns 5 to 12 become offset 85, length 7. Only this row's text was searched, so
    // a word cut by wrapping is seen up to the cut.
    m_model.SetWord(CTextViewModel::WordSelection{r.line, r.start + start, end - start});
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    return text;
}

void CTextView::LookUpHandlers(const std::string& word) {
    // Emptied first so that nothing from the previous word can be offered for this one. With an
    // empty word no lookup is made, and there are no entries, no host and no default.
    m_handlerCommands.clear();
    m_handlerNames.clear();
    m_handlerHost.clear();
    m_hasDefaultHandler =
        !word.empty() && FindSchemeHandlers(word, m_handlerCommands, m_handlerNames, m_handlerHost);
}

LRESULT CTextView::OnLButtonDblClk(WPARAM, LPARAM lParam) {
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    m_heldWord = WordAtPoint(point);
    LookUpHandlers(m_heldWord);
    // The default handler is the last entry of the list; OnRButtonUp relies on the same order. It
    // is launched without showing a menu.
    if (m_hasDefaultHandler && !m_handlerCommands.empty()) {
        LaunchSchemeHandler(m_handlerCommands.back(), m_heldWord, SW_SHOWNORMAL);
        m_heldWord.clear();
        return 0;
    }
    if (m_handlerNames.empty()) {
        ::MessageBeep(MB_ICONINFORMATION);
        m_heldWord.clear();
        return 0;
    }
    HMENU popup = ::CreatePopupMenu();
    for (std::size_t i = 0; i < m_handlerNames.size(); ++i) {
        ::AppendMenuA(popup, MF_STRING, kHandlerCommandBase + i, m_handlerNames[i].c_str());
    }
    POINT screen = point;
    ::ClientToScreen(m_hWnd, &screen);
    ::TrackPopupMenu(popup, TPM_LEFTBUTTON, screen.x, screen.y, 0, m_hWnd, nullptr);
    ::DestroyMenu(popup);
    // Posted, not sent: the menu's choice is itself posted as WM_COMMAND and has to find
    // m_heldWord still set.
    PostMessage(PopupClosedMessage());
    return 0;
}

LRESULT CTextView::OnRButtonUp(WPARAM, LPARAM lParam) {
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // WordAtPoint replaces the highlight with the word under the pointer, so the earlier state is
    // kept to be restored after the menu closes.
    m_savedBlock = m_model.Selection();
    m_savedWord = m_model.Word();
    m_heldWord = WordAtPoint(point);
    LookUpHandlers(m_heldWord);
    HMENU popup = ::CreatePopupMenu();
    const std::string copyText = LoadResString(ResInst, kCopyMenuText);
    ::AppendMenuA(popup, MF_STRING | (m_heldWord.empty() ? MF_GRAYED : 0), ID_EDIT_COPY, copyText.c_str());
    if (!m_heldWord.empty() && !m_handlerNames.empty()) {
        ::InsertMenuA(popup, 0, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
        // Each insertion goes in at position 0, so the menu reads backwards: handlers A and B end
        // up as B, A, separator, Copy. The last handler, the default if there is one, is therefore
        // on top, and the ping entry goes above it.
        for (std::size_t i = 0; i < m_handlerNames.size(); ++i) {
            ::InsertMenuA(popup, 0, MF_BYPOSITION | MF_STRING, kHandlerCommandBase + i,
                          m_handlerNames[i].c_str());
        }
        if (m_hasDefaultHandler)
            ::SetMenuDefaultItem(popup, kHandlerCommandBase + m_handlerNames.size() - 1, FALSE);
    }
    if (!m_heldWord.empty() && !m_handlerHost.empty()) {
        const std::string pingText = LoadResString(ResInst, kPingMenuText);
        ::InsertMenuA(popup, 0, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
        ::InsertMenuA(popup, 0, MF_BYPOSITION | MF_STRING, kPingCommand, pingText.c_str());
    }
    POINT screen = point;
    ::ClientToScreen(m_hWnd, &screen);
    ::TrackPopupMenu(popup, TPM_RIGHTBUTTON, screen.x, screen.y, 0, m_hWnd, nullptr);
    ::DestroyMenu(popup);
    PostMessage(PopupClosedMessage());
    // The selection from before the menu comes back.
    m_model.SetSelection(m_savedBlock);
    m_model.SetWord(m_savedWord);
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    return 0;
}

LRESULT CTextView::OnPopupClosed(WPARAM, LPARAM) {
    // Runs after the chosen command has been handled. The empty word then makes late handler
    // commands do nothing and lets Copy use the selection again.
    m_heldWord.clear();
    return 0;
}

LRESULT CTextView::OnContextMenu(WPARAM, LPARAM lParam) {
    POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const auto& block = m_model.Selection();
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    RECT visible{};
    if (!block.Empty()) {
        const RECT cells = CellsToClient(block);
        if (::IntersectRect(&visible, &cells, &client)) {
            // Uses the middle of the visible part of the selection, so that OnRButtonUp finds the
            // point inside it and offers the selected text. A visible part from 80 to 160 and 32
            // to 64 gives 120, 48. With no selection in view the pointer's position is used.
            at = POINT{(visible.left + visible.right) / 2, (visible.top + visible.bottom) / 2};
            SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(at.x, at.y));
            return 0;
        }
    }
    ::GetCursorPos(&at);
    ::ScreenToClient(m_hWnd, &at);
    SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    return 0;
}

LRESULT CTextView::OnInitMenuPopup(WPARAM wParam, LPARAM lParam) {
    // The parents are told first, so the states set below for this view's own entries are the ones
    // that remain.
    for (HWND parent = ::GetParent(m_hWnd); parent; parent = ::GetParent(parent)) {
        ::SendMessageA(parent, WM_INITMENUPOPUP, wParam, lParam);
    }
    HMENU menu = reinterpret_cast<HMENU>(wParam);
    const UINT state = m_heldWord.empty() ? MF_GRAYED : MF_ENABLED;
    for (std::size_t i = 0; i < m_handlerNames.size(); ++i) {
        ::EnableMenuItem(menu, kHandlerCommandBase + i, MF_BYCOMMAND | state);
    }
    ::EnableMenuItem(menu, kPingCommand, MF_BYCOMMAND | state);
    return 0;
}

LRESULT CTextView::OnCommandMessage(UINT, WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // Ids map straight onto the list, 40002 being entry 2. The upper bound follows the current
    // list, so an id beyond it is not used as an index.
    if (id >= kHandlerCommandBase && id < kHandlerCommandBase + m_handlerCommands.size()) {
        if (!m_heldWord.empty())
            LaunchSchemeHandler(m_handlerCommands[id - kHandlerCommandBase], m_heldWord, SW_SHOWNORMAL);
        return 0;
    }
    if (id == kPingCommand) {
        if (!m_handlerHost.empty()) RunPingDialog(m_handlerHost);
        return 0;
    }
    // Whatever is not a popup entry goes to the ordinary command handling, and to the default
    // procedure if that does not take it.
    if (OnCommand(wParam, lParam)) return 0;
    return Default();
}
