/*
 * Runs a list-view control whose report rows are painted, measured and hit-tested here instead of
 * by the system. Creating or subclassing a control ends in Setup, which loads colours and fonts
 * and then switches the view style; from then on the live window style decides whether the mouse
 * and focus handlers step in or leave the message to the control. Painting and hit-testing share
 * the recorded column alignments, the two fonts and the icon width, so a change to one has to be
 * matched in the other. The parent must pass its owner-draw messages on through ReflectOwnerDraw,
 * or no row is drawn.
 */
#include "file_ui/report_list.h"

#include <algorithm>

#include "file_ui/core/report_hit.h"
#include "file_ui/shell_version.h"

namespace {

// Serves twice: as the padding added to each measured text, and as the whole width when measuring
// fails, as if the cell were empty.
constexpr int kTextWidthFallback = kCellInsetLeft + kCellInsetRight;
constexpr int kMaxCellText = 1024;
constexpr int kRowPadding = 4;

// Ties the flag that searches for a state to the bit that clears it, so that ClearStateAll can
// treat every state in one loop.
struct StatePair {
    UINT next;
    UINT bit;
};
constexpr StatePair kStatePairs[] = {
    {LVNI_FOCUSED, LVIS_FOCUSED},
    {LVNI_SELECTED, LVIS_SELECTED},
    {LVNI_CUT, LVIS_CUT},
    {LVNI_DROPHILITED, LVIS_DROPHILITED},
};

// The window class must be registered before CreateEx can use it. Repeated calls do no harm, so no
// flag is kept.
void EnsureListViewClass() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
    ::InitCommonControlsEx(&controls);
}

// The cast to short keeps the sign: a low word of 0xFFFF becomes -1 and not 65535, which matters
// for points left of the client area or on a monitor left of the primary one.
int PointX(LPARAM lParam) {
    return static_cast<short>(LOWORD(lParam));
}
int PointY(LPARAM lParam) {
    return static_cast<short>(HIWORD(lParam));
}

// The reverse of PointX and PointY; each coordinate is cut to 16 bits, negative values included.
LPARAM PointParam(POINT point) {
    return MAKELPARAM(static_cast<short>(point.x), static_cast<short>(point.y));
}

}  // namespace

// The ellipsis choice is made once, here, and holds for the life of the object.
CReportListBase::CReportListBase() : m_bEllipsis(HasNewShell()) {
    m_messages.On(WM_LBUTTONDOWN, this, &CReportListBase::OnLButtonDown);
    m_messages.OnRange(WM_RBUTTONDOWN, WM_RBUTTONUP, this, &CReportListBase::OnRButton);
    m_messages.On(WM_KILLFOCUS, this, &CReportListBase::OnKillFocus);
    m_messages.On(WM_SETFOCUS, this, &CReportListBase::OnSetFocus);
    // These ranges hold one message each because OnSettingsChange takes the message number as an
    // argument, as the handlers given to OnRange do.
    m_messages.OnRange(WM_WININICHANGE, WM_WININICHANGE, this, &CReportListBase::OnSettingsChange);
    m_messages.OnRange(WM_SYSCOLORCHANGE, WM_SYSCOLORCHANGE, this, &CReportListBase::OnSettingsChange);
}

CReportListBase::~CReportListBase() = default;

// On failure Setup is not run, so fonts, colours and view style are set only for a window that
// exists. The control id travels in the menu argument, as Windows expects for child windows.
bool CReportListBase::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id, HIMAGELIST smallImages,
                             HIMAGELIST normalImages, HIMAGELIST stateImages, bool clientEdge) {
    EnsureListViewClass();
    if (!CreateEx(clientEdge ? WS_EX_CLIENTEDGE : 0, WC_LISTVIEWA, "", style | WS_CHILD | WS_VISIBLE, rect,
                  parent ? parent->m_hWnd : nullptr, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id))))
        return false;
    Setup(style, smallImages, normalImages, stateImages);
    return true;
}

