/*
 * Shows the document's current page in a scrolling window, prints it, and turns mouse, keyboard,
 * menu and timer messages into calls on the page's viewer. The constructor ties messages and
 * commands to handlers, which look the page up afresh through GetDocument and Viewer because a
 * load can replace it between messages. On screen the page is drawn into an off-screen bitmap and
 * copied to the window, while printing draws straight into the target context. Both paths share
 * the g_ variables below, and g_bPrinting selects between them. RegisterViewGlobals has to run
 * before a view is built, since the constructor uses the message numbers it obtains.
 */
#include "web_view.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "appearance_settings.h"
#include "file_prompts.h"
#include "forthcoming.h"
#include "helper_client_item.h"
#include "net/transfer.h"
#include "render/content_viewer.h"
#include "resource_ids.h"
#include "utilities.h"
#include "web_doc.h"

CWebView* g_pWebView = nullptr;
HDC g_hPageDC = nullptr;
// Sized to the client area and held in g_hPageDC from the first OnSize on. While it is null,
// OnDraw copies nothing to the screen.
HBITMAP g_hPageBitmap = nullptr;
// The client rectangle on screen; OnDraw puts the print area here while it draws a printed page.
RECT g_rcPage{};
bool g_bPrinting = false;
// True for the length of OnDraw. OnSize returns at once while it is set, so a size message raised
// by drawing cannot delete the bitmap in use.
bool g_bInDraw = false;
// Scale factors are fixed-point numbers with 16 fraction bits, so 0x10000 means 1.
int g_nPrintScaleX = 0x10000;
int g_nPrintScaleY = 0x10000;
int g_nPrintHeaderHeight = 0;
HPALETTE g_hCubePalette = nullptr;
RGBQUAD g_rgbCube[256];
CMutexHandle* g_screenMutex = nullptr;

namespace {

// Zero until RegisterViewGlobals fills them in.
UINT g_nFindReplace = 0, g_nPopupClosed = 0, g_nRefreshStatusBar = 0, g_nWebColorChange = 0;

constexpr UINT kDragScrollTimer = 1638;
constexpr UINT kDragScrollPeriodMs = 70;
// The form controls of a page have ids in this range, both ends included, which makes 4097 of
// them. OnControlCommand uses it to tell them from menu commands.
constexpr int kFirstControlId = 23000, kLastControlId = 27096;
constexpr UINT kIndexSubmitCode = 0xA000;
constexpr int kCubeLevels = 6, kCubeStep = 51, kCubeColours = 216;
constexpr int kHeaderPoints = 12;
constexpr int kShiftKeyState = 4;
constexpr UINT kContextPopupIndex = 0;

struct KeyScroll {
    UINT key;
    UINT code, withControl;
};
// The high byte is the vertical scroll bar code: Page Up gives 2, SB_PAGEUP, and with Ctrl 6,
// SB_TOP. Keys without a separate Ctrl action repeat the same code.
constexpr KeyScroll kKeyScrolls[] = {
    {VK_PRIOR, 0x0200, 0x0600}, {VK_NEXT, 0x0300, 0x0700}, {VK_END, 0x0700, 0x0700},
    {VK_HOME, 0x0600, 0x0600},  {VK_UP, 0x0000, 0x0000},   {VK_DOWN, 0x0100, 0x0100},
};

// A 256-entry logical palette of the colour cube, 216 colours and black after them.
struct CubePalette {
    // The fields follow the layout of LOGPALETTE, to which the constructor casts this struct.
    // LOGPALETTE itself declares a single entry, so the array here supplies the room for 256.
    WORD version = 0x300;
    WORD count = 256;
    PALETTEENTRY entries[256]{};
};

// Also fills g_rgbCube, whose entries start with blue where a palette entry starts with red.
// Levels 1, 2, 3 for red, green and blue give index 36 + 12 + 3 = 51 and the colour 51, 102, 153.
// The highest level, 5, gives 255.
CubePalette MakeCube() {
    CubePalette cube;
    for (int r = 0; r < kCubeLevels; ++r) {
        for (int g = 0; g < kCubeLevels; ++g) {
            for (int b = 0; b < kCubeLevels; ++b) {
                const int i = r * 36 + g * 6 + b;
                cube.entries[i] = {static_cast<BYTE>(r * kCubeStep), static_cast<BYTE>(g * kCubeStep),
                                   static_cast<BYTE>(b * kCubeStep), 0};
                g_rgbCube[i] = {static_cast<BYTE>(b * kCubeStep), static_cast<BYTE>(g * kCubeStep),
                                static_cast<BYTE>(r * kCubeStep), 0};
            }
        }
    }
    // Overwrites whatever the global table held beyond the cube; in the palette those entries are
    // zero from their initializer.
    for (int i = kCubeColours; i < 256; ++i) g_rgbCube[i] = {0, 0, 0, 0};
    return cube;
}

// The background colour item of the appearance settings; a stored value that is no colour leaves
// the item's system colour.
COLORREF PageBackgroundColour() {
    const COLORREF colour = GetAppearanceColor(kBackgroundColor);
    // A plain RGB value fits in 24 bits, so anything larger, CLR_INVALID among them, is turned
    // down.
    return colour <= 0xFFFFFF ? colour : ::GetSysColor(COLOR_BTNFACE);
}

// Drawing an empty string with ETO_OPAQUE fills the rectangle with the background colour, so no
// brush has to be made and freed. The context gets its former colour back.
void FillOpaque(HDC dc, const RECT& rect, COLORREF colour) {
    const COLORREF old = ::SetBkColor(dc, colour);
    ::ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &rect, "", 0, nullptr);
    ::SetBkColor(dc, old);
}

}  // namespace

UINT FindReplaceMessage() {
    return g_nFindReplace;
}
UINT PopupClosedMessage() {
    return g_nPopupClosed;
}
UINT RefreshStatusBarMessage() {
    return g_nRefreshStatusBar;
}
UINT WebColorChangeMessage() {
    return g_nWebColorChange;
}

