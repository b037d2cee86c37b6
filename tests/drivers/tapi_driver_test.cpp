// The TAPI driver LKXWTAPI.dll through the real run time: a session with the scripted device as
// its port, the driver bound by the connection manager, and the scripted telephony library in
// place of the system's, answering asynchronously through the session thread's messages.
#include <windows.h>

#include <tapi.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../peers/tapi32_script.h"
#include "lk_cnct.h"
#include "lk_com.h"
#include "lk_shared_block.h"
#include "lkutil.h"
#include "peer_library.h"
#include "scripted_device.h"

namespace {

using ::testing::ElementsAre;

constexpr UINT_PTR kMuxTimer = 91;
constexpr uint32_t kConnectWindow = 30024;
constexpr char kDevice[] = "T4097";  // the scripted line's permanent id, 0x1001

enum : uint32_t { kWmStatus = 1035, kWmDialText = 1048, kWmPrompt = 1050, kWmContinue = 1049 };

struct WindowMessage {
    uint32_t message, wparam;
    std::string text;  // the dial text that a 1048 carries
};

// A host session with its window, timers, port and connection handle, running the driver in the
// process that makes the connection (as the port server does).
class TapiHost {
public:
    TapiHost() {
        static const ATOM kClass = [] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = Proc;
            wc.hInstance = GetModuleHandleA(nullptr);
            wc.lpszClassName = "LkTapiTestHost";
            return RegisterClassA(&wc);
        }();
        (void)kClass;
        m_window = CreateWindowA("LkTapiTestHost", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        SetWindowLongPtrA(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        session.session_window = m_window;
        session.report_mode = 0;
        TimerMuxCreate(m_window, kMuxTimer, &session.timer_mux);
    }
    ~TapiHost() {
        if (connection) cnctDestroyHandle(&connection);
        if (com) ComDestroyHandle(&com);
        TimerMuxDestroy(&session.timer_mux);
        DestroyWindow(m_window);
    }
    TapiHost(const TapiHost&) = delete;
    TapiHost& operator=(const TapiHost&) = delete;

    uint16_t Open() {
        if (ComCreateHandle(&session, 0, &com) != kComOk) return 99;
        session.com_handle = com;
        if (ComSetDeviceFromFile(com, device.Path().c_str()) != kComOk) return 98;
        ComSetPortName(com, "TEST1");
        if (cnctCreateHandle(&connection, &session, 0) != CNCT_OK) return 97;
        session.cnct_handle = connection;
        return cnctSetDeviceModule(connection, kDevice, "LKXWTAPI");
    }
    TapiScript* Script() {
        HMODULE tapi = GetModuleHandleA("TAPI32.DLL");
        auto fn = tapi ? reinterpret_cast<ScriptTapiFn>(GetProcAddress(tapi, "ScriptTapi")) : nullptr;
        return fn ? fn() : nullptr;
    }
    void OfferCall() {
        auto fn = reinterpret_cast<ScriptOfferCallFn>(
            GetProcAddress(GetModuleHandleA("TAPI32.DLL"), "ScriptOfferCall"));
        fn();
    }
    uint16_t Status() {
        uint16_t status = 0;
        cnctQueryStatus(connection, &status);
        return status;
    }

    bool RunUntil(const std::function<bool()>& done, DWORD limit_ms = 15000) {
        const DWORD start = GetTickCount();
        for (;;) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
            if (done()) return true;
            if (GetTickCount() - start > limit_ms) return false;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
    }
    void RunFor(DWORD ms) {
        RunUntil([] { return false; }, ms);
    }
    std::vector<uint32_t> Shown(uint32_t message) const {
        std::vector<uint32_t> values;
        for (const auto& m : window)
            if (m.message == message) values.push_back(m.wparam);
        return values;
    }
    bool Saw(uint32_t message, uint32_t value) const {
        const auto values = Shown(message);
        return std::find(values.begin(), values.end(), value) != values.end();
    }
    std::vector<std::string> Calls() {
        std::vector<std::string> calls;
        for (int i = 0; i < std::min(Script()->makeCallCount, kScriptMaxCalls); ++i)
            calls.push_back(Script()->madeCalls[i]);
        return calls;
    }
    // Ended, with neither line nor call left with the telephony library.
    bool Released() {
        return Status() == CNCT_STATUS_IDLE && Script()->openLines == 0 && Script()->liveCalls == 0;
    }

    lktest::ScriptedDevice device;
    SESSION_RECORD session{};
    COM_HANDLE com = nullptr;
    CNCT_HANDLE connection = nullptr;
    std::vector<uint32_t> notices;
    std::vector<WindowMessage> window;

private:
    void OnWindowBlock(uint32_t token) {
        lk::SharedBlock block = lk::SharedBlock::Adopt(token);
        if (!block || block.Size() < 20) return;
        uint32_t head[5];
        std::memcpy(head, block.Data(), sizeof head);
        WindowMessage m{head[0], head[1], {}};
        if (block.Size() > 20) {
            const char* text = static_cast<const char*>(block.Data()) + 20;
            m.text.assign(text, strnlen(text, block.Size() - 20));
        }
        window.push_back(m);
    }
    static LRESULT CALLBACK Proc(HWND w, UINT message, WPARAM wparam, LPARAM lparam) {
        auto* self = reinterpret_cast<TapiHost*>(GetWindowLongPtrA(w, GWLP_USERDATA));
        if (self && message == WM_TIMER && wparam == kMuxTimer) {
            TimerMuxProc(self->session.timer_mux);
            return 0;
        }
        if (self && message == WM_NOTIFYCLIENT) {
            self->notices.push_back(HIWORD(lparam));
            return 0;
        }
        if (self && message == WM_NOTIFYCLIENTEX) {
            if (wparam == kConnectWindow)
                self->OnWindowBlock(static_cast<uint32_t>(lparam));
            else
                self->notices.push_back(static_cast<uint32_t>(wparam));
            return 0;
        }
        return DefWindowProcA(w, message, wparam, lparam);
    }
    HWND m_window = nullptr;
};

class TapiDriver : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(lktest::PreferPeerLibrary("tapi32"));
        ASSERT_TRUE(host.device.Loaded());
        host.device.Set("dsr", 1);
        ASSERT_EQ(host.Open(), CNCT_OK);
        ASSERT_NE(host.Script(), nullptr);
        script = host.Script();
    }
    TapiHost host;
    TapiScript* script = nullptr;
};

