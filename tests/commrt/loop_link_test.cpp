// The data loop split over a server link (served in this process by a window that hands each
// request to CLoopCallFunc), forged requests, the session items, and learn recording on a
// connected session.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lk_cnct.h"
#include "lk_server_host.h"
#include "loop_host.h"
#include "temp_dir.h"
#include "test_window.h"

namespace {

using looptest::LoopHost;

uint32_t Le32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// A port server in this process: its window serves the client's requests on the server copy.
class SplitSession {
public:
    SplitSession() : client(false) {
        m_window = lktest::MakeTestWindow("LkLoopTestServer", Proc);
        SetWindowLongPtrA(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        lk::CreateServerLink(&m_link, &client.session, m_window);
        client.session.server_link = &m_link;
        client.session.client_session = 1;
    }
    ~SplitSession() {
        DestroyWindow(m_window);
        lk::DestroyServerLink(&m_link);
    }

    LoopHost server;
    LoopHost client;
    int served = 0;

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        auto* self = reinterpret_cast<SplitSession*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (self && message == WM_SERVERREQUEST)
            return lk::ServeRequest(lparam, [self](void* data, uint32_t size) -> LRESULT {
                ++self->served;
                if (size < CLOOP_REQUEST_SIZE) return CLOOP_RESULT_REFUSED;
                return CLoopCallFunc(&self->server.session, data);
            });
        return DefWindowProcA(window, message, wparam, lparam);
    }

