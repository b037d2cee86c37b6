/*
 * Edits the face, size and colour of a list of display items beside a clickable preview. SetItems
 * loads the stored values into records in which an empty face, a size of -1 or kNoColor means "use
 * the default"; the Effective functions resolve these for the controls and the preview. A
 * control's notification changes the selected item's record, calls a hook of the derived page and
 * repaints, and the profile is written only in OnApply. The colour popup is a modal dialog that
 * holds the mouse capture until Finish. The appearance page supplies the hooks, the preview's text
 * runs and the inline images box.
 */
#include "appearance_page.h"

#include <commdlg.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/appearance_value.h"
#include "framework/docview.h"
#include "resource_ids.h"
#include "utilities.h"
#include "web_view.h"

namespace {

// These corners are client pixels used as they stand, while kAppearanceFreeBelow is in dialog
// units and is converted in PreviewArea.
constexpr int kPreviewLeft = 7, kPreviewTop = 7, kPreviewRight = 327, kPreviewBottom = 207;
constexpr int kAppearanceFreeBelow = 22;
constexpr int kFirstListedSize = 8, kLastListedSize = 24;
constexpr int kTypedSizeChars = 20;
constexpr UINT kPreviewIcon = 129;
// In pixels from the preview's origin, one pixel inside its corner, as for the text runs.
constexpr int kIconX = 0, kIconY = 105, kIconSize = 32;
// Swatch sizes and steps are in dialog units; a step is larger than a swatch, which leaves gaps
// that belong to no swatch.
constexpr int kSwatchUnits = 11, kSwatchStepX = 13, kSwatchStepY = 12, kSwatchColumns = 4;
constexpr int kDefaultSwatchX = 40, kDefaultSwatchY = 49;
// The index just past the table stands for the default colour, so loops run up to and including
// it, and kSwatches must not be read with it.
constexpr int kDefaultSwatch = CColorPopup::kSwatchCount;
constexpr int kTriangleWidth = 7;

// A label shares the help topic of the control that it names.
constexpr HelpIdPair kAppearanceHelpIds[] = {
    {kItemList, 61001},
    {kSizeBox, 61002},
    {kColorButton, 61003},
    {kFaceList, 61004},
    {kDefaultsButton, 61005},
    {kInlineImagesBox, 52158},
    {kItemLabel, 61001},
    {kFaceLabel, 61004},
    {kSizeLabel, 61002},
    {kColorLabel, 61003},
    {0, 0},
};

// Turns dialog units into pixels. The factor depends on the dialog's font, so the window must
// exist already.
RECT DialogRect(HWND dialog, int left, int top, int right, int bottom) {
    RECT rect{left, top, right, bottom};
    ::MapDialogRect(dialog, &rect);
    return rect;
}

void FillSolid(HDC dc, const RECT& rect, COLORREF color) {
    CBrush brush(::CreateSolidBrush(color));
    ::FillRect(dc, &rect, brush);
}

// Draws a triangle that points down, one line per row. LineTo leaves out its end point, so a width
// of 7 gives rows of 7, 5, 3 and 1 pixels.
void DrawTriangle(HDC dc, int left, int top, COLORREF color) {
    CPen pen(::CreatePen(PS_SOLID, 1, color));
    SelectScope select(dc, pen);
    for (int row = 0; row < (kTriangleWidth + 1) / 2; ++row) {
        ::MoveToEx(dc, left + row, top + row, nullptr);
        ::LineTo(dc, left + kTriangleWidth - row, top + row);
    }
}

HWND Item(HWND dialog, int id) {
    return ::GetDlgItem(dialog, id);
}

std::string ComboText(HWND combo, int index) {
    // The length comes without the terminator, which CB_GETLBTEXT writes all the same: hence one
    // character more, trimmed off afterwards. An invalid index gives a negative length and so an
    // empty string.
    const LRESULT length = ::SendMessageA(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length < 0) return {};
    std::string text(static_cast<size_t>(length) + 1, '\0');
    ::SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return text;
}

}  // namespace

// ---- colour button

