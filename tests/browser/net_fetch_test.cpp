// web.exe fetching from scripted servers on loopback: the request on the wire, redirects, the
// authorization answer and where it goes, the disk cache's stored date, and the hostile endings
// (refused, reset, byte by byte, loops, closing mid-transfer).
#include <gtest/gtest.h>

#include "net_cache_files.h"
#include "net_test_server.h"
#include "window_shot.h"

#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "browser_process.h"
#include "temp_dir.h"

namespace {

using lktest::BrowserProcess;
using lktest::BrowserRegistry;
using lktest::WaitFor;
using lktest::WindowText;
using nettest::HttpServer;
using nettest::Reply;

const std::string kGeneral = BrowserRegistry::ProductPath() + "\\General";
const std::string kSettings = BrowserRegistry::AppPath() + "\\Settings";
constexpr int kPageTimeoutMs = 20000;

Reply Page(const std::string& body, const std::string& extraHeaders = "") {
    return {"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n" + extraHeaders +
            "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body};
}

// The status bar's text once the transfer has ended one way or another.
bool WaitForStatus(BrowserProcess& web, const std::string& text, int timeoutMs = kPageTimeoutMs) {
    return WaitFor([&] { return web.StatusText() == text; }, timeoutMs);
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Fetch : public ::testing::Test {
protected:
    void SetUp() override {
        // Every start fetches its argument; nothing else.
        BrowserRegistry::SetInt(kSettings, "Starting Method", 2);
        BrowserRegistry::SetInt(kSettings, "Wizard", 0);
        BrowserRegistry::SetInt(kGeneral, "TipOfTheDay", 0);
    }
    void StartOn(const std::string& url) {
        ASSERT_TRUE(m_web.Start(url));
        ASSERT_TRUE(m_web.MainWindow()) << "no main window";
    }
    BrowserProcess m_web;
};

TEST_F(Fetch, DirectRequestIsThePartsLinesPlusHost) {
    HttpServer server([](const std::string&, int) { return Page("<p>hi</p>"); });
    const std::string url = server.Base() + "/dir/p?q=1";
    StartOn(url + "#frag");
    ASSERT_TRUE(WaitFor([&] { return server.RequestCount() == 1; }, kPageTimeoutMs));
    const std::string request = server.Requests()[0];
    const std::regex expected(
        "GET /dir/p\\?q=1 HTTP/1\\.0\r\n"
        "Referer: " +
        std::regex_replace(url, std::regex("[.?]"), "\\$&") +
        "\r\n"
        "User-Agent: [^\r\n]+ \\(Windows\\)\r\n"
        "Accept: \\*/\\*\r\n"
        "Accept: image/jpeg\r\n"
        "Accept: image/gif\r\n"
        "Accept: image/tiff\r\n"
        "Accept: image/x-xbitmap\r\n"
        "Host: 127\\.0\\.0\\.1:" +
        std::to_string(server.Port()) + "\r\n\r\n");
    EXPECT_TRUE(std::regex_match(request, expected)) << request;
    EXPECT_TRUE(WaitForStatus(m_web, " "));
    EXPECT_TRUE(m_web.Close());
}

TEST_F(Fetch, InsecureReceiveWarningComesBeforeTheRequestWhichThenGoesOn) {
    BrowserRegistry::SetInt(kSettings, "Warn Insecure Receives", 1);
    HttpServer server([](const std::string&, int) { return Page("<p>hi</p>"); });
    StartOn(server.Base() + "/p");
    HWND box = m_web.WaitForDialog("", kPageTimeoutMs);
    ASSERT_TRUE(box);
    EXPECT_NE(BrowserProcess::DialogText(box).find("\nThe data you are receiving is not secure.\n"),
              std::string::npos)
        << BrowserProcess::DialogText(box);
    EXPECT_EQ(::GetDlgItem(box, IDCANCEL), nullptr);
    EXPECT_EQ(server.RequestCount(), 0u);
    BrowserProcess::PressButton(box, IDOK);
    EXPECT_TRUE(WaitFor([&] { return server.RequestCount() == 1; }, kPageTimeoutMs));
    EXPECT_TRUE(WaitForStatus(m_web, " ")) << m_web.StatusText();
    EXPECT_TRUE(m_web.Close());
}

TEST_F(Fetch, MissingLocalPageNamesItsFileAndIsForgotten) {
    StartOn("file:///c|/no/such/page.htm");
    HWND box = m_web.WaitForDialog("", kPageTimeoutMs);
    ASSERT_TRUE(box);
    EXPECT_NE(BrowserProcess::DialogText(box).find("\nUnable to open file \"c:/no/such/page.htm\".\n"),
              std::string::npos)
        << BrowserProcess::DialogText(box);
    BrowserProcess::PressButton(box, IDOK);
    EXPECT_TRUE(WaitFor([&] { return m_web.FindDialog() == nullptr; }, kPageTimeoutMs));
    EXPECT_TRUE(m_web.Close());
}

// A file URL reads this machine's file only when it names no host or "localhost"; any other
// host is asked over HTTP.
TEST_F(Fetch, FileUrlWithAHostOtherThanLocalhostIsFetchedFromIt) {
    HttpServer server([](const std::string&, int) { return Page("<title>Remote</title>"); });
    StartOn("file://127.0.0.1:" + std::to_string(server.Port()) + "/dir/p.htm");
    ASSERT_TRUE(WaitFor([&] { return server.RequestCount() == 1; }, kPageTimeoutMs));
    EXPECT_EQ(server.Requests()[0].rfind("GET /dir/p.htm HTTP/1.0\r\n", 0), 0u) << server.Requests()[0];
    EXPECT_TRUE(WaitFor([&] { return WindowText(m_web.MainWindow()).find("Remote") != std::string::npos; }))
        << WindowText(m_web.MainWindow());
    EXPECT_TRUE(m_web.Close());

    lktest::TempDir temp;
    // A text file too is read as HTML: its title names the window.
    const std::string page = temp / "page.txt";
    std::ofstream(page, std::ios::binary) << "<title>ReadAsHtml</title>";
    ASSERT_TRUE(m_web.Start("file://LocalHost/" + page));
    EXPECT_TRUE(WaitFor([&] {
        return WindowText(m_web.MainWindow()).find("ReadAsHtml") != std::string::npos;
    })) << WindowText(m_web.MainWindow());
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_TRUE(m_web.Close());
}

TEST_F(Fetch, ProxyGetsTheFullUrlAndNoReferer) {
    HttpServer proxy([](const std::string&, int) { return Page("via proxy"); });
    BrowserRegistry::SetInt(kSettings, "Proxy Enabled", 1);
    BrowserRegistry::SetString(kSettings, "Proxy Server", "127.0.0.1");
    BrowserRegistry::SetInt(kSettings, "Proxy Port", static_cast<DWORD>(proxy.Port()));
    StartOn("http://far.example/p?q");
    ASSERT_TRUE(WaitFor([&] { return proxy.RequestCount() == 1; }, kPageTimeoutMs));
    const std::string request = proxy.Requests()[0];
    EXPECT_EQ(request.rfind("GET http://far.example/p?q HTTP/1.0\r\n", 0), 0u) << request;
    EXPECT_EQ(request.find("Referer:"), std::string::npos) << request;
    EXPECT_NE(request.find("\r\nHost: far.example\r\n\r\n"), std::string::npos) << request;
    EXPECT_TRUE(WaitForStatus(m_web, " "));
    EXPECT_TRUE(m_web.Close());
}

TEST_F(Fetch, ProxyWithoutAServerNameIsNotUsed) {
    HttpServer server([](const std::string&, int) { return Page("direct"); });
    BrowserRegistry::SetInt(kSettings, "Proxy Enabled", 1);
    BrowserRegistry::SetString(kSettings, "Proxy Server", "");
    BrowserRegistry::SetInt(kSettings, "Proxy Port", static_cast<DWORD>(server.Port()));
    StartOn(server.Base() + "/p");
    ASSERT_TRUE(WaitFor([&] { return server.RequestCount() == 1; }, kPageTimeoutMs));
    EXPECT_EQ(server.Requests()[0].rfind("GET /p HTTP/1.0\r\nReferer: ", 0), 0u) << server.Requests()[0];
    EXPECT_TRUE(WaitForStatus(m_web, " "));
    EXPECT_TRUE(m_web.Close());
}

TEST_F(Fetch, HtmlAndPlainTextRepliesAreShownByTheirType) {
    const std::string body = "<TITLE>T</TITLE>text";
    HttpServer server([&](const std::string& request, int) {
        const char* type = request.rfind("GET /t ", 0) == 0 ? "text/plain" : "text/html";
        return Reply{"HTTP/1.0 200 OK\r\nContent-Type: " + std::string(type) +
                     "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body};
    });
    // An HTML page is titled by its TITLE; in plain text the tag is text, and the URL titles it.
    StartOn(server.Base() + "/h");
    EXPECT_TRUE(WaitFor([&] { return WindowText(m_web.MainWindow()).rfind("T - ", 0) == 0; }, kPageTimeoutMs))
        << WindowText(m_web.MainWindow());
    EXPECT_TRUE(m_web.Close());
    StartOn(server.Base() + "/t");
    EXPECT_TRUE(WaitForStatus(m_web, " "));
    EXPECT_NE(WindowText(m_web.MainWindow()).find(server.Base() + "/t"), std::string::npos)
        << WindowText(m_web.MainWindow());
    EXPECT_TRUE(m_web.Close());
}

TEST_F(Fetch, RelativeRedirectWithLongHeadersAndCharsetLoads) {
    const std::string padding = "X-Padding: " + std::string(2048, 'p') + "\r\n";
    HttpServer server([&](const std::string& request, int) {
        if (request.rfind("GET /start ", 0) == 0) return Reply{"HTTP/1.0 302 Found\r\nLocation: /x\r\n\r\n"};
        return Page("<title>T</title>", padding + "Content-Type: text/html; charset=utf-8\r\n");
    });
    StartOn(server.Base() + "/start");
    ASSERT_TRUE(WaitFor([&] { return server.RequestCount() == 2; }, kPageTimeoutMs));
    EXPECT_EQ(server.Requests()[1].rfind("GET /x HTTP/1.0\r\n", 0), 0u) << server.Requests()[1];
    EXPECT_TRUE(WaitForStatus(m_web, " "));
    // The page became current: the window takes its title, the URL box its URL.
    EXPECT_TRUE(WaitFor([&] { return WindowText(m_web.MainWindow()).rfind("T - ", 0) == 0; }))
        << WindowText(m_web.MainWindow());
    EXPECT_EQ(WindowText(m_web.FindChild("Edit")), server.Base() + "/x");
    EXPECT_TRUE(m_web.Close());
}

TEST_F(Fetch, RedirectLoopEndsInAnError) {
    HttpServer server(
        [](const std::string&, int) { return Reply{"HTTP/1.0 302 Found\r\nLocation: /again\r\n\r\n"}; });
    StartOn(server.Base() + "/again");
    EXPECT_TRUE(WaitForStatus(m_web, "Error connecting to 127.0.0.1"));
    EXPECT_LE(server.RequestCount(), 21u);
    EXPECT_GE(server.RequestCount(), 20u);
    EXPECT_TRUE(m_web.Close());
}

TEST_F(Fetch, CredentialsGoToTheAskingOriginOnly) {
    HttpServer other([](const std::string&, int) { return Page("elsewhere"); });
    const std::string otherUrl = other.Base() + "/elsewhere";
    HttpServer server([&](const std::string& request, int) {
        if (request.find("Authorization:") == std::string::npos)
            return Reply{"HTTP/1.0 401 Unauthorized\r\nContent-Type: text/html\r\n\r\nno"};
        return Reply{"HTTP/1.0 302 Found\r\nLocation: " + otherUrl + "\r\n\r\n"};
    });
    StartOn(server.Base() + "/secret");
    HWND dialog = m_web.WaitForDialog("Authorization Required", kPageTimeoutMs);
    ASSERT_TRUE(dialog);
    ::SetDlgItemTextA(dialog, 1020, "Aladdin");
    ::SetDlgItemTextA(dialog, 1021, "open sesame");
    BrowserProcess::PressButton(dialog, IDOK);
    ASSERT_TRUE(WaitFor([&] { return other.RequestCount() == 1; }, kPageTimeoutMs));
    ASSERT_EQ(server.RequestCount(), 2u);
    EXPECT_NE(server.Requests()[1].find("\r\nAuthorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n"),
              std::string::npos)
        << server.Requests()[1];
    EXPECT_EQ(other.Requests()[0].find("Authorization"), std::string::npos) << other.Requests()[0];
    EXPECT_TRUE(m_web.Close());
}

// Empty fields are sent as no credentials at all; the new start may ask again.
TEST_F(Fetch, EmptyCredentialsSendNoAuthorizationAndTheNextStartAsksAgain) {
    HttpServer server([](const std::string&, int) {
        return Reply{"HTTP/1.0 401 Unauthorized\r\nContent-Type: text/html\r\n\r\n<p>denied</p>"};
    });
    StartOn(server.Base() + "/secret");
    HWND first = m_web.WaitForDialog("Authorization Required", kPageTimeoutMs);
    ASSERT_TRUE(first);
    BrowserProcess::PressButton(first, IDOK);
    ASSERT_TRUE(WaitFor([&] { return server.RequestCount() == 2; }, kPageTimeoutMs));
    EXPECT_EQ(server.Requests()[1].find("Authorization"), std::string::npos) << server.Requests()[1];
    HWND second = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] {
            second = m_web.FindDialog("Authorization Required");
            return second && second != first;
        },
        kPageTimeoutMs));
    BrowserProcess::PressButton(second, IDCANCEL);
    EXPECT_TRUE(WaitForStatus(m_web, " ")) << m_web.StatusText();
    EXPECT_EQ(server.RequestCount(), 2u);
    EXPECT_TRUE(m_web.Close());
}

TEST_F(Fetch, CancelledAuthorizationShowsTheReplyAndAsksNothingMore) {
    HttpServer server([](const std::string&, int) {
        return Reply{"HTTP/1.0 401 Unauthorized\r\nContent-Type: text/html\r\n\r\n<p>denied</p>"};
    });
    StartOn(server.Base() + "/secret");
    HWND dialog = m_web.WaitForDialog("Authorization Required", kPageTimeoutMs);
    ASSERT_TRUE(dialog);
    BrowserProcess::PressButton(dialog, IDCANCEL);
    EXPECT_TRUE(WaitForStatus(m_web, " ")) << m_web.StatusText();
    EXPECT_TRUE(WaitFor([&] { return WindowText(m_web.MainWindow()).find("/secret") != std::string::npos; }))
        << WindowText(m_web.MainWindow());
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(m_web.FindDialog(), nullptr);
    EXPECT_TRUE(m_web.Close());
}

TEST_F(Fetch, LastModifiedIsStoredAndAnUnverifiedCopyNeedsNoConnection) {
    HttpServer server([](const std::string&, int) {
        return Page("<p>cached</p>", "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n");
    });
    BrowserRegistry::SetInt(kSettings, "Cache Mode", 2);
    const std::string url = server.Base() + "/cached.html";
    StartOn(url);
    ASSERT_TRUE(WaitForStatus(m_web, " "));
    ASSERT_TRUE(m_web.Close());
    const auto extensions = BrowserRegistry::GetString(kGeneral, "ExtensionPath");
    ASSERT_TRUE(extensions);
    const std::string index = ReadFileBytes(*extensions + "\\Web\\Cache\\WebIndex.Idx");
    // 784111777 seconds since 1970, little-endian.
    EXPECT_NE(index.find(std::string("\xA1\x98\xBC\x2E", 4)), std::string::npos);
    EXPECT_NE(index.find("/cached.html"), std::string::npos);

    BrowserRegistry::SetInt(kSettings, "Cache Verification", 2);
    BrowserProcess again;
    ASSERT_TRUE(again.Start(url));
    ASSERT_TRUE(again.MainWindow());
    EXPECT_TRUE(WaitFor([&] {
        return WindowText(again.MainWindow()).find("cached.html") != std::string::npos;
    })) << WindowText(again.MainWindow());
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_TRUE(again.Close());
}

// An index that cannot be opened is reported in a plain message box of the program; the cache is then
// off for that process, and the page comes from the server and is not stored.
TEST_F(Fetch, AnIndexThatCannotBeOpenedIsReportedAndNothingIsCached) {
    HttpServer server([](const std::string&, int) { return Page("<p>uncached</p>"); });
    BrowserRegistry::SetInt(kSettings, "Cache Mode", 2);
    lktest::TempDir dir;
    BrowserRegistry::SetString(kGeneral, "ExtensionPath", dir.Path());
    for (const char* folder : {"Web", "Web\\Cache", "Web\\Cache\\WebIndex.Idx"})
        ASSERT_TRUE(::CreateDirectoryA((dir / folder).c_str(), nullptr)) << folder;
    ASSERT_TRUE(m_web.Start(server.Base() + "/uncached.html"));
    HWND box = m_web.WaitForDialog("web", kPageTimeoutMs);
    ASSERT_TRUE(box);
    constexpr int kMessageText = 0xFFFF;  // the static text of a message box
    EXPECT_EQ(WindowText(::GetDlgItem(box, kMessageText)), "Cache failure - cache will be disabled.");
    EXPECT_FALSE(BrowserProcess::ShowsIcon(box));
    int width = 0, height = 0;
    const auto pixels = m_web.Pixels(::GetDesktopWindow(), width, height);
    lktest::SaveShot("cache_failure", pixels, width, height);
    BrowserProcess::PressButton(box, IDOK);
    ASSERT_TRUE(m_web.MainWindow());
    EXPECT_TRUE(WaitForStatus(m_web, " ")) << m_web.StatusText();
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_TRUE(m_web.Close());
    EXPECT_EQ(nettest::CacheContents().find("uncached"), std::string::npos);
}

TEST_F(Fetch, OnlyACompleteReplyIsCached) {
    HttpServer server([](const std::string& request, int) {
        if (request.rfind("GET /whole ", 0) == 0) return Page("whole-reply-marker");
        return Reply{
            "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 5000\r\n\r\ncut-reply-marker"};
    });
    BrowserRegistry::SetInt(kSettings, "Cache Mode", 2);
    for (const char* path : {"/cut", "/whole"}) {
        BrowserProcess web;
        ASSERT_TRUE(web.Start(server.Base() + path));
        ASSERT_TRUE(web.MainWindow());
        EXPECT_TRUE(WaitForStatus(web, " ")) << path;
        EXPECT_TRUE(web.Close());
    }
    const std::string cache = nettest::CacheContents();
    EXPECT_NE(cache.find("whole-reply-marker"), std::string::npos);
    EXPECT_EQ(cache.find("cut-reply-marker"), std::string::npos);
}

TEST_F(Fetch, ACachedCopyWhoseFileIsGoneIsFetchedAgainOnce) {
    HttpServer server([](const std::string&, int) {
        return Page("<p>again</p>", "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n");
    });
    BrowserRegistry::SetInt(kSettings, "Cache Mode", 2);
    const std::string url = server.Base() + "/again.html";
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        if (run == 1) {
            // The index keeps its record; the data file goes.
            for (const std::string& file : nettest::CacheFiles()) {
                if (file.find("WebIndex.Idx") == std::string::npos) DeleteFileA(file.c_str());
            }
        }
        BrowserProcess web;
        ASSERT_TRUE(web.Start(url));
        ASSERT_TRUE(web.MainWindow());
        EXPECT_TRUE(WaitForStatus(web, " ")) << web.StatusText();
        EXPECT_TRUE(web.Close());
    }
    // The second run asked, found the copy missing, and asked once more: no endless restarts.
    EXPECT_EQ(server.RequestCount(), 3u);
}

