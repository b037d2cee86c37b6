// The browser's connection socket: host-name lookup on a worker thread, buffered sending, an
// optional read loop that delivers blocks, and filtering of the errors a caller does not want.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/async_socket.h"

// The lookup thread's window gets the lookup reply and the cancel request as these messages.
constexpr UINT kLookupReplyMessage = 1690;
constexpr UINT kLookupCancelMessage = 1691;

// Send flag of this class: send at once instead of through the output buffer.
constexpr int kSendUnbuffered = 0x100;

constexpr int kReceiveBlockSize = 1024;
constexpr int kSendBufferStep = 10240;

// WinSock codes that the socket layer treats specially.
constexpr int kWsaWouldBlock = 10035;
constexpr int kWsaConnectionReset = 10054;
constexpr int kWsaNotSocket = 10038;
constexpr int kWsaHostNotFound = 11001;

enum class NetPhase : int { Connect = 0, Close = 1, Send = 2, Receive = 3, Accept = 4 };

// The text of a WinSock code and the caption of a phase, from the resource library.
std::string SocketErrorText(int code);
std::string SocketPhaseText(NetPhase phase);

class CNetSocket : public CAsyncSocket {
public:
    CNetSocket();
    ~CNetSocket() override;

    void Close() override;
    int Receive(void* buffer, int length, int flags = 0) override;
    int Send(const void* buffer, int length, int flags = 0) override;

    virtual bool Create(UINT port, int type, long events, const char* address);
    // Always 1: failures arrive later through OnConnect.
    virtual int Connect(const std::string& host, int port);
    virtual int Reconnect(const std::string& host, int port);
    virtual void SetReadLoop();

    void SetIgnoredErrors(const int* list) { m_pIgnoredErrors = list; }
    void ReportError(int code, NetPhase phase);
    // 1 when the error was shown, 0 when the user chose to try again (the socket reconnects).
    int ShowError(int code, NetPhase phase);

    const std::string& GetHost() const { return m_strHost; }
    int GetPort() const { return m_nPort; }
    // The IPv4 address in network order, once it is known.
    unsigned long GetAddress() const { return m_address.sin_addr.s_addr; }
    bool IsDatagram() const { return m_bDatagram; }
    bool IsLookupRunning() const;

protected:
    void OnReceive(int error) override;
    void OnSend(int error) override;
    void OnAccept(int error) override;
    void OnConnect(int error) override;
    void OnClose(int error) override;

    virtual void OnBeforeConnect() {}
    virtual void OnConnected() {}
    virtual void OnClosed() {}
    virtual void OnDataReady() {}
    virtual void OnSendDone() {}
    virtual void OnAccepted() {}
    virtual void OnSocketError(int, NetPhase) {}
    virtual int OnReceived(const char*, int) { return 1; }

    // Held by every call that may end in the deletion of this object (a notice, the read loop,
    // a start): Destroy() then closes the socket at once and deletes the object only when the
    // outermost scope ends.
    class BusyScope {
    public:
        explicit BusyScope(CNetSocket& socket);
        ~BusyScope();
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;
        // False once the object was deleted (or its deletion was asked for) during the scope.
        bool Alive() const { return *m_alive && !m_socket.m_bDeleteLater; }

    private:
        CNetSocket& m_socket;
        std::shared_ptr<bool> m_alive;
    };

public:
    // Deletes the object, or, while one of its calls is still running, closes it and deletes it
    // once that call has returned. Owners delete through this (CNetSocketDeleter).
    static void Destroy(CNetSocket* socket);
    bool IsBusy() const { return m_nBusy > 0; }

protected:
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    int m_nBusy = 0;
    bool m_bDeleteLater = false;

private:
    static DWORD WINAPI LookupThread(void* self);
    void RunLookup();
    void PostOutcome(int code);
    void CancelLookup();
    void QueueSend(const char* block, int length);
    void FlushSend();
    void ReadLoop();
    // Handles the messages waiting for this thread; false when this socket was deleted meanwhile.
    bool PumpWaitingMessages(const BusyScope& busy);
    void ResetConnection();
    void HandleClose();

    HANDLE m_hLookupDone = nullptr;
    HANDLE m_hLookupReady = nullptr;
    HWND m_hLookupWnd = nullptr;
    HWND m_hNotifyWnd = nullptr;
    std::vector<char> m_output;
    int m_nOutLength = 0;
    int m_nOutOffset = 0;
    bool m_bInLoop = false;
    bool m_bReadLoop = false;
    bool m_bClosing = false;
    bool m_bClosePending = false;
    const int* m_pIgnoredErrors = nullptr;
    sockaddr_in m_address{};
    std::string m_strHost;
    int m_nPort = 0;
    int m_nLastError = 0;
    bool m_bDatagram = false;
};

struct CNetSocketDeleter {
    void operator()(CNetSocket* socket) const { CNetSocket::Destroy(socket); }
};
