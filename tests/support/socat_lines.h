// Real lines for the device tests, made by socat: a pseudo-terminal pair whose one end the serial
// device opens while the test holds the other, and a TCP relay in front of a listener of the test.
// socat runs as a Unix program started from Wine and also ends by its own idle time-out.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>

#include "loopback_peer.h"
#include "process_start.h"

namespace lktest {

// A program started for a test, ended with it.
class ChildProcess {
public:
    explicit ChildProcess(const std::string& command) {
        if (StartProcess(command, &m_info) && m_info.hThread) CloseHandle(m_info.hThread);
    }
    ~ChildProcess() {
        if (!m_info.hProcess) return;
        TerminateProcess(m_info.hProcess, 1);
        WaitForSingleObject(m_info.hProcess, 5000);
        CloseHandle(m_info.hProcess);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

private:
    PROCESS_INFORMATION m_info{};
};

// socat with the idle time-out after which it ends by itself.
inline std::string SocatCommand(int idleSeconds) {
    return "Z:\\usr\\bin\\socat -T " + std::to_string(idleSeconds) + " ";
}

// The Wine name of a Unix path.
inline std::string WindowsPath(const std::string& unixPath) {
    std::string path = "Z:" + unixPath;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// A pseudo-terminal pair: the near end is the device's port, the far end the test's.
class PtyPair {
public:
    // A pair whose ends are not there within ten seconds is said so, and socat is started once more
    // under new names.
    PtyPair(const char* tag, int idleSeconds) {
        for (int attempt = 1; attempt <= 2; ++attempt) {
            // Tests run side by side, each in a Wine of its own whose process ids repeat.
            LARGE_INTEGER now;
            QueryPerformanceCounter(&now);
            const std::string base =
                "/tmp/" + std::string(tag) + std::to_string(now.QuadPart) + "_" + std::to_string(s_count++);
            m_near = base + "a";
            m_far = base + "b";
            m_socat =
                std::make_unique<ChildProcess>(SocatCommand(idleSeconds) + "pty,raw,echo=0,link=" + m_near +
                                               " pty,raw,echo=0,link=" + m_far);
            for (int i = 0; i < 1000; ++i) {
                if (Exists(NearPort()) && Exists(FarPort())) return;
                Sleep(10);
            }
            std::fprintf(stderr, "socat made no pseudo-terminal pair at %s in 10 s%s\n", base.c_str(),
                         attempt == 1 ? "; starting it once more" : "");
            std::fflush(stderr);
        }
    }
    std::string NearPort() const { return WindowsPath(m_near); }
    std::string FarPort() const { return WindowsPath(m_far); }

    // Opens an end as a raw line of 8 data bits without parity or flow control.
    static HANDLE OpenPort(const std::string& port, COMMTIMEOUTS timeouts, DWORD flags = 0) {
        HANDLE h = CreateFileA(("\\\\.\\" + port).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, flags, nullptr);
        if (h == INVALID_HANDLE_VALUE) return h;
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        GetCommState(h, &dcb);
        dcb.fBinary = TRUE;
        dcb.fOutX = dcb.fInX = FALSE;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        SetCommState(h, &dcb);
        SetCommTimeouts(h, &timeouts);
        return h;
    }

private:
    // Wine gives no attributes for a device, only an invalid-parameter error; a name that is not
    // there gives a not-found error.
    static bool Exists(const std::string& path) {
        if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
        const DWORD error = GetLastError();
        return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
    }
    static inline int s_count = 0;
    std::string m_near, m_far;
    std::unique_ptr<ChildProcess> m_socat;
};

// A listening socket on a free loopback port; the caller needs Winsock started.
inline SOCKET ListenOnLoopback(uint16_t* port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(s, 1);
    int length = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
    *port = ntohs(a.sin_port);
    return s;
}

// socat listening on relayPort of the loopback and passing each connection on to farPort.
inline std::unique_ptr<ChildProcess> StartTcpRelay(uint16_t relayPort, uint16_t farPort, int idleSeconds) {
    return std::make_unique<ChildProcess>(
        SocatCommand(idleSeconds) + "TCP-LISTEN:" + std::to_string(relayPort) +
        ",bind=127.0.0.1,reuseaddr TCP:127.0.0.1:" + std::to_string(farPort));
}

}  // namespace lktest
