// LKCWTCP.dll: the network device library, a TCP connection on Winsock. "Connect" reaches a host
// given as "host" or "host:port", "Answer" waits for a caller, and bytes 0xFF that are sent are
// doubled unless a Telnet command is being sent.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "host_port.h"
#include "lk_com.h"
#include "device_exports.h"
#include "port_device.h"
#include "settings_dialog.h"

namespace {

constexpr char kDeviceName[] = "TCP/IP Network";
constexpr char kShortName[] = "TCPIP";
constexpr int kSettingsItem = 30510;
constexpr uint32_t kLinkId = 2;
constexpr char kIac = static_cast<char>(0xFF);

// The connection's state as the terminal program sets it on the connection.
enum class LinkState : int { Idle = 0, Connecting = 1, Connected = 2, Unresolved = 14 };

struct NetSettings {
    char terminal_letter = 'o';
    uint8_t doubling = 1;
};

using lknet::SplitHost;

// Puts a socket that was watched through an event back to plain blocking use.
void MakeBlocking(SOCKET s) {
    WSAEventSelect(s, nullptr, 0);
    u_long non_blocking = 0;
    ioctlsocket(s, FIONBIO, &non_blocking);
}

class NetDevice final : public lkdev::PortDevice {
public:
    explicit NetDevice(COM_HANDLE com) : PortDevice(com) {
        WSADATA data;
        m_winsock = WSAStartup(MAKEWORD(2, 2), &data) == 0;
        m_cancel = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    }
    ~NetDevice() override {
        Hangup();
        Deactivate();
        if (m_cancel) CloseHandle(m_cancel);
        if (m_winsock) WSACleanup();
    }

    NetSettings settings;
    std::atomic<int> state{static_cast<int>(LinkState::Idle)};
    std::atomic<bool> doubling_now{true};

    std::vector<uint8_t> SaveSettings() const override {
        std::vector<uint8_t> image(sizeof settings);
        std::memcpy(image.data(), &settings, sizeof settings);
        return image;
    }
    bool LoadSettings(const std::vector<uint8_t>& image) override {
        if (image.size() != sizeof settings) return false;
        std::memcpy(&settings, image.data(), sizeof settings);
        return true;
    }

