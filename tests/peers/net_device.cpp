// A network device library for the terminal tests (LKCWNET.DLL): a TCP connection on Winsock
// with the port commands that the Telnet driver sends. "Connect" calls HOST[:PORT] (23 when no
// port is given), "Answer" waits on [HOST:]PORT for one caller, data bytes 0xFF are doubled while
// doubling is on, and "Get Ttype" answers the letter of a VT100. What became of a connect is told
// with a device notice and answered to "Query CNCT_STATUS": 0 none, 2 connected, 14 the host name
// is unknown, 15 the connection was refused or lost before it was made.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lk_com.h"

namespace {

constexpr uint16_t kVersion = 10;
constexpr unsigned short kReceiveSize = 65535;
constexpr unsigned short kRoomWanted = 16384;
constexpr char kDefaultPort[] = "23";
constexpr char kDeviceName[] = "Network test device";

enum Outcome : int { kNone = 0, kConnected = 2, kUnresolved = 14, kFailed = 15 };

struct Device {
    COM_HANDLE com = nullptr;
    CircBuffSync receive;
    SOCKET socket = INVALID_SOCKET;
    SOCKET listener = INVALID_SOCKET;
    HANDLE thread = nullptr;
    HANDLE stop = nullptr;
    std::atomic<int> outcome{kNone};
    bool doubling = true;
    bool started = false;
};

void Notify(Device* d, uint16_t code) {
    ComNotify(d->com, code, 0, 0);
}

// Splits "host:port", ":port" or "port" (answer) and "host" or "host:port" (connect).
void Split(const char* text, bool answer, std::string& host, std::string& port) {
    const std::string s = text ? text : "";
    const size_t colon = s.rfind(':');
    if (colon != std::string::npos) {
        host = s.substr(0, colon);
        port = s.substr(colon + 1);
    } else if (answer && !s.empty() && s.find_first_not_of("0123456789") == std::string::npos) {
        port = s;
    } else {
        host = s;
    }
    if (port.empty()) port = kDefaultPort;
    if (answer && host.empty()) host = "127.0.0.1";
}

void Pump(Device* d) {
    char buffer[16384];
    for (;;) {
        const int n = recv(d->socket, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        for (int at = 0; at < n;) {
            const unsigned short room = d->receive.room();
            if (room == 0) {
                void* handles[] = {d->stop};
                if (d->receive.waitRoomNotify(handles, 1) != 0) return;
                continue;
            }
            const unsigned short count = static_cast<unsigned short>(n - at < room ? n - at : room);
            d->receive.put(buffer + at, count);
            at += count;
            Notify(d, COMN_DATA);
        }
    }
    d->outcome = kNone;
    Notify(d, COMN_NOTICE);
}

struct Job {
    Device* device;
    std::string host, port;
    bool answer;
};

DWORD WINAPI Run(void* parameter) {
    Job* job = static_cast<Job*>(parameter);
    Device* d = job->device;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    if (job->answer) hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    if (getaddrinfo(job->host.c_str(), job->port.c_str(), &hints, &found) != 0 || !found) {
        d->outcome = kUnresolved;
        Notify(d, COMN_NOTICE);
        delete job;
        return 0;
    }
    SOCKET s = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    bool ok = s != INVALID_SOCKET;
    if (ok && job->answer) {
        const BOOL reuse = TRUE;
        setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse);
        ok = bind(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) == 0 && listen(s, 1) == 0;
        if (ok) {
            d->listener = s;
            s = accept(d->listener, nullptr, nullptr);
            closesocket(d->listener);
            d->listener = INVALID_SOCKET;
            ok = s != INVALID_SOCKET;
        }
    } else if (ok) {
        ok = connect(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) == 0;
    }
    freeaddrinfo(found);
    delete job;
    if (!ok) {
        if (s != INVALID_SOCKET) closesocket(s);
        d->outcome = kFailed;
        Notify(d, COMN_NOTICE);
        return 0;
    }
    const BOOL nodelay = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&nodelay), sizeof nodelay);
    d->socket = s;
    d->outcome = kConnected;
    Notify(d, COMN_NOTICE);
    Pump(d);
    return 0;
}

void Close(Device* d) {
    if (d->stop) SetEvent(d->stop);
    if (d->listener != INVALID_SOCKET) closesocket(d->listener);
    if (d->socket != INVALID_SOCKET) shutdown(d->socket, SD_BOTH);
    if (d->thread) {
        WaitForSingleObject(d->thread, 5000);
        CloseHandle(d->thread);
        d->thread = nullptr;
    }
    if (d->socket != INVALID_SOCKET) closesocket(d->socket);
    d->socket = INVALID_SOCKET;
    d->listener = INVALID_SOCKET;
    if (d->stop) ResetEvent(d->stop);
    d->outcome = kNone;
}

short Start(Device* d, const char* destination, bool answer) {
    Close(d);
    auto* job = new Job{d, {}, {}, answer};
    Split(destination, answer, job->host, job->port);
    d->thread = CreateThread(nullptr, 0, Run, job, 0, nullptr);
    if (!d->thread) {
        delete job;
        return kComDeviceFailed;
    }
    return 0;
}

void Answer(char* answer, uint16_t size, const std::string& text) {
    if (!answer || size == 0) return;
    const size_t n = text.size() < size ? text.size() : size;
    std::memcpy(answer, text.data(), n);
    if (n < size) answer[n] = '\0';
}