TEST_F(Fetch, HostileEndingsFinishWithAStatus) {
    const std::string body = "<p>" + std::string(3000, 'b') + "</p>";
    // Each byte sent alone costs the server a pause, which a busy machine stretches: a short page
    // keeps that case's time well inside the wait.
    const std::string shortBody = "<p>" + std::string(200, 'b') + "</p>";
    const struct {
        const char* name;
        Reply reply;
    } cases[] = {
        {"byte by byte", {Page(shortBody).bytes, Reply::Style::ByteByByte}},
        {"reset after part of the body", {Page(body).bytes.substr(0, 1500), Reply::Style::ResetAfter}},
        {"closed before a header ended", {"HTTP/1.0 200 OK\r\nContent-", Reply::Style::Whole}},
        {"no header section", {"just text, no headers", Reply::Style::Whole}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpServer server([&](const std::string&, int) { return c.reply; });
        BrowserProcess web;
        ASSERT_TRUE(web.Start(server.Base() + "/page"));
        ASSERT_TRUE(web.MainWindow());
        EXPECT_TRUE(WaitForStatus(web, " ")) << web.StatusText();
        EXPECT_TRUE(web.Close());
    }
}

TEST_F(Fetch, RefusedConnectionShowsTheWarningAndEndsInError) {
    int port = 0;
    {
        HttpServer closed([](const std::string&, int) { return Reply{}; });
        port = closed.Port();
    }
    StartOn("http://127.0.0.1:" + std::to_string(port) + "/");
    HWND dialog = m_web.WaitForDialog("Network Warning", kPageTimeoutMs);
    ASSERT_TRUE(dialog);
    // The warning names the error in words; the host is what Ping Site would ask.
    EXPECT_NE(BrowserProcess::DialogText(dialog).find("refused"), std::string::npos)
        << BrowserProcess::DialogText(dialog);
    // A message of one line stands on the second of the two lines.
    EXPECT_EQ(WindowText(::GetDlgItem(dialog, 1007)).rfind("\r\nThe ", 0), 0u)
        << WindowText(::GetDlgItem(dialog, 1007));
    BrowserProcess::PressButton(dialog, IDCANCEL);
    EXPECT_TRUE(WaitForStatus(m_web, "Error connecting to 127.0.0.1"));
    EXPECT_TRUE(m_web.Close());
}

TEST_F(Fetch, UnknownHostShowsTheWarningAndRetryAsksAgain) {
    StartOn("http://no-such-host.invalid/");
    HWND dialog = m_web.WaitForDialog("Network Warning", kPageTimeoutMs);
    ASSERT_TRUE(dialog);
    BrowserProcess::PressButton(dialog, 1011);
    ASSERT_TRUE(WaitFor(
        [&] {
            HWND again = m_web.FindDialog("Network Warning");
            return again && again != dialog;
        },
        kPageTimeoutMs));
    BrowserProcess::PressButton(m_web.FindDialog("Network Warning"), IDCANCEL);
    EXPECT_TRUE(WaitForStatus(m_web, "Error connecting to no-such-host.invalid"));
    EXPECT_TRUE(m_web.Close());
}

TEST_F(Fetch, ClosingTheWindowDuringTheWarningEndsTheProgram) {
    StartOn("http://no-such-host.invalid/");
    ASSERT_TRUE(m_web.WaitForDialog("Network Warning", kPageTimeoutMs));
    ::PostMessageA(m_web.MainWindow(), WM_CLOSE, 0, 0);
    // The page's save question comes over the warning; the warning goes with the window.
    HWND question = m_web.WaitForDialog("web", kPageTimeoutMs);
    ASSERT_TRUE(question);
    BrowserProcess::PressButton(question, IDNO);
    EXPECT_EQ(m_web.WaitForExit(15000), std::optional<DWORD>(0));
}

TEST_F(Fetch, StopEndsAWaitingTransfer) {
    constexpr UINT kCmdStop = 57712;
    HttpServer server([](const std::string&, int) {
        return Reply{"HTTP/1.0 200 OK\r\n", Reply::Style::Silent};
    });
    StartOn(server.Base() + "/slow");
    ASSERT_TRUE(WaitFor([&] { return server.RequestCount() == 1; }, kPageTimeoutMs));
    ASSERT_TRUE(WaitFor([&] { return m_web.StatusText() == "Waiting for Response..."; }, kPageTimeoutMs))
        << m_web.StatusText();
    m_web.PostCommand(kCmdStop);
    EXPECT_TRUE(WaitForStatus(m_web, " ")) << m_web.StatusText();
    EXPECT_TRUE(m_web.Close());
}

TEST_F(Fetch, ClosingTheWindowMidTransferEndsTheProgram) {
    HttpServer server([](const std::string&, int) {
        return Reply{"HTTP/1.0 200 OK\r\n", Reply::Style::Silent};
    });
    StartOn(server.Base() + "/slow");
    ASSERT_TRUE(WaitFor([&] { return server.RequestCount() == 1; }, kPageTimeoutMs));
    EXPECT_EQ(m_web.Close(), std::optional<DWORD>(0));
}

}  // namespace
