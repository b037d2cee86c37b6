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
        STARTUPINFOA si{};
        si.cb = sizeof si;
        std::string line = command;
        if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &m_info))
            CloseHandle(m_info.hThread);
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
    ClientWindow() {
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "LkLinkClient";
        RegisterClassA(&wc);
        m_window = CreateWindowA("LkLinkClient", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                 wc.hInstance, nullptr);
    }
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
        lk::DestroyServerLink(&m_link);
        m_server.reset();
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
}

TEST_F(ServerLink, ServerNoticesDuringARequestAreHandled) {
    ClientWindow::notices = 0;
    EXPECT_EQ(Request(2, ""), 0);
    EXPECT_EQ(ClientWindow::notices, 1);
}

TEST_F(ServerLink, ThreeRequestsInFlight) {
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&, i] {
            void* block = serverGetRequestBlock(&m_link);
            if (!block) return;
            PutU32(block, 0, kTestClass);
            PutU32(block, 4, 3);
            if (serverRPC(&m_link, block, 12, 0) == 0) ++ok;
            serverReleaseRequestBlock(&m_link, block);
            (void)i;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok, 3);
}

TEST_F(ServerLink, FourthHolderGetsNoBlock) {
    void* held[3] = {};
    for (auto& h : held) {
        h = serverGetRequestBlock(&m_link);
        ASSERT_NE(h, nullptr);
    }
    // Blocks are held by this one thread; a fourth request finds them all taken at once.
    EXPECT_EQ(serverGetRequestBlock(&m_link), nullptr);
    int foreign = 0;
    EXPECT_EQ(serverReleaseRequestBlock(&m_link, &foreign), 0);
    for (void* h : held) serverReleaseRequestBlock(&m_link, h);
    // Releasing again gives nothing back twice.
    serverReleaseRequestBlock(&m_link, held[0]);
    EXPECT_EQ(Request(1, "x"), 0);
}

TEST_F(ServerLink, GoneServerGives10) {
    m_server.reset();
    for (int i = 0; i < 100 && IsWindow(m_server_window); ++i) Sleep(20);
    EXPECT_EQ(Request(1, "x"), 10);
    EXPECT_EQ(serverGetRequestBlock(nullptr), nullptr);
}

TEST_F(ServerLink, KilledClientHoldingABlockDoesNotStopAnotherSession) {
    // Another process takes a block and dies holding it.
    const std::string event_name = "lk-held-" + std::to_string(GetCurrentProcessId());
    HANDLE held = CreateEventA(nullptr, TRUE, FALSE, event_name.c_str());
    {
        Process holder(Peer("link_holder.exe") + " " + event_name);
        ASSERT_EQ(WaitForSingleObject(held, 20000), WAIT_OBJECT_0);
        holder.Kill();
    }
    CloseHandle(held);
    // All three requests of this machine can still be in flight together.
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&] {
            void* block = serverGetRequestBlock(&m_link);
            if (!block) return;
            PutU32(block, 0, kTestClass);
            PutU32(block, 4, 3);
            if (serverRPC(&m_link, block, 12, 0) == 0) ++ok;
            serverReleaseRequestBlock(&m_link, block);
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok, 3);
}

TEST_F(ServerLink, ForeignBlocksAreRefusedByTheServer) {
    // A token that names nothing of ours in the server process.
    EXPECT_EQ(SendMessageA(m_server_window, WM_SERVERREQUEST, 0, 0x1234), 10);
}

}  // namespace
