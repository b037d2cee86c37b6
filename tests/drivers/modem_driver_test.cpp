// The modem driver LKXWSTD.dll through the real run time: a session with the scripted device as
// its port and a scripted modem behind it, the data loop running, the driver bound by the
// connection manager, and the modem configured in the telephony settings.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dialog_watcher.h"
#include "lk_cloop.h"
#include "lk_cnct.h"
#include "lk_com.h"
#include "lk_shared_block.h"
#include "lkmutili_telephony.h"
#include "lksf.h"
#include "lkutil.h"
#include "lkxwstd.h"
#include "scripted_modem.h"
#include "temp_dir.h"
#include "screen_shot.h"
#include "test_window.h"

namespace {

using lktest::ModemReply;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The same tag is stored in the modem's record and passed by Open as the device name; the two must
// agree for the driver to be bound to this modem.
constexpr char kModemTag[] = "91234567";
constexpr UINT_PTR kMuxTimer = 91;
// The wparam of a WM_NOTIFYCLIENTEX whose lparam is the token of a shared block with a
// connect-window message. Other wparam values are notice codes.
constexpr uint32_t kConnectWindow = 30024;

// Numbers of the connect-window messages. The first two carry a plain value, while the wparam of
// kWmNumber is itself the token of a second shared block that holds the text.
enum : uint32_t { kWmStatus = 1025, kWmCountdown = 1026, kWmNumber = 1038 };

// The one modem of these tests: speaker on at volume 1, hardware flow control, init "Z".
void ConfigureModem(const char* init = "Z") {
    CModemData modem;
    modem.Name = "Scripted 14400";
    modem.ModemTag = kModemTag;
    modem.ComPort = "COM3";
    modem.SetDevType(kModemDeviceSerial);
    modem.SpeakerMode = 1;
    modem.SpeakerVolume = 1;
    modem.Data.Capable = 1;
    // The init string is sent behind "AT", so the default "Z" is seen by the scripted modem as
    // "ATZ".
    modem.Data.InitString1 = init;
    modem.Data.UseHardwareFlowControl = 1;
    // One modem at index 0: writing that index again, as the direct cable test does, replaces the
    // record instead of adding a second one.
    duSetModemCount(1);
    duWriteModem(0, &modem);
}

struct WindowMessage {
    uint32_t message, wparam;
    std::string text;  // the number a 1038 carries
};

// A terminal host with the session window that collects the notices and the connect-window
// messages the driver sends, the data loop, and the connection handle.
class ModemHost {
public:
    // Builds the window, the timer multiplexer and the terminal callbacks. Port, loop and
    // connection come later in Open, so a test can set up its session file and modem first.
    ModemHost() {
        m_window = lktest::MakeTestWindow("LkModemTestHost", Proc);
        // Until this is set, Proc finds a null pointer and leaves messages to the default
        // procedure, which covers those sent while the window is created.
        SetWindowLongPtrA(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        session.session_window = m_window;
        session.report_mode = 0;
        // The multiplexer lives on WM_TIMER messages of this window with the id kMuxTimer; Proc
        // passes them on.
        TimerMuxCreate(m_window, kMuxTimer, &session.timer_mux);
        // The callbacks are plain function pointers and cannot capture, so they find the host
        // through the user field.
        terminal.send = [](LOOP_TERMINAL* t, uint16_t c, uint32_t) {
            ComSendChar(static_cast<ModemHost*>(t->user)->com, static_cast<char>(c));
        };
        terminal.display = [](LOOP_TERMINAL* t, uint16_t c) {
            static_cast<ModemHost*>(t->user)->shown.push_back(static_cast<char>(c));
        };
        terminal.flush = [](LOOP_TERMINAL*) {};
        terminal.receive_quiet = [](LOOP_TERMINAL*) {};
        terminal.column = [](LOOP_TERMINAL*, int32_t* column) { *column = 0; };
        terminal.user = this;
        session.terminal = &terminal;
    }
    // Takes things down in the reverse order of Open, then the multiplexer before the window whose
    // timer it uses. The checks matter because Open may have stopped halfway.
    ~ModemHost() {
        if (connection) cnctDestroyHandle(&connection);
        if (loop) CLoopDestroyHandle(&loop);
        if (com) ComDestroyHandle(&com);
        if (file) sfRelease(file);
        TimerMuxDestroy(&session.timer_mux);
        DestroyWindow(m_window);
    }
    // The window, the terminal and the running watch timer hold the address of this object, so it
    // must not be copied.
    ModemHost(const ModemHost&) = delete;
    ModemHost& operator=(const ModemHost&) = delete;

    // The port on the scripted device and the modem driver bound to the configured modem.
    bool Open(const char* device_name = kModemTag) {
        // Null for hosts without a session file. A test that wants one has to fill file before it
        // calls Open.
        session.settings = file;
        if (ComCreateHandle(&session, 0, &com) != kComOk) return false;
        // Every handle goes into the session record as soon as it exists, because the calls that
        // follow are given the record and not the handles.
        session.com_handle = com;
        if (ComSetDeviceFromFile(com, device.Path().c_str()) != kComOk) return false;
        if (ComSetPortName(com, "TEST1") != kComOk) return false;
        loop = CLoopCreateHandle(&session, 1);
        session.cloop_handle = loop;
        if (!loop || cnctCreateHandle(&connection, &session, 0) != CNCT_OK) return false;
        session.cnct_handle = connection;
        CLoopInitialize(loop);
        // The device starts with DSR and DTR raised, before the driver is bound and looks at the
        // port.
        device.Set("dsr", 1);
        device.Set("dtr", 1);
        if (cnctSetDeviceModule(connection, device_name, "LKXWSTD") != CNCT_OK) return false;
        // The manager keeps some of the same items; it reads them as the terminal program has it do.
        return !file || cnctReadSystemFile(connection) == CNCT_OK;
    }

    uint16_t Status() {
        uint16_t status = 0;
        cnctQueryStatus(connection, &status);
        return status;
    }
    bool PortOpen() const { return ComIsActive(com) == kComOk; }

    // Runs the data loop, with the modem answering, until done() holds or the time is up.
    bool RunUntil(const std::function<bool()>& done, DWORD limit_ms = 15000) {
        // The condition is kept in a member because the timer callback receives no more than the
        // host's address.
        m_done = done;
        m_deadline = GetTickCount() + limit_ms;
        m_met = false;
        TIMER_HANDLE watch = nullptr;
        TimerCreate(session.timer_mux, &watch, 10, Watch, reinterpret_cast<uintptr_t>(this));
        // Clears the stop request that the previous run left behind; with it still set the loop
        // would end at once.
        CLoopControl(loop, 0, CLOOP_CONTROL_STOP);
        CLoop(loop);
        // Without this the watch would go on ticking in the next run, with its own timer beside
        // it.
        TimerDestroy(&watch);
        return m_met;
    }
    // The condition never holds, so this always takes the full time. It is used to give unwanted
    // late events a chance to show up while the modem still answers.
    void RunFor(DWORD ms) {
        RunUntil([] { return false; }, ms);
    }

    std::vector<uint32_t> NoticesSince(size_t from) const {
        // The start is clamped, so a position past the end gives an empty list.
        return {notices.begin() + static_cast<std::ptrdiff_t>(std::min(from, notices.size())), notices.end()};
    }
    std::vector<uint32_t> WindowValues(uint32_t message) const {
        std::vector<uint32_t> values;
        for (const auto& m : window)
            if (m.message == message) values.push_back(m.wparam);
        return values;
    }
    bool Saw(uint32_t message, uint32_t value) const {
        const auto values = WindowValues(message);
        return std::find(values.begin(), values.end(), value) != values.end();
    }

    // The modem is built on the device, so the device has to be declared before it.
    lktest::ScriptedDevice device;
    lktest::DeviceModem modem{device};
    SESSION_RECORD session{};
    LOOP_TERMINAL terminal{};
    // Set by the test and released by the destructor, after the connection that reads and writes
    // it is gone.
    SF_CONTEXT file = nullptr;
    COM_HANDLE com = nullptr;
    CLOOP_HANDLE* loop = nullptr;
    CNCT_HANDLE connection = nullptr;
    std::vector<uint32_t> notices;
    std::vector<WindowMessage> window;
    std::string shown;

private:
    static void LKAPI Watch(uintptr_t user, uint32_t) {
        auto* self = reinterpret_cast<ModemHost*>(user);
        // The modem answers before the condition is tested, so a reply made on this tick can still
        // count.
        self->modem.Poll();
        const bool met = self->m_done && self->m_done();
        // The signed difference survives the wrap of the tick count: with a deadline of 0xFFFFFFFB
        // and a present count of 5 it is 10, which is past the deadline. A condition that holds on
        // the last tick still counts as met.
        if (met || static_cast<int32_t>(GetTickCount() - self->m_deadline) > 0) {
            self->m_met = met;
            CLoopControl(self->loop, 1, CLOOP_CONTROL_STOP);
        }
    }

    void OnNotice(uint32_t code) {
        notices.push_back(code);
        // As the terminal program does once the driver reports the connection.
        if (code == 30010) {
            // Takes the loop out of its counted receive mode and enables output; the connect test
            // needs both before it can check data in the two directions.
            CLoopRcvControl(loop, 0, CLOOP_RCV_COUNTED);
            CLoopControl(loop, 1, CLOOP_CONTROL_OUTPUT_ENABLE);
        }
    }

    // A connect-window message that the driver sent, because its window is not in this process.
    void OnWindowBlock(uint32_t token) {
        lk::SharedBlock block = lk::SharedBlock::Adopt(token);
        // A block shorter than the record is ignored, as the copy below would read past its end.
        if (!block || block.Size() < sizeof(CNCT_MODEM_MESSAGE)) return;
        CNCT_MODEM_MESSAGE record;
        // The record is copied into a local, so nothing depends on how the bytes in the shared
        // block are aligned.
        std::memcpy(&record, block.Data(), sizeof record);
        WindowMessage m{record.message, record.wparam, {}};
        if (record.message == kWmNumber && record.wparam) {
            // The text is cut at the block's size if it has no terminator. A wparam of zero has no
            // block, and the message is kept with an empty text.
            lk::SharedBlock text = lk::SharedBlock::Adopt(record.wparam);
            if (text)
                m.text.assign(static_cast<const char*>(text.Data()),
                              strnlen(static_cast<const char*>(text.Data()), text.Size()));
        }
        window.push_back(m);
    }

    static LRESULT CALLBACK Proc(HWND w, UINT message, WPARAM wparam, LPARAM lparam) {
        auto* self = reinterpret_cast<ModemHost*>(GetWindowLongPtrA(w, GWLP_USERDATA));
        if (self && message == WM_TIMER && wparam == kMuxTimer) {
            TimerMuxProc(self->session.timer_mux);
            return 0;
        }
        // Notices arrive in two shapes: here the code is in the high word of lparam, in the
        // extended message it is the whole of wparam.
        if (self && message == WM_NOTIFYCLIENT) {
            self->OnNotice(HIWORD(lparam));
            return 0;
        }
        if (self && message == WM_NOTIFYCLIENTEX) {
            if (wparam == kConnectWindow)
                self->OnWindowBlock(static_cast<uint32_t>(lparam));
            else
                self->OnNotice(static_cast<uint32_t>(wparam));
            return 0;
        }
        return DefWindowProcA(w, message, wparam, lparam);
    }

    HWND m_window = nullptr;
    std::function<bool()> m_done;
    DWORD m_deadline = 0;
    bool m_met = false;
};

// Makes a rule that answers commands by their beginning and passes on all others with nullopt. An
// empty reply still matches, so Answer("ATZ", {}) makes the modem silent on ATZ. Both arguments
// are captured by value because the rule outlives the call.
lktest::ModemScript::Rule Answer(const std::string& start, ModemReply reply) {
    return [start, reply](const std::string& command) -> std::optional<ModemReply> {
        if (command.rfind(start, 0) == 0) return reply;
        return std::nullopt;
    };
}

// The driver must already be loaded, since its handle is looked up and not opened. An id without a
// string gives an empty text.
std::string DriverText(UINT id) {
    char text[128] = {};
    LoadStringA(GetModuleHandleA("LKXWSTD.DLL"), id, text, sizeof text);
    return text;
}

class ModemDriver : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.device.Loaded());
        // The record is written before Open, which binds the driver to it by its tag.
        ConfigureModem();
        ASSERT_TRUE(host.Open());
    }
    ModemHost host;
};