void CColorButton::Draw(const DRAWITEMSTRUCT& item) const {
    HDC dc = item.hDC;
    RECT rect = item.rcItem;
    FillSolid(dc, rect, ::GetSysColor(COLOR_BTNFACE));
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    RECT frame = rect;
    Draw3dFrame(dc, frame, pressed ? 6 : 4, pressed ? 7 : 5);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    // The right end holds the arrow and the swatch stops short of it. On a button 60 by 24 pixels
    // at the origin, the swatch spans x 5 to 40, the divider takes x 43 and 44, and the arrow
    // starts at x 46, y 10.
    const int triangleX = rect.right - 14, triangleY = rect.top + height / 2 - 2;
    // A disabled button shows a grey arrow and neither colour nor focus, since the item's colour
    // cannot be changed.
    if (item.itemState & ODS_DISABLED) {
        DrawTriangle(dc, triangleX, triangleY, ::GetSysColor(COLOR_BTNSHADOW));
        return;
    }
    if (item.itemState & ODS_FOCUS) {
        RECT focus = rect;
        ::InflateRect(&focus, -2, -2);
        ::DrawFocusRect(dc, &focus);
    }
    const RECT swatch{rect.left + 5, rect.top + 5, rect.left + width - 20, rect.top + height - 5};
    FillSolid(dc, swatch, m_color);
    DrawTriangle(dc, triangleX, triangleY, RGB(0, 0, 0));
    const int lineX = rect.left + width - 17;
    // A dark line with a light one directly to its right looks like a groove. The block below ends
    // the dark pen's selection before the light pen is selected.
    CPen shadow(::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNSHADOW)));
    CPen light(::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNHIGHLIGHT)));
    {
        SelectScope select(dc, shadow);
        ::MoveToEx(dc, lineX, rect.top + 4, nullptr);
        ::LineTo(dc, lineX, rect.bottom - 4);
    }
    SelectScope select(dc, light);
    ::MoveToEx(dc, lineX + 1, rect.top + 4, nullptr);
    ::LineTo(dc, lineX + 1, rect.bottom - 4);
}

// ---- colour popup

const COLORREF CColorPopup::kSwatches[kSwatchCount] = {
    RGB(255, 255, 255), RGB(0, 0, 0),   RGB(192, 192, 192), RGB(128, 128, 128),
    RGB(255, 0, 0),     RGB(128, 0, 0), RGB(255, 255, 0),   RGB(128, 128, 0),
    RGB(0, 255, 0),     RGB(0, 128, 0), RGB(0, 255, 255),   RGB(0, 128, 128),
    RGB(0, 0, 255),     RGB(0, 0, 128), RGB(255, 0, 255),   RGB(128, 0, 128),
};

// `at` is the wished top left corner in screen coordinates. The default colour fills the extra
// swatch and is what a click on that swatch returns.
CColorPopup::CColorPopup(POINT at, COLORREF defaultColor, CWnd* parent)
    : CDialog(kColorPopupTemplate, parent, ResInst), m_at(at), m_default(defaultColor) {
    m_messages.On(WM_PAINT, this, &CColorPopup::OnPaint);
    m_messages.On(WM_MOUSEMOVE, this, &CColorPopup::OnMouseMove);
    m_messages.On(WM_LBUTTONUP, this, &CColorPopup::OnLButtonUp);
    m_messages.On(WM_CAPTURECHANGED, this, &CColorPopup::OnCaptureChanged);
}

bool CColorPopup::OnInitDialog() {
    CDialog::OnInitDialog();
    RECT window;
    ::GetWindowRect(m_hWnd, &window);
    const int width = window.right - window.left, height = window.bottom - window.top;
    RECT work{};
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    // Pulls the popup back into the work area: 120 pixels wide and wished at x 1000 with the area
    // ending at 1024, it goes to 904. The lower bound of 1 is applied last and so wins, which
    // keeps the top left corner in view even when the popup is larger than the area.
    int x = std::min<int>(m_at.x, work.right - width);
    int y = std::min<int>(m_at.y, work.bottom - height);
    x = std::max(x, 1);
    y = std::max(y, 1);
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
    ::SetCapture(m_hWnd);
    return true;
}

// Lays the table out row by row, four to a row. Index 6 is column 2, row 1, so its corner is at
// 27, 13 in dialog units. The default swatch has a place of its own and must be tested first.
RECT CColorPopup::SwatchRect(int index) const {
    if (index == kDefaultSwatch) {
        return DialogRect(m_hWnd, kDefaultSwatchX, kDefaultSwatchY, kDefaultSwatchX + kSwatchUnits,
                          kDefaultSwatchY + kSwatchUnits);
    }
    const int column = index % kSwatchColumns, row = index / kSwatchColumns;
    const int left = kSwatchStepX * column + 1, top = kSwatchStepY * row + 1;
    return DialogRect(m_hWnd, left, top, left + kSwatchUnits, top + kSwatchUnits);
}

// Gives -1 for the gaps between swatches and for points outside the popup, which reach it too
// while it holds the capture.
int CColorPopup::SwatchAt(POINT point) const {
    for (int i = 0; i <= kDefaultSwatch; ++i) {
        const RECT rect = SwatchRect(i);
        if (::PtInRect(&rect, point)) return i;
    }
    return -1;
}

