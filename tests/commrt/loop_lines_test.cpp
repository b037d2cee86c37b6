// The data loop on real lines made by socat: the serial device on a pseudo-terminal and the
// network device on TCP, in one process and with the loop and the port in the stand-in port
// server. The test holds the far end of each line.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "lk_server_host.h"
#include "loop_host.h"
#include "socat_lines.h"
#include "temp_dir.h"

namespace {

using looptest::LoopHost;

std::string Library(const char* name) {
    return std::string(LK_BIN_DIR) + "\\" + name;
}

bool WaitUntil(const std::function<bool()>& done, DWORD ms = 10000) {
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > ms) return false;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        Sleep(10);
    }
    return true;
}

constexpr int kSocatIdleSeconds = 30;

// A far end: bytes written to it arrive at the loop's port, and what the port sends is read here.
class FarEnd {
public:
    virtual ~FarEnd() = default;
    virtual void Write(const std::string& bytes) = 0;
    virtual std::string Read() = 0;  // what arrived since the last call; never blocks long
};

// A pseudo-terminal pair; the loop's port is the near end.
class Pty : public FarEnd {
public:
    Pty() : m_pair("lkloop", kSocatIdleSeconds) {
        m_handle =
            lktest::PtyPair::OpenPort(m_pair.FarPort(), {MAXDWORD, 0, 0, 0, 0});  // reads return at once
    }
    ~Pty() override {
        if (m_handle != INVALID_HANDLE_VALUE) CloseHandle(m_handle);
    }
    bool Open() const { return m_handle != INVALID_HANDLE_VALUE; }
    std::string NearPort() const { return m_pair.NearPort(); }
    void Write(const std::string& bytes) override {
        DWORD put = 0;
        WriteFile(m_handle, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    }
    std::string Read() override {
        char buffer[4096];
        DWORD got = 0;
        if (!ReadFile(m_handle, buffer, sizeof buffer, &got, nullptr)) return {};
        return std::string(buffer, got);
    }

private:
    lktest::PtyPair m_pair;
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};

// The far end of a TCP connection that the network device makes through a socat relay.
class Tcp : public FarEnd {
public:
    Tcp() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        m_listener = lktest::ListenOnLoopback(&m_far_port);
        m_relay = lktest::FreeLoopbackPort();
        m_socat = lktest::StartTcpRelay(m_relay, m_far_port, kSocatIdleSeconds);
    }
    ~Tcp() override {
        if (m_far != INVALID_SOCKET) closesocket(m_far);
        closesocket(m_listener);
        WSACleanup();
    }
    std::string Target() const { return "127.0.0.1:" + std::to_string(m_relay); }
    // Waits for the device's connection to arrive at the far end.
    bool Accept() {
        u_long nonblocking = 1;
        ioctlsocket(m_listener, FIONBIO, &nonblocking);
        WaitUntil([&] { return (m_far = accept(m_listener, nullptr, nullptr)) != INVALID_SOCKET; }, 15000);
        if (m_far == INVALID_SOCKET) return false;
        ioctlsocket(m_far, FIONBIO, &nonblocking);
        return true;
    }
    void Write(const std::string& bytes) override {
        for (size_t at = 0; at < bytes.size();) {
            const int n = send(m_far, bytes.data() + at, static_cast<int>(bytes.size() - at), 0);
            if (n > 0)
                at += static_cast<size_t>(n);
            else if (WSAGetLastError() == WSAEWOULDBLOCK)
                Sleep(1);
            else
                return;
        }
    }
    std::string Read() override {
        char buffer[4096];
        const int n = recv(m_far, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, n) : std::string();
    }

private:
    SOCKET m_listener = INVALID_SOCKET, m_far = INVALID_SOCKET;
    uint16_t m_far_port = 0, m_relay = 0;
    std::unique_ptr<lktest::ChildProcess> m_socat;
};

enum class Line { Pty, Tcp };
enum class Split { OneProcess, PortServer };

struct LineSetup {
    Line line;
    Split split;
};

std::string Name(const ::testing::TestParamInfo<LineSetup>& info) {
    return std::string(info.param.line == Line::Pty ? "Pty" : "Tcp") +
           (info.param.split == Split::OneProcess ? "OneProcess" : "PortServer");
}

