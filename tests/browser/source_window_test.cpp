// The page-source window's text view on screen: colours from the line parser, Select All and Copy,
// Invert Selection's rule, and Find through the system's find dialog.
#include <gtest/gtest.h>

#include <windows.h>
#include <ole2.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "clipboard_text.h"
#include "dialog_watcher.h"
#include "menu_driver.h"
#include "net/scheme_builder.h"
#include "net/scheme_registry.h"
#include "ping/icmp_library.h"
#include "registry_key.h"
#include "source/source_window.h"
#include "temp_dir.h"
#include "utilities.h"
#include "source/text_view.h"
#include "web_view.h"
#include "window_shot.h"

namespace {

using lktest::ClipboardText;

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

// ---- the words of the text and the programs registered for them

std::string DosPath(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path.size() > 1 && path[1] == ':' ? path : "Z:" + path;
}
const std::string kHandler = DosPath(std::string(LK_PEER_DIR) + "/scheme_handler.exe");

// The arguments that the recording handler program was started with, once it has written them.
class HandlerRun {
public:
    HandlerRun() : m_path(m_folder / "record.txt") {
        ::SetEnvironmentVariableA("LK_SCHEME_HANDLER_RECORD", m_path.c_str());
    }
    std::optional<std::vector<std::string>> Arguments(int timeoutMs = 15000) {
        for (int waited = 0; ::GetFileAttributesA(m_path.c_str()) == INVALID_FILE_ATTRIBUTES; waited += 20) {
            if (waited >= timeoutMs) return std::nullopt;
            ::Sleep(20);
        }
        std::ifstream in(m_path);
        std::vector<std::string> arguments;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("arg=", 0) == 0) arguments.push_back(line.substr(4));
        in.close();
        ::DeleteFileA(m_path.c_str());
        return arguments;
    }

private:
    lktest::TempDir m_folder;
    std::string m_path;
};

constexpr UINT kPingCommand = 40100;
constexpr UINT kFirstHandler = 40000;

class SourceWordMenus : public SourceWindowTest {
protected:
    void SetUp() override {
        g_strCompanyName = "Vorlane";
        g_strProductName = "Wavefarer";
        // Two programs tie for a dotted address, which names a host; a third alone takes "zz-" words.
        for (const char* name : {"alpha", "beta"}) {
            CSchemeBuilder builder;
            builder.AddWildcard('#', 1, -1, {"0-9"});
            builder.AddCommand(std::string("Open With ") + name);
            builder.AddFilter(1, "#.#.#.#", "#.#.#.#");
            builder.WriteToRegistry(std::string("Test.") + name, "\"" + kHandler + "\" " + name, false);
        }
        CSchemeBuilder gamma;
        gamma.AddWildcard('*', 1, -1, {"a-z"});
        gamma.AddCommand("Open With gamma");
        gamma.AddFilter(1, "zz-*");
        gamma.WriteToRegistry("Test.gamma", "\"" + kHandler + "\" gamma", false);
        // The Ping Site dialog and the menu texts come from the resource library.
        ResInst = ::LoadLibraryA((std::string(LK_BIN_DIR) + "\\RESPACK.dll").c_str());
        ASSERT_TRUE(ResInst);
        LoadIcmpLibrary();
        SourceWindowTest::SetUp();
        m_view->Write("ping 127.0.0.1 now\r\nplay zz-top here\r\nnothing matches\r\n");
        ::InvalidateRect(m_view->m_hWnd, nullptr, TRUE);
        Pump();
    }
    void TearDown() override {
        SourceWindowTest::TearDown();
        ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vorlane");
        FreeIcmpLibrary();
        if (ResInst) ::FreeLibrary(ResInst);
        ResInst = nullptr;
    }
    // The middle of the cell at (column, row) in the view's client area.
    LPARAM At(int column, int row) const {
        const SIZE cell = m_view->CellSize();
        return MAKELPARAM(column * cell.cx + cell.cx / 2, row * cell.cy + cell.cy / 2);
    }
    static int Find(const std::vector<lktest::MenuEntry>& entries, UINT id) {
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].id == id) return static_cast<int>(i);
        return -1;
    }
};

