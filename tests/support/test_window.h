// A top-level window of a class of the test's own, for a test that needs messages to land
// somewhere: a session window, a server's window, a frame that records what reaches it.
#pragma once

#include <windows.h>

namespace lktest {

// A window of the class, which is registered with the procedure the first time it is asked for
// (a class registered before stays as it was); null when the class or the window cannot be made.
inline HWND MakeTestWindow(const char* class_name, WNDPROC procedure, DWORD style = WS_OVERLAPPED,
                           int width = 10, int height = 10) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = procedure;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = class_name;
    if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return nullptr;
    return CreateWindowExA(0, class_name, "", style, 0, 0, width, height, nullptr, nullptr, wc.hInstance,
                           nullptr);
}

}  // namespace lktest
