// The real web.exe as a test sees it: started with arguments, driven by commands and input, its
// windows and dialogs read and answered, its registry values and pixels taken.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "process_start.h"
#include "window_shot.h"

namespace lktest {

// Polls a condition until it holds or the time runs out.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

inline std::string WindowText(HWND window) {
    char text[1024] = {};
    DWORD_PTR length = 0;
    // WM_GETTEXT crosses processes; a hung window must not hang the test.
    if (!::SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                               SMTO_ABORTIFHUNG, 5000, &length)) {
        return {};
    }
    return std::string(text, std::min<size_t>(length, sizeof text - 1));
}

inline std::string ClassName(HWND window) {
    char name[128] = {};
    ::GetClassNameA(window, name, sizeof name);
    return name;
}

// Registry values of the browser, as a user's key holds them.
class BrowserRegistry {
public:
    static std::string ProductPath() { return "Software\\Vorlane\\Wavefarer\\CurrentVersion"; }
    static std::string AppPath() { return ProductPath() + "\\web"; }

    static std::optional<DWORD> GetInt(const std::string& path, const char* name) {
        HKEY key = nullptr;
        if (::RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return std::nullopt;
        DWORD type = 0, value = 0, size = sizeof value;
        const LONG rc = ::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
        ::RegCloseKey(key);
        if (rc != ERROR_SUCCESS || type != REG_DWORD) return std::nullopt;
        return value;
    }
    static std::optional<std::string> GetString(const std::string& path, const char* name) {
        HKEY key = nullptr;
        if (::RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return std::nullopt;
        char text[2048] = {};
        DWORD type = 0, size = sizeof text - 1;
        const LONG rc = ::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
        ::RegCloseKey(key);
        if (rc != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
        return std::string(text);
    }
    static void SetInt(const std::string& path, const char* name, DWORD value) {
        HKEY key = nullptr;
        ::RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
        ::RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        ::RegCloseKey(key);
    }
    static void SetString(const std::string& path, const char* name, const std::string& text) {
        HKEY key = nullptr;
        ::RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
        ::RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                         static_cast<DWORD>(text.size() + 1));
        ::RegCloseKey(key);
    }
};

// Tells Wine, in the test's own prefix, that no window manager looks after the windows of the
// programs started from now on. By default Wine leaves top-level windows to one, and with none
// running it waits 2 s for it each time such a window is hidden: closing a dialog or the browser
// then takes seconds, more under load. The test's own windows, made before, keep the default.
inline void StartProgramsWithoutWindowManager() {
    HKEY key = nullptr;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\X11 Driver", 0, nullptr, 0, KEY_WRITE, nullptr,
                          &key, nullptr) != ERROR_SUCCESS)
        return;
    constexpr char kNo[] = "N";
    ::RegSetValueExA(key, "Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>(kNo), sizeof kNo);
    ::RegCloseKey(key);
}

class BrowserProcess {
public:
    BrowserProcess() = default;
    ~BrowserProcess() { Kill(); }
    BrowserProcess(const BrowserProcess&) = delete;
    BrowserProcess& operator=(const BrowserProcess&) = delete;

    // Starts web.exe from the build's program folder with the given command-line arguments.
    bool Start(const std::string& arguments = "",
               const std::string& program = std::string(LK_BIN_DIR) + "\\web.exe") {
        const std::string command = "\"" + program + "\"" + (arguments.empty() ? "" : " " + arguments);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_SHOWNORMAL;
        const std::string folder = program.substr(0, program.find_last_of('\\'));
        return StartProcess(command, &m_process, {&startup, false, folder.c_str()});
    }

    DWORD ProcessId() const { return m_process.dwProcessId; }
    bool Running() const {
        return m_process.hProcess && ::WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT;
    }
    std::optional<DWORD> WaitForExit(int timeoutMs = 15000) {
        if (!m_process.hProcess || ::WaitForSingleObject(m_process.hProcess, timeoutMs) != WAIT_OBJECT_0) {
            return std::nullopt;
        }
        DWORD code = 0;
        ::GetExitCodeProcess(m_process.hProcess, &code);
        return code;
    }
    void Kill() {
        if (m_process.hProcess) {
            if (Running()) {
                ::TerminateProcess(m_process.hProcess, 1);
                ::WaitForSingleObject(m_process.hProcess, 5000);
            }
            ::CloseHandle(m_process.hProcess);
            ::CloseHandle(m_process.hThread);
        }
        m_process = PROCESS_INFORMATION{};
    }

