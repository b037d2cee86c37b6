// web.exe against Debian's nginx and tinyproxy on loopback: virtual hosts on one port, a relative
// redirect to a page with a charset and long headers, Basic authorization, and the proxy.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "browser_process.h"
#include "browser_start.h"
#include "loopback_peer.h"
#include "temp_dir.h"

namespace {

using lktest::BrowserProcess;
using lktest::BrowserRegistry;
using lktest::WaitFor;

const std::string kGeneral = BrowserRegistry::ProductPath() + "\\General";
const std::string kSettings = BrowserRegistry::AppPath() + "\\Settings";
constexpr int kTimeoutMs = 30000;

// A file that cannot be opened gives an empty string, so callers can poll a log that does not
// exist yet. Binary mode keeps CR LF pairs as they are on disk.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file of the disk cache's folder, joined: what the cache holds.
std::string CacheContents() {
    const auto extensions = BrowserRegistry::GetString(kGeneral, "ExtensionPath");
    // A missing setting or folder gives an empty string, in which no marker is found, so a test
    // that expects a page in the cache fails there.
    if (!extensions) return {};
    const std::string folder = *extensions + "\\Web\\Cache\\";
    std::string all;
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return {};
    do {
        // The pattern also matches "." and "..", which the directory test skips; subfolders are
        // not entered.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) all += ReadText(folder + found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return all;
}

class Servers {
public:
    // Both ports are picked first and handed to the script as one argument string, such as "8080
    // 8081". The constructor then blocks until the script writes its "ready" file or 30 seconds
    // pass.
    Servers()
        : m_http(lktest::FreeLoopbackPort()),
          m_proxy(lktest::FreeLoopbackPort()),
          m_peer("web_servers.py", std::to_string(m_http) + " " + std::to_string(m_proxy)),
          m_ready(m_peer.WaitForFile("ready", kTimeoutMs)) {}
    bool Ready() const { return m_ready; }
    std::string Url(const std::string& host, const std::string& path) const {
        return "http://" + host + ":" + std::to_string(m_http) + path;
    }
    int ProxyPort() const { return m_proxy; }
    // Read afresh on each call, so a wait loop sees lines the server has added since.
    std::string AccessLog() const { return ReadText(m_peer.Dir() / "access.log"); }
    std::string ProxyLog() const { return ReadText(m_peer.Dir() / "proxy.log"); }

private:
    // Members are initialized in the order of declaration, not of the initializer list. The ports
    // must stay above m_peer, which takes them as arguments, and m_ready below it, since it waits
    // on the peer.
    int m_http, m_proxy;
    lktest::PythonPeer m_peer;
    bool m_ready;
};

class RealServers : public ::testing::Test {
protected:
    void SetUp() override {
        lktest::SetQuietStart();
        BrowserRegistry::SetInt(kSettings, "Cache Mode", 2);
        // The servers start while the fixture is constructed, before SetUp. A fatal failure here
        // keeps the test body from running.
        ASSERT_TRUE(m_servers.Ready());
    }
    // Loads one URL in a fresh browser until the status bar says it is done.
    void Load(const std::string& url) {
        // A failed ASSERT leaves only this function; the calling test goes on to its own checks.
        // The browser is closed before returning, so callers read the cache and logs after the
        // process was told to end.
        BrowserProcess web;
        ASSERT_TRUE(web.Start(url));
        ASSERT_TRUE(web.MainWindow());
        EXPECT_TRUE(WaitFor([&] { return web.StatusText() == " "; }, kTimeoutMs)) << web.StatusText();
        EXPECT_EQ(web.FindDialog(), nullptr) << "a page must not become a download";
        EXPECT_TRUE(web.Close());
    }
    Servers m_servers;
};

TEST_F(RealServers, SecondVirtualHostGivesItsOwnPage) {
    Load(m_servers.Url("127.0.0.1", "/page.html"));
    const std::string cache = CacheContents();
    EXPECT_NE(cache.find("second-site-page"), std::string::npos);
    // The other site's marker must be absent as well, which shows that the server told the hosts
    // apart by the name sent to it.
    EXPECT_EQ(cache.find("first-site-page"), std::string::npos);
}

TEST_F(RealServers, RelativeRedirectToACharsetPageWithLongHeadersLoads) {
    Load(m_servers.Url("localhost", "/moved"));
    const std::string log = m_servers.AccessLog();
    EXPECT_NE(log.find("\"GET /moved HTTP/1.0\" 302"), std::string::npos) << log;
    EXPECT_NE(log.find("\"GET /page.html HTTP/1.0\" 200"), std::string::npos) << log;
    EXPECT_NE(CacheContents().find("first-site-page"), std::string::npos);
}

TEST_F(RealServers, BasicAuthorizationIsAccepted) {
    BrowserProcess web;
    ASSERT_TRUE(web.Start(m_servers.Url("localhost", "/secret/")));
    HWND dialog = web.WaitForDialog("Authorization Required", kTimeoutMs);
    ASSERT_TRUE(dialog);
    // The dialog belongs to another process; setting a control's text still works because the
    // system carries WM_SETTEXT across the boundary.
    SetDlgItemTextA(dialog, 1020, "Aladdin");
    SetDlgItemTextA(dialog, 1021, "open sesame");
    BrowserProcess::PressButton(dialog, IDOK);
    EXPECT_TRUE(
        WaitFor([&] { return m_servers.AccessLog().find("Aladdin") != std::string::npos; }, kTimeoutMs));
    // One snapshot is taken after the user name has appeared, and the checks below all read the
    // same text. The 401 comes from the first try without credentials, the 200 from the repeat
    // with them.
    const std::string log = m_servers.AccessLog();
    EXPECT_NE(log.find("\"GET /secret/ HTTP/1.0\" 401"), std::string::npos) << log;
    // In the log line the user field stands right before the bracketed time, so this matches the
    // name as the authenticated user.
    EXPECT_NE(log.find("Aladdin ["), std::string::npos) << log;
    EXPECT_NE(log.find("\"GET /secret/ HTTP/1.0\" 200"), std::string::npos) << log;
    EXPECT_TRUE(WaitFor([&] { return web.StatusText() == " "; }, kTimeoutMs)) << web.StatusText();
    // An authorized page is not kept in the cache.
    EXPECT_EQ(CacheContents().find("secret-page"), std::string::npos);
    EXPECT_TRUE(web.Close());
}

TEST_F(RealServers, PageThroughTheProxy) {
    // The proxy settings must be written before Load, which starts the browser that reads them.
    BrowserRegistry::SetInt(kSettings, "Proxy Enabled", 1);
    BrowserRegistry::SetString(kSettings, "Proxy Server", "127.0.0.1");
    BrowserRegistry::SetInt(kSettings, "Proxy Port", static_cast<DWORD>(m_servers.ProxyPort()));
    Load(m_servers.Url("localhost", "/page.html"));
    EXPECT_NE(m_servers.ProxyLog().find("/page.html"), std::string::npos) << m_servers.ProxyLog();
    // The minor version is left open, because the request that reaches the web server here is the
    // proxy's own and need not repeat the browser's version.
    EXPECT_NE(m_servers.AccessLog().find("\"GET /page.html HTTP/1."), std::string::npos)
        << m_servers.AccessLog();
    EXPECT_NE(CacheContents().find("first-site-page"), std::string::npos);
}

}  // namespace
