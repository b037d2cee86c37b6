// A scripted port server: one window, named on the command line, that serves request messages.
// Operations of the test class 9:
//   1 echo: the data bytes at offset 8 (length in the u16 at 8+0) are written back reversed
//   2 notify: sends WM_NOTIFYCLIENT (code 30036) to the client window during the request
//   3 slow: waits 300 ms before answering
//   4 result: returns the first data word (offset 10) as the result
//   5 gather: holds the request, serving others meanwhile, until three gather requests are
//     inside the server at once; then 0, or 10 when that has not happened within 20 s
//   6 die: the server process ends in the middle of the request
// Connection requests (class 3) go through the run time's checks to a connection whose record
// has one member that may travel, 8 bytes at position 4.
// Comm-port requests (class 2) go to the Com handle of the server's session, a server copy made
// at start.
// Data-loop requests (class 4) go to the loop of the server's session, which pumps the server's
// messages; what it sends goes to the session's port. Upload progress meant for a window of the
// client is relayed: the loop posts it to this window, which hands the block on as WM_COPYDATA.
// Any other class or operation gives 10. The window closes itself on WM_CLOSE.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <dde.h>

#include "lk_cloop.h"
#include "lk_cnct_requests.h"
#include "lk_com.h"
#include "lk_com_requests.h"
#include "lk_server_host.h"

namespace {

constexpr uint32_t kTestClass = 9;
constexpr uint32_t kReceiveIdle = 30036;
constexpr int kGatherCount = 3;
constexpr DWORD kGatherWaitMs = 20000;

constexpr uint32_t kConnectionClass = 3;
const lk::CnctField kConnectionFields[] = {{4, 8}};
uint8_t g_connection_record[32] = {};

lk::CnctServerOps ConnectionOps() {
    lk::CnctServerOps ops{};
    ops.fields = kConnectionFields;
    ops.field_count = 1;
    ops.read_field = [](void* c, uint16_t at, uint16_t n, void* out) {
        std::memcpy(out, static_cast<uint8_t*>(c) + at, n);
    };
    ops.write_field = [](void* c, uint16_t at, uint16_t n, const void* in) {
        std::memcpy(static_cast<uint8_t*>(c) + at, in, n);
    };
    return ops;
}
const lk::CnctServerOps g_connection_ops = ConnectionOps();

SESSION_RECORD g_server_session{};

// The data loop of the server's session.
constexpr UINT_PTR kLoopTimerId = 5;
constexpr size_t kLoopWindowAt = 32;
constexpr uint32_t kLoopOpTextDisplay = 11;
SERVER_LINK g_loop_link{};
LOOP_TERMINAL g_terminal{};
HWND g_window = nullptr;
HWND g_progress_target = nullptr;
bool g_quit = false;

void LKAPI TerminalSend(LOOP_TERMINAL*, uint16_t c, uint32_t) {
    ComSendChar(static_cast<COM_HANDLE>(g_server_session.com_handle), static_cast<char>(c));
}
void LKAPI TerminalNothing(LOOP_TERMINAL*) {}
void LKAPI TerminalShow(LOOP_TERMINAL*, uint16_t) {}
void LKAPI TerminalColumn(LOOP_TERMINAL*, int32_t* column) {
    *column = 0;
}

// A progress window of another process gets its blocks through this window.
void RedirectProgress(uint8_t* block) {
    uint32_t op, window;
    std::memcpy(&op, block + 4, 4);
    std::memcpy(&window, block + kLoopWindowAt, 4);
    if (op != kLoopOpTextDisplay || !window) return;
    g_progress_target = reinterpret_cast<HWND>(static_cast<uintptr_t>(window));
    const uint32_t relay = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g_window));
    std::memcpy(block + kLoopWindowAt, &relay, 4);
}

void RelayProgress(LPARAM lparam) {
    UINT_PTR low = 0, high = 0;
    UnpackDDElParam(WM_DDE_DATA, lparam, &low, &high);
    FreeDDElParam(WM_DDE_DATA, lparam);
    HGLOBAL block = reinterpret_cast<HGLOBAL>(low);
    if (void* data = GlobalLock(block)) {
        COPYDATASTRUCT copy{WM_DDE_DATA | (high << 16), static_cast<DWORD>(GlobalSize(block)), data};
        DWORD_PTR ignored = 0;
        SendMessageTimeoutA(g_progress_target, WM_COPYDATA, reinterpret_cast<WPARAM>(g_window),
                            reinterpret_cast<LPARAM>(&copy), SMTO_NORMAL, 5000, &ignored);
        GlobalUnlock(block);
    }
    if (high == 1) GlobalFree(block);  // the final post hands the block over
}

