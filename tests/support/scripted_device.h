// The comm-port tests' scripted device (peers/LKCWTEST.DLL) and a session around a Com handle.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "lk_com.h"

namespace lktest {

// Lets a test play the device behind a comm port and watch the notices that come back.
// ScriptedDevice loads a library from the peers folder and scripts it through its exports;
// Loaded() has to hold before that, because the calls go through the looked-up pointers unchecked.
// NoticeWindow gathers notice codes, and posted ones arrive only while its thread pumps messages.
// ComSession ties such a window to a session record and a Com handle.
inline std::string PeerPath(const char* name) {
    return std::string(LK_PEER_DIR) + "\\" + name;
}

// The test exports of the scripted device; the library stays loaded while this object lives.
class ScriptedDevice {
public:
    explicit ScriptedDevice(const char* file = "LKCWTEST.DLL") : m_path(PeerPath(file)) {
        m_library = LoadLibraryA(m_path.c_str());
        if (!m_library) return;
        m_set = reinterpret_cast<SetFn>(reinterpret_cast<void*>(GetProcAddress(m_library, "TestDeviceSet")));
        m_get = reinterpret_cast<GetFn>(reinterpret_cast<void*>(GetProcAddress(m_library, "TestDeviceGet")));
        m_receive = reinterpret_cast<ReceiveFn>(
            reinterpret_cast<void*>(GetProcAddress(m_library, "TestDeviceReceive")));
        m_take = reinterpret_cast<TakeFn>(
            reinterpret_cast<void*>(GetProcAddress(m_library, "TestDeviceTakeSent")));
        m_reset =
            reinterpret_cast<ResetFn>(reinterpret_cast<void*>(GetProcAddress(m_library, "TestDeviceReset")));
        // A process holds one copy of a library however often it is loaded, so this object may
        // join one already in use; the reset runs then too.
        if (m_reset) m_reset();
    }
    ~ScriptedDevice() {
        if (m_library) FreeLibrary(m_library);
    }
    ScriptedDevice(const ScriptedDevice&) = delete;
    ScriptedDevice& operator=(const ScriptedDevice&) = delete;

    bool Loaded() const { return m_set && m_get && m_receive && m_take && m_reset; }
    const std::string& Path() const { return m_path; }
    void Set(const char* key, int value) const { m_set(key, value); }
    int Get(const char* key) const { return m_get(key); }
    bool Receive(const std::string& bytes) const {
        // The export reports success as 0, which becomes true here.
        return m_receive(bytes.data(), static_cast<int>(bytes.size())) == 0;
    }
    std::string TakeSent() const {
        std::string all;
        char chunk[4096];
        // The export is offered 4096 bytes a call and asked again until it returns zero or less.
        // The length comes from n, so zero bytes in the data are kept.
        for (int n; (n = m_take(chunk, sizeof chunk)) > 0;) all.append(chunk, n);
        return all;
    }

private:
    using SetFn = void(__stdcall*)(const char*, int);
    using GetFn = int(__stdcall*)(const char*);
    using ReceiveFn = int(__stdcall*)(const char*, int);
    using TakeFn = int(__stdcall*)(char*, int);
    using ResetFn = void(__stdcall*)();
    std::string m_path;
    HMODULE m_library = nullptr;
    SetFn m_set = nullptr;
    GetFn m_get = nullptr;
    ReceiveFn m_receive = nullptr;
    TakeFn m_take = nullptr;
    ResetFn m_reset = nullptr;
};

// A session window that records the codes of the client notices it is sent or posted.
class NoticeWindow {
public:
    NoticeWindow() {
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "LkComNotices";
        // Fails for a second NoticeWindow in the process, as the class exists by then; its window
        // is still made from the first registration, which has the same Proc.
        RegisterClassA(&wc);
        m_window = CreateWindowA("LkComNotices", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                 wc.hInstance, nullptr);
        // Messages sent during CreateWindowA come before this, so Proc has to cope with a null
        // pointer. The window keeps this object's address, which rules out copying.
        SetWindowLongPtrA(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~NoticeWindow() { DestroyWindow(m_window); }
    NoticeWindow(const NoticeWindow&) = delete;
    NoticeWindow& operator=(const NoticeWindow&) = delete;

    HWND Get() const { return m_window; }
    // Delivers what was posted, then the count of notices with this code.
    int Count(uint32_t code) {
        Pump();
        int n = 0;
        for (uint32_t c : m_codes) n += c == code;
        return n;
    }
    std::vector<uint32_t> Codes() {
        Pump();
        return m_codes;
    }
    void Clear() {
        Pump();
        m_codes.clear();
    }
    // Pumps until count notices of code arrived or the time is up.
    bool WaitFor(uint32_t code, int count, DWORD ms = 10000) {
        const DWORD start = GetTickCount();
        // The count covers everything since the last Clear(), so earlier notices of the same code
        // satisfy the wait too.
        while (Count(code) < count) {
            // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
            // it gives 32 ms.
            if (GetTickCount() - start > ms) return false;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
        return true;
    }
    static void Pump() {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }

private:
    static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
        auto* self = reinterpret_cast<NoticeWindow*>(GetWindowLongPtrA(w, GWLP_USERDATA));
        // The code is the high word: an lParam of 0x00030001 records 3.
        if (self && m == WM_NOTIFYCLIENT) self->m_codes.push_back(HIWORD(lp));
        return DefWindowProcA(w, m, wp, lp);
    }
    HWND m_window = nullptr;
    std::vector<uint32_t> m_codes;
};

// A session of its own with a Com handle; reports are off.
class ComSession {
public:
    ComSession() {
        m_session.session_window = m_notices.Get();
        m_session.report_mode = 0;
        ComCreateHandle(&m_session, 0, &m_com);
        m_session.com_handle = m_com;
    }
    // The handle goes first, while the window and the session record it was created with still
    // exist; members are destroyed after this body.
    ~ComSession() { ComDestroyHandle(&m_com); }
    ComSession(const ComSession&) = delete;
    ComSession& operator=(const ComSession&) = delete;

    COM_HANDLE Com() const { return m_com; }
    SESSION_RECORD* Session() { return &m_session; }
    NoticeWindow& Notices() { return m_notices; }

private:
    NoticeWindow m_notices;
    SESSION_RECORD m_session{};
    COM_HANDLE m_com = nullptr;
};

}  // namespace lktest
