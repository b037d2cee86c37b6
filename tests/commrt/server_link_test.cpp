// Requests to a port-server window in a second process, through the built library.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "lk_server_host.h"
#include "lkutil.h"
#include "process_start.h"
#include "test_window.h"

namespace {

constexpr uint32_t kTestClass = 9;

void PutU32(void* block, size_t at, uint32_t v) {
    std::memcpy(static_cast<uint8_t*>(block) + at, &v, 4);
}
void PutU16(void* block, size_t at, uint16_t v) {
    std::memcpy(static_cast<uint8_t*>(block) + at, &v, 2);
}

class Process {
public:
    explicit Process(const std::string& command) {
        if (lktest::StartProcess(command, &m_info)) CloseHandle(m_info.hThread);
    }
    ~Process() { Kill(); }
    void Kill() {
        if (!m_info.hProcess) return;
        TerminateProcess(m_info.hProcess, 1);
        WaitForSingleObject(m_info.hProcess, 5000);
        CloseHandle(m_info.hProcess);
        m_info.hProcess = nullptr;
    }
    bool Running() const { return m_info.hProcess != nullptr; }

private:
    PROCESS_INFORMATION m_info{};
};

std::string Peer(const char* name) {
    return std::string("\"") + LK_PEER_DIR + "/" + name + "\"";
}

HWND WaitForWindow(const char* title) {
    for (int i = 0; i < 800; ++i) {
        if (HWND w = FindWindowA("LkPortServer", title)) return w;
        Sleep(25);
    }
    return nullptr;
}

// The client's session window: it counts the notices that the server sends back.
class ClientWindow {
public:
    ClientWindow() { m_window = lktest::MakeTestWindow("LkLinkClient", Proc); }
    ~ClientWindow() { DestroyWindow(m_window); }
    HWND Get() const { return m_window; }
    static std::atomic<int> notices;

private:
    static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
        if (m == WM_NOTIFYCLIENT && HIWORD(lp) == 30036) ++notices;
        return DefWindowProcA(w, m, wp, lp);
    }
    HWND m_window;
};
std::atomic<int> ClientWindow::notices{0};

class ServerLink : public ::testing::Test {
protected:
    void SetUp() override {
        m_title = "port server " + std::to_string(GetCurrentProcessId());
        m_server = std::make_unique<Process>(Peer("port_server.exe") + " \"" + m_title + "\"");
        m_server_window = WaitForWindow(m_title.c_str());
        ASSERT_NE(m_server_window, nullptr);
        m_session.session_window = m_client.Get();
        ASSERT_TRUE(lk::CreateServerLink(&m_link, &m_session, m_server_window));
        m_session.server_link = &m_link;
    }
    void TearDown() override {
        if (m_semaphore) CloseHandle(m_semaphore);
        lk::DestroyServerLink(&m_link);
        m_server.reset();
    }

    // The machine-wide semaphore that the library made on its first request, opened by name.
    HANDLE Semaphore() {
        if (!m_semaphore) m_semaphore = OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, "RPCSemaphore");
        return m_semaphore;
    }

    // The semaphore's current count: take what is there without waiting, then give it all back.
    int Available() {
        HANDLE h = Semaphore();
        if (!h) return -1;
        int taken = 0;
        while (taken < 10 && WaitForSingleObject(h, 0) == WAIT_OBJECT_0) ++taken;
        if (taken > 0) ReleaseSemaphore(h, taken, nullptr);
        return taken;
    }

    // The requester's order: take a block, fill it, send, copy the reply, release.
    uint16_t Request(uint32_t operation, const std::string& data, std::string* reply = nullptr) {
        void* block = serverGetRequestBlock(&m_link);
        if (!block) return SERVER_RESULT_NO_BLOCK;
        PutU32(block, 0, kTestClass);
        PutU32(block, 4, operation);
        PutU16(block, 8, static_cast<uint16_t>(data.size()));
        std::memcpy(static_cast<uint8_t*>(block) + 10, data.data(), data.size());
        const uint16_t result = serverRPC(&m_link, block, static_cast<uint32_t>(10 + data.size()), 0);
        if (result == 0 && reply) reply->assign(static_cast<char*>(block) + 10, data.size());
        serverReleaseRequestBlock(&m_link, block);
        return result;
    }

    ClientWindow m_client;
    std::string m_title;
    std::unique_ptr<Process> m_server;
    HWND m_server_window = nullptr;
    SESSION_RECORD m_session{};
    SERVER_LINK m_link{};
    HANDLE m_semaphore = nullptr;
};