LRESULT CColorPopup::OnPaint(WPARAM, LPARAM) {
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    for (int i = 0; i <= kDefaultSwatch; ++i) {
        RECT rect = SwatchRect(i);
        FillSolid(dc, rect, i == kDefaultSwatch ? m_default : kSwatches[i]);
        // The swatch under the mouse gets a flat white frame in place of the sunken or raised one,
        // so a change of m_hot needs no more than a repaint.
        if (i == m_hot) {
            CBrush white(::CreateSolidBrush(RGB(255, 255, 255)));
            ::FrameRect(dc, &rect, white);
        } else {
            Draw3dFrame(dc, rect, 2, 3);
        }
    }
    ::EndPaint(m_hWnd, &paint);
    return 0;
}

LRESULT CColorPopup::OnMouseMove(WPARAM, LPARAM lParam) {
    // With the mouse captured, points left of or above the popup are negative. LOWORD alone would
    // turn -5 into 65531; the cast to short brings -5 back.
    const POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    const int hot = SwatchAt(point);
    // Repaints only when the mouse crosses into another swatch or gap, not for each move, and
    // without erasing the background.
    if (hot != m_hot) {
        m_hot = hot;
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
    }
    return 0;
}

LRESULT CColorPopup::OnLButtonUp(WPARAM, LPARAM lParam) {
    // The popup holds the capture, so the clicks meant for its button and for the windows
    // around it arrive here: each is found by where it fell.
    const POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    const int swatch = SwatchAt(point);
    if (swatch >= 0) {
        m_chosen = swatch == kDefaultSwatch ? m_default : kSwatches[swatch];
        Finish(IDOK);
        return 0;
    }
    RECT button;
    ::GetWindowRect(Item(m_hWnd, kOtherColorButton), &button);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&button), 2);
    if (::PtInRect(&button, point)) {
        Finish(kOtherColorButton);
        return 0;
    }
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    // A click outside closes the popup without a choice. One inside that met neither a swatch nor
    // the button leaves it open.
    if (!::PtInRect(&client, point)) Finish(IDCANCEL);
    return 0;
}

LRESULT CColorPopup::OnCaptureChanged(WPARAM, LPARAM lParam) {
    // Showing and activating the popup can take the mouse from it once: it takes it back, so
    // that the click that ends it still arrives here.
    if (!m_bClosing && reinterpret_cast<HWND>(lParam) != m_hWnd && ::IsWindowVisible(m_hWnd))
        ::SetCapture(m_hWnd);
    return 0;
}

void CColorPopup::Finish(int result) {
    if (m_bClosing) return;
    // Must be set before the capture is released: ReleaseCapture sends WM_CAPTURECHANGED at once,
    // and OnCaptureChanged would otherwise take the capture back from a popup that is ending.
    m_bClosing = true;
    ::ReleaseCapture();
    EndDialog(result);
}

// ---- display items page

CDisplayItemsPage::CDisplayItemsPage(UINT templateId, HINSTANCE module)
    : CPropPage(templateId, module), m_hStrings(::GetModuleHandleA(nullptr)) {
    m_messages.On(WM_PAINT, this, &CDisplayItemsPage::OnPaint);
    m_messages.On(WM_DRAWITEM, this, &CDisplayItemsPage::OnDrawItem);
    m_messages.On(WM_LBUTTONUP, this, &CDisplayItemsPage::OnLButtonUp);
}

// Must run before the dialog opens, since OnInitDialog fills the item list from these records. A
// stored "Arial,12,255" gives that face, size 12 and red, because a COLORREF keeps red in its
// lowest byte. When nothing is stored, ",-1,-1" leaves the item on its defaults.
void CDisplayItemsPage::SetItems(const AppearanceItem* rows, int count) {
    m_items.clear();
    for (int i = 0; i < count; ++i) {
        ItemRecord record;
        record.row = rows[i];
        // Rows without a default face are not read from the profile; OnApply skips the same rows
        // when it writes.
        if (rows[i].defaultFace && GetApp()) {
            const std::string value =
                GetApp()->GetProfileString(kAppearanceSection, rows[i].valueName, ",-1,-1");
            record.face = web::shell::GetAppearanceField(value, 0);
            record.size =
                static_cast<int>(web::shell::GetAppearanceNumber(web::shell::GetAppearanceField(value, 1)));
            // Kept in a wide signed type until the default mark has been tested for: COLORREF is
            // unsigned and could not hold a negative value.
            const long long colour =
                web::shell::GetAppearanceNumber(web::shell::GetAppearanceField(value, 2));
            record.color =
                colour == web::shell::kAppearanceDefault ? kNoColor : static_cast<COLORREF>(colour);
        }
        m_items.push_back(record);
    }
}

// Like the other functions that take an item index, this does not check it: the index must be a
// position in m_items. The result can still be empty, when the row has no default face.
std::string CDisplayItemsPage::EffectiveFace(int index) const {
    const ItemRecord& item = m_items[static_cast<size_t>(index)];
    return item.face.empty() && item.row.defaultFace ? std::string(item.row.defaultFace) : item.face;
}