TEST_F(TapiDriver, ConnectedCallHandsItsHandleToThePortAndHangsUpCleanly) {
    std::strcpy(script->commPort, "NUL");
    ASSERT_EQ(cnctSetDestination(host.connection, "555"), CNCT_OK);
    ASSERT_EQ(cnctConnectSpecial(host.connection, 0, nullptr), CNCT_OK);
    ASSERT_TRUE(host.RunUntil([&] { return host.Status() == CNCT_STATUS_CONNECTED; }));
    EXPECT_THAT(host.Calls(), ElementsAre("555"));
    EXPECT_EQ(script->lastBearerMode, static_cast<DWORD>(LINEBEARERMODE_VOICE));
    const auto connected = std::find(host.notices.begin(), host.notices.end(), 30010u);
    ASSERT_NE(connected, host.notices.end());
    ASSERT_GE(host.notices.end() - connected, 5);
    EXPECT_THAT(std::vector<uint32_t>(connected, connected + 5),
                ElementsAre(30010, 30027, 30028, 30031, 30032));
    EXPECT_EQ(host.device.Get("connect"), 1);
    EXPECT_NE(host.device.Get("com_handle"), 0);
    EXPECT_EQ(ComIsActive(host.com), kComOk);
    // The dial text travels after the window message.
    EXPECT_NE(
        std::find_if(host.window.begin(), host.window.end(),
                     [](const WindowMessage& m) { return m.message == kWmDialText && m.text == "555"; }),
        host.window.end());

    ASSERT_EQ(cnctDisconnect(host.connection, 0), CNCT_OK);
    ASSERT_TRUE(host.RunUntil([&] { return host.Released(); }));
    EXPECT_EQ(host.device.Get("connect"), 0);
    EXPECT_NE(std::find(host.notices.begin(), host.notices.end(), 30011u), host.notices.end());
    EXPECT_NE(ComIsActive(host.com), kComOk);

    // A new connect works.
    ASSERT_EQ(cnctConnectSpecial(host.connection, 0, nullptr), CNCT_OK);
    ASSERT_TRUE(host.RunUntil([&] { return host.Status() == CNCT_STATUS_CONNECTED; }));
    cnctDisconnect(host.connection, 0);
    ASSERT_TRUE(host.RunUntil([&] { return host.Released(); }));
}