    short Connect(const std::string& target) {
        if (!m_open || !m_winsock) return kComBuiltIn;
        if (!m_cancel) return kComDeviceFailed;
        Hangup();
        std::string host, port;
        SplitHost(target, &host, &port);
        if (host.empty()) return kComNotFound;
        state = static_cast<int>(LinkState::Connecting);
        m_worker = std::thread([this, host, port] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* found = nullptr;
            if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found) {
                Finish(INVALID_SOCKET, LinkState::Unresolved);
                return;
            }
            SOCKET s = INVALID_SOCKET;
            for (addrinfo* a = found; a && s == INVALID_SOCKET && !Cancelled(); a = a->ai_next) {
                s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
                if (s != INVALID_SOCKET && !ConnectOrCancel(s, a)) {
                    closesocket(s);
                    s = INVALID_SOCKET;
                }
            }
            freeaddrinfo(found);
            Finish(s, s == INVALID_SOCKET ? LinkState::Idle : LinkState::Connected);
        });
        return 0;
    }

    short Answer(const std::string& where) {
        if (!m_open || !m_winsock) return kComBuiltIn;
        if (!m_cancel) return kComDeviceFailed;
        Hangup();
        std::string host, port;
        SplitHost(where, &host, &port);
        addrinfo hints{};
        // With no address given, callers come in over IPv4; a named one may be IPv6.
        hints.ai_family = host.empty() ? AF_INET : AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_PASSIVE;
        addrinfo* found = nullptr;
        if (getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
            return kComNotFound;
        SOCKET listener = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
        const bool listening = listener != INVALID_SOCKET &&
                               bind(listener, found->ai_addr, static_cast<int>(found->ai_addrlen)) == 0 &&
                               listen(listener, 1) == 0;
        freeaddrinfo(found);
        if (!listening) {
            if (listener != INVALID_SOCKET) closesocket(listener);
            return kComPortActive;
        }
        state = static_cast<int>(LinkState::Connecting);
        // From here the worker owns the listener and is the only one to close it.
        m_worker = std::thread([this, listener] {
            const SOCKET caller = AcceptOrCancel(listener);
            closesocket(listener);
            Finish(caller, caller == INVALID_SOCKET ? LinkState::Idle : LinkState::Connected);
        });
        return 0;
    }

    // Ends the connection, or the attempt to make one. A pending attempt is only told to stop:
    // its socket belongs to the worker, which closes it itself.
    void Hangup() {
        if (m_worker.joinable()) {
            SetEvent(m_cancel);
            m_worker.join();
            ResetEvent(m_cancel);
        }
        const bool was_up = state == static_cast<int>(LinkState::Connected);
        StopPump();
        CloseTransport();
        state = static_cast<int>(LinkState::Idle);
        if (was_up) RaiseCarrierEvent();
    }

    bool Up() const { return state == static_cast<int>(LinkState::Connected) && m_socket != INVALID_SOCKET; }

protected:
    // The network device opens nothing at activation: "Connect" and "Answer" do.
    short OpenTransport(const char*) override { return m_winsock ? 0 : kComDeviceFailed; }

    void CloseTransport() override {
        const SOCKET s = m_socket.exchange(INVALID_SOCKET);
        if (s == INVALID_SOCKET) return;
        shutdown(s, SD_BOTH);
        closesocket(s);
    }

    int ReadSome(char* buffer, int size) override {
        const int n = recv(m_socket, buffer, size, 0);
        if (n <= 0) {
            if (state == static_cast<int>(LinkState::Connected)) state = static_cast<int>(LinkState::Idle);
            return -1;
        }
        return n;
    }

    bool WriteAll(const char* bytes, size_t count) override {
        while (count > 0) {
            const int n = send(m_socket, bytes, static_cast<int>(count), 0);
            if (n <= 0) return false;
            bytes += n;
            count -= static_cast<size_t>(n);
        }
        return true;
    }

    void Encode(const char* bytes, size_t count, std::string* out) override {
        if (!doubling_now || !settings.doubling) {
            out->append(bytes, count);
            return;
        }
        for (size_t i = 0; i < count; ++i) {
            out->push_back(bytes[i]);
            if (bytes[i] == kIac) out->push_back(kIac);
        }
    }

private:
    bool Cancelled() const { return WaitForSingleObject(m_cancel, 0) == WAIT_OBJECT_0; }

    // Waits until the socket reports one of the events, or the attempt is called off; the
    // socket's network events, or nothing when called off.
    bool WaitForSocket(SOCKET s, WSAEVENT ready, long what, WSANETWORKEVENTS* events) {
        const HANDLE waits[] = {m_cancel, ready};
        for (;;) {
            const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
            if (woke != WAIT_OBJECT_0 + 1) return false;
            if (WSAEnumNetworkEvents(s, ready, events) != 0) return false;
            if (events->lNetworkEvents & what) return true;
        }
    }

    // Connects s to the address unless the attempt is called off first.
    bool ConnectOrCancel(SOCKET s, const addrinfo* a) {
        const WSAEVENT ready = WSACreateEvent();
        if (ready == WSA_INVALID_EVENT) return false;
        bool up = false;
        if (WSAEventSelect(s, ready, FD_CONNECT) == 0) {
            if (connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0) {
                up = true;
            } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
                WSANETWORKEVENTS events{};
                up = WaitForSocket(s, ready, FD_CONNECT, &events) && events.iErrorCode[FD_CONNECT_BIT] == 0;
            }
        }
        MakeBlocking(s);
        WSACloseEvent(ready);
        return up;
    }

    // The first caller on the listener, or INVALID_SOCKET when the attempt is called off.
    SOCKET AcceptOrCancel(SOCKET listener) {
        const WSAEVENT ready = WSACreateEvent();
        if (ready == WSA_INVALID_EVENT) return INVALID_SOCKET;
        SOCKET caller = INVALID_SOCKET;
        if (WSAEventSelect(listener, ready, FD_ACCEPT) == 0) {
            for (;;) {
                caller = accept(listener, nullptr, nullptr);
                if (caller != INVALID_SOCKET || WSAGetLastError() != WSAEWOULDBLOCK) break;
                WSANETWORKEVENTS events{};
                if (!WaitForSocket(listener, ready, FD_ACCEPT, &events)) break;
            }
        }
        // A socket accepted from a watched listener starts out watched and non-blocking too.
        if (caller != INVALID_SOCKET) MakeBlocking(caller);
        WSACloseEvent(ready);
        return caller;
    }

    void Finish(SOCKET s, LinkState outcome) {
        if (s != INVALID_SOCKET) {
            const BOOL on = TRUE;
            setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
            m_socket = s;
            StartPump();
        }
        state = static_cast<int>(outcome);
        RaiseCarrierEvent();
    }

    bool m_winsock = false;
    std::atomic<SOCKET> m_socket{INVALID_SOCKET};
    HANDLE m_cancel = nullptr;  // set while a hang-up calls off the worker's attempt
    std::thread m_worker;
};

NetDevice* N(DEVICE_DATA data) {
    return static_cast<NetDevice*>(data);
}

}  // namespace