int CDisplayItemsPage::EffectiveSize(int index) const {
    const ItemRecord& item = m_items[static_cast<size_t>(index)];
    return item.size == -1 ? item.row.defaultSize : item.size;
}

// The row's fixed colour comes first, then the system colour that it names, then black. System
// colours are asked for at each call, so a preview follows the current scheme as long as the item
// has no colour of its own.
COLORREF CDisplayItemsPage::DefaultColor(int index) const {
    const AppearanceItem& row = m_items[static_cast<size_t>(index)].row;
    if (row.defaultColor != kNoColor) return row.defaultColor;
    return row.systemColorIndex >= 0 ? ::GetSysColor(row.systemColorIndex) : RGB(0, 0, 0);
}

COLORREF CDisplayItemsPage::EffectiveColor(int index) const {
    const ItemRecord& item = m_items[static_cast<size_t>(index)];
    return item.color != kNoColor ? item.color : DefaultColor(index);
}

bool CDisplayItemsPage::OnInitDialog() {
    // A position in this list is used directly as an index into m_items, so the control must keep
    // the order in which the names are added here and not sort them.
    HWND list = Item(m_hWnd, kItemList);
    for (const auto& item : m_items)
        ::SendMessageA(list, CB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(LoadResString(m_hStrings, item.row.displayNameId).c_str()));
    ::SendMessageA(list, CB_SETCURSEL, 0, 0);
    SelectItem(0);
    return CPropPage::OnInitDialog();
}

void CDisplayItemsPage::DoDataExchange(CDataExchange* dx) {
    // Data exchange runs at every UpdateData, but a control may be subclassed only once; the
    // handle tells whether that has been done.
    if (!m_colorButton.m_hWnd) m_colorButton.SubclassDlgItem(kColorButton, this);
    CPropPage::DoDataExchange(dx);
}