// The class name is checked, ignoring case, before anything is attached, so a wrong id leaves the
// dialog's control untouched. A null dialog counts as a missing control.
bool CReportListBase::SubclassDlgItem(UINT id, DWORD style, CWnd* dialog, HIMAGELIST smallImages,
                                      HIMAGELIST normalImages, HIMAGELIST stateImages) {
    HWND control = dialog ? ::GetDlgItem(dialog->m_hWnd, static_cast<int>(id)) : nullptr;
    char className[32] = {};
    if (!control || !::GetClassNameA(control, className, sizeof className) ||
        lstrcmpiA(className, WC_LISTVIEWA) != 0)
        return false;
    if (!SubclassWindow(control)) return false;
    Setup(style, smallImages, normalImages, stateImages);
    return true;
}

// A null image list leaves the control's present one in place. SetViewStyle comes last because it
// repaints at once and needs the colours, fonts and icon width to be ready.
void CReportListBase::Setup(DWORD style, HIMAGELIST smallImages, HIMAGELIST normalImages,
                            HIMAGELIST stateImages) {
    if (smallImages) ListView_SetImageList(m_hWnd, smallImages, LVSIL_SMALL);
    if (normalImages) ListView_SetImageList(m_hWnd, normalImages, LVSIL_NORMAL);
    if (stateImages) ListView_SetImageList(m_hWnd, stateImages, LVSIL_STATE);
    ReadColors();
    MakeFonts();
    m_nSmallImageWidth = 0;
    int width = 0, height = 0;
    // One pixel more than the icon, so 16 gives 17, and 0 means no icons. HitTestEx uses the value
    // as it is; DrawItem takes the extra pixel off again.
    if (smallImages && ImageList_GetIconSize(smallImages, &width, &height)) m_nSmallImageWidth = width + 1;
    // The owner-draw bit outweighs whatever view type comes with it.
    SetViewStyle((style & LVS_OWNERDRAWFIXED) ? kOwnerDrawnReport : (style & LVS_TYPEMASK));
}

// The old type and owner-draw bits are cleared first, since the types are numbers in a shared
// field and would mix if simply added. SWP_FRAMECHANGED then makes the window take up the new
// style.
void CReportListBase::SetViewStyle(DWORD type) {
    DWORD style =
        static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_STYLE)) & ~(LVS_TYPEMASK | LVS_OWNERDRAWFIXED);
    switch (type) {
        case kIconView:
        case kReportView:
        case kSmallIconView:
        case kListView: style |= type; break;
        case kOwnerDrawnReport: style |= LVS_REPORT | LVS_OWNERDRAWFIXED; break;
        default: style |= type; break;
    }
    ::SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(style));
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    ::UpdateWindow(m_hWnd);
}

// Asks the window each time instead of keeping a flag, so a style changed from outside is noticed
// too. The owner-draw bit counts only together with the report type.
bool CReportListBase::IsOwnerDrawn() const {
    const DWORD style = static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_STYLE));
    return (style & LVS_OWNERDRAWFIXED) && (style & LVS_TYPEMASK) == LVS_REPORT;
}

void CReportListBase::ReadColors() {
    // The order must follow ColorIndex entry by entry, because the loop pairs the two by position.
    constexpr int kSystemColors[kColorCount] = {COLOR_BTNFACE,  COLOR_HIGHLIGHT,     COLOR_WINDOW,
                                                COLOR_GRAYTEXT, COLOR_HIGHLIGHTTEXT, COLOR_WINDOWTEXT};
    for (int i = 0; i < kColorCount; ++i) m_colors[i] = ::GetSysColor(kSystemColors[i]);
}

// Both fonts come from the icon title font of the desktop, or from the stock GUI font when that
// cannot be read; the bold one differs only in weight. The control itself is given just the normal
// font.
void CReportListBase::MakeFonts() {
    LOGFONTA font{};
    if (!::SystemParametersInfoA(SPI_GETICONTITLELOGFONT, sizeof font, &font, 0)) {
        ::GetObjectA(::GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
    }
    m_normalFont.Reset(::CreateFontIndirectA(&font));
    font.lfWeight = FW_BOLD;
    m_boldFont.Reset(::CreateFontIndirectA(&font));
    // The list measures its rows by the font it is given.
    if (m_hWnd) ::SendMessageA(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_normalFont.Get()), TRUE);
}

