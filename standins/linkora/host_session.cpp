#include "host_session.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace linkora {
namespace {

constexpr char kWindowClass[] = "LinkoraSession";
constexpr char kRuntimeModule[] = "LKUTIL.dll";
constexpr char kNetworkDevice[] = "LKCWTCP.DLL";
constexpr char kTelnetDevice[] = "Telnet";
constexpr char kTelnetDriver[] = "LKXWWS";

constexpr UINT kInputMessage = WM_APP + 1;
constexpr UINT_PTR kTimerMuxId = 1;
constexpr UINT_PTR kWaitTimerId = 2;
constexpr size_t kOutputChunk = 64 * 1024;
constexpr size_t kRecentKept = 1024;
constexpr DWORD kInputChunk = 4096;

// Notices of the run time that the host acts on.
enum Notice : uint32_t {
    kConnected = 30010,
    kDisconnected = 30011,
    kPortReleased = 30023,
    kDataReceived = 30029,
    kDeviceNotice = 30030,
    kReceiveIdle = 30036,
    kPortClosed = 30037,
};

// What the network device reports about its connection, in answer to kOutcomeQuery: the
// connection status as a decimal number (0 none, 2 connected, 14 the host name is unknown).
constexpr char kOutcomeQuery[] = "Query CNCT_STATUS";
constexpr char kCarrierQuery[] = "Query DCD_STATUS";
constexpr uint16_t kStatusNotResolved = 14;
constexpr int kOutcomeFailed = 15;  // refused, or lost before it was made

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
void LKAPI TerminalColumn(LOOP_TERMINAL*, int32_t* column) {
    if (column) *column = 0;
}

DWORD WINAPI ReadInput(void* parameter) {
    const auto window = static_cast<HWND>(parameter);
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    char buffer[kInputChunk];
    DWORD read = 0;
    while (ReadFile(input, buffer, sizeof buffer, &read, nullptr) && read > 0) {
        auto* chunk = new (std::nothrow) std::string(buffer, read);
        if (!chunk) break;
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
    m_terminal = {TerminalSend, TerminalDisplay, TerminalFlush, TerminalQuiet, TerminalColumn, this};
}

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
    if (m_timers) TimerMuxDestroy(&m_timers);
    if (m_strings) strldDestroy(&m_strings);
    if (m_settings) sfRelease(m_settings);
    if (m_window) DestroyWindow(m_window);
}

void HostSession::Status(const std::string& text) const {
    std::fprintf(stderr, "linkora: %s\n", text.c_str());
    std::fflush(stderr);
}

bool HostSession::Fail(std::string text) {
    m_error = std::move(text);
    return false;
}

bool HostSession::Open(const std::string& session_file) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = SessionProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kWindowClass;
    RegisterClassA(&wc);
    m_window = CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, this);
    if (!m_window) return Fail("cannot create the session window");

    if (!session_file.empty() && sfInitialize(0, 0, session_file.c_str(), &m_settings) != SFC_OK)
        return Fail("cannot open the session file " + session_file);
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
    m_loop = CLoopCreateHandle(&m_session, 1);
    if (!m_loop) return Fail("cannot create the data loop");
    m_session.cloop_handle = m_loop;
    if (cnctCreateHandle(&m_connection, &m_session, 0) != CNCT_OK)
        return Fail("cannot create the connection");
    m_session.cnct_handle = m_connection;

    if (m_settings) {
        ComReadSysFile(m_com);
        CLoopReadSysFile(m_loop);
        cnctReadSystemFile(m_connection);
    }
    CLoopInitialize(m_loop);
    return true;
}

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
    return true;
}

bool HostSession::Connect(bool answer) {
    const uint32_t flags = answer ? CNCT_CONNECT_ANSWER : 0;
    const uint16_t result = cnctConnectSpecial(m_connection, flags, nullptr);
    if (result != CNCT_OK) return Fail("no connection could be made (" + std::to_string(result) + ")");
    Status(answer ? "waiting for a call" : "connecting");
    return true;
}

void HostSession::Run(bool until_disconnect) {
    m_until_disconnect = until_disconnect;
    m_stopped = false;
    CLoop(m_loop);
    Flush();
}

void HostSession::ForwardStandardInput() {
    const HANDLE thread = CreateThread(nullptr, 0, ReadInput, m_window, 0, nullptr);
    if (thread) CloseHandle(thread);
}

void HostSession::Stop() {
    m_stopped = true;
    CLoopControl(m_loop, 1, CLOOP_CONTROL_STOP);
}