    HWND m_window = nullptr;
    SERVER_LINK m_link{};
};

TEST(LoopLink, ClientForwardsOptionsAndOutputToItsServerCopy) {
    SplitSession split;
    CLOOP_HANDLE* client = split.client.loop;
    CLOOP_HANDLE* server = split.server.loop;
    CLoopSetTabSizeOut(client, 4);  // unlinked: kept locally, nothing forwarded
    EXPECT_EQ(split.served, 0);
    ASSERT_EQ(CLoopSyncWudge(client), 1);
    EXPECT_EQ(CLoopGetTabSizeOut(server), 4);  // the options crossed
    CLoopSetEchoplex(client, 1);
    EXPECT_EQ(CLoopGetEchoplex(server), 1);
    CLoopSetEchoplex(server, 0);
    EXPECT_EQ(CLoopGetEchoplex(client), 0);  // a getter asks the server copy

    split.server.Connect();
    std::string big;
    for (int i = 0; i < 1000; ++i) big += static_cast<char>('a' + i % 26);
    CLoopSetLineWait(client, 0);
    ASSERT_EQ(CLoopSend(client, "hi", 2, 0), 1);
    ASSERT_EQ(CLoopSend(client, big.data(), static_cast<uint32_t>(big.size()), 0), 1);  // over 400 bytes
    EXPECT_EQ(CLoopGetOutputCount(client), big.size() + 2);
    EXPECT_TRUE(split.server.RunUntil([&] { return split.server.sent.size() >= big.size() + 2; }));
    EXPECT_EQ(split.server.sent, "hi" + big);
    EXPECT_EQ(CLoopGetOutputCount(client), 0u);
}

TEST(LoopLink, TurningLineWaitOffOnTheClientReleasesTheServersHold) {
    SplitSession split;
    ASSERT_EQ(CLoopSyncWudge(split.client.loop), 1);
    split.server.Connect();
    CLoopSend(split.client.loop, "1\r2\r", 4, 0);
    EXPECT_FALSE(split.server.RunUntil([&] { return split.server.sent.size() > 2; }, 300));
    CLoopSetLineWait(split.client.loop, 0);
    EXPECT_TRUE(split.server.RunUntil([&] { return split.server.sent == "1\r2\r"; }));
}

TEST(LoopLink, TranslationNameAndSwitchesTravelAsStrings) {
    SplitSession split;
    ASSERT_EQ(CLoopSyncWudge(split.client.loop), 1);
    lktest::TempDir dir;
    const std::string path = dir / "table.ltf";
    CLoopSetTranslation(split.client.loop, 1, 0, path.c_str());
    int32_t receive = 0, send = 1;
    char name[300] = {};
    uint32_t size = sizeof name;
    CLoopGetTranslation(split.server.loop, &receive, &send, &size, name);
    EXPECT_EQ(receive, 1);
    EXPECT_EQ(send, 0);
    EXPECT_EQ(std::string(name), path);
    CLoopSetTranslation(split.server.loop, 0, 1, nullptr);
    std::memset(name, 'x', sizeof name);
    CLoopGetTranslation(split.client.loop, &receive, &send, &size, name);
    EXPECT_EQ(receive, 0);
    EXPECT_EQ(send, 1);
    EXPECT_EQ(name[0], '\0');
    EXPECT_EQ(CLoopCheckSysFile(split.client.loop), 1);  // the server's change shows as a change
}

TEST(LoopLink, FailedLinkLeavesTheClientWorkingAlone) {
    LoopHost client(false);
    SERVER_LINK link{};
    lk::CreateServerLink(&link, &client.session, nullptr);  // no server window: every request gives 10
    client.session.server_link = &link;
    EXPECT_EQ(CLoopSyncWudge(client.loop), 0);
    CLoopSetCharDelay(client.loop, 30);
    EXPECT_EQ(CLoopGetCharDelay(client.loop), 30);
    EXPECT_EQ(CLoopSend(client.loop, "x", 1, 0), 0);  // an unlinked client has nowhere to send
    lk::DestroyServerLink(&link);
}

TEST(LoopLink, TransportFailureIsNotReportedAsSuccess) {
    SplitSession split;
    ASSERT_EQ(CLoopSyncWudge(split.client.loop), 1);
    split.client.session.server_link->server_window = nullptr;  // the server has gone
    EXPECT_EQ(CLoopSend(split.client.loop, "x", 1, 0), 0);
    EXPECT_EQ(CLoopSendTextFile(split.client.loop, "C:\\any.txt"), 0);
    EXPECT_EQ(CLoopTextDisplay(split.client.loop, split.client.window()), 0);
}

// A request block addressed to the server session, filled by hand.
struct Request {
    uint8_t bytes[512] = {};
    Request(uint32_t op, uint32_t handle) {
        Put32(0, 4);
        Put32(4, op);
        Put32(8, handle);
    }
    Request& Put32(size_t at, uint32_t v) {
        std::memcpy(bytes + at, &v, 4);
        return *this;
    }
};

TEST(LoopLink, ForgedRequestsAreRefusedAndTheServerLivesOn) {
    LoopHost server;
    // The first request links a client and answers the server copy's token.
    Request sync(CLOOP_OP_SYNC, 0x1111);
    sync.Put32(24, 72);
    const int32_t wait_char = 'x';
    std::memcpy(sync.bytes + 36 + 20, &wait_char, 4);
    ASSERT_EQ(CLoopCallFunc(&server.session, sync.bytes), 0);
    const uint32_t token = Le32(sync.bytes + 8);
    EXPECT_EQ(CLoopGetWaitChar(server.loop), 'x');

    const struct {
        const char* what;
        Request request;
        uint16_t result;
    } forged[] = {
        {"foreign handle", Request(CLOOP_OP_CLEAR_OUTPUT, token ^ 1), CLOOP_RESULT_REFUSED},
        {"client's own handle", Request(CLOOP_OP_CLEAR_OUTPUT, 0x1111), CLOOP_RESULT_REFUSED},
        {"member outside the record", Request(CLOOP_OP_PUT_DATA, token).Put32(20, 4096).Put32(24, 4),
         CLOOP_RESULT_REFUSED},
        {"length beyond the payload", Request(CLOOP_OP_GET_DATA, token).Put32(20, 0).Put32(24, 4000),
         CLOOP_RESULT_REFUSED},
        {"send beyond the payload", Request(CLOOP_OP_SEND, token).Put32(24, 100000), CLOOP_RESULT_REFUSED},
        {"sync with a whole record", Request(CLOOP_OP_SYNC, 0x2222).Put32(24, 436), CLOOP_RESULT_REFUSED},
        // Passes the checks, but names no block of ours: nothing is queued.
        {"send from a block that is none",
         Request(CLOOP_OP_SEND, token).Put32(16, 0x0200).Put32(24, 10).Put32(28, 0x1234), 0},
    };
    for (const auto& f : forged) {
        Request copy = f.request;
        EXPECT_EQ(CLoopCallFunc(&server.session, copy.bytes), f.result) << f.what;
    }
    EXPECT_EQ(CLoopCallFunc(nullptr, sync.bytes), CLOOP_RESULT_REFUSED);
    EXPECT_EQ(CLoopGetOutputCount(server.loop), 0u);

    // A good request still works afterwards.
    Request send(CLOOP_OP_SEND, token);
    send.Put32(24, 3);
    std::memcpy(send.bytes + 36, "abc", 3);
    EXPECT_EQ(CLoopCallFunc(&server.session, send.bytes), 1);
    EXPECT_EQ(CLoopGetOutputCount(server.loop), 3u);
    Request unknown(77, token);
    EXPECT_EQ(CLoopCallFunc(&server.session, unknown.bytes), 0);
}

TEST(LoopLink, StringMembersAnswerTheirLengthOrNone) {
    LoopHost server;
    Request sync(CLOOP_OP_SYNC, 1);
    sync.Put32(24, 72);
    ASSERT_EQ(CLoopCallFunc(&server.session, sync.bytes), 0);
    const uint32_t token = Le32(sync.bytes + 8);
    Request get(CLOOP_OP_GET_STRING, token);
    get.Put32(20, 76).Put32(24, 0);
    ASSERT_EQ(CLoopCallFunc(&server.session, get.bytes), 0);
    EXPECT_EQ(Le32(get.bytes + 24), 0u);  // no name
    Request put(CLOOP_OP_PUT_STRING, token);
    put.Put32(20, 76).Put32(24, 0);
    ASSERT_EQ(CLoopCallFunc(&server.session, put.bytes), 0);
    uint32_t size = 0;
    CLoopGetTranslation(server.loop, nullptr, nullptr, &size, nullptr);
    EXPECT_EQ(size, 0u);  // length 0 leaves the member empty
    put.Put32(24, 5);
    std::memcpy(put.bytes + 36, "a.tf", 5);
    ASSERT_EQ(CLoopCallFunc(&server.session, put.bytes), 0);
    Request again(CLOOP_OP_GET_STRING, token);
    again.Put32(20, 76);
    ASSERT_EQ(CLoopCallFunc(&server.session, again.bytes), 0);
    EXPECT_EQ(Le32(again.bytes + 24), 5u);
    EXPECT_STREQ(reinterpret_cast<const char*>(again.bytes + 36), "a.tf");
}

// ---------------------------------------------------------------------------------------------
// Session items

class LoopItems : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sfInitialize(0, 0, (m_dir / "session.lks").c_str(), &m_context), SFC_OK);
    }
    void TearDown() override { sfRelease(m_context); }
    int16_t Item(uint16_t item) {
        int16_t value = -99;
        uint32_t size = sizeof value;
        return sfGetItem(m_context, item, &size, &value) == SFC_OK ? value : -99;
    }
    lktest::TempDir m_dir;
    SF_CONTEXT m_context = nullptr;
};