// Has to run before the first CWebView is constructed, or the handlers would be mapped to message
// 0. A repeated call keeps the existing mutex.
void RegisterViewGlobals() {
    g_nFindReplace = RegisteredMessage("commdlg_FindReplace");
    g_nPopupClosed = RegisteredMessage("WM_POPUP_CLOSED");
    g_nRefreshStatusBar = RegisteredMessage("WM_REFRESH_STATUSBAR");
    g_nWebColorChange = RegisteredMessage("WM_WEB_COLORCHANGE");
    if (!g_screenMutex) g_screenMutex = new CMutexHandle();
}

// With the pointer null, OnScrollBy scrolls without the mutex and RegisterViewGlobals can make a
// new one.
void DestroyViewGlobals() {
    delete g_screenMutex;
    g_screenMutex = nullptr;
}

// A 600 dpi printer and a 96 dpi screen give 600 * 65536 / 96 = 409600, which is 6.25 in fixed
// point. A screen value of zero gives the factor 1 instead of a division by zero.
int PrintScale(int printerDpi, int screenDpi) {
    if (screenDpi == 0) return 0x10000;
    return static_cast<int>(static_cast<std::int64_t>(printerDpi) * 65536 / screenDpi);
}

// With the factor 409600, 10 becomes 62, as the division drops the half. The product needs 64
// bits: 6000 * 409600 is already too large for an int.
int ScaleByFactor(int value, int factor) {
    return static_cast<int>(static_cast<std::int64_t>(value) * factor / 65536);
}

// A page is wanted while the content reaches past the pages before it. For content 2500 high and
// an area of 1000, page 3 is printed (2500 > 2000) and page 4 is not (2500 < 3000). Page 1 is
// printed even for empty content. An area without height ends the job after page 1; the comparison
// alone would let it run on forever.
bool PrintContinues(int contentHeight, int areaHeight, int page) {
    if (page <= 1) return true;
    if (areaHeight <= 0) return false;
    return static_cast<std::int64_t>(contentHeight) > static_cast<std::int64_t>(areaHeight) * (page - 1);
}

CWebView::CWebView() {
    g_bPrinting = false;
    g_hPageBitmap = nullptr;
    {
        // A new memory context holds a one-pixel monochrome bitmap; OnSize selects one that fits
        // the window.
        WindowDC screen;
        g_hPageDC = ::CreateCompatibleDC(screen);
    }
    g_rcPage = RECT{0, 0, 0, 0};
    g_pWebView = this;
    CubePalette cube = MakeCube();
    if (g_hCubePalette) ::DeleteObject(g_hCubePalette);
    // Two separate palette objects are made from the same cube. OnDraw selects the view's own
    // m_palette, and the destructor deletes the global one.
    g_hCubePalette = ::CreatePalette(reinterpret_cast<LOGPALETTE*>(&cube));
    m_palette.Reset(::CreatePalette(reinterpret_cast<LOGPALETTE*>(&cube)));

    m_messages.On(WM_MOUSEMOVE, this, &CWebView::OnMouseMove);
    m_messages.On(WM_LBUTTONDOWN, this, &CWebView::OnLButtonDown);
    m_messages.On(WM_LBUTTONUP, this, &CWebView::OnLButtonUp);
    m_messages.On(WM_RBUTTONUP, this, &CWebView::OnRButtonUp);
    m_messages.On(WM_CONTEXTMENU, this, &CWebView::OnContextMenu);
    m_messages.On(WM_KEYDOWN, this, &CWebView::OnKeyDown);
    m_messages.On(WM_SIZE, this, &CWebView::OnSize);
    m_messages.On(WM_SETFOCUS, this, &CWebView::OnSetFocus);
    m_messages.On(WM_ERASEBKGND, this, &CWebView::OnEraseBkgnd);
    m_messages.On(WM_SETCURSOR, this, &CWebView::OnSetCursor);
    m_messages.On(WM_INITMENUPOPUP, this, &CWebView::OnInitMenuPopup);
    m_messages.On(WM_TIMER, this, &CWebView::OnTimer);
    m_messages.On(WM_QUERYNEWPALETTE, this, &CWebView::OnPaletteChange);
    m_messages.On(WM_PALETTECHANGED, this, &CWebView::OnPaletteChange);
    m_messages.On(g_nFindReplace, this, &CWebView::OnFindReplace);
    m_messages.On(g_nPopupClosed, this, &CWebView::OnPopupClosed);
    m_messages.On(g_nRefreshStatusBar, this, &CWebView::OnRefreshStatusBar);
    m_messages.On(g_nWebColorChange, this, &CWebView::OnColorChange);

    m_commands.On(ID_EDIT_FIND, this, &CWebView::OnFind).EnabledIf(&CWebView::HasViewer);
    m_commands.On(ID_EDIT_FIND_NEXT, this, &CWebView::OnFindNext).EnabledIf(&CWebView::CanFindNext);
    m_commands.On(ID_FILE_OPEN_PAGE_SOURCE, this, &CWebView::OnOpenPageSource);
    m_commands.On(ID_FILE_SAVE_PAGE_SOURCE, this, &CWebView::OnSavePageSource)
        .EnabledIf(&CWebView::IsPageComplete);
    m_commands.On(ID_VIEW_STOP, this, &CWebView::OnStop).EnabledIf(&CWebView::CanStop);
    m_commands.On(ID_FILE_PRINT, this, &CWebView::OnFilePrint).EnabledIf(&CWebView::IsPageComplete);
    m_commands.On(ID_FILE_PRINT_PREVIEW, this, &CWebView::OnFilePrintPreview)
        .EnabledIf(&CWebView::IsPageComplete);
    m_commands.On(ID_SAVE_IMAGE, this, &CWebView::OnSaveImage).EnabledIf(&CWebView::HasViewer);
    m_commands.On(ID_SAVE_BACKGROUND, this, &CWebView::OnSaveBackground).EnabledIf(&CWebView::HasViewer);
    m_commands.On(ID_SAVE_LINKED_PAGE, this, &CWebView::OnSaveLinkedPage).EnabledIf(&CWebView::HasViewer);
    m_commands.On(ID_LINK_CONNECT, this, &CWebView::OnConnect).EnabledIf(&CWebView::HasViewer);
    m_commands.On(ID_LINK_SEPARATE_CONNECT, this, &CWebView::OnSeparateConnect)
        .EnabledIf(&CWebView::HasViewer);
    // Takes the whole of WM_COMMAND, so OnControlCommand must itself pass on whatever does not
    // come from a page control.
    m_messages.OnRange(WM_COMMAND, WM_COMMAND, this, &CWebView::OnControlCommand);
    // A page's check boxes and radio buttons paint their background in the page's colour.
    m_messages.Add(WM_CTLCOLORBTN, WM_CTLCOLORSTATIC, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
        // The control is asked first, with WM_CTLCOLORSTATIC whichever message of the range
        // arrived, so it needs to answer only that one. A window without a permanent CWnd, or one
        // that declines, gets the default colours.
        LRESULT result = 0;
        CWnd* control = CWnd::FromHandlePermanent(reinterpret_cast<HWND>(lParam));
        if (control && control->OnChildNotify(WM_CTLCOLORSTATIC, wParam, lParam, &result)) return result;
        return Default();
    });

    SetScrollSizes(MM_TEXT, SIZE{0, 0});
}