TEST_F(ServerLink, RequestCrossesToTheServerAndTheReplyComesBack) {
    std::string reply;
    EXPECT_EQ(Request(1, "hello", &reply), 0);
    EXPECT_EQ(reply, "olleh");
    // Only the low 16 bits of the server's result count.
    EXPECT_EQ(Request(4, std::string("\x2A\x00", 2)), 0x2A);
    EXPECT_EQ(Request(77, ""), 10);
    // The refused request gave its block back: the next one gets one.
    EXPECT_EQ(Request(1, "ab", &reply), 0);
    EXPECT_EQ(reply, "ba");
    // The first request made the named semaphore with count and maximum 3; every request gave
    // its count back.
    ASSERT_NE(Semaphore(), nullptr);
    EXPECT_EQ(Available(), 3);
    EXPECT_FALSE(ReleaseSemaphore(Semaphore(), 1, nullptr));
}

TEST_F(ServerLink, ConnectionRequestsAreCheckedByTheServer) {
    // A connection request carries its data from offset 8: field position, length, bytes.
    auto field = [&](uint32_t op, uint16_t position, uint16_t length, const char* bytes, std::string* reply) {
        void* block = serverGetRequestBlock(&m_link);
        if (!block) return static_cast<uint16_t>(SERVER_RESULT_NO_BLOCK);
        std::memset(block, 0, 20);
        PutU32(block, 0, 3);
        PutU32(block, 4, op);
        PutU16(block, 8, position);
        PutU16(block, 10, length);
        if (bytes) std::memcpy(static_cast<uint8_t*>(block) + 12, bytes, length);
        const uint16_t result = serverRPC(&m_link, block, 12u + length, 0);
        if (result == 0 && reply) reply->assign(static_cast<char*>(block) + 12, length);
        serverReleaseRequestBlock(&m_link, block);
        return result;
    };
    EXPECT_EQ(field(1, 4, 8, "COM7\0\0\0\0", nullptr), 0);
    std::string reply;
    EXPECT_EQ(field(0, 4, 8, nullptr, &reply), 0);
    EXPECT_EQ(reply, std::string("COM7\0\0\0\0", 8));
    EXPECT_EQ(field(0, 4, 9, nullptr, nullptr), 10);  // not the member's size
    EXPECT_EQ(field(0, 0, 8, nullptr, nullptr), 10);  // not a member that travels
    EXPECT_EQ(field(1, 4, 0xFFFF, nullptr, nullptr), 10);
    EXPECT_EQ(field(13, 4, 8, nullptr, nullptr), 10);
    EXPECT_EQ(Available(), 3);
}

TEST_F(ServerLink, ServerNoticesDuringARequestAreHandled) {
    ClientWindow::notices = 0;
    EXPECT_EQ(Request(2, ""), 0);
    EXPECT_EQ(ClientWindow::notices, 1);
}

TEST_F(ServerLink, ThreeRequestsInFlight) {
    // The server holds each request until three are inside it at once.
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&] {
            void* block = serverGetRequestBlock(&m_link);
            if (!block) return;
            PutU32(block, 0, kTestClass);
            PutU32(block, 4, 5);
            if (serverRPC(&m_link, block, 12, 0) == 0) ++ok;
            serverReleaseRequestBlock(&m_link, block);
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok, 3);
    EXPECT_EQ(Available(), 3);
}

TEST_F(ServerLink, FourthThreadWaitsThenGetsNoBlock) {
    // Three threads each hold a block until told to let go.
    HANDLE let_go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> holding{0};
    std::vector<std::thread> holders;
    for (int i = 0; i < 3; ++i) {
        holders.emplace_back([&] {
            void* block = serverGetRequestBlock(&m_link);
            if (!block) return;
            ++holding;
            WaitForSingleObject(let_go, INFINITE);
            serverReleaseRequestBlock(&m_link, block);
        });
    }
    for (int i = 0; i < 400 && holding < 3; ++i) Sleep(25);
    ASSERT_EQ(holding, 3);
    EXPECT_EQ(Available(), 0);
    // The fourth waits for a count for the whole 30 s, then gives up without one.
    void* fourth = nullptr;
    ULONGLONG waited = 0;
    std::thread([&] {
        const ULONGLONG start = GetTickCount64();
        fourth = serverGetRequestBlock(&m_link);
        waited = GetTickCount64() - start;
    }).join();
    EXPECT_EQ(fourth, nullptr);
    EXPECT_GE(waited, 29000u);
    EXPECT_EQ(Available(), 0);
    SetEvent(let_go);
    for (auto& t : holders) t.join();
    CloseHandle(let_go);
    EXPECT_EQ(Available(), 3);
    EXPECT_EQ(Request(1, "x"), 0);
}