// A list without a header control counts as having no columns, so the loops over columns do
// nothing.
int CReportListBase::ColumnCount() const {
    HWND header = ListView_GetHeader(m_hWnd);
    return header ? Header_GetItemCount(header) : 0;
}

bool CReportListBase::GetColumn(int index, LVCOLUMNA& column) const {
    if (!::SendMessageA(m_hWnd, LVM_GETCOLUMNA, static_cast<WPARAM>(index),
                        reinterpret_cast<LPARAM>(&column)))
        return false;
    // Only the justification bits are replaced, and only if the caller asked for the format. The
    // stored number goes straight into those bits, so the values of ReportAlign have to agree with
    // the LVCFMT ones.
    if ((column.mask & LVCF_FMT) && index >= 0 && index < static_cast<int>(m_alignments.size()))
        column.fmt = (column.fmt & ~LVCFMT_JUSTIFYMASK) | m_alignments[static_cast<std::size_t>(index)];
    return true;
}

// The alignment is kept beside the control because the system holds its first column to the left,
// while DrawItem can honour any alignment there.
int CReportListBase::InsertColumn(int index, const LVCOLUMNA& column) {
    const int at = static_cast<int>(::SendMessageA(m_hWnd, LVM_INSERTCOLUMNA, static_cast<WPARAM>(index),
                                                   reinterpret_cast<LPARAM>(&column)));
    if (at < 0) return at;
    const int format = (column.mask & LVCF_FMT) ? (column.fmt & LVCFMT_JUSTIFYMASK) : LVCFMT_LEFT;
    const int align = static_cast<int>(ReportAlignFromFormat(format));
    // The index the control reports is used, not the requested one, so that alignments stay in
    // step with the columns. Inserting at 1 among two columns moves the second alignment to 2; an
    // index past the end is held to the end.
    const auto position = std::min<std::size_t>(static_cast<std::size_t>(at), m_alignments.size());
    m_alignments.insert(m_alignments.begin() + static_cast<std::ptrdiff_t>(position), align);
    return at;
}

// Any one of the marking bits is enough to make the row bold.
bool CReportListBase::IsBoldItem(int row) const {
    return (ListView_GetItemState(m_hWnd, row, kBoldStateBits) & kBoldStateBits) != 0;
}

// The caller must name the weight the row is drawn with; bold text measured in the normal font
// would make the hit area too narrow.
int CReportListBase::GetTextWidth(const std::string& text, bool bold) const {
    WindowDC dc(m_hWnd);
    if (!dc) return kTextWidthFallback;
    SelectScope font(dc, bold ? m_boldFont.Get() : m_normalFont.Get());
    SIZE size{};
    if (!::GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size))
        return kTextWidthFallback;
    return size.cx + kTextWidthFallback;
}

// Outside the self-drawn view the control's own answer is passed on, flags included. In the
// self-drawn view the row follows from the height of the top row, and then the x position is
// tested against the icon and the text of each cell. The flags are set to LVHT_NOWHERE first, so
// every early return leaves them valid.
int CReportListBase::HitTestEx(POINT point, UINT* flags) const {
    if (flags) *flags = LVHT_NOWHERE;
    if (!IsOwnerDrawn()) {
        LVHITTESTINFO info{};
        info.pt = point;
        const int row = ListView_HitTest(m_hWnd, &info);
        if (flags) *flags = info.flags;
        return row;
    }
    const int count = ListView_GetItemCount(m_hWnd);
    if (count <= 0) return -1;
    const int top = ListView_GetTopIndex(m_hWnd);
    RECT first{};
    if (!ListView_GetItemRect(m_hWnd, top, &first, LVIR_BOUNDS)) return -1;
    const int height = first.bottom - first.top;
    // A point above the first visible row, such as one over the header, belongs to no row. The
    // zero height check also guards the division below.
    if (height <= 0 || point.y < first.top) return -1;
    // Rows are equally high: with top row 10 starting at y 20 and a height of 18, y 60 gives 10 +
    // 40 / 18 = 12.
    const int row = top + (point.y - first.top) / height;
    if (row >= count) return -1;
    // A selected or focused row is hit across its full width, even beside its text, and no text is
    // measured. The flag is then LVHT_ONITEM.
    if (ListView_GetItemState(m_hWnd, row, LVIS_SELECTED | LVIS_FOCUSED)) {
        if (flags) *flags = LVHT_ONITEM;
        return row;
    }
    const bool bold = IsBoldItem(row);
    std::vector<ReportColumn> columns;
    const int columnCount = ColumnCount();
    char text[kMaxCellText + 1];
    for (int c = 0; c < columnCount; ++c) {
        ReportColumn column;
        column.width = ListView_GetColumnWidth(m_hWnd, c);
        if (c < static_cast<int>(m_alignments.size()))
            column.align = static_cast<ReportAlign>(m_alignments[static_cast<std::size_t>(c)]);
        text[0] = '\0';
        ListView_GetItemText(m_hWnd, row, c, text, kMaxCellText);
        column.textWidth = GetTextWidth(text, bold);
        columns.push_back(column);
    }
    // Subtracting the row's left edge allows for horizontal scrolling: scrolled by 30, first.left
    // is -30 and client x 50 becomes 80 within the row.
    const ReportHit hit = HitTestReportRow(columns, m_nSmallImageWidth, point.x - first.left);
    if (hit.kind == ReportHitKind::Nowhere) return -1;
    if (flags) *flags = hit.kind == ReportHitKind::Icon ? LVHT_ONITEMICON : LVHT_ONITEMLABEL;
    return row;
}