// Makes an item the current one and rebuilds the controls from its record. An index out of range
// changes nothing, which also covers an empty item list.
void CDisplayItemsPage::SelectItem(int index) {
    if (index < 0 || index >= static_cast<int>(m_items.size())) return;
    m_nSelected = index;
    HWND faces = Item(m_hWnd, kFaceList), sizes = Item(m_hWnd, kSizeBox);
    ::SendMessageA(faces, CB_RESETCONTENT, 0, 0);
    ::SendMessageA(sizes, CB_RESETCONTENT, 0, 0);
    // This call does more than answer: the appearance page fills the face and size lists in it. It
    // therefore has to come after the lists are emptied and before the searches below.
    const int flags = GetItemFlags(index);

    if (flags & item_flags::kNoFace) {
        ::SendMessageA(faces, CB_RESETCONTENT, 0, 0);
        ::EnableWindow(faces, FALSE);
    } else {
        ::EnableWindow(faces, TRUE);
        const std::string face = EffectiveFace(index);
        // The start index -1 searches the whole list. When the face is not installed, the list
        // shows its first entry while the record keeps the stored name.
        LRESULT found = ::SendMessageA(faces, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(face.c_str()));
        ::SendMessageA(faces, CB_SETCURSEL, found == CB_ERR ? 0 : static_cast<WPARAM>(found), 0);
    }

    if (flags & item_flags::kNoSize) {
        ::SendMessageA(sizes, CB_RESETCONTENT, 0, 0);
        ::SetWindowTextA(sizes, "");
        ::EnableWindow(sizes, FALSE);
    } else {
        ::EnableWindow(sizes, TRUE);
        const std::string text = std::to_string(EffectiveSize(index));
        // A stored size outside the list, such as 30, has no row to select; the text set below
        // shows it all the same.
        const LRESULT found = ::SendMessageA(sizes, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                             reinterpret_cast<LPARAM>(text.c_str()));
        if (found != CB_ERR) ::SendMessageA(sizes, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
        ::SetWindowTextA(sizes, text.c_str());
    }

    ::EnableWindow(Item(m_hWnd, kColorButton), (flags & item_flags::kNoColor) ? FALSE : TRUE);
    m_colorButton.SetColor(EffectiveColor(index));
    LoadControls();
}

// Moves the members into the controls. The colour button is owner-drawn and has no text to update,
// so it has to be invalidated to show a new colour.
void CDisplayItemsPage::LoadControls() {
    UpdateData(false);
    if (HWND button = Item(m_hWnd, kColorButton)) ::InvalidateRect(button, nullptr, FALSE);
}

// The area shrinks from below to leave room for the derived page's own controls. If the dialog's
// font makes 22 units 44 pixels, it ends at 207 - 44 = 163.
RECT CDisplayItemsPage::PreviewArea() const {
    RECT free{0, 0, 0, m_nFreeBelow};
    ::MapDialogRect(m_hWnd, &free);
    return RECT{kPreviewLeft, kPreviewTop, kPreviewRight, kPreviewBottom - free.bottom};
}

void CDisplayItemsPage::RepaintPreview() {
    const RECT area = PreviewArea();
    ::InvalidateRect(m_hWnd, &area, FALSE);
}

LRESULT CDisplayItemsPage::OnPaint(WPARAM, LPARAM) {
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    RECT area = PreviewArea();
    RECT frame = area;
    Draw3dFrame(dc, frame, 2, 3);
    RECT inner = area;
    ::InflateRect(&inner, -2, -2);
    // The clip keeps the preview within its frame: the runs are drawn with DT_NOCLIP, and long
    // text or a large size would otherwise run over the other controls. Restoring the context
    // drops the clip again.
    const int saved = ::SaveDC(dc);
    ::IntersectClipRect(dc, inner.left, inner.top, inner.right, inner.bottom);
    DrawPreview(dc, inner);
    ::RestoreDC(dc, saved);
    ::EndPaint(m_hWnd, &paint);
    return 0;
}

// Windows sends this message to the parent of an owner-drawn control, so the page passes the
// drawing on to the button object.
LRESULT CDisplayItemsPage::OnDrawItem(WPARAM id, LPARAM lParam) {
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    if (id != kColorButton || !item) return FALSE;
    m_colorButton.Draw(*item);
    return TRUE;
}

LRESULT CDisplayItemsPage::OnLButtonUp(WPARAM, LPARAM lParam) {
    const POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    RECT inside = PreviewArea();
    ::InflateRect(&inside, -1, -1);
    if (!::PtInRect(&inside, point)) return 0;
    // The hit test works relative to the preview's corner. It answers with an item index, with a
    // negative number for nothing, or with a number past the items for a part that stands for
    // none.
    const int hit = HitTestPreview(POINT{point.x - kPreviewLeft, point.y - kPreviewTop});
    if (hit < 0) return 0;
    if (hit >= static_cast<int>(m_items.size())) {
        // The icon stands for no item: the list shows no selection and the item stays.
        ::SendMessageA(Item(m_hWnd, kItemList), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        return 0;
    }
    ::SendMessageA(Item(m_hWnd, kItemList), CB_SETCURSEL, static_cast<WPARAM>(hit), 0);
    // Setting the selection by message sends no CBN_SELCHANGE, so the controls have to be switched
    // to the item here.
    SelectItem(hit);
    return 0;
}

bool CDisplayItemsPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
        case kItemList:
            if (code == CBN_SELCHANGE) {
                const LRESULT index = ::SendMessageA(Item(m_hWnd, kItemList), CB_GETCURSEL, 0, 0);
                if (index != CB_ERR) SelectItem(static_cast<int>(index));
                return true;
            }
            break;
        case kFaceList:
            if (code == CBN_SELCHANGE) {
                OnFaceChosen();
                return true;
            }
            break;
        case kSizeBox:
            if (code == CBN_SELCHANGE) {
                OnSizeChosen();
                return true;
            }
            // Typed text is judged when the box loses the focus, not at each key: on the way to
            // "12" the box holds "1", which is below the smallest size.
            if (code == CBN_KILLFOCUS) {
                OnSizeTyped();
                return true;
            }
            break;
        case kColorButton:
            if (code == BN_CLICKED) {
                OnColorButton();
                return true;
            }
            break;
        case kDefaultsButton:
            if (code == BN_CLICKED) {
                OnDefaults();
                return true;
            }
            break;
        default: break;
    }
    return CPropPage::OnCommand(wParam, lParam);
}

void CDisplayItemsPage::OnFaceChosen() {
    HWND faces = Item(m_hWnd, kFaceList);
    const LRESULT index = ::SendMessageA(faces, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR) return;
    const std::string face = ComboText(faces, static_cast<int>(index));
    // The hook lets the derived page carry the face over to related items; it runs before the
    // repaint, so that the preview shows them all changed.
    OnFaceChanged(m_nSelected, face);
    m_items[static_cast<size_t>(m_nSelected)].face = face;
    SetModified(true);
    LoadControls();
    RepaintPreview();
}

void CDisplayItemsPage::OnSizeChosen() {
    HWND sizes = Item(m_hWnd, kSizeBox);
    const LRESULT index = ::SendMessageA(sizes, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR) return;
    // Read from the chosen row, because the edit field can still hold the old text when
    // CBN_SELCHANGE arrives.
    const int size = std::atoi(ComboText(sizes, static_cast<int>(index)).c_str());
    m_items[static_cast<size_t>(m_nSelected)].size = size;
    SetModified(true);
    OnSizeChanged(m_nSelected, size);
    RepaintPreview();
}

