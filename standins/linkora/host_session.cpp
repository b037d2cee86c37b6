/*
 * Runs one terminal session over the communications run time: a message window takes in its
 * notices, timers and forwarded input, and a callback table hands over the received characters.
 * Open comes first, since it makes the handles the rest works with; then one of the Use methods
 * binds device and driver, Connect starts the connection and Run serves it until Stop. In a split
 * session the data loop runs in a second process, which sends the received bytes to the window as
 * WM_COPYDATA. Either way they end in Display, which buffers the output and feeds a pending text
 * wait.
 */
#include "host_session.h"

#include "lk_server_host.h"
#include "port_server.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host_options.h"

namespace linkora {
namespace {

constexpr char kWindowClass[] = "LinkoraSession";
constexpr char kRuntimeModule[] = "LKUTIL.dll";
constexpr char kNetworkDevice[] = "LKCWTCP.DLL";
constexpr char kTelnetDevice[] = "Telnet";
constexpr char kTelnetDriver[] = "LKXWWS";
constexpr char kSerialDevice[] = "LKCWSER.DLL";
constexpr char kModemDriver[] = "LKXWSTD";
constexpr char kModemDriverFile[] = "LKXWSTD.DLL";

constexpr UINT kInputMessage = WM_APP + 1;
// The timers share the session window, so their ids must differ: OnMessage tells them apart by
// this number.
constexpr UINT_PTR kTimerMuxId = 1;
constexpr UINT_PTR kWaitTimerId = 2;
constexpr size_t kOutputChunk = 64 * 1024;
constexpr size_t kRecentKept = 1024;
constexpr DWORD kInputChunk = 4096;
constexpr DWORD kServerStartMs = 15000;
constexpr size_t kDestinationSize = 80;  // the driver's destination field

// Notices of the run time that the host acts on.
enum Notice : uint32_t {
    kConnected = 30010,
    kDisconnected = 30011,
    kAwaitingCallback = 30021,
    kPortReleased = 30023,
    kConnectWindow = 30024,
    kDataReceived = 30029,
    kDeviceNotice = 30030,
    kReceiveIdle = 30036,
    kPortClosed = 30037,
    kConnectAccepted = 30040,
};

// What the network device reports about its connection, asked for whenever the device has
// something to say and a few times a second while a connection is wanted: the state as a decimal
// number (0 none, 1 being made or waited for, 2 connected, 14 the host name is unknown). Devices
// that do not know the question are asked for their carrier instead.
constexpr char kOutcomeQuery[] = "Query CONNECT_STATUS";
constexpr char kCarrierQuery[] = "Query DCD_STATUS";
constexpr int kOutcomeNone = 0;
constexpr int kOutcomeUnderway = 1;
constexpr uint16_t kStatusNotResolved = 14;
constexpr UINT_PTR kPollTimerId = 3;
constexpr UINT kPollMs = 200;

// The session pointer arrives with the creation parameters and is kept in the window's user data,
// where later messages find it. A message before WM_NCCREATE finds null and gets the default
// handling. Exceptions stop here because they must not pass through the system's message dispatch.
LRESULT CALLBACK SessionProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    try {
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
            SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<HostSession*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (self) return self->OnMessage(window, message, wparam, lparam);
    } catch (...) {
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

HostSession* Of(LOOP_TERMINAL* terminal) {
    return static_cast<HostSession*>(terminal->user);
}

void LKAPI TerminalSend(LOOP_TERMINAL* terminal, uint16_t character, uint32_t) {
    Of(terminal)->SendChar(character);
}
void LKAPI TerminalDisplay(LOOP_TERMINAL* terminal, uint16_t character) {
    Of(terminal)->Display(character);
}
void LKAPI TerminalFlush(LOOP_TERMINAL* terminal) {
    Of(terminal)->Flush();
}
void LKAPI TerminalQuiet(LOOP_TERMINAL*) {}
// No cursor is tracked, so the column is reported as 0.
void LKAPI TerminalColumn(LOOP_TERMINAL*, int32_t* column) {
    if (column) *column = 0;
}

// Runs on a thread of its own because ReadFile blocks until input comes. It does not send anything
// itself: each chunk of up to 4096 bytes is posted to the session window, so that CLoopSend is
// called on the window's thread.
DWORD WINAPI ReadInput(void* parameter) {
    const auto window = static_cast<HWND>(parameter);
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    char buffer[kInputChunk];
    DWORD read = 0;
    while (ReadFile(input, buffer, sizeof buffer, &read, nullptr) && read > 0) {
        auto* chunk = new (std::nothrow) std::string(buffer, read);
        if (!chunk) break;
        // Ownership of the chunk goes with the message, and the kInputMessage case frees it. Only
        // when the post fails, as it does once the window is gone, is the chunk still ours to
        // delete.
        if (!PostMessageA(window, kInputMessage, 0, reinterpret_cast<LPARAM>(chunk))) {
            delete chunk;
            break;
        }
    }
    // The end of the input leaves the connection as it is.
    return 0;
}

}  // namespace

HostSession::HostSession() {
    // The table holds the address of this object, so a session must stay where it was built.
    m_terminal = {TerminalSend, TerminalDisplay, TerminalFlush, TerminalQuiet, TerminalColumn, this};
}

// Takes down what Open built, roughly backwards: the connection goes while the loop and port
// handles in the session record are still valid, and the window goes last because the timer mux
// was created on it. Each handle is checked, so a session whose Open failed halfway is cleaned up
// as well.
HostSession::~HostSession() {
    Flush();
    if (m_connection) {
        uint16_t status = 0;
        if (cnctQueryStatus(m_connection, &status) == 0 && status != CNCT_STATUS_IDLE)
            cnctDisconnect(m_connection, 0);
        cnctDestroyHandle(&m_connection);
    }
    if (m_loop) CLoopDestroyHandle(&m_loop);
    if (m_com) ComDestroyHandle(&m_com);
    if (m_session.server_link) lk::DestroyServerLink(&m_link);
    if (m_timers) TimerMuxDestroy(&m_timers);
    if (m_strings) strldDestroy(&m_strings);
    if (m_settings) sfRelease(m_settings);
    if (m_window) DestroyWindow(m_window);
}

void HostSession::Status(const std::string& text) const {
    std::fprintf(stderr, "linkora: %s\n", text.c_str());
    std::fflush(stderr);
}

// Returns false in every case, so that a failing step can store its message and leave in one
// statement.
bool HostSession::Fail(std::string text) {
    m_error = std::move(text);
    return false;
}

// Starts this same program again with the port-server option and the session window's handle as a
// decimal number, then waits until the new process names its own window. Only then can the server
// link be made. Open calls this before it creates the port, loop and connection, because those are
// created from the record that holds the link.
bool HostSession::StartPortServer() {
    char self[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
    // A path that does not fit is cut off and the buffer size is returned, so a length equal to
    // the size is a failure too.
    if (length == 0 || length >= sizeof self) return Fail("cannot find the program's own file");
    std::string command = "\"" + std::string(self) + "\" " + std::string(kPortServerOption) + " " +
                          std::to_string(reinterpret_cast<uintptr_t>(m_window));
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return Fail("cannot start the port server");
    CloseHandle(process.hThread);
    // The server says which window serves the session's requests.
    const DWORD start = GetTickCount();
    MSG msg;
    // The unsigned difference keeps the 15 second limit right even when the tick count wraps round
    // to 0 during the wait.
    while (!m_server && GetTickCount() - start < kServerStartMs) {
        // A process that has already ended will not report any more, so there is no point in
        // waiting out the time.
        if (WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) break;
        // Wakes for a message or the end of the process, and after 100 ms at the latest so that
        // the time limit is looked at again.
        MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 100, QS_ALLINPUT);
        while (PeekMessageA(&msg, m_window, kPortServerReady, kPortServerReady, PM_REMOVE))
            m_server = reinterpret_cast<HWND>(msg.wParam);
    }
    CloseHandle(process.hProcess);
    if (!m_server) return Fail("the port server did not start");
    if (!lk::CreateServerLink(&m_link, &m_session, m_server)) return Fail("cannot make the server link");
    m_session.server_link = &m_link;
    m_session.client_session = 1;
    return true;
}

// The order matters: the window comes before whatever takes its handle, and port, loop and
// connection are each entered in the session record before the next one is created from it. After
// a failure the handles made so far stay in their members for the destructor to release.
bool HostSession::Open(const std::string& session_file, bool split) {
    m_split = split;
    WNDCLASSA wc{};
    wc.lpfnWndProc = SessionProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kWindowClass;
    // Registering fails when the class already exists, as with a second session in one process.
    // Whether the window can be had is decided by the creation that follows.
    RegisterClassA(&wc);
    // The last argument is what SessionProc stores at WM_NCCREATE. A child of HWND_MESSAGE is
    // never shown and gets no broadcasts.
    m_window = CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, this);
    if (!m_window) return Fail("cannot create the session window");