// Paints in layers: background, icon, cell texts, focus frame. Each later layer lies over the
// earlier ones, so the order matters.
void CReportListBase::DrawItem(const DRAWITEMSTRUCT& item) {
    const int row = static_cast<int>(item.itemID);
    HDC dc = item.hDC;
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    RECT bounds = item.rcItem;
    // The bar reaches the window's edge even when the columns end before it, which gives whole-row
    // selection.
    bounds.right = client.right;

    const UINT state = ListView_GetItemState(m_hWnd, row, LVIS_DROPHILITED | LVIS_OVERLAYMASK);
    // A drop target is painted like a selected row, though its selection state is unchanged.
    const bool highlighted = (item.itemState & ODS_SELECTED) || (state & LVIS_DROPHILITED);
    const bool enabled = ::IsWindowEnabled(m_hWnd) != FALSE;
    COLORREF back = m_colors[kBack], fore = m_colors[kText];
    // Disabled comes before highlighted, so a selected row in a disabled list gets the disabled
    // colours.
    if (!enabled) {
        back = m_colors[kDisabledBack];
        fore = m_colors[kDisabledText];
    } else if (highlighted) {
        back = m_colors[kSelectedBack];
        fore = m_colors[kSelectedText];
    }
    const CBrush brush(::CreateSolidBrush(back));
    ::FillRect(dc, &bounds, brush);
    SelectScope font(dc, IsBoldItem(row) ? m_boldFont.Get() : m_normalFont.Get());
    ::SetTextColor(dc, fore);
    ::SetBkMode(dc, TRANSPARENT);

    int textOffset = 0;
    const int firstWidth = ListView_GetColumnWidth(m_hWnd, 0);
    if (HIMAGELIST images = ListView_GetImageList(m_hWnd, LVSIL_SMALL)) {
        LVITEMA entry{};
        entry.mask = LVIF_IMAGE;
        entry.iItem = row;
        // A row without an image of its own skips the drawing but still gets the text offset
        // below, which keeps the texts of column 0 aligned.
        if (::SendMessageA(m_hWnd, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&entry)) && entry.iImage >= 0) {
            int width = 0, height = 0;
            ImageList_GetIconSize(images, &width, &height);
            const int y = bounds.top + (bounds.bottom - bounds.top - height) / 2;
            // The overlay bits of the state are the overlay index the image list draws.
            ImageList_Draw(images, entry.iImage, dc, bounds.left, y,
                           ILD_TRANSPARENT | (highlighted ? ILD_SELECTED : 0) | (state & LVIS_OVERLAYMASK));
        }
        // The offset never exceeds the width of column 0, so a column narrower than the icon
        // yields an empty cell, not one reaching into the next.
        textOffset = std::min(m_nSmallImageWidth - 1, firstWidth);
    }

    const int columnCount = ColumnCount();
    int left = bounds.left;
    char text[kMaxCellText + 1];
    for (int c = 0; c < columnCount; ++c) {
        const int width = ListView_GetColumnWidth(m_hWnd, c);
        // Only the first cell gives up room to the icon. With widths 100 and 60, a left edge of 0
        // and an offset of 16, the cells run from 16 to 100 and from 100 to 160 before the insets.
        RECT cell{left + (c == 0 ? textOffset : 0), bounds.top, left + width, bounds.bottom};
        left += width;
        text[0] = '\0';
        ListView_GetItemText(m_hWnd, row, c, text, kMaxCellText);
        cell.left += kCellInsetLeft;
        cell.right -= kCellInsetRight;
        // The left edge has already moved on, so skipping a cell too narrow for its insets does
        // not shift the following ones.
        if (cell.right <= cell.left) continue;
        // DT_NOPREFIX shows an ampersand in a text as it is, and DT_VCENTER works only together
        // with DT_SINGLELINE.
        UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
        const auto align = c < static_cast<int>(m_alignments.size())
                               ? static_cast<ReportAlign>(m_alignments[static_cast<std::size_t>(c)])
                               : ReportAlign::Left;
        if (align == ReportAlign::Right) format |= DT_RIGHT;
        if (align == ReportAlign::Center) format |= DT_CENTER;
        if (m_bEllipsis) {
            ::DrawTextExA(dc, text, -1, &cell, format | DT_END_ELLIPSIS, nullptr);
        } else {
            ::DrawTextA(dc, text, -1, &cell, format);
        }
    }
    if (item.itemState & ODS_FOCUS) ::DrawFocusRect(dc, &bounds);
}

