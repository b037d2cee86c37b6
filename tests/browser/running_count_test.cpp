// The running-transfer count as the user sees it, through the real web.exe: the Stop button and
// the status bar's "done" (a single space) while a page and its pictures are still on their way.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "browser_process.h"
#include "loopback_http_server.h"

namespace {

using lktest::BrowserProcess;
using lktest::LoopbackHttpServer;
using lktest::WaitFor;

constexpr int kPageViewId = 0xE900;
constexpr UINT kCmdStop = 57712;
constexpr std::uint32_t kBlack = 0x000000;
constexpr int kHoldMs = 30000;
constexpr int kQuietMs = 2000;
constexpr const char* kDone = " ";

// 8 x 2, all black: 16 black pixels on a white page.
constexpr const char* kMarkXbm =
    "#define mark_width 8\n#define mark_height 2\nstatic unsigned char mark_bits[] = {0xff, 0xff};\n";
constexpr int kMarkPixels = 16;

// Holds replies back until the test lets them go (or a long time has passed).
class Gate {
public:
    void Wait() const {
        WaitFor([&] { return m_open.load(); }, kHoldMs);
    }
    void Open() { m_open = true; }

private:
    std::atomic<bool> m_open{false};
};

// Opens the gates when the test ends however it ends, so that no server is left waiting.
struct GateOpener {
    std::initializer_list<Gate*> gates;
    ~GateOpener() {
        for (Gate* gate : gates) gate->Open();
    }
};

std::string XbmReply() {
    return LoopbackHttpServer::Reply("200 OK", "Content-Type: image/x-xbitmap\r\n", kMarkXbm);
}

std::string PageWithMark(const std::string& url) {
    return LoopbackHttpServer::Page("<BODY BGCOLOR=\"#ffffff\"><IMG SRC=\"" + url + "\" WIDTH=8 HEIGHT=2>");
}

// A page whose picture stalls is shown; the next page stalls too before its reply. The first
// page's picture then ends: it belongs to a page that is being left, so neither the status bar nor
// the Stop button may take the new page for done, before or after it arrives.
TEST(RunningCount, AnOldPagesPictureDoesNotEndTheNewPage) {
    Gate oldPicture, newPage, newPicture;
    LoopbackHttpServer pictures([&](const std::string&) { return oldPicture.Wait(), XbmReply(); });
    LoopbackHttpServer newPictures([&](const std::string&) { return newPicture.Wait(), XbmReply(); });
    // Sizes given: each page's layout ends while its picture is still awaited.
    LoopbackHttpServer first([&](const std::string&) { return PageWithMark(pictures.Url("/old.xbm")); });
    LoopbackHttpServer next([&](const std::string&) {
        newPage.Wait();
        return PageWithMark(newPictures.Url("/new.xbm"));
    });
    const GateOpener opener{{&oldPicture, &newPage, &newPicture}};

    BrowserProcess web;
    ASSERT_TRUE(web.Start(first.Url("/old.html")));
    HWND main = web.MainWindow();
    ASSERT_TRUE(main);
    HWND view = ::GetDlgItem(main, kPageViewId);
    HWND toolbar = web.FindChild(TOOLBARCLASSNAMEA);
    ASSERT_TRUE(view && toolbar);
    const auto stopEnabled = [&] { return web.Send(TB_ISBUTTONENABLED, kCmdStop, 0, toolbar) != 0; };
    const auto marks = [&] {
        int width = 0, height = 0;
        const auto pixels = web.Pixels(view, width, height);
        return int(std::count_if(pixels.begin(), pixels.end(),
                                 [](std::uint32_t p) { return (p & 0xFFFFFF) == kBlack; }));
    };
    ASSERT_TRUE(WaitFor([&] { return pictures.RequestCount() == 1; }));
    EXPECT_TRUE(WaitFor(stopEnabled));

    HWND combo = web.FindChild("ComboBox");
    HWND edit = combo ? web.FindChild("Edit", 0, combo) : nullptr;
    ASSERT_TRUE(edit);
    const std::string address = next.Url("/new.html");
    web.Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(address.c_str()), edit);
    ::PostMessageA(edit, WM_KEYDOWN, VK_RETURN, 1);
    ASSERT_TRUE(WaitFor([&] { return next.RequestCount() == 1; }));
    EXPECT_TRUE(WaitFor([&] { return web.StatusText() == "Waiting for Response..."; })) << web.StatusText();

    // The old page's picture is let go.
    oldPicture.Open();
    EXPECT_FALSE(WaitFor([&] { return web.StatusText() == kDone; }, kQuietMs));
    EXPECT_TRUE(stopEnabled());

    // The new page arrives and is laid out; its own picture still runs.
    newPage.Open();
    ASSERT_TRUE(WaitFor([&] { return newPictures.RequestCount() == 1; }));
    EXPECT_FALSE(WaitFor([&] { return !stopEnabled() || web.StatusText() == kDone; }, kQuietMs))
        << web.StatusText();

    // Once it ends, the page is done.
    newPicture.Open();
    EXPECT_TRUE(WaitFor([&] { return marks() == kMarkPixels && !stopEnabled(); }));
    EXPECT_TRUE(WaitFor([&] { return web.StatusText() == kDone; })) << web.StatusText();
    EXPECT_TRUE(web.Close());
}

}  // namespace
