// LINKORA.exe for end-to-end tests: a copy of the program and its libraries in a folder of the
// test's own, and the running program with its three standard streams in the test's hands.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>

#include "process_start.h"
#include "temp_dir.h"

namespace lktest {

constexpr auto kTerminalLimit = std::chrono::seconds(30);

// Polls done every 50 ms until it holds (true) or the seconds have passed (false).
inline bool WaitUntil(const std::function<bool()>& done, int seconds = 30) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        Sleep(50);
    }
    return true;
}

inline std::string LowerText(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Closes a window of the terminal program and gives its process five seconds to end, then ends it.
inline void CloseProgramWindow(HWND window) {
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    const HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, id);
    PostMessageA(window, WM_CLOSE, 0, 0);
    if (process) {
        if (WaitForSingleObject(process, 5000) != WAIT_OBJECT_0) TerminateProcess(process, 1);
        CloseHandle(process);
    }
}

// A copy of the terminal program and its libraries in a folder of the test's own.
class Installation {
public:
    Installation(std::initializer_list<const char*> files = {"LINKORA.exe", "LKUTIL.dll", "LKXWWS.dll",
                                                             "LKCWTCP.dll", "lkmutili.dll", "LKSF.dll",
                                                             "LK_AUTO.dll"}) {
        for (const char* file : files)
            m_ok &= CopyFileA((std::string(LK_BIN_DIR) + "\\" + file).c_str(), (m_dir / file).c_str(),
                              FALSE) != 0;
    }
    bool Ok() const { return m_ok; }
    std::string Program() const { return m_dir / "LINKORA.exe"; }
    const lktest::TempDir& Dir() const { return m_dir; }

private:
    lktest::TempDir m_dir;
    bool m_ok = true;
};

// LINKORA.exe with its three standard streams in our hands.
class Terminal {
public:
    Terminal(const std::string& program, const std::string& arguments) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE in_read, out_write, err_write;
        CreatePipe(&in_read, &m_in, &inherit, 0);
        CreatePipe(&m_out, &out_write, &inherit, 0);
        CreatePipe(&m_err, &err_write, &inherit, 0);
        SetHandleInformation(m_in, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(m_out, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(m_err, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in_read;
        startup.hStdOutput = out_write;
        startup.hStdError = err_write;
        PROCESS_INFORMATION process{};
        if (StartProcess("\"" + program + "\" " + arguments, &process, {&startup, true})) {
            CloseHandle(process.hThread);
            m_process = process.hProcess;
        }
        CloseHandle(in_read);
        CloseHandle(out_write);
        CloseHandle(err_write);
        m_out_reader = std::thread([this] { Drain(m_out, m_stdout, m_out_done); });
        m_err_reader = std::thread([this] { Drain(m_err, m_stderr, m_err_done); });
    }
    ~Terminal() {
        if (m_process) {
            if (WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT) TerminateProcess(m_process, 99);
            WaitForSingleObject(m_process, 5000);
            CloseHandle(m_process);
        }
        CloseInput();
        m_out_reader.join();
        m_err_reader.join();
        CloseHandle(m_out);
        CloseHandle(m_err);
        CloseHandle(m_out_done);
        CloseHandle(m_err_done);
    }

    bool Started() const { return m_process != nullptr; }
    DWORD Id() const { return m_process ? GetProcessId(m_process) : 0; }
    void Type(const std::string& text) {
        DWORD written = 0;
        WriteFile(m_in, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
    void CloseInput() {
        if (m_in) CloseHandle(m_in);
        m_in = nullptr;
    }
    // Waits until standard output holds text (compared without case).
    bool WaitForOutput(const std::string& text) {
        const auto limit = std::chrono::steady_clock::now() + kTerminalLimit;
        while (std::chrono::steady_clock::now() < limit) {
            if (LowerText(Output()).find(LowerText(text)) != std::string::npos) return true;
            Sleep(50);
        }
        return false;
    }
    bool WaitForErrors(const std::string& text) {
        const auto limit = std::chrono::steady_clock::now() + kTerminalLimit;
        while (std::chrono::steady_clock::now() < limit) {
            if (Errors().find(text) != std::string::npos) return true;
            Sleep(50);
        }
        return false;
    }
    // The exit code, or -1 when the program did not end in time. What the program wrote last is
    // read from its pipes by then, unless a process it started still holds them.
    int ExitCode() {
        if (!m_process || WaitForSingleObject(m_process, 30000) != WAIT_OBJECT_0) return -1;
        const HANDLE drained[] = {m_out_done, m_err_done};
        WaitForMultipleObjects(2, drained, TRUE, kDrainGraceMs);
        DWORD code = 0;
        GetExitCodeProcess(m_process, &code);
        return static_cast<int>(code);
    }
    std::string Output() {
        std::lock_guard lock(m_mutex);
        return m_stdout;
    }
    std::string Errors() {
        std::lock_guard lock(m_mutex);
        return m_stderr;
    }

private:
    static constexpr DWORD kDrainGraceMs = 5000;

    void Drain(HANDLE pipe, std::string& into, HANDLE done) {
        char buffer[4096];
        DWORD read = 0;
        while (ReadFile(pipe, buffer, sizeof buffer, &read, nullptr) && read > 0) {
            std::lock_guard lock(m_mutex);
            into.append(buffer, read);
        }
        SetEvent(done);
    }

    HANDLE m_process = nullptr;
    HANDLE m_in = nullptr, m_out = nullptr, m_err = nullptr;
    HANDLE m_out_done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE m_err_done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::mutex m_mutex;
    std::string m_stdout, m_stderr;
    std::thread m_out_reader, m_err_reader;
};

}  // namespace lktest