void CDisplayItemsPage::OnSizeTyped() {
    HWND sizes = Item(m_hWnd, kSizeBox);
    // The box is disabled for items without a size of their own; its empty text must not be taken
    // for a typed 0.
    if (!::IsWindowEnabled(sizes)) return;
    char text[kTypedSizeChars + 1] = {};
    ::GetWindowTextA(sizes, text, sizeof text);
    // Text that does not start with a number gives 0 and fails the minimum, while "12pt" counts as
    // 12.
    const int size = std::atoi(text);
    if (size < m_nMinSize) {
        ::MessageBeep(MB_OK);
        return;
    }
    // The text goes back to the size in use. With the limits of the appearance page, 24 is
    // accepted and 25 is not.
    if (size > m_nMaxSize) {
        ::MessageBeep(MB_OK);
        ::SetWindowTextA(sizes, std::to_string(EffectiveSize(m_nSelected)).c_str());
        return;
    }
    // Leaving the box without a change must not mark the page modified. An item still on its
    // default holds -1 and does not match, so the default shown is then stored as an explicit
    // size.
    if (size == EffectiveSize(m_nSelected) && m_items[static_cast<size_t>(m_nSelected)].size == size) return;
    m_items[static_cast<size_t>(m_nSelected)].size = size;
    SetModified(true);
    OnSizeChanged(m_nSelected, size);
    RepaintPreview();
}

// The common end of both ways to choose a colour. The default swatch arrives here as a plain
// colour as well, so the item then holds that value and not kNoColor.
void CDisplayItemsPage::StoreColor(COLORREF color) {
    OnColorChanged(m_nSelected, color);
    m_items[static_cast<size_t>(m_nSelected)].color = color;
    m_colorButton.SetColor(color);
    SetModified(true);
    LoadControls();
    RepaintPreview();
}

void CDisplayItemsPage::OnColorButton() {
    RECT page;
    ::GetWindowRect(m_hWnd, &page);
    CColorPopup popup(POINT{page.left, page.top}, DefaultColor(m_nSelected), this);
    // Three ways out: IDOK brings a swatch's colour, the button's own id asks for the system's
    // colour dialog, and a cancel changes nothing.
    const INT_PTR result = popup.DoModal();
    if (result == IDOK) {
        StoreColor(popup.Chosen());
    } else if (result == kOtherColorButton) {
        // Static, so the custom colours that the user mixes last until the program ends; the
        // dialog reads and writes this array directly.
        static COLORREF custom[16] = {};
        CHOOSECOLORA choose{};
        choose.lStructSize = sizeof choose;
        choose.hwndOwner = m_hWnd;
        choose.rgbResult = m_colorButton.Color();
        choose.lpCustColors = custom;
        choose.Flags = CC_RGBINIT | CC_SOLIDCOLOR;
        if (::ChooseColorA(&choose)) StoreColor(choose.rgbResult);
    }
}

// Writes the defaults out as explicit values for every item, not just the selected one. The hooks
// are not needed here, since the anchors are reset by the same loop.
void CDisplayItemsPage::OnDefaults() {
    for (size_t i = 0; i < m_items.size(); ++i) {
        ItemRecord& item = m_items[i];
        item.face = item.row.defaultFace ? item.row.defaultFace : "";
        item.size = item.row.defaultSize;
        item.color = DefaultColor(static_cast<int>(i));
    }
    LoadControls();
    // Selecting the current item again reloads the lists, the size text and the colour button from
    // its changed record.
    SelectItem(m_nSelected);
    RepaintPreview();
    SetModified(true);
}

void CDisplayItemsPage::OnApply() {
    if (CWinApp* app = GetApp()) {
        for (const auto& item : m_items) {
            if (!item.row.valueName || !item.row.defaultFace) continue;
            // Translates the "no colour" mark of the records into the one used in the profile, the
            // reverse of SetItems. The 64-bit type holds both the mark and the full unsigned range
            // of a COLORREF.
            const std::int64_t colour = item.color == kNoColor ? std::int64_t{web::shell::kAppearanceDefault}
                                                               : std::int64_t{item.color};
            app->WriteProfileString(kAppearanceSection, item.row.valueName,
                                    web::shell::FormatAppearanceValue(item.face, item.size, colour));
        }
    }
    OnApplyExtra();
    SetModified(false);
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

// ---- appearance page

const CAppearancePage::Run CAppearancePage::kRuns[] = {
    {kStandardText, 127, false}, {kAnchorColor, 129, true},        {kFixedSpaceText, 130, true},
    {kStandardText, 131, false}, {kVisitedAnchorColor, 132, true}, {kActiveAnchorColor, 133, true},
};

CAppearancePage::CAppearancePage() : CDisplayItemsPage(kAppearanceTemplate, ResInst) {
    if (CWinApp* app = GetApp())
        m_nInlineImages = app->GetProfileInt(kAppearanceSection, kDisplayInlineImages, 1);
    // The table's rows must stand in the order of the item constants, such as kStandardText and
    // kAnchorColor, because the runs and hooks use those as positions in m_items.
    SetItems(g_appearanceItems, kAppearanceItemCount);
    m_nFreeBelow = kAppearanceFreeBelow;
    m_help.SetHelpIds(kAppearanceHelpIds);
}

bool CAppearancePage::OnInitDialog() {
    const RECT rect = DialogRect(m_hWnd, 8, 118, 258, 132);
    // The box is created here and not by the dialog template. It has to exist before the base
    // class runs: that selects the first item, and the data exchange this causes sets the check
    // mark.
    m_hInlineBox = ::CreateWindowExA(0, "BUTTON", LoadAppString(IDS_DISPLAY_INLINE_IMAGES).c_str(),
                                     WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, rect.left,
                                     rect.top, rect.right - rect.left, rect.bottom - rect.top, m_hWnd,
                                     reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kInlineImagesBox)),
                                     ::GetModuleHandleA(nullptr), nullptr);
    ::SendMessageA(m_hInlineBox, WM_SETFONT, ::SendMessageA(m_hWnd, WM_GETFONT, 0, 0), FALSE);
    return CDisplayItemsPage::OnInitDialog();
}