CWebView::~CWebView() {
    if (m_nTimerId && m_hWnd) ::KillTimer(m_hWnd, m_nTimerId);
    if (m_pFindDialog) {
        // The dialog outlives no view: its notifications would reach freed memory.
        m_pFindDialog->DestroyWindow();
        m_pFindDialog = nullptr;
        // OnFind disabled the frame while the dialog was open, and OnFindReplace, which normally
        // enables it again, will not run for this view any more.
        if (HWND top = GetApp() && GetApp()->m_pMainWnd ? GetApp()->m_pMainWnd->m_hWnd : nullptr)
            ::EnableWindow(top, TRUE);
    }
    if (g_hPageDC) {
        // GDI does not delete a bitmap that is selected into a context. The original bitmap
        // therefore goes back first, then the context is deleted, and the page bitmap last.
        if (m_hOldBitmap) ::SelectObject(g_hPageDC, m_hOldBitmap);
        ::DeleteDC(g_hPageDC);
        g_hPageDC = nullptr;
    }
    if (g_hPageBitmap) ::DeleteObject(g_hPageBitmap);
    g_hPageBitmap = nullptr;
    if (g_hCubePalette) ::DeleteObject(g_hCubePalette);
    g_hCubePalette = nullptr;
    if (g_pWebView == this) g_pWebView = nullptr;
}

CWebDoc* CWebView::GetDocument() const {
    return dynamic_cast<CWebDoc*>(m_pDocument);
}

// Null while there is no document, no current transfer or no viewer for it, so callers check each
// time. A pending page is not considered: input goes to the page on show.
CContentViewer* CWebView::Viewer() const {
    CWebDoc* doc = GetDocument();
    return doc && doc->CurrentTransfer() ? doc->CurrentTransfer()->GetViewer() : nullptr;
}

bool CWebView::HasViewer() const {
    return Viewer() != nullptr;
}
bool CWebView::CanFindNext() const {
    return HasViewer() && !m_strFindText.empty();
}
bool CWebView::IsPageComplete() const {
    return GetDocument() && GetDocument()->IsPageComplete();
}
// A pending load can be stopped at any moment, a current page only while transfers are running.
bool CWebView::CanStop() const {
    CWebDoc* doc = GetDocument();
    return doc && (doc->PendingTransfer() || (doc->CurrentTransfer() && g_nRunningTransfers > 0));
}

// The casts to short keep the sign of positions outside the window. During a drag above the top
// edge, y may arrive as 0xFFFB, which is -5; with the page scrolled by 200 that gives 195, where
// the unsigned value would give 65731.
POINT CWebView::PagePoint(LPARAM lParam) const {
    const POINT scroll = GetScrollPosition();
    return POINT{static_cast<short>(LOWORD(lParam)) + scroll.x,
                 static_cast<short>(HIWORD(lParam)) + scroll.y};
}

// In MM_TEXT logical and device units are the same, so the sizes are stored without conversion. A
// page or line size of zero is derived: a total height of 5000 gives a page step of 500 and a line
// step of 50. Before the window exists only the numbers are kept.
void CWebView::SetScrollSizes(int mapMode, SIZE total, SIZE page, SIZE line) {
    if (mapMode != MM_TEXT) {
        CScrollView::SetScrollSizes(mapMode, total, page, line);
        return;
    }
    const bool modeChanged = m_nMapMode != mapMode;
    m_nMapMode = mapMode;
    m_totalDev = SIZE{total.cx, std::abs(total.cy)};
    m_pageDev = SIZE{page.cx, std::abs(page.cy)};
    m_lineDev = SIZE{line.cx, std::abs(line.cy)};
    if (m_pageDev.cx == 0) m_pageDev.cx = m_totalDev.cx / 10;
    if (m_pageDev.cy == 0) m_pageDev.cy = m_totalDev.cy / 10;
    if (m_lineDev.cx == 0) m_lineDev.cx = m_pageDev.cx / 10;
    if (m_lineDev.cy == 0) m_lineDev.cy = m_pageDev.cy / 10;
    if (m_hWnd) {
        UpdateBars();
        if (modeChanged) ::InvalidateRect(m_hWnd, nullptr, TRUE);
    }
}

// Printed pages take the place of scrolling: with a print area 1000 high, page 3 starts at 2000.
int CWebView::GetScrollTop() const {
    if (g_bPrinting) return (m_rcPrintArea.bottom - m_rcPrintArea.top) * (m_nPrintPage - 1);
    return GetScrollPosition().y;
}

// A non-zero m_nTimerId means that a tick is already due, so repeated calls during a drag neither
// restart nor delay it.
void CWebView::StartDragScrollTimer() {
    if (m_nTimerId) return;
    m_nTimerId = static_cast<UINT>(::SetTimer(m_hWnd, kDragScrollTimer, kDragScrollPeriodMs, nullptr));
}

void CWebView::OnInitialUpdate() {
    CScrollView::OnInitialUpdate();
}

