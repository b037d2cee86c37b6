// The TAPI driver LKXWTAPI.dll through the real run time: a session with the scripted device as
// its port, the driver bound by the connection manager, and the scripted telephony library in
// place of the system's, answering asynchronously through the session thread's messages.
#include <winsock2.h>
#include <windows.h>

#include <tapi.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../peers/tapi32_script.h"
#include "lk_cnct.h"
#include "lk_com.h"
#include "lk_shared_block.h"
#include "lkmutili_telephony.h"
#include "dialog_watcher.h"
#include "lkutil.h"
#include "peer_library.h"
#include "scripted_device.h"
#include "screen_shot.h"
#include "socat_lines.h"
#include "temp_dir.h"
#include "test_window.h"

namespace {

using ::testing::ElementsAre;

// TimerMuxCreate sets its timer on the test window under this id. Proc passes a WM_TIMER on to
// TimerMuxProc only when the id matches, and any other timer goes to DefWindowProcA.
constexpr UINT_PTR kMuxTimer = 91;
// As the wparam of WM_NOTIFYCLIENTEX this value says that lparam is the token of a shared block.
// Proc decodes such a message into the window list, so the number itself does not turn up in
// notices.
constexpr uint32_t kConnectWindow = 30024;
// The name is the letter T and the permanent id in decimal: 0x1001 is 4096 + 1, hence T4097. The
// second line of later tests follows the same rule, 0x2002 becoming T8194.
constexpr char kDevice[] = "T4097";  // the scripted line's permanent id, 0x1001

// These are compared with the first word of a window block. The second word then holds the value,
// so Saw(kWmStatus, 30777) means that a block with 1035 and 30777 at its start has arrived.
enum : uint32_t { kWmStatus = 1035, kWmDialText = 1048, kWmPrompt = 1050, kWmContinue = 1049 };

// One decoded window block: the first two of its five header words, and whatever text follows the
// header. The text stays empty for a block of exactly 20 bytes.
struct WindowMessage {
    uint32_t message, wparam;
    std::string text;  // the dial text that a 1048 carries
};

// A host session with its window, timers, port and connection handle, running the driver in the
// process that makes the connection (as the port server does).
class TapiHost {
public:
    // The window comes first because the session record and the timer multiplexer both need its
    // handle. Messages sent while the window is being created reach Proc before the pointer to
    // this object is stored, which is why Proc tests it for null.
    TapiHost() {
        m_window = lktest::MakeTestWindow("LkTapiTestHost", Proc);
        SetWindowLongPtrA(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        session.session_window = m_window;
        session.report_mode = 0;
        TimerMuxCreate(m_window, kMuxTimer, &session.timer_mux);
    }
    // The connection was made on top of the port, and both were made on the session, so they go in
    // the reverse order, with the timers and the window last. The null tests let a host be
    // destroyed after Open stopped halfway. The scripted device is a member and therefore outlives
    // this body.
    ~TapiHost() {
        if (connection) cnctDestroyHandle(&connection);
        if (com) ComDestroyHandle(&com);
        if (file) sfRelease(file);
        TimerMuxDestroy(&session.timer_mux);
        DestroyWindow(m_window);
    }
    // The window keeps a raw pointer to this object and the session record is handed out by
    // address, so a copy would leave both pointing at the wrong host.
    TapiHost(const TapiHost&) = delete;
    TapiHost& operator=(const TapiHost&) = delete;

    // The port's device is the scripted one unless a device library is named.
    uint16_t Open(bool client = false, const std::string& device_library = {}) {
        session.client_session = client ? 1 : 0;
        // The session takes the file as it is at this moment. A test that wants settings read from
        // a session file must fill in the member before it calls Open; otherwise the session has
        // none.
        session.settings = file;
        // 99, 98 and 97 are codes of this helper alone and tell which step before the binding
        // failed. When all of these steps succeed, the caller gets the result of binding the
        // driver.
        if (ComCreateHandle(&session, 0, &com) != kComOk) return 99;
        session.com_handle = com;
        const std::string library = device_library.empty() ? device.Path() : device_library;
        if (ComSetDeviceFromFile(com, library.c_str()) != kComOk) return 98;
        ComSetPortName(com, "TEST1");
        if (cnctCreateHandle(&connection, &session, client ? 1 : 0) != CNCT_OK) return 97;
        // Both handles are in the session record before the driver is bound, so the binding starts
        // with a complete record.
        session.cnct_handle = connection;
        return cnctSetDeviceModule(connection, kDevice, "LKXWTAPI");
    }
    // The library is looked up and not loaded, so the result is null before something has loaded
    // TAPI32.DLL, and also when the loaded one has no ScriptTapi export. Tests that need the
    // script before Open load the library themselves.
    TapiScript* Script() {
        HMODULE tapi = GetModuleHandleA("TAPI32.DLL");
        auto fn = tapi ? reinterpret_cast<ScriptTapiFn>(GetProcAddress(tapi, "ScriptTapi")) : nullptr;
        return fn ? fn() : nullptr;
    }
    // There is no null test here or in the three helpers below, so the scripted library must
    // already be loaded. The fixtures and tests make sure of it by asserting that Script() is not
    // null.
    void OfferCall() {
        auto fn = reinterpret_cast<ScriptOfferCallFn>(
            GetProcAddress(GetModuleHandleA("TAPI32.DLL"), "ScriptOfferCall"));
        fn();
    }
    void RemoteHangUp() {
        reinterpret_cast<ScriptRemoteHangUpFn>(
            GetProcAddress(GetModuleHandleA("TAPI32.DLL"), "ScriptRemoteHangUp"))();
    }
    void NewLine(DWORD permanent_id, const char* name) {
        reinterpret_cast<ScriptNewLineFn>(GetProcAddress(GetModuleHandleA("TAPI32.DLL"), "ScriptNewLine"))(
            permanent_id, name);
    }
    void Reinit() {
        reinterpret_cast<ScriptReinitFn>(GetProcAddress(GetModuleHandleA("TAPI32.DLL"), "ScriptReinit"))();
    }
    // The list is not cleared during a host's life, so a code received in an earlier phase of a
    // test still counts.
    bool Noticed(uint32_t code) const {
        return std::find(notices.begin(), notices.end(), code) != notices.end();
    }
    HWND Window() const { return m_window; }
    // The result of the query is dropped. Should the query fail without writing a status, the
    // caller sees 0.
    uint16_t Status() {
        uint16_t status = 0;
        cnctQueryStatus(connection, &status);
        return status;
    }

    // The driver's asynchronous work advances only while this thread dispatches messages, so a
    // test has to wait here and not in a plain sleep. Messages are drained before the condition is
    // tested, so one that arrives just before the limit still counts. The condition runs again on
    // each pass and may itself do work, such as reading from a port.
    bool RunUntil(const std::function<bool()>& done, DWORD limit_ms = 15000) {
        const DWORD start = GetTickCount();
        for (;;) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
            if (done()) return true;
            // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to
            // 0x00000010 gives 0x20, or 32 ms.
            if (GetTickCount() - start > limit_ms) return false;
            // A new message ends the wait early. The 10 ms bound is for conditions that change
            // without one, such as bytes arriving on the far end of a serial line.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
    }
    // The condition never holds, so the full time passes with messages being dispatched. Tests use
    // it to show that something does not happen, and the false that comes back is expected.
    void RunFor(DWORD ms) {
        RunUntil([] { return false; }, ms);
    }
    std::vector<uint32_t> Shown(uint32_t message) const {
        std::vector<uint32_t> values;
        for (const auto& m : window)
            if (m.message == message) values.push_back(m.wparam);
        return values;
    }
    // The search covers all blocks since the host was made or since the test last cleared the
    // window list. A test that repeats a step must clear the list or look for a different value.
    bool Saw(uint32_t message, uint32_t value) const {
        const auto values = Shown(message);
        return std::find(values.begin(), values.end(), value) != values.end();
    }
    std::vector<std::string> Calls() {
        std::vector<std::string> calls;
        // The counter may run past the number of entries the script can keep, so the loop stops at
        // whichever is smaller.
        for (int i = 0; i < std::min(Script()->makeCallCount, kScriptMaxCalls); ++i)
            calls.push_back(Script()->madeCalls[i]);
        return calls;
    }
    // Ended, with neither line nor call left with the telephony library.
    bool Released() {
        // The two counters belong to the telephony library and not to this host, so a line or call
        // held by another instance in the process also keeps this false. They catch a driver that
        // reports idle while it still holds something.
        return Status() == CNCT_STATUS_IDLE && Script()->openLines == 0 && Script()->liveCalls == 0;
    }

    lktest::ScriptedDevice device;
    SESSION_RECORD session{};
    COM_HANDLE com = nullptr;
    CNCT_HANDLE connection = nullptr;
    // Null unless the test opens a session file into it before Open. From then on the host owns it
    // and releases it in the destructor.
    SF_CONTEXT file = nullptr;
    // Notices from both kinds of message land here in the order they arrived, which the test of
    // the connect sequence relies on.
    std::vector<uint32_t> notices;
    std::vector<WindowMessage> window;

private:
    void OnWindowBlock(uint32_t token) {
        lk::SharedBlock block = lk::SharedBlock::Adopt(token);
        // The header is five 32-bit words, so anything under 20 bytes cannot be decoded and is
        // dropped without a trace in the window list.
        if (!block || block.Size() < 20) return;
        uint32_t head[5];
        std::memcpy(head, block.Data(), sizeof head);
        WindowMessage m{head[0], head[1], {}};
        if (block.Size() > 20) {
            const char* text = static_cast<const char*>(block.Data()) + 20;
            // The length is bounded by the block, so a text without a terminator ends with the
            // block. A block of 24 bytes holding 555 and a zero leaves 4 bytes to search and gives
            // a text of 3 characters.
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
            // This message carries its code in the high word of lparam, while the extended one
            // below carries it in wparam. Both end up in the same list, so tests need not know
            // which way a notice came.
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

// Sets up a session on the server side, without a session file, whose port is the scripted device.
// Each test then sets the fields of the script that decide how the telephony library behaves, and
// does so before the connect that is to meet them.
class TapiDriver : public ::testing::Test {
protected:
    void SetUp() override {
        // This has to come before Open, because binding the driver is what brings in TAPI32.DLL,
        // and a library already loaded would not be replaced.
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
    // The scripted library opens this name to make the comm handle of a connected call. NUL can be
    // opened without any hardware. Left empty, the call connects without a handle, which is a
    // failure of its own in a later test.
    std::strcpy(script->commPort, "NUL");
    ASSERT_EQ(cnctSetDestination(host.connection, "555"), CNCT_OK);
    ASSERT_EQ(cnctConnectSpecial(host.connection, 0, nullptr), CNCT_OK);
    // The connect call only starts the work. The call's progress comes in as messages, so the
    // state can be checked only after they have been dispatched.
    ASSERT_TRUE(host.RunUntil([&] { return host.Status() == CNCT_STATUS_CONNECTED; }));
    EXPECT_THAT(host.Calls(), ElementsAre("555"));
    EXPECT_EQ(script->lastBearerMode, static_cast<DWORD>(LINEBEARERMODE_VOICE));
    const auto connected = std::find(host.notices.begin(), host.notices.end(), 30010u);
    ASSERT_NE(connected, host.notices.end());
    // The five notices must follow one another without a gap. This check comes first because
    // building the vector below from fewer than five would read past the end of the list.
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
    // Hanging up must also take the handle away from the port, so the port is no longer active
    // although its own handle still exists.
    EXPECT_NE(ComIsActive(host.com), kComOk);

    // A new connect works.
    ASSERT_EQ(cnctConnectSpecial(host.connection, 0, nullptr), CNCT_OK);
    ASSERT_TRUE(host.RunUntil([&] { return host.Status() == CNCT_STATUS_CONNECTED; }));
    cnctDisconnect(host.connection, 0);
    ASSERT_TRUE(host.RunUntil([&] { return host.Released(); }));
}

// The call's comm handle is a real serial line: the scripted telephony library opens one end of a
// pseudo-terminal pair for the call, the serial device library takes the handle over, and the
// test holds the far end.
TEST(TapiDataLine, SessionBytesCrossTheCallsCommHandleBothWays) {
    ASSERT_TRUE(lktest::PreferPeerLibrary("tapi32"));
    // The pair is declared before the host and so is destroyed after it, which keeps the near end
    // in existence until the port and the call have let go of it.
    lktest::PtyPair pty("lktapi", 60);
    TapiHost host;
    ASSERT_EQ(host.Open(false, std::string(LK_BIN_DIR) + "\\LKCWSER.DLL"), CNCT_OK);
    TapiScript* script = host.Script();
    ASSERT_NE(script, nullptr);
    const std::string near_end = "\\\\.\\" + pty.NearPort();
    // Strictly less, so that the terminator copied by strcpy still fits in the script's field.
    ASSERT_LT(near_end.size(), sizeof script->commPort);
    std::strcpy(script->commPort, near_end.c_str());
    // Taken as COMMTIMEOUTS, the two MAXDWORD values with a constant of 100 let a read return at
    // once with the bytes that are there, or wait up to 100 ms for the first one. The read thus
    // never blocks the message loop for long.
    HANDLE far_end = lktest::PtyPair::OpenPort(pty.FarPort(), {MAXDWORD, MAXDWORD, 100, 0, 0});
    ASSERT_NE(far_end, INVALID_HANDLE_VALUE);

    ASSERT_EQ(cnctSetDestination(host.connection, "555"), CNCT_OK);
    ASSERT_EQ(cnctConnectSpecial(host.connection, 0, nullptr), CNCT_OK);
    ASSERT_TRUE(host.RunUntil([&] { return host.Status() == CNCT_STATUS_CONNECTED; }));
    ASSERT_EQ(ComIsActive(host.com), kComOk);

    ASSERT_EQ(ComSndBufrSend(host.com, "ATI0 hello", 10, 10), 0);
    std::string at_far;
    // The ten bytes may come in several pieces, so each pass appends what it got and only the
    // total counts. Reading inside the condition keeps the session's messages moving while the
    // test waits.
    EXPECT_TRUE(host.RunUntil([&] {
        char buffer[32];
        DWORD got = 0;
        if (ReadFile(far_end, buffer, sizeof buffer, &got, nullptr)) at_far.append(buffer, got);
        return at_far.size() >= 10;
    }));
    EXPECT_EQ(at_far, "ATI0 hello");
    DWORD put = 0;
    ASSERT_TRUE(WriteFile(far_end, "from far\r\n", 10, &put, nullptr));
    std::string at_session;
    EXPECT_TRUE(host.RunUntil([&] {
        // A negative result ends the loop, meaning that nothing more is to be had now. The 16-bit
        // type keeps byte values up to 255 apart from that, where a signed char would turn the
        // upper half negative.
        for (int16_t c; (c = ComRcvBufrRefill(host.com, 1)) >= 0;) at_session += static_cast<char>(c);
        return at_session.size() >= 10;
    }));
    EXPECT_EQ(at_session, "from far\r\n");

    ASSERT_EQ(cnctDisconnect(host.connection, 0), CNCT_OK);
    ASSERT_TRUE(host.RunUntil([&] { return host.Released(); }));
    // The port gave the handle back: the line's near end can be opened again, and the next call
    // carries data as well.
    HANDLE again =
        CreateFileA(near_end.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    // The near end was opened without sharing, so this handle must be closed before the next
    // connect, when the scripted library opens the same name again.
    if (again != INVALID_HANDLE_VALUE) CloseHandle(again);
    ASSERT_EQ(cnctConnectSpecial(host.connection, 0, nullptr), CNCT_OK);
    ASSERT_TRUE(host.RunUntil([&] { return host.Status() == CNCT_STATUS_CONNECTED; }));
    ASSERT_EQ(ComSndBufrSend(host.com, "again", 5, 10), 0);
    // Without this the ten bytes of the first call would satisfy the size test below at once, and
    // nothing would be read.
    at_far.clear();
    EXPECT_TRUE(host.RunUntil([&] {
        char buffer[32];
        DWORD got = 0;
        if (ReadFile(far_end, buffer, sizeof buffer, &got, nullptr)) at_far.append(buffer, got);
        return at_far.size() >= 5;
    }));
    EXPECT_EQ(at_far, "again");
    cnctDisconnect(host.connection, 0);
    ASSERT_TRUE(host.RunUntil([&] { return host.Released(); }));
    CloseHandle(far_end);
}

// A port that cannot take the call's handle (here it is no serial line) would open a line of its
// own by name: the call ends with the failure shown, and the handle, which nobody else closes, is
// closed.
TEST(TapiDataLine, PortThatRefusesTheHandleEndsTheCall) {
    ASSERT_TRUE(lktest::PreferPeerLibrary("tapi32"));
    TapiHost host;
    ASSERT_EQ(host.Open(false, std::string(LK_BIN_DIR) + "\\LKCWSER.DLL"), CNCT_OK);
    TapiScript* script = host.Script();
    ASSERT_NE(script, nullptr);
    std::strcpy(script->commPort, "NUL");
    ASSERT_EQ(cnctSetDestination(host.connection, "555"), CNCT_OK);
    ASSERT_EQ(cnctConnectSpecial(host.connection, 0, nullptr), CNCT_OK);
    // Both conditions are needed: the status shows that the user was told, and the release shows
    // that the call was then ended and not left connected without a port.
    ASSERT_TRUE(host.RunUntil([&] { return host.Saw(kWmStatus, 30777) && host.Released(); }));
    EXPECT_NE(ComIsActive(host.com), kComOk);
    // Proves that the library did make a handle for this call; with a zero here the check for a
    // closed handle would pass for the wrong reason.
    ASSERT_NE(script->lastCommHandle, 0u);
    DWORD flags = 0;
    // GetHandleInformation fails for a value that is no open handle, which is how the test sees
    // that it was closed. The script keeps the handle as a 32-bit number, so it is widened before
    // it is cast to a pointer type.
    EXPECT_FALSE(GetHandleInformation(
        reinterpret_cast<HANDLE>(static_cast<uintptr_t>(script->lastCommHandle)), &flags));
}

TEST_F(TapiDriver, BusyNumbersAreTriedInTurnThenTheAttemptsAreGivenUp) {
    script->callOutcome = kOutcomeBusy;
    // The byte 0xFF separates the numbers. The literal is split in two because a hex escape takes
    // in every hex digit that follows, and the 222 would otherwise become part of it.
    ASSERT_EQ(cnctSetDestination(host.connection,
                                 "111\xFF"
                                 "222"),
              CNCT_OK);
    ASSERT_EQ(cnctSetAttempts(host.connection, 3), CNCT_OK);
    ASSERT_EQ(cnctSetRetryAfter(host.connection, 1), CNCT_OK);
    ASSERT_EQ(cnctConnectSpecial(host.connection, 0, nullptr), CNCT_OK);
    // The attempts count calls and not rounds through the list: with 3 attempts and two numbers
    // the calls are 111, 222 and, from the start again, 111. The limit is raised to 30 seconds
    // because the pauses between the calls add to the time.
    ASSERT_TRUE(host.RunUntil([&] { return host.Saw(kWmStatus, 30792) && host.Released(); }, 30000));
    EXPECT_THAT(host.Calls(), ElementsAre("111", "222", "111"));
    EXPECT_TRUE(host.Saw(kWmStatus, 30789));  // busy
}

TEST_F(TapiDriver, CancelDuringThePauseDialsNoMore) {
    script->callOutcome = kOutcomeBusy;
    ASSERT_EQ(cnctSetDestination(host.connection, "111"), CNCT_OK);
    ASSERT_EQ(cnctSetAttempts(host.connection, 5), CNCT_OK);
    // The pause is long enough for the disconnect to fall inside it, and the attempts left over
    // make a further call certain if the pause is not cancelled.
    ASSERT_EQ(cnctSetRetryAfter(host.connection, 3), CNCT_OK);
    ASSERT_EQ(cnctConnectSpecial(host.connection, 0, nullptr), CNCT_OK);
    ASSERT_TRUE(host.RunUntil([&] { return host.Saw(kWmStatus, 30832); }));  // waiting until next attempt
    EXPECT_EQ(cnctDisconnect(host.connection, 0), CNCT_OK);
    ASSERT_TRUE(host.RunUntil([&] { return host.Released(); }));
    // The 4000 ms are meant to outlast the retry setting of 3, so a timer that survived the
    // disconnect would show up as a second call in the count below.
    host.RunFor(4000);
    EXPECT_EQ(script->makeCallCount, 1);
    EXPECT_EQ(host.Status(), CNCT_STATUS_IDLE);
}

TEST_F(TapiDriver, ModifierTheLineCannotDialIsLeftToTheUser) {
    // With no capability flags the line declares that it cannot wait for dial tone, which is what
    // the W in the number asks for.
    script->devices[0].devCapFlags = 0;
    std::strcpy(script->commPort, "NUL");
    ASSERT_EQ(cnctSetDestination(host.connection, "9W555"), CNCT_OK);
    ASSERT_EQ(cnctConnectSpecial(host.connection, 0, nullptr), CNCT_OK);
    ASSERT_TRUE(host.RunUntil([&] { return host.Saw(kWmPrompt, 30835) && host.Saw(kWmContinue, 1); }));
    // The number is cut at the W: 9W555 becomes 9 to be dialed now and 555 for later. The
    // semicolon tells the telephony library that the number is not complete and that more dialing
    // follows on the same call.
    EXPECT_THAT(host.Calls(), ElementsAre("9;"));
    EXPECT_EQ(script->dialCount, 0);
    // The user's go-ahead sends the rest through the dial function on the existing call, so it
    // appears in dialed and not among the calls made.
    ASSERT_EQ(cnctDoContinue(host.connection), CNCT_OK);
    ASSERT_TRUE(host.RunUntil([&] { return host.Status() == CNCT_STATUS_CONNECTED; }));
    EXPECT_STREQ(script->dialed[0], "555");
    cnctDisconnect(host.connection, 0);
    ASSERT_TRUE(host.RunUntil([&] { return host.Released(); }));
}

TEST_F(TapiDriver, AnswersAnOfferedCall) {
    std::strcpy(script->commPort, "NUL");
    ASSERT_EQ(cnctConnectSpecial(host.connection, CNCT_CONNECT_ANSWER, nullptr), CNCT_OK);
    // The call must not be offered before the driver has its line open and waiting, or nobody
    // would be there to receive it.
    ASSERT_TRUE(host.RunUntil([&] { return host.Status() == CNCT_STATUS_ANSWER_WAIT; }));
    // Only a line opened with owner privilege gets incoming calls that it may answer.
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
    // Saw looks through the whole history, and the failures here share one host. Each ends with a
    // status of its own, 30777, 30770 and 30779, so an earlier failure cannot satisfy the wait for
    // a later one.
    ASSERT_TRUE(host.RunUntil([&] { return host.Saw(kWmStatus, 30777) && host.Released(); }));

    // An asynchronous refusal of the call.
    script->replyResult = static_cast<LONG>(LINEERR_CALLUNAVAIL);
    // The connect still succeeds here, because the library accepts the request and gives the error
    // only in its later reply. The failure is therefore seen in the window status and not in the
    // return value.
    ASSERT_EQ(cnctConnectSpecial(host.connection, 0, nullptr), CNCT_OK);
    ASSERT_TRUE(host.RunUntil([&] { return host.Saw(kWmStatus, 30770) && host.Released(); }));

    // A synchronous one.
    script->replyResult = 0;
    // Now the call request itself fails, so the connect returns the error to its caller. The reply
    // result was put back to 0 first, so only this one cause is at work.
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
    // Another instance of the same thread keeps the line application registered.
    void* other = nullptr;
    const auto initialize = reinterpret_cast<CNCTDRV_INITIALIZE>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("LKXWTAPI.DLL"), "cnctdrvInitialize")));
    const auto destroy = reinterpret_cast<CNCTDRV_DESTROY>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("LKXWTAPI.DLL"), "cnctdrvDestroy")));
    CNCT_HANDLE second = nullptr;
    ASSERT_EQ(cnctCreateHandle(&second, &host.session, 0), CNCT_OK);
    // The instance is made by calling the driver directly, so the connection manager does not know
    // of it and the test must destroy it itself.
    ASSERT_EQ(initialize(&other, second), CNCT_OK);
    host.RemoteHangUp();  // on its way when the session goes
    ASSERT_EQ(cnctDestroyHandle(&host.connection), CNCT_OK);
    // No messages are dispatched between the destruction and these checks, so the line and the
    // call must be gone by the time the destroy call returns.
    EXPECT_EQ(script->openLines, 0);
    EXPECT_EQ(script->liveCalls, 0);
    // Each registration of the line application is matched by one shutdown. The count is still one
    // short here because the other instance remains, and the two become equal only once that one
    // is destroyed.
    EXPECT_LT(script->shutdownCalls, script->initializeCalls);
    // Messages still on their way find no instance.
    host.RunFor(300);
    EXPECT_EQ(destroy(&other), CNCT_OK);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(script->shutdownCalls, script->initializeCalls);
    // The other instance was made for this handle, so the handle goes only after it.
    cnctDestroyHandle(&second);
}

TEST_F(TapiDriver, RemoteHangUpWithCallbackSetWaitsForTheCallBack) {
    std::strcpy(script->commPort, "NUL");
    ASSERT_EQ(cnctSetDestination(host.connection, "555"), CNCT_OK);
    ASSERT_EQ(cnctSetCallback(host.connection, 1), CNCT_OK);
    ASSERT_EQ(cnctConnectSpecial(host.connection, 0, nullptr), CNCT_OK);
    ASSERT_TRUE(host.RunUntil([&] { return host.Status() == CNCT_STATUS_CONNECTED; }));
    host.RemoteHangUp();
    ASSERT_TRUE(host.RunUntil([&] { return host.Status() == CNCT_STATUS_CALL_WAIT; }));
    EXPECT_NE(std::find(host.notices.begin(), host.notices.end(), 30021u), host.notices.end());
    // The line is now open with owner privilege, as in the answering test, since the same session
    // that dialed must be able to take the incoming call.
    EXPECT_EQ(script->lastPrivileges, static_cast<DWORD>(LINECALLPRIVILEGE_OWNER));
    EXPECT_EQ(script->liveCalls, 0);
    // The call back is answered.
    host.OfferCall();
    ASSERT_TRUE(host.RunUntil([&] { return host.Status() == CNCT_STATUS_CONNECTED; }));
    cnctDisconnect(host.connection, 0);
    ASSERT_TRUE(host.RunUntil([&] { return host.Released(); }));
}

// An answered call that never connects may be one for another program: a fax goes to the fax
// program; one of unknown kind is offered to whoever takes it; when nobody does (or it is a data
// call after all) it is dropped. Either way the line goes on waiting for the next call.
TEST_F(TapiDriver, AnsweredCallThatNeverConnectsIsHandedOnOrDropped) {
    std::strcpy(script->commPort, "NUL");
    script->answerStaysSilent = TRUE;
    // The carrier wait decides how long an answered call may stay silent before it is handed on,
    // so the short setting keeps the four cases quick.
    ASSERT_EQ(cnctSetCarrierWait(host.connection, 1), CNCT_OK);
    ASSERT_EQ(cnctConnectSpecial(host.connection, CNCT_CONNECT_ANSWER, nullptr), CNCT_OK);
    ASSERT_TRUE(host.RunUntil([&] { return host.Status() == CNCT_STATUS_ANSWER_WAIT; }));
    // The last field lists the media modes of the expected hand-offs in order. An empty list means
    // that the call is dropped without being offered to anyone.
    const struct {
        const char* name;
        DWORD media;
        LONG result;
        std::vector<DWORD> asked;
    } cases[] = {
        {"fax, taken by the fax program",
         LINEMEDIAMODE_UNKNOWN | LINEMEDIAMODE_G3FAX,
         0,
         {LINEMEDIAMODE_G3FAX | LINEMEDIAMODE_UNKNOWN}},
        {"fax that nobody takes, then offered as unknown",
         LINEMEDIAMODE_UNKNOWN | LINEMEDIAMODE_G3FAX,
         static_cast<LONG>(LINEERR_TARGETNOTFOUND),
         {LINEMEDIAMODE_G3FAX | LINEMEDIAMODE_UNKNOWN, LINEMEDIAMODE_UNKNOWN}},
        {"unknown, taken", LINEMEDIAMODE_UNKNOWN, 0, {LINEMEDIAMODE_UNKNOWN}},
        {"data call", LINEMEDIAMODE_DATAMODEM, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script->offeredMediaMode = c.media;
        script->handoffResult = c.result;
        script->handoffCalls = 0;
        // At this point the status is already waiting and no call is live, so the second wait
        // below would be satisfied before anything had happened. Waiting first for one more answer
        // makes sure that the offered call was taken.
        const int answers = script->answerCalls;
        host.OfferCall();
        ASSERT_TRUE(host.RunUntil([&] { return script->answerCalls == answers + 1; }));
        ASSERT_TRUE(host.RunUntil(
            [&] { return script->liveCalls == 0 && host.Status() == CNCT_STATUS_ANSWER_WAIT; }, 10000));
        // The counter may exceed what is read from the array of modes, so at most four entries are
        // copied.
        const std::vector<DWORD> asked(script->handoffModes,
                                       script->handoffModes + std::min(script->handoffCalls, 4));
        EXPECT_EQ(asked, c.asked);
        // One open line shows that the driver kept its line through the hand-off and did not have
        // to open it again for the next call.
        EXPECT_EQ(script->openLines, 1);
        EXPECT_EQ(host.device.Get("connect"), 0);
    }
    // The next call that connects is the session's.
    script->answerStaysSilent = FALSE;
    script->offeredMediaMode = 0;
    host.OfferCall();
    ASSERT_TRUE(host.RunUntil([&] { return host.Status() == CNCT_STATUS_CONNECTED; }));
    cnctDisconnect(host.connection, 0);
    ASSERT_TRUE(host.RunUntil([&] { return host.Released(); }));
}

// The dialing-location dialog of the telephony service, opened through the driver for the
// session's line: left with OK, what it set is what the next translated number dials.
TEST_F(TapiDriver, LocationDialogDecidesWhatTheTranslatedNumberDials) {
    std::strcpy(script->commPort, "NUL");
    ASSERT_EQ(cnctSetDestination(host.connection, "555"), CNCT_OK);
    // Cancel comes first because OK changes the location for good: the other way round, the Cancel
    // case would find the new text already in force.
    const struct {
        int button;
        const char* dialed;
    } cases[] = {{IDCANCEL, "T5551234"}, {IDOK, "9,5550100"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        const int before = script->makeCallCount;
        // The dialog is modal, so the call that opens it returns only after it is closed. The
        // watcher must exist before that, and the value its function returns is the button
        // pressed.
        lktest::Watcher watcher([&](const lktest::Shown& shown) {
            // The new text is typed in both cases, so the Cancel case proves that typed text is
            // thrown away and not merely that nothing was entered.
            SetDlgItemTextA(shown.dialog, 100, "9,5550100");
            lktest::SaveScreenShot(shown.dialog, "tapi_location_dialog");
            return c.button;
        });
        EXPECT_EQ(cnctConfigLocation(host.connection, host.Window(), "555"), CNCT_OK);
        EXPECT_EQ(watcher.Seen().caption, "Scripted Dialing Location");
        EXPECT_STREQ(script->translateDialogNumber, "555");
        EXPECT_EQ(script->lastDialogOwner, host.Window());
        // The translating flag sends the number through the location's rules. Without it the
        // digits go out as they stand, as the first test shows with 555.
        ASSERT_EQ(cnctConnectSpecial(host.connection, CNCT_CONNECT_TRANSLATE_2, nullptr), CNCT_OK);
        ASSERT_TRUE(host.RunUntil([&] { return host.Status() == CNCT_STATUS_CONNECTED; }));
        ASSERT_EQ(script->makeCallCount, before + 1);
        EXPECT_STREQ(script->madeCalls[before], c.dialed);
        cnctDisconnect(host.connection, 0);
        ASSERT_TRUE(host.RunUntil([&] { return host.Released(); }));
    }
}

// The current location: country 1, area 416, international access 011; with a calling card
// (access 800, international access 01, number 1234, steps 1, 2, 3) when asked.
void WriteLocation(bool with_card) {
    CLocationData location;
    location.SetDefaults();
    location.Country = "1";
    location.Area = "416";
    location.IntlAccess = "011";
    location.LongAccess = "1";
    location.UseCard = with_card ? 1 : 0;
    // This is the link to the card below, whose permanent id must be the same. The card is written
    // in either case, and UseCard alone decides whether it takes part in the number.
    location.CardID = 5;
    duWriteLocation(0, &location);
    ASSERT_TRUE(duSetLocationCount(1));
    duSetCurrentLocationID(location.PermID);
    CCardData card;
    card.PermID = 5;
    card.AccessNum = "800";
    card.IntlAccessNum = "01";
    card.LongAccessNum = "1";
    card.CardNumber = "1234";
    const short steps[kCardSequenceSteps] = {1, 2, 3, 0, 0, 0, 0};
    for (int i = 0; i < kCardSequenceSteps; ++i) card.Sequence[i] = steps[i];
    duWriteCard(0, &card);
    ASSERT_TRUE(duSetCardCount(1));
}

TEST_F(TapiDriver, LocationRulesComposeTheNumberAbroadWithOrWithoutACard) {
    duRegisterTelephonyTables();
    std::strcpy(script->commPort, "NUL");
    // Without a card the number is 011, 44, (171) and 555 joined. With one it starts with the
    // card's access number 800 and its own international access 01, goes on with 44(171)555 and
    // ends with the card number 1234. The window shows that last part as four asterisks.
    const struct {
        bool card;
        const char* dialed;
        const char* shown;
    } cases[] = {
        {false, "01144(171)555", "01144(171)555"},
        {true, "8000144(171)5551234", "8000144(171)555****"},
    };
    // Only the first row is filled in and is chosen by the index 0 below. The second stays as
    // constructed and closes the list.
    CountryData* countries = new CountryData[2];
    countries[0].init(44);
    ASSERT_EQ(cnctSetDestinationEx(host.connection, "555", "(171)", countries, 0), CNCT_OK);
    // The rows are freed before any connect, so the session can compose the number only from what
    // it took over during the call above.
    delete[] countries;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialed);
        WriteLocation(c.card);
        // Both cases show their text under the same message number, so the old blocks are removed
        // to make sure that the text found belongs to this connect.
        host.window.clear();
        const int before = script->makeCallCount;
        ASSERT_EQ(cnctConnectSpecial(host.connection, CNCT_CONNECT_TRANSLATE_1, nullptr), CNCT_OK);
        ASSERT_TRUE(host.RunUntil([&] { return host.Status() == CNCT_STATUS_CONNECTED; }));
        ASSERT_EQ(script->makeCallCount, before + 1);
        EXPECT_STREQ(script->madeCalls[before], c.dialed);
        EXPECT_NE(std::find_if(
                      host.window.begin(), host.window.end(),
                      [&](const WindowMessage& m) { return m.message == kWmDialText && m.text == c.shown; }),
                  host.window.end());
        cnctDisconnect(host.connection, 0);
        ASSERT_TRUE(host.RunUntil([&] { return host.Released(); }));
    }
}

TEST(TapiDriverWithoutTapi, RefusesToBindAndSaysWhy) {
    // The scripted library is not preferred here: Wine's own is what the driver finds.
    TapiHost host;
    // The other tests leave this at 0; here it is 1 so that the failed binding reports itself in
    // message boxes that can be read.
    host.session.report_mode = 1;
    // Every message box the binding shows is read and closed.
    std::vector<std::string> texts;
    bool done = false;
    // A message box holds up the thread that shows it, here the one inside Open, so another thread
    // has to find and close it. The loop ends after 400 rounds of at least 25 ms even if it is
    // never told to stop.
    std::thread closer([&] {
        for (int i = 0; i < 400 && !done; ++i) {
            if (HWND box = lktest::FindOwnDialog()) {
                Sleep(100);
                char text[512] = {};
                // A message box gives its text control the id 0xFFFF. The pause before this line
                // lets the box finish appearing, and the one after the OK lets it vanish so that
                // it is not read twice.
                GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
                texts.push_back(text);
                PostMessageA(box, WM_COMMAND, IDOK, 0);
                Sleep(200);
            }
            Sleep(25);
        }
    });
    EXPECT_EQ(host.Open(), CNCT_ERR_INIT);
    done = true;
    // The texts are written by the other thread, so they may be looked at only after it has ended.
    closer.join();
    ASSERT_FALSE(texts.empty());
    // Either the library is missing or incomplete, or it offers no telephony line at all.
    const std::string& first = texts.front();
    EXPECT_TRUE(first.find("TAPI32.DLL") != std::string::npos ||
                first.find("No Telephony Service Provider") != std::string::npos)
        << first;
}

// The driver's own entry points.
template <typename T>
T Entry(const char* name) {
    // The driver must already be loaded, which Open sees to. The result is null when it is not
    // loaded or has no such export. The function type is the caller's word alone, as nothing
    // compares it with the export.
    const HMODULE module = GetModuleHandleA("LKXWTAPI.DLL");
    return module ? reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

// A device configuration as the line device gives it: a VARSTRING with its string after the header.
std::vector<uint8_t> DevConfig(const std::string& text) {
    // For the text stored-config this makes 24 bytes of header and 13 of text, 37 in all. No
    // terminator is added, so the length must be taken from the header.
    std::vector<uint8_t> bytes(sizeof(VARSTRING) + text.size(), 0);
    VARSTRING head{};
    head.dwTotalSize = static_cast<DWORD>(bytes.size());
    head.dwNeededSize = head.dwUsedSize = head.dwTotalSize;
    head.dwStringFormat = STRINGFORMAT_BINARY;
    head.dwStringSize = static_cast<DWORD>(text.size());
    head.dwStringOffset = sizeof(VARSTRING);
    std::memcpy(bytes.data(), &head, sizeof head);
    std::memcpy(bytes.data() + sizeof head, text.data(), text.size());
    return bytes;
}

// The client side of a session, which keeps the session file and the connect window.
class TapiClient : public ::testing::Test {
protected:
    // The session is not opened here, because the driver reads the session file when it is bound.
    // Each test puts its items into the file first and then calls Open.
    void SetUp() override {
        ASSERT_TRUE(lktest::PreferPeerLibrary("tapi32"));
        const std::string path = dir / "tapi.lks";
        ASSERT_EQ(sfInitialize(0, 0, path.c_str(), &host.file), SFC_OK);
    }
    void PutU16(uint16_t item, uint16_t value) { ASSERT_EQ(sfPutItem(host.file, item, 2, &value), SFC_OK); }
    void PutU32(uint16_t item, uint32_t value) { ASSERT_EQ(sfPutItem(host.file, item, 4, &value), SFC_OK); }
    // The size is stored in an item of its own beside the bytes. It is a separate argument so that
    // a test can choose it independently of the real length.
    void PutConfig(uint32_t size_item, const std::vector<uint8_t>& config) {
        PutU32(4241, size_item);
        ASSERT_EQ(sfPutItem(host.file, 4242, static_cast<uint32_t>(config.size()), config.data()), SFC_OK);
    }
    std::string ItemText(uint16_t item) {
        char text[300] = {};
        // One byte of the zeroed buffer is held back, so the text is terminated even if the item
        // fills all the rest.
        uint32_t size = sizeof text - 1;
        if (sfGetItem(host.file, item, &size, text) != SFC_OK) return "<none>";
        return text;
    }
    // Makes a further instance of the driver on the same connection, next to the one Open bound,
    // because the entry points want the driver's own pointer. It is remembered so that TearDown
    // can destroy it.
    void* Data() {
        void* data = nullptr;
        auto initialize = Entry<CNCTDRV_INITIALIZE>("cnctdrvInitialize");
        EXPECT_EQ(initialize(&data, host.connection), CNCT_OK);
        m_own.push_back(data);
        return data;
    }
    // This runs while the host still exists, so the instances go before the connection they were
    // made for. The entry point is null if the driver has been unloaded meanwhile, and then there
    // is nothing to call.
    void TearDown() override {
        auto destroy = Entry<CNCTDRV_DESTROY>("cnctdrvDestroy");
        for (void* data : m_own)
            if (destroy) destroy(&data);
    }
    // Declared before the host and so destroyed after it, which means that the session file is
    // released before its directory goes.
    lktest::TempDir dir;
    TapiHost host;

private:
    std::vector<void*> m_own;
};

TEST_F(TapiClient, ReadsItsItemsWithTheRangesCorrectedAsSaved) {
    // The size counts the terminator. The bar at the front is part of the stored text, but the
    // query further down gives the bare 555.
    ASSERT_EQ(sfPutItem(host.file, 784, 5, "|555"), SFC_OK);
    PutU16(785, 0);  // attempts
    PutU16(787, 4);  // retry after
    PutU32(4245, 0x1001);
    PutConfig(static_cast<uint32_t>(DevConfig("stored-config").size()), DevConfig("stored-config"));
    ASSERT_EQ(host.Open(true), CNCT_OK);
    TapiScript* script = host.Script();
    ASSERT_NE(script, nullptr);
    void* data = Data();
    EXPECT_STREQ(script->lastSetDevConfig, "stored-config");

    auto check = Entry<uint16_t(LKAPI*)(void*)>("cnctdrvCheckSysFile");
    auto clear = Entry<uint16_t(LKAPI*)(void*)>("cnctdrvClearSysFile");
    auto query = Entry<uint16_t(LKAPI*)(void*, char*, uint32_t)>("cnctdrvQueryDestination");
    auto get = Entry<uint16_t(LKAPI*)(void*, void*)>("cnctdrvGetSettings");
    ASSERT_TRUE(check && clear && query && get);
    // The corrected values are what the session holds, and they are no unsaved change.
    EXPECT_EQ(check(data), 0);
    EXPECT_EQ(clear(data), CNCT_OK);
    uint8_t block[368] = {};
    ASSERT_EQ(sfGetSF_HANDLE(host.file) > 0, true);
    host.session.client_session = 0;  // read the block directly, as the port server's copy does
    ASSERT_EQ(get(data, block), CNCT_OK);
    host.session.client_session = 1;
    // The stored 0 attempts have become 20 and the stored retry value 4 has become 1. Only the
    // lowest byte of each field is compared.
    EXPECT_EQ(block[340], 20);  // attempts
    EXPECT_EQ(block[344], 1);   // retry after
    char number[300] = {};
    query(data, number, sizeof number);
    EXPECT_STREQ(number, "555");
    // Cut to the buffer.
    char small[3] = {};
    // Three bytes leave room for two digits and the terminator, so 555 is returned as 55.
    query(data, small, sizeof small);
    EXPECT_STREQ(small, "55");
}

TEST_F(TapiClient, StoredDeviceConfigurationThatDoesNotHoldTogetherIsNotApplied) {
    auto wrong_total = DevConfig("stored-config");
    // This is the lowest byte of the total size in the header. It changes 37 into 127 while the
    // data remains 37 bytes long.
    wrong_total[0] = 0x7F;
    const struct {
        const char* name;
        uint32_t size_item;
        std::vector<uint8_t> config;
    } cases[] = {
        {"size item larger than the bytes", 200, DevConfig("stored-config")},
        {"total size that is not the length", static_cast<uint32_t>(wrong_total.size()), wrong_total},
        {"shorter than its header", 8, std::vector<uint8_t>(8, 0x08)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a host and a session file of its own, so no setting of one can hide the
        // fault of the next. The first five letters of the case names differ, which keeps the file
        // names apart.
        TapiHost fresh;
        const std::string path = dir / (std::string(c.name).substr(0, 5) + ".lks");
        ASSERT_EQ(sfInitialize(0, 0, path.c_str(), &fresh.file), SFC_OK);
        uint32_t line = 0x1001;
        ASSERT_EQ(sfPutItem(fresh.file, 4245, 4, &line), SFC_OK);
        ASSERT_EQ(sfPutItem(fresh.file, 4241, 4, &c.size_item), SFC_OK);
        ASSERT_EQ(sfPutItem(fresh.file, 4242, static_cast<uint32_t>(c.config.size()), c.config.data()),
                  SFC_OK);
        // The scripted library may not be loaded yet or may have been unloaded after the previous
        // case, and a freshly loaded one has made no such calls, so the count starts from 0.
        const int before = fresh.Script() ? fresh.Script()->setDevConfigCalls : 0;
        ASSERT_EQ(fresh.Open(true), CNCT_OK);
        EXPECT_EQ(fresh.Script()->setDevConfigCalls, before);
    }
}

TEST_F(TapiClient, SavesTheLineAndItsPresentConfiguration) {
    PutU32(4245, 0x1001);
    ASSERT_EQ(host.Open(true), CNCT_OK);
    void* data = Data();
    auto set = Entry<uint16_t(LKAPI*)(void*, const char*)>("cnctdrvSetDestination");
    auto write = Entry<uint16_t(LKAPI*)(void*)>("cnctdrvWriteSysFile");
    ASSERT_TRUE(set && write);
    ASSERT_EQ(set(data, "555-1234"), CNCT_OK);
    ASSERT_EQ(write(data), CNCT_OK);
    EXPECT_EQ(ItemText(784), "555-1234");
    // The number is stored under two items, and a save must bring both up to date.
    EXPECT_EQ(ItemText(29), "555-1234");
    // The zeroed buffer is larger than the 24 + 15 bytes expected, so the text, which carries no
    // terminator of its own, can be compared as a string.
    uint8_t config[64] = {};
    uint32_t size = sizeof config;
    ASSERT_EQ(sfGetItem(host.file, 4242, &size, config), SFC_OK);
    EXPECT_STREQ(reinterpret_cast<char*>(config) + sizeof(VARSTRING), "scripted-config");
    uint32_t stored_size = 0;
    size = sizeof stored_size;
    ASSERT_EQ(sfGetItem(host.file, 4241, &size, &stored_size), SFC_OK);
    EXPECT_EQ(stored_size, sizeof(VARSTRING) + std::strlen("scripted-config"));
}

TEST_F(TapiClient, EntryPointsKeepToTheirBounds) {
    PutU32(4245, 0x1001);
    ASSERT_EQ(host.Open(true), CNCT_OK);
    void* data = Data();
    auto enumerate = Entry<uint16_t(LKAPI*)(uint32_t, char*, uint32_t)>("cnctdrvEnumDeviceNames");
    auto device = Entry<uint16_t(LKAPI*)(void*, char*, uint32_t)>("cnctdrvQueryDeviceName");
    auto true_name = Entry<uint16_t(LKAPI*)(void*, char*, uint32_t)>("cnctdrvQueryDeviceTrueName");
    auto select = Entry<uint16_t(LKAPI*)(void*, const char*)>("cnctdrvSetDeviceName");
    auto attempts = Entry<uint16_t(LKAPI*)(void*, uint16_t)>("cnctdrvSetAttempts");
    auto destroy = Entry<CNCTDRV_DESTROY>("cnctdrvDestroy");
    auto set_ex = Entry<uint16_t(LKAPI*)(void*, const char*, const char*, CountryData*, uint32_t)>(
        "cnctdrvSetDestinationEx");
    ASSERT_TRUE(enumerate && device && true_name && select && attempts && destroy && set_ex);
    char name[80] = {};
    EXPECT_EQ(enumerate(0, name, sizeof name), CNCT_OK);
    EXPECT_STREQ(name, "Test Modem");
    // The script has a single line, so index 1 is already past the end. A caller can list the
    // lines by counting up until this error.
    EXPECT_EQ(enumerate(1, name, sizeof name), CNCT_ERR_ARGUMENT);
    char two[2] = {};
    // A device name cut short would name another line or none, so too small a buffer is an error
    // here. The readable name a few lines down is only for display and is cut to fit: four letters
    // and a terminator.
    EXPECT_EQ(device(data, two, sizeof two), CNCT_ERR_ARGUMENT);
    EXPECT_EQ(device(data, name, sizeof name), CNCT_OK);
    EXPECT_STREQ(name, "T4097");
    char cut[5] = {};
    EXPECT_EQ(true_name(data, cut, sizeof cut), CNCT_OK);
    EXPECT_STREQ(cut, "Test");
    // The three refusals cover an id that no line has, a missing letter and trailing characters. A
    // name must match as a whole, not just begin with a valid one.
    EXPECT_EQ(select(data, "T999"), CNCT_ERR_REFUSED);
    EXPECT_EQ(select(data, "4097"), CNCT_ERR_REFUSED);
    EXPECT_EQ(select(data, "T4097x"), CNCT_ERR_REFUSED);
    EXPECT_EQ(select(data, "T4097"), CNCT_OK);

    // A country row outside the table leaves the country text alone; a long one is cut.
    CountryData* rows = new CountryData[2];
    rows[0].init("United Kingdom", 14, 44, 44);
    EXPECT_EQ(set_ex(data, std::string(400, '1').c_str(), std::string(100, '2').c_str(), rows, 0xFFFFFFFF),
              CNCT_OK);
    delete[] rows;
    auto query = Entry<uint16_t(LKAPI*)(void*, char*, uint32_t)>("cnctdrvQueryDestination");
    char number[400] = {};
    query(data, number, sizeof number);
    // Of the 400 digits the driver keeps the first 265, and the query buffer is large enough to
    // show that the cut was made on storing.
    EXPECT_EQ(std::string(number), std::string(265, '1'));

    // The line's own settings belong to the telephony service: the driver never reports them
    // as changed.
    auto modified = Entry<uint16_t(LKAPI*)(void*, uint32_t)>("cnctdrvIsDeviceModified");
    ASSERT_NE(modified, nullptr);
    EXPECT_EQ(modified(data, 1), 0);

    // An unknown status is refused, and recorded all the same.
    auto set_status = Entry<uint16_t(LKAPI*)(void*, uint16_t)>("cnctdrvSetStatus");
    auto query_status = Entry<uint16_t(LKAPI*)(void*, uint16_t*)>("cnctdrvQueryStatus");
    ASSERT_TRUE(set_status && query_status);
    EXPECT_EQ(set_status(data, 4), CNCT_ERR_REFUSED);
    uint16_t status = 0;
    EXPECT_EQ(query_status(data, &status), CNCT_OK);
    EXPECT_EQ(status, 4);

    // A null instance is refused, never taken for success.
    EXPECT_EQ(attempts(nullptr, 3), CNCT_ERR_NULL);
    void* none = nullptr;
    EXPECT_EQ(destroy(&none), CNCT_ERR_NULL);
}

TEST_F(TapiClient, ConnectWindowShowsWhatTheServerSideSends) {
    PutU32(4245, 0x1001);
    // The 12 bytes are 555, the bar, six letters, the 0xFF and the terminator. The bar begins the
    // part that the window must not show.
    ASSERT_EQ(sfPutItem(host.file, 784, 12, "555|secret\xFF"), SFC_OK);
    ASSERT_EQ(host.Open(true), CNCT_OK);
    ASSERT_EQ(cnctSetSystemName(host.connection, "Scripted BBS"), CNCT_OK);
    HWND window = FindWindowA("TapiConnectDialog", nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(IsWindowVisible(window));
    // What the server side would send, in the blocks it sends them in.
    auto send = [&](uint32_t message, uint32_t wparam, const char* text = nullptr) {
        // The terminator travels with the text. Without a text the block is the bare header of 20
        // bytes, which the receiver must tell apart from an empty string.
        const uint32_t extra = text ? static_cast<uint32_t>(std::strlen(text) + 1) : 0;
        lk::SharedBlock block = lk::SharedBlock::Create(20 + extra);
        // The layout is the one that OnWindowBlock decodes above: the message in the first word
        // and its value in the second, with any text from byte 20 on.
        const uint32_t head[5] = {message, wparam, 0, 0, 2};
        std::memcpy(block.Data(), head, sizeof head);
        if (text) std::memcpy(static_cast<char*>(block.Data()) + 20, text, extra);
        const uint32_t token = block.GiveTo(window);
        ASSERT_NE(token, 0u);
        EXPECT_EQ(cnctProcessCnctDlgMsg(host.connection, token), CNCT_OK);
    };
    send(1045, 1);
    send(1044, SW_SHOW);
    send(1034, 2);  // the server side's machine posts its attempt number with it
    send(1035, 30797);
    send(1048, 2, "555-1234");
    send(1046, 30789);
    send(1047, 27);
    send(1036, 5);
    host.RunFor(300);
    EXPECT_TRUE(IsWindowVisible(window));
    char text[128] = {};
    GetDlgItemTextA(window, 30757, text, sizeof text);
    EXPECT_STREQ(text, "555-1234 ");
    GetDlgItemTextA(window, 30753, text, sizeof text);
    // The 2 was sent with message 1034 above, while the 20 comes from the session's own number of
    // attempts, which nothing in this test has set.
    EXPECT_STREQ(text, "2 of 20");
    GetDlgItemTextA(window, 30761, text, sizeof text);
    EXPECT_STREQ(text, "27 seconds");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, 30751)));
    lktest::SaveScreenShot(window, "tapi_connect_window");
    // Without a dial text the stored number is shown, up to its hidden part.
    send(1048, 0);
    GetDlgItemTextA(window, 30757, text, sizeof text);
    EXPECT_STREQ(text, "555 ");
    // Closing the window is Cancel: it hides again.
    SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    host.RunFor(300);
    EXPECT_FALSE(IsWindowVisible(window));
    // Destroying the session destroys the window, and the font its template asked for goes too.
    const auto font = reinterpret_cast<HFONT>(SendDlgItemMessageA(window, IDCANCEL, WM_GETFONT, 0, 0));
    LOGFONTA look{};
    // Shows that the font is alive now, so that the zero returned after the destruction means it
    // was freed and not that the handle was bad from the start.
    ASSERT_NE(GetObjectA(font, sizeof look, &look), 0);
    ASSERT_EQ(cnctDestroyHandle(&host.connection), CNCT_OK);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(GetObjectA(font, sizeof look, &look), 0);
}

// The Telephone Number and callback dialogs with this driver's own resources: the number typed
// and marked for saving becomes the session's number; the callback dialog ends with Cancel.
TEST_F(TapiClient, NumberAndCallbackDialogsWorkWithTheDriversOwnIds) {
    PutU32(4245, 0x1001);
    ASSERT_EQ(host.Open(true), CNCT_OK);
    void* data = Data();
    auto destination = Entry<CNCTDRV_ACTION>("cnctdrvDestinationDlg");
    auto wait = Entry<CNCTDRV_ACTION>("cnctdrvWaitForCallback");
    ASSERT_TRUE(destination && wait);
    {
        lktest::Watcher watcher([&](const lktest::Shown& shown) {
            EXPECT_EQ(shown.caption, "Telephone Number");
            // Typing alone is not enough for this test: the box with the id 30764 is checked too,
            // marking the number to be saved.
            SetDlgItemTextA(shown.dialog, 30763, "555-0101");
            CheckDlgButton(shown.dialog, 30764, BST_CHECKED);
            lktest::SaveScreenShot(shown.dialog, "tapi_number_dialog");
            return IDOK;
        });
        EXPECT_EQ(destination(data), CNCT_OK);
        watcher.Seen();
    }
    // The dialog ran on the test's own instance, but the number is asked for through the
    // connection. It is found there only if it reached the session and did not stay with that
    // instance.
    char stored[CNCT_DESTINATION_SIZE] = {};
    EXPECT_EQ(cnctQueryDestination(host.connection, stored, sizeof stored), CNCT_OK);
    EXPECT_STREQ(stored, "555-0101");

    lktest::Watcher watcher([&](const lktest::Shown& shown) {
        EXPECT_EQ(shown.caption, "Callback");
        lktest::SaveScreenShot(shown.dialog, "tapi_callback_dialog");
        return IDCANCEL;
    });
    EXPECT_EQ(wait(data), CNCT_OK);
    watcher.Seen();
}

// The line's settings dialog of the telephony service, opened through the driver: OK changes the
// line's configuration, which the session then holds as an unsaved change and saves; Cancel
// changes nothing.
TEST_F(TapiClient, SetupDialogChangesTheSessionOnlyWhenLeftWithOk) {
    PutU32(4245, 0x1001);
    ASSERT_EQ(host.Open(true), CNCT_OK);
    TapiScript* script = host.Script();
    const struct {
        int button;
        bool changed;
        const char* saved;
    } cases[] = {{IDCANCEL, false, "scripted-config"}, {IDOK, true, "changed-config"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // Each case starts with no unsaved change, so whatever the check finds after the dialog
        // was caused by the dialog.
        ASSERT_EQ(cnctClearSystemFile(host.connection), CNCT_OK);
        ASSERT_EQ(cnctCheckSystemFile(host.connection), 0);
        lktest::Watcher watcher([&](const lktest::Shown& shown) {
            SetDlgItemTextA(shown.dialog, 100, "changed-config");
            lktest::SaveScreenShot(shown.dialog, "tapi_line_settings_dialog");
            return c.button;
        });
        EXPECT_EQ(cnctShowSetupDialog(host.connection, reinterpret_cast<uintptr_t>(host.Window())), CNCT_OK);
        EXPECT_EQ(watcher.Seen().caption, "Scripted Line Settings");
        EXPECT_EQ(script->configDialogDevice, 0u);
        EXPECT_EQ(script->lastDialogOwner, host.Window());
        EXPECT_EQ(cnctCheckSystemFile(host.connection) != 0, c.changed);
        // The save writes the line's present configuration in both cases. After Cancel the file
        // therefore holds the text the line had all along, not the typed one.
        ASSERT_EQ(cnctUpdateSystemFile(host.connection), CNCT_OK);
        uint8_t config[64] = {};
        uint32_t size = sizeof config - 1;
        ASSERT_EQ(sfGetItem(host.file, 4242, &size, config), SFC_OK);
        EXPECT_STREQ(reinterpret_cast<char*>(config) + sizeof(VARSTRING), c.saved);
    }
}

// Once the client has started its port server, its line application stays registered for as long
// as the driver is loaded: the client instance's leaving does not shut it down.
TEST_F(TapiClient, ClientThatStartedItsPortServerKeepsTheLineApplication) {
    PutU32(4245, 0x1001);
    ASSERT_EQ(host.Open(true), CNCT_OK);
    TapiScript* script = host.Script();
    ASSERT_NE(script, nullptr);
    const int shut = script->shutdownCalls;
    ASSERT_EQ(cnctTapiServerStarted(host.connection), CNCT_OK);
    ASSERT_EQ(cnctDestroyHandle(&host.connection), CNCT_OK);
    // The only instance of this session is gone, which would normally end the registration, yet no
    // shutdown has been added.
    EXPECT_EQ(script->shutdownCalls, shut);
    EXPECT_LT(script->shutdownCalls, script->initializeCalls);
}

// A line device that cannot speak the driver's API version is left out of the session's lines;
// with no line selected, the dialing-location dialog is still the service's for device 0.
TEST_F(TapiClient, IncompatibleLineIsLeftOutAndTheLocationDialogNeedsNoLine) {
    // The script has to be changed before the driver first looks at the lines, so the test loads
    // the library itself. Its own reference also keeps those changes from being lost with an
    // unload before Open.
    const HMODULE tapi = LoadLibraryA("TAPI32.DLL");
    ASSERT_NE(tapi, nullptr);
    TapiScript* script = host.Script();
    ASSERT_NE(script, nullptr);
    // Device 0 speaks another API version; device 1 is the session's line.
    script->deviceCount = 2;
    // The copy is made before device 0 is altered, so device 1 inherits the permanent id 0x1001
    // that Open selects, while device 0 gets another id and fails its negotiation.
    script->devices[1] = script->devices[0];
    std::strcpy(script->devices[1].lineName, "Second Modem");
    script->devices[0].permanentLineId = 0x2002;
    script->devices[0].failNegotiation = TRUE;
    ASSERT_EQ(host.Open(true), CNCT_OK);
    // An instance of its own, made from a session file that selects no line.
    void* data = Data();
    auto enumerate = Entry<uint16_t(LKAPI*)(uint32_t, char*, uint32_t)>("cnctdrvEnumDeviceNames");
    auto select = Entry<uint16_t(LKAPI*)(void*, const char*)>("cnctdrvSetDeviceName");
    auto location = Entry<uint16_t(LKAPI*)(void*, HWND, const char*)>("cnctdrvConfigLocation");
    ASSERT_TRUE(enumerate && select && location);
    char name[80] = {};
    // The index counts the usable lines and not the device numbers: entry 0 is device 1, and there
    // is no entry 1.
    EXPECT_EQ(enumerate(0, name, sizeof name), CNCT_OK);
    EXPECT_STREQ(name, "Second Modem");
    EXPECT_EQ(enumerate(1, name, sizeof name), CNCT_ERR_ARGUMENT);
    EXPECT_EQ(select(data, "T8194"), CNCT_ERR_REFUSED);  // 0x2002

    lktest::Watcher watcher([](const lktest::Shown&) { return IDCANCEL; });
    EXPECT_EQ(location(data, host.Window(), "555"), CNCT_OK);
    EXPECT_EQ(watcher.Seen().caption, "Scripted Dialing Location");
    EXPECT_EQ(script->translateDialogCalls, 1);
    EXPECT_STREQ(script->translateDialogNumber, "555");
    FreeLibrary(tapi);
}

// Capabilities that need still more room when they are fetched the second time are taken as that
// answer gave them: the line keeps its permanent id, so the session's line is still found.
TEST_F(TapiClient, LineWhoseCapabilitiesGrowBetweenTwoFetchesKeepsItsId) {
    const HMODULE tapi = LoadLibraryA("TAPI32.DLL");
    ASSERT_NE(tapi, nullptr);
    TapiScript* script = host.Script();
    ASSERT_NE(script, nullptr);
    // This must be set before Open, because the capabilities are fetched while the driver collects
    // its lines.
    script->devices[0].capsGrow = TRUE;
    PutU32(4245, 0x1001);
    ASSERT_EQ(host.Open(true), CNCT_OK);
    char name[80] = {};
    EXPECT_EQ(cnctQueryDeviceName(host.connection, name, sizeof name), CNCT_OK);
    EXPECT_STREQ(name, "T4097");
    FreeLibrary(tapi);
}

// Line devices that come while the session runs are listed for it; the service's call to start
// anew reaches the client session as notice 30043 (a server-side copy gets none), and the
// driver's re-initialisation starts TAPI anew and reads the session file again.
TEST_F(TapiClient, NewLinesAreListedAndReinitStartsAnew) {
    PutU32(4245, 0x1001);
    ASSERT_EQ(sfPutItem(host.file, 784, 4, "555"), SFC_OK);
    ASSERT_EQ(host.Open(true), CNCT_OK);
    // The server side is held in an optional so that it can be destroyed in the middle of the
    // test, before the client starts anew.
    std::optional<TapiHost> server(std::in_place);
    ASSERT_EQ(server->Open(false), CNCT_OK);
    TapiScript* script = host.Script();
    auto enumerate = Entry<uint16_t(LKAPI*)(uint32_t, char*, uint32_t)>("cnctdrvEnumDeviceNames");
    ASSERT_NE(enumerate, nullptr);
    char name[80] = {};
    EXPECT_EQ(enumerate(1, name, sizeof name), CNCT_ERR_ARGUMENT);
    host.NewLine(0x2002, "Second Modem");
    // The new line is announced by a message, so it can be listed only after that has been
    // dispatched. The name is filled in by the pass that succeeds.
    ASSERT_TRUE(host.RunUntil([&] { return enumerate(1, name, sizeof name) == CNCT_OK; }));
    EXPECT_STREQ(name, "Second Modem");
    EXPECT_EQ(cnctSetDeviceName(host.connection, "T8194"), CNCT_OK);  // 0x2002

    host.Reinit();
    ASSERT_TRUE(host.RunUntil([&] { return host.Noticed(30043); }));
    // Both hosts live on this thread, so either one's loop dispatches messages for both. The extra
    // time gives a notice to the server side the chance to show up.
    server->RunFor(200);
    EXPECT_FALSE(server->Noticed(30043));

    // What the terminal program does on the notice, after the session file changed meanwhile.
    ASSERT_EQ(sfPutItem(host.file, 784, 4, "556"), SFC_OK);
    // The session has meanwhile been switched to T8194. Putting 0x1001 into the file makes the two
    // differ, so finding T4097 afterwards proves that the file was read again.
    PutU32(4245, 0x1001);
    server.reset();
    // The counts are taken after the server side has gone, so that only the shutdown and the start
    // made by the re-initialisation are measured.
    const int initialized = script->initializeCalls, shut = script->shutdownCalls;
    EXPECT_EQ(cnctReinit(host.connection), CNCT_OK);
    EXPECT_EQ(script->shutdownCalls, shut + 1);
    EXPECT_EQ(script->initializeCalls, initialized + 1);
    char text[80] = {};
    EXPECT_EQ(cnctQueryDestination(host.connection, text, sizeof text), CNCT_OK);
    EXPECT_STREQ(text, "556");
    EXPECT_EQ(cnctQueryDeviceName(host.connection, text, sizeof text), CNCT_OK);
    EXPECT_STREQ(text, "T4097");
    // Both lines, as the service now lists them.
    EXPECT_EQ(cnctSetDeviceName(host.connection, "T8194"), CNCT_OK);
}

TEST_F(TapiClient, DestinationByTelephonyCountryIdGivesTheWholeListAndTheStoredRow) {
    PutU32(4245, 0x1001);
    PutU32(4244, 44);
    ASSERT_EQ(host.Open(true), CNCT_OK);
    void* data = Data();
    auto translation = Entry<uint16_t(LKAPI*)(void*, uint32_t)>("cnctdrvSetTranslation");
    auto query = Entry<uint16_t(LKAPI*)(void*, char**, char**, CountryData**, uint32_t*, uint32_t)>(
        "cnctdrvQueryDestinationEx");
    auto connect = Entry<uint16_t(LKAPI*)(void*, uint32_t, const char*)>("cnctdrvConnectSpecial");
    ASSERT_TRUE(translation && query && connect);
    ASSERT_EQ(translation(data, 4), CNCT_OK);
    // A connect keeps its own dialing options: the query still sees the host's translation.
    host.session.client_session = 0;
    std::strcpy(host.Script()->commPort, "NUL");
    auto disconnect = Entry<uint16_t(LKAPI*)(void*, uint32_t)>("cnctdrvDisconnect");
    ASSERT_EQ(connect(data, CNCT_CONNECT_TRANSLATE_2, nullptr), CNCT_OK);
    // The call belongs to the test's own instance and not to the one behind the host's status, so
    // the script's counters are watched instead.
    ASSERT_TRUE(host.RunUntil([&] { return host.Script()->liveCalls == 1; }));
    disconnect(data, 0);
    ASSERT_TRUE(
        host.RunUntil([&] { return host.Script()->openLines == 0 && host.Script()->liveCalls == 0; }));
    host.session.client_session = 1;
    char* number = nullptr;
    char* area = nullptr;
    CountryData* countries = nullptr;
    uint32_t index = 0;
    // The caller owns all three arrays that come back and frees them at the end of the test.
    ASSERT_EQ(query(data, &number, &area, &countries, &index, 1), CNCT_OK);
    ASSERT_NE(countries, nullptr);
    EXPECT_STREQ(countries[0].getName(), "United States of America (1)");
    EXPECT_EQ(countries[1].getId(), 44u);
    // An invalid row closes the list, so a caller can walk it without being told its length.
    EXPECT_FALSE(countries[2].isValid());
    // The index points at the row whose id is the stored 44, here the second of the list. The cast
    // to a signed type makes a negative marker readable if the check fails.
    EXPECT_EQ(static_cast<int32_t>(index), 1);
    delete[] number;
    delete[] area;
    delete[] countries;
}

}  // namespace
