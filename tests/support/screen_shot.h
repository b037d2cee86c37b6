// Saves what the screen shows of a window as a PNG file when the environment names a folder for
// them (LK_SHOT_DIR), so that a person can look at the windows a test has driven. The picture is
// taken from the X server, which shows what was painted; the window may belong to any process.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <string>

#include "process_start.h"

namespace lktest {

inline std::string UnixPathOf(const std::string& windows_path) {
    using ToUnix = char*(CDECL*)(const WCHAR*);
    const auto to_unix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!to_unix) return {};
    const std::wstring wide(windows_path.begin(), windows_path.end());
    char* unix_path = to_unix(wide.c_str());
    if (!unix_path) return {};
    std::string result = unix_path;
    HeapFree(GetProcessHeap(), 0, unix_path);
    return result;
}

inline void SaveScreenShot(HWND window, const std::string& name) {
    const char* folder = std::getenv("LK_SHOT_DIR");
    RECT r{};
    if (!folder || !*folder || !GetWindowRect(window, &r)) return;
    const std::string target = UnixPathOf(std::string(folder) + "\\" + name + ".png");
    if (target.empty()) return;
    std::string command = "Z:\\usr\\bin\\import -window root -crop " + std::to_string(r.right - r.left) +
                          "x" + std::to_string(r.bottom - r.top) + "+" + std::to_string(r.left) + "+" +
                          std::to_string(r.top) + " " + target;
    StartDetached(command);
}

}  // namespace lktest
