// Print preview: the view prints its pages into a bitmap of a letter-sized sheet at screen
// resolution, shown scaled in a window of its own with page and close buttons.
#include <memory>

#include "framework/docview.h"

namespace {

// These values are both the child control ids of the buttons and the command ids that OnCommand
// switches on.
enum : UINT { kCmdPrint = 1, kCmdPrevious = 2, kCmdNext = 3, kCmdClose = 4 };
// Hundredths of an inch, so the sheet is 8.5 by 11 inches.
constexpr int kSheetWidthInches100 = 850, kSheetHeightInches100 = 1100;
// Client pixels kept free at the top. The buttons start at y 5 and are 24 high, so they end at 29,
// above the page.
constexpr int kButtonBand = 34;

// Keeps one rendered page at a time in m_bitmap: paging renders again, while resizing only
// rescales the stored bitmap. Must be allocated with new, because PostNcDestroy deletes the
// object.
class CPreviewWnd : public CWnd {
public:
    explicit CPreviewWnd(CView* view) : m_pView(view) {
        m_messages.On(WM_PAINT, this, &CPreviewWnd::OnPaint);
        m_messages.On(WM_SIZE, this, &CPreviewWnd::OnSize);
        m_messages.On(WM_CLOSE, this, &CPreviewWnd::OnClose);
        m_messages.On(WM_KEYDOWN, this, &CPreviewWnd::OnKeyDown);
    }

    // Can fail before a window exists or after the view refuses to prepare; the caller tells the
    // two apart by m_hWnd. The owner is disabled only once both steps have succeeded, so a failed
    // open leaves it usable.
    bool Open(HWND owner) {
        WindowDC screen;
        const int dpiX = ::GetDeviceCaps(screen, LOGPIXELSX), dpiY = ::GetDeviceCaps(screen, LOGPIXELSY);
        // Multiplying before dividing keeps the precision: at 96 dpi the sheet is 816 by 1056
        // pixels.
        m_sheet = {kSheetWidthInches100 * dpiX / 100, kSheetHeightInches100 * dpiY / 100};
        RECT area;
        ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
        if (!CreateEx(0,
                      FrameworkWindowClass(CS_HREDRAW | CS_VREDRAW,
                                           reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1)),
                      "Print Preview", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, area.left + 40, area.top + 20,
                      640, area.bottom - area.top - 40, owner, nullptr)) {
            return false;
        }
        const struct {
            UINT id;
            const char* text;
        } buttons[] = {{kCmdPrint, "&Print..."},
                       {kCmdPrevious, "P&revious Page"},
                       {kCmdNext, "&Next Page"},
                       {kCmdClose, "&Close"}};
        int x = 6;
        for (const auto& button : buttons) {
            ::CreateWindowExA(0, "BUTTON", button.text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, x,
                              5, 100, 24, m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(button.id)),
                              ::GetModuleHandleA(nullptr), nullptr);
            x += 106;
        }
        HFONT font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
        SendMessageToDescendants(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        // Must be set before OnPreparePrinting, since DoPreparePrinting skips the print dialog
        // when it sees this flag.
        m_info.m_bPreview = true;
        if (!m_pView->OnPreparePrinting(&m_info)) return false;
        Render();
        if (owner) ::EnableWindow(owner, FALSE);
        m_owner = owner;
        ::ShowWindow(m_hWnd, SW_SHOW);
        return true;
    }