    if (!session_file.empty() && sfInitialize(0, 0, session_file.c_str(), &m_settings) != SFC_OK)
        return Fail("cannot open the session file " + session_file);
    if (split && !StartPortServer()) return false;
    strldCreate(&m_strings, GetModuleHandleA(kRuntimeModule));
    TimerMuxCreate(m_window, kTimerMuxId, &m_timers);

    m_session.session_window = m_window;
    m_session.status_window = m_window;
    m_session.settings = m_settings;
    m_session.driver_module = GetModuleHandleA(nullptr);
    m_session.timer_mux = m_timers;
    m_session.strings = m_strings;
    m_session.report_mode = 0;  // errors come to standard error, not as message boxes
    m_session.terminal = &m_terminal;

    if (ComCreateHandle(&m_session, 0, &m_com) != kComOk) return Fail("cannot create the port");
    m_session.com_handle = m_com;
    m_loop = CLoopCreateHandle(&m_session, split ? 0 : 1);
    if (!m_loop) return Fail("cannot create the data loop");
    m_session.cloop_handle = m_loop;
    if (cnctCreateHandle(&m_connection, &m_session, split ? 1 : 0) != CNCT_OK)
        return Fail("cannot create the connection");
    m_session.cnct_handle = m_connection;

    if (m_settings) {
        ComReadSysFile(m_com);
        CLoopReadSysFile(m_loop);
        cnctReadSystemFile(m_connection);
    }
    CLoopInitialize(m_loop);
    if (split) {
        // The port is linked first and its result checked; the loop is synchronised only after the
        // port server has taken the port.
        const uint16_t linked = ComStartWudge(m_com);
        if (linked != kComOk)
            return Fail("the port server does not take the port (" + std::to_string(linked) + ")");
        CLoopSyncWudge(m_loop);
    }
    return true;
}

// Binds device, driver and destination in that order, and the first step that is refused ends the
// call with its message. m_modem is left as it is, false in a new session, so that
// AskDeviceForOutcome goes on asking the network device for its state.
bool HostSession::UseTelnet(const std::string& destination) {
    const uint16_t device = ComSetDeviceFromFile(m_com, kNetworkDevice);
    if (device != kComOk)
        return Fail(std::string("the network device ") + kNetworkDevice + " cannot be used (" +
                    std::to_string(device) + ")");
    const uint16_t driver = cnctSetDeviceModule(m_connection, kTelnetDevice, kTelnetDriver);
    if (driver != CNCT_OK)
        return Fail(std::string("the Telnet driver cannot be used (") + std::to_string(driver) + ")");
    if (cnctSetDestination(m_connection, destination.c_str()) != CNCT_OK)
        return Fail("the destination " + destination + " is not taken");
    // The port server's copy of the connection gets the same driver and destination.
    if (m_split && cnctLaunchWudge(m_connection) != CNCT_OK)
        return Fail("the port server does not take the driver");
    return true;
}

bool HostSession::UseModem(const std::string& port, const std::string& number) {
    const uint16_t device = ComSetDeviceFromFile(m_com, kSerialDevice);
    if (device != kComOk)
        return Fail(std::string("the serial device ") + kSerialDevice + " cannot be used (" +
                    std::to_string(device) + ")");
    if (ComSetPortName(m_com, port.c_str()) != kComOk) return Fail("the port " + port + " is not taken");
    // The modem is the first one the driver lists.
    char modem[CNCT_NAME_SIZE] = {};
    // The library is loaded here just to ask for the modem's name and is freed again before the
    // driver is bound. If it cannot be loaded or lacks the function, the name stays empty and the
    // check below reports it.
    if (const HMODULE driver = LoadLibraryA(kModemDriverFile)) {
        const auto list = reinterpret_cast<CNCTDRV_ENUM_DEVICE_NAMES>(
            reinterpret_cast<void*>(GetProcAddress(driver, "cnctdrvEnumDeviceNames")));
        // A call that failed may still have written to the buffer, so the name is emptied.
        if (list && list(0, modem, sizeof modem) != CNCT_OK) modem[0] = '\0';
        FreeLibrary(driver);
    }
    if (!modem[0]) return Fail("no modem is configured");
    const uint16_t driver = cnctSetDeviceModule(m_connection, modem, kModemDriver);
    if (driver != CNCT_OK) return Fail("the modem driver cannot be used (" + std::to_string(driver) + ")");
    if (!number.empty() && cnctSetDestination(m_connection, number.c_str()) != CNCT_OK)
        return Fail("the number " + number + " is not taken");
    if (m_split && cnctLaunchWudge(m_connection) != CNCT_OK)
        return Fail("the port server does not take the driver");
    // From here on the driver's notices tell how the call goes, and AskDeviceForOutcome returns at
    // once.
    m_modem = true;
    return true;
}

bool HostSession::UseSessionDevice() {
    char module[CNCT_NAME_SIZE] = {};
    cnctQueryModuleName(m_connection, module, sizeof module);
    if (!module[0]) return Fail("the session file names no connection device");
    if (m_split && cnctLaunchWudge(m_connection) != CNCT_OK)
        return Fail("the port server does not take the driver");
    // Only the Telnet driver leaves it to the host to learn from the device how the connection is.
    m_modem = _stricmp(module, kTelnetDriver) != 0 && _stricmp(module, "LKXWWS.DLL") != 0;
    return true;
}

// True means only that the attempt has begun. The outcome comes later, through a notice or the
// poll started here, and m_connect_pending stays set until a connected notice or a reported
// failure clears it.
bool HostSession::Connect(bool answer) {
    const uint32_t flags = answer ? CNCT_CONNECT_ANSWER : 0;
    const uint16_t result = cnctConnectSpecial(m_connection, flags, nullptr);
    if (result != CNCT_OK) return Fail("no connection could be made (" + std::to_string(result) + ")");
    m_connect_pending = true;
    // A second Connect replaces the running timer, because window and id are the same, so there is
    // never more than one poll.
    SetTimer(m_window, kPollTimerId, kPollMs, nullptr);
    // Say where, so that a mistyped host or port shows at once.
    char destination[kDestinationSize] = {};
    cnctQueryDestination(m_connection, destination, sizeof destination);
    const std::string where = destination[0] ? std::string(answer ? " at " : " to ") + destination : "";
    Status((answer ? "waiting for a call" : "connecting") + where);
    return true;
}

// Serves the session on the calling thread. When until_disconnect is false, neither the end of a
// connection nor a released port calls Stop, so the session stays open for another connect.
void HostSession::Run(bool until_disconnect) {
    m_until_disconnect = until_disconnect;
    // Cleared here so that a Stop from an earlier run does not end this one at once.
    m_stopped = false;
    if (!m_split) {
        CLoop(m_loop);
    } else {
        // The data loop runs in the port server; here only the messages are served.
        while (!m_stopped && IsWindow(m_window)) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT);
            if (!DoYield(0)) break;
        }
    }
    Flush();
}