// A session whose loop runs here, or in the stand-in port server with this session as its client.
class LoopOnLine : public ::testing::TestWithParam<LineSetup> {
protected:
    void SetUp() override {
        const LineSetup setup = GetParam();
        if (setup.split == Split::PortServer) {
            m_host = std::make_unique<LoopHost>(false);
            const std::string title = "loop server " + std::to_string(GetCurrentProcessId());
            m_server = std::make_unique<lktest::ChildProcess>("\"" + std::string(LK_PEER_DIR) +
                                                              "\\port_server.exe\" \"" + title + "\"");
            HWND window = nullptr;
            ASSERT_TRUE(
                WaitUntil([&] { return (window = FindWindowA("LkPortServer", title.c_str())) != nullptr; }));
            ASSERT_TRUE(lk::CreateServerLink(&m_link, &m_host->session, window));
            m_host->session.server_link = &m_link;
            m_host->session.client_session = 1;
        } else {
            m_host = std::make_unique<LoopHost>(true);
            m_host->to_port = true;
        }
        COM_HANDLE com = m_host->com;
        if (setup.line == Line::Pty) {
            m_pty = std::make_unique<Pty>();
            ASSERT_TRUE(m_pty->Open());
            ASSERT_EQ(ComSetDeviceFromFile(com, Library("LKCWSER.DLL").c_str()), 0);
            ASSERT_EQ(ComSetPortName(com, m_pty->NearPort().c_str()), 0);
            m_far = m_pty.get();
        } else {
            m_tcp = std::make_unique<Tcp>();
            ASSERT_EQ(ComSetDeviceFromFile(com, Library("LKCWTCP.DLL").c_str()), 0);
            ASSERT_EQ(ComSetPortName(com, "TCP"), 0);
            m_far = m_tcp.get();
        }
        if (setup.split == Split::PortServer) {
            ASSERT_EQ(ComStartWudge(com), 0);
            ASSERT_EQ(CLoopSyncWudge(m_host->loop), 1);
        }
        ASSERT_EQ(ComActivatePort(com), 0);
        if (setup.line == Line::Tcp) {
            // The relay may not listen yet: connect again until the link is up.
            const auto status = [&] {
                char answer[16] = {};
                return ComDriverSpecial(com, "Query CONNECT_STATUS", answer, sizeof answer) == 0
                           ? std::string(answer)
                           : std::string("?");
            };
            ASSERT_TRUE(WaitUntil(
                [&] {
                    if (status() == "0") {
                        char target[64] = {};
                        std::memcpy(target, m_tcp->Target().data(), m_tcp->Target().size());
                        ComDriverSpecial(com, "Connect", target, sizeof target);
                    }
                    return status() == "2";
                },
                15000));
            ASSERT_TRUE(m_tcp->Accept());
            ASSERT_EQ(ComDriverSpecial(com, "Disable DbFF", nullptr, 0), 0);
        }
        CLoopInitialize(m_host->loop);
        CLoopControl(m_host->loop, 1, CLOOP_CONTROL_OUTPUT_ENABLE);
        CLoopRcvControl(m_host->loop, 0, CLOOP_RCV_COUNTED);
    }
    void TearDown() override {
        if (m_host) ComDeactivatePort(m_host->com);
    }
    bool Local() const { return GetParam().split == Split::OneProcess; }
    // Runs the loop (here or, split, only this thread's messages) until done() or the time is up.
    bool Until(const std::function<bool()>& done, DWORD ms = 10000) {
        const auto step = [&] { m_at_far += m_far->Read(); };
        if (Local()) return m_host->RunUntil(done, ms, step);
        return WaitUntil(
            [&] {
                step();
                return done();
            },
            ms);
    }

    std::unique_ptr<LoopHost> m_host;
    std::unique_ptr<lktest::ChildProcess> m_server;
    SERVER_LINK m_link{};
    std::unique_ptr<Pty> m_pty;
    std::unique_ptr<Tcp> m_tcp;
    FarEnd* m_far = nullptr;
    std::string m_at_far;
};

TEST_P(LoopOnLine, LineWaitSendsOneLineUntilThePeerAnswers) {
    ASSERT_EQ(CLoopSend(m_host->loop, "AB\rCD\r", 6, 0), 1);
    EXPECT_FALSE(Until([&] { return m_at_far.size() > 3; }, 1500));
    EXPECT_EQ(m_at_far, "AB\r");
    m_far->Write("\r");
    EXPECT_TRUE(Until([&] { return m_at_far.size() >= 6; }));
    EXPECT_EQ(m_at_far, "AB\rCD\r");
}