    // The top-level windows of the process; visible ones only unless asked otherwise.
    std::vector<HWND> TopWindows(bool visibleOnly = true) const {
        struct Search {
            DWORD process;
            bool visibleOnly;
            std::vector<HWND> found;
        } search{m_process.dwProcessId, visibleOnly, {}};
        ::EnumWindows(
            [](HWND window, LPARAM p) -> BOOL {
                auto* s = reinterpret_cast<Search*>(p);
                DWORD owner = 0;
                ::GetWindowThreadProcessId(window, &owner);
                if (owner == s->process && (!s->visibleOnly || ::IsWindowVisible(window)))
                    s->found.push_back(window);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    // The main frame: the process's visible top-level window with a menu bar.
    HWND MainWindow(int timeoutMs = 20000) {
        if (m_main && ::IsWindow(m_main)) return m_main;
        WaitFor(
            [&] {
                for (HWND window : TopWindows()) {
                    if (::GetMenu(window)) {
                        m_main = window;
                        return true;
                    }
                }
                return !Running();
            },
            timeoutMs);
        return m_main;
    }

    // A dialog of the process (class "#32770"), optionally with the given caption.
    HWND FindDialog(const std::string& caption = std::string()) const {
        for (HWND window : TopWindows()) {
            if (ClassName(window) == "#32770" && (caption.empty() || WindowText(window) == caption))
                return window;
        }
        return nullptr;
    }
    HWND WaitForDialog(const std::string& caption = std::string(), int timeoutMs = 10000) const {
        HWND dialog = nullptr;
        WaitFor([&] { return (dialog = FindDialog(caption)) != nullptr; }, timeoutMs);
        return dialog;
    }
    // The text of a dialog's static controls, joined by line breaks (for message boxes).
    static std::string DialogText(HWND dialog) {
        std::string text;
        for (HWND child = ::GetWindow(dialog, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            if (ClassName(child) == "Static") text += WindowText(child) + "\n";
        }
        return text;
    }
    // Whether a message box shows an icon beside its text.
    static bool ShowsIcon(HWND box) {
        for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            if (ClassName(child) == "Static" &&
                (::GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON && ::IsWindowVisible(child) &&
                ::SendMessageA(child, STM_GETICON, 0, 0) != 0)
                return true;
        }
        return false;
    }
    // Presses a dialog's button as a click would.
    static void PressButton(HWND dialog, int id) {
        ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
    }

    // A command as the menu sends it; posted, so that a modal dialog it opens does not block us.
    void PostCommand(UINT id) { ::PostMessageA(MainWindow(), WM_COMMAND, MAKEWPARAM(id, 0), 0); }
    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, HWND window = nullptr) {
        DWORD_PTR result = 0;
        ::SendMessageTimeoutA(window ? window : MainWindow(), message, wParam, lParam, SMTO_ABORTIFHUNG,
                              10000, &result);
        return static_cast<LRESULT>(result);
    }

    // A child of the main window (any depth) of the class, the n-th one found.
    HWND FindChild(const std::string& className, int index = 0, HWND parent = nullptr) {
        struct Search {
            std::string cls;
            int index;
            HWND found;
        } search{className, index, nullptr};
        ::EnumChildWindows(
            parent ? parent : MainWindow(),
            [](HWND child, LPARAM p) -> BOOL {
                auto* s = reinterpret_cast<Search*>(p);
                if (ClassName(child) == s->cls && s->index-- == 0) {
                    s->found = child;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }
    HWND StatusBar() { return ::GetDlgItem(MainWindow(), 0xE801); }
    std::string StatusText() { return WindowText(StatusBar()); }

    // Closes the main window, answering a save question with the given button, and waits.
    std::optional<DWORD> Close(int answer = IDNO, int timeoutMs = 15000) {
        ::PostMessageA(MainWindow(), WM_CLOSE, 0, 0);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            if (auto code = WaitForExit(50)) return code;
            if (HWND dialog = FindDialog()) PressButton(dialog, answer);
        }
        return std::nullopt;
    }

    // The window's pixels as the screen shows them, 0x00RRGGBB, row by row from the top.
    // The window is raised first: the screen is shared with whatever else runs.
    std::vector<std::uint32_t> Pixels(HWND window, int& width, int& height) {
        ::SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        ::RedrawWindow(window, nullptr, nullptr,
                       RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        Send(WM_NULL, 0, 0, window);  // the window has handled its paint once this returns
        return ScreenPixels(window, width, height);
    }

private:
    PROCESS_INFORMATION m_process{};
    HWND m_main = nullptr;
};

}  // namespace lktest