void CAppearancePage::DoDataExchange(CDataExchange* dx) {
    CDisplayItemsPage::DoDataExchange(dx);
    // Tests the handle because data exchange on a box not yet created would look for a missing
    // control.
    if (m_hInlineBox) DDX_Check(dx, kInlineImagesBox, m_nInlineImages);
}

bool CAppearancePage::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kInlineImagesBox && HIWORD(wParam) == BN_CLICKED) {
        // Stored at once because the preview reads the member, and because the next
        // UpdateData(false) would otherwise put the old check mark back.
        m_nInlineImages = ::SendMessageA(m_hInlineBox, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
        SetModified(true);
        ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        return true;
    }
    return CDisplayItemsPage::OnCommand(wParam, lParam);
}

// Standard and fixed text have a face and a size to choose, so their lists are filled here, with
// sizes 8 to 24, and the limits for typed sizes are set to match. The lists must be empty on
// entry, or the sizes would appear twice. The other items offer a colour only.
int CAppearancePage::GetItemFlags(int index) {
    if (index == kStandardText || index == kFixedSpaceText) {
        FillFaces(index == kFixedSpaceText);
        HWND sizes = Item(m_hWnd, kSizeBox);
        for (int size = kFirstListedSize; size <= kLastListedSize; ++size)
            ::SendMessageA(sizes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::to_string(size).c_str()));
        m_nMinSize = kFirstListedSize;
        m_nMaxSize = kLastListedSize;
        return 0;
    }
    return item_flags::kNoFace | item_flags::kNoSize;
}

namespace {

// Carries the target list and the wanted pitch to the callback. It can live on FillFaces' stack,
// as the enumeration ends before that function returns.
struct FaceSearch {
    HWND list;
    BYTE pitch;
};

// Returns 1 in every case, also for fonts it passes over, because 0 would end the enumeration.
int CALLBACK AddFace(const LOGFONTA* font, const TEXTMETRICA*, DWORD type, LPARAM context) {
    const auto* search = reinterpret_cast<const FaceSearch*>(context);
    if (!(type & TRUETYPE_FONTTYPE) || font->lfCharSet != ANSI_CHARSET) return 1;
    // The two lowest bits hold the pitch, 1 for fixed and 2 for variable; the rest is the font
    // family. A name that starts with "@" is a font turned for vertical writing.
    if ((font->lfPitchAndFamily & 3) != search->pitch || font->lfFaceName[0] == '@') return 1;
    // A family can be reported more than once, for instance for several styles, so a name already
    // in the list is not added again.
    if (::SendMessageA(search->list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                       reinterpret_cast<LPARAM>(font->lfFaceName)) == CB_ERR)
        ::SendMessageA(search->list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(font->lfFaceName));
    return 1;
}

}  // namespace

void CAppearancePage::FillFaces(bool fixedPitch) {
    FaceSearch search{Item(m_hWnd, kFaceList), static_cast<BYTE>(fixedPitch ? FIXED_PITCH : VARIABLE_PITCH)};
    // With the face name left empty, the enumeration covers all families that have this character
    // set.
    LOGFONTA wanted{};
    wanted.lfCharSet = ANSI_CHARSET;
    WindowDC screen;
    ::EnumFontFamiliesExA(screen, &wanted, AddFace, reinterpret_cast<LPARAM>(&search), 0);
}

void CAppearancePage::OnFaceChanged(int index, const std::string& face) {
    // The anchors are set in the standard text's face and size.
    if (index != kStandardText) return;
    for (int anchor : {kAnchorColor, kVisitedAnchorColor, kActiveAnchorColor})
        m_items[static_cast<size_t>(anchor)].face = face;
}

