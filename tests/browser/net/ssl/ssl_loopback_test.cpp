// The SSL client over a real loopback socket against a real SSL 2.0 server of another
// implementation (tests/peers/ssl2_server.py), with the Windows services: BCrypt, Crypt32 and a
// root that the server made and the test installs in its own root store.
#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ssl_channel.h"
#include "ssl_random.h"
#include "ssl_windows.h"
#include "loopback_peer.h"
#include "temp_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr auto kServerStartLimit = std::chrono::seconds(30);
constexpr auto kExchangeLimit = std::chrono::seconds(20);
const std::string kAppKey = "SOFTWARE\\LkTests\\Ssl\\CurrentVersion\\web";
constexpr std::uint32_t kLoopback = 0x7F000001;

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// One server process for one test, in the test's own folder.
class Ssl2Server {
public:
    explicit Ssl2Server(const std::string& mode)
        : m_port(lktest::FreeLoopbackPort()), m_peer("ssl2_server.py", std::to_string(m_port) + " " + mode) {}

    // The root certificate, once the server has made it.
    Bytes WaitForRoot() {
        constexpr DWORD kStartLimitMs = std::chrono::milliseconds(kServerStartLimit).count();
        return m_peer.WaitForFile("root.der", kStartLimitMs) ? ReadFile(m_peer.Dir() / "root.der") : Bytes{};
    }

    // What each connection's client sent, in order.
    std::vector<Bytes> Received() const {
        std::vector<Bytes> connections;
        std::istringstream lines(std::string(
            std::istreambuf_iterator<char>(std::ifstream(m_peer.Dir() / "received.txt").rdbuf()), {}));
        std::string line;
        while (std::getline(lines, line)) {
            if (line.empty()) continue;
            Bytes bytes;
            for (std::size_t i = 0; i + 1 < line.size(); i += 2)
                bytes.push_back(static_cast<std::uint8_t>(std::stoi(line.substr(i, 2), nullptr, 16)));
            connections.push_back(bytes);
        }
        return connections;
    }

    // "new" or "resumed" for each handshake of the resuming server.
    std::vector<std::string> Sessions() const {
        std::ifstream in(m_peer.Dir() / "sessions.txt");
        std::vector<std::string> kinds;
        for (std::string line; std::getline(in, line);) kinds.push_back(line);
        return kinds;
    }

    std::uint16_t Port() const { return m_port; }

private:
    std::uint16_t m_port;
    lktest::PythonPeer m_peer;
};

void InstallRoot(const Bytes& der) {
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, "Root");
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(),
                                                 static_cast<DWORD>(der.size()),
                                                 CERT_STORE_ADD_REPLACE_EXISTING, nullptr));
    CertCloseStore(store, 0);
}

// A blocking socket under the secure layer, standing where the program's socket class stands.
class LoopbackConnection : public ISslSocketBase, public ISslSecureHooks {
public:
    explicit LoopbackConnection(std::uint16_t port, std::string host = "localhost")
        : m_host(std::move(host)), m_port(port) {}
    ~LoopbackConnection() override { CloseSocket(); }

    // Connects (retrying while the server starts) and runs the handshake until it opens or fails.
    bool Open() {
        const auto limit = Clock::now() + kServerStartLimit;
        for (;;) {
            m_socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(m_port);
            address.sin_addr.s_addr = htonl(kLoopback);
            if (connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
            CloseSocket();
            if (Clock::now() > limit) return false;
            Sleep(100);
        }
        const DWORD timeout = 500;
        setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout),
                   sizeof timeout);
        m_channel.Connect(true, false);
        m_channel.OnConnected();
        return PumpUntil([&] { return m_secure || !errors.empty(); }) && m_secure;
    }

    bool SendText(const std::string& text) {
        return m_channel.Send(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                              0) == static_cast<int>(text.size());
    }

    template <typename Done>
    bool PumpUntil(Done done) {
        const auto limit = Clock::now() + kExchangeLimit;
        std::uint8_t block[1024];
        while (!done()) {
            if (m_socket == INVALID_SOCKET || Clock::now() > limit) return false;
            const int n = recv(m_socket, reinterpret_cast<char*>(block), sizeof block, 0);
            if (n > 0) {
                m_channel.OnReceived(std::span(block, static_cast<std::size_t>(n)));
            } else if (n == 0) {
                CloseSocket();
                m_channel.OnClosed();
            } else if (WSAGetLastError() != WSAETIMEDOUT) {
                CloseSocket();
                m_channel.OnClosed();
            }
        }
        return true;
    }

    const CSslChannel& Channel() const { return m_channel; }

    std::vector<std::pair<int, SocketPhase>> errors;
    Bytes data;