TEST_F(ModemDriver, DialsInitialisesAndConnects) {
    host.modem.script.rules.push_back(Answer("ATD", {"\r\nCONNECT 14400\r\n", true}));
    // The dash is kept for display and dropped for the dial: the window shows 555-1234 while the
    // modem gets ATDT5551234.
    ASSERT_EQ(cnctSetDestination(host.connection, "555-1234"), CNCT_OK);
    ASSERT_EQ(cnctConnectSpecial(host.connection, 0, nullptr), CNCT_OK);
    ASSERT_TRUE(host.RunUntil([&] { return host.Status() == CNCT_STATUS_CONNECTED; }));

    EXPECT_THAT(host.modem.script.Commands(), ElementsAre("ATZ", "ATM1L1S0=0", "ATDT5551234"));
    const auto connected = std::find(host.notices.begin(), host.notices.end(), 30010u);
    ASSERT_NE(connected, host.notices.end());
    // The data loop's own notices may follow; the driver's come first.
    ASSERT_GE(host.notices.end() - connected, 5);
    // These five must follow one another without a gap. The check on the distance above keeps the
    // range from running past the end of the list.
    EXPECT_THAT(std::vector<uint32_t>(connected, connected + 5),
                ElementsAre(30010, 30027, 30028, 30031, 30032));
    // The dialled number is shown with its dash.
    ASSERT_FALSE(host.WindowValues(kWmNumber).empty());
    EXPECT_NE(
        std::find_if(host.window.begin(), host.window.end(),
                     [](const WindowMessage& m) { return m.text.find("555-1234") != std::string::npos; }),
        host.window.end());

    // Data now flows both ways, and what the modem says is no longer taken for a result.
    host.modem.Say("hello OK BUSY\r\n");
    ASSERT_TRUE(host.RunUntil([&] { return host.shown.find("hello OK BUSY") != std::string::npos; }));
    EXPECT_EQ(host.Status(), CNCT_STATUS_CONNECTED);
    // The length of 6 includes the carriage return, which ends the line for the scripted modem.
    ASSERT_EQ(CLoopSend(host.loop, "typed\r", 6, 0), CLOOP_DONE);
    ASSERT_TRUE(host.RunUntil([&] {
        const auto typed = host.modem.script.Commands("typed");
        return !typed.empty();
    }));
}