TEST_F(TapiDriver, BusyNumbersAreTriedInTurnThenTheAttemptsAreGivenUp) {
    script->callOutcome = kOutcomeBusy;
    ASSERT_EQ(cnctSetDestination(host.connection,
                                 "111\xFF"
                                 "222"),
              CNCT_OK);
    ASSERT_EQ(cnctSetAttempts(host.connection, 3), CNCT_OK);
    ASSERT_EQ(cnctSetRetryAfter(host.connection, 1), CNCT_OK);
    ASSERT_EQ(cnctConnectSpecial(host.connection, 0, nullptr), CNCT_OK);
    ASSERT_TRUE(host.RunUntil([&] { return host.Saw(kWmStatus, 30792) && host.Released(); }, 30000));
    EXPECT_THAT(host.Calls(), ElementsAre("111", "222", "111"));
    EXPECT_TRUE(host.Saw(kWmStatus, 30789));  // busy
}

TEST_F(TapiDriver, CancelDuringThePauseDialsNoMore) {
    script->callOutcome = kOutcomeBusy;
    ASSERT_EQ(cnctSetDestination(host.connection, "111"), CNCT_OK);
    ASSERT_EQ(cnctSetAttempts(host.connection, 5), CNCT_OK);
    ASSERT_EQ(cnctSetRetryAfter(host.connection, 3), CNCT_OK);
    ASSERT_EQ(cnctConnectSpecial(host.connection, 0, nullptr), CNCT_OK);
    ASSERT_TRUE(host.RunUntil([&] { return host.Saw(kWmStatus, 30832); }));  // waiting until next attempt
    EXPECT_EQ(cnctDisconnect(host.connection, 0), CNCT_OK);
    ASSERT_TRUE(host.RunUntil([&] { return host.Released(); }));
    host.RunFor(4000);
    EXPECT_EQ(script->makeCallCount, 1);
    EXPECT_EQ(host.Status(), CNCT_STATUS_IDLE);
}

TEST_F(TapiDriver, ModifierTheLineCannotDialIsLeftToTheUser) {
    script->devices[0].devCapFlags = 0;
    std::strcpy(script->commPort, "NUL");
    ASSERT_EQ(cnctSetDestination(host.connection, "9W555"), CNCT_OK);
    ASSERT_EQ(cnctConnectSpecial(host.connection, 0, nullptr), CNCT_OK);
    ASSERT_TRUE(host.RunUntil([&] { return host.Saw(kWmPrompt, 30835) && host.Saw(kWmContinue, 1); }));
    EXPECT_THAT(host.Calls(), ElementsAre("9;"));
    EXPECT_EQ(script->dialCount, 0);
    ASSERT_EQ(cnctDoContinue(host.connection), CNCT_OK);
    ASSERT_TRUE(host.RunUntil([&] { return host.Status() == CNCT_STATUS_CONNECTED; }));
    EXPECT_STREQ(script->dialed[0], "555");
    cnctDisconnect(host.connection, 0);
    ASSERT_TRUE(host.RunUntil([&] { return host.Released(); }));
}

