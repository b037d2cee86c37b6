// web.exe on https pages: an SSL 2.0 web server of another implementation serves the page, and a
// present-day TLS server, which the client cannot speak to, ends in the network warning.
#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <string>

#include "browser_process.h"
#include "secure_web_server.h"
#include "temp_dir.h"

namespace {

using lktest::BrowserProcess;
using lktest::BrowserRegistry;
using lktest::WaitFor;
using lktest::WindowText;

const std::string kGeneral = BrowserRegistry::ProductPath() + "\\General";
const std::string kSettings = BrowserRegistry::AppPath() + "\\Settings";
using lktest::SecureServer;

constexpr int kTimeoutMs = SecureServer::kTimeoutMs;

class SecureFetch : public ::testing::Test {
protected:
    // Runs before each test body, so the values are already in the registry when web.Start
    // launches the browser as a process of its own.
    void SetUp() override {
        BrowserRegistry::SetInt(kSettings, "Starting Method", 2);
        BrowserRegistry::SetInt(kSettings, "Wizard", 0);
        BrowserRegistry::SetInt(kGeneral, "TipOfTheDay", 0);
    }
};

TEST_F(SecureFetch, PageLoadsFromAnSsl2Server) {
    SecureServer server("ssl2_http_server.py", "");
    ASSERT_TRUE(server.TrustRoot());
    BrowserProcess web;
    ASSERT_TRUE(web.Start("https://localhost:" + std::to_string(server.Port()) + "/"));
    ASSERT_TRUE(web.MainWindow());
    // The request is awaited before the status text is looked at, so a status of one space counts
    // as the end of this load and not as an idle bar.
    ASSERT_TRUE(
        WaitFor([&] { return server.Requests().find("GET / HTTP/1.0") != std::string::npos; }, kTimeoutMs))
        << server.Requests();
    // The page is laid out, its image fetched over a second connection, and the page ends.
    EXPECT_TRUE(WaitFor([&] { return web.StatusText() == " "; }, kTimeoutMs)) << web.StatusText();
    // The exact comparison checks order and number too: a repeated request or a third connection
    // would fail it.
    EXPECT_EQ(server.Requests(), "GET / HTTP/1.0\nGET /pic.gif HTTP/1.0\n");
    EXPECT_EQ(web.FindDialog("Network Warning"), nullptr);
    EXPECT_TRUE(web.Close());
    // The random pool's chaining value is kept for the next run.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, BrowserRegistry::AppPath().c_str(), 0, KEY_READ, &key),
              ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    // With a null data pointer the call succeeds and fills in only type and size, so no buffer has
    // to be guessed.
    EXPECT_EQ(RegQueryValueExA(key, "SslPrngChain", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_GT(size, 0u);
    RegCloseKey(key);
}

TEST_F(SecureFetch, ImageOverSslBecomesADownloadOfItsExactBytes) {
    SecureServer server("ssl2_http_server.py", "");
    ASSERT_TRUE(server.TrustRoot());
    BrowserRegistry::SetInt(kSettings, "Confirm Filename", 0);
    BrowserProcess web;
    ASSERT_TRUE(web.Start("https://localhost:" + std::to_string(server.Port()) + "/pic.gif"));
    ASSERT_TRUE(web.MainWindow());
    // The folder is read once the window is up, since nothing in this fixture sets it. The result
    // is optional and must be checked before it is dereferenced.
    const auto folder = BrowserRegistry::GetString(kGeneral, "DownloadPath");
    ASSERT_TRUE(folder);
    const std::string path = *folder + "\\pic.gif";
    // The GIF as the server's script holds it.
    const std::string gif = std::string(
        "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00"
        "\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02"
        "D\x01\x00;",
        43);
    // A missing or half-written file just compares unequal and is read again until the timeout.
    // The explicit length of 43 is needed because the bytes hold NULs: without it the string would
    // stop after 7. The literal is split before the D because a hex escape would take that letter
    // as one more digit.
    EXPECT_TRUE(WaitFor([&] { return lktest::ReadWholeFile(path) == gif; }, kTimeoutMs))
        << lktest::ReadWholeFile(path).size();
    EXPECT_NE(server.Requests().find("GET /pic.gif HTTP/1.0"), std::string::npos);
    EXPECT_TRUE(web.Close());
}

TEST_F(SecureFetch, PresentDayTlsServerGivesTheNetworkWarning) {
    SecureServer server("ssl2_server.py", "tls");
    ASSERT_TRUE(server.TrustRoot());
    BrowserProcess web;
    ASSERT_TRUE(web.Start("https://localhost:" + std::to_string(server.Port()) + "/"));
    ASSERT_TRUE(web.MainWindow());
    HWND warning = web.WaitForDialog("Network Warning", kTimeoutMs);
    ASSERT_TRUE(warning);
    // The dialog is dismissed first; the error text is then polled for, as the browser sets it in
    // its own time.
    BrowserProcess::PressButton(warning, IDCANCEL);
    EXPECT_TRUE(WaitFor([&] { return web.StatusText() == "Error connecting to localhost"; }, kTimeoutMs))
        << web.StatusText();
    EXPECT_TRUE(web.Close());
}

}  // namespace