TEST_F(ModemDriver, TriesEachNumberInTurnAndFailsWhenAllAreBusy) {
    host.modem.script.rules.push_back(Answer("ATD", {"\r\nBUSY\r\n", std::nullopt}));
    // Set to a known value so that the last check can tell that the driver gave it back after the
    // failed connect.
    CLoopSetLineWait(host.loop, 1);
    ASSERT_EQ(cnctSetDestination(host.connection,
                                 "111\xFF"
                                 "222"),
              CNCT_OK);
    ASSERT_EQ(cnctSetAttempts(host.connection, 3), CNCT_OK);
    // The pauses between the dials pass in real time: two waits of 3 seconds, which is why the run
    // below is allowed 30 seconds.
    ASSERT_EQ(cnctSetRetryAfter(host.connection, 3), CNCT_OK);
    ASSERT_EQ(cnctConnectSpecial(host.connection, 0, nullptr), CNCT_OK);
    ASSERT_TRUE(host.RunUntil(
        [&] { return host.modem.script.Commands("ATD").size() == 3 && !host.PortOpen(); }, 30000));
    // Lets messages that trail the closing of the port arrive, as the check below is on the last
    // status of all.
    host.RunFor(300);

    EXPECT_THAT(host.modem.script.Commands("ATD"), ElementsAre("ATDT111", "ATDT222", "ATDT111"));
    EXPECT_EQ(host.Status(), CNCT_STATUS_IDLE);
    const auto statuses = host.WindowValues(kWmStatus);
    ASSERT_FALSE(statuses.empty());
    // The failure's own hang-up does not cover its text with "Cancelled".
    EXPECT_EQ(statuses.back(), 30273u);
    // Ties the number to the wording in the driver's resources, so a renumbered string is noticed.
    EXPECT_EQ(DriverText(30273), "Failed to connect.  Select Cancel or Dial Now.");
    EXPECT_EQ(CLoopGetLineWait(host.loop), 1);
}

