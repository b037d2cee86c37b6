// Starting a program for a test: Windows programs of ours and of the peers folder, and programs of
// the host (socat, a shell) through Wine, for which the system gives no process handle.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

namespace lktest {

struct ProcessStart {
    const STARTUPINFOA* startup = nullptr;  // none: the defaults
    bool inheritHandles = false;
    const char* folder = nullptr;  // none: the test's own
};

// Starts the command line and fills `process`. A refusal is printed with the system's error code,
// since the test that then fails would give no reason, and the start is tried once more a second
// later: on a heavily loaded machine a start is at times refused that succeeds a moment after.
inline bool StartProcess(const std::string& command, PROCESS_INFORMATION* process,
                         const ProcessStart& how = {}) {
    STARTUPINFOA defaults{};
    defaults.cb = sizeof defaults;
    for (int attempt = 1;; ++attempt) {
        std::string line = command;  // CreateProcess may write into it
        STARTUPINFOA startup = how.startup ? *how.startup : defaults;
        *process = PROCESS_INFORMATION{};
        if (::CreateProcessA(nullptr, line.data(), nullptr, nullptr, how.inheritHandles, 0, nullptr,
                             how.folder, &startup, process))
            return true;
        const DWORD error = ::GetLastError();
        std::fprintf(stderr, "could not start %s: error %lu%s\n", command.c_str(), error,
                     attempt == 1 ? "; trying once more" : "");
        std::fflush(stderr);
        if (attempt == 2) return false;
        ::Sleep(1000);
    }
}

// The same for a program whose handles the test does not need.
inline bool StartDetached(const std::string& command) {
    PROCESS_INFORMATION process{};
    if (!StartProcess(command, &process)) return false;
    if (process.hThread) ::CloseHandle(process.hThread);
    if (process.hProcess) ::CloseHandle(process.hProcess);
    return true;
}

}  // namespace lktest