void HostSession::Display(uint16_t character) {
    const char byte = static_cast<char>(character);
    m_output.push_back(byte);
    if (m_output.size() >= kOutputChunk) Flush();
    if (!m_waiter) return;
    m_recent.push_back(byte);
    if (m_recent.size() > kRecentKept) m_recent.erase(0, m_recent.size() - kRecentKept);
    for (size_t i = 0; i < m_waiter->texts.size(); ++i) {
        const std::string& text = m_waiter->texts[i];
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
        at += written;
    }
    m_output.clear();
}

void HostSession::SendChar(uint16_t character) {
    ComSendChar(m_com, static_cast<char>(character));
}

void HostSession::AskDeviceForOutcome() {
    uint16_t status = 0;
    if (cnctQueryStatus(m_connection, &status) != CNCT_OK) return;
    char answer[16] = {};
    int reported = -1;
    if (ComDriverSpecial(m_com, kOutcomeQuery, answer, sizeof answer - 1) == kComOk) {
        reported = std::atoi(answer);
    } else {
        std::memset(answer, 0, sizeof answer);
        if (ComDriverSpecial(m_com, kCarrierQuery, answer, sizeof answer - 1) == kComOk && answer[0])
            reported = answer[0] == '1' ? CNCT_STATUS_CONNECTED : CNCT_STATUS_IDLE;
    }
    if (reported < 0 || reported == status) return;
    if (reported == CNCT_STATUS_CONNECTED) {
        cnctSetStatus(m_connection, CNCT_STATUS_CONNECTED);
    } else if (reported == kStatusNotResolved) {
        Status("the host name could not be resolved");
        cnctSetStatus(m_connection, kStatusNotResolved);
    } else if (reported == kOutcomeFailed) {
        Status("the connection was refused");
        cnctDisconnect(m_connection, 0);
    } else if (reported == CNCT_STATUS_IDLE && status == CNCT_STATUS_CONNECTED) {
        cnctDisconnect(m_connection, 0);
    }
}

void HostSession::OnNotice(uint32_t code) {
    switch (code) {
        case kConnected:
            m_ever_connected = true;
            Status("connected");
            // The driver holds the receiving until the host is ready for it.
            CLoopRcvControl(m_loop, 0, CLOOP_RCV_COUNTED);
            CLoopControl(m_loop, 1, CLOOP_CONTROL_OUTPUT_ENABLE);
            break;
        case kDisconnected:
            Status("the connection has ended");
            if (m_until_disconnect) Stop();
            break;
        case kPortReleased:
            if (!m_ever_connected) {
                if (m_error.empty()) m_error = "no connection could be made";
                if (m_until_disconnect) Stop();
            }
            break;
        case kDataReceived:
        case kDeviceNotice:
        case kReceiveIdle:
        case kPortClosed: AskDeviceForOutcome(); break;
    }
}

LRESULT HostSession::OnMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_NOTIFYCLIENT:
        case WM_NOTIFYCLIENTEX:
        case WM_NOTIFYCLIENTNOWEX:
            OnNotice(message == WM_NOTIFYCLIENT ? static_cast<uint32_t>(lparam) >> 16
                                                : static_cast<uint32_t>(wparam));
            return 0;
        case CNCT_STATUS_LINE_MESSAGE: AskDeviceForOutcome(); return 0;
        case WM_TIMER:
            if (wparam == kTimerMuxId && m_timers) TimerMuxProc(m_timers);
            if (wparam == kWaitTimerId) FinishWait(0);
            return 0;
        case kInputMessage: {
            std::unique_ptr<std::string> chunk(reinterpret_cast<std::string*>(lparam));
            if (chunk) CLoopSend(m_loop, chunk->data(), static_cast<uint32_t>(chunk->size()), 0);
            return 0;
        }
        case WM_DEFERREDREPORT: return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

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

bool HostSession::WaitForText(const std::vector<std::string>& texts, std::int64_t timeout_ms,
                              std::function<void(std::int16_t)> done) {
    if (m_waiter || texts.empty() || timeout_ms < 0) return false;
    if (ConnectionStatus() != CNCT_STATUS_CONNECTED) return false;
    m_waiter = std::make_unique<Waiter>();
    m_waiter->texts = texts;
    m_waiter->done = std::move(done);
    m_recent.clear();
    const UINT wait = timeout_ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<UINT>(timeout_ms);
    m_waiter->timer = SetTimer(m_window, kWaitTimerId, wait, nullptr);
    return true;
}

void HostSession::FinishWait(std::int16_t which) {
    if (!m_waiter) return;
    std::unique_ptr<Waiter> waiter = std::move(m_waiter);
    KillTimer(m_window, kWaitTimerId);
    if (waiter->done) waiter->done(which);
}

}  // namespace linkora