void CWebView::OnDraw(HDC dc) {
    g_bInDraw = true;
    CWebDoc* doc = GetDocument();
    CHttpTransfer* transfer = doc ? doc->CurrentTransfer() : nullptr;
    const bool printerContext = ::GetDeviceCaps(dc, TECHNOLOGY) == DT_RASPRINTER;
    // While printing, a printer, metafile or memory context is drawn into directly. A window
    // repaint that arrives during printing takes the second branch, which then only copies the
    // existing bitmap, so the layout made for paper does not get into it.
    if (g_bPrinting &&
        (printerContext || ::GetObjectType(dc) == OBJ_ENHMETADC || ::GetObjectType(dc) == OBJ_MEMDC)) {
        const RECT saved = g_rcPage;
        g_rcPage =
            RECT{0, 0, m_rcPrintArea.right - m_rcPrintArea.left, m_rcPrintArea.bottom - m_rcPrintArea.top};
        if (transfer) {
            // The first page forces a new layout for the print area. Later pages reuse it, so that
            // their offsets from GetScrollTop refer to the same layout.
            if (m_nPrintPage == 1 && transfer->GetViewer()) {
                transfer->GetViewer()->SetLaidOut(false);
                transfer->GetViewer()->SetRelayout(true);
            }
            transfer->Draw(dc);
        }
        g_rcPage = saved;
    } else if (transfer && g_hPageBitmap) {
        if (!g_bPrinting && !printerContext) {
            transfer->Draw(g_hPageDC);
            ::SelectPalette(g_hPageDC, m_palette, FALSE);
            ::RealizePalette(g_hPageDC);
        }
        ::SelectPalette(dc, m_palette, FALSE);
        ::RealizePalette(dc);
        // The context's origin is moved by the scroll position, so a target y equal to that
        // position lands at the top of the window. The bitmap holds just the visible part and is
        // copied from its own 0, 0.
        RECT client;
        ::GetClientRect(m_hWnd, &client);
        ::BitBlt(dc, 0, GetScrollPosition().y, client.right, client.bottom, g_hPageDC, 0, 0, SRCCOPY);
    }
    g_bInDraw = false;
}

// Returns 1 on every path, which tells Windows that nothing is left to erase. With a page present
// the background goes into the off-screen context and reaches the window with the page in one
// copy, which avoids flicker. While printing, the background is left alone.
LRESULT CWebView::OnEraseBkgnd(WPARAM wParam, LPARAM) {
    HDC dc = reinterpret_cast<HDC>(wParam);
    if (g_bPrinting || (g_hPageDC && ::GetDeviceCaps(g_hPageDC, TECHNOLOGY) == DT_RASPRINTER)) return 1;
    CWebDoc* doc = GetDocument();
    if (CHttpTransfer* transfer = doc ? doc->CurrentTransfer() : nullptr) {
        if (!transfer->DrawBackground(g_hPageDC))
            FillOpaque(g_hPageDC, g_rcPage, transfer->GetBackgroundColor());
        return 1;
    }
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    // A page without colours of its own is painted in the same one.
    FillOpaque(dc, client, PageBackgroundColour());
    return 1;
}

LRESULT CWebView::OnSize(WPARAM wParam, LPARAM lParam) {
    if (g_bInDraw) return 0;
    CScrollView::OnSize(wParam, lParam);
    ::GetClientRect(m_hWnd, &g_rcPage);
    const int cx = LOWORD(lParam), cy = HIWORD(lParam);
    // The bitmap has to be taken out of the context before it can be deleted; m_hOldBitmap is the
    // context's original one.
    if (g_hPageBitmap) {
        ::SelectObject(g_hPageDC, m_hOldBitmap);
        ::DeleteObject(g_hPageBitmap);
        g_hPageBitmap = nullptr;
    }
    {
        WindowDC screen(m_hWnd);
        // Made from the window's context, since one made from a memory context takes the format of
        // the bitmap selected there, at first a monochrome one. A minimized window reports 0 by 0,
        // hence the lower limit of 1.
        g_hPageBitmap = ::CreateCompatibleBitmap(screen, std::max(cx, 1), std::max(cy, 1));
    }
    m_hOldBitmap = static_cast<HBITMAP>(::SelectObject(g_hPageDC, g_hPageBitmap));
    CWebDoc* doc = GetDocument();
    if (!doc) return 0;
    // The object covers the whole view, whatever its size.
    if (doc->m_pHelperObject) {
        doc->m_pHelperObject->UpdateItemRects();
        return 0;
    }
    if (!doc->CurrentTransfer()) {
        if (!doc->m_bHelperObjectFlag) {
            // The bar stays, so the layout width does not jump when a page arrives.
            SetScrollSizes(MM_TEXT, SIZE{0, cy + 1});
            ::EnableScrollBar(m_hWnd, SB_VERT, ESB_DISABLE_BOTH);
        }
        return 0;
    }
    CHttpTransfer* transfer = doc->CurrentTransfer();
    // The viewer is told of the new size only once the page has headers, data and a viewer.
    if (transfer->HeadersComplete() && transfer->HasData() && transfer->GetViewer())
        transfer->GetViewer()->Invalidate();
    return 0;
}

bool CWebView::OnScrollBy(SIZE size, bool doScroll) {
    // Without the mutex, or when the wait fails, the scroll still takes place instead of being
    // lost.
    if (!g_screenMutex || !g_screenMutex->Wait()) return CScrollView::OnScrollBy(size, doScroll);
    CHandleLock lock(g_screenMutex);
    // No paint happens while the mutex is held: the image threads would wait behind it.
    return CScrollView::OnScrollBy(size, doScroll);
}

// Painting on screen passes no info and stops after the base call. For printing this runs before
// each page: it records the page number that GetScrollTop uses and decides, after the base class,
// whether that page is printed.
void CWebView::OnPrepareDC(HDC dc, CPrintInfo* info) {
    CScrollView::OnPrepareDC(dc, info);
    if (!info) return;
    m_nPrintPage = static_cast<int>(info->m_nCurPage);
    info->m_bContinuePrinting = false;
    CWebDoc* doc = GetDocument();
    if (CHttpTransfer* transfer = doc ? doc->CurrentTransfer() : nullptr) {
        RECT rect;
        transfer->GetRect(rect);
        info->m_bContinuePrinting =
            PrintContinues(rect.bottom - rect.top, m_rcPrintArea.bottom - m_rcPrintArea.top, m_nPrintPage);
    }
    // 0xFFFF stands for a job with no last page. Any other end of the range stops the job there,
    // even if content remains.
    if (info->GetToPage() != 0xFFFF && info->GetToPage() < info->m_nCurPage)
        info->m_bContinuePrinting = false;
}