namespace lkdev {
const DeviceIdentity kIdentity{kDeviceName, kSettingsItem};
PortDevice* NewDevice(COM_HANDLE com) {
    return new (std::nothrow) NetDevice(com);
}
}  // namespace lkdev

extern "C" {

// The network settings; 0 when the user changed them, 1 when the dialog was cancelled.
short LKAPI DeviceDialog(DEVICE_DATA data, int32_t) {
    NetSettings& s = N(data)->settings;
    std::vector<lkdev::DialogField> fields = {
        {"&Terminal letter:", static_cast<unsigned char>(s.terminal_letter), 'a', 'z', true},
        {"&Double 0xFF:", s.doubling, 0, 1},
    };
    if (!lkdev::RunSettingsDialog(GetActiveWindow(), "Network Settings", &fields)) return 1;
    s.terminal_letter = static_cast<char>(fields[0].value);
    s.doubling = static_cast<uint8_t>(fields[1].value);
    return 0;
}

short LKAPI DeviceGetCommon(DEVICE_DATA, DEVICE_COMMON* common) {
    *common = DEVICE_COMMON{};
    common->mask = DEVICE_COMMON_SHORT_NAME;
    std::memcpy(common->short_name, kShortName, sizeof kShortName);
    return 0;
}

short LKAPI DeviceSetCommon(DEVICE_DATA, DEVICE_COMMON* common) {
    return common->mask & ~DEVICE_COMMON_SHORT_NAME ? kComNotSupported : 0;
}

short LKAPI DeviceSpecial(DEVICE_DATA data, const char* command, char* answer, uint16_t size) {
    NetDevice* device = N(data);
    if (!command) return kComNotSupported;
    const std::string text = command;
    if (text == "Connect" || text == "Answer") {
        const std::string target = answer ? std::string(answer, strnlen(answer, size)) : std::string();
        return text == "Connect" ? device->Connect(target) : device->Answer(target);
    }
    if (text == "Disconnect") {
        device->Hangup();
        return 0;
    }
    if (text == "Disable DbFF" || text == "Enable DbFF") {
        device->doubling_now = text[0] == 'E';
        return 0;
    }
    if (text == "Get Ttype") {
        if (!answer || size < 4) return kComNotSupported;
        const uint32_t letter = static_cast<unsigned char>(device->settings.terminal_letter);
        for (int i = 0; i < 4; ++i) answer[i] = static_cast<char>(letter >> (8 * i));
        return 0;
    }
    if (text.rfind("Set Ttype=", 0) == 0 && text.size() == 11) {
        device->settings.terminal_letter = text[10];
        return 0;
    }
    if (text == "Query DCD_STATUS" || text == "Query DSR_STATUS") {
        lkdev::Answer(answer, size, device->Up() ? "1" : "0");
        return 0;
    }
    if (text == "Query CONNECT_STATUS") {
        lkdev::Answer(answer, size, std::to_string(device->state.load()));
        return 0;
    }
    return kComNotSupported;
}

short LKAPI PortConfigure(DEVICE_DATA) {
    return 0;
}

short LKAPI PortPreconnect(DEVICE_DATA, const char*, HWND) {
    return 0;
}

short LKAPI DeviceGetModemDriver(const char** driver) {
    static const char kDriver[] = "LKXWWS.DLL";
    if (driver) *driver = kDriver;
    return 0;
}

short LKAPI PortDeactivate(DEVICE_DATA data) {
    N(data)->Hangup();
    return N(data)->Deactivate();
}
short LKAPI PortConnected(DEVICE_DATA data) {
    return N(data)->Up() ? 0 : kComBuiltIn;
}

short LKAPI DeviceGetType(int16_t* type, char* subtype) {
    constexpr int16_t kNetworkType = 2;
    if (type) *type = kNetworkType;
    if (subtype) lkdev::Answer(subtype, 18, "WINSOCK");
    return 0;
}

// One port, "TCP".
short LKAPI DeviceFindPorts(COM_PORT_SEARCH* search) {
    if ((search->state & 0x7FFF) == 0) {
        lkdev::Answer(reinterpret_cast<char*>(search->device_area), 16, "TCP");
        return 0;
    }
    search->state = 2;
    return kComNotFound;
}

short LKAPI DeviceGetPortLabels(char* a, char* b) {
    std::strcpy(a, "Network");
    std::strcpy(b, "Port");
    return 0;
}

short LKAPI DeviceGetConnectionLabels(char* a, char* b) {
    std::strcpy(a, "Host");
    std::strcpy(b, "Port");
    return 0;
}

short LKAPI DeviceGetCnctLinkID(uint32_t* id) {
    if (id) *id = kLinkId;
    return 0;
}

}  // extern "C"
