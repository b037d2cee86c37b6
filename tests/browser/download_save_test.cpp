// web.exe saving downloads from a loopback server: the silent name in the download folder, names
// from the server made safe, the overwrite question with both of its answers, and the page shown
// before a download, which stays.
#include <winsock2.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "browser_process.h"
#include "download_folder.h"
#include "loopback_http_server.h"
#include "window_shot.h"

namespace {

using lktest::BrowserProcess;
using lktest::BrowserRegistry;
using lktest::LoopbackHttpServer;
using lktest::WaitFor;

const std::string kGeneral = BrowserRegistry::ProductPath() + "\\General";
const std::string kSettings = BrowserRegistry::AppPath() + "\\Settings";
constexpr int kTimeoutMs = 20000;
constexpr int kArchiveSize = 150000;

using lktest::ReadFileText;
using lktest::WriteFileText;

std::string ArchiveBytes() {
    std::string bytes(kArchiveSize, '\0');
    for (int i = 0; i < kArchiveSize; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

class DownloadSave : public lktest::DownloadFolderTest {
protected:
    // The archive, fetched from path on the server, arrives whole as file in the download folder.
    void ExpectSavedAs(const std::string& path, const std::string& file) {
        BrowserProcess web;
        ASSERT_TRUE(web.Start(m_server.Url(path)));
        ASSERT_TRUE(web.MainWindow());
        EXPECT_TRUE(WaitFor([&] { return ReadFileText(InFolder(file)) == ArchiveBytes(); }, kTimeoutMs));
        EXPECT_TRUE(web.Close());
    }

    LoopbackHttpServer m_server{[](const std::string&) {
        return LoopbackHttpServer::Reply("200 OK", "Content-Type: application/octet-stream\r\n",
                                         ArchiveBytes());
    }};
};

TEST_F(DownloadSave, SilentSaveArrivesWholeInTheDownloadFolder) {
    BrowserProcess web;
    ASSERT_TRUE(web.Start(m_server.Url("/x.zip")));
    ASSERT_TRUE(web.MainWindow());
    const std::string path = InFolder("x.zip");
    EXPECT_TRUE(WaitFor([&] { return ReadFileText(path) == ArchiveBytes(); }, kTimeoutMs))
        << ReadFileText(path).size();
    EXPECT_FALSE(web.FindDialog("Save To Disk"));
    EXPECT_TRUE(web.Close());
}

TEST_F(DownloadSave, TrailingDotsOfAServerNameAreDropped) {
    ExpectSavedAs("/x.exe.", "x.exe");
}

TEST_F(DownloadSave, DeviceNameIsSavedAsAnOrdinaryFile) {
    ExpectSavedAs("/nul.zip", "_nul.zip");
}

// The question is up while the rest of the reply arrives: all of it still reaches the file, in order.
TEST_F(DownloadSave, OverwriteQuestionYesReplacesTheFile) {
    BrowserRegistry::SetInt(kGeneral, "ConfirmFileOverwrite", 1);
    const std::string path = InFolder("x.zip");
    WriteFileText(path, "older");
    BrowserProcess web;
    ASSERT_TRUE(web.Start(m_server.Url("/x.zip")));
    ASSERT_TRUE(web.MainWindow());
    HWND question = web.WaitForDialog("Save To Disk", kTimeoutMs);
    ASSERT_TRUE(question);
    EXPECT_NE(BrowserProcess::DialogText(question).find(path), std::string::npos)
        << BrowserProcess::DialogText(question);
    // The question is a message box, not the file dialog: it has Yes and No.
    ASSERT_TRUE(::GetDlgItem(question, IDYES));
    BrowserProcess::PressButton(question, IDYES);
    // Watched by its size, not read: reading it while the download takes its place would hold
    // the old file open, and the browser leaves a file in use as it is.
    EXPECT_TRUE(WaitFor([&] { return lktest::FileSize(path) == kArchiveSize; }, kTimeoutMs))
        << lktest::FileSize(path) << " " << web.StatusText() << " "
        << (web.FindDialog() ? lktest::WindowText(web.FindDialog()) : "");
    EXPECT_EQ(ReadFileText(path), ArchiveBytes());
    EXPECT_TRUE(web.Close());
}

TEST_F(DownloadSave, OverwriteQuestionNoOpensTheDialogAndCancelKeepsTheOldFile) {
    BrowserRegistry::SetInt(kGeneral, "ConfirmFileOverwrite", 1);
    const std::string path = InFolder("x.zip");
    WriteFileText(path, "older");
    BrowserProcess web;
    ASSERT_TRUE(web.Start(m_server.Url("/x.zip")));
    ASSERT_TRUE(web.MainWindow());
    HWND question = web.WaitForDialog("Save To Disk", kTimeoutMs);
    ASSERT_TRUE(question && ::GetDlgItem(question, IDNO));
    BrowserProcess::PressButton(question, IDNO);
    HWND dialog = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] {
            dialog = web.FindDialog("Save To Disk");
            return dialog && dialog != question && !::GetDlgItem(dialog, IDNO);
        },
        kTimeoutMs));
    BrowserProcess::PressButton(dialog, IDCANCEL);
    EXPECT_TRUE(WaitFor([&] { return !web.FindDialog("Save To Disk"); }, kTimeoutMs));
    EXPECT_EQ(ReadFileText(path), "older");
    EXPECT_TRUE(web.Close());
}