TEST_F(ModemDriver, CancelAtAnyStepLeavesTheModemOnHookAndThePortClosed) {
    // One stage of a connect at which it is cancelled. The rule holds the modem at that stage,
    // reached tells when the driver has got there, and dtr_dropped says whether the hang-up has to
    // lower DTR.
    struct Case {
        const char* name;
        uint32_t flags;
        uint16_t retry_after;
        lktest::ModemScript::Rule rule;
        std::function<bool(ModemHost&)> reached;
        bool dtr_dropped;
    };
    // Silence on ATZ or ATD keeps the driver in that step. The redial case waits 10 seconds, long
    // enough to cancel during the countdown, and a waiting modem has no call to drop, so DTR stays
    // up.
    const Case cases[] = {
        {"initialising", 0, 3, Answer("ATZ", {}),
         [](ModemHost& h) { return !h.modem.script.Commands("ATZ").empty(); }, true},
        {"dialing", 0, 3, Answer("ATD", {}),
         [](ModemHost& h) { return !h.modem.script.Commands("ATD").empty(); }, true},
        {"waiting to redial", 0, 10, Answer("ATD", {"\r\nNO ANSWER\r\n", std::nullopt}),
         [](ModemHost& h) { return !h.WindowValues(kWmCountdown).empty(); }, true},
        {"waiting for a call", CNCT_CONNECT_ANSWER, 3, nullptr,
         [](ModemHost& h) { return h.Status() == CNCT_STATUS_ANSWER_WAIT; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Hides the fixture's host, so each case begins with a fresh port, log and connection.
        ModemHost host;
        ASSERT_TRUE(host.Open());
        // The answer case has no rule, and an empty function must not be put among the rules.
        if (c.rule) host.modem.script.rules.push_back(c.rule);
        ASSERT_EQ(cnctSetDestination(host.connection, "5551234"), CNCT_OK);
        ASSERT_EQ(cnctSetRetryAfter(host.connection, c.retry_after), CNCT_OK);
        ASSERT_EQ(cnctConnectSpecial(host.connection, c.flags, nullptr), CNCT_OK);
        ASSERT_TRUE(host.RunUntil([&] { return c.reached(host); }));
        // The log is cut here so that the init and dial commands sent before the cancel do not
        // disturb the checks.
        const size_t before = host.modem.script.log.size();
        ASSERT_EQ(cnctDisconnect(host.connection, 0), CNCT_OK);
        ASSERT_TRUE(host.RunUntil([&] { return !host.PortOpen() && host.Status() == CNCT_STATUS_IDLE; }));
        // Stays on after the port is closed, so that a step timer left running would have time to
        // dial or initialise again.
        host.RunFor(1500);
        const std::vector<std::string> after(
            host.modem.script.log.begin() + static_cast<std::ptrdiff_t>(before), host.modem.script.log.end());
        EXPECT_FALSE(host.PortOpen());
        EXPECT_EQ(host.Status(), CNCT_STATUS_IDLE);
        // DTR has to fall exactly once, or not at all: a second hang-up laid over the first would
        // be counted as 2.
        EXPECT_EQ(std::count(after.begin(), after.end(), "<DTR low>"), c.dtr_dropped ? 1 : 0);
        EXPECT_TRUE(std::none_of(after.begin(), after.end(),
                                 [](const std::string& l) { return l.rfind("ATD", 0) == 0; }));
        EXPECT_TRUE(std::none_of(after.begin(), after.end(),
                                 [](const std::string& l) { return l.rfind("ATZ", 0) == 0; }));
        EXPECT_TRUE(host.Saw(kWmStatus, 30272));
    }
}

TEST_F(ModemDriver, AnswersAfterTheRingsAndHangsUpWithCarrier) {
    ASSERT_EQ(cnctSetRingsToAnswer(host.connection, 2), CNCT_OK);
    ASSERT_EQ(cnctConnectSpecial(host.connection, CNCT_CONNECT_ANSWER, nullptr), CNCT_OK);
    ASSERT_TRUE(host.RunUntil([&] { return host.Status() == CNCT_STATUS_ANSWER_WAIT; }));
    // The two rings become S0=2, so the modem picks up by itself and the driver just waits for
    // CONNECT.
    EXPECT_THAT(host.modem.script.Commands(), ElementsAre("ATZ", "ATM1L1S0=2"));

    // A result that is not a connection leaves the session waiting, however it ends.
    host.modem.Say("\r\nNO CARRIER\r\n");
    host.RunFor(1000);
    EXPECT_EQ(host.Status(), CNCT_STATUS_ANSWER_WAIT);

    const size_t before = host.notices.size();
    host.modem.Say("\r\nRING\r\n\r\nRING\r\n\r\nCONNECT 9600\r\n");
    // The rings and the result were not an answer to a command, so the test raises the carrier
    // itself.
    host.device.Set("dcd", 1);
    ASSERT_TRUE(host.RunUntil([&] { return host.Status() == CNCT_STATUS_CONNECTED; }));
    const auto since = host.NoticesSince(before);
    // This notice is looked for from the moment before the rings, so it belongs to the answered
    // call.
    EXPECT_NE(std::find(since.begin(), since.end(), 30022u), since.end());

    // The carrier that goes with "ATH0" is the hang-up's own: it keeps the flags it was given.
    const size_t hang_up_from = host.modem.script.log.size();
    const size_t notices_from = host.notices.size();
    // The flag asks for the session to be closed as well; it must outlast the loss of carrier
    // during the hang-up, and notice 30017 is what shows it.
    ASSERT_EQ(cnctDisconnect(host.connection, CNCT_DISCONNECT_CLOSE_SESSION), CNCT_OK);
    ASSERT_TRUE(host.RunUntil([&] { return !host.PortOpen(); }, 20000));
    host.RunFor(300);
    const auto closing = host.NoticesSince(notices_from);
    EXPECT_NE(std::find(closing.begin(), closing.end(), 30017u), closing.end());
    const std::vector<std::string> hang_up(
        host.modem.script.log.begin() + static_cast<std::ptrdiff_t>(hang_up_from),
        host.modem.script.log.end());
    // The exact order matters: DTR is lowered first, the escape and ATH0 follow, and S0=0 turns
    // off the automatic answer that the init string switched on. DTR is raised again at the end.
    EXPECT_THAT(hang_up, ElementsAre("<DTR low>", "+++", "ATH0", "ATS0=0", "<DTR high>"));
    EXPECT_EQ(host.Status(), CNCT_STATUS_IDLE);
}

// Not built on the fixture, because the cable's record has to replace the modem's before the
// driver is bound.
TEST(ModemDriverDirect, ACableConnectsWithoutModemCommandsAndNeedsNoNumber) {
    ModemHost host;
    ASSERT_TRUE(host.device.Loaded());
    CModemData cable;
    cable.Name = "Direct cable";
    cable.ModemTag = MODEM_DIRECT_DEVICE;
    cable.SetDevType(kModemDeviceSerial);
    duSetModemCount(1);
    duWriteModem(0, &cable);
    ASSERT_TRUE(host.Open(MODEM_DIRECT_DEVICE));
    // Filled beforehand, so the check shows that the driver writes a single space even though it
    // returns CNCT_NO_DESTINATION.
    char number[8] = "x";
    EXPECT_EQ(cnctQueryDestination(host.connection, number, sizeof number), CNCT_NO_DESTINATION);
    EXPECT_STREQ(number, " ");

    ASSERT_EQ(cnctConnectSpecial(host.connection, 0, nullptr), CNCT_OK);
    // The scripted modem has no rule and gets no command here; the connection comes about without
    // any result text.
    ASSERT_TRUE(host.RunUntil([&] { return host.Status() == CNCT_STATUS_CONNECTED; }));
    EXPECT_TRUE(host.PortOpen());
    ASSERT_EQ(cnctDisconnect(host.connection, 0), CNCT_OK);
    ASSERT_TRUE(host.RunUntil([&] { return !host.PortOpen(); }));
    host.RunFor(300);
    // DTR is dropped and raised again; the modem hears nothing at all.
    EXPECT_THAT(host.modem.script.log, ElementsAre("<DTR low>", "<DTR high>"));
    EXPECT_EQ(host.Status(), CNCT_STATUS_IDLE);
}

// The driver's items in a session file: read with their ranges corrected, written all at once.
class ModemDriverItems : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.device.Loaded());
        ConfigureModem();
        const std::string path = dir / "modem.lks";
        ASSERT_EQ(sfInitialize(0, 0, path.c_str(), &host.file), SFC_OK);
        const char country[] = "United Kingdom (44)";
        // Numbers are stored as two bytes with the low one first: {7, 0} is 7.
        const uint8_t seven[2] = {7, 0}, nine[2] = {9, 0};
        // The items go into the file before Open, since Open has the connection manager read them.
        ASSERT_EQ(sfPutItem(host.file, 795, sizeof country, country), SFC_OK);
        // The length counts the terminator: eight characters and a zero make 9.
        ASSERT_EQ(sfPutItem(host.file, 784, 9, "|5551234"), SFC_OK);
        ASSERT_EQ(sfPutItem(host.file, 785, 2, seven), SFC_OK);
        ASSERT_EQ(sfPutItem(host.file, 787, 2, nine), SFC_OK);
        ASSERT_TRUE(host.Open());
    }
    // The filler 0xEE shows an item that is too short: a single byte 5 would read as 0xEE05. An
    // item that is absent gives 0xFFFF.
    uint16_t ItemU16(uint16_t item) {
        uint8_t bytes[2] = {0xEE, 0xEE};
        uint32_t size = sizeof bytes;
        if (sfGetItem(host.file, item, &size, bytes) != SFC_OK) return 0xFFFF;
        return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
    }
    std::string ItemText(uint16_t item) {
        char text[300] = {};
        // One byte is held back, so the text always ends in a zero. The marker below keeps an
        // absent item apart from an empty one.
        uint32_t size = sizeof text - 1;
        if (sfGetItem(host.file, item, &size, text) != SFC_OK) return "<none>";
        return text;
    }
    // Declared before the host and so destroyed after it, when the host has released the session
    // file inside.
    lktest::TempDir dir;
    ModemHost host;
};

