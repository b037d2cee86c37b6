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
// Any other class or operation gives 10. The window closes itself on WM_CLOSE.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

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
        case WM_DESTROY: PostQuitMessage(0); return 0;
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
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    return 0;
}
