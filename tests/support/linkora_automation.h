// The script interface of the terminal program, loaded from a test's copy of the program, for the
// few requests that the tests make of a running session.
#pragma once

#include <windows.h>

#include <cstdint>

#include "linkora_process.h"

namespace lktest {

class Automation {
public:
    explicit Automation(const Installation& copy)
        : m_library(LoadLibraryA((copy.Dir() / "LK_AUTO.dll").c_str())) {
        if (!m_library) return;
        m_initialize = reinterpret_cast<Initialize>(GetProcAddress(m_library, "ZRINITIALIZE"));
        m_terminate = reinterpret_cast<Terminate>(GetProcAddress(m_library, "ZRTERMINATE"));
        m_disconnect = reinterpret_cast<Disconnect>(GetProcAddress(m_library, "ZRDISCONNECTSESSION"));
        if (m_initialize && m_terminate && m_disconnect)
            m_handle = m_initialize(nullptr, GetModuleHandleA(nullptr), 0, "driver-test.exe");
    }
    ~Automation() {
        if (m_handle > 0) m_terminate(m_handle, 0);
        if (m_library) FreeLibrary(m_library);
    }
    bool Ok() const { return m_handle > 0; }
    int16_t DisconnectSession() const { return m_disconnect(m_handle); }

private:
    using Initialize = int32_t(__stdcall*)(HWND, HINSTANCE, int16_t, const char*);
    using Terminate = int16_t(__stdcall*)(int32_t, int16_t);
    using Disconnect = int16_t(__stdcall*)(int32_t);
    HMODULE m_library;
    Initialize m_initialize = nullptr;
    Terminate m_terminate = nullptr;
    Disconnect m_disconnect = nullptr;
    int32_t m_handle = 0;
};

}  // namespace lktest
