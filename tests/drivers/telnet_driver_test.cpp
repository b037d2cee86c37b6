// The Telnet driver LKXWWS.dll, built from its own sources, against a scripted run time that logs
// every call the driver makes into it: port commands, sent bytes, data-loop controls and client
// notifications, in their order.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "lk_cnct.h"
#include "lksf.h"
#include "lkutil.h"
#include "dialog_watcher.h"
#include "temp_dir.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Log = std::vector<std::string>;

// Both DLLs are loaded from this folder: the scripted LKUTIL.dll and the driver under test.
const std::string kFolder = std::string(LK_PEER_DIR) + "\\scripted_runtime";

// Entry points of the scripted LKUTIL.dll. Only module has an initial value; the pointers must not
// be called before SetUp has bound them.
struct Runtime {
    HMODULE module = nullptr;
    void(LKAPI* reset)(SESSION_RECORD*);
    uint32_t(LKAPI* take_log)(char*, uint32_t);
    // Scripts the reply to the port command of that name: a result code, then the reply bytes and
    // their length. The length is explicit because a reply may contain zero bytes.
    void(LKAPI* answer)(const char*, uint16_t, const char*, uint32_t);
    void(LKAPI* set_activate_result)(uint16_t);
    void(LKAPI* set_temp_destination)(const char*);
    void(LKAPI* set_server)(const char*, uint16_t);
    void(LKAPI* set_settings_file)(int);
    // Feeds one received byte through the driver's filter and returns what is left for the
    // terminal, or -1 when the filter keeps the byte to itself.
    int(LKAPI* receive)(int16_t);
    int(LKAPI* filter_registered)();
};

// The driver's exports, called through pointers as a host would call them. As in Runtime, the
// pointers are unset until SetUp has run.
struct Driver {
    HMODULE module = nullptr;
    CNCTDRV_INITIALIZE initialize;
    CNCTDRV_DESTROY destroy;
    CNCTDRV_QUERY_LINK_ID link_id;
    CNCTDRV_ENUM_DEVICE_NAMES enum_devices;
    CNCTDRV_QUERY_DEVICE_NAME query_device;
    CNCTDRV_SET_DEVICE_NAME set_device;
    CNCTDRV_QUERY_DESTINATION_LABELS labels;
    CNCTDRV_SET_DESTINATION set_destination;
    CNCTDRV_QUERY_DESTINATION query_destination;
    CNCTDRV_CONNECT_SPECIAL connect_special;
    CNCTDRV_ACTION connect;
    CNCTDRV_SET_U32 disconnect;
    CNCTDRV_QUERY_U16 query_status;
    CNCTDRV_SET_U16 set_status;
    CNCTDRV_SHOW_WINDOW show_window;
    CNCTDRV_ACTION destination_dialog;
    CNCTDRV_ACTION read_sys_file, write_sys_file, check_sys_file, clear_sys_file, update_sys_file;
    CNCTDRV_SETTINGS get_settings, set_settings;
};

// T is deduced from the field, so the cast follows the declared signature and the compiler cannot
// notice a mismatch with the DLL. The assertion leaves only Bind, so SetUp goes on to the next
// name.
template <typename T>
void Bind(HMODULE module, const char* name, T& out) {
    out = reinterpret_cast<T>(GetProcAddress(module, name));
    ASSERT_NE(out, nullptr) << name;
}

