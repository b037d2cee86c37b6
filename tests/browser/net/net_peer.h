// Starts the sharing peer and waits for it with a time limit.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "../../support/process_start.h"

namespace nettest {

class CPeer {
public:
    explicit CPeer(const std::string& arguments) {
        m_started = lktest::StartProcess(
            "\"" + std::string(LK_PEER_DIR) + "\\net_share_peer.exe\" " + arguments, &m_info);
    }
    ~CPeer() {
        if (!m_started) return;
        if (WaitForSingleObject(m_info.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(m_info.hProcess, 1);
        WaitForSingleObject(m_info.hProcess, 10000);
        CloseHandle(m_info.hThread);
        CloseHandle(m_info.hProcess);
    }
    CPeer(const CPeer&) = delete;
    CPeer& operator=(const CPeer&) = delete;

    bool Started() const { return m_started; }
    // The exit code, or -1 when the peer did not end in time.
    int Wait(DWORD milliseconds = 60000) {
        if (!m_started || WaitForSingleObject(m_info.hProcess, milliseconds) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        GetExitCodeProcess(m_info.hProcess, &code);
        return static_cast<int>(code);
    }
    void Kill() {
        TerminateProcess(m_info.hProcess, 9);
        WaitForSingleObject(m_info.hProcess, 10000);
    }

private:
    PROCESS_INFORMATION m_info{};
    bool m_started = false;
};

// Starts a peer that takes the named mutex, and answers once it holds it.
inline std::unique_ptr<CPeer> StartHolder(const std::string& mutex) {
    const std::string eventName = "lk_net_ready_" + std::to_string(GetCurrentProcessId());
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
    auto holder = std::make_unique<CPeer>("hold " + mutex + " " + eventName);
    const bool held = holder->Started() && WaitForSingleObject(ready, 30000) == WAIT_OBJECT_0;
    CloseHandle(ready);
    return held ? std::move(holder) : nullptr;
}

}  // namespace nettest