bool CWebView::OnPreparePrinting(CPrintInfo* info) {
    return DoPreparePrinting(info);
}

void CWebView::OnBeginPrinting(HDC dc, CPrintInfo*) {
    WindowDC screen;
    MemoryDC memory(screen);
    // The screen side is measured on a memory context compatible with the screen, so the factors
    // convert screen units to printer units.
    g_nPrintScaleX = PrintScale(::GetDeviceCaps(dc, LOGPIXELSX), ::GetDeviceCaps(memory, LOGPIXELSX));
    g_nPrintScaleY = PrintScale(::GetDeviceCaps(dc, LOGPIXELSY), ::GetDeviceCaps(memory, LOGPIXELSY));
    g_bPrinting = true;
    if (CContentViewer* viewer = Viewer()) {
        // The layout made for the window does not fit the paper; OnEndPrinting discards the
        // printed layout in the same way.
        viewer->SetLaidOut(false);
        viewer->SetRelayout(true);
    }
    // The print area of the first page is known only in OnPrint; until then it is the sheet.
    m_rcPrintArea = RECT{0, 0, ::GetDeviceCaps(dc, HORZRES), ::GetDeviceCaps(dc, VERTRES)};
}

void CWebView::OnPrint(HDC dc, CPrintInfo* info) {
    m_rcPrintArea = info->m_rectDraw;
    CFont font(::CreateFontA(PointSizeToHeight(kHeaderPoints, dc), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY,
                             DEFAULT_PITCH, "Times New Roman"));
    {
        // This scope ends before OnDraw, so the page is drawn with the context's former font,
        // colour and background mode.
        SelectScope select(dc, font);
        const COLORREF oldColour = ::SetTextColor(dc, RGB(0, 0, 0));
        const int oldMode = ::SetBkMode(dc, TRANSPARENT);
        const std::string title = Viewer() ? Viewer()->GetTitle() : std::string();
        const RECT& area = info->m_rectDraw;
        SIZE extent{};
        ::GetTextExtentPoint32A(dc, title.c_str(), static_cast<int>(title.size()), &extent);
        ::TextOutA(dc, area.left + (area.right - area.left - extent.cx) / 2, area.top, title.c_str(),
                   static_cast<int>(title.size()));
        TEXTMETRICA metrics{};
        ::GetTextMetricsA(dc, &metrics);
        // An empty title has no extent, so the font's height stands in and the band for the header
        // keeps its size.
        g_nPrintHeaderHeight =
            2 * (title.empty() ? metrics.tmHeight : std::max<int>(extent.cy, metrics.tmHeight));
        const std::string footer = "Page " + std::to_string(info->m_nCurPage);
        ::GetTextExtentPoint32A(dc, footer.c_str(), static_cast<int>(footer.size()), &extent);
        ::TextOutA(dc, area.left + (area.right - area.left - extent.cx) / 2, area.bottom - extent.cy,
                   footer.c_str(), static_cast<int>(footer.size()));
        ::SetBkMode(dc, oldMode);
        ::SetTextColor(dc, oldColour);
    }
    // Room for header and footer is taken off the bottom in one piece. A text height of 50 makes
    // g_nPrintHeaderHeight 100 and the area 200 shorter. m_rcPrintArea has to be updated before
    // OnDraw, which takes the page rectangle and offset from it.
    info->m_rectDraw.bottom -= 2 * g_nPrintHeaderHeight;
    m_rcPrintArea = info->m_rectDraw;
    OnDraw(dc);
}

