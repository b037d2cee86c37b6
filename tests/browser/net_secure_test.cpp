// web.exe on https pages: an SSL 2.0 web server of another implementation serves the page, and a
// present-day TLS server, which the client cannot speak to, ends in the network warning.
#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "browser_process.h"
#include "temp_dir.h"

namespace {

using lktest::BrowserProcess;
using lktest::BrowserRegistry;
using lktest::WaitFor;
using lktest::WindowText;

const std::string kGeneral = BrowserRegistry::ProductPath() + "\\General";
const std::string kSettings = BrowserRegistry::AppPath() + "\\Settings";
constexpr int kTimeoutMs = 30000;

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string UnixPath(const std::string& windowsPath) {
    using ToUnix = char*(CDECL*)(LPCWSTR);
    const auto toUnix =
        reinterpret_cast<ToUnix>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name"));
    if (!toUnix) return {};
    std::wstring wide(windowsPath.begin(), windowsPath.end());
    char* unix = toUnix(wide.c_str());
    if (!unix) return {};
    std::string result = unix;
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

int FreePort() {
    WSADATA data{};
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    int size = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    closesocket(s);
    return ntohs(address.sin_port);
}

// One server process in the test's own folder; it ends when the folder goes.
class SecureServer {
public:
    SecureServer(const std::string& script, const std::string& mode) : m_port(FreePort()) {
        std::string command = "/usr/bin/python3 " + std::string(LK_PEER_DIR) + "/" + script + " " +
                              UnixPath(m_dir.Path()) + " " + std::to_string(m_port) +
                              (mode.empty() ? "" : " " + mode);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        m_started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                   &startup, &process);
        if (m_started) {
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
    }
    // Trusts the server's root for this user, once the server has made it.
    bool TrustRoot() {
        const std::string path = m_dir / "root.der";
        if (!m_started ||
            !WaitFor([&] { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }, kTimeoutMs))
            return false;
        Sleep(200);  // the file is written in one go; let it close
        const std::string der = ReadText(path);
        HCERTSTORE store =
            CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, "Root");
        if (!store) return false;
        const bool added = CertAddEncodedCertificateToStore(
            store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
            static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
        CertCloseStore(store, 0);
        return added;
    }
    std::string Requests() const { return ReadText(m_dir / "requests.txt"); }
    int Port() const { return m_port; }

private:
    lktest::TempDir m_dir;
    int m_port;
    bool m_started = false;
};

class SecureFetch : public ::testing::Test {
protected:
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
    ASSERT_TRUE(
        WaitFor([&] { return server.Requests().find("GET / HTTP/1.0") != std::string::npos; }, kTimeoutMs))
        << server.Requests();
    EXPECT_TRUE(WaitFor([&] { return web.StatusText() == " "; }, kTimeoutMs)) << web.StatusText();
    EXPECT_EQ(web.FindDialog("Network Warning"), nullptr);
    EXPECT_TRUE(web.Close());
    // The random pool's chaining value is kept for the next run.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, BrowserRegistry::AppPath().c_str(), 0, KEY_READ, &key),
              ERROR_SUCCESS);
    DWORD type = 0, size = 0;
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
    const auto folder = BrowserRegistry::GetString(kGeneral, "DownloadPath");
    ASSERT_TRUE(folder);
    const std::string path = *folder + "\\pic.gif";
    // The GIF as the server's script holds it.
    const std::string gif = std::string(
        "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00"
        "\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02"
        "D\x01\x00;",
        43);
    EXPECT_TRUE(WaitFor([&] { return ReadText(path) == gif; }, kTimeoutMs)) << ReadText(path).size();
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
    BrowserProcess::PressButton(warning, IDCANCEL);
    EXPECT_TRUE(WaitFor([&] { return web.StatusText() == "Error connecting to localhost"; }, kTimeoutMs))
        << web.StatusText();
    EXPECT_TRUE(web.Close());
}

}  // namespace