void HostSession::ForwardStandardInput() {
    const HANDLE thread = CreateThread(nullptr, 0, ReadInput, m_window, 0, nullptr);
    // Closing the handle does not end the thread. It runs on until the input ends or the window
    // takes no more messages.
    if (thread) CloseHandle(thread);
}

// Ends both forms of Run: the flag stops the message loop of a split session, and the control call
// stops the data loop that CLoop runs.
void HostSession::Stop() {
    m_stopped = true;
    KillTimer(m_window, kPollTimerId);
    CLoopControl(m_loop, 1, CLOOP_CONTROL_STOP);
}

void HostSession::Display(uint16_t character) {
    // Only the low byte is kept: 0x0141 goes out as 0x41.
    const char byte = static_cast<char>(character);
    m_output.push_back(byte);
    if (m_output.size() >= kOutputChunk) Flush();
    if (!m_waiter) return;
    m_recent.push_back(byte);
    // Only the last 1024 bytes are kept, so a text must fit into them to be found.
    if (m_recent.size() > kRecentKept) m_recent.erase(0, m_recent.size() - kRecentKept);
    for (size_t i = 0; i < m_waiter->texts.size(); ++i) {
        const std::string& text = m_waiter->texts[i];
        // Looking after every byte finds a text even when it arrives in pieces. With the texts
        // "login:" and "password:", the second is answered as 2, because counting starts at 1 and
        // 0 stands for a timeout. If two texts end at the same byte, the earlier in the list wins.
        // The return is needed because FinishWait has emptied m_waiter, which the loop must not
        // touch again.
        if (!text.empty() && m_recent.ends_with(text)) return FinishWait(static_cast<std::int16_t>(i + 1));
    }
}