    bool OnCommand(WPARAM wParam, LPARAM) override {
        switch (LOWORD(wParam)) {
            case kCmdPrint: {
                // Close destroys the window and with it this object, so the view pointer is copied
                // to a local first. Closing also enables the owner again before the print dialog
                // appears.
                CView* view = m_pView;
                Close();
                view->OnFilePrint();
                return true;
            }
            case kCmdPrevious:
                if (m_page > 1) {
                    --m_page;
                    Render();
                }
                return true;
            case kCmdNext:
                if (m_hasNext) {
                    ++m_page;
                    Render();
                }
                return true;
            case kCmdClose: Close(); return true;
        }
        return false;
    }

protected:
    void PostNcDestroy() override { delete this; }

private:
    // Begins a print job into the sheet bitmap, runs it up to the page shown, and ends it.
    void Render() {
        WindowDC screen;
        MemoryDC dc(screen);
        // Made compatible with the screen, not with the memory DC, whose initial bitmap is
        // monochrome and would give a page without colour.
        m_bitmap.Reset(::CreateCompatibleBitmap(screen, m_sheet.cx, m_sheet.cy));
        SelectScope select(dc, m_bitmap);
        RECT sheet{0, 0, m_sheet.cx, m_sheet.cy};
        ::FillRect(dc, &sheet, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
        // Valid only during this call: dc dies on return, so the handle is cleared again below.
        m_info.m_hTargetDC = dc;
        m_pView->OnBeginPrinting(dc, &m_info);
        m_info.m_nCurPage = static_cast<UINT>(m_page);
        m_info.m_rectDraw = sheet;
        m_pView->RenderPreviewPage(dc, m_info);
        // Asks the view about the following page without drawing it. With the default OnPrepareDC
        // and no page count, page 2 gets a false m_bContinuePrinting, so Next is disabled on page
        // 1. This runs before OnEndPrinting, while whatever the view set up in OnBeginPrinting is
        // still available.
        CPrintInfo probe;
        probe.m_bPreview = true;
        probe.m_pd = m_info.m_pd;
        // The copy must not carry the DC, or the probe's destructor would delete a handle that
        // m_info also holds.
        probe.m_pd.hDC = nullptr;
        probe.m_nCurPage = static_cast<UINT>(m_page + 1);
        m_pView->OnPrepareDC(dc, &probe);
        m_hasNext = probe.m_bContinuePrinting && probe.m_nCurPage <= probe.GetMaxPage();
        m_pView->OnEndPrinting(dc, &m_info);
        m_info.m_hTargetDC = nullptr;
        ::EnableWindow(::GetDlgItem(m_hWnd, kCmdPrevious), m_page > 1);
        ::EnableWindow(::GetDlgItem(m_hWnd, kCmdNext), m_hasNext);
        ::InvalidateRect(m_hWnd, nullptr, TRUE);
    }

    LRESULT OnPaint(WPARAM, LPARAM) {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(m_hWnd, &ps);
        RECT client;
        ::GetClientRect(m_hWnd, &client);
        const int availableW = client.right - 20, availableH = client.bottom - kButtonBand - 20;
        if (m_bitmap && availableW > 0 && availableH > 0) {
            // Fits the width first, then the height if the page would be too tall. For a client
            // area of 640 by 700 and a sheet of 816 by 1056, width 620 needs height 802, but only
            // 646 is available, so the page becomes 499 by 646.
            int w = availableW, h = static_cast<int>(static_cast<long long>(w) * m_sheet.cy / m_sheet.cx);
            if (h > availableH) {
                h = availableH;
                w = static_cast<int>(static_cast<long long>(h) * m_sheet.cx / m_sheet.cy);
            }
            const int x = (client.right - w) / 2, y = kButtonBand + 10;
            MemoryDC source(dc);
            SelectScope select(source, m_bitmap);
            ::SetStretchBltMode(dc, HALFTONE);
            ::StretchBlt(dc, x, y, w, h, source, 0, 0, m_sheet.cx, m_sheet.cy, SRCCOPY);
            RECT shadow{x + w, y + 4, x + w + 4, y + h + 4};
            ::FillRect(dc, &shadow, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
        }
        ::EndPaint(m_hWnd, &ps);
        return 0;
    }
    LRESULT OnSize(WPARAM, LPARAM) {
        ::InvalidateRect(m_hWnd, nullptr, TRUE);
        return 0;
    }
    LRESULT OnKeyDown(WPARAM key, LPARAM) {
        if (key == VK_ESCAPE) Close();
        // Goes through OnCommand so that the keys obey the same first and last page limits as the
        // buttons.
        if (key == VK_NEXT) OnCommand(kCmdNext, 0);
        if (key == VK_PRIOR) OnCommand(kCmdPrevious, 0);
        return 0;
    }
    LRESULT OnClose(WPARAM, LPARAM) {
        Close();
        return 0;
    }
    // Members must not be touched after this returns, because the object may already be deleted.
    void Close() {
        // The owner is enabled before the window goes away; a disabled owner could not take the
        // activation, and Windows might bring another program forward.
        if (m_owner) {
            ::EnableWindow(m_owner, TRUE);
            ::SetActiveWindow(m_owner);
        }
        m_owner = nullptr;
        DestroyWindow();
    }

    CView* m_pView;
    CPrintInfo m_info;
    CBitmap m_bitmap;
    SIZE m_sheet{};
    int m_page = 1;
    bool m_hasNext = false;
    HWND m_owner = nullptr;
};

}  // namespace

void CView::OnFilePrintPreview() {
    auto preview = std::make_unique<CPreviewWnd>(this);
    CWnd* frame = GetParentFrame();
    if (preview->Open(frame ? frame->m_hWnd : nullptr)) {
        preview.release();  // the window owns the object now
    } else if (preview->m_hWnd) {
        // The window exists but preparing failed. Ownership is released first because destroying
        // the window deletes the object; with no window, the unique_ptr deletes it instead.
        preview.release()->DestroyWindow();
    }
}
