// Notices to the session window, and the message pump used while the run time waits.
#include <windows.h>

#include "lkutil.h"

namespace {

// A local session has no server link; its notices carry 0 in place of the server window.
WPARAM ServerWindowOf(const SESSION_RECORD* session) {
    return session->server_link ? reinterpret_cast<WPARAM>(session->server_link->server_window) : 0;
}

LPARAM Packed(uint32_t code, uint32_t value) {
    return static_cast<LPARAM>(static_cast<uint32_t>((code & 0xFFFF) << 16 | (value & 0xFFFF)));
}

}  // namespace

extern "C" {

BOOL LKAPI NotifyClient(SESSION_RECORD* session, uint32_t code, uint32_t value) {
    if (!session) return FALSE;
    return PostMessageA(session->session_window, WM_NOTIFYCLIENT, ServerWindowOf(session),
                        Packed(code, value));
}

LRESULT LKAPI NotifyClientNow(SESSION_RECORD* session, uint32_t code, uint32_t value) {
    if (!session) return 0;
    return SendMessageA(session->session_window, WM_NOTIFYCLIENT, ServerWindowOf(session),
                        Packed(code, value));
}

BOOL LKAPI NotifyClientEx(SESSION_RECORD* session, uint32_t code, uint32_t data) {
    if (!session) return FALSE;
    return PostMessageA(session->session_window, WM_NOTIFYCLIENTEX, code & 0xFFFF, static_cast<LPARAM>(data));
}

LRESULT LKAPI NotifyClientNowEx(SESSION_RECORD* session, uint32_t code, uint32_t data) {
    if (!session) return 0;
    return SendMessageA(session->session_window, WM_NOTIFYCLIENTNOWEX, code & 0xFFFF,
                        static_cast<LPARAM>(data));
}

int LKAPI DoYield(uint32_t) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) return 0;
        DispatchMessageA(&msg);
    }
    return 1;
}

int LKAPI msleep(uint32_t milliseconds) {
    Sleep(milliseconds);
    return DoYield(0);
}

}  // extern "C"