// Receives what the parent hands back to the control. True tells the caller the message is dealt
// with and the result is filled in.
bool CReportListBase::OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
    if (message == WM_DRAWITEM) {
        DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        if (result) *result = TRUE;
        return true;
    }
    if (message == WM_MEASUREITEM) {
        auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        WindowDC dc(m_hWnd);
        SelectScope font(dc, m_normalFont.Get());
        TEXTMETRICA metrics{};
        ::GetTextMetricsA(dc, &metrics);
        int height = metrics.tmHeight + kRowPadding;
        if (HIMAGELIST images = ListView_GetImageList(m_hWnd, LVSIL_SMALL)) {
            int width = 0, imageHeight = 0;
            ImageList_GetIconSize(images, &width, &imageHeight);
            // The taller of text and icon decides: a 13 pixel font gives 17 and a 16 pixel icon
            // gives 18, so rows become 18 high.
            height = std::max(height, imageHeight + 2);
        }
        measure->itemHeight = static_cast<UINT>(height);
        if (result) *result = TRUE;
        return true;
    }
    return false;
}

// A set target takes precedence over the parent window.
HWND CReportListBase::NotifyTarget() const {
    return m_hNotifyTarget ? m_hNotifyTarget : ::GetParent(m_hWnd);
}

// A click off the text never reaches the control's own handling, which would treat the whole row
// as hit.
LRESULT CReportListBase::OnLButtonDown(WPARAM, LPARAM lParam) {
    if (!IsOwnerDrawn()) return Default();
    const POINT point{PointX(lParam), PointY(lParam)};
    if (HitTestEx(point, nullptr) >= 0) return Default();
    // Beside a row's text is not on the row: the click only takes the focus and the selection.
    ::SetFocus(m_hWnd);
    // The search starts after the given row, so -1 begins at the top, and clearing a row on the
    // way does not upset the walk.
    for (int row = -1; (row = ListView_GetNextItem(m_hWnd, row, LVNI_SELECTED)) != -1;)
        ListView_SetItemState(m_hWnd, row, 0, LVIS_SELECTED);
    return 0;
}

