// The connection socket chain on real loopback sockets: blocks and the end of data, the errors
// and their phases, host-name lookup and its cancel, buffered sending, and deletion from inside
// the object's own calls.
#include <gtest/gtest.h>

#include "net_test_server.h"

#include <chrono>
#include <functional>
#include <string>

#include "framework/docview.h"
#include "net/web_connection.h"

namespace {

using nettest::HttpServer;
using nettest::Reply;

// Runs the thread's messages (the socket notices among them) until the condition holds.
bool PumpUntil(const std::function<bool()>& condition, int timeoutMs = 10000) {
    // The deadline uses the steady clock, so a change of the system time cannot stretch or cut the
    // wait. A condition that is never true turns the function into "pump for this long".
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        MSG message;
        // The queue is emptied before the condition is looked at again, so several notices may be
        // handled between two checks. The wait below ends after 10 ms at the latest, which also
        // lets a condition that no message announces be noticed.
        while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageA(&message);
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

// What a probe saw. It is kept outside the probe, so that it can still be read after the probe is
// deleted; it must therefore be declared before the probe and outlive it.
struct Record {
    std::string data;
    int ends = 0;
    int largestBlock = 0;
    int errors = 0;
    int errorCode = 0;
    // Starts at a phase that no test expects, so a check for Connect cannot pass without a
    // reported error.
    NetPhase errorPhase = NetPhase::Accept;
    bool connected = false;
    int destroyed = 0;
};

// Sends its request once connected and writes each callback into the Record. It counts ends and
// errors instead of keeping flags, so that a second one shows.
class Probe : public CWebConnection {
public:
    explicit Probe(Record& record, std::string request = "GET / HTTP/1.0\r\n\r\n")
        : m_record(record), m_request(std::move(request)) {
        Create(0, SOCK_STREAM, kAllSocketEvents, nullptr);
    }
    ~Probe() override { ++m_record.destroyed; }
    std::function<void(Probe&)> onFirstData;

protected:
    void OnSecureConnected() override {
        m_record.connected = true;
        Send(m_request.data(), static_cast<int>(m_request.size()), 0);
    }
    // The end is not counted here but in OnData, when the null block arrives.
    void OnSecureClosed() override { DrainToEnd(); }
    void OnSecureError(int code, SocketPhase phase) override {
        ++m_record.errors;
        m_record.errorCode = code;
        m_record.errorPhase = static_cast<NetPhase>(phase);
    }
    void OnData(const char* block, int length) override {
        // A null block marks the end of the data; it carries no bytes and must not reach append.
        if (!block) {
            ++m_record.ends;
            return;
        }
        m_record.data.append(block, static_cast<size_t>(length));
        m_record.largestBlock = std::max(m_record.largestBlock, length);
        // The hook is moved out of the member before it is called, so it runs once and lives in a
        // temporary while it does. It may ask for the probe's deletion, so nothing after it
        // touches a member.
        if (onFirstData) std::exchange(onFirstData, nullptr)(*this);
    }

private:
    Record& m_record;
    std::string m_request;
};

TEST(NetSocket, DeliversEveryByteInBlocksAndEndsOnce) {
    const std::string large(200000, 'L');
    std::string varied;
    // The letters repeat every 26 bytes (index 27 gives 'b'), so lost or swapped blocks usually
    // change the content, which a run of one letter would show only by its length.
    for (int i = 0; i < 70000; ++i) varied += static_cast<char>('a' + i % 26);
    const struct {
        const char* name;
        Reply reply;
    } cases[] = {
        {"one large reply", {large}},
        {"byte by byte", {std::string(300, 'b'), Reply::Style::ByteByByte}},
        {"varied bytes", {varied}},
        {"nothing at all", {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler reads the case by reference on the server's thread. The server is destroyed
        // at the end of each pass, which joins that thread before the next case begins.
        HttpServer server([&](const std::string&, int) { return c.reply; });
        Record record;
        Probe probe(record);
        probe.Connect("127.0.0.1", server.Port(), false);
        // An error ends the wait as well, so a failing case is reported at once and not after the
        // timeout.
        ASSERT_TRUE(PumpUntil([&] { return record.ends > 0 || record.errors > 0; }));
        PumpUntil([] { return false; }, 200);  // a second end would arrive now
        EXPECT_EQ(record.errors, 0);
        EXPECT_EQ(record.ends, 1);
        EXPECT_EQ(record.data, c.reply.bytes);
        EXPECT_LE(record.largestBlock, kReceiveBlockSize);
    }
}

TEST(NetSocket, ResetByThePeerIsTheEndOfData) {
    HttpServer server([](const std::string&, int) { return Reply{"partial", Reply::Style::ResetAfter}; });
    Record record;
    Probe probe(record);
    probe.Connect("127.0.0.1", server.Port(), false);
    // Only the single end and the absence of an error are checked, not how much of the data came
    // through.
    ASSERT_TRUE(PumpUntil([&] { return record.ends > 0 || record.errors > 0; }));
    EXPECT_EQ(record.errors, 0);
    EXPECT_EQ(record.ends, 1);
}

TEST(NetSocket, FailedConnectsReportTheirCodeInTheConnectPhase) {
    int closedPort = 0;
    {
        // The server is destroyed at once to obtain a port number that was just free and has no
        // listener, so connecting to it is refused.
        HttpServer closed([](const std::string&, int) { return Reply{}; });
        closedPort = closed.Port();
    }
    const struct {
        const char* name;
        std::string host;
        int port;
        // A list, because the resolver may answer an unknown name with either of two codes,
        // depending on the machine's name service.
        std::vector<int> codes;
    } cases[] = {
        {"refused", "127.0.0.1", closedPort, {10061}},
        {"empty host", "", 80, {11001}},
        {"unknown name", "no-such-host.invalid", 80, {11001, 11004}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Record record;
        Probe probe(record);
        probe.Connect(c.host, c.port, false);
        ASSERT_TRUE(PumpUntil([&] { return record.errors > 0; }, 20000));
        EXPECT_EQ(record.errorPhase, NetPhase::Connect);
        EXPECT_NE(std::find(c.codes.begin(), c.codes.end(), record.errorCode), c.codes.end())
            << record.errorCode;
        EXPECT_FALSE(record.connected);
        EXPECT_EQ(record.ends, 0);
    }
}

TEST(NetSocket, NameLookupConnectsAndCloseCancelsARunningOne) {
    HttpServer server([](const std::string&, int) { return Reply{"by name"}; });
    Record record;
    Probe byName(record);
    byName.Connect("localhost", server.Port(), false);
    ASSERT_TRUE(PumpUntil([&] { return record.ends > 0 || record.errors > 0; }, 20000));
    EXPECT_EQ(record.data, "by name");

    Record cancelled;
    Probe probe(cancelled);
    probe.Connect("no-such-host.invalid", 80, false);
    // Checked before any message is pumped: Connect returns while the lookup is still under way.
    // Close must then end it immediately, without the help of the message loop.
    EXPECT_TRUE(probe.IsLookupRunning());
    probe.Close();
    EXPECT_FALSE(probe.IsLookupRunning());
    PumpUntil([] { return false; }, 500);
    EXPECT_EQ(cancelled.errors, 0);  // nothing of the cancelled lookup arrives
}

TEST(NetSocket, QueuedSendArrivesWholeAfterWouldBlock) {
    // The body is 16 MiB, 16777216 bytes, and the server waits a second before it reads. The
    // socket buffers fill meanwhile, so part of the request has to be queued and sent later. The
    // CR LF after the body is not in Content-Length; the server's reader allows for those two
    // bytes.
    const std::string body(16 * 1024 * 1024, 'S');
    const std::string request =
        "POST / HTTP/1.0\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body + "\r\n";
    HttpServer server([](const std::string&, int) { return Reply{"ok"}; }, 1000);
    Record record;
    Probe probe(record, request);
    probe.Connect("127.0.0.1", server.Port(), false);
    ASSERT_TRUE(PumpUntil([&] { return record.ends > 0 || record.errors > 0; }, 30000));
    ASSERT_EQ(server.RequestCount(), 1u);
    // Compares sizes only, which keeps a failure from printing megabytes.
    EXPECT_EQ(server.Requests()[0].size(), request.size());
    EXPECT_EQ(record.data, "ok");
}

TEST(NetSocket, DestroyFromInsideItsOwnCallWaitsUntilTheCallReturns) {
    HttpServer server([](const std::string&, int) { return Reply{std::string(5000, 'd')}; });
    Record record;
    // Allocated with new because Destroy ends its life; the test must not delete it or use it
    // after the pump.
    auto* probe = new Probe(record);
    // The -1 tells a hook that never ran from one that ran and found the probe still alive, which
    // gives 0.
    int destroyedInside = -1;
    probe->onFirstData = [&](Probe& self) {
        CNetSocket::Destroy(&self);
        destroyedInside = record.destroyed;
    };
    probe->Connect("127.0.0.1", server.Port(), false);
    ASSERT_TRUE(PumpUntil([&] { return record.destroyed > 0; }));
    EXPECT_EQ(destroyedInside, 0);
    EXPECT_EQ(record.destroyed, 1);
    EXPECT_LE(record.data.size(), static_cast<size_t>(kReceiveBlockSize));  // no block after the deletion
    EXPECT_EQ(record.ends, 0);
}

// The read loop hands the messages it pumps between blocks to the application, which sees them
// before they are dispatched (its accelerators and dialog keys keep working during a long read).
class PreTranslatingApp : public CWinApp {
public:
    // Counts the marker and passes every message on to the base class, so normal handling is
    // unchanged.
    bool PreTranslateMessage(MSG* msg) override {
        if (msg->message == kMarker) ++m_nMarkers;
        return CWinApp::PreTranslateMessage(msg);
    }
    static constexpr UINT kMarker = WM_APP + 77;
    int m_nMarkers = 0;
};

// Sits directly on CNetSocket, without the connection layer that Probe uses. A close and an error
// both set m_bEnded, so the test's wait finishes either way and the data check tells them apart.
class LoopProbe : public CNetSocket {
public:
    explicit LoopProbe(std::string& data) : m_data(data) {
        Create(0, SOCK_STREAM, kAllSocketEvents, nullptr);
    }
    bool m_bEnded = false;

protected:
    void OnConnected() override {
        static constexpr char kRequest[] = "GET / HTTP/1.0\r\n\r\n";
        // The array's size includes the terminating NUL, which must not be sent: 19 minus 1 leaves
        // the 18 bytes of the request.
        Send(kRequest, sizeof kRequest - 1, 0);
    }
    void OnClosed() override { m_bEnded = true; }
    void OnSocketError(int, NetPhase) override { m_bEnded = true; }
    int OnReceived(const char* block, int length) override {
        // Posted on the first block only, so the test must come before the append. The message
        // waits in the thread's queue, where the next pump finds it: that of the read loop, if it
        // pumps between blocks.
        if (m_data.empty()) ::PostThreadMessageA(::GetCurrentThreadId(), PreTranslatingApp::kMarker, 0, 0);
        m_data.append(block, static_cast<size_t>(length));
        return 1;
    }

private:
    std::string& m_data;
};

TEST(NetSocket, ReadLoopPumpsMessagesThroughTheApplication) {
    PreTranslatingApp app;
    const std::string body(300000, 'r');
    // The handler uses body by reference from the server's thread, so body has to be declared
    // before the server, whose destructor joins that thread.
    HttpServer server([&](const std::string&, int) { return Reply{body}; });
    std::string data;
    LoopProbe probe(data);
    probe.SetReadLoop();
    probe.Connect("127.0.0.1", server.Port());
    ASSERT_TRUE(PumpUntil([&] { return probe.m_bEnded; }));
    EXPECT_EQ(data, body);
    // The test's own pump never pre-translates: only the read loop can have shown it to the app.
    EXPECT_EQ(app.m_nMarkers, 1);
}

}  // namespace