void CWebView::OnEndPrinting(HDC, CPrintInfo*) {
    // Cleared before the window is invalidated, so that the next paint draws the page into the
    // bitmap again instead of copying the old image.
    g_bPrinting = false;
    if (CContentViewer* viewer = Viewer()) {
        viewer->SetLaidOut(false);
        viewer->SetRelayout(true);
    }
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

LRESULT CWebView::OnMouseMove(WPARAM, LPARAM lParam) {
    SslStirRandom(LOWORD(lParam));
    SslStirRandom(HIWORD(lParam));
    if (CContentViewer* viewer = Viewer()) {
        const POINT at = PagePoint(lParam);
        viewer->OnMouseMove(at.x, at.y);
    }
    return Default();
}

LRESULT CWebView::OnLButtonDown(WPARAM, LPARAM lParam) {
    if (CContentViewer* viewer = Viewer()) {
        const POINT at = PagePoint(lParam);
        viewer->OnLButtonDown(at.x, at.y);
    }
    return 0;
}

LRESULT CWebView::OnLButtonUp(WPARAM wParam, LPARAM lParam) {
    CContentViewer* viewer = Viewer();
    if (!viewer) return 0;
    const POINT at = PagePoint(lParam);
    // The link belongs to this function until it is moved into Navigate; otherwise it is freed on
    // return.
    std::unique_ptr<CUrl> link(viewer->OnLButtonUp(at.x, at.y, 0));
    if (link && link->IsValid()) {
        if (wParam & kShiftKeyState) {
            // OnSeparateConnect reads m_ptClick and looks the link up again, so the point must be
            // stored first.
            m_ptClick = at;
            OnSeparateConnect();
            viewer->ClearActiveLinks(1);
            ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
        } else {
            g_formStateStore.Clear();
            GetDocument()->Navigate(std::move(link), false, std::string(), false);
        }
    }
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    return 0;
}

LRESULT CWebView::OnContextMenu(WPARAM, LPARAM) {
    // The cursor's position is used and not the one in the message, so a menu called up from the
    // keyboard also opens at the mouse.
    POINT at;
    ::GetCursorPos(&at);
    ::ScreenToClient(m_hWnd, &at);
    // Straight to the handler: the default handling of the button release would come back here.
    OnRButtonUp(0, MAKELPARAM(at.x, at.y));
    return 0;
}

LRESULT CWebView::OnRButtonUp(WPARAM, LPARAM lParam) {
    ShowContextMenu(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
    return 0;
}

// Loads the full menu and cuts it down to what lies under the point: a link, a picture, a word or
// the bare page. The click point, the host, the word and the properties are left in members,
// because the chosen command runs only after this method has returned.
void CWebView::ShowContextMenu(int x, int y) {
    CWebDoc* doc = GetDocument();
    if (!doc || doc->m_pHelperObject) return;
    HMENU menu = ::LoadMenuA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_CONTEXT_MENU));
    if (!menu) return;
    HMENU popup = ::GetSubMenu(menu, kContextPopupIndex);
    m_ptClick = PagePoint(MAKELPARAM(x, y));
    doc->m_strPropertiesUrl.clear();
    m_strPingHost.clear();
    CContentViewer* viewer = doc->HasPage() ? Viewer() : nullptr;
    std::unique_ptr<CUrl> link;
    CHttpTransfer* image = nullptr;
    if (viewer) {
        link.reset(viewer->OnLButtonUp(m_ptClick.x, m_ptClick.y, 1));
        if (link && !link->IsValid()) link.reset();
        image = viewer->InlineObjectFromPoint(m_ptClick.x, m_ptClick.y);
    }
    bool separatorBeforeSource = false;
    // The order decides who wins: for a picture inside a link, the link's address and host replace
    // the picture's, and a word with scheme handlers replaces the host again.
    if (image && image->GetUrl()) {
        doc->m_strPropertiesUrl = image->GetUrl()->GetText();
        doc->m_strPropertiesTitle = image->GetTitle();
        doc->m_strPropertiesType = image->GetTypeDescription();
        doc->m_strPropertiesSecurity = image->GetSecurityText();
        doc->m_nPropertiesTime = image->GetLastModified();
        m_strPingHost = image->GetUrl()->GetHost() ? image->GetUrl()->GetHost() : "";
        separatorBeforeSource = true;
    }
    if (link) {
        doc->m_strPropertiesUrl = link->GetText();
        doc->m_strPropertiesTitle = doc->m_strPropertiesType = doc->m_strPropertiesSecurity =
            LoadAppString(IDS_UNKNOWN);
        doc->m_nPropertiesTime = 0;
        m_strPingHost = link->GetHost() ? link->GetHost() : "";
        ::InsertMenuA(popup, ID_PING_SITE, MF_BYCOMMAND | MF_SEPARATOR, 0, nullptr);
        const std::string scheme = link->GetScheme();
        if (::lstrcmpiA(scheme.c_str(), "http") != 0 && ::lstrcmpiA(scheme.c_str(), "https") != 0) {
            ::DeleteMenu(popup, ID_SAVE_LINKED_PAGE, MF_BYCOMMAND);
        } else {
            ::InsertMenuA(popup, ID_VIEW_PAGE_SOURCE, MF_BYCOMMAND | MF_SEPARATOR, 0, nullptr);
            separatorBeforeSource = false;
        }
        link.reset();
        SetMenuItemDefault(popup, ID_LINK_CONNECT, MFS_ENABLED);
    } else {
        for (UINT id : {ID_LINK_CONNECT, ID_LINK_SEPARATE_CONNECT, ID_SAVE_LINKED_PAGE}) {
            ::DeleteMenu(popup, id, MF_BYCOMMAND);
        }
    }
    m_helperCommands.clear();
    if (viewer) {
        m_strCursorWord = viewer->GetTextAtPoint(m_ptClick.x, m_ptClick.y);
        std::vector<std::string> names;
        std::string host;
        if (!m_strCursorWord.empty() && FindSchemeHandlers(m_strCursorWord, m_helperCommands, names, host) &&
            !m_helperCommands.empty()) {
            m_strPingHost = host;
            // Each item goes in directly above ID_PING_SITE, so the names appear in reverse: of
            // three, number 2 is on top and number 0 lowest. The id still carries the index, which
            // OnCommand uses to find the command. Testing before the decrement ends the loop at
            // zero without wrapping the unsigned index.
            for (size_t i = names.size(); i-- > 0;) {
                ::InsertMenuA(popup, ID_PING_SITE, MF_BYCOMMAND | MF_STRING, ID_HELPER_FIRST + i,
                              names[i].c_str());
            }
            ::InsertMenuA(popup, ID_PING_SITE, MF_BYCOMMAND | MF_SEPARATOR, 0, nullptr);
        }
    }
    // Has to come after the handler items, which use ID_PING_SITE as their insertion point.
    if (m_strPingHost.empty()) {
        ::DeleteMenu(popup, ID_PING_SITE, MF_BYCOMMAND);
    } else {
        ::InsertMenuA(popup, ID_SAVE_IMAGE, MF_BYCOMMAND | MF_SEPARATOR, 0, nullptr);
    }
    if (separatorBeforeSource)
        ::InsertMenuA(popup, ID_VIEW_PAGE_SOURCE, MF_BYCOMMAND | MF_SEPARATOR, 0, nullptr);
    if (!image) ::DeleteMenu(popup, ID_SAVE_IMAGE, MF_BYCOMMAND);
    const bool selection = viewer && viewer->HasSelection();
    if (selection || image || !viewer || !viewer->HasBackground()) {
        ::DeleteMenu(popup, ID_SAVE_BACKGROUND, MF_BYCOMMAND);
    } else {
        ::InsertMenuA(popup, ID_VIEW_PAGE_SOURCE, MF_BYCOMMAND | MF_SEPARATOR, 0, nullptr);
    }
    ::EnableMenuItem(popup, ID_VIEW_PAGE_SOURCE,
                     MF_BYCOMMAND | (doc->IsPageComplete() ? MF_ENABLED : MF_GRAYED));
    ::EnableMenuItem(popup, ID_EDIT_COPY, MF_BYCOMMAND | (selection ? MF_ENABLED : MF_GRAYED));
    ::EnableMenuItem(popup, ID_PAGE_PROPERTIES, MF_BYCOMMAND | (doc->HasPage() ? MF_ENABLED : MF_GRAYED));
    POINT screen{x, y};
    ::ClientToScreen(m_hWnd, &screen);
    ::TrackPopupMenu(popup, TPM_RIGHTBUTTON, screen.x, screen.y, 0, m_hWnd, nullptr);
    ::DestroyMenu(menu);
    // Posted and not sent: TrackPopupMenu has queued the chosen command by now, so OnPopupClosed
    // clears the properties address only after that command has run.
    PostMessage(g_nPopupClosed);
}

