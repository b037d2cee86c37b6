// Finds the dialog that this process shows, reads what it shows, and presses one of its buttons
// from a thread of its own, as a user would while the code under test waits in the dialog.
#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <thread>

#include "own_window.h"

namespace lktest {

struct Shown {
    HWND dialog = nullptr;
    std::string caption;
    std::map<int, std::string> buttons;  // visible buttons: control id -> text
    std::map<int, RECT> places;
    std::string countdown;
    long client_left = 0, client_right = 0;  // in screen coordinates
};

inline HWND FindOwnDialog() {
    return FindOwnTopWindow("#32770");
}

inline Shown Read(HWND dialog) {
    Shown s;
    s.dialog = dialog;
    char text[256];
    GetWindowTextA(dialog, text, sizeof text);
    s.caption = text;
    RECT client;
    GetClientRect(dialog, &client);
    POINT corner{0, 0};
    ClientToScreen(dialog, &corner);
    s.client_left = corner.x;
    s.client_right = corner.x + client.right;
    EnumChildWindows(
        dialog,
        [](HWND c, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Shown*>(p);
            char cls[32], t[256];
            GetClassNameA(c, cls, sizeof cls);
            GetWindowTextA(c, t, sizeof t);
            const int id = GetDlgCtrlID(c);
            if (std::string(cls) == "Button" && IsWindowVisible(c)) {
                s->buttons[id] = t;
                RECT r;
                GetWindowRect(c, &r);
                s->places[id] = r;
            }
            if (id == 1677) s->countdown = t;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&s));
    return s;
}

// Waits for the dialog, lets check look at it, then presses the button that check returns (0: none).
class Watcher {
public:
    explicit Watcher(std::function<int(const Shown&)> check) {
        m_thread = ActOnOwnWindow("#32770", [this, check](HWND d) {
            m_shown = Read(d);
            const int press = check(m_shown);
            if (press) PostMessageA(d, WM_COMMAND, static_cast<WPARAM>(press), 0);
        });
    }
    ~Watcher() { m_thread.join(); }
    const Shown& Seen() {
        m_thread.join();
        m_thread = std::thread([] {});
        return m_shown;
    }

private:
    std::thread m_thread;
    Shown m_shown;
};

}  // namespace lktest
