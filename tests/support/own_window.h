// Finding a window of this process that the code under test shows, and acting on it from a
// thread of its own, as a user would while that code waits in the window's loop.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <thread>

namespace lktest {

// The first visible top-level window of this process with the class name, or null.
inline HWND FindOwnTopWindow(const char* class_name) {
    struct Search {
        DWORD pid;
        const char* class_name;
        HWND found;
    } search{GetCurrentProcessId(), class_name, nullptr};
    EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            char cls[32];
            GetClassNameA(w, cls, sizeof cls);
            if (pid == s->pid && std::string(cls) == s->class_name && IsWindowVisible(w)) {
                s->found = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A thread that waits up to ten seconds for such a window and, once it has had a moment to lay
// itself out, hands it to act; act is not called when none comes.
inline std::thread ActOnOwnWindow(const char* class_name, std::function<void(HWND)> act) {
    return std::thread([class_name, act = std::move(act)] {
        for (int i = 0; i < 400; ++i) {
            if (HWND window = FindOwnTopWindow(class_name)) {
                Sleep(100);
                act(window);
                return;
            }
            Sleep(25);
        }
    });
}

}  // namespace lktest