// The driver's own entry points, on an instance of its own for the test's connection.
struct DriverCalls {
    template <typename T>
    T Get(const char* name) const {
        // Finds the driver only after Open has had it loaded, and returns null for a name that is
        // not exported, so callers check the pointers before use.
        const HMODULE module = GetModuleHandleA("LKXWSTD.DLL");
        return module ? reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
    }
};

TEST_F(ModemDriverItems, HandsTheManagerACountedArrayOfTwoCountries) {
    const DriverCalls driver;
    const auto initialize = driver.Get<CNCTDRV_INITIALIZE>("cnctdrvInitialize");
    const auto destroy = driver.Get<CNCTDRV_DESTROY>("cnctdrvDestroy");
    // The query allocates what it returns, and the caller frees it: the two texts with free, the
    // countries with delete[].
    const auto query =
        driver.Get<uint16_t(LKAPI*)(void*, char**, char**, CountryData**, uint32_t*, uint32_t)>(
            "cnctdrvQueryDestinationEx");
    ASSERT_TRUE(initialize && destroy && query);
    void* data = nullptr;
    // A second driver instance on the same connection; the one bound by the manager goes on beside
    // it.
    ASSERT_EQ(initialize(&data, host.connection), CNCT_OK);
    // The index is passed in and must come back unchanged. With 0 the first entry holds the stored
    // country, code 44; with 1 the first entry is blank and has code 0.
    const struct {
        uint32_t index, index_after;
        unsigned long code;
    } cases[] = {{0, 0, 44}, {1, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        char* number = nullptr;
        char* area = nullptr;
        CountryData* countries = nullptr;
        uint32_t index = c.index;
        ASSERT_EQ(query(data, &number, &area, &countries, &index, 0), CNCT_OK);
        ASSERT_NE(countries, nullptr);
        EXPECT_STREQ(number, "5551234");
        EXPECT_EQ(index, c.index_after);
        // The element count that new[] keeps before the array is what the manager's delete[] reads.
        EXPECT_EQ(reinterpret_cast<const size_t*>(countries)[-1], 2u);
        EXPECT_EQ(countries[0].getCode(), c.code);
        EXPECT_EQ(countries[1].getCode(), 0u);
        std::free(number);
        std::free(area);
        delete[] countries;
    }
    char* number = nullptr;
    // With the other outputs missing the call is refused and leaves the number pointer as it was.
    EXPECT_EQ(query(data, &number, nullptr, nullptr, nullptr, 0), CNCT_ERR_ARGUMENT);
    EXPECT_EQ(number, nullptr);
    EXPECT_EQ(destroy(&data), CNCT_OK);
}

TEST_F(ModemDriverItems, TakesTheCountryOnlyFromAnEntryInsideTheTable) {
    const DriverCalls driver;
    const auto initialize = driver.Get<CNCTDRV_INITIALIZE>("cnctdrvInitialize");
    const auto destroy = driver.Get<CNCTDRV_DESTROY>("cnctdrvDestroy");
    const auto set = driver.Get<uint16_t(LKAPI*)(void*, const char*, const char*, CountryData*, uint32_t)>(
        "cnctdrvSetDestinationEx");
    const auto query =
        driver.Get<uint16_t(LKAPI*)(void*, char**, char**, CountryData**, uint32_t*, uint32_t)>(
            "cnctdrvQueryDestinationEx");
    ASSERT_TRUE(initialize && destroy && set && query);
    void* data = nullptr;
    ASSERT_EQ(initialize(&data, host.connection), CNCT_OK);
    // Reads back the country the driver now holds. A failed query gives 0, which no case expects,
    // so it cannot pass for a result.
    const auto country_code = [&] {
        char* number = nullptr;
        char* area = nullptr;
        CountryData* countries = nullptr;
        uint32_t index = 0;
        if (query(data, &number, &area, &countries, &index, 0) != CNCT_OK) return 0ul;
        const unsigned long code = countries[0].getCode();
        std::free(number);
        std::free(area);
        delete[] countries;
        return code;
    };
    // Two countries and the entry of code 0 that ends the table; a fourth entry lies beyond it.
    auto* table = new CountryData[4];
    table[0].init("Germany", 7, 49, 49);
    table[1].init("France", 6, 33, 33);
    table[3].init("Spain", 5, 34, 34);
    // The order matters because the instance remembers its country. Indexes 2, 3 and 1000 come
    // first and must leave the 44 from the session file; then 1 selects France with 33 and 0
    // selects Germany with 49.
    const struct {
        uint32_t index;
        unsigned long code;
    } cases[] = {{2, 44}, {3, 44}, {1000, 44}, {1, 33}, {0, 49}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // An index outside the table is not an error: the call succeeds and leaves the country as
        // it was.
        ASSERT_EQ(set(data, "5551234", "", table, c.index), CNCT_OK);
        EXPECT_EQ(country_code(), c.code);
    }
    delete[] table;
    EXPECT_EQ(destroy(&data), CNCT_OK);
}

TEST_F(ModemDriverItems, WritesEveryItemAndTheHostCopiesOnRequest) {
    ASSERT_EQ(cnctWriteSystemFile(host.connection), CNCT_OK);
    EXPECT_EQ(ItemU16(785), 7);
    EXPECT_EQ(ItemU16(787), 9);
    // None of these was stored in SetUp, so the zeros were written by the driver; an absent item
    // would read as 0xFFFF.
    for (const uint16_t item : {788, 791, 792}) EXPECT_EQ(ItemU16(item), 0) << item;
    // No rings were stored: the range rule makes them 1.
    EXPECT_EQ(ItemU16(793), 1);
    // The leading "|" of the stored number is not kept.
    EXPECT_EQ(ItemText(784), "5551234");
    // Items 29 and 32 must repeat the number in 784 and the country in 795.
    EXPECT_EQ(ItemText(29), "5551234");
    EXPECT_EQ(ItemText(795), "United Kingdom (44)");
    EXPECT_EQ(ItemText(32), "United Kingdom (44)");
    for (const uint16_t item : {794, 28, 789}) EXPECT_EQ(ItemText(item), "") << item;
}

}  // namespace

