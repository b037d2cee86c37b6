// The library's entry point, its instance, and small window and GUID utilities.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <direct.h>
#include <io.h>
#include <string>
#include <sys/stat.h>
#include <sys/utime.h>

#include "lk_timer.h"
#include "lkutil.h"
#include "module_state.h"

namespace {

// Keeps the module's instance handle and builds small services on it: the timer platform, string
// loading, and thin wrappers over run-time, window and GUID calls. DllMain stores the handle at
// process attach, and ThisModule, OwnStrings and GetIniResourceHInst depend on that having
// happened. LoadText looks in a session's string cache first and falls back to the library's own
// strings.
HINSTANCE g_instance = nullptr;

// The real clock and window timer behind the timer multiplexer.
class WindowTimers final : public lk::TimerPlatform {
public:
    // The tick count wraps to zero after about 49.7 days, so times must be compared by unsigned
    // 32-bit difference.
    uint32_t Now() override { return GetTickCount(); }
    bool SetWindowTimer(void* window, uint32_t id, uint16_t interval_ms) override {
        // Without a timer procedure the ticks arrive as WM_TIMER messages, so the window's thread
        // has to run a message loop.
        return SetTimer(static_cast<HWND>(window), id, interval_ms, nullptr) != 0;
    }
    void KillWindowTimer(void* window, uint32_t id) override { KillTimer(static_cast<HWND>(window), id); }
};

WindowTimers g_timers;

constexpr GUID kZeroGuid{};
constexpr int kGuidChars = 38;

}  // namespace

namespace lk {

HINSTANCE ThisModule() {
    return g_instance;
}

// The cache is created once, on the first call rather than at attach. If creation leaves the
// handle null, that null is kept for later calls too.
STRLD_HANDLE OwnStrings() {
    static STRLD_HANDLE strings = [] {
        STRLD_HANDLE h = nullptr;
        strldCreate(&h, g_instance);
        return h;
    }();
    return strings;
}

std::string LoadText(const SESSION_RECORD* session, uint32_t id) {
    // Any thread may report, and a fetch can reuse the ring slot that another thread is still
    // copying from; fetch and copy therefore happen under one lock.
    static std::mutex* lock = new std::mutex;
    // The mutex is allocated and not freed, so it can still be locked while static objects are
    // being destroyed at exit.
    const std::lock_guard<std::mutex> hold(*lock);
    STRLD_HANDLE cache = session && session->strings ? session->strings : OwnStrings();
    const char* text = strldGet(cache, id);
    // An empty text counts as missing. The second lookup is skipped when the first one already
    // used the library's own strings.
    if ((!text || !*text) && cache != OwnStrings()) text = strldGet(OwnStrings(), id);
    // The copy is finished before the lock is released, so the caller's string does not depend on
    // the cache.
    return text ? std::string(text) : std::string();
}

}  // namespace lk

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            g_instance = instance;
            lk::SetTimerPlatform(&g_timers);
            lk::RegisterMeterClass(instance);
            break;
        case DLL_PROCESS_DETACH: lk::UnregisterMeterClass(instance); break;
        default: break;
    }
    return TRUE;
}

HINSTANCE LKAPI GetIniResourceHInst(void) {
    return g_instance;
}

int LKAPI far_chdir(const char* path) {
    return _chdir(path);
}
int LKAPI far_unlink(const char* path) {
    return _unlink(path);
}
int LKAPI far_rename(const char* old_name, const char* new_name) {
    return std::rename(old_name, new_name);
}
// Stored times keep 32 bits.
int32_t LKAPI far_time(int32_t* out) {
    const auto now = static_cast<int32_t>(std::time(nullptr));
    if (out) *out = now;
    return now;
}
int LKAPI far_stat(const char* path, void* status) {
    return _stat(path, static_cast<struct _stat*>(status));
}
int LKAPI far_chmod(const char* path, int mode) {
    return _chmod(path, mode);
}
int LKAPI far_utime(const char* path, void* times) {
    return _utime(path, static_cast<struct _utimbuf*>(times));
}
int32_t LKAPI far_filetime(const char* path) {
    // A result of 0 covers a null path and a failed query alike.
    struct _stat status {};
    if (!path || _stat(path, &status) != 0) return 0;
    return static_cast<int32_t>(status.st_mtime);
}

void LKAPI CenterWindowOnWindow(HWND window, HWND other) {
    RECT self{}, over{};
    if (!GetWindowRect(window, &self) || !GetWindowRect(other, &over)) return;
    // Half the width difference is added to the left edge: a window 200 wide over one from 100 to
    // 500 lands at 100 + (400 - 200) / 2 = 200. A wider window gives a negative difference and
    // sticks out on both sides.
    int x = over.left + ((over.right - over.left) - (self.right - self.left)) / 2;
    int y = over.top + ((over.bottom - over.top) - (self.bottom - self.top)) / 2;
    // GetParent names a popup's owner too; only a child window is placed in its parent's terms.
    const bool child = (GetWindowLongPtrA(window, GWL_STYLE) & WS_CHILD) != 0;
    if (child && GetParent(window) == other) {
        POINT p{x, y};
        ScreenToClient(other, &p);
        x = p.x;
        y = p.y;
    }
    // The flags make the call ignore the zero size and the null insert-after window; only the
    // position changes.
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void LKAPI SetDlgItemIcon(HWND dialog, int control, HICON icon) {
    SendDlgItemMessageA(dialog, control, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
}

// GetParent also follows the owner of a popup, so the climb leads from an owned dialog to its
// owner's topmost window. Null gives null.
HWND LKAPI HLPGetFrameHwnd(HWND window) {
    HWND at = window;
    while (at) {
        HWND up = GetParent(at);
        if (!up) break;
        at = up;
    }
    return at;
}

const GUID* LKAPI GetZeroGuid(void) {
    return &kZeroGuid;
}

int LKAPI CreateGuid(GUID* out) {
    return out && SUCCEEDED(CoCreateGuid(out)) ? 1 : 0;
}

int LKAPI StrFromGuid(const GUID* guid, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    // The text has 32 hex digits, 4 hyphens and 2 braces, so 39 bytes are needed with the zero. A
    // smaller buffer gets an empty string, not a cut GUID.
    if (!guid || size < kGuidChars + 1) {
        buffer[0] = '\0';
        return 0;
    }
    std::snprintf(buffer, static_cast<size_t>(size), "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(guid->Data1), guid->Data2, guid->Data3, guid->Data4[0],
                  guid->Data4[1], guid->Data4[2], guid->Data4[3], guid->Data4[4], guid->Data4[5],
                  guid->Data4[6], guid->Data4[7]);
    return kGuidChars;
}

}  // extern "C"