TEST_F(LoopItems, OptionsAndTranslationSurviveTheSessionFile) {
    const std::string table = m_dir / "table.ltf";
    lktest::WriteFileBytes(table, std::vector<uint8_t>(1056, 0));
    {
        LoopHost host;
        host.session.settings = m_context;
        EXPECT_EQ(CLoopCheckSysFile(host.loop), 0);
        CLoopSetCharDelay(host.loop, 70);
        CLoopSetLineWait(host.loop, 0);
        CLoopSetTranslation(host.loop, 1, 1, table.c_str());
        EXPECT_EQ(CLoopCheckSysFile(host.loop), 1);
        EXPECT_EQ(CLoopUpdateSysFile(host.loop), SFC_OK);
        EXPECT_EQ(CLoopCheckSysFile(host.loop), 0);
        EXPECT_EQ(CLoopUpdateSysFile(host.loop), 0);  // nothing changed: nothing written
    }
    EXPECT_EQ(Item(CLOOP_ITEM_CHAR_DELAY), 70);
    EXPECT_EQ(Item(CLOOP_ITEM_LINE_WAIT), 0);
    EXPECT_EQ(Item(CLOOP_ITEM_PRIORITY), 50);
    EXPECT_EQ(Item(CLOOP_ITEM_TAB_SIZE_IN), 8);
    EXPECT_EQ(Item(CLOOP_ITEM_RECEIVE_TRANSLATION), 1);
    LoopHost reader;
    reader.session.settings = m_context;
    EXPECT_EQ(CLoopReadSysFile(reader.loop), 1);
    EXPECT_EQ(CLoopGetCharDelay(reader.loop), 70);
    EXPECT_EQ(CLoopGetLineWait(reader.loop), 0);
    int32_t receive = 0, send = 0;
    char name[260] = {};
    uint32_t size = sizeof name;
    CLoopGetTranslation(reader.loop, &receive, &send, &size, name);
    EXPECT_EQ(receive, 1);
    EXPECT_EQ(send, 1);
    EXPECT_EQ(std::string(name), table);
    EXPECT_EQ(CLoopCheckSysFile(reader.loop), 0);  // what was read counts as saved
}