Device* D(DEVICE_DATA data) {
    return static_cast<Device*>(data);
}

}  // namespace

extern "C" {

short LKAPI DeviceInitialize(COM_HANDLE com, uint16_t version, DEVICE_DATA* out) {
    if (version != kVersion) return kComBadVersion;
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return kComDeviceFailed;
    auto* d = new Device;
    d->com = com;
    d->stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (d->receive.initialize(kReceiveSize) != 0 || d->receive.enableRoomNotify(kRoomWanted, 1) != 0) {
        delete d;
        return kComNoMemory;
    }
    *out = d;
    return 0;
}
short LKAPI DeviceGetInfo(uint16_t* version, char* name, uint16_t size) {
    if (version) *version = kVersion;
    if (name && size) lstrcpynA(name, kDeviceName, size);
    return 0;
}
short LKAPI DeviceClose(DEVICE_DATA data) {
    Device* d = D(data);
    Close(d);
    if (d->com && d->com->receive_buffer == &d->receive) d->com->receive_buffer = nullptr;
    CloseHandle(d->stop);
    delete d;
    WSACleanup();
    return 0;
}
short LKAPI DeviceDialog(DEVICE_DATA, int32_t) {
    return 0;
}
short LKAPI DeviceGetCommon(DEVICE_DATA, DEVICE_COMMON* common) {
    if (common) common->mask = 0;
    return 0;
}
short LKAPI DeviceSetCommon(DEVICE_DATA, DEVICE_COMMON*) {
    return 0;
}
short LKAPI DeviceGetPrivate(DEVICE_DATA, uint32_t*, uint32_t* length, void*) {
    if (length) *length = 0;
    return 0;
}
short LKAPI DeviceSetPrivate(DEVICE_DATA, uint32_t, uint32_t, const void*) {
    return 0;
}
short LKAPI DeviceCheckSysFile(DEVICE_DATA) {
    return 0;
}
short LKAPI DeviceClearSysFile(DEVICE_DATA) {
    return 1;
}
short LKAPI DeviceReadSysFile(DEVICE_DATA, SF_HANDLE) {
    return 0;
}
short LKAPI DeviceUpdateSysFile(DEVICE_DATA, SF_HANDLE) {
    return 0;
}
short LKAPI DeviceSpecial(DEVICE_DATA data, const char* command, char* answer, uint16_t size) {
    Device* d = D(data);
    const std::string c = command ? command : "";
    if (c == "Connect" || c == "Answer") return Start(d, answer, c == "Answer");
    if (c == "Disconnect") {
        Close(d);
        return 0;
    }
    if (c == "Disable DbFF" || c == "Enable DbFF") {
        d->doubling = c == "Enable DbFF";
        return 0;
    }
    if (c == "Get Ttype") {
        if (!answer || size < 4) return kComNotSupported;
        const char vt100[4] = {'o', 0, 0, 0};
        std::memcpy(answer, vt100, 4);
        return 0;
    }
    if (c == "Query CNCT_STATUS") {
        Answer(answer, size, std::to_string(d->outcome.load()));
        return 0;
    }
    if (c == "Query DCD_STATUS") {
        Answer(answer, size, d->outcome == kConnected ? "1" : "0");
        return 0;
    }
    return kComNotSupported;
}
short LKAPI PortConfigure(DEVICE_DATA) {
    return 0;
}
short LKAPI PortActivate(COM_HANDLE com, DEVICE_DATA data, const char*) {
    D(data)->com = com;
    com->receive_buffer = &D(data)->receive;
    D(data)->started = true;
    return 0;
}
short LKAPI PortDeactivate(DEVICE_DATA data) {
    Close(D(data));
    D(data)->started = false;
    return 0;
}
short LKAPI PortConnected(DEVICE_DATA data) {
    return D(data)->outcome == kConnected ? 0 : 3;
}
short LKAPI RcvRefill(DEVICE_DATA data, int16_t) {
    const short c = D(data)->receive.get();
    if (c < 0) Notify(D(data), COMN_RCV_IDLE);
    return c;
}
short LKAPI RcvClear(DEVICE_DATA data) {
    D(data)->receive.clear();
    return 0;
}
short LKAPI SndBufrSend(DEVICE_DATA data, const char* bytes, uint16_t count) {
    Device* d = D(data);
    if (d->socket == INVALID_SOCKET) return 3;
    std::string out;
    out.reserve(count * 2u);
    for (uint16_t i = 0; i < count; ++i) {
        out += bytes[i];
        if (d->doubling && static_cast<uint8_t>(bytes[i]) == 0xFF) out += bytes[i];
    }
    for (size_t at = 0; at < out.size();) {
        const int n = send(d->socket, out.data() + at, static_cast<int>(out.size() - at), 0);
        if (n <= 0) return 3;
        at += static_cast<size_t>(n);
    }
    return 0;
}
short LKAPI SndBufrIsBusy(DEVICE_DATA) {
    return 0;
}
short LKAPI SndBufrClear(DEVICE_DATA) {
    return 0;
}
short LKAPI SndBufrQuery(DEVICE_DATA, uint16_t* holds, uint32_t* value) {
    if (holds) *holds = 0;
    if (value) *value = 0;
    return 0;
}

}  // extern "C"