void HostSession::Flush() {
    if (m_output.empty()) return;
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    size_t at = 0;
    while (at < m_output.size()) {
        DWORD written = 0;
        if (!WriteFile(out, m_output.data() + at, static_cast<DWORD>(m_output.size() - at), &written,
                       nullptr) ||
            written == 0)
            break;
        // A write may take only part of the data: if 100 of 150 bytes went out, the next round
        // offers the remaining 50.
        at += written;
    }
    // Cleared even after a failed write, so bytes that the output does not take are dropped and do
    // not pile up.
    m_output.clear();
}

void HostSession::SendChar(uint16_t character) {
    ComSendChar(m_com, static_cast<char>(character));
}

// Compares what the device reports with the status the connection handle holds and acts when the
// two differ. Notices, the status line message and the poll timer all lead here, so calls come
// often and mostly find nothing new; m_connect_pending keeps a failure from being reported twice.
void HostSession::AskDeviceForOutcome() {
    if (m_modem) return;
    uint16_t status = 0;
    if (cnctQueryStatus(m_connection, &status) != CNCT_OK) return;
    char answer[16] = {};
    // Stays -1 when neither query is answered, and then nothing is changed.
    int reported = -1;
    // The size passed is one less than the buffer's, so that the last byte stays zero and ends the
    // text.
    if (ComDriverSpecial(m_com, kOutcomeQuery, answer, sizeof answer - 1) == kComOk) {
        reported = std::atoi(answer);
    } else {
        // Whatever the failed query left behind must not be read as a carrier answer.
        std::memset(answer, 0, sizeof answer);
        if (ComDriverSpecial(m_com, kCarrierQuery, answer, sizeof answer - 1) == kComOk && answer[0])
            // Without carrier the device may still be calling: only a lost carrier counts.
            reported = answer[0] == '1'                  ? CNCT_STATUS_CONNECTED
                       : status == CNCT_STATUS_CONNECTED ? kOutcomeNone
                                                         : kOutcomeUnderway;
    }
    if (reported < 0 || reported == kOutcomeUnderway) return;
    if (reported == CNCT_STATUS_CONNECTED) {
        // Set only on the change; otherwise the poll would set it again five times a second.
        if (status != CNCT_STATUS_CONNECTED) cnctSetStatus(m_connection, CNCT_STATUS_CONNECTED);
    } else if (reported == kStatusNotResolved) {
        if (!m_connect_pending) return;
        m_connect_pending = false;
        Status("the host name could not be resolved");
        cnctSetStatus(m_connection, kStatusNotResolved);
    } else if (reported == kOutcomeNone && m_connect_pending && status != CNCT_STATUS_CONNECTED) {
        // Cleared before the disconnect, so that a notice coming in during that call does not
        // report the refusal again.
        m_connect_pending = false;
        Status("the connection was refused");
        cnctDisconnect(m_connection, 0);
    } else if (reported == kOutcomeNone && status == CNCT_STATUS_CONNECTED) {
        // What the peer sent before it hung up is shown first; the device tells when its
        // receive side has run dry.
        if (m_com->receive_buffer && m_com->receive_buffer->dataSize() > 0) return;
        // In a split session the ring is the port server's: its data loop tells when it ran dry.
        if (m_split && !m_receive_idle) return;
        // The returns above only put this off: the next poll or receive-idle notice asks again,
        // and the disconnect follows once the data is through.
        cnctDisconnect(m_connection, 0);
    }
}

