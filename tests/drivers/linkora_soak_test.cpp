// A split session of LINKORA.exe connected and disconnected many times by a script, through the
// Telnet driver and the network device to a server on loopback: nothing crashes or hangs, and
// the threads, handles and private memory of both processes level off. A connect takes about two
// seconds, so the test makes 60 cycles; LK_SOAK_CYCLES asks for more (scripts/soak makes 200).
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "linkora_process.h"
#include "process_counts.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultCycles = 60;
constexpr int kWarmUpCycles = 20;
constexpr int kSampleEvery = 20;

int Cycles() {
    const char* asked = std::getenv("LK_SOAK_CYCLES");
    const int n = asked ? std::atoi(asked) : 0;
    return n >= 2 * kWarmUpCycles ? n : kDefaultCycles;
}
// What may still move after the warm-up: a handle or thread that a pool or cache keeps now and
// then, and memory the heap has not given back. A leak of one handle a cycle passes these soon.
constexpr int kHandleSlack = 12;
constexpr int kThreadSlack = 2;
constexpr uint64_t kMemorySlack = 3u << 20;

// Script statuses of the connection.
constexpr int16_t kScriptConnected = 1;
constexpr int16_t kScriptIdle = 2;

bool WaitUntil(const std::function<bool()>& done, int seconds = 20) {
    const auto limit = Clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (Clock::now() > limit) return false;
        Sleep(10);
    }
    return true;
}

// Takes connections on a loopback port and keeps each until the peer closes it.
class LoopbackServer {
public:
    LoopbackServer() {
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
        m_listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_listener, SOMAXCONN) != 0)
            return;
        int size = sizeof address;
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
        m_acceptor = std::thread([this] { Accept(); });
    }
    ~LoopbackServer() {
        m_stop = true;
        closesocket(m_listener);
        if (m_acceptor.joinable()) m_acceptor.join();
        for (auto& t : m_peers) t.join();
        WSACleanup();
    }
    uint16_t Port() const { return m_port; }
    int Accepted() const { return m_accepted; }
    int Closed() const { return m_closed; }

private:
    void Accept() {
        while (!m_stop) {
            const SOCKET peer = accept(m_listener, nullptr, nullptr);
            if (peer == INVALID_SOCKET) return;
            ++m_accepted;
            std::lock_guard lock(m_mutex);
            m_peers.emplace_back([this, peer] {
                char buffer[512];
                while (recv(peer, buffer, sizeof buffer, 0) > 0) {
                }
                closesocket(peer);
                ++m_closed;
            });
        }
    }
    SOCKET m_listener = INVALID_SOCKET;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0}, m_closed{0};
    std::mutex m_mutex;
    std::thread m_acceptor;
    std::vector<std::thread> m_peers;
};

// The script interface of the test's copy of the program.
class Script {
public:
    explicit Script(const lktest::Installation& copy)
        : m_library(LoadLibraryA((copy.Dir() / "LK_AUTO.dll").c_str())) {
        if (!m_library) return;
        m_initialize = Get<Initialize>("ZRINITIALIZE");
        m_terminate = Get<WithWord>("ZRTERMINATE");
        m_connect_and_dial = Get<WithText>("ZRCONNECTANDDIAL");
        m_connect = Get<WithWord>("ZRCONNECTSESSION");
        m_disconnect = Get<Bare>("ZRDISCONNECTSESSION");
        m_status = Get<Bare>("ZRGETCONNECTIONSTATUS");
        if (m_initialize && m_terminate && m_connect_and_dial && m_connect && m_disconnect && m_status)
            m_handle = m_initialize(nullptr, GetModuleHandleA(nullptr), 0, "soak.exe");
    }
    ~Script() {
        if (m_handle > 0) m_terminate(m_handle, 0);
        if (m_library) FreeLibrary(m_library);
    }
    bool Ok() const { return m_handle > 0; }
    int16_t ConnectAndDial(const std::string& host) const {
        return m_connect_and_dial(m_handle, 1, host.c_str());
    }
    int16_t Connect() const { return m_connect(m_handle, 1); }
    int16_t Disconnect() const { return m_disconnect(m_handle); }
    int16_t Status() const {
        ++m_queries;
        return m_status(m_handle);
    }
    int Queries() const { return m_queries; }

private:
    using Initialize = int32_t(__stdcall*)(HWND, HINSTANCE, int16_t, const char*);
    using WithWord = int16_t(__stdcall*)(int32_t, int16_t);
    using WithText = int16_t(__stdcall*)(int32_t, int16_t, const char*);
    using Bare = int16_t(__stdcall*)(int32_t);
    template <typename T>
    T Get(const char* name) const {
        return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(m_library, name)));
    }
    HMODULE m_library;
    Initialize m_initialize = nullptr;
    WithWord m_terminate = nullptr, m_connect = nullptr;
    WithText m_connect_and_dial = nullptr;
    Bare m_disconnect = nullptr, m_status = nullptr;
    int32_t m_handle = 0;
    mutable int m_queries = 0;
};

struct Counts {
    int handles = 0, threads = 0;
    uint64_t memory = 0;
};

Counts CountsOf(DWORD process) {
    return {lktest::HandlesOf(process), lktest::ThreadsOf(process), lktest::PrivateBytesOf(process)};
}

Counts Sum(const std::vector<Counts>& each) {
    Counts c;
    for (const Counts& one : each) {
        c.handles += one.handles;
        c.threads += one.threads;
        c.memory += one.memory;
    }
    return c;
}