TEST_F(LoopItems, NamedTranslationFileThatIsGoneTurnsTranslationOff) {
    const std::string gone = m_dir / "gone.ltf";
    const int16_t on = 1;
    ASSERT_EQ(sfPutItem(m_context, CLOOP_ITEM_RECEIVE_TRANSLATION, 2, &on), SFC_OK);
    ASSERT_EQ(sfPutItem(m_context, CLOOP_ITEM_SEND_TRANSLATION, 2, &on), SFC_OK);
    ASSERT_EQ(sfPutItem(m_context, CLOOP_ITEM_TRANSLATION_FILE, static_cast<uint32_t>(gone.size() + 1),
                        gone.c_str()),
              SFC_OK);
    LoopHost host;
    host.session.settings = m_context;
    CLoopReadSysFile(host.loop);
    int32_t receive = 1, send = 1;
    uint32_t size = 0;
    CLoopGetTranslation(host.loop, &receive, &send, &size, nullptr);
    EXPECT_EQ(receive, 0);
    EXPECT_EQ(send, 0);
    EXPECT_EQ(size, 0u);
}

TEST_F(LoopItems, UnterminatedFileNameItemIsCutWithinItsField) {
    const std::string table = m_dir / "t.ltf";
    lktest::WriteFileBytes(table, std::vector<uint8_t>(1056, 0));
    ASSERT_EQ(
        sfPutItem(m_context, CLOOP_ITEM_TRANSLATION_FILE, static_cast<uint32_t>(table.size()), table.c_str()),
        SFC_OK);
    LoopHost host;
    host.session.settings = m_context;
    CLoopReadSysFile(host.loop);
    char name[300];
    std::memset(name, 'x', sizeof name);
    uint32_t size = sizeof name;
    CLoopGetTranslation(host.loop, nullptr, nullptr, &size, name);
    EXPECT_EQ(std::string(name), table);
}

TEST(LoopItemsFailure, AFailedWriteIsReportedAndNotTakenAsSaved) {
    LoopHost host;
    CLoopSetCharDelay(host.loop, 5);
    EXPECT_EQ(CLoopWriteSysFile(host.loop), SFC_NULL_CONTEXT);  // no session file
    EXPECT_EQ(CLoopCheckSysFile(host.loop), 1);
}

// ---------------------------------------------------------------------------------------------
// Learn recording on a session whose connection is up