void HostSession::OnNotice(uint32_t code) {
    switch (code) {
        case kConnected:
            cnctKillCallbackDlg(m_connection);
            // Never reset, so that after the run a connection that ended can be told from one that
            // never came about.
            m_ever_connected = true;
            m_connect_pending = false;
            Status("connected");
            // The driver holds the receiving until the host is ready for it.
            CLoopRcvControl(m_loop, 0, CLOOP_RCV_COUNTED);
            CLoopControl(m_loop, 1, CLOOP_CONTROL_OUTPUT_ENABLE);
            break;
        case kConnectAccepted: Status("the port server took the connect"); break;
        case kAwaitingCallback:
            Status("waiting for the call back");
            cnctWaitForCallbackDlg(m_connection);
            break;
        case kDisconnected:
            Status("the connection has ended");
            if (m_until_disconnect) Stop();
            break;
        case kPortReleased:
            // A port released before any connection was up means that the attempt failed. Once
            // there has been one, ending the run is left to kDisconnected.
            if (!m_ever_connected) {
                if (m_error.empty()) m_error = "no connection could be made";
                if (m_until_disconnect) Stop();
            }
            break;
        case kDataReceived:
        case kDeviceNotice:
        case kReceiveIdle:
        case kPortClosed:
            // Updated before the question below is asked, because in a split session the answer
            // depends on it. The device notice and the port-closed notice leave the flag alone.
            if (code == kDataReceived || code == kReceiveIdle) m_receive_idle = code == kReceiveIdle;
            AskDeviceForOutcome();
            break;
    }
}

