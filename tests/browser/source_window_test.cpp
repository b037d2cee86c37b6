// The page-source window's text view on screen: colours from the line parser, Select All and Copy,
// Invert Selection's rule, and Find through the system's find dialog.
#include <gtest/gtest.h>

#include <windows.h>
#include <ole2.h>

#include <cstdint>
#include <string>
#include <vector>

#include "source/source_window.h"
#include "source/text_view.h"
#include "web_view.h"
#include "window_shot.h"

namespace {

void Pump() {
    MSG msg{};
    for (int i = 0; i < 50; ++i) {
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        ::Sleep(10);
    }
}

std::string ClipboardText() {
    std::string text;
    if (!::OpenClipboard(nullptr)) return text;
    if (HANDLE data = ::GetClipboardData(CF_TEXT)) {
        if (const char* bytes = static_cast<const char*>(::GlobalLock(data))) text = bytes;
        ::GlobalUnlock(data);
    }
    ::CloseClipboard();
    return text;
}

std::vector<std::uint32_t> Pixels(HWND window, int& width, int& height) {
    RECT client{};
    ::GetClientRect(window, &client);
    width = client.right;
    height = client.bottom;
    HDC screen = ::GetDC(window);
    HDC memory = ::CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    ::GdiFlush();
    std::vector<std::uint32_t> pixels(static_cast<const std::uint32_t*>(bits),
                                      static_cast<const std::uint32_t*>(bits) + width * height);
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(window, screen);
    return pixels;
}

std::uint32_t AsPixel(COLORREF colour) {
    return (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
}

constexpr UINT kFindNext = 57640;
constexpr int kFindTextEdit = 1152;  // the find dialog's text field

// The find dialogs that this thread has open.
std::vector<HWND> FindDialogs() {
    std::vector<HWND> found;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL {
            char name[16] = {};
            ::GetClassNameA(window, name, sizeof name);
            if (std::string(name) == "#32770" && ::GetDlgItem(window, kFindTextEdit))
                reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// The find dialog, once it shows.
HWND FindDialog() {
    for (int i = 0; i < 100; ++i) {
        Pump();
        if (const auto dialogs = FindDialogs(); !dialogs.empty()) return dialogs.front();
    }
    return nullptr;
}

class SourceWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Copy hands the clipboard an OLE data source, as in the program.
        ::OleInitialize(nullptr);
        RegisterViewGlobals();
        m_window = OpenSourceWindow(nullptr);
        ASSERT_NE(m_window, nullptr);
        m_view = m_window->View();
        ASSERT_NE(m_view, nullptr);
        ::MoveWindow(m_window->m_hWnd, 0, 0, 640, 300, TRUE);
        Pump();
    }
    void TearDown() override {
        if (m_window && ::IsWindow(m_window->m_hWnd)) m_window->DestroyWindow();
        ::OleUninitialize();
    }
    SourceWindow* m_window = nullptr;
    CTextView* m_view = nullptr;
};

TEST_F(SourceWindowTest, ColoursCopyAndFind) {
    m_view->Write(
        "HTTP/1.0 200 OK\r\nplain \x1b[1;31mbright red\x1b[0m plain\r\n<html>cat catalog</html>\r\n");
    ::InvalidateRect(m_view->m_hWnd, nullptr, TRUE);
    Pump();
    // Fill's own line end comes first, then the three lines.
    ASSERT_EQ(m_view->Model().LineCount(), 4u);
    EXPECT_EQ(m_view->Model().LineText(2), "plain bright red plain");

    int width = 0, height = 0;
    const auto pixels = Pixels(m_view->m_hWnd, width, height);
    lktest::SaveShot("source_window", Pixels(m_window->m_hWnd, width, height), width, height);
    const SIZE cell = m_view->CellSize();
    // The background behind "bright red" on line 3 is black, the letters light red.
    bool sawRed = false, sawGrey = false;
    for (int y = 2 * cell.cy; y < 3 * cell.cy && y < height; ++y) {
        for (int x = 6 * cell.cx; x < 16 * cell.cx && x < width; ++x) {
            sawRed |= pixels[y * width + x] == AsPixel(CTextView::kPalette[9]);
        }
        for (int x = 0; x < 5 * cell.cx && x < width; ++x) {
            sawGrey |= pixels[y * width + x] == AsPixel(CTextView::kPalette[7]);
        }
    }
    EXPECT_TRUE(sawRed);
    EXPECT_TRUE(sawGrey);

    m_view->SendMessage(WM_COMMAND, ID_EDIT_SELECT_ALL);
    m_view->SendMessage(WM_COMMAND, ID_EDIT_COPY);
    EXPECT_EQ(ClipboardText(), std::string(m_view->Model().SelectedText()));
    EXPECT_NE(ClipboardText().find("plain bright red plain"), std::string::npos);

    // A block in the middle cannot be inverted.
    m_view->SetSelection({2, 1, 4, 2});
    EXPECT_FALSE(IsCommandEnabled(m_view, 57697));
    m_view->SetSelection({});
    EXPECT_TRUE(IsCommandEnabled(m_view, 57697));

    // Find asks in the system's find dialog; its answer selects the match, and Copy takes it.
    EXPECT_FALSE(IsCommandEnabled(m_view, kFindNext));
    m_view->SendMessage(WM_COMMAND, ID_EDIT_FIND);
    HWND find = FindDialog();
    ASSERT_NE(find, nullptr);
    // Asked again while it is open, the same dialog stays the only one.
    m_view->SendMessage(WM_COMMAND, ID_EDIT_FIND);
    Pump();
    EXPECT_EQ(FindDialogs().size(), 1u);
    ::SetDlgItemTextA(find, kFindTextEdit, "CATALOG");
    ::SendMessageA(::GetDlgItem(find, IDOK), BM_CLICK, 0, 0);
    Pump();
    EXPECT_FALSE(::IsWindow(find));
    const auto& word = m_view->Model().Word();
    ASSERT_TRUE(word.has_value());
    EXPECT_EQ(word->line, 3u);
    EXPECT_EQ(word->offset, 10u);
    EXPECT_EQ(word->length, 7u);
    EXPECT_TRUE(IsCommandEnabled(m_view, kFindNext));
    m_view->SendMessage(WM_COMMAND, ID_EDIT_COPY);
    EXPECT_EQ(ClipboardText(), "catalog");
}

}  // namespace