TEST_P(LoopOnLine, TextFileOfAThousandLinesUploadsWithProgress) {
    lktest::TempDir dir;
    std::string text, expected;
    for (int i = 0; i < 1000; ++i) {
        text += "This is line " + std::to_string(i) + " of the upload.\r\n";
        expected += "This is line " + std::to_string(i) + " of the upload.\r";
    }
    const std::string path = dir / "upload.txt";
    lktest::WriteFileBytes(path, {text.begin(), text.end()});
    CLoopSetLineWait(m_host->loop, 0);
    ASSERT_EQ(CLoopTextDisplay(m_host->loop, m_host->window()), 1);
    ASSERT_EQ(CLoopSendTextFile(m_host->loop, path.c_str()), 1);
    ASSERT_EQ(CLoopTextDisplay(m_host->loop, nullptr), 1);
    EXPECT_TRUE(Until(
        [&] {
            return m_at_far.size() >= expected.size() && !m_host->progress.empty() &&
                   m_host->progress.back().final;
        },
        60000));
    EXPECT_EQ(m_at_far.size(), expected.size());
    EXPECT_TRUE(m_at_far == expected);
    ASSERT_GE(m_host->progress.size(), 2u);
    EXPECT_EQ(m_host->progress.front().name, path);
    EXPECT_TRUE(m_host->progress.back().final);
}

TEST_P(LoopOnLine, EveryByteValueArrivesAndDelaysPaceTheOutput) {
    CLoopSetLineWait(m_host->loop, 0);
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    m_far->Write(all);
    if (Local()) {
        EXPECT_TRUE(Until([&] { return m_host->shown.size() >= all.size(); }));
        EXPECT_TRUE(m_host->shown == all);
    }
    CLoopSetCharDelay(m_host->loop, 100);
    const DWORD start = GetTickCount();
    ASSERT_EQ(CLoopSend(m_host->loop, "12345", 5, 0), 1);
    EXPECT_TRUE(Until([&] { return m_at_far.size() >= 5; }));
    EXPECT_EQ(m_at_far, "12345");
    EXPECT_GE(GetTickCount() - start, 400u);  // four pauses between five characters
}

// What the server's loop shows stays in the server: this one runs the loop here.
class LoopOnLineHere : public LoopOnLine {};

TEST_P(LoopOnLineHere, AMegabyteCrossesEachWayWithASlowReader) {
    CLoopSetLineWait(m_host->loop, 0);
    constexpr size_t kMegabyte = 1 << 20;
    std::string out(kMegabyte, '\0'), in(kMegabyte, '\0');
    uint32_t x = 7;
    for (size_t i = 0; i < kMegabyte; ++i) {
        x = x * 1103515245u + 12345u;
        out[i] = static_cast<char>(i < 256 ? i : x >> 16);
        in[i] = static_cast<char>(i < 256 ? 255 - i : x >> 8);
    }
    ASSERT_EQ(CLoopSend(m_host->loop, out.data(), static_cast<uint32_t>(out.size()), 0), 1);
    // The far end writes on a thread of its own: a write that waits for room must not stop the
    // loop that makes the room.
    std::thread writer([&] {
        for (size_t at = 0; at < kMegabyte; at += 16384) m_far->Write(in.substr(at, 16384));
    });
    const DWORD start = GetTickCount();
    EXPECT_TRUE(m_host->RunUntil(
        [&] { return m_at_far.size() >= kMegabyte && m_host->shown.size() >= kMegabyte; }, 200000,
        [&] {
            // The far end reads slowly for its first part.
            if (m_at_far.size() < 64 * 1024 && GetTickCount() - start < 2000) return;
            for (int i = 0; i < 16; ++i) m_at_far += m_far->Read();
        }));
    writer.join();
    EXPECT_EQ(m_at_far.size(), kMegabyte);
    EXPECT_TRUE(m_at_far == out);
    EXPECT_EQ(m_host->shown.size(), kMegabyte);
    EXPECT_TRUE(m_host->shown == in);
}

INSTANTIATE_TEST_SUITE_P(Lines, LoopOnLine,
                         // A split TCP line is connected by the driver inside the server; the
                         // pseudo-terminal stands for the split case.
                         ::testing::Values(LineSetup{Line::Pty, Split::OneProcess},
                                           LineSetup{Line::Pty, Split::PortServer},
                                           LineSetup{Line::Tcp, Split::OneProcess}),
                         Name);

INSTANTIATE_TEST_SUITE_P(Lines, LoopOnLineHere,
                         ::testing::Values(LineSetup{Line::Pty, Split::OneProcess},
                                           LineSetup{Line::Tcp, Split::OneProcess}),
                         Name);

}  // namespace