// Line 0 is the view's own first line end; the words are on lines 1 to 3.
TEST_F(SourceWordMenus, DoubleClickLaunchesOrOffersTheWordsPrograms) {
    {
        // One program for the word: it starts at once.
        HandlerRun run;
        m_view->SendMessage(WM_LBUTTONDBLCLK, 0, At(7, 2));
        Pump();
        EXPECT_EQ(run.Arguments(), (std::vector<std::string>{"gamma", "zz-top"}));
    }
    {
        // Two that tie: a menu of both, and the one picked starts.
        HandlerRun run;
        lktest::MenuPicker picker([](const std::vector<lktest::MenuEntry>& entries) {
            return lktest::FindEntry(entries, "Open With beta");
        });
        m_view->SendMessage(WM_LBUTTONDBLCLK, 0, At(8, 1));
        Pump();
        ASSERT_TRUE(picker.WasShown());
        EXPECT_EQ(picker.Seen().size(), 2u);
        EXPECT_EQ(run.Arguments(), (std::vector<std::string>{"beta", "127.0.0.1"}));
    }
    {
        // None: nothing starts and no menu shows.
        HandlerRun run;
        m_view->SendMessage(WM_LBUTTONDBLCLK, 0, At(2, 3));
        Pump();
        EXPECT_EQ(lktest::FindOwnPopupMenu(), nullptr);
        EXPECT_FALSE(run.Arguments(1500));
    }
}

TEST_F(SourceWordMenus, RightClickOffersPingTheProgramsAndCopy) {
    // On the address: Ping, a separator, both programs, a separator and Copy; Ping opens the Ping
    // Site tool for the address.
    std::vector<lktest::MenuEntry> seen;
    {
        lktest::MenuPicker picker([&](const std::vector<lktest::MenuEntry>& entries) {
            seen = entries;
            return Find(entries, kPingCommand);
        });
        lktest::Watcher watcher([](const lktest::Shown&) { return IDCANCEL; });
        m_view->SendMessage(WM_RBUTTONUP, 0, At(8, 1));
        Pump();
        ASSERT_TRUE(picker.WasShown());
        EXPECT_EQ(watcher.Seen().caption, "Ping 127.0.0.1");
    }
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0].id, kPingCommand);
    EXPECT_TRUE(seen[1].separator);
    EXPECT_EQ(seen[2].id, kFirstHandler + 1);
    EXPECT_EQ(seen[3].id, kFirstHandler);
    EXPECT_TRUE(seen[4].separator);
    EXPECT_EQ(seen[5].id, static_cast<UINT>(ID_EDIT_COPY));
    EXPECT_FALSE(seen[2].isDefault || seen[3].isDefault);

    // On a word that one program takes: no Ping, the program as the default item, and picking it
    // starts it with the word.
    {
        HandlerRun run;
        lktest::MenuPicker picker([&](const std::vector<lktest::MenuEntry>& entries) {
            seen = entries;
            return Find(entries, kFirstHandler);
        });
        m_view->SendMessage(WM_RBUTTONUP, 0, At(7, 2));
        Pump();
        ASSERT_TRUE(picker.WasShown());
        EXPECT_EQ(run.Arguments(), (std::vector<std::string>{"gamma", "zz-top"}));
    }
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].id, kFirstHandler);
    EXPECT_TRUE(seen[0].isDefault);
    EXPECT_TRUE(seen[1].separator);
    EXPECT_EQ(seen[2].id, static_cast<UINT>(ID_EDIT_COPY));

    // Copy from the menu takes the word under the mouse, and the selection from before comes back.
    m_view->SetSelection({0, 3, 4, 3});
    {
        lktest::MenuPicker picker([](const std::vector<lktest::MenuEntry>& entries) {
            return static_cast<int>(entries.size()) - 1;
        });
        m_view->SendMessage(WM_RBUTTONUP, 0, At(2, 2));
        Pump();
        ASSERT_TRUE(picker.WasShown());
    }
    EXPECT_EQ(ClipboardText(), "play");
    EXPECT_EQ(std::string(m_view->Model().SelectedText()), "noth");
}

}  // namespace