namespace {

std::string ControlText(HWND dialog, int id) {
    char text[256] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// The Telephone Number and callback dialogs, run through the driver's entry points on an
// instance of their own for the host's connection.
class ModemDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.device.Loaded());
        ConfigureModem();
        // The destination history lives in the session file.
        ASSERT_EQ(sfInitialize(0, 0, (dir / "dialogs.lks").c_str(), &host.file), SFC_OK);
        ASSERT_TRUE(host.Open());
        // The entry points can be looked up at this point because Open has loaded the driver.
        initialize = driver.Get<CNCTDRV_INITIALIZE>("cnctdrvInitialize");
        destroy = driver.Get<CNCTDRV_DESTROY>("cnctdrvDestroy");
        destination = driver.Get<CNCTDRV_ACTION>("cnctdrvDestinationDlg");
        wait = driver.Get<CNCTDRV_ACTION>("cnctdrvWaitForCallback");
        kill = driver.Get<CNCTDRV_ACTION>("cnctdrvKillCallback");
        ASSERT_TRUE(initialize && destroy && destination && wait && kill);
        ASSERT_EQ(initialize(&data, host.connection), CNCT_OK);
    }
    void TearDown() override {
        // The instance goes before the host destroys its connection. It is null if SetUp stopped
        // early.
        if (data) destroy(&data);
    }
    lktest::TempDir dir;
    ModemHost host;
    DriverCalls driver;
    CNCTDRV_INITIALIZE initialize = nullptr;
    CNCTDRV_DESTROY destroy = nullptr;
    CNCTDRV_ACTION destination = nullptr, wait = nullptr, kill = nullptr;
    void* data = nullptr;
};