LRESULT CReportListBase::OnRButton(UINT message, WPARAM, LPARAM lParam) {
    if (!IsOwnerDrawn()) return Default();
    const POINT point{PointX(lParam), PointY(lParam)};
    if (HitTestEx(point, nullptr) >= 0) return Default();
    // The release of a click beside the text is swallowed; everything was done when the button
    // went down.
    if (message != WM_RBUTTONDOWN) return 0;
    for (int row = -1; (row = ListView_GetNextItem(m_hWnd, row, LVNI_SELECTED)) != -1;)
        ListView_SetItemState(m_hWnd, row, 0, LVIS_SELECTED);
    HWND target = NotifyTarget();
    NMITEMACTIVATE click{};
    click.hdr.hwndFrom = m_hWnd;
    click.hdr.idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(m_hWnd));
    click.hdr.code = NM_RCLICK;
    // No row is named, which lets the receiver tell a click on empty space from one on a row.
    click.iItem = -1;
    click.ptAction = point;
    ::SendMessageA(target, WM_NOTIFY, click.hdr.idFrom, reinterpret_cast<LPARAM>(&click));
    // WM_CONTEXTMENU carries screen coordinates, unlike the client point in the notification
    // before it.
    POINT cursor{};
    ::GetCursorPos(&cursor);
    ::SendMessageA(target, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_hWnd), PointParam(cursor));
    return 0;
}

// Takes the focus mark off the row so that no frame is drawn while the keyboard is elsewhere, and
// remembers the row for OnSetFocus. Without a focused row, -1 is remembered.
LRESULT CReportListBase::OnKillFocus(WPARAM, LPARAM) {
    if (IsOwnerDrawn()) {
        m_nLostFocusItem = ListView_GetNextItem(m_hWnd, -1, LVNI_FOCUSED);
        if (m_nLostFocusItem >= 0) ListView_SetItemState(m_hWnd, m_nLostFocusItem, 0, LVIS_FOCUSED);
    }
    return Default();
}

// The control handles the focus first, then the mark is put back. If row 7 was remembered and only
// 5 rows are left, the control's own focused row is used, and failing that row 0.
LRESULT CReportListBase::OnSetFocus(WPARAM, LPARAM) {
    const LRESULT result = Default();
    if (IsOwnerDrawn() && ListView_GetItemCount(m_hWnd) > 0) {
        int row = m_nLostFocusItem;
        if (row < 0 || row >= ListView_GetItemCount(m_hWnd))
            row = ListView_GetNextItem(m_hWnd, -1, LVNI_FOCUSED);
        if (row < 0) row = 0;
        ListView_SetItemState(m_hWnd, row, LVIS_FOCUSED, LVIS_FOCUSED);
    }
    return result;
}

// Colours and fonts are copies of system settings, so both are read again before the repaint.
LRESULT CReportListBase::OnSettingsChange(UINT, WPARAM, LPARAM) {
    const LRESULT result = Default();
    ReadColors();
    MakeFonts();
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    return result;
}

CReportListCtrl::CReportListCtrl() {
    m_messages.On(WM_CONTEXTMENU, this, &CReportListCtrl::OnContextMenu);
}

bool CReportListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id, HIMAGELIST smallImages,
                             HIMAGELIST normalImages, HIMAGELIST stateImages, bool clientEdge) {
    // The owner-draw bit alone selects the self-drawn report view.
    if (style & LVS_OWNERDRAWFIXED) style &= ~LVS_TYPEMASK;
    // With the type bits cleared the window starts out as an icon view; Setup then turns it into
    // the self-drawn report.
    return CReportListBase::Create(style, rect, parent, id, smallImages, normalImages, stateImages,
                                   clientEdge);
}

bool CReportListCtrl::SubclassDlgItem(UINT id, DWORD style, CWnd* dialog, HIMAGELIST smallImages,
                                      HIMAGELIST normalImages, HIMAGELIST stateImages) {
    if (style & LVS_OWNERDRAWFIXED) style &= ~LVS_TYPEMASK;
    return CReportListBase::SubclassDlgItem(id, style, dialog, smallImages, normalImages, stateImages);
}

int CReportListCtrl::GetItemCount() const {
    return ListView_GetItemCount(m_hWnd);
}

