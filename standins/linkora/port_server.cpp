// The second process of a split session: it holds the server-side port, data-loop and connection
// handles of the one session of the terminal that started it, serves that terminal's requests,
// runs the data loop, and hands what the loop shows to the terminal's session window.
#include "port_server.h"

#include <cstring>
#include <string>

#include "lk_cloop.h"
#include "lk_cnct.h"
#include "lk_com.h"
#include "lk_server_host.h"
#include "lkutil.h"

namespace linkora {
namespace {

constexpr char kWindowClass[] = "LinkoraPortServer";
constexpr char kRuntimeModule[] = "LKUTIL.dll";
constexpr UINT_PTR kTimerMuxId = 1;
constexpr size_t kShownChunk = 16 * 1024;

class PortServer {
public:
    explicit PortServer(HWND client) : m_client(client) {
        m_terminal = {Send, Display, Flush, Quiet, Column, this};
    }
    ~PortServer() {
        FlushShown();
        if (m_connection) cnctDestroyHandle(&m_connection);
        if (m_loop) CLoopDestroyHandle(&m_loop);
        if (m_com) ComDestroyHandle(&m_com);
        if (m_session.server_link) lk::DestroyServerLink(&m_link);
        if (m_timers) TimerMuxDestroy(&m_timers);
        if (m_strings) strldDestroy(&m_strings);
        if (m_watch) UnregisterWaitEx(m_watch, INVALID_HANDLE_VALUE);
        if (m_terminal_process) CloseHandle(m_terminal_process);
        if (m_window) DestroyWindow(m_window);
    }

    int Run() {
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = kWindowClass;
        RegisterClassA(&wc);
        m_window =
            CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, this);
        if (!m_window || !IsWindow(m_client)) return 1;
        PostMessageA(m_client, kPortServerReady, reinterpret_cast<WPARAM>(m_window), 0);
        WatchTerminal();
        // Requests are served as they come; the loop runs once the session's handles exist.
        MSG msg;
        while (!m_loop && IsWindow(m_client)) {
            if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 500, QS_ALLINPUT) == WAIT_TIMEOUT) continue;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_QUIT) return 0;
                DispatchMessageA(&msg);
            }
        }
        if (m_loop) CLoop(m_loop);
        return 0;
    }