TEST(LinkoraSoak, ConnectsAndDisconnectsOfASplitSessionLeaveItsCountsLevel) {
    const int cycles = Cycles();
    LoopbackServer server;
    ASSERT_NE(server.Port(), 0);
    lktest::Installation copy;
    ASSERT_TRUE(copy.Ok());
    lktest::Terminal terminal(copy.Program(), "--split");
    ASSERT_TRUE(terminal.Started());
    // The program and its port server.
    std::vector<DWORD> processes;
    ASSERT_TRUE(WaitUntil([&] {
        processes = lktest::ProcessesNamed("LINKORA.exe");
        return processes.size() == 2 && FindWindowA("LinkoraTerminalClass", nullptr);
    })) << terminal.Errors();
    // The terminal first, then its port server.
    if (processes[1] == terminal.Id()) std::swap(processes[0], processes[1]);
    ASSERT_EQ(processes[0], terminal.Id());
    Script script(copy);
    ASSERT_TRUE(script.Ok());

    const std::string host = "127.0.0.1:" + std::to_string(server.Port());
    Counts warm, last;
    std::vector<Counts> samples;
    std::vector<std::vector<Counts>> each;  // per process, for telling which one grows
    const auto start = Clock::now();
    for (int cycle = 0; cycle < cycles; ++cycle) {
        SCOPED_TRACE(cycle);
        ASSERT_EQ(cycle == 0 ? script.ConnectAndDial(host) : script.Connect(), 0) << terminal.Errors();
        ASSERT_TRUE(WaitUntil([&] { return script.Status() == kScriptConnected; })) << terminal.Errors();
        ASSERT_EQ(script.Disconnect(), 0);
        ASSERT_TRUE(WaitUntil([&] { return script.Status() == kScriptIdle; })) << terminal.Errors();
        ASSERT_TRUE(WaitUntil([&] { return server.Closed() == cycle + 1; })) << server.Closed();
        if ((cycle + 1) % kSampleEvery == 0) {
            Sleep(200);  // what a disconnect ends has ended
            each.push_back({CountsOf(processes[0]), CountsOf(processes[1])});
            samples.push_back(Sum(each.back()));
            if (cycle + 1 == kWarmUpCycles) warm = samples.back();
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    last = samples.back();
    for (size_t i = 0; i < samples.size(); ++i)
        std::printf(
            "after %4zu cycles: %d handles, %d threads, %llu KiB private"
            " (terminal %d, %d, %llu B; port server %d, %d, %llu B)\n",
            (i + 1) * kSampleEvery, samples[i].handles, samples[i].threads,
            static_cast<unsigned long long>(samples[i].memory / 1024), each[i][0].handles, each[i][0].threads,
            static_cast<unsigned long long>(each[i][0].memory), each[i][1].handles, each[i][1].threads,
            static_cast<unsigned long long>(each[i][1].memory));
    std::printf("%d cycles in %.1f s, %d status queries\n", cycles, seconds, script.Queries());
    EXPECT_EQ(server.Accepted(), cycles);
    EXPECT_EQ(lktest::ProcessesNamed("LINKORA.exe").size(), 2u);
    // The counts were read at all.
    EXPECT_GT(warm.handles, 0);
    EXPECT_GT(warm.threads, 0);
    EXPECT_GT(warm.memory, 0u);
    EXPECT_LE(last.handles, warm.handles + kHandleSlack);
    EXPECT_LE(last.threads, warm.threads + kThreadSlack);
    EXPECT_LE(last.memory, warm.memory + kMemorySlack);
}

// Every script request is answered with a data block of its own: neither the terminal that posts
// them nor the script that takes them keeps any.
TEST(LinkoraSoak, AnsweredScriptRequestsLeaveTheMemoryOfBothSidesLevel) {
    constexpr int kWarmUp = 500, kRequests = 5000;
    constexpr uint64_t kGrowthAllowed = 64u << 10;  // a leak of one small block each passes this
    lktest::Installation copy;
    ASSERT_TRUE(copy.Ok());
    lktest::Terminal terminal(copy.Program(), "");
    ASSERT_TRUE(terminal.Started());
    ASSERT_TRUE(WaitUntil([] { return FindWindowA("LinkoraTerminalClass", nullptr) != nullptr; }))
        << terminal.Errors();
    Script script(copy);
    ASSERT_TRUE(script.Ok());
    for (int i = 0; i < kWarmUp; ++i) ASSERT_EQ(script.Status(), kScriptIdle);
    const uint64_t before = lktest::PrivateBytesOf(terminal.Id());
    const uint64_t script_before = lktest::PrivateBytesOf(GetCurrentProcessId());
    ASSERT_GT(before, 0u);
    ASSERT_GT(script_before, 0u);
    for (int i = 0; i < kRequests; ++i) ASSERT_EQ(script.Status(), kScriptIdle) << i;
    const uint64_t after = lktest::PrivateBytesOf(terminal.Id());
    const uint64_t script_after = lktest::PrivateBytesOf(GetCurrentProcessId());
    std::printf("%d answered requests: terminal %llu -> %llu, script %llu -> %llu bytes private\n", kRequests,
                static_cast<unsigned long long>(before), static_cast<unsigned long long>(after),
                static_cast<unsigned long long>(script_before),
                static_cast<unsigned long long>(script_after));
    EXPECT_LE(after, before + kGrowthAllowed);
    EXPECT_LE(script_after, script_before + kGrowthAllowed);
}

}  // namespace
