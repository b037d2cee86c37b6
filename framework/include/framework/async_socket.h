// Asynchronous stream and datagram sockets whose WinSock notices arrive as window messages of a
// hidden socket window of the thread that created them, and are turned into virtual calls there.
#pragma once

#include <winsock2.h>
#include <windows.h>

// The message that carries a socket notice to the socket window: the socket handle in wParam,
// the event (FD_*) in the low half of lParam and its error code in the high half. Other threads
// post it too, to hand an outcome to the socket's own thread.
constexpr UINT kSocketNotifyMessage = 0x373;

constexpr long kAllSocketEvents = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE;

class CAsyncSocket {
public:
    CAsyncSocket() = default;
    virtual ~CAsyncSocket();
    CAsyncSocket(const CAsyncSocket&) = delete;
    CAsyncSocket& operator=(const CAsyncSocket&) = delete;

    // Makes the socket, binds it to |port| (0: any) and |address| (null: any) and selects |events|
    // for notices to this thread's socket window. False with WSAGetLastError() set on failure.
    bool Create(UINT port = 0, int type = SOCK_STREAM, long events = kAllSocketEvents,
                const char* address = nullptr);
    // Starts a connect; false with the WinSock code in WSAGetLastError(), WSAEWOULDBLOCK included.
    bool Connect(const sockaddr* address, int length);
    virtual int Receive(void* buffer, int length, int flags = 0);
    virtual int Send(const void* buffer, int length, int flags = 0);
    // Closes the socket and drops the notices for it that are still queued, so that a new socket
    // that gets the same handle never sees them.
    virtual void Close();

    SOCKET Handle() const { return m_hSocket; }
    // The object that owns a socket handle on this thread, or null.
    static CAsyncSocket* FromHandle(SOCKET socket);
    // The socket window of the calling thread, made on first use.
    static HWND GetNotifyWindow();
    // Runs one notice as the socket window does; exposed for the window procedure.
    static void DispatchNotice(WPARAM wParam, LPARAM lParam);

protected:
    virtual void OnReceive(int) {}
    virtual void OnSend(int) {}
    virtual void OnOutOfBandData(int) {}
    virtual void OnAccept(int) {}
    virtual void OnConnect(int) {}
    virtual void OnClose(int) {}

    SOCKET m_hSocket = INVALID_SOCKET;

private:
    void Forget();
};

// WinSock for the process, started once by the first user and kept until the program ends.
bool StartSockets();