LRESULT HostSession::OnMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_NOTIFYCLIENTEX:
            // A message for the modem's connect window, which lives in this process.
            if (static_cast<uint32_t>(wparam) == kConnectWindow) {
                cnctProcessCnctDlgMsg(m_connection, static_cast<uint32_t>(lparam));
                return 0;
            }
            OnNotice(static_cast<uint32_t>(wparam));
            return 0;
        case WM_NOTIFYCLIENT:
        case WM_NOTIFYCLIENTNOWEX:
            // WM_NOTIFYCLIENT carries the code in the upper half of lparam, the other message in
            // wparam. An lparam of 0x753A0000 gives 0x753A, which is 30010, kConnected.
            OnNotice(message == WM_NOTIFYCLIENT ? static_cast<uint32_t>(lparam) >> 16
                                                : static_cast<uint32_t>(wparam));
            return 0;
        case CNCT_STATUS_LINE_MESSAGE: AskDeviceForOutcome(); return 0;
        case WM_TIMER:
            if (wparam == kTimerMuxId && m_timers) TimerMuxProc(m_timers);
            if (wparam == kWaitTimerId) FinishWait(0);
            if (wparam == kPollTimerId) AskDeviceForOutcome();
            return 0;
        case kInputMessage: {
            // Takes over the chunk that ReadInput allocated, so it is freed on leaving this case
            // even if something throws.
            std::unique_ptr<std::string> chunk(reinterpret_cast<std::string*>(lparam));
            if (chunk) CLoopSend(m_loop, chunk->data(), static_cast<uint32_t>(chunk->size()), 0);
            return 0;
        }
        case WM_DEFERREDREPORT: {
            // A report that the port server could not show while it served a request; like every
            // error of this terminal it goes to standard error.
            uint16_t style = 0;
            std::string text;
            if (lk::TakeDeferredReport(lparam, &style, &text)) Status(text);
            return 0;
        }
        case WM_COPYDATA: {
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
            // Data is taken only in a split session, from the port server's window and with the
            // expected tag. FALSE tells the sender that it was not taken.
            if (!m_split || reinterpret_cast<HWND>(wparam) != m_server || !data || data->dwData != kShownData)
                return FALSE;
            const auto* bytes = static_cast<const uint8_t*>(data->lpData);
            // The sender's memory is valid only while this message is handled, so the bytes are
            // copied into the output buffer now.
            for (DWORD i = 0; i < data->cbData; ++i) Display(bytes[i]);
            Flush();
            return TRUE;
        }
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