// A negative index appends. The cast is needed because the structure is shared with reading calls;
// an insertion only reads the text. A negative result means failure.
int CReportListCtrl::InsertItem(int index, const std::string& text) {
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    item.iItem = index < 0 ? GetItemCount() : index;
    item.pszText = const_cast<char*>(text.c_str());
    return static_cast<int>(::SendMessageA(m_hWnd, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
}

int CReportListCtrl::InsertRow(int index, int image, LPARAM data, const std::vector<std::string>& texts) {
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    item.iItem = index < 0 ? GetItemCount() : index;
    item.iImage = image;
    item.lParam = data;
    // This copy must live until the insertion is sent, since the item only points to it. With no
    // texts at all, column 0 becomes empty.
    const std::string first = texts.empty() ? std::string() : texts.front();
    item.pszText = const_cast<char*>(first.c_str());
    const int row =
        static_cast<int>(::SendMessageA(m_hWnd, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    if (row < 0) return row;
    // The further texts go to the row number the control returned, because a sorting list may
    // place the row elsewhere than asked.
    for (std::size_t c = 1; c < texts.size(); ++c) SetItemText(row, static_cast<int>(c), texts[c]);
    return row;
}

// Returns 0 on failure too, so a stored 0 cannot be told from a missing row.
LPARAM CReportListCtrl::GetItemData(int row) const {
    LVITEMA item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (!::SendMessageA(m_hWnd, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return 0;
    return item.lParam;
}

bool CReportListCtrl::SetItemData(int row, LPARAM value) {
    LVITEMA item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    item.lParam = value;
    return ::SendMessageA(m_hWnd, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item)) != 0;
}

bool CReportListCtrl::SetItemImage(int row, int image) {
    LVITEMA item{};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    item.iImage = image;
    return ::SendMessageA(m_hWnd, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item)) != 0;
}

bool CReportListCtrl::SetItemText(int row, int column, const std::string& text) {
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = const_cast<char*>(text.c_str());
    return ::SendMessageA(m_hWnd, LVM_SETITEMTEXTA, static_cast<WPARAM>(row),
                          reinterpret_cast<LPARAM>(&item)) != 0;
}

// Texts longer than 1024 characters are cut to that length; a missing row gives an empty string.
std::string CReportListCtrl::GetItemText(int row, int column) const {
    char text[kMaxCellText + 1] = {};
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = kMaxCellText + 1;
    const auto length =
        ::SendMessageA(m_hWnd, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

UINT CReportListCtrl::GetItemState(int row, UINT mask) const {
    return ListView_GetItemState(m_hWnd, row, mask);
}

int CReportListCtrl::InsertColumn(int index, const std::string& title, int format, int width, int subItem) {
    if (width == -1) {
        RECT client{};
        ::GetClientRect(m_hWnd, &client);
        // Room for the scroll bar is left even when none is showing: a client width of 400 and a
        // bar of 17 give 383, so a bar that appears later does not force sideways scrolling.
        width = client.right - client.left - ::GetSystemMetrics(SM_CXVSCROLL);
    }
    LVCOLUMNA column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = format;
    column.cx = width;
    column.pszText = const_cast<char*>(title.c_str());
    column.iSubItem = subItem;
    return CReportListBase::InsertColumn(index, column);
}

// Row -1 is refused because the control would apply the change to every row. When the focus bit is
// involved and takeFocus is set, the list briefly takes the keyboard focus. Handing it back runs
// OnKillFocus, which in the self-drawn view records the newly focused row for the next time the
// list gets the focus.
void CReportListCtrl::ChangeState(int row, UINT bits, UINT values, bool takeFocus) {
    if (row == -1) return;
    HWND previous = nullptr;
    const bool moveFocus = takeFocus && (bits & LVIS_FOCUSED);
    if (moveFocus) previous = ::SetFocus(m_hWnd);
    ListView_SetItemState(m_hWnd, row, values, bits);
    if (moveFocus && previous && previous != m_hWnd) ::SetFocus(previous);
}

void CReportListCtrl::SetItemState(int row, UINT bits, bool takeFocus) {
    ChangeState(row, bits, bits, takeFocus);
}

void CReportListCtrl::ClearItemState(int row, UINT bits, bool takeFocus) {
    ChangeState(row, bits, 0, takeFocus);
}

// Bits not in the table are ignored. The focus argument is the same for each pass, but ChangeState
// acts on it only in the pass for the focus bit.
void CReportListCtrl::ClearStateAll(UINT bits) {
    for (const StatePair& pair : kStatePairs) {
        if (!(bits & pair.bit)) continue;
        for (int row = -1; (row = ListView_GetNextItem(m_hWnd, row, pair.next)) != -1;)
            ClearItemState(row, pair.bit, (bits & LVIS_FOCUSED) != 0);
    }
}

// The control edits a label only while it has the keyboard focus, hence the first step. The old
// selection is cleared so that the edited row is the only one marked. Returns the edit window, or
// null when editing did not start.
HWND CReportListCtrl::EditLabel(int row) {
    ::SetFocus(m_hWnd);
    ClearStateAll(LVIS_FOCUSED | LVIS_SELECTED);
    SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, false);
    return reinterpret_cast<HWND>(::SendMessageA(m_hWnd, LVM_EDITLABELA, static_cast<WPARAM>(row), 0));
}

bool CReportListCtrl::DeleteItem(int row) {
    return ListView_DeleteItem(m_hWnd, row) != FALSE;
}

void CReportListCtrl::ReplaceRow(int row, const std::string& text) {
    if (!text.empty()) {
        SetItemText(row, 0, text);
        return;
    }
    if (!DeleteItem(row)) return;
    // The row that moved up gets the selection, or the new last one: deleting row 4 of 5 leaves 4
    // rows, and min(4, 3) selects row 3. An emptied list gives -1 and nothing is selected.
    const int next = std::min(row, GetItemCount() - 1);
    if (next >= 0) SetItemState(next, LVIS_SELECTED | LVIS_FOCUSED, false);
}

// The rows come in ascending order, so a caller that deletes them has to go from the back, or the
// later numbers shift.
std::vector<int> CReportListCtrl::SelectedRows() const {
    std::vector<int> rows;
    for (int row = -1; (row = ListView_GetNextItem(m_hWnd, row, LVNI_SELECTED)) != -1;) rows.push_back(row);
    return rows;
}

// While the self-drawn list lacks the keyboard focus this gives -1, because OnKillFocus has taken
// the mark away.
int CReportListCtrl::FocusedRow() const {
    return ListView_GetNextItem(m_hWnd, -1, LVNI_FOCUSED);
}

// Turns a right click into a WM_RBUTTONUP for the parent, in the parent's client coordinates, so
// that it can show its menu as if clicked itself. Everything else goes to the base class.
bool CReportListCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == NM_RCLICK) {
        POINT cursor{};
        ::GetCursorPos(&cursor);
        HWND parent = ::GetParent(m_hWnd);
        ::ScreenToClient(parent, &cursor);
        ::SendMessageA(parent, WM_RBUTTONUP, 0, PointParam(cursor));
        if (result) *result = 0;
        return true;
    }
    return CReportListBase::OnChildNotify(message, wParam, lParam, result);
}

LRESULT CReportListCtrl::OnContextMenu(WPARAM, LPARAM lParam) {
    // Only the keyboard's menu key comes here without a point.
    if (PointX(lParam) != -1 || PointY(lParam) != -1) return Default();
    RECT area{};
    const int focused = FocusedRow();
    // Without a focused row, or when its rectangle cannot be had, the menu point is the middle of
    // the list.
    if (focused < 0 || !ListView_GetItemRect(m_hWnd, focused, &area, LVIR_BOUNDS))
        ::GetClientRect(m_hWnd, &area);
    // A row from (0, 40) to (200, 60) gives (100, 50), which is then converted to the parent's
    // coordinates.
    POINT centre{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
    HWND parent = ::GetParent(m_hWnd);
    ::MapWindowPoints(m_hWnd, parent, &centre, 1);
    ::SendMessageA(parent, WM_RBUTTONUP, 0, PointParam(centre));
    return 0;
}

bool ReflectOwnerDraw(HWND parent, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    HWND control = nullptr;
    if (message == WM_DRAWITEM) {
        control = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem;
    } else if (message == WM_MEASUREITEM) {
        // A measure request carries only the control's id and no window handle, so the window is
        // looked up among the parent's children.
        control =
            ::GetDlgItem(parent, static_cast<int>(reinterpret_cast<const MEASUREITEMSTRUCT*>(lParam)->CtlID));
    }
    // A window without an object of its own is not claimed, and the parent keeps the message.
    CWnd* owner = control ? CWnd::FromHandlePermanent(control) : nullptr;
    return owner && owner->OnChildNotify(message, wParam, lParam, result);
}