private:
    void CloseSocket() {
        if (m_socket != INVALID_SOCKET) closesocket(m_socket);
        m_socket = INVALID_SOCKET;
    }

    int SendQueued(std::span<const std::uint8_t> bytes) override {
        if (m_socket == INVALID_SOCKET) return 0;
        return send(m_socket, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), 0);
    }
    int ReceivePlain(std::span<std::uint8_t>, int) override { return 0; }
    int SendPlain(std::span<const std::uint8_t>, int) override { return 0; }
    void ReportError(int code, SocketPhase phase) override {
        errors.emplace_back(code, phase);
        CloseSocket();
    }
    void SetReadLoopMode() override {}
    SslPeer Peer() const override { return {kLoopback, m_port, m_host}; }

    void OnSecureSendDone() override {}
    void OnSecureConnected() override { m_secure = true; }
    void OnSecureDataReady() override {
        std::uint8_t chunk[1024];
        const int n = m_channel.Receive(chunk, 0);
        data.insert(data.end(), chunk, chunk + n);
    }
    int OnSecureReceived(std::span<const std::uint8_t>) override { return 1; }
    void OnSecureBeforeConnect() override {}
    void OnSecureClosed() override {}
    void OnSecureAccepted() override {}
    void OnSecureError(int, SocketPhase) override {}

    std::string m_host;
    std::uint16_t m_port;
    SOCKET m_socket = INVALID_SOCKET;
    CSslChannel m_channel{*this, *this};
    bool m_secure = false;
};

class SslLoopbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        WSADATA wsa;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
        SslLoadSeed(kAppKey);
    }
    void TearDown() override {
        SslSaveSeed(kAppKey);
        SslResetPool();
        WSACleanup();
    }
};

const Bytes kHelloStart = {0x80, 0x1C, 0x01, 0x00, 0x02, 0x00, 0x03,
                           0x00, 0x00, 0x00, 0x10, 0x02, 0x00, 0x80};
constexpr std::size_t kHelloSize = 2 + 0x1C;

TEST_F(SslLoopbackTest, FetchesOverARealServerAndOffersTheSessionAgain) {
    Ssl2Server server("ok");
    const Bytes root = server.WaitForRoot();
    ASSERT_FALSE(root.empty()) << "the server did not start";
    InstallRoot(root);

    {
        LoopbackConnection first(server.Port());
        ASSERT_TRUE(first.Open()) << (first.errors.empty() ? 0 : first.errors[0].first);
        EXPECT_EQ(first.Channel().GetSecurityState(), SecurityState::Export);
        const std::string request = "GET /index.html HTTP/1.0\r\n\r\n";
        ASSERT_TRUE(first.SendText(request));
        ASSERT_TRUE(first.PumpUntil([&] { return first.data.size() >= request.size(); }));
        EXPECT_EQ(std::string(first.data.begin(), first.data.end()), request);
        EXPECT_TRUE(first.errors.empty());
    }
    // The server serves one client at a time; the first has hung up.
    LoopbackConnection second(server.Port());
    ASSERT_TRUE(second.Open());

    const auto received = server.Received();
    ASSERT_EQ(received.size(), 2u);
    ASSERT_GE(received[0].size(), kHelloSize);
    EXPECT_EQ(Bytes(received[0].begin(), received[0].begin() + 14), kHelloStart);
    // The second hello offers the 16-byte session id the server gave the first connection; this
    // server keeps no sessions, so the handshake runs in full again.
    const Bytes& again = received[1];
    ASSERT_GE(again.size(), kHelloSize + 16);
    EXPECT_EQ(again[0], 0x80);
    EXPECT_EQ(again[1], 0x1C + 16);
    EXPECT_EQ(again[7], 0x00);
    EXPECT_EQ(again[8], 0x10);
    // Fresh challenges on every connection.
    EXPECT_NE(Bytes(received[0].begin() + 14, received[0].begin() + kHelloSize),
              Bytes(again.begin() + 14 + 16, again.begin() + kHelloSize + 16));
}