class LoopLearn : public ::testing::Test {
protected:
    void SetUp() override {
        m_driver = LoadLibraryA("LKXWTEST.dll");
        ASSERT_TRUE(m_driver);
        host.session.driver_module = m_driver;
        ASSERT_EQ(cnctCreateHandle(&m_connection, &host.session, 0), CNCT_OK);
        ASSERT_EQ(cnctSetDeviceModule(m_connection, "Test Line A", "LKXWTEST"), CNCT_OK);
        host.session.cnct_handle = m_connection;
    }
    void TearDown() override {
        host.session.cnct_handle = nullptr;
        if (m_connection) cnctDestroyHandle(&m_connection);
    }
    void SetStatus(uint16_t status) { ASSERT_EQ(cnctSetStatus(m_connection, status), 0); }
    std::vector<uint32_t> Types() const {
        std::vector<uint32_t> types;
        for (const auto& e : host.learn_events) types.push_back(Le32(e.data() + 6));
        return types;
    }
    LoopHost host;
    HMODULE m_driver = nullptr;
    CNCT_HANDLE m_connection = nullptr;
};

TEST_F(LoopLearn, PromptAndTypedLineBecomeEventsOneThreeAndFour) {
    SetStatus(2);
    host.Connect();
    ASSERT_EQ(CLearnStart(host.loop), 1);
    EXPECT_EQ(CLearnStart(host.loop), 1);  // already learning: nothing more is posted
    host.Arrive("Username: ");
    ASSERT_TRUE(host.RunUntil([&] { return host.shown == "Username: "; }));
    CLoopSend(host.loop, "bob\r", 4, 0);
    ASSERT_TRUE(host.RunUntil([&] { return host.learn_events.size() >= 3; }));
    ASSERT_EQ(Types(), (std::vector<uint32_t>{1, 3, 4}));
    const auto& prompt = host.learn_events[1];
    ASSERT_EQ(prompt.size(), 270u);
    EXPECT_EQ(Le32(prompt.data() + 18), 8u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(prompt.data() + 22), 8), "ername: ");
    const auto& typed = host.learn_events[2];
    EXPECT_EQ(Le32(typed.data() + 10), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(typed.data() + 14), 4), "bob\r");
    EXPECT_EQ(typed[0] | typed[1] << 8, 0x2000);
    EXPECT_EQ(CLearnAbort(host.loop), 1);
    host.RunUntil([&] { return host.learn_events.size() >= 4; }, 1000);
    ASSERT_EQ(Types(), (std::vector<uint32_t>{1, 3, 4, 2}));
    EXPECT_EQ(Le32(host.learn_events[3].data() + 10), 1u);  // aborted
    EXPECT_EQ(CLearnStop(host.loop), 0);                    // the record is gone
}

TEST_F(LoopLearn, NothingIsRecordedWhileTheConnectionIsDown) {
    SetStatus(0);
    CLoopInitialize(host.loop);
    ASSERT_EQ(CLearnStart(host.loop), 1);
    CLoopSetLineWait(host.loop, 0);
    host.Arrive("login: ");
    CLoopSend(host.loop, "me\r", 3, 0);
    CLoopControl(host.loop, 1, CLOOP_CONTROL_OUTPUT_ENABLE);
    ASSERT_TRUE(host.RunUntil([&] { return host.sent == "me\r" && host.shown == "login: "; }));
    host.RunUntil([&] { return false; }, 200);
    EXPECT_EQ(Types(), (std::vector<uint32_t>{1}));
    EXPECT_EQ(CLearnTerminate(host.loop), 1);
}

TEST_F(LoopLearn, ReleasingTheOutputHoldOnAnIdleConnectionHoldsItAsNotConnected) {
    SetStatus(0);
    CLoopInitialize(host.loop);
    CLoopSend(host.loop, "q", 1, 0);  // releases the output hold: the connection is idle
    EXPECT_FALSE(host.RunUntil([&] { return !host.sent.empty(); }, 300));
    CLoopControl(host.loop, 1, CLOOP_CONTROL_OUTPUT_ENABLE);  // enabling output lifts it
    EXPECT_TRUE(host.RunUntil([&] { return host.sent == "q"; }));
}

}  // namespace