TEST_F(TapiDriver, AnswersAnOfferedCall) {
    std::strcpy(script->commPort, "NUL");
    ASSERT_EQ(cnctConnectSpecial(host.connection, CNCT_CONNECT_ANSWER, nullptr), CNCT_OK);
    ASSERT_TRUE(host.RunUntil([&] { return host.Status() == CNCT_STATUS_ANSWER_WAIT; }));
    EXPECT_EQ(script->lastPrivileges, static_cast<DWORD>(LINECALLPRIVILEGE_OWNER));
    EXPECT_EQ(script->makeCallCount, 0);
    host.OfferCall();
    ASSERT_TRUE(host.RunUntil([&] { return host.Status() == CNCT_STATUS_CONNECTED; }));
    EXPECT_EQ(script->answerCalls, 1);
    EXPECT_NE(std::find(host.notices.begin(), host.notices.end(), 30022u), host.notices.end());
    EXPECT_EQ(host.device.Get("connect"), 1);
    cnctDisconnect(host.connection, 0);
    ASSERT_TRUE(host.RunUntil([&] { return host.Released(); }));
}

TEST_F(TapiDriver, FailuresEndWithNothingLeftOpen) {
    // No comm handle for the connected call.
    ASSERT_EQ(cnctSetDestination(host.connection, "555"), CNCT_OK);
    ASSERT_EQ(cnctConnectSpecial(host.connection, 0, nullptr), CNCT_OK);
    ASSERT_TRUE(host.RunUntil([&] { return host.Saw(kWmStatus, 30777) && host.Released(); }));

    // An asynchronous refusal of the call.
    script->replyResult = static_cast<LONG>(LINEERR_CALLUNAVAIL);
    ASSERT_EQ(cnctConnectSpecial(host.connection, 0, nullptr), CNCT_OK);
    ASSERT_TRUE(host.RunUntil([&] { return host.Saw(kWmStatus, 30770) && host.Released(); }));

    // A synchronous one.
    script->replyResult = 0;
    script->makeCallResult = static_cast<LONG>(LINEERR_RESOURCEUNAVAIL);
    EXPECT_EQ(cnctConnectSpecial(host.connection, 0, nullptr), CNCT_ERR_CONNECT);
    ASSERT_TRUE(host.RunUntil([&] { return host.Saw(kWmStatus, 30779) && host.Released(); }));

    // And after all of them a connect works.
    script->makeCallResult = 0;
    std::strcpy(script->commPort, "NUL");
    ASSERT_EQ(cnctConnectSpecial(host.connection, 0, nullptr), CNCT_OK);
    ASSERT_TRUE(host.RunUntil([&] { return host.Status() == CNCT_STATUS_CONNECTED; }));
    cnctDisconnect(host.connection, 0);
    ASSERT_TRUE(host.RunUntil([&] { return host.Released(); }));
}

TEST_F(TapiDriver, DestroyingTheSessionReleasesItsCallAndLine) {
    std::strcpy(script->commPort, "NUL");
    ASSERT_EQ(cnctSetDestination(host.connection, "555"), CNCT_OK);
    ASSERT_EQ(cnctConnectSpecial(host.connection, 0, nullptr), CNCT_OK);
    ASSERT_TRUE(host.RunUntil([&] { return host.Status() == CNCT_STATUS_CONNECTED; }));
    ASSERT_EQ(cnctDestroyHandle(&host.connection), CNCT_OK);
    EXPECT_EQ(script->openLines, 0);
    EXPECT_EQ(script->liveCalls, 0);
    EXPECT_EQ(script->shutdownCalls, script->initializeCalls);
    // Messages still on their way find no instance.
    host.RunFor(300);
}

TEST(TapiDriverWithoutTapi, RefusesToBind) {
    // The scripted library is not preferred here, and Wine's own lacks the line functions.
    TapiHost host;
    EXPECT_EQ(host.Open(), CNCT_ERR_INIT);
}

}  // namespace