TEST_F(SslLoopbackTest, SecondConnectionWithin100SecondsResumes) {
    Ssl2Server server("resume");
    const Bytes root = server.WaitForRoot();
    ASSERT_FALSE(root.empty()) << "the server did not start";
    InstallRoot(root);
    const std::string request = "GET /picture.gif HTTP/1.0\r\n\r\n";
    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        LoopbackConnection connection(server.Port());
        ASSERT_TRUE(connection.Open());
        ASSERT_TRUE(connection.SendText(request));
        ASSERT_TRUE(connection.PumpUntil([&] { return connection.data.size() >= request.size(); }));
        EXPECT_EQ(std::string(connection.data.begin(), connection.data.end()), request);
    }
    EXPECT_EQ(server.Sessions(), (std::vector<std::string>{"new", "resumed"}));
    const auto received = server.Received();
    ASSERT_EQ(received.size(), 2u);
    // Without a master key the second connection sends only its hello and CLIENT-FINISHED
    // before the request.
    ASSERT_GE(received[1].size(), kHelloSize + 16 + 2);
    const std::size_t finished = kHelloSize + 16;
    EXPECT_EQ(received[1][finished], 0x80);
    EXPECT_EQ(received[1][finished + 1], 16 + 1 + 16) << "CLIENT-FINISHED: MAC, type, connection id";
}

TEST_F(SslLoopbackTest, UnacceptableCertificateEndsBeforeMasterKey) {
    for (const char* mode : {"wrong-name", "expired", "untrusted"}) {
        SCOPED_TRACE(mode);
        SslSessionCache().Clear();
        Ssl2Server server(mode);
        const Bytes root = server.WaitForRoot();
        ASSERT_FALSE(root.empty()) << "the server did not start";
        InstallRoot(root);
        LoopbackConnection connection(server.Port());
        EXPECT_FALSE(connection.Open());
        ASSERT_EQ(connection.errors.size(), 1u);
        EXPECT_EQ(connection.errors[0], std::make_pair(kWsaConnectionAborted, SocketPhase::Connect));
        EXPECT_EQ(connection.Channel().Engine()->LastFailure(), kSslBadCertificate);
        const auto received = server.Received();
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].size(), kHelloSize) << "nothing after CLIENT-HELLO";
    }
}

TEST_F(SslLoopbackTest, ChangedRecordFailsItsMac) {
    Ssl2Server server("tamper");
    const Bytes root = server.WaitForRoot();
    ASSERT_FALSE(root.empty()) << "the server did not start";
    InstallRoot(root);
    LoopbackConnection connection(server.Port());
    ASSERT_TRUE(connection.Open());
    ASSERT_TRUE(connection.SendText("GET / HTTP/1.0\r\n\r\n"));
    ASSERT_TRUE(connection.PumpUntil([&] { return !connection.errors.empty(); }));
    EXPECT_EQ(connection.errors[0], std::make_pair(kWsaConnectionAborted, SocketPhase::Receive));
    EXPECT_EQ(connection.Channel().Engine()->LastFailure(), kSslBadMac);
    EXPECT_TRUE(connection.data.empty());
}

TEST_F(SslLoopbackTest, PresentDayTlsServerFailsTheConnectPhase) {
    Ssl2Server server("tls");
    const Bytes root = server.WaitForRoot();
    ASSERT_FALSE(root.empty()) << "the server did not start";
    InstallRoot(root);
    LoopbackConnection connection(server.Port());
    EXPECT_FALSE(connection.Open());
    // A connect-phase failure is what brings up the network warning dialog with its retry.
    ASSERT_EQ(connection.errors.size(), 1u);
    EXPECT_EQ(connection.errors[0], std::make_pair(kWsaConnectionAborted, SocketPhase::Connect));
    EXPECT_TRUE(connection.data.empty());
}

}  // namespace
