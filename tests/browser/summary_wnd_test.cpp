// The report list and the transfer summary window as windows: where the window opens, the rows it
// shows and their marks, and open, rename, delete, drag and the menus driven as a user drives them.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <ole2.h>
#include <shellapi.h>

#include <memory>
#include <string>
#include <vector>

#include "dialog_watcher.h"
#include "file_ui/report_list.h"
#include "file_ui/summary_wnd.h"
#include "file_ui_fixture.h"
#include "menu_driver.h"
#include "window_shot.h"
#include "web_doc.h"

namespace {

using lktest::Exists;
using lktest::FileUiTest;
using lktest::MenuPicker;
using lktest::PumpUntil;

// The tests send window messages directly to live windows, then read the outcome back from list
// rows, files, saved settings and drawn pixels. WindowTest supplies an application object and a
// visible main frame. The summary tests call Open() first, because helpers such as List, Select
// and RightClick go through the m_summary it sets, while ReportList places a list straight into
// the frame. Menus and message boxes hold up the call that raises them, so a picker or watcher has
// to exist before the message is sent. The two constants fix the frame's corner, from which the
// summary window's expected position is worked out.
constexpr int kMainLeft = 100, kMainTop = 100;

// A plain frame as the program's main window; it passes owner drawing on to its lists and keeps
// the right clicks and menu requests it hears.
class CMainFrame : public CFrameWnd {
public:
    CMainFrame() {
        // WM_DRAWITEM and WM_MEASUREITEM are neighbouring message numbers, so the range holds just
        // these two, lower one first.
        m_messages.OnRange(WM_DRAWITEM, WM_MEASUREITEM, this, &CMainFrame::OnOwnerDraw);
        m_messages.On(WM_RBUTTONUP, this, &CMainFrame::OnRButtonUp);
        m_messages.On(WM_CONTEXTMENU, this, &CMainFrame::OnContextMenu);
    }
    std::vector<POINT> m_rightClicks;
    int m_menuRequests = 0;

private:
    // Windows sends owner-draw messages to a control's parent, so the list can draw its rows only
    // if the frame hands them back. The result starts at 0, which is the answer if the reflection
    // sets nothing.
    LRESULT OnOwnerDraw(UINT message, WPARAM wParam, LPARAM lParam) {
        LRESULT result = 0;
        ReflectOwnerDraw(m_hWnd, message, wParam, lParam, &result);
        return result;
    }
    LRESULT OnRButtonUp(WPARAM, LPARAM lParam) {
        // The casts to short keep the sign: a point one pixel left of the client area arrives as
        // 0xFFFF and must read as -1, not 65535.
        m_rightClicks.push_back({static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        return 0;
    }
    // Only the number of requests is kept; the position is ignored, since the tests take it from
    // the right click.
    LRESULT OnContextMenu(WPARAM, LPARAM) {
        ++m_menuRequests;
        return 0;
    }
};

// What a window shows, as 0x00RRGGBB pixels, drawn through WM_PRINT into memory.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    // Pixels lie row after row from the top: in a picture 500 wide, (3, 2) is index 1003. There is
    // no bounds check, so callers must stay within width and height.
    std::uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};
// Asks the window to paint itself and its children into a bitmap, so what covers it on screen does
// not matter. The size is that of the client area, and coordinates in the picture are therefore
// client coordinates.
Picture Capture(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    Picture picture;
    picture.width = client.right;
    picture.height = client.bottom;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = picture.width;
    // A negative height makes the bitmap top-down, so the first row in memory is the top one, as
    // Picture::At expects.
    info.bmiHeader.biHeight = -picture.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    SendMessageA(window, WM_PRINT, reinterpret_cast<WPARAM>(memory),
                 PRF_CLIENT | PRF_CHILDREN | PRF_ERASEBKGND);
    // GDI may batch drawing calls; they must be finished before the bitmap's memory is read
    // directly.
    GdiFlush();
    const auto* data = static_cast<const std::uint32_t*>(bits);
    // At 32 bits a pixel the rows have no padding, so the whole picture is one run of width *
    // height values.
    picture.pixels.assign(data, data + picture.width * picture.height);
    // The top byte of a 32-bit BI_RGB pixel carries no colour. Clearing it lets pixels be compared
    // directly with Rgb().
    for (auto& p : picture.pixels) p &= 0xFFFFFF;
    // The bitmap has to be out of the device context before it is deleted.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return picture;
}
// A COLORREF holds red in its lowest byte and a bitmap pixel holds it in the third, so the two
// outer bytes swap: RGB(200, 0, 0) is 0x0000C8 and becomes 0xC80000.
std::uint32_t Rgb(COLORREF c) {
    return (static_cast<std::uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

// Base fixture for both groups of tests. Derived fixtures run its SetUp before their own and its
// TearDown after their own, because their windows depend on the frame made here.
class WindowTest : public FileUiTest {
protected:
    void SetUp() override {
        FileUiTest::SetUp();
        m_app = std::make_unique<CWinApp>("SummaryTest");
        m_app->SetRegistryKey("LkTest");
        // Clears settings kept from an earlier run; a stored window position would otherwise upset
        // the test that expects the default one.
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\LkTest");
        m_main = new CMainFrame;
        ASSERT_TRUE(m_main->CreateEx(0, nullptr, "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, kMainLeft,
                                     kMainTop, 640, 480, nullptr, nullptr));
        m_app->m_pMainWnd = m_main;
    }
    void TearDown() override {
        // A test may have closed the window already, so the saved handle is asked rather than the
        // object, which may no longer be usable.
        if (m_summary && IsWindow(m_summaryWindow)) DestroyWindow(m_summaryWindow);
        // The main frame's end would end the message loop: it is no main window by then.
        m_app->m_pMainWnd = nullptr;
        if (m_main->m_hWnd) m_main->DestroyWindow();
        m_app.reset();
        FileUiTest::TearDown();
    }
    // Opens the window for m_doc and remembers both object and handle. It can be called again
    // after the window was closed, and returns null if no window came up.
    CSummaryWnd* Open() {
        m_summary = CSummaryWnd::ForDocument(&m_doc);
        m_summaryWindow = m_summary ? m_summary->m_hWnd : nullptr;
        // The condition is never true, so this handles messages for the full 100 ms and lets the
        // new window settle.
        PumpUntil([] { return false; }, 100);
        return m_summary;
    }
    HWND List() const { return m_summary->List().m_hWnd; }
    // The centre of a row's first text, in the list's coordinates.
    POINT RowText(int row) const {
        RECT rect{};
        ListView_GetItemRect(List(), row, &rect, LVIR_BOUNDS);
        // The point is 29 pixels from the row's left edge, beyond the 16 pixels that the mark test
        // scans for the icon, and halfway down the row.
        return {rect.left + 17 + 12, (rect.top + rect.bottom) / 2};
    }
    // Makes the selection exactly the given rows. Index -1 addresses every item, which clears the
    // old state first; the first row given also gets the focus. An empty list leaves nothing
    // selected or focused.
    void Select(const std::vector<int>& rows) {
        ListView_SetItemState(List(), -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        for (const int row : rows) ListView_SetItemState(List(), row, LVIS_SELECTED, LVIS_SELECTED);
        if (!rows.empty()) ListView_SetItemState(List(), rows.front(), LVIS_FOCUSED, LVIS_FOCUSED);
    }
    // Right-clicks a row as the list reports it: the parent hears at the point.
    void RightClick(int row) {
        POINT at = RowText(row);
        // RowText gives list coordinates, but the message goes to the parent, which expects its
        // own client coordinates.
        MapWindowPoints(List(), m_summaryWindow, &at, 1);
        SendMessageA(m_summaryWindow, WM_RBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    }
    int Count() const { return m_summary->RowCount(); }

    std::unique_ptr<CWinApp> m_app;
    CMainFrame* m_main = nullptr;
    // As a member, the document outlives the summary window, which TearDown destroys before
    // members are released.
    CWebDoc m_doc;
    CSummaryWnd* m_summary = nullptr;
    // Kept apart from m_summary so that IsWindow can still be asked after the window has gone.
    HWND m_summaryWindow = nullptr;
};

class SummaryWindow : public WindowTest {};

TEST_F(SummaryWindow, OpensBesideTheMainWindowAndInsideTheDesktop) {
    ASSERT_TRUE(Open());
    RECT rect{};
    GetWindowRect(m_summaryWindow, &rect);
    EXPECT_EQ(rect.left, kMainLeft + 50);
    EXPECT_EQ(rect.top, kMainTop + 50);
    EXPECT_EQ(rect.bottom - rect.top, 200);
    // Closing it keeps its place, relative to the main window, for the next one.
    MoveWindow(m_summaryWindow, kMainLeft + 70, kMainTop + 80, 400, 300, TRUE);
    // SendMessage returns only after the close is handled, so the checks that follow need no
    // pumping.
    SendMessageA(m_summaryWindow, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(m_summaryWindow));
    EXPECT_EQ(m_doc.SummaryWindow(), nullptr);
    EXPECT_EQ(m_app->GetProfileInt("SummaryWindow", "XPos", 0), 70);
    EXPECT_EQ(m_app->GetProfileInt("SummaryWindow", "YPos", 0), 80);
    EXPECT_EQ(m_app->GetProfileInt("SummaryWindow", "Width", 0), 400);
    EXPECT_EQ(m_app->GetProfileInt("SummaryWindow", "Height", 0), 300);

    // A stored position far off the screen is pulled back until 10 pixels remain visible: on a
    // screen 1920 wide, the left edge lands at 1910.
    m_app->WriteProfileInt("SummaryWindow", "XPos", 100000);
    ASSERT_TRUE(Open());
    GetWindowRect(m_summaryWindow, &rect);
    EXPECT_EQ(rect.left, GetSystemMetrics(SM_CXSCREEN) - 10);
}

TEST_F(SummaryWindow, AWindowAndItsDocumentForgetEachOtherWhicheverGoesFirst) {
    // The window goes first: its document no longer names it, another document keeps its own.
    CWebDoc other;
    // These windows are opened without Open(), so TearDown does not know them and the test
    // destroys each one itself.
    CSummaryWnd* mine = CSummaryWnd::ForDocument(&m_doc);
    CSummaryWnd* theirs = CSummaryWnd::ForDocument(&other);
    ASSERT_TRUE(mine && theirs);
    // A second request for the same document returns the window it already has instead of making
    // another.
    EXPECT_EQ(CSummaryWnd::ForDocument(&m_doc), mine);
    mine->DestroyWindow();
    EXPECT_EQ(m_doc.SummaryWindow(), nullptr);
    EXPECT_EQ(other.SummaryWindow(), theirs);
    // The document goes first: the window it leaves names no document.
    auto* gone = new CWebDoc;
    CSummaryWnd* orphan = CSummaryWnd::ForDocument(gone);
    ASSERT_TRUE(orphan);
    // The window outlives its document here, and must drop its pointer to it during this delete.
    delete gone;
    EXPECT_EQ(orphan->Document(), nullptr);
    EXPECT_TRUE(orphan->DestroyWindow());
    theirs->DestroyWindow();
}

TEST_F(SummaryWindow, ARowShowsTheFilesNameFolderSizeTypeAndDate) {
    ASSERT_TRUE(Open());
    const std::string path = MakeFile("x.zip", 150000);
    m_summary->AddEntry(path, 0, 1);
    // No such file exists, so this entry must add no row; the count of 1 below checks that.
    m_summary->AddEntry(m_dir / "missing.zip", 0, 1);
    ASSERT_EQ(Count(), 1);
    CReportListCtrl& list = m_summary->List();
    EXPECT_EQ(list.GetItemText(0, 0), "x.zip");
    EXPECT_EQ(list.GetItemText(0, 1), m_dir.Path());
    EXPECT_EQ(list.GetItemText(0, 2), "147 KB");  // 150000 bytes are 146.5 KB, rounded up
    // The type's wording depends on the system, so it only has to be present. The date's format
    // varies as well, so only the year is looked for.
    EXPECT_FALSE(list.GetItemText(0, 3).empty());
    SYSTEMTIME now{};
    GetLocalTime(&now);
    EXPECT_NE(list.GetItemText(0, 4).find(std::to_string(now.wYear)), std::string::npos)
        << list.GetItemText(0, 4);
    EXPECT_EQ(m_summary->RowPath(0), path);
    // The column titles come from the resource library, the size column is right-aligned.
    LVCOLUMNA column{};
    column.mask = LVCF_FMT;
    // Only the alignment bits are compared, as the format field can carry other flags.
    ASSERT_TRUE(list.GetColumn(2, column));
    EXPECT_EQ(column.fmt & LVCFMT_JUSTIFYMASK, LVCFMT_RIGHT);
}

TEST_F(SummaryWindow, UnfinishedAndInfectedFilesCarryTheirMark) {
    ASSERT_TRUE(Open());
    // Overlay 1 marks an unfinished file and takes precedence: {1, 0} gives 1, not 2. Overlay 2
    // needs a finished file whose infected value is exactly 1; a value of 2 gives no mark.
    const struct {
        int infected, completed;
        UINT overlay;
    } cases[] = {{0, 1, 0}, {0, 0, 1}, {1, 1, 2}, {1, 0, 1}, {2, 1, 0}};
    // The row count before each insertion numbers the file, giving m0.bin to m4.bin. Rows follow
    // the order of the cases, so the row number serves as the case's index below.
    for (const auto& c : cases)
        m_summary->AddEntry(MakeFile("m" + std::to_string(Count()) + ".bin"), c.infected, c.completed);
    for (int row = 0; row < Count(); ++row) {
        // The overlay index sits in bits 8 to 11 of the item state, so a masked state of 0x0200
        // shifted by 8 gives 2.
        EXPECT_EQ((ListView_GetItemState(List(), row, LVIS_OVERLAYMASK) & LVIS_OVERLAYMASK) >> 8,
                  cases[row].overlay)
            << row;
    }
    // The marks are drawn: the infected row shows the red of its mark, the clean row does not.
    Select({});
    SetFocus(nullptr);
    const Picture picture = Capture(List());
    lktest::SaveShot("summary_marks", picture.pixels, picture.width, picture.height);
    // Looks for one clearly red pixel in the row's first 16 columns. A pixel of (200, 30, 30)
    // counts; white does not, since its green and blue are far above 60.
    const auto redInIcon = [&](int row) {
        RECT rect{};
        ListView_GetItemRect(List(), row, &rect, LVIR_BOUNDS);
        for (int y = rect.top; y < rect.bottom; ++y) {
            for (int x = rect.left; x < rect.left + 16; ++x) {
                const std::uint32_t p = picture.At(x, y);
                if ((p >> 16) > 170 && ((p >> 8) & 0xFF) < 60 && (p & 0xFF) < 60) return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(redInIcon(2));
    EXPECT_FALSE(redInIcon(0));
}

TEST_F(SummaryWindow, RenamingKeepsAHiddenExtensionAndRefusesFolders) {
    // With extensions hidden, report.txt is labelled "report".
    HKEY advanced = nullptr;
    // Opens the key if it exists and creates it otherwise. The setting is written before the row
    // is added, because the row's label depends on it.
    RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced", 0,
                    nullptr, 0, KEY_ALL_ACCESS, nullptr, &advanced, nullptr);
    const DWORD hide = 1;
    RegSetValueExA(advanced, "HideFileExt", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&hide), sizeof hide);
    RegCloseKey(advanced);
    ASSERT_TRUE(Open());
    const std::string path = MakeFile("report.txt");
    m_summary->AddEntry(path, 0, 1);
    ASSERT_EQ(m_summary->List().GetItemText(0, 0), "report");
    // Renames row 0 as a user would: start the edit, replace its text, press Enter, then wait up
    // to 3 seconds for the edit box to go. A failed assertion leaves only this helper, not the
    // whole test.
    const auto rename = [&](const std::string& typed) {
        Select({0});
        SendMessageA(m_summaryWindow, WM_COMMAND, CSummaryWnd::kCmdRename, 0);
        HWND edit = ListView_GetEditControl(List());
        ASSERT_TRUE(edit);
        SetWindowTextA(edit, typed.c_str());
        SendMessageA(edit, WM_KEYDOWN, VK_RETURN, 0);
        PumpUntil([&] { return !ListView_GetEditControl(List()); }, 3000);
    };
    // Both names contain a path separator and would take the file out of its folder. A refusal
    // must leave the file and the label untouched.
    for (const char* refused : {"sub\\x", "../x"}) {
        rename(refused);
        EXPECT_TRUE(Exists(path)) << refused;
        EXPECT_EQ(m_summary->List().GetItemText(0, 0), "report");
    }
    rename("summary");
    EXPECT_FALSE(Exists(path));
    // The typed name had no extension, so the hidden .txt was put back. The label still leaves it
    // out while RowPath includes it.
    EXPECT_TRUE(Exists(m_dir / "summary.txt"));
    EXPECT_EQ(m_summary->List().GetItemText(0, 0), "summary");
    EXPECT_EQ(m_summary->RowPath(0), m_dir / "summary.txt");
    // A name that is taken: the user is told, and the row stays as it was.
    MakeFile("taken.txt");
    std::string told;
    // The watcher must be in place before the rename, as the message box holds up the message that
    // raises it.
    lktest::Watcher watcher([&](const lktest::Shown& shown) {
        char text[512] = {};
        // 0xFFFF is the identifier of the text control in a standard message box.
        GetDlgItemTextA(shown.dialog, 0xFFFF, text, sizeof text);
        told = text;
        return IDOK;
    });
    rename("taken");
    watcher.Seen();
    EXPECT_EQ(told, LoadResString(ResInst, 61));
    EXPECT_EQ(m_summary->RowPath(0), m_dir / "summary.txt");
    EXPECT_EQ(m_summary->List().GetItemText(0, 0), "summary");
}

TEST_F(SummaryWindow, TheDeleteKeyRemovesTheSelectedFilesAndTheirRows) {
    SetNewShell(false);
    ASSERT_TRUE(Open());
    const std::vector<std::string> paths = {MakeFile("a.bin"), MakeFile("b.bin"), MakeFile("c.bin")};
    for (const auto& path : paths) m_summary->AddEntry(path, 0, 1);
    // Rows 0 and 2 are not adjacent, and removing either shifts those after it. Only b.bin may
    // remain, and it must end up as row 0.
    Select({0, 2});
    // The files are checked without pumping, so the deletion has to be complete when this call
    // returns.
    SendMessageA(List(), WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_FALSE(Exists(paths[0]));
    EXPECT_TRUE(Exists(paths[1]));
    EXPECT_FALSE(Exists(paths[2]));
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(m_summary->RowPath(0), paths[1]);
}

TEST_F(SummaryWindow, ASettingsChangeDropsVanishedFilesAndUpdatesSizes) {
    ASSERT_TRUE(Open());
    const std::string grows = MakeFile("grows.bin", 10), vanishes = MakeFile("vanishes.bin");
    m_summary->AddEntry(grows, 0, 1);
    m_summary->AddEntry(vanishes, 0, 1);
    EXPECT_EQ(m_summary->List().GetItemText(0, 2), "1 KB");
    // The file grows after its row was filled in, so the row is out of date until the message
    // arrives. 5000 bytes are 4.88 KB and show as 5 KB; the first 10 bytes showed as 1 KB.
    lktest::WriteFileBytes(grows, std::vector<std::uint8_t>(5000, 'g'));
    DeleteFileA(vanishes.c_str());
    SendMessageA(m_summaryWindow, WM_WININICHANGE, 0, 0);
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(m_summary->List().GetItemText(0, 2), "5 KB");
}

TEST_F(SummaryWindow, DoubleClickAndEnterOpenTheFile) {
    ASSERT_TRUE(Open());
    const std::string path = MakeFile("open.lkopen");
    m_summary->AddEntry(path, 0, 1);
    Select({0});
    const POINT at = RowText(0);
    // The list itself receives this message, so the point from RowText is used without mapping.
    SendMessageA(List(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    std::string file, folder;
    ASSERT_TRUE(WaitOpened(path, file, folder));
    // Windows paths ignore case, so the folder may come back spelled differently.
    EXPECT_EQ(lstrcmpiA(folder.c_str(), m_dir.Path().c_str()), 0) << folder;
    // The marker of the first opening is removed, or the wait after Enter could succeed on it
    // without a second opening.
    DeleteFileA((path + ".opened").c_str());
    SendMessageA(List(), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(WaitOpened(path, file, folder));
}

TEST_F(SummaryWindow, TheOwnMenuWithoutTheNewerShell) {
    SetNewShell(false);
    ASSERT_TRUE(Open());
    const std::string path = MakeFile("own.bin");
    m_summary->AddEntry(path, 0, 1);
    Select({0});
    MenuPicker picker(
        [](const std::vector<lktest::MenuEntry>& entries) { return lktest::FindEntry(entries, "Delete"); });
    RightClick(0);
    // Waits for the file to vanish, for at most 5 seconds; the checks below then report a deletion
    // that did not happen.
    PumpUntil([&] { return !Exists(path); }, 5000);
    const auto& entries = picker.Seen();
    // The four entries are Open, a separator, Delete and Rename, with Open as the default.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].text, "Open");
    EXPECT_TRUE(entries[0].isDefault);
    EXPECT_TRUE(entries[1].separator);
    EXPECT_EQ(entries[3].text, "Rename");
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(Count(), 0);
}

TEST_F(SummaryWindow, TheShellMenuRenamesOrDeletesTheRowsFile) {
    ASSERT_TRUE(Open());
    const std::string path = MakeFile("shell.bin");
    m_summary->AddEntry(path, 0, 1);
    Select({0});
    {
        MenuPicker picker([](const std::vector<lktest::MenuEntry>& entries) {
            // Chosen by place rather than by text: the third entry from the end, so index 7 in a
            // menu of ten. The open edit box afterwards shows that it was the rename command.
            return static_cast<int>(entries.size()) - 3;
        });
        RightClick(0);
        ASSERT_TRUE(picker.WasShown());
        EXPECT_TRUE(ListView_GetEditControl(List()));
        // Escape abandons the edit, so the file keeps its name for the deletion that follows.
        SendMessageA(ListView_GetEditControl(List()), WM_KEYDOWN, VK_ESCAPE, 0);
    }
    Select({0});
    MenuPicker picker(
        [](const std::vector<lktest::MenuEntry>& entries) { return lktest::FindEntry(entries, "Delete"); });
    // Answers yes to the confirmation that the shell's deletion raises.
    lktest::Watcher confirm([](const lktest::Shown&) { return IDYES; });
    RightClick(0);
    confirm.Seen();
    EXPECT_FALSE(Exists(path));
    EXPECT_EQ(Count(), 0);
}

TEST_F(SummaryWindow, ASelectionAcrossFoldersKeepsToTheFirstRowsFolder) {
    ASSERT_TRUE(Open());
    // The folder must exist before MakeFile can put two.bin in it.
    CreateDirectoryA((m_dir / "other").c_str(), nullptr);
    const std::vector<std::string> paths = {MakeFile("one.bin"), MakeFile("other\\two.bin"),
                                            MakeFile("three.bin")};
    for (const auto& path : paths) m_summary->AddEntry(path, 0, 1);
    // All three rows are selected, but the menu acts on one folder, that of row 0. So one.bin and
    // three.bin go, while two.bin in the subfolder stays and loses its selection.
    Select({0, 1, 2});
    MenuPicker picker(
        [](const std::vector<lktest::MenuEntry>& entries) { return lktest::FindEntry(entries, "Delete"); });
    lktest::Watcher confirm([](const lktest::Shown&) { return IDYES; });
    RightClick(0);
    confirm.Seen();
    EXPECT_FALSE(Exists(paths[0]));
    EXPECT_TRUE(Exists(paths[1]));
    EXPECT_FALSE(Exists(paths[2]));
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(m_summary->RowPath(0), paths[1]);
    EXPECT_EQ(ListView_GetItemState(List(), 0, LVIS_SELECTED), 0u);
}

// Takes a drop and keeps the files it carried.
class FileDropTarget final : public IDropTarget {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IDropTarget) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The object lives on the test's stack and is not counted. The fixed answers never reach zero,
    // and the test must end the registration before the object goes out of scope.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override {
        // On entry the effect holds what the source allows. It has to be saved before the next
        // line overwrites it with the target's choice.
        m_allowed = *effect;
        *effect = DROPEFFECT_COPY;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
        *effect = DROPEFFECT_COPY;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
        FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium{};
        // If the source cannot supply a file list, m_files stays empty and the comparison in the
        // test fails.
        if (SUCCEEDED(data->GetData(&format, &medium))) {
            auto drop = static_cast<HDROP>(medium.hGlobal);
            // The index 0xFFFFFFFF asks for the number of files instead of a name.
            const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
            for (UINT i = 0; i < count; ++i) {
                char path[MAX_PATH] = {};
                DragQueryFileA(drop, i, path, MAX_PATH);
                m_files.push_back(path);
            }
            // Releasing the medium ends the drop handle, so the paths are copied into m_files
            // first.
            ReleaseStgMedium(&medium);
        }
        *effect = DROPEFFECT_COPY;
        return S_OK;
    }
    DWORD m_allowed = 0;
    std::vector<std::string> m_files;
};

TEST_F(SummaryWindow, DraggingOffersTheSelectedFilesForCopying) {
    ASSERT_TRUE(Open());
    const std::vector<std::string> paths = {MakeFile("drag1.zip"), MakeFile("drag2.zip"),
                                            MakeFile("stay.zip")};
    for (const auto& path : paths) m_summary->AddEntry(path, 0, 1);
    Select({0, 1});
    // A window of its own class: a static control lets the point through to what lies below it.
    WNDCLASSA kind{};
    kind.lpfnWndProc = DefWindowProcA;
    kind.hInstance = GetModuleHandleA(nullptr);
    kind.lpszClassName = "LkDropTarget";
    RegisterClassA(&kind);
    // Topmost, so that no ordinary window covers the drop point. Starting at (700, 600) and
    // measuring 200 by 150, its centre is (800, 675), where the cursor is put.
    HWND targetWindow = CreateWindowExA(WS_EX_TOPMOST, "LkDropTarget", "target", WS_POPUP | WS_VISIBLE, 700,
                                        600, 200, 150, nullptr, nullptr, nullptr, nullptr);
    FileDropTarget target;
    ASSERT_EQ(RegisterDragDrop(targetWindow, &target), S_OK);
    // The button is up over the target, so the drag ends there at once.
    SetCursorPos(800, 675);
    PumpUntil([] { return false; }, 200);
    NMLISTVIEW begin{};
    begin.hdr.hwndFrom = List();
    begin.hdr.idFrom = 0;
    begin.hdr.code = LVN_BEGINDRAG;
    begin.iItem = 0;
    // Imitates the list's notice that a drag began. The drag runs inside this call, so the target
    // has its files when it returns.
    SendMessageA(m_summaryWindow, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&begin));
    RevokeDragDrop(targetWindow);
    DestroyWindow(targetWindow);
    // Equality means that copying is the only effect offered: neither moving nor linking is
    // allowed. The unselected stay.zip must be absent from the files.
    EXPECT_EQ(target.m_allowed, static_cast<DWORD>(DROPEFFECT_COPY));
    EXPECT_EQ(target.m_files, (std::vector<std::string>{paths[0], paths[1]}));
}

TEST_F(SummaryWindow, SelectedRowsTakeTheNewHighlightColour) {
    ASSERT_TRUE(Open());
    m_summary->AddEntry(MakeFile("colour.bin"), 0, 1);
    Select({0});
    const int element = COLOR_HIGHLIGHT;
    const COLORREF old = GetSysColor(element), red = RGB(200, 0, 0);
    SetSysColors(1, &element, &red);
    // The change is announced to top-level windows; the summary window passes it on to its list.
    SendMessageA(m_summaryWindow, WM_SYSCOLORCHANGE, 0, 0);
    const Picture picture = Capture(List());
    // System colours apply to the whole desktop, so the old one is restored right after the
    // capture, before a check can fail.
    SetSysColors(1, &element, &old);
    RECT rect{};
    ListView_GetItemRect(List(), 0, &rect, LVIR_BOUNDS);
    // The comparison is exact, so the point must fall on plain row background; 300 pixels in, it
    // lies well to the right of the file's name.
    EXPECT_EQ(picture.At(rect.left + 300, (rect.top + rect.bottom) / 2), Rgb(red));
}

class ReportList : public WindowTest {
protected:
    // A list of its own in the main frame, owner-drawn report view, two rows.
    void SetUp() override {
        WindowTest::SetUp();
        m_list = std::make_unique<CReportListCtrl>();
        RECT rect{0, 0, 500, 300};
        // The main frame is the parent, so it receives the list's owner-draw messages and returns
        // them through ReflectOwnerDraw.
        ASSERT_TRUE(m_list->Create(LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_SHOWSELALWAYS, rect, m_main, 7,
                                   nullptr, nullptr, nullptr, false));
        m_list->InsertColumn(0, "Size", LVCFMT_RIGHT, 200, 0);
        m_list->InsertColumn(1, "Name", LVCFMT_LEFT, 200, 1);
        m_list->InsertRow(-1, -1, 0, {"12", "short"});
        m_list->InsertRow(-1, -1, 0, {"345", "another"});
    }
    void TearDown() override {
        // The list goes first, while the frame that is its parent still exists.
        m_list.reset();
        WindowTest::TearDown();
    }
    HWND Wnd() const { return m_list->m_hWnd; }
    RECT Row(int row) const {
        RECT rect{};
        ListView_GetItemRect(Wnd(), row, &rect, LVIR_BOUNDS);
        return rect;
    }
    void Click(UINT down, int x, int y) {
        SendMessageA(Wnd(), down, down == WM_LBUTTONDOWN ? MK_LBUTTON : MK_RBUTTON, MAKELPARAM(x, y));
        // Each button's up message is the number after its down message: 0x0201 and 0x0202 for the
        // left, 0x0204 and 0x0205 for the right.
        SendMessageA(Wnd(), down + 1, 0, MAKELPARAM(x, y));
    }
    std::unique_ptr<CReportListCtrl> m_list;
};

TEST_F(ReportList, AColumnKeepsTheAlignmentItWasInsertedWith) {
    // The system keeps the first column left-aligned whatever it was given; the list does not.
    LVCOLUMNA column{};
    column.mask = LVCF_FMT;
    ASSERT_TRUE(m_list->GetColumn(0, column));
    EXPECT_EQ(column.fmt & LVCFMT_JUSTIFYMASK, LVCFMT_RIGHT);
    const Picture picture = Capture(Wnd());
    const RECT row = Row(0);
    // Starts at the picture's width, so a row without any ink fails the check for less than 200.
    int leftmostInk = picture.width;
    for (int y = row.top; y < row.bottom; ++y) {
        for (int x = 0; x < 200; ++x) {
            if (picture.At(x, y) != Rgb(GetSysColor(COLOR_WINDOW))) leftmostInk = std::min(leftmostInk, x);
        }
    }
    // The first column covers x from 0 to 199. Right-aligned, "12" begins beyond 150;
    // left-aligned, it would begin near 0.
    EXPECT_GT(leftmostInk, 150);
    EXPECT_LT(leftmostInk, 200);
}

TEST_F(ReportList, OnlyTheTextOfARowSelectsIt) {
    const RECT row = Row(0);
    const int y = (row.top + row.bottom) / 2;
    // The second column runs from 200 to 399, so both clicks hit the same cell and only the
    // position relative to its text differs.
    Click(WM_LBUTTONDOWN, 380, y);  // beside "short"
    EXPECT_EQ(ListView_GetSelectedCount(Wnd()), 0u);
    Click(WM_LBUTTONDOWN, 212, y);  // on it
    EXPECT_EQ(m_list->SelectedRows(), (std::vector<int>{0}));
}

TEST_F(ReportList, ARightClickBelowTheRowsClearsTheSelectionAndAsksTheParent) {
    ListView_SetItemState(Wnd(), 0, LVIS_SELECTED, LVIS_SELECTED);
    // Two rows do not reach down to y 250 in a list 300 high, so this click meets no row.
    Click(WM_RBUTTONDOWN, 250, 250);
    EXPECT_EQ(ListView_GetSelectedCount(Wnd()), 0u);
    // The parent hears about one click twice, once as a menu request and once as a right click,
    // and exactly once each.
    EXPECT_EQ(m_main->m_menuRequests, 1);
    EXPECT_EQ(m_main->m_rightClicks.size(), 1u);
}

TEST_F(ReportList, TheMenuKeyAsksAtTheFocusedRowsCentre) {
    ListView_SetItemState(Wnd(), 1, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
    // A position of (-1, -1) is how Windows reports a menu asked for from the keyboard, so the
    // list has to supply a point itself.
    SendMessageA(Wnd(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Wnd()), MAKELPARAM(-1, -1));
    ASSERT_EQ(m_main->m_rightClicks.size(), 1u);
    const RECT row = Row(1);
    POINT centre{(row.left + row.right) / 2, (row.top + row.bottom) / 2};
    // The frame records clicks in its own client coordinates, so the expected centre is mapped
    // from the list to the frame.
    MapWindowPoints(Wnd(), m_main->m_hWnd, &centre, 1);
    EXPECT_EQ(m_main->m_rightClicks[0].x, centre.x);
    EXPECT_EQ(m_main->m_rightClicks[0].y, centre.y);
}

TEST_F(ReportList, ReplacingARowsTextOrDeletingTheLastSelectsTheNewLast) {
    m_list->ReplaceRow(0, "99");
    EXPECT_EQ(m_list->GetItemText(0, 0), "99");
    // Replacing with an empty text deletes the row. Row 1 was the last one, so selection and focus
    // move to row 0, though neither was set before.
    m_list->ReplaceRow(1, "");
    ASSERT_EQ(m_list->GetItemCount(), 1);
    EXPECT_EQ(m_list->SelectedRows(), (std::vector<int>{0}));
    EXPECT_EQ(m_list->FocusedRow(), 0);
}

}  // namespace