bool CWebView::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // With three commands the ids from ID_HELPER_FIRST to ID_HELPER_FIRST + 2 are accepted, and
    // the offset is the index into m_helperCommands. ShowContextMenu rebuilds that list for each
    // menu.
    if (!m_strCursorWord.empty() && id >= ID_HELPER_FIRST &&
        id < ID_HELPER_FIRST + static_cast<UINT>(static_cast<std::uint16_t>(m_helperCommands.size()))) {
        LaunchSchemeHandler(m_helperCommands[id - ID_HELPER_FIRST], m_strCursorWord, 1);
    }
    if (id == ID_PING_SITE && !m_strPingHost.empty()) {
        RunPingDialog(m_strPingHost);
        return true;
    }
    return CScrollView::OnCommand(wParam, lParam);
}

LRESULT CWebView::OnControlCommand(UINT, WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    // A non-zero lParam is the window of a control; menu commands carry zero there and go on to
    // OnCommand. Notifications from page controls end here even when no viewer is left to take
    // them.
    if (id >= kFirstControlId && id <= kLastControlId && lParam) {
        if (CContentViewer* viewer = Viewer()) {
            if (code == 0) viewer->OnControlCommand(static_cast<UINT>(id));
            if (code == kIndexSubmitCode) viewer->OnIndexSubmit(static_cast<UINT>(id));
        }
        return 0;
    }
    if (OnCommand(wParam, lParam)) return 0;
    return Default();
}

LRESULT CWebView::OnKeyDown(WPARAM key, LPARAM) {
    SslStirRandom(static_cast<unsigned>(key));
    // Default processing comes first and its result is returned; the scrolling is added to it.
    const LRESULT result = Default();
    const bool control = ::GetKeyState(VK_CONTROL) < 0;
    for (const auto& entry : kKeyScrolls) {
        if (entry.key != key) continue;
        OnScroll(control ? entry.withControl : entry.code, 0, true);
        ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
        // The page has moved under a mouse that may not have, so the cursor is chosen again for
        // what now lies below it.
        UpdateCursor();
        break;
    }
    return result;
}

void CWebView::UpdateCursor() {
    POINT at;
    ::GetCursorPos(&at);
    ::ScreenToClient(m_hWnd, &at);
    CContentViewer* viewer = Viewer();
    if (!viewer) return;
    const POINT scroll = GetScrollPosition();
    if (HCURSOR cursor = viewer->HitTestLink(at.x + scroll.x, at.y + scroll.y)) ::SetCursor(cursor);
}

LRESULT CWebView::OnSetCursor(WPARAM, LPARAM) {
    if (CContentViewer* viewer = Viewer()) {
        POINT at;
        ::GetCursorPos(&at);
        ::ScreenToClient(m_hWnd, &at);
        const POINT scroll = GetScrollPosition();
        if (HCURSOR cursor = viewer->HitTestLink(at.x + scroll.x, at.y + scroll.y)) {
            ::SetCursor(cursor);
            // TRUE ends the processing of the message; the default handling would put the window's
            // own cursor back.
            return TRUE;
        }
    }
    return Default();
}

LRESULT CWebView::OnSetFocus(WPARAM, LPARAM) {
    // An object active in place inside the view takes the keyboard itself.
    CWebDoc* doc = GetDocument();
    CHelperClientItem* helper = doc ? doc->m_pHelperObject : nullptr;
    if (helper && helper->IsInPlaceUiActive() && helper->InPlaceWindow()) {
        ::SetFocus(helper->InPlaceWindow());
        return 0;
    }
    return Default();
}

LRESULT CWebView::OnInitMenuPopup(WPARAM, LPARAM) {
    const LRESULT result = Default();
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    return result;
}

LRESULT CWebView::OnTimer(WPARAM id, LPARAM) {
    if (id != kDragScrollTimer) return Default();
    ::KillTimer(m_hWnd, kDragScrollTimer);
    // A Windows timer repeats until it is killed. The id is cleared before the mouse move is
    // replayed, so a StartDragScrollTimer call made during the replay sets up the next tick.
    m_nTimerId = 0;
    POINT at;
    ::GetCursorPos(&at);
    ::ScreenToClient(m_hWnd, &at);
    OnMouseMove(0, MAKELPARAM(at.x, at.y));
    return 0;
}

LRESULT CWebView::OnPaletteChange(WPARAM, LPARAM) {
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    return Default();
}

void CWebView::OnFind() {
    auto dialog = std::make_unique<CFindReplaceDialog>();
    const DWORD flags =
        (m_bSearchDown ? FR_DOWN : 0) | (m_bMatchCase ? FR_MATCHCASE : 0) | (m_bWholeWord ? FR_WHOLEWORD : 0);
    if (!dialog->Create(true, m_strFindText, flags, this)) return;  // the window stays enabled
    // Ownership is given up only once the dialog window exists; when Create fails, the unique_ptr
    // frees the dialog.
    m_pFindDialog = dialog.release();
    CWnd* frame = GetParentFrame();
    // The dialog behaves as a modal one: its owner waits until it closes.
    if (frame) ::EnableWindow(frame->m_hWnd, FALSE);
    ::EnableWindow(m_pFindDialog->m_hWnd, TRUE);
}