// A missing handle or a failed query counts as idle, so callers need no error case of their own.
std::int16_t HostSession::ConnectionStatus() const {
    uint16_t status = 0;
    if (!m_connection || cnctQueryStatus(m_connection, &status) != CNCT_OK) return CNCT_STATUS_IDLE;
    return static_cast<std::int16_t>(status);
}

bool HostSession::ConnectSession(std::int64_t) {
    return Connect(false);
}

bool HostSession::ConnectTo(std::int64_t, std::string_view destination) {
    return UseTelnet(std::string(destination)) && Connect(false);
}

bool HostSession::Disconnect() {
    return cnctDisconnect(m_connection, 0) == CNCT_OK;
}

bool HostSession::SendText(std::string_view text) {
    // There is nobody to type to before a connection is up.
    if (ConnectionStatus() != CNCT_STATUS_CONNECTED) return false;
    return CLoopSend(m_loop, text.data(), static_cast<uint32_t>(text.size()), 0) == CLOOP_DONE;
}

// Starts a wait and returns at once; the callback comes later with the number of the text that
// arrived or with 0 after the timeout. Only one wait can run at a time. False means that nothing
// was started and the callback will not be called.
bool HostSession::WaitForText(const std::vector<std::string>& texts, std::int64_t timeout_ms,
                              std::function<void(std::int16_t)> done) {
    if (m_waiter || texts.empty() || timeout_ms < 0) return false;
    if (ConnectionStatus() != CNCT_STATUS_CONNECTED) return false;
    m_waiter = std::make_unique<Waiter>();
    m_waiter->texts = texts;
    m_waiter->done = std::move(done);
    // Only text that arrives after this call counts.
    m_recent.clear();
    // SetTimer takes at most 0x7FFFFFFF ms, a little under 25 days, so a longer time is cut to
    // that before the cast could lose its upper bits.
    const UINT wait = timeout_ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<UINT>(timeout_ms);
    m_waiter->timer = SetTimer(m_window, kWaitTimerId, wait, nullptr);
    return true;
}

void HostSession::FinishWait(std::int16_t which) {
    // A timer message that was already queued can still arrive after the text was found, and then
    // there is nothing left to finish.
    if (!m_waiter) return;
    // Moved out before the callback runs, so that the callback may start the next wait:
    // WaitForText refuses while m_waiter is set.
    std::unique_ptr<Waiter> waiter = std::move(m_waiter);
    // Must come before the callback, because a wait started there uses the same timer id and would
    // lose its timer.
    KillTimer(m_window, kWaitTimerId);
    if (waiter->done) waiter->done(which);
}

}  // namespace linkora
