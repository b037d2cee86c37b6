// The running-transfer count as the user sees it, through the real web.exe: the Stop button and
// the status bar's "done" (a single space) while a page and its pictures are still on their way.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <mutex>
#include <string>

#include "browser_process.h"
#include "host_tool.h"
#include "loopback_http_server.h"
#include "temp_dir.h"

namespace {

using lktest::BrowserProcess;
using lktest::LoopbackHttpServer;
using lktest::WaitFor;

constexpr int kPageViewId = 0xE900;
constexpr UINT kCmdStop = 57712;
constexpr UINT kCmdPrint = 57607;
constexpr std::uint32_t kBlack = 0x000000;
constexpr int kHoldMs = 30000;
constexpr int kQuietMs = 2000;
constexpr int kSettleMs = 10000;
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

// Starts the browser on url and finds its page view and tool bar.
void StartOn(BrowserProcess& web, const std::string& url, HWND& view, HWND& toolbar) {
    ASSERT_TRUE(web.Start(url));
    HWND main = web.MainWindow();
    ASSERT_TRUE(main);
    view = ::GetDlgItem(main, kPageViewId);
    toolbar = web.FindChild(TOOLBARCLASSNAMEA);
    ASSERT_TRUE(view && toolbar);
}

// A page whose picture stalls is shown; the next page stalls too before its reply. The first
// page's picture then arrives and is drawn on that page, which stays shown meanwhile: it belongs
// to a page that is being left, so neither the status bar nor the Stop button may take the new
// page for done, before or after it arrives.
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
    HWND view = nullptr, toolbar = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartOn(web, first.Url("/old.html"), view, toolbar));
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

    // The old page's picture is let go: the page still shown takes it.
    oldPicture.Open();
    EXPECT_TRUE(WaitFor([&] { return marks() == kMarkPixels; }));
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

// The page's pictures, made by netpbm: a small GIF and JPEG, and one large GIF that takes its
// worker a while to decode after its last byte has come, so that the page's last change comes
// from a worker and not from a transfer.
struct PictureFiles {
    std::string gif, jpeg, largeGif;
};

// A picture of 16 x 16 flat steps of red and green: 256 colours, so that it needs no reduction.
void MakeSteps(const lktest::TempDir& dir, const std::string& name, int width, int height) {
    std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    ppm.reserve(ppm.size() + std::size_t(width) * std::size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ppm += {char(x * 16 / width * 16), char(y * 16 / height * 16), char(128)};
    lktest::WriteFileBytes(dir / name, {ppm.begin(), ppm.end()});
}

std::string FileText(const lktest::TempDir& dir, const std::string& name) {
    const auto bytes = lktest::ReadFileBytes(dir / name);
    return {bytes.begin(), bytes.end()};
}

PictureFiles MakePictures(const lktest::TempDir& dir) {
    MakeSteps(dir, "small.ppm", 120, 90);
    MakeSteps(dir, "large.ppm", 3000, 2000);
    if (!lktest::MakeWithHostTool(dir, "pamtogif small.ppm", "small.gif") ||
        !lktest::MakeWithHostTool(dir, "pnmtojpeg small.ppm", "small.jpg") ||
        !lktest::MakeWithHostTool(dir, "pamtogif large.ppm", "large.gif"))
        return {};
    return {FileText(dir, "small.gif"), FileText(dir, "small.jpg"), FileText(dir, "large.gif")};
}

// A first visit to a long manual page whose GIFs and JPEGs, all below the first window and none
// with WIDTH or HEIGHT, are answered at once: the page ends with its last picture, with nothing
// scrolled into view. Stop goes grey, Print comes on and the status bar says done.
TEST(RunningCount, PicturesBelowTheWindowEndThePageUnseen) {
    const lktest::TempDir dir;
    const PictureFiles files = MakePictures(dir);
    ASSERT_FALSE(files.gif.empty() || files.jpeg.empty() || files.largeGif.empty());
    constexpr int kPictures = 3;  // of each kind
    std::string page = "<TITLE>Manual</TITLE><BODY BGCOLOR=\"#ffffff\"><H1>Manual</H1>";
    for (int line = 0; line < 150; ++line)
        page += "<P>Paragraph " + std::to_string(line) + " of the manual.\n";
    for (int n = 0; n < kPictures; ++n)
        page += "<P>Photo:<BR><IMG SRC=\"/photo" + std::to_string(n) +
                ".jpg\"><P ALIGN=CENTER><IMG SRC=\"/figure" + std::to_string(n) + ".gif\" ALT=\"Figure\">\n";
    page += "<P>The whole system:<BR><IMG SRC=\"/overview.gif\"><P>End of the manual.\n";

    std::mutex lock;
    int answered = 0;
    auto lastAnswer = std::chrono::steady_clock::now();
    LoopbackHttpServer server([&](const std::string& request) {
        const std::string target = LoopbackHttpServer::Target(request);
        std::string reply;
        if (target == "/manual.html") return LoopbackHttpServer::Page(page);
        if (target == "/overview.gif")
            reply = LoopbackHttpServer::Reply("200 OK", "Content-Type: image/gif\r\n", files.largeGif);
        else if (target.ends_with(".gif"))
            reply = LoopbackHttpServer::Reply("200 OK", "Content-Type: image/gif\r\n", files.gif);
        else
            reply = LoopbackHttpServer::Reply("200 OK", "Content-Type: image/jpeg\r\n", files.jpeg);
        const std::lock_guard hold(lock);
        ++answered;
        lastAnswer = std::chrono::steady_clock::now();
        return reply;
    });

    BrowserProcess web;
    HWND view = nullptr, toolbar = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartOn(web, server.Url("/manual.html"), view, toolbar));
    const auto enabled = [&](UINT id) { return web.Send(TB_ISBUTTONENABLED, id, 0, toolbar) != 0; };
    const auto pageDone = [&] {
        return !enabled(kCmdStop) && enabled(kCmdPrint) && web.StatusText() == kDone;
    };

    ASSERT_TRUE(WaitFor(
        [&] {
            const std::lock_guard hold(lock);
            return answered == 2 * kPictures + 1;
        },
        kHoldMs));
    // Without a scroll, a click or a key: the page must end by itself.
    const bool done = WaitFor(pageDone, kSettleMs);
    const double seconds = [&] {
        const std::lock_guard hold(lock);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - lastAnswer).count();
    }();
    std::printf("page done %.1f s after the last picture was answered\n", seconds);
    EXPECT_TRUE(done) << "Stop " << enabled(kCmdStop) << ", Print " << enabled(kCmdPrint) << ", status \""
                      << web.StatusText() << "\"";
    // The pictures were never in sight: the window shows black text on white only.
    int width = 0, height = 0;
    const auto pixels = web.Pixels(view, width, height);
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(std::count_if(pixels.begin(), pixels.end(),
                            [](std::uint32_t p) {
                                return ((p >> 16) & 0xFF) != (p & 0xFF) || ((p >> 8) & 0xFF) != (p & 0xFF);
                            }),
              0);
    EXPECT_TRUE(web.Close());
}

}  // namespace