// The anchors have no size control of their own, so a new size for the standard text has to be
// copied to them here.
void CAppearancePage::OnSizeChanged(int index, int size) {
    if (index != kStandardText) return;
    for (int anchor : {kAnchorColor, kVisitedAnchorColor, kActiveAnchorColor})
        m_items[static_cast<size_t>(anchor)].size = size;
}

// The caller owns the returned font. The height depends on the context's resolution, so measuring
// and drawing need contexts of the same kind to agree.
HFONT CAppearancePage::CreateItemFont(int index, HDC dc) const {
    LOGFONTA font{};
    font.lfHeight = PointSizeToHeight(EffectiveSize(index), dc);
    const std::string face = EffectiveFace(index);
    // Longer names are cut to LF_FACESIZE - 1 characters and still end in a null.
    lstrcpynA(font.lfFaceName, face.c_str(), LF_FACESIZE);
    return ::CreateFontIndirectA(&font);
}

// Lays the runs out from 0, 0, one rectangle for each entry of kRuns and in the same order;
// drawing and hit test both rely on this. If the first two runs are 50 and 40 wide and 16 high,
// they take x 0 to 50 and 50 to 90. The second ends its line, so the third starts at 0, 16.
std::vector<RECT> CAppearancePage::MeasureRuns(HDC dc) const {
    std::vector<RECT> rects;
    int x = 0, y = 0;
    for (const Run& run : kRuns) {
        CFont font(CreateItemFont(run.item, dc));
        SelectScope select(dc, font);
        const std::string text = LoadAppString(run.text);
        RECT rect{0, 0, 0, 0};
        // A missing text is measured as a space, so that its line keeps its height, and then gets
        // no width, so that no click can hit it.
        if (text.empty()) {
            ::DrawTextA(dc, " ", 1, &rect, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
            rect.right = 0;
        } else {
            ::DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &rect,
                        DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
        }
        ::OffsetRect(&rect, x, y);
        rects.push_back(rect);
        if (run.endsLine) {
            x = 0;
            // The run that ends a line sets where the next line starts.
            y = rect.bottom;
        } else {
            x = rect.right;
        }
    }
    return rects;
}

void CAppearancePage::DrawPreview(HDC dc, const RECT& area) {
    FillSolid(dc, area, EffectiveColor(kBackgroundColor));
    // One pixel inside the corner of the preview; HitTestPreview takes off the same pixel, and the
    // two must change together.
    const int originX = kPreviewLeft + 1, originY = kPreviewTop + 1;
    const std::vector<RECT> rects = MeasureRuns(dc);
    ::SetBkMode(dc, TRANSPARENT);
    for (size_t i = 0; i < std::size(kRuns); ++i) {
        const Run& run = kRuns[i];
        CFont font(CreateItemFont(run.item, dc));
        SelectScope select(dc, font);
        ::SetTextColor(dc, EffectiveColor(run.item));
        const std::string text = LoadAppString(run.text);
        RECT rect = rects[i];
        ::OffsetRect(&rect, originX, originY);
        ::DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &rect,
                    DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
    }
    if (m_nInlineImages) {
        HICON icon = ::LoadIconA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kPreviewIcon));
        if (icon) ::DrawIcon(dc, originX + kIconX, originY + kIconY, icon);
        // Kept for the hit test, relative to the same origin as the runs. With images switched off
        // it is empty, so a click there counts as background.
        m_rcIcon = RECT{kIconX, kIconY, kIconX + kIconSize, kIconY + kIconSize};
    } else {
        m_rcIcon = RECT{};
    }
}

int CAppearancePage::HitTestPreview(POINT point) {
    // The runs start one pixel inside the frame's corner.
    const POINT at{point.x - 1, point.y - 1};
    WindowDC screen;
    MemoryDC dc(screen);
    // The runs are measured anew, so that the answer fits the current faces and sizes without a
    // stored layout that could go stale.
    const std::vector<RECT> rects = MeasureRuns(dc);
    for (size_t i = 0; i < rects.size(); ++i) {
        if (::PtInRect(&rects[i], at)) return kRuns[i].item;
    }
    // Runs are tested before the icon, and what remains is background. kIconHit must lie past the
    // last item, because the click handler takes a smaller number for an item to select.
    if (::PtInRect(&m_rcIcon, at)) return kIconHit;
    return kBackgroundColor;
}

// Runs after the items are written. The broadcast comes last, so that windows which read the
// settings again on receiving it find the new values; it is posted, so a busy window does not hold
// up the page.
void CAppearancePage::OnApplyExtra() {
    if (CWinApp* app = GetApp())
        app->WriteProfileInt(kAppearanceSection, kDisplayInlineImages, m_nInlineImages);
    ::PostMessageA(HWND_BROADCAST, WebColorChangeMessage(), 0, 0);
}
