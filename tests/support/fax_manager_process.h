// The stand-in fax manager of the peers folder (fax_manager.exe), in a process of its own for one
// test: its "Status" item answers `status` until it is told "GoIdle", then `after`.
#pragma once

#include <windows.h>

#include <string>

#include "process_start.h"

#include "scripted_device.h"

namespace lktest {

class FaxManagerProcess {
public:
    FaxManagerProcess(const std::string& status, const std::string& after) {
        m_title = "fax manager " + std::to_string(GetCurrentProcessId()) + " " + std::to_string(s_count++);
        std::string line = "\"" + PeerPath("fax_manager.exe") + "\" \"" + status + "\" \"" + after + "\" \"" +
                           m_title + "\"";
        if (!StartProcess(line, &m_info)) return;
        CloseHandle(m_info.hThread);
        // Its window appears once the DDE service is registered.
        for (int i = 0; i < 400 && !m_window; ++i) {
            m_window = FindWindowA("STATIC", m_title.c_str());
            if (!m_window) Sleep(25);
        }
    }
    ~FaxManagerProcess() {
        if (!m_info.hProcess) return;
        if (m_window) PostMessageA(m_window, WM_USER, 0, 0);
        if (WaitForSingleObject(m_info.hProcess, 5000) != WAIT_OBJECT_0) TerminateProcess(m_info.hProcess, 1);
        CloseHandle(m_info.hProcess);
    }
    FaxManagerProcess(const FaxManagerProcess&) = delete;
    FaxManagerProcess& operator=(const FaxManagerProcess&) = delete;
    bool Ready() const { return m_window != nullptr; }

private:
    static inline int s_count = 0;
    std::string m_title;
    PROCESS_INFORMATION m_info{};
    HWND m_window = nullptr;
};

}  // namespace lktest