private:
    // The data loop may wait a minute between messages; the end of the terminal's process ends it
    // at once.
    void WatchTerminal() {
        DWORD process = 0;
        if (!GetWindowThreadProcessId(m_client, &process) || !process) return;
        m_terminal_process = OpenProcess(SYNCHRONIZE, FALSE, process);
        if (m_terminal_process)
            RegisterWaitForSingleObject(&m_watch, m_terminal_process, TerminalEnded, m_window, INFINITE,
                                        WT_EXECUTEONLYONCE);
    }
    static void CALLBACK TerminalEnded(void* window, BOOLEAN) {
        PostMessageA(static_cast<HWND>(window), WM_QUIT, 0, 0);
    }

    static PortServer* Of(LOOP_TERMINAL* t) { return static_cast<PortServer*>(t->user); }
    static void LKAPI Send(LOOP_TERMINAL* t, uint16_t c, uint32_t) {
        ComSendChar(Of(t)->m_com, static_cast<char>(c));
    }
    static void LKAPI Display(LOOP_TERMINAL* t, uint16_t c) {
        Of(t)->m_shown.push_back(static_cast<char>(c));
        if (Of(t)->m_shown.size() >= kShownChunk) Of(t)->FlushShown();
    }
    static void LKAPI Flush(LOOP_TERMINAL* t) { Of(t)->FlushShown(); }
    static void LKAPI Quiet(LOOP_TERMINAL*) {}
    static void LKAPI Column(LOOP_TERMINAL*, int32_t* column) {
        if (column) *column = 0;
    }

    void FlushShown() {
        if (m_shown.empty() || !IsWindow(m_client)) return m_shown.clear();
        COPYDATASTRUCT data{kShownData, static_cast<DWORD>(m_shown.size()), m_shown.data()};
        SendMessageA(m_client, WM_COPYDATA, reinterpret_cast<WPARAM>(m_window),
                     reinterpret_cast<LPARAM>(&data));
        m_shown.clear();
    }

    bool CreateSession() {
        if (m_loop) return true;
        m_session.session_window = m_client;  // notices go straight to the terminal
        m_session.status_window = m_client;
        m_session.driver_module = GetModuleHandleA(nullptr);
        strldCreate(&m_strings, GetModuleHandleA(kRuntimeModule));
        TimerMuxCreate(m_window, kTimerMuxId, &m_timers);
        m_session.timer_mux = m_timers;
        m_session.strings = m_strings;
        m_session.report_mode = 0;
        m_session.terminal = &m_terminal;
        // The link back to the terminal: a report that cannot be shown while a request is served
        // here goes to the terminal's session window.
        if (!m_session.server_link) {
            if (!lk::CreateServerLink(&m_link, &m_session, m_client)) {
                lk::DestroyServerLink(&m_link);
                return false;
            }
            m_session.server_link = &m_link;
        }
        if (ComCreateWudgeHandle(&m_session, 0, &m_com) != kComOk) return false;
        m_session.com_handle = m_com;
        if (cnctCreateHandle(&m_connection, &m_session, 0) != CNCT_OK) return false;
        m_session.cnct_handle = m_connection;
        CLOOP_HANDLE* loop = CLoopCreateHandle(&m_session, 1);
        if (!loop) return false;
        m_session.cloop_handle = loop;
        CLoopInitialize(loop);
        m_loop = loop;
        return true;
    }

    LRESULT Serve(void* data, uint32_t size) {
        if (size < 8 || !CreateSession()) return SERVER_RESULT_NO_BLOCK;
        uint32_t request_class = 0;
        std::memcpy(&request_class, data, sizeof request_class);
        switch (request_class) {
            case SERVER_CLASS_COM: return ComCallFunc(&m_session, data);
            case SERVER_CLASS_CONNECTION: return cnctCallFunc(m_connection, data);
            case SERVER_CLASS_LOOP: return CLoopCallFunc(&m_session, data);
            default: return SERVER_RESULT_NO_BLOCK;
        }
    }

    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        try {
            if (message == WM_NCCREATE)
                SetWindowLongPtrA(
                    window, GWLP_USERDATA,
                    reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lparam)->lpCreateParams));
            auto* self = reinterpret_cast<PortServer*>(GetWindowLongPtrA(window, GWLP_USERDATA));
            if (self) {
                switch (message) {
                    case WM_SERVERREQUEST:
                        // Only the terminal that started this server is served.
                        if (reinterpret_cast<HWND>(wparam) != self->m_client) return SERVER_RESULT_NO_BLOCK;
                        return lk::ServeRequest(
                            lparam, [&](void* data, uint32_t size) { return self->Serve(data, size); });
                    case WM_TIMER:
                        if (wparam == kTimerMuxId && self->m_timers) TimerMuxProc(self->m_timers);
                        return 0;
                }
            }
        } catch (...) {
            return SERVER_RESULT_NO_BLOCK;
        }
        return DefWindowProcA(window, message, wparam, lparam);
    }

    HWND m_client;
    HWND m_window = nullptr;
    HANDLE m_terminal_process = nullptr;
    HANDLE m_watch = nullptr;
    SESSION_RECORD m_session{};
    SERVER_LINK m_link{};
    LOOP_TERMINAL m_terminal{};
    STRLD_HANDLE m_strings = nullptr;
    TIMER_MUX m_timers = nullptr;
    COM_HANDLE m_com = nullptr;
    CLOOP_HANDLE* m_loop = nullptr;
    CNCT_HANDLE m_connection = nullptr;
    std::string m_shown;
};

}  // namespace

int RunPortServer(HWND client) {
    PortServer server(client);
    return server.Run();
}

}  // namespace linkora
