/*
 * Delivers WinSock's asynchronous notices to CAsyncSocket objects through a message-only window.
 * Create binds a socket, has WSAAsyncSelect post its events to the calling thread's window and
 * enters the socket in that thread's map. The window procedure hands each notice to
 * DispatchNotice, which finds the object by its handle and calls the matching handler. Map and
 * window are thread-local, so a socket must be created, served by a message loop and closed on the
 * same thread.
 */
#include "framework/async_socket.h"

#include <map>
#include <vector>

namespace {
constexpr char kSocketWindowClass[] = "LkSocketWindow";
constexpr WORD kWinsockVersion = MAKEWORD(2, 2);

// Sockets and their window belong to the thread that made them.
thread_local std::map<SOCKET, CAsyncSocket*> t_sockets;
// Null until GetNotifyWindow first runs on this thread; Close takes null to mean that there are no
// queued notices to clear.
thread_local HWND t_socketWindow = nullptr;

LRESULT CALLBACK SocketWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kSocketNotifyMessage) {
        CAsyncSocket::DispatchNotice(wParam, lParam);
        return 0;
    }
    return ::DefWindowProcA(window, message, wParam, lParam);
}

struct WinsockSession {
    bool started = false;
    WinsockSession() {
        WSADATA data{};
        started = ::WSAStartup(kWinsockVersion, &data) == 0;
    }
    ~WinsockSession() {
        if (started) ::WSACleanup();
    }
};
}  // namespace

bool StartSockets() {
    // Built once per process, on the first call, so a failed start is remembered and not tried
    // again.
    static WinsockSession session;
    return session.started;
}

HWND CAsyncSocket::GetNotifyWindow() {
    if (t_socketWindow && ::IsWindow(t_socketWindow)) return t_socketWindow;
    HINSTANCE instance = ::GetModuleHandleA(nullptr);
    WNDCLASSA windowClass{};
    // The window class is shared by the whole process while each thread makes its own window, so a
    // second thread finds the class already registered.
    if (!::GetClassInfoA(instance, kSocketWindowClass, &windowClass)) {
        windowClass.lpfnWndProc = SocketWindowProc;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = kSocketWindowClass;
        ::RegisterClassA(&windowClass);
    }
    t_socketWindow = ::CreateWindowExA(0, kSocketWindowClass, "", WS_OVERLAPPED, 0, 0, 0, 0, HWND_MESSAGE,
                                       nullptr, instance, nullptr);
    return t_socketWindow;
}

CAsyncSocket* CAsyncSocket::FromHandle(SOCKET socket) {
    const auto found = t_sockets.find(socket);
    return found == t_sockets.end() ? nullptr : found->second;
}

void CAsyncSocket::DispatchNotice(WPARAM wParam, LPARAM lParam) {
    CAsyncSocket* socket = FromHandle(static_cast<SOCKET>(wParam));
    // A notice can arrive after its socket has left the map; it is dropped here.
    if (!socket) return;
    const int error = WSAGETSELECTERROR(lParam);
    switch (WSAGETSELECTEVENT(lParam)) {
        case FD_READ: socket->OnReceive(error); break;
        case FD_WRITE: socket->OnSend(error); break;
        case FD_OOB: socket->OnOutOfBandData(error); break;
        case FD_ACCEPT: socket->OnAccept(error); break;
        case FD_CONNECT: socket->OnConnect(error); break;
        case FD_CLOSE: socket->OnClose(error); break;
        default: break;
    }
}

CAsyncSocket::~CAsyncSocket() {
    CAsyncSocket::Close();
}

bool CAsyncSocket::Create(UINT port, int type, long events, const char* address) {
    if (!StartSockets()) return false;
    if (m_hSocket != INVALID_SOCKET) CAsyncSocket::Close();
    const SOCKET socket = ::socket(AF_INET, type, 0);
    if (socket == INVALID_SOCKET) return false;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = ::htons(static_cast<u_short>(port));
    local.sin_addr.s_addr = address ? ::inet_addr(address) : INADDR_ANY;
    HWND window = GetNotifyWindow();
    if (!window || ::bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::WSAAsyncSelect(socket, window, kSocketNotifyMessage, events) != 0) {
        // closesocket may overwrite the thread's last error, so the code of the call that failed
        // is put back for the caller.
        const int error = ::WSAGetLastError();
        ::closesocket(socket);
        ::WSASetLastError(error);
        return false;
    }
    m_hSocket = socket;
    t_sockets[socket] = this;
    return true;
}

// WSAAsyncSelect makes the socket non-blocking, so false with WSAEWOULDBLOCK as the last error is
// the usual start of a connection. The outcome comes through OnConnect, provided FD_CONNECT was
// among the events given to Create.
bool CAsyncSocket::Connect(const sockaddr* address, int length) {
    return ::connect(m_hSocket, address, length) == 0;
}

int CAsyncSocket::Receive(void* buffer, int length, int flags) {
    return ::recv(m_hSocket, static_cast<char*>(buffer), length, flags);
}

int CAsyncSocket::Send(const void* buffer, int length, int flags) {
    return ::send(m_hSocket, static_cast<const char*>(buffer), length, flags);
}

void CAsyncSocket::Forget() {
    const auto found = t_sockets.find(m_hSocket);
    if (found != t_sockets.end() && found->second == this) t_sockets.erase(found);
}

void CAsyncSocket::Close() {
    if (m_hSocket == INVALID_SOCKET) return;
    const SOCKET closing = m_hSocket;
    // Forget looks the entry up by m_hSocket, so it has to run before the member is reset.
    Forget();
    m_hSocket = INVALID_SOCKET;
    ::closesocket(closing);
    // WinSock hands out a closed socket's handle again at once; its queued notices must not reach
    // the next socket. The notices of other sockets go back in the order they came.
    if (!t_socketWindow) return;
    std::vector<MSG> others;
    MSG message;
    while (::PeekMessageA(&message, t_socketWindow, kSocketNotifyMessage, kSocketNotifyMessage, PM_REMOVE)) {
        if (static_cast<SOCKET>(message.wParam) != closing) others.push_back(message);
    }
    // Posted after the loop has ended; posting inside it would feed the loop its own messages for
    // ever.
    for (const MSG& other : others) ::PostMessageA(t_socketWindow, other.message, other.wParam, other.lParam);
}