TEST_F(ServerLink, AllBlocksTakenGivesTheCountBack) {
    void* held[3] = {};
    for (auto& h : held) {
        h = serverGetRequestBlock(&m_link);
        ASSERT_NE(h, nullptr);
    }
    EXPECT_NE(held[0], held[1]);
    EXPECT_NE(held[1], held[2]);
    EXPECT_NE(held[0], held[2]);
    // A count freed elsewhere lets the wait through, but this link has no free block: the count
    // goes back and the answer is no block at once.
    ASSERT_TRUE(ReleaseSemaphore(Semaphore(), 1, nullptr));
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(serverGetRequestBlock(&m_link), nullptr);
    EXPECT_LT(GetTickCount64() - start, 10000u);
    EXPECT_EQ(Available(), 1);
    ASSERT_EQ(WaitForSingleObject(Semaphore(), 0), WAIT_OBJECT_0);
    for (void* h : held) serverReleaseRequestBlock(&m_link, h);
    EXPECT_EQ(Available(), 3);
}

TEST_F(ServerLink, ReleasingWhatIsNotHeldLeavesTheCount) {
    void* first = serverGetRequestBlock(&m_link);
    void* second = serverGetRequestBlock(&m_link);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Available(), 1);
    int foreign = 0;
    EXPECT_EQ(serverReleaseRequestBlock(&m_link, &foreign), 0);
    EXPECT_EQ(serverReleaseRequestBlock(&m_link, nullptr), 0);
    EXPECT_EQ(Available(), 1);
    EXPECT_EQ(serverReleaseRequestBlock(&m_link, first), 0);
    EXPECT_EQ(Available(), 2);
    // A block released twice gives its count back only once.
    EXPECT_EQ(serverReleaseRequestBlock(&m_link, first), 0);
    EXPECT_EQ(Available(), 2);
    serverReleaseRequestBlock(&m_link, second);
    EXPECT_EQ(Available(), 3);
}

TEST_F(ServerLink, ThreadsRacingForBlocksNeverShareOne) {
    // Many threads take and release blocks; a block held by two threads at once shows as a
    // holder count above one.
    std::atomic<int> holders[SERVER_LINK_BLOCKS] = {};
    std::atomic<int> shared{0};
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 200; ++round) {
                void* block = serverGetRequestBlock(&m_link);
                if (!block) continue;
                ++taken;
                int index = 0;
                while (m_link.block[index] != block) ++index;
                if (++holders[index] > 1) ++shared;
                SwitchToThread();
                --holders[index];
                serverReleaseRequestBlock(&m_link, block);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(shared, 0);
    EXPECT_EQ(taken, 8 * 200);
    EXPECT_EQ(Available(), 3);
}

TEST_F(ServerLink, GoneServerGives10) {
    // A server that dies while serving the request is no success either.
    EXPECT_EQ(Request(6, ""), 10);
    EXPECT_EQ(Available(), 3);
    m_server.reset();
    for (int i = 0; i < 100 && IsWindow(m_server_window); ++i) Sleep(20);
    EXPECT_EQ(Request(1, "x"), 10);
    EXPECT_EQ(serverGetRequestBlock(nullptr), nullptr);
}

TEST_F(ServerLink, KilledClientHoldingABlockDoesNotStopAnotherSession) {
    // This process keeps the semaphore open, so it outlives the other client.
    EXPECT_EQ(Request(1, "x"), 0);
    ASSERT_EQ(Available(), 3);
    // Another process takes a block and dies holding it.
    const std::string event_name = "lk-held-" + std::to_string(GetCurrentProcessId());
    HANDLE held = CreateEventA(nullptr, TRUE, FALSE, event_name.c_str());
    {
        Process holder(Peer("link_holder.exe") + " " + event_name);
        ASSERT_EQ(WaitForSingleObject(held, 20000), WAIT_OBJECT_0);
        holder.Kill();
    }
    CloseHandle(held);
    // The dead holder's count is not given back, but this session's requests still go through,
    // two of them in flight together.
    EXPECT_EQ(Available(), 2);
    std::string reply;
    EXPECT_EQ(Request(1, "ab", &reply), 0);
    EXPECT_EQ(reply, "ba");
    void* first = serverGetRequestBlock(&m_link);
    void* second = serverGetRequestBlock(&m_link);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    PutU32(first, 0, kTestClass);
    PutU32(first, 4, 3);
    EXPECT_EQ(serverRPC(&m_link, first, 12, 0), 0);
    serverReleaseRequestBlock(&m_link, first);
    serverReleaseRequestBlock(&m_link, second);
    EXPECT_EQ(Available(), 2);
}

TEST_F(ServerLink, ForeignBlocksAreRefusedByTheServer) {
    // A token that names nothing of ours in the server process.
    EXPECT_EQ(SendMessageA(m_server_window, WM_SERVERREQUEST, 0, 0x1234), 10);
}

}  // namespace