LRESULT CWebView::OnFindReplace(WPARAM, LPARAM lParam) {
    CFindReplaceDialog* dialog = CFindReplaceDialog::GetNotifier(lParam);
    // Ignores a notice from a dialog that is no longer the current one, such as the closing notice
    // after a search has reset m_pFindDialog.
    if (!dialog || dialog != m_pFindDialog) return 0;
    // The frame is enabled before the dialog goes away. With its owner still disabled, Windows
    // could activate another program's window instead.
    if (CWnd* frame = GetParentFrame()) ::EnableWindow(frame->m_hWnd, TRUE);
    if (!dialog->IsTerminating()) {
        m_bSearchDown = dialog->SearchDown();
        m_bMatchCase = dialog->MatchCase();
        m_bWholeWord = dialog->MatchWholeWord();
        m_strFindText = dialog->GetFindString();
        // The dialog serves one search and then closes. Its text and options are copied first, and
        // OnFindNext goes on with them.
        dialog->PostMessage(WM_CLOSE);
        if (CContentViewer* viewer = Viewer()) {
            viewer->Find(FindRequest{0, m_strFindText, m_bSearchDown, m_bMatchCase, m_bWholeWord});
        }
    }
    m_pFindDialog = nullptr;
    ::SetFocus(m_hWnd);
    return 0;
}

void CWebView::OnFindNext() {
    if (CContentViewer* viewer = Viewer()) {
        // Repeats the stored search, passing 1 where OnFindReplace passes 0 for a new one.
        viewer->Find(FindRequest{1, m_strFindText, m_bSearchDown, m_bMatchCase, m_bWholeWord});
    }
}

void CWebView::OnOpenPageSource() {
    std::string path;
    if (PromptForOpenFile(path, IDS_OPEN_PAGE_SOURCE, IDS_HTML_SOURCE_FILTER, m_hWnd) != 1) return;
    auto url = std::make_unique<CUrl>(FileUrlFromPath(path));
    if (!url->IsValid()) return;
    GetDocument()->Navigate(std::move(url), false, std::string(), false);
    GetDocument()->SetPageModified(1);
}

void CWebView::OnSavePageSource() {
    CWebDoc* doc = GetDocument();
    CHttpTransfer* transfer = doc ? doc->CurrentTransfer() : nullptr;
    if (!transfer) return;
    std::string text;
    doc->GetUrlText(text);
    const size_t slash = text.rfind('/');
    std::string path = slash == std::string::npos ? text : text.substr(slash + 1);
    if (PromptForSaveFile(true, path, IDS_SAVE_PAGE_SOURCE, IDS_HTML_SOURCE_FILTER, m_hWnd) != 1) return;
    // The dialog's message loop may have ended the page meanwhile.
    doc = GetDocument();
    transfer = doc ? doc->CurrentTransfer() : nullptr;
    if (transfer) transfer->SaveBodyToFile(path);
}

void CWebView::OnStop() {
    CWebDoc* doc = GetDocument();
    if (!doc) return;
    doc->SetStopped(true);
    // A pending load is stopped first and the shown page is left to go on; a second Stop then
    // reaches that page. Stop has to precede AbortPendingTransfer, which releases the transfer.
    if (CHttpTransfer* pending = doc->PendingTransfer()) {
        pending->Stop();
        doc->AbortPendingTransfer();
    } else if (CHttpTransfer* current = doc->CurrentTransfer()) {
        current->Stop();
    }
}

// Replays the click by posting a button release without Shift, so OnLButtonUp opens the link in
// this window. m_ptClick is a page position and PagePoint adds the scroll offset again, so it is
// taken off here: 700 on a page scrolled by 500 is posted as 200.
void CWebView::OnConnect() {
    const POINT scroll = GetScrollPosition();
    PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(m_ptClick.x - scroll.x, m_ptClick.y - scroll.y));
}

void CWebView::OnSeparateConnect() {
    CContentViewer* viewer = Viewer();
    if (!viewer) return;
    std::unique_ptr<CUrl> link(viewer->OnLButtonUp(m_ptClick.x, m_ptClick.y, 0));
    if (!link || !link->IsValid()) return;
    std::vector<std::string> commands, names;
    std::string host;
    // Starts the last command of the list, the one that the context menu shows on top. Without a
    // handler for the scheme nothing happens.
    if (FindSchemeHandlers(link->GetText(), commands, names, host) && !commands.empty()) {
        LaunchSchemeHandler(commands.back(), link->GetText(), 1);
    }
}

void CWebView::OnSaveLinkedPage() {
    CContentViewer* viewer = Viewer();
    if (!viewer) return;
    // ShowContextMenu did not keep the link it found, so it is looked up again at the remembered
    // point.
    std::unique_ptr<CUrl> link(viewer->OnLButtonUp(m_ptClick.x, m_ptClick.y, 0));
    if (link) GetDocument()->Navigate(std::move(link), false, std::string(), true);
}

void CWebView::OnSaveImage() {
    if (CContentViewer* viewer = Viewer()) viewer->SaveToDisk(m_ptClick.x, m_ptClick.y, 0);
}

void CWebView::OnSaveBackground() {
    if (CContentViewer* viewer = Viewer()) viewer->SaveToDisk(m_ptClick.x, m_ptClick.y, 1);
}

LRESULT CWebView::OnPopupClosed(WPARAM, LPARAM) {
    if (CWebDoc* doc = GetDocument()) doc->m_strPropertiesUrl.clear();
    return 0;
}

LRESULT CWebView::OnRefreshStatusBar(WPARAM, LPARAM) {
    // A picture's worker has ended. Its page takes the end here rather than when it next paints
    // (a picture below the window is not painted), and the Stop and Print states follow once this
    // message is handled, which a change made inside a paint would not bring about.
    CWebDoc* doc = GetDocument();
    if (!doc) return 0;
    if (CHttpTransfer* pending = doc->PendingTransfer(); pending && pending->GetViewer())
        pending->GetViewer()->TakeFinishedObjects();
    if (CHttpTransfer* current = doc->CurrentTransfer(); current && current->GetViewer())
        current->GetViewer()->TakeFinishedObjects();
    if (doc->CurrentTransfer()) doc->CurrentTransfer()->SetStatus(3, false);
    return 0;
}

LRESULT CWebView::OnColorChange(WPARAM, LPARAM) {
    if (CContentViewer* viewer = Viewer()) {
        // The settings are read again before the page is invalidated, so that the repaint uses the
        // new colours. Without a page, the window's own invalidation is enough to bring in the new
        // background.
        viewer->ReloadSettings();
        viewer->Invalidate();
    }
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    return 0;
}