constexpr int kNumberCombo = 30262, kSaveNumber = 30263;

TEST_F(ModemDialogs, TakesANumberForTheSessionOrForThisConnectOnly) {
    // A saved number belongs to the session's destination, one that is not saved to the temporary
    // destination; the other of the two has to stay empty.
    const struct {
        bool save;
        const char* number;
    } cases[] = {{true, "555-0101"}, {false, "555-0202"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        // Both are cleared, so a number left by the previous case cannot satisfy the checks.
        cnctSetDestination(host.connection, "");
        cnctSetTempDestination(host.connection, "");
        // The watcher has to exist before the dialog is opened, because that call does not return
        // until the dialog is closed.
        lktest::Watcher watcher([&](const lktest::Shown& shown) {
            EXPECT_EQ(shown.caption, "Telephone Number");
            SetDlgItemTextA(shown.dialog, kNumberCombo, c.number);
            CheckDlgButton(shown.dialog, kSaveNumber, c.save ? BST_CHECKED : BST_UNCHECKED);
            if (c.save) lktest::SaveScreenShot(shown.dialog, "modem_number_dialog");
            return IDOK;
        });
        EXPECT_EQ(destination(data), CNCT_OK);
        watcher.Seen();
        char stored[CNCT_DESTINATION_SIZE] = {}, temporary[CNCT_DESTINATION_SIZE] = {};
        cnctQueryDestination(host.connection, stored, sizeof stored);
        cnctQueryTempDestination(host.connection, temporary, sizeof temporary);
        EXPECT_STREQ(c.save ? stored : temporary, c.number);
        EXPECT_STREQ(c.save ? temporary : stored, "");
        FH_HANDLE history = nullptr;
        ASSERT_EQ(cnctQueryTempDestFH(host.connection, &history), CNCT_OK);
        ASSERT_NE(history, nullptr);
        // The history takes the number in both cases, saved or not, and offers the latest as its
        // default.
        EXPECT_STREQ(fhGetDefaultString(history), c.number);
    }
}

TEST_F(ModemDialogs, StaysOpenForAnEmptyNumberAndCancels) {
    for (const char* text : {"", "   "}) {
        SCOPED_TRACE(std::string("'") + text + "'");
        bool stayed = false;
        std::string left;
        lktest::Watcher watcher([&](const lktest::Shown& shown) {
            SetDlgItemTextA(shown.dialog, kNumberCombo, text);
            // Sent and not posted: the dialog has dealt with OK by the time the next line looks at
            // it.
            SendMessageA(shown.dialog, WM_COMMAND, IDOK, 0);
            stayed = IsWindowVisible(shown.dialog) != FALSE;
            // The field is empty afterwards for the blanks too, so "   " is removed and not merely
            // refused.
            left = ControlText(shown.dialog, kNumberCombo);
            return IDCANCEL;
        });
        // The refused OK leaves no trace in the result; the dialog ends by the Cancel that the
        // watcher returns.
        EXPECT_EQ(destination(data), CNCT_ERR_CANCELLED);
        watcher.Seen();
        EXPECT_TRUE(stayed);
        EXPECT_EQ(left, "");
    }
}

TEST_F(ModemDialogs, CallbackDialogEndsByKillOrByCancelWhichHangsUp) {
    EXPECT_EQ(kill(data), CNCT_OK);  // no dialog: nothing to do

    // The timer callback is a plain function and cannot capture, so it reaches its values through
    // statics. They are assigned below on every run, as an initialiser would take effect once.
    static CNCTDRV_ACTION s_kill;
    static void* s_data;
    static bool s_survived;
    s_kill = kill;
    s_data = data;
    s_survived = false;
    // The dialog manager's own WM_USER does not end it; the driver's kill does.
    const UINT_PTR timer = SetTimer(nullptr, 0, 400, [](HWND, UINT, UINT_PTR id, DWORD) {
        // The timer would repeat every 400 ms, so it is stopped on its first tick.
        KillTimer(nullptr, id);
        if (HWND dialog = lktest::FindOwnDialog()) {
            SendMessageA(dialog, WM_USER, 0, 0);
            s_survived = IsWindowVisible(dialog) != FALSE;
        }
        // Called even if no dialog was found, so that the waiting call below gets its chance to
        // end.
        s_kill(s_data);
    });
    ASSERT_NE(timer, 0u);
    // This blocks in the dialog's own message loop, which also delivers the timer that ends it.
    EXPECT_EQ(wait(data), CNCT_OK);
    EXPECT_TRUE(s_survived);
    EXPECT_EQ(lktest::FindOwnDialog(), nullptr);

    // Forgets earlier messages, so the status looked for below must come from the Cancel.
    host.window.clear();
    lktest::Watcher watcher([&](const lktest::Shown& shown) {
        EXPECT_EQ(shown.caption, "Callback");
        // The count is checked first because at() throws for a button that is not there.
        EXPECT_EQ(shown.buttons.count(IDCANCEL) ? shown.buttons.at(IDCANCEL) : "", "Cancel");
        lktest::SaveScreenShot(shown.dialog, "modem_callback_dialog");
        return IDCANCEL;
    });
    // Cancel is no error here: the call returns CNCT_OK, as it does when the driver's kill ends
    // the dialog.
    EXPECT_EQ(wait(data), CNCT_OK);
    watcher.Seen();
    // Cancel hangs the line up, which reports itself in the connect window.
    host.RunUntil([&] { return host.Saw(kWmStatus, 30272); }, 3000);
    // Checked again because the result of the run is not used; a timeout fails here.
    EXPECT_TRUE(host.Saw(kWmStatus, 30272));
    EXPECT_EQ(host.Status(), CNCT_STATUS_IDLE);
}

}  // namespace