int g_gathering = 0;
bool g_gathered = false;

uint32_t U32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Waits for the other gather requests; requests sent meanwhile are served inside this one.
LRESULT Gather() {
    if (++g_gathering >= kGatherCount) g_gathered = true;
    const ULONGLONG start = GetTickCount64();
    while (!g_gathered && GetTickCount64() - start < kGatherWaitMs) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_SENDMESSAGE);
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    --g_gathering;
    const bool gathered = g_gathered;
    if (g_gathering == 0) g_gathered = false;
    return gathered ? 0 : SERVER_RESULT_NO_BLOCK;
}

LRESULT Serve(HWND client, void* data, uint32_t size) {
    auto* block = static_cast<uint8_t*>(data);
    if (size >= 4 && U32(block) == kConnectionClass)
        return lk::ServeConnectionRequest(&g_connection_ops, g_connection_record, data, size);
    if (size >= lk::kComRequestSize && U32(block) == lk::kComRequestClass) {
        g_server_session.session_window = client;
        return ComCallFunc(&g_server_session, data);
    }
    if (size >= CLOOP_REQUEST_SIZE && U32(block) == 4) {
        RedirectProgress(block);
        return CLoopCallFunc(&g_server_session, data);
    }
    if (size < 12 || U32(block) != kTestClass) return SERVER_RESULT_NO_BLOCK;
    switch (U32(block + 4)) {
        case 1: {
            const uint16_t length = U16(block + 8);
            if (length > size - 10) return SERVER_RESULT_NO_BLOCK;
            std::reverse(block + 10, block + 10 + length);
            return 0;
        }
        case 2: SendMessageA(client, WM_NOTIFYCLIENT, 0, static_cast<LPARAM>(kReceiveIdle << 16)); return 0;
        case 3: Sleep(300); return 0;
        case 4: return U16(block + 10) | 0x70000;  // only the low 16 bits count
        case 5: return Gather();
        case 6: ExitProcess(4);
        default: return SERVER_RESULT_NO_BLOCK;
    }
}

LRESULT CALLBACK ServerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_SERVERREQUEST:
            return lk::ServeRequest(lparam, [&](void* data, uint32_t size) {
                return Serve(reinterpret_cast<HWND>(wparam), data, size);
            });
        case WM_TIMER:
            if (wparam == kLoopTimerId) TimerMuxProc(g_server_session.timer_mux);
            return 0;
        case WM_DDE_DATA: RelayProgress(lparam); return 0;
        case WM_DESTROY:
            g_quit = true;
            PostQuitMessage(0);
            return 0;
        default: return DefWindowProcA(window, message, wparam, lparam);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    WNDCLASSA wc{};
    wc.lpfnWndProc = ServerProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "LkPortServer";
    RegisterClassA(&wc);
    HWND window = CreateWindowA("LkPortServer", argv[1], WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                wc.hInstance, nullptr);
    if (!window) return 3;
    COM_HANDLE com = nullptr;
    if (ComCreateWudgeHandle(&g_server_session, 0, &com) != 0) return 4;
    g_server_session.com_handle = com;

    g_window = window;
    g_loop_link.server_window = window;  // the loop runs while this window lives
    g_server_session.server_link = &g_loop_link;
    g_terminal = {TerminalSend, TerminalShow, TerminalNothing, TerminalNothing, TerminalColumn, nullptr};
    g_server_session.terminal = &g_terminal;
    TimerMuxCreate(window, kLoopTimerId, &g_server_session.timer_mux);
    CLOOP_HANDLE* loop = CLoopCreateHandle(&g_server_session, 1);
    if (!loop) return 5;
    g_server_session.cloop_handle = loop;
    while (!g_quit && IsWindow(window)) {
        CLoopControl(loop, 0, CLOOP_CONTROL_STOP);
        CLoop(loop);
    }
    CLoopDestroyHandle(&loop);
    TimerMuxDestroy(&g_server_session.timer_mux);
    return 0;
}