// The rest of the reply waits in the socket while the file dialog is up, and is read in one go
// after Save: the progress dialog's last figure is still the whole file. Wine, which is not told
// here that no window manager runs, keeps the dialog up for a while as it hides it, so its last
// text can be read from outside; the text is the window's own, read without a message.
TEST_F(DownloadSave, ProgressEndsOnTheWholeCount) {
    BrowserRegistry::SetInt(kSettings, "Confirm Filename", 1);
    const std::string path = InFolder("x.zip");
    BrowserProcess web;
    ASSERT_TRUE(web.Start(m_server.Url("/x.zip")));
    ASSERT_TRUE(web.MainWindow());
    HWND question = web.WaitForDialog("Save To Disk", kTimeoutMs);
    ASSERT_TRUE(question);
    BrowserProcess::PressButton(question, IDOK);
    std::string last;
    auto countShown = [&] {
        for (HWND window : web.TopWindows(false)) {
            if (window == question || lktest::ClassName(window) != "#32770") continue;
            for (HWND child = ::GetWindow(window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
                char text[128] = {};
                ::GetWindowTextA(child, text, sizeof text);
                if (std::string(text).find(" of ") != std::string::npos) last = text;
            }
        }
    };
    // The figure is set before the file is written, so it is read once the file is whole.
    EXPECT_TRUE(WaitFor(
        [&] {
            const bool done = lktest::FileSize(path) == kArchiveSize && !web.FindDialog();
            countShown();
            return done;
        },
        kTimeoutMs));
    // "146 of 146 KB"
    const size_t of = last.find(" of ");
    ASSERT_NE(of, std::string::npos) << last;
    EXPECT_EQ(last.substr(0, of), last.substr(of + 4, last.find(' ', of + 4) - (of + 4))) << last;
    EXPECT_EQ(ReadFileText(path), ArchiveBytes());
    EXPECT_TRUE(web.Close());
}

// The page view as the screen shows it, and where it lies on the screen.
struct ViewShot {
    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0;
    POINT origin{0, 0};
};
ViewShot ShootView(BrowserProcess& web, HWND view) {
    ViewShot shot;
    shot.pixels = web.Pixels(view, shot.width, shot.height);
    ::ClientToScreen(view, &shot.origin);
    return shot;
}
// Its dark pixels, the page's text, outside the screen rectangles of windows lying over it.
int InkOutside(const ViewShot& shot, const std::vector<RECT>& covered = {}) {
    int ink = 0;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const POINT at{shot.origin.x + x, shot.origin.y + y};
            if (std::any_of(covered.begin(), covered.end(),
                            [&](const RECT& rect) { return ::PtInRect(&rect, at); }))
                continue;
            const std::uint32_t p = shot.pixels[static_cast<size_t>(y) * static_cast<size_t>(shot.width) + x];
            if (((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60) ++ink;
        }
    }
    return ink;
}

// The screen where the view lies, as it is: nothing is raised or repainted for the shot, so a
// page that went blank behind a dialog shows as blank.
ViewShot ScreenUnderView(HWND view) {
    ViewShot shot;
    shot.pixels = lktest::ScreenPixels(view, shot.width, shot.height);
    ::ClientToScreen(view, &shot.origin);
    return shot;
}

// How the download is asked for: typed into the URL box, or by a click on a link of the page.
enum class Asked { Typed, ClickedLink };
const char* NameOf(Asked asked) {
    return asked == Asked::Typed ? "Typed" : "ClickedLink";
}
void PrintTo(Asked asked, std::ostream* out) {
    *out << NameOf(asked);
}

class ShownPage : public DownloadSave, public ::testing::WithParamInterface<Asked> {};

// An address that turns out to be a download leaves the page shown before as it was: its text on
// screen and its URL box while the file dialog is up, and after Cancel and after a save, with its
// caption, stored last page and back/forward list.
TEST_P(ShownPage, StaysWhileADownloadGoesItsWay) {
    constexpr int kPageViewId = 0xE900;
    constexpr UINT kCmdNext = 57700, kCmdPrevious = 57699;
    const std::string kHistory = BrowserRegistry::AppPath() + "\\History List";
    const std::string zip = m_server.Url("/x.zip");
    // The link heads the page, where a click at (30, 36) finds it.
    LoopbackHttpServer pages([zip](const std::string&) {
        std::string body = "<html><head><title>Kept page</title></head><body>";
        body += "<h1><a href=\"" + zip + "\">Get the archive</a></h1>";
        for (int line = 0; line < 6; ++line) body += "<h1>WWWW MMMM WWWW</h1>";
        return LoopbackHttpServer::Page(body + "</body></html>");
    });
    const std::string page = pages.Url("/kept.htm");
    BrowserRegistry::SetInt(kSettings, "Confirm Filename", 1);
    BrowserProcess web;
    ASSERT_TRUE(web.Start(page));
    HWND main = web.MainWindow();
    ASSERT_TRUE(main);
    ASSERT_TRUE(
        WaitFor([&] { return BrowserRegistry::GetString(kHistory, "LastWebURL") == page; }, kTimeoutMs));
    HWND view = ::GetDlgItem(main, kPageViewId);
    HWND combo = web.FindChild("ComboBox");
    HWND edit = combo ? web.FindChild("Edit", 0, combo) : nullptr;
    HWND toolbar = web.FindChild(TOOLBARCLASSNAMEA);
    ASSERT_TRUE(view && edit && toolbar);
    ViewShot shot;
    ASSERT_TRUE(WaitFor([&] { return InkOutside(shot = ShootView(web, view)) > 500; }, kTimeoutMs));
    const std::string caption = lktest::WindowText(main);
    ASSERT_NE(caption.find("Kept page"), std::string::npos) << caption;
    auto enabled = [&](UINT id) { return web.Send(TB_ISBUTTONENABLED, id, 0, toolbar) != 0; };
    const bool previous = enabled(kCmdPrevious);
    auto ask = [&] {
        if (GetParam() == Asked::Typed) {
            web.Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(zip.c_str()), edit);
            ::PostMessageA(edit, WM_KEYDOWN, VK_RETURN, 1);
            return;
        }
        const LPARAM at = MAKELPARAM(30, 36);
        web.Send(WM_MOUSEMOVE, 0, at, view);
        web.Send(WM_LBUTTONDOWN, MK_LBUTTON, at, view);
        ::PostMessageA(view, WM_LBUTTONUP, 0, at);
    };
    // The page as it is once the download has gone its way.
    auto unchanged = [&](const char* when) {
        EXPECT_TRUE(WaitFor([&] { return lktest::WindowText(edit) == page; }, kTimeoutMs))
            << when << ": " << lktest::WindowText(edit);
        EXPECT_EQ(lktest::WindowText(main), caption) << when;
        EXPECT_FALSE(enabled(kCmdNext)) << when;
        EXPECT_EQ(enabled(kCmdPrevious), previous) << when;
        EXPECT_EQ(BrowserRegistry::GetString(kHistory, "LastWebURL"), page) << when;
        EXPECT_EQ(BrowserRegistry::GetString(kHistory, "HistoryList0"), page) << when;
        // The summary window, which a finished download opens, may lie over the page.
        std::vector<RECT> others;
        for (HWND window : web.TopWindows()) {
            if (window == main) continue;
            RECT rect{};
            ::GetWindowRect(window, &rect);
            others.push_back(rect);
        }
        const int ink = InkOutside(ShootView(web, view), others);
        const int before = InkOutside(shot, others);
        EXPECT_GT(before, 0) << when;
        EXPECT_GE(ink * 10, before * 9) << when << ": " << ink << " of " << before;
        int width = 0, height = 0;
        const auto screen = web.Pixels(::GetDesktopWindow(), width, height);
        lktest::SaveShot(
            std::string("download_") + (GetParam() == Asked::Typed ? "typed_" : "clicked_") + when, screen,
            width, height);
    };

    ask();
    HWND dialog = web.WaitForDialog("Save To Disk", kTimeoutMs);
    ASSERT_TRUE(dialog);
    std::vector<RECT> covered(1);
    ::GetWindowRect(dialog, &covered[0]);
    const int before = InkOutside(shot, covered);
    ASSERT_GT(before, 0);
    int during = 0;
    EXPECT_TRUE(WaitFor(
        [&] { return (during = InkOutside(ScreenUnderView(view), covered)) * 10 >= before * 9; }, kTimeoutMs))
        << during << " of " << before;
    EXPECT_EQ(lktest::WindowText(edit), page);
    BrowserProcess::PressButton(dialog, IDCANCEL);
    ASSERT_TRUE(WaitFor([&] { return !web.FindDialog("Save To Disk"); }, kTimeoutMs));
    unchanged("cancelled");

    BrowserRegistry::SetInt(kSettings, "Confirm Filename", 0);
    ask();
    const std::string path = InFolder("x.zip");
    ASSERT_TRUE(
        WaitFor([&] { return ReadFileText(path) == ArchiveBytes() && !web.FindDialog(); }, kTimeoutMs))
        << ReadFileText(path).size();
    unchanged("saved");
    EXPECT_TRUE(web.Close());
}