// Splits at line ends and drops the newline, so "a\nb\n" gives two entries. Text after the last
// newline is not returned, which means a log entry must end with one.
Log Lines(const std::string& text) {
    Log lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// Dispatches what is already queued for this thread and returns once the queue is empty. It never
// waits, so messages posted later need another call.
void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Returns at most 255 characters. The zeroed buffer makes the result empty when the window is
// missing or has no text.
std::string Text(HWND window) {
    char text[256] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// SetUp loads and binds both DLLs, Start creates a driver instance, and a test then calls the
// driver and compares what the scripted run time logged. The log is emptied when taken, so an
// expectation covers only the calls made since the previous TakeLog.
class TelnetDriver : public ::testing::Test {
protected:
    void SetUp() override {
        m_rt.module = LoadLibraryA((kFolder + "\\LKUTIL.dll").c_str());
        ASSERT_NE(m_rt.module, nullptr);
        Bind(m_rt.module, "ScriptReset", m_rt.reset);
        Bind(m_rt.module, "ScriptTakeLog", m_rt.take_log);
        Bind(m_rt.module, "ScriptAnswer", m_rt.answer);
        Bind(m_rt.module, "ScriptSetActivateResult", m_rt.set_activate_result);
        Bind(m_rt.module, "ScriptSetTempDestination", m_rt.set_temp_destination);
        Bind(m_rt.module, "ScriptSetServer", m_rt.set_server);
        Bind(m_rt.module, "ScriptSetSettingsFile", m_rt.set_settings_file);
        Bind(m_rt.module, "ScriptReceive", m_rt.receive);
        Bind(m_rt.module, "ScriptFilterRegistered", m_rt.filter_registered);
        // The altered search path makes Windows look for the driver's own imports in the driver's
        // folder instead of the test program's. It needs a full path to work.
        m_dr.module =
            LoadLibraryExA((kFolder + "\\LKXWWS.dll").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        ASSERT_NE(m_dr.module, nullptr);
        Bind(m_dr.module, "cnctdrvInitialize", m_dr.initialize);
        Bind(m_dr.module, "cnctdrvDestroy", m_dr.destroy);
        Bind(m_dr.module, "cnctdrvQueryLinkId", m_dr.link_id);
        Bind(m_dr.module, "cnctdrvEnumDeviceNames", m_dr.enum_devices);
        Bind(m_dr.module, "cnctdrvQueryDeviceName", m_dr.query_device);
        Bind(m_dr.module, "cnctdrvSetDeviceName", m_dr.set_device);
        Bind(m_dr.module, "cnctdrvQueryDestinationLabels", m_dr.labels);
        Bind(m_dr.module, "cnctdrvSetDestination", m_dr.set_destination);
        Bind(m_dr.module, "cnctdrvQueryDestination", m_dr.query_destination);
        Bind(m_dr.module, "cnctdrvConnectSpecial", m_dr.connect_special);
        Bind(m_dr.module, "cnctdrvConnect", m_dr.connect);
        Bind(m_dr.module, "cnctdrvDisconnect", m_dr.disconnect);
        Bind(m_dr.module, "cnctdrvQueryStatus", m_dr.query_status);
        Bind(m_dr.module, "cnctdrvSetStatus", m_dr.set_status);
        Bind(m_dr.module, "cnctdrvShowWindow", m_dr.show_window);
        Bind(m_dr.module, "cnctdrvDestinationDlg", m_dr.destination_dialog);
        Bind(m_dr.module, "cnctdrvReadSysFile", m_dr.read_sys_file);
        Bind(m_dr.module, "cnctdrvWriteSysFile", m_dr.write_sys_file);
        Bind(m_dr.module, "cnctdrvCheckSysFile", m_dr.check_sys_file);
        Bind(m_dr.module, "cnctdrvClearSysFile", m_dr.clear_sys_file);
        Bind(m_dr.module, "cnctdrvUpdateSysFile", m_dr.update_sys_file);
        Bind(m_dr.module, "cnctdrvGetSettings", m_dr.get_settings);
        Bind(m_dr.module, "cnctdrvSetSettings", m_dr.set_settings);

        // The window is created without WS_VISIBLE and serves only as the session's window handle.
        m_window = CreateWindowExA(0, "STATIC", "session", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                   nullptr);
        m_session.session_window = m_window;
        // Addresses of two plain ints stand in for the com and loop handles. m_connection carries
        // the same address as com_handle.
        m_session.com_handle = &m_fake_com;
        m_session.cloop_handle = &m_fake_loop;
        m_rt.reset(&m_session);
    }

    void TearDown() override {
        // destroy sets m_data to null, so a test that has already destroyed its instance is not
        // destroyed twice here. The instance goes before the session window it was given.
        if (m_data) m_dr.destroy(&m_data);
        if (m_window) DestroyWindow(m_window);
    }

    // Creates the driver instance. The client flag and server link are set before initialize,
    // which already acts on the kind of session: a client gets no connect window. The closing
    // TakeLog discards the calls made during initialization. A previous instance must be destroyed
    // first, since m_data is overwritten.
    void Start(bool client = false) {
        m_session.client_session = client;
        if (client) m_session.server_link = &m_link;
        ASSERT_EQ(m_dr.initialize(&m_data, m_connection), 0);
        ASSERT_NE(m_data, nullptr);
        TakeLog();
    }

    Log TakeLog() {
        // The first call, without a buffer, only asks for the size. The second fetches the text
        // and needs one byte more for the terminator, which resize then cuts off.
        const uint32_t size = m_rt.take_log(nullptr, 0);
        std::string text(size + 1, '\0');
        m_rt.take_log(text.data(), size + 1);
        text.resize(size);
        return Lines(text);
    }

    // Bytes in, what reaches the terminal out.
    std::vector<int> Receive(std::initializer_list<int> bytes) {
        std::vector<int> shown;
        for (const int b : bytes) {
            const int out = m_rt.receive(static_cast<int16_t>(b));
            // The result is kept as an int so that a data byte 0xFF, returned as 255, stays
            // distinct from -1.
            if (out != -1) shown.push_back(out);
        }
        return shown;
    }

    // Brings the driver to the connected state. connect_special only starts the call; the
    // set_status that follows plays the host reporting success. The log is emptied so that tests
    // see only later traffic.
    void ConnectTo(const char* host) {
        ASSERT_EQ(m_dr.set_destination(m_data, host), 0);
        ASSERT_EQ(m_dr.connect_special(m_data, 0, nullptr), 0);
        ASSERT_EQ(m_dr.set_status(m_data, CNCT_STATUS_CONNECTED), 0);
        TakeLog();
    }

    // Searches the top-level windows by class name and finds hidden ones too, so a result does not
    // mean that the window is showing. Tests check IsWindowVisible for that.
    HWND ConnectWindow() const { return FindWindowA("LKT_WinSockDialog", nullptr); }

    Runtime m_rt;
    Driver m_dr;
    SESSION_RECORD m_session{};
    SERVER_LINK m_link{};
    int m_fake_com = 0, m_fake_loop = 0;
    CNCT_HANDLE m_connection = reinterpret_cast<CNCT_HANDLE>(&m_fake_com);
    HWND m_window = nullptr;
    void* m_data = nullptr;
};

TEST_F(TelnetDriver, NamesItsOneDeviceAndHostName) {
    Start();
    char text[80];
    EXPECT_EQ(m_dr.link_id(), CNCT_LINK_TELNET);
    EXPECT_EQ(m_dr.enum_devices(0, text, sizeof text), 0);
    EXPECT_STREQ(text, "Telnet");
    EXPECT_EQ(m_dr.enum_devices(1, text, sizeof text), 10);
    // Four bytes leave room for three characters and the terminator, so the name is cut instead of
    // refused. A size of 0 has no room for the terminator and gives 10.
    EXPECT_EQ(m_dr.query_device(m_data, text, 4), 0);
    EXPECT_STREQ(text, "Tel");
    EXPECT_EQ(m_dr.query_device(m_data, text, 0), 10);
    EXPECT_EQ(m_dr.set_device(m_data, "Telnet"), 0);
    // Device names are compared with case, so the lower-case spelling is refused.
    EXPECT_EQ(m_dr.set_device(m_data, "telnet"), 14);

    // Starts at 7 so that the 0 expected below proves the driver wrote the value.
    uint32_t value = 7;
    char label[26];
    EXPECT_EQ(m_dr.labels(label, &value), 0);
    EXPECT_STREQ(label, "Host nam&e:");
    EXPECT_EQ(value, 0u);

    // The host name is an 80-byte field.
    EXPECT_EQ(m_dr.set_destination(m_data, nullptr), 14);
    // Of the 120 characters 79 are kept, and the last byte of the field holds the terminator.
    const std::string long_name(120, 'h');
    EXPECT_EQ(m_dr.set_destination(m_data, long_name.c_str()), 0);
    EXPECT_EQ(m_dr.query_destination(m_data, text, sizeof text), 0);
    EXPECT_EQ(std::string(text), std::string(79, 'h'));
    EXPECT_EQ(m_dr.query_destination(m_data, text, 0), 10);
    EXPECT_EQ(m_dr.query_destination(nullptr, text, sizeof text), 10);
}

TEST_F(TelnetDriver, ConnectsAndOffersSuppressGoAhead) {
    Start();
    ASSERT_EQ(m_dr.set_destination(m_data, "shell.example"), 0);
    // The text passed here has no effect on the host: the log still shows the destination set
    // before.
    EXPECT_EQ(m_dr.connect_special(m_data, 0, "ignored"), 0);
    // The order is part of the check: the loop is overridden and paused before the filter joins
    // the chain, and the connect command goes out last.
    EXPECT_THAT(TakeLog(), ElementsAre("port open", "loop override 1", "loop pause translation",
                                       "chain register 1", "port Connect [256]", "host shell.example"));
    uint16_t status = 9;
    EXPECT_EQ(m_dr.query_status(m_data, &status), 0);
    EXPECT_EQ(status, CNCT_STATUS_IDLE);  // the host reports the outcome

    EXPECT_EQ(m_dr.set_status(m_data, CNCT_STATUS_CONNECTED), 0);
    // FF FB 03 is the Telnet command WILL SUPPRESS-GO-AHEAD. The offer is sent only after the loop
    // has been resumed and the clients notified, and it is enclosed by the DbFF commands.
    EXPECT_THAT(TakeLog(), ElementsAre("cnct start time", "loop override 0", "loop resume translation",
                                       "loop receive 1 8", "notify 30010", "notify 30027", "notify 30028",
                                       "notify 30031", "notify 30032", "port Disable DbFF", "send FF FB 03",
                                       "port Enable DbFF"));
    EXPECT_EQ(m_dr.query_status(m_data, &status), 0);
    EXPECT_EQ(status, CNCT_STATUS_CONNECTED);
}

TEST_F(TelnetDriver, AnswerModeWaitsAndOffersEcho) {
    // Both flags must lead to the same Answer command, with no host name needed.
    for (const uint32_t flags : {CNCT_CONNECT_ANSWER, CNCT_CONNECT_WAIT_CALL}) {
        SCOPED_TRACE(flags);
        Start();
        EXPECT_EQ(m_dr.connect_special(m_data, flags, nullptr), 0);
        EXPECT_THAT(TakeLog(), ElementsAre("port open", "loop override 1", "loop pause translation",
                                           "chain register 1", "port Answer [80]"));
        EXPECT_EQ(m_dr.set_status(m_data, CNCT_STATUS_CONNECTED), 0);
        Log log = TakeLog();
        // Only the last six entries matter here: two offers of three entries each, WILL ECHO (FF
        // FB 01) before WILL SUPPRESS-GO-AHEAD.
        const Log tail(log.end() - 6, log.end());
        EXPECT_THAT(tail, ElementsAre("port Disable DbFF", "send FF FB 01", "port Enable DbFF",
                                      "port Disable DbFF", "send FF FB 03", "port Enable DbFF"));
        // The next round calls Start again, which would overwrite m_data and lose this instance.
        m_dr.destroy(&m_data);
        EXPECT_EQ(m_data, nullptr);
        TakeLog();
    }
}

TEST_F(TelnetDriver, AnswersThePeerOnTheWire) {
    Start();
    ConnectTo("shell.example");
    // The reply is four bytes, 'o' being 111 with the low byte first. With it the driver names the
    // terminal 44 45 43 2D 56 54 31 30 30, which is DEC-VT100.
    m_rt.answer("Get Ttype", 0, "o\0\0\0", 4);
    // In the Telnet protocol FF FD is DO, FF FB is WILL, FF FC is WONT and FF FE is DONT. A DO is
    // thus answered with WILL or WONT, and an unwanted WILL with DONT. The rows run over a single
    // connection, so the state left by one carries into the next.
    const struct {
        const char* name;
        std::vector<int> received;
        std::vector<int> shown;
        Log sent;
    } cases[] = {
        {"DO TERMINAL-TYPE",
         {0xFF, 0xFD, 0x18},
         {},
         {"port Disable DbFF", "send FF FB 18", "port Enable DbFF"}},
        {"terminal type asked",
         {0xFF, 0xFA, 0x18, 0x01, 0xFF, 0xF0},
         {},
         {"port Get Ttype [4]", "port Disable DbFF", "send FF FA 18 00 44 45 43 2D 56 54 31 30 30 FF F0",
          "port Enable DbFF"}},
        {"DO of an option we lack",
         {0xFF, 0xFD, 0x1F},
         {},
         {"port Disable DbFF", "send FF FC 1F", "port Enable DbFF"}},
        {"WILL of an option we lack",
         {0xFF, 0xFB, 0x1F},
         {},
         {"port Disable DbFF", "send FF FE 1F", "port Enable DbFF"}},
        {"doubled 0xFF", {'a', 0xFF, 0xFF, 'b'}, {'a', 0xFF, 'b'}, {}},
        {"NOP", {0xFF, 0xF1, 'c'}, {'c'}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> shown;
        for (const int b : c.received) {
            // Bytes go in one at a time, so the filter has to remember a command that is not yet
            // complete.
            const int out = m_rt.receive(static_cast<int16_t>(b));
            if (out != -1) shown.push_back(out);
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_THAT(TakeLog(), ElementsAreArray(c.sent));
    }
}

TEST_F(TelnetDriver, UnknownEmulationIsSentAsUnknown) {
    Start();
    ConnectTo("shell.example");
    // Result 19 makes the type query fail. The driver still answers the peer, with 55 4E 4B 4E 4F
    // 57 4E, which spells UNKNOWN.
    m_rt.answer("Get Ttype", 19, "", 0);
    Receive({0xFF, 0xFA, 0x18, 0x01, 0xFF, 0xF0});
    const Log log = TakeLog();
    // The query and the three entries of the send make four. The assertion keeps log[2] from
    // reading past the end.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[2], "send FF FA 18 00 55 4E 4B 4E 4F 57 4E FF F0");
}

TEST_F(TelnetDriver, ConnectWithoutHostUndoesItsSetUp) {
    Start();
    // No destination has been set, which is noticed only after the port and filter are set up. The
    // whole set-up must therefore be taken back, the filter first and the port last.
    EXPECT_EQ(m_dr.connect(m_data), 15);
    EXPECT_THAT(TakeLog(),
                ElementsAre("port open", "loop override 1", "loop pause translation", "chain register 1",
                            "chain unregister", "loop override 0", "loop resume translation", "port close"));
    EXPECT_FALSE(m_rt.filter_registered());
}

TEST_F(TelnetDriver, RefusedConnectUndoesItsSetUp) {
    Start();
    m_dr.set_destination(m_data, "shell.example");
    // Here the port command itself fails, with 21. The caller sees 15, the same code as for a
    // missing host, and the reason appears only in the window text.
    m_rt.answer("Connect", 21, "", 0);
    EXPECT_EQ(m_dr.connect(m_data), 15);
    const Log log = TakeLog();
    EXPECT_THAT(Log(log.end() - 4, log.end()),
                ElementsAre("chain unregister", "loop override 0", "loop resume translation", "port close"));
    Pump();
    EXPECT_EQ(Text(GetDlgItem(ConnectWindow(), 31251)), "Winsock failed to initialize");

    // When activation fails the port was never opened, so the log must hold neither a close nor
    // any other undo step.
    m_rt.set_activate_result(13);
    EXPECT_EQ(m_dr.connect(m_data), 15);
    EXPECT_THAT(TakeLog(), ElementsAre("port open"));
}

TEST_F(TelnetDriver, TemporaryDestinationStandsInForTheHost) {
    Start();
    m_rt.set_temp_destination(std::string(300, 't').c_str());  // fills the buffer without an end
    EXPECT_EQ(m_dr.connect(m_data), 0);
    const Log log = TakeLog();
    // 255 characters and a terminator fill 256 bytes. Without the forced terminator the name would
    // run on past the buffer. No set_destination was made, so the host can only come from the
    // temporary one.
    EXPECT_EQ(log.back(), "host " + std::string(255, 't'));
}

TEST_F(TelnetDriver, DisconnectEndsIdleAndReleasesThePort) {
    Start();
    ConnectTo("shell.example");
    EXPECT_EQ(m_dr.disconnect(m_data, CNCT_DISCONNECT_PORT_TAKEN), 0);
    // The filter leaves the chain and the loop resumes before the clients are notified. The port
    // is closed after those notifications, and 30023 follows only once it is closed.
    EXPECT_THAT(TakeLog(),
                ElementsAre("port Disconnect", "chain unregister", "loop override 0",
                            "loop resume translation", "cnct end time", "notify 30034", "notify 30035",
                            "notify 30038", "notify 30039", "notify 30011", "port close", "notify 30023"));
    uint16_t status = 9;
    m_dr.query_status(m_data, &status);
    EXPECT_EQ(status, CNCT_STATUS_IDLE);  // not 7: a bumped network session simply ends

    // A second connection starts its negotiation afresh and offers again.
    ASSERT_EQ(m_dr.connect(m_data), 0);
    ASSERT_EQ(m_dr.set_status(m_data, CNCT_STATUS_CONNECTED), 0);
    EXPECT_THAT(TakeLog(), testing::Contains("send FF FB 03"));

    EXPECT_EQ(m_dr.disconnect(m_data, CNCT_DISCONNECT_CLOSE_SESSION), 0);
    // This reason also closes the session, and that must be the last call, after the port has been
    // released.
    EXPECT_EQ(TakeLog().back(), "cnct close session");
}

TEST_F(TelnetDriver, StatusValues) {
    Start();
    // The refused values return 14. The accepted ones below are only stored, and the empty log at
    // the end shows that neither group caused a call into the run time.
    for (const uint16_t bad : {4, 6, 7, 8, 15}) EXPECT_EQ(m_dr.set_status(m_data, bad), 14) << bad;
    for (const uint16_t kept : {1, 3, 5}) {
        EXPECT_EQ(m_dr.set_status(m_data, kept), 0);
        // Cleared in each round so that a value left from the round before cannot pass the check.
        uint16_t status = 0;
        m_dr.query_status(m_data, &status);
        EXPECT_EQ(status, kept);
    }
    EXPECT_THAT(TakeLog(), IsEmpty());
    EXPECT_EQ(m_dr.query_status(m_data, nullptr), 10);
}

TEST_F(TelnetDriver, UnresolvedHostIsShownAndThePortClosed) {
    Start();
    m_dr.set_destination(m_data, "no.such.host");
    // connect succeeds because the command was accepted. The failure arrives later as a status.
    ASSERT_EQ(m_dr.connect(m_data), 0);
    Pump();
    const HWND window = ConnectWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(Text(GetDlgItem(window, 31251)), "Connecting");
    EXPECT_EQ(Text(GetDlgItem(window, 31250)), "no.such.host");
    EXPECT_EQ(Text(GetDlgItem(window, 31252)), "Test system");
    EXPECT_EQ(Text(GetDlgItem(window, IDCANCEL)), "Cancel");
    TakeLog();

    // 14 is a status reported by the host here, not the return code 14 that refused statuses give.
    // It ends the call, yet the window stays open so that the user can read the reason, and its
    // button changes from Cancel to OK.
    EXPECT_EQ(m_dr.set_status(m_data, 14), 0);
    EXPECT_THAT(TakeLog(),
                testing::AllOf(testing::Contains("port Disconnect"), testing::Contains("port close")));
    Pump();
    EXPECT_EQ(Text(GetDlgItem(window, 31251)), "Could not resolve the host name.");
    EXPECT_EQ(Text(GetDlgItem(window, IDCANCEL)), "OK");
}

TEST_F(TelnetDriver, ConnectedHidesTheWindowAndCancelDisconnects) {
    Start();
    ConnectTo("shell.example");
    Pump();
    const HWND window = ConnectWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(IsWindowVisible(window));

    // Connecting again brings back the window that the successful connection had hidden; it is the
    // same handle.
    ASSERT_EQ(m_dr.connect(m_data), 0);
    Pump();
    EXPECT_TRUE(IsWindowVisible(window));
    TakeLog();
    // SendMessage returns only after the window has handled the click, so the log can be read
    // without pumping first.
    SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_THAT(TakeLog(), testing::Contains("port Disconnect"));
    Pump();
    EXPECT_FALSE(IsWindowVisible(window));
}

TEST_F(TelnetDriver, CancelWhileTheWindowPaintsStopsTheCall) {
    Start();
    m_dr.set_destination(m_data, "shell.example");
    // Queued before the connect, so it is dispatched while the connect lets the window paint.
    PostMessageA(ConnectWindow(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    // 16 is the result for a cancelled call. The driver has to look for a cancel after letting the
    // window paint and before it sends the Connect command.
    EXPECT_EQ(m_dr.connect(m_data), 16);
    const Log log = TakeLog();
    EXPECT_THAT(log, testing::Contains("port Disconnect"));
    EXPECT_THAT(log, testing::Not(testing::Contains("port Connect [256]")));
}

TEST_F(TelnetDriver, ClientSessionHasNoWindowAndAsksTheServer) {
    Start(true);
    EXPECT_EQ(ConnectWindow(), nullptr);
    EXPECT_EQ(m_dr.show_window(m_data, SW_SHOW), 0);
    // With no window of its own, the client passes the request on as a notification. The final 5
    // is the value of SW_SHOW.
    EXPECT_THAT(TakeLog(), ElementsAre("notifyex 30024 window 1281 5"));

    // The server's answer is an unterminated 80-byte block.
    m_rt.set_server(std::string(90, 's').c_str(), 0);
    EXPECT_EQ(m_dr.get_settings(m_data, nullptr), 0);
    char host[80];
    m_dr.query_destination(m_data, host, sizeof host);
    EXPECT_EQ(std::string(host), std::string(79, 's'));
    EXPECT_THAT(TakeLog(), ElementsAre("rpc 3 2", "release block"));

    m_dr.set_destination(m_data, "pushed.example");
    EXPECT_EQ(m_dr.set_settings(m_data, nullptr), 0);
    EXPECT_THAT(TakeLog(), ElementsAre("rpc 3 3 pushed.example", "release block"));

    // When the server answers with an error, the code is passed on and the host name stays as it
    // was. The answer block must be released in this case too.
    m_rt.set_server("", 14);
    EXPECT_EQ(m_dr.get_settings(m_data, nullptr), 14);
    EXPECT_THAT(TakeLog(), ElementsAre("rpc 3 2", "release block"));
    m_dr.query_destination(m_data, host, sizeof host);
    EXPECT_STREQ(host, "pushed.example");
}

TEST_F(TelnetDriver, LocalSettingsBlockIsTheHostName) {
    Start();
    char block[80];
    // The driver may not rely on the caller's block being terminated: of 80 characters the last
    // gives way to the terminator.
    std::memset(block, 'q', sizeof block);  // no terminator
    EXPECT_EQ(m_dr.set_settings(m_data, block), 0);
    char out[80] = {};
    EXPECT_EQ(m_dr.get_settings(m_data, out), 0);
    EXPECT_EQ(std::string(out), std::string(79, 'q'));
    EXPECT_EQ(m_dr.get_settings(m_data, nullptr), 0);
    // A session that is not a client handles its settings itself, so no rpc may appear, not even
    // for the null block.
    EXPECT_THAT(TakeLog(), IsEmpty());
}

TEST_F(TelnetDriver, HostNameIsKeptInTheSessionFile) {
    lktest::TempDir dir;
    const SF_HANDLE file = sfOpenSessionFile((dir / "s.lks").c_str());
    ASSERT_GT(file, 0);
    const char stored[] = "stored.example";
    ASSERT_EQ(sfPutSessionItem(file, 842, sizeof stored, stored), 0);
    // The file must be known before Start, because initialize already reads the host name from
    // item 842.
    m_rt.set_settings_file(file);
    Start(true);

    char host[80];
    m_dr.query_destination(m_data, host, sizeof host);
    EXPECT_STREQ(host, "stored.example");
    EXPECT_EQ(m_dr.check_sys_file(m_data), 0);

    m_dr.set_destination(m_data, "new.example");
    // check returns 0 only while the host name matches the stored one. clear drops the unsaved
    // change and brings the stored name back.
    EXPECT_NE(m_dr.check_sys_file(m_data), 0);
    EXPECT_EQ(m_dr.clear_sys_file(m_data), 0);
    m_dr.query_destination(m_data, host, sizeof host);
    EXPECT_STREQ(host, "stored.example");

    m_dr.set_destination(m_data, "new.example");
    EXPECT_EQ(m_dr.write_sys_file(m_data), 0);
    EXPECT_EQ(m_dr.check_sys_file(m_data), 0);
    // A write puts the name into both items, terminator included: 11 characters give a length of
    // 12. The first call, without a buffer, asks only for that length.
    for (const int item : {842, 29}) {
        unsigned long length = 0;
        ASSERT_EQ(sfGetSessionItem(file, item, &length, nullptr), 0) << item;
        EXPECT_EQ(length, sizeof "new.example");
        char value[80] = {};
        ASSERT_EQ(sfGetSessionItem(file, item, &length, value), 0) << item;
        EXPECT_STREQ(value, "new.example");
    }

    // Unchanged, nothing is written unless a full write was asked for.
    ASSERT_EQ(sfPutSessionItem(file, 29, 2, "x"), 0);
    EXPECT_EQ(m_dr.write_sys_file(m_data), 0);
    char value[80] = {};
    unsigned long length = sizeof value;
    sfGetSessionItem(file, 29, &length, value);
    EXPECT_STREQ(value, "x");
    // Requests a full write, so the next write replaces x although the host name is still
    // unchanged.
    m_dr.update_sys_file(m_data);
    EXPECT_EQ(m_dr.write_sys_file(m_data), 0);
    // Set again because the previous call used the same variable to return the length of the short
    // value.
    length = sizeof value;
    sfGetSessionItem(file, 29, &length, value);
    EXPECT_STREQ(value, "new.example");
    sfCloseSessionFile(file);
}

// Plays the user of the host-name dialog from a thread of its own: types the text, sets the
// check box, and presses the button.
std::thread HostNameUser(std::string text, bool save, int button) {
    // The lambda copies its values, since the parameters are gone by the time the thread uses
    // them.
    return std::thread([=] {
        HWND dialog = nullptr;
        // Waits up to 400 times 25 ms, about 10 seconds, for the dialog to appear, then gives up
        // without pressing anything.
        for (int i = 0; i < 400 && !dialog; ++i) {
            dialog = lktest::FindOwnDialog();
            if (!dialog) Sleep(25);
        }
        if (!dialog) return;
        SetDlgItemTextA(dialog, 31253, text.c_str());
        SendDlgItemMessageA(dialog, 31254, BM_SETCHECK, save ? BST_CHECKED : BST_UNCHECKED, 0);
        // The click is posted, not sent, so this thread does not have to wait while the dialog
        // handles it.
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
        if (text.empty()) {
            // An empty name keeps the dialog open; the user then gives up.
            Sleep(300);
            if (IsWindow(dialog)) PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        }
    });
}

TEST_F(TelnetDriver, HostNameDialogSetsTheDestination) {
    Start();
    const struct {
        const char* text;
        bool save;
        int button;
        uint16_t result;
        Log log;
    } cases[] = {
        {"once.example",
         false,
         IDOK,
         0,
         {"history load", "cnct temp destination once.example", "history store"}},
        {"kept.example", true, IDOK, 0, {"history load", "cnct destination kept.example", "history store"}},
        {"", false, IDOK, 16, {"history load"}},
        {"never.example", false, IDCANCEL, 16, {"history load"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The user thread must run before the dialog opens, because destination_dialog returns
        // only when the dialog is closed. It is joined before the next row so that two users never
        // act on one dialog.
        std::thread user = HostNameUser(c.text, c.save, c.button);
        EXPECT_EQ(m_dr.destination_dialog(m_data), c.result);
        user.join();
        EXPECT_THAT(TakeLog(), ElementsAreArray(c.log));
    }
    EXPECT_EQ(m_dr.destination_dialog(nullptr), 1);
}

TEST_F(TelnetDriver, EveryConnectionNegotiatesAfresh) {
    Start();
    ConnectTo("shell.example");
    // FF FD 03 is DO SUPPRESS-GO-AHEAD. The option now counts as agreed, and if that state
    // outlived the connection, the offer expected below would not be sent again.
    Receive({0xFF, 0xFD, 0x03});  // the peer takes our offer
    // The peer hangs up; the host reports it as status 0 and the filter stays in place.
    ASSERT_EQ(m_dr.set_status(m_data, CNCT_STATUS_IDLE), 0);
    TakeLog();
    ASSERT_EQ(m_dr.connect(m_data), 0);
    ASSERT_EQ(m_dr.set_status(m_data, CNCT_STATUS_CONNECTED), 0);
    EXPECT_THAT(TakeLog(), testing::Contains("send FF FB 03"));
}

TEST_F(TelnetDriver, NoSessionFileNoWrite) {
    // No settings file has been given to the run time, so there is nowhere to write and the driver
    // must report 14.
    Start(true);
    EXPECT_EQ(m_dr.write_sys_file(m_data), 14);
}

}  // namespace
