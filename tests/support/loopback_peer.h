// What tests need to run a program of the host (a Python server, socat) against the program under
// test: the host's name of a path in the prefix, and a free port on the loopback interface.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "process_start.h"
#include "temp_dir.h"

namespace lktest {

// The host's path of a path in the prefix, for programs that run outside Wine.
inline std::string UnixPath(const std::string& windowsPath) {
    using ToUnix = char*(CDECL*)(LPCWSTR);
    const auto toUnix =
        reinterpret_cast<ToUnix>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name"));
    if (!toUnix) return {};
    std::wstring wide(windowsPath.begin(), windowsPath.end());
    char* unix = toUnix(wide.c_str());
    if (!unix) return {};
    std::string result = unix;
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

// A port of the loopback interface that nobody listens on; starts Winsock for the caller.
inline std::uint16_t FreeLoopbackPort() {
    WSADATA data{};
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    int size = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    closesocket(s);
    return ntohs(address.sin_port);
}

// A Python peer of the peers folder, run outside Wine for one test: `peers/SCRIPT FOLDER ARGS`,
// where FOLDER is a fresh folder of its own. Such a peer ends when its folder goes.
class PythonPeer {
public:
    PythonPeer(const std::string& script, const std::string& arguments) {
        std::string command = "/usr/bin/python3 " + std::string(LK_PEER_DIR) + "/" + script + " " +
                              UnixPath(m_dir.Path()) + (arguments.empty() ? "" : " " + arguments);
        m_started = StartDetached(command);
    }
    PythonPeer(const PythonPeer&) = delete;
    PythonPeer& operator=(const PythonPeer&) = delete;

    bool Started() const { return m_started; }
    const TempDir& Dir() const { return m_dir; }
    // Waits until the peer has made the file NAME in its folder (it makes such files whole, by
    // renaming them into place).
    bool WaitForFile(const std::string& name, DWORD milliseconds) const {
        const std::string path = m_dir / name;
        const DWORD start = GetTickCount();
        while (m_started && GetTickCount() - start < milliseconds) {
            if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
            Sleep(50);
        }
        return false;
    }

private:
    TempDir m_dir;
    bool m_started = false;
};

}  // namespace lktest