INSTANTIATE_TEST_SUITE_P(DownloadSave, ShownPage, ::testing::Values(Asked::Typed, Asked::ClickedLink),
                         [](const ::testing::TestParamInfo<Asked>& info) { return NameOf(info.param); });

// The page-source commands ask through the same file dialogs as a download: their file-type list
// becomes a proper filter, with the all-files entry after it.
TEST_F(DownloadSave, PageSourceDialogsOfferHtmlFiles) {
    constexpr UINT kOpenPageSource = 32815;
    BrowserProcess web;
    ASSERT_TRUE(web.Start());
    ASSERT_TRUE(web.MainWindow());
    web.PostCommand(kOpenPageSource);
    HWND dialog = web.WaitForDialog("Open Page Source", kTimeoutMs);
    ASSERT_TRUE(dialog);
    std::vector<std::string> boxes;
    ASSERT_TRUE(WaitFor(
        [&] {
            boxes.clear();
            for (int n = 0; HWND box = web.FindChild("ComboBox", n, dialog); ++n)
                boxes.push_back(lktest::WindowText(box));
            return std::find(boxes.begin(), boxes.end(), "HTML source (*.htm;*.html)") != boxes.end();
        },
        kTimeoutMs))
        << ::testing::PrintToString(boxes);
    BrowserProcess::PressButton(dialog, IDCANCEL);
    EXPECT_TRUE(WaitFor([&] { return !web.FindDialog("Open Page Source"); }, kTimeoutMs));
    EXPECT_TRUE(web.Close());
}

}  // namespace
