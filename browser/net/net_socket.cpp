/*
 * Runs one connection whose notices arrive as window messages. Connect goes straight to WinSock
 * for a numeric address, or starts a worker thread that resolves the name, starts the connection
 * and posts failures back as ordinary connect notices. The notice handlers run under a BusyScope,
 * and reported errors close the socket before the derived class hears of them. Output is queued
 * and sent as the socket accepts it; input goes to OnDataReady or through ReadLoop, which pumps
 * messages between blocks and can therefore be re-entered. Call Create before Connect, and
 * SetReadLoop again after each Close.
 */
#include "net_socket.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "framework/docview.h"
#include "net_dialogs.h"
#include "respack_ids.h"
#include "utilities.h"

namespace {
constexpr char kLookupWindowClass[] = "LkLookupWindow";
constexpr int kLookupResultSize = 1024;
// One gulp of a read: far fewer calls than 1024-byte reads, and a whole SSL record at once.
constexpr int kReadGulp = 64 * 1024;

// The WinSock codes that have a text of their own, in the order of the texts 5000 to 5050.
constexpr std::array<int, 51> kErrorTable = [] {
    std::array<int, 51> codes{};
    std::size_t i = 0;
    for (int code : {10004, 10009, 10013, 10014, 10022, 10024}) codes[i++] = code;
    for (int code = 10035; code <= 10071; ++code) codes[i++] = code;
    for (int code : {10101, 10091, 10092, 10093, 11001, 11002, 11003, 11004}) codes[i++] = code;
    return codes;
}();
// Pins both ends of the table, because a code's index is its text's offset: 10035 sits at index 6
// and so loads kErrorTextBase + 6.
static_assert(kErrorTable[0] == 10004 && kErrorTable[50] == 11004);
constexpr UINT kErrorTextBase = IDS_SOCKET_ERROR_FIRST;
constexpr UINT kUnknownErrorText = IDS_SOCKET_ERROR_CODE;
constexpr UINT kPhaseTextBase = IDS_SOCKET_PHASE_CONNECT;

// The read block that every socket's loop shares; each block is consumed before messages are
// pumped, so another socket's loop may reuse it.
char g_readBlock[kReadGulp];

// DefWindowProc is enough here, since RunLookup takes its messages straight from the queue and
// dispatches none. The class stays registered, so later lookups return early.
void RegisterLookupClass() {
    HINSTANCE instance = ::GetModuleHandleA(nullptr);
    WNDCLASSA windowClass{};
    if (::GetClassInfoA(instance, kLookupWindowClass, &windowClass)) return;
    windowClass.lpfnWndProc = ::DefWindowProcA;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kLookupWindowClass;
    ::RegisterClassA(&windowClass);
}
}  // namespace

// Tries the code's own text, then the general text with the number inserted, then a built-in
// sentence, so the result is not empty even when the resources yield nothing.
std::string SocketErrorText(int code) {
    const auto found = std::find(kErrorTable.begin(), kErrorTable.end(), code);
    if (found != kErrorTable.end()) {
        const UINT id = kErrorTextBase + static_cast<UINT>(found - kErrorTable.begin());
        std::string text = LoadResString(ResInst, id);
        if (!text.empty()) return text;
    }
    const DWORD_PTR values[8] = {static_cast<DWORD_PTR>(code), 0, 0, 0, 0, 0, 0, 0};
    std::string text = FormatResMessageValues(ResInst, kUnknownErrorText, values);
    if (!text.empty()) return text;
    return "Network error " + std::to_string(code) + ".";
}

// The phase value is the offset of its caption, so NetPhase and the resource ids must keep the
// same order.
std::string SocketPhaseText(NetPhase phase) {
    std::string text = LoadResString(ResInst, kPhaseTextBase + static_cast<UINT>(phase));
    return text.empty() ? std::string("Network") : text;
}

// Shares ownership of the alive flag, so the scope can still read it after the socket itself has
// been freed.
CNetSocket::BusyScope::BusyScope(CNetSocket& socket) : m_socket(socket), m_alive(socket.m_alive) {
    ++m_socket.m_nBusy;
}

// The flag must be tested before any member of the socket is touched. Only the outermost scope
// brings the count to zero and carries out a postponed deletion.
CNetSocket::BusyScope::~BusyScope() {
    if (!*m_alive) return;
    if (--m_socket.m_nBusy == 0 && m_socket.m_bDeleteLater) delete &m_socket;
}

void CNetSocket::Destroy(CNetSocket* socket) {
    if (!socket) return;
    if (socket->m_nBusy > 0) {
        // One of its calls is still on the stack: stop all traffic now, free the memory later.
        socket->m_bDeleteLater = true;
        socket->Close();
        return;
    }
    delete socket;
}

// Both events are manual-reset. "Done" starts signalled, which means that no lookup is running, so
// CancelLookup returns at once on a socket that never looked up a name.
CNetSocket::CNetSocket()
    : m_hLookupDone(::CreateEventA(nullptr, TRUE, TRUE, nullptr)),
      m_hLookupReady(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

CNetSocket::~CNetSocket() {
    *m_alive = false;
    // The worker uses this object's fields and socket handle, so it has to finish before either
    // goes away.
    CancelLookup();
    CAsyncSocket::Close();
    if (m_hLookupDone) ::CloseHandle(m_hLookupDone);
    if (m_hLookupReady) ::CloseHandle(m_hLookupReady);
}

bool CNetSocket::IsLookupRunning() const {
    return ::WaitForSingleObject(m_hLookupDone, 0) != WAIT_OBJECT_0;
}

bool CNetSocket::Create(UINT port, int type, long events, const char* address) {
    if (m_hSocket != INVALID_SOCKET) Close();
    m_bDatagram = type == SOCK_DGRAM;
    const bool created = CAsyncSocket::Create(port, type, events, address);
    m_nLastError = created ? 0 : ::WSAGetLastError();
    // Connect recognises a failed Create by a nonzero code, so a failure must not leave zero here.
    if (!created && m_nLastError == 0) m_nLastError = WSAENOTSOCK;
    return created;
}

// Leaves m_bInLoop alone, because a read loop may still be on the stack when Close gets here.
// Read-loop mode is switched off.
void CNetSocket::ResetConnection() {
    m_output.clear();
    m_output.shrink_to_fit();
    m_nOutLength = 0;
    m_nOutOffset = 0;
    m_bReadLoop = false;
    m_bClosePending = false;
}

// Failures found here call OnConnect before this function returns, so a caller must expect its
// error handler to run inside the call. Other outcomes come as a connect notice.
int CNetSocket::Connect(const std::string& host, int port) {
    m_bInLoop = false;
    m_bClosing = false;
    m_strHost = host;
    m_nPort = port;
    OnBeforeConnect();
    if (m_nLastError != 0) {
        const int code = m_nLastError;
        // Cleared first, so that one failed Create is reported once and not again by a later
        // Connect.
        m_nLastError = 0;
        OnConnect(code);
        return 1;
    }
    // Fetched before the worker starts, as PostOutcome uses it from that thread.
    m_hNotifyWnd = GetNotifyWindow();
    m_address = sockaddr_in{};
    m_address.sin_family = AF_INET;
    m_address.sin_port = ::htons(static_cast<u_short>(port));
    // An empty name would resolve to this machine.
    if (host.empty()) {
        OnConnect(kWsaHostNotFound);
        return 1;
    }
    m_address.sin_addr.s_addr = ::inet_addr(host.c_str());
    // inet_addr returns INADDR_NONE both for text that is no address and for the broadcast
    // address, so the latter is told apart by its spelling.
    if (m_address.sin_addr.s_addr == INADDR_NONE && host != "255.255.255.255") {
        ::ResetEvent(m_hLookupReady);
        ::ResetEvent(m_hLookupDone);
        // Both events are reset before the thread exists; otherwise CancelLookup could take the
        // signal of an earlier lookup for this one's and not wait.
        HANDLE thread = ::CreateThread(nullptr, 0, &CNetSocket::LookupThread, this, 0, nullptr);
        if (!thread) {
            // Read before SetEvent, which may change the thread's last error.
            const int code = static_cast<int>(::GetLastError());
            ::SetEvent(m_hLookupDone);
            OnConnect(code ? code : WSAENOBUFS);
            return 1;
        }
        ::CloseHandle(thread);
        return 1;
    }
    // On a non-blocking socket "would block" means the connection is under way, and its notice
    // brings the result. A datagram connect only sets the peer, so its success is reported
    // directly.
    if (!CAsyncSocket::Connect(reinterpret_cast<const sockaddr*>(&m_address), sizeof m_address)) {
        const int code = ::WSAGetLastError();
        if (code != kWsaWouldBlock) OnConnect(code);
    } else if (m_bDatagram) {
        OnConnect(0);
    }
    return 1;
}

int CNetSocket::Reconnect(const std::string& host, int port) {
    const std::string target = host;  // |host| may be our own field, which Close keeps
    Close();
    // The result needs no test: Create stores a failure in m_nLastError and Connect reports it.
    Create(0, SOCK_STREAM, kAllSocketEvents, nullptr);
    return CNetSocket::Connect(target, port);
}

void CNetSocket::SetReadLoop() {
    m_bReadLoop = true;
}

DWORD WINAPI CNetSocket::LookupThread(void* self) {
    static_cast<CNetSocket*>(self)->RunLookup();
    return 0;
}

// Builds the same kind of message that WinSock posts for FD_CONNECT, so the outcome is handled by
// the notify window's thread and not by the worker.
void CNetSocket::PostOutcome(int code) {
    ::PostMessageA(m_hNotifyWnd, kSocketNotifyMessage, static_cast<WPARAM>(m_hSocket),
                   WSAMAKESELECTREPLY(FD_CONNECT, code));
}

void CNetSocket::RunLookup() {
    RegisterLookupClass();
    HWND window = ::CreateWindowExA(0, kLookupWindowClass, "", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                    ::GetModuleHandleA(nullptr), nullptr);
    // Stored before "ready" is signalled, since CancelLookup reads it after that signal. If the
    // window could not be made it stays null, and CancelLookup just waits for "done".
    m_hLookupWnd = window;
    ::SetEvent(m_hLookupReady);
    if (!window) {
        PostOutcome(WSAENOBUFS);
        ::SetEvent(m_hLookupDone);
        return;
    }
    // WinSock fills this buffer while the loop below waits, so it must stay in scope until the
    // reply or the cancellation.
    alignas(hostent) char result[kLookupResultSize];
    HANDLE request =
        ::WSAAsyncGetHostByName(window, kLookupReplyMessage, m_strHost.c_str(), result, sizeof result);
    if (!request) {
        PostOutcome(::WSAGetLastError());
    } else {
        MSG message;
        while (::GetMessageA(&message, window, 0, 0) > 0) {
            if (message.message == kLookupReplyMessage &&
                reinterpret_cast<HANDLE>(message.wParam) == request) {
                const int error = WSAGETASYNCERROR(message.lParam);
                const auto* entry = reinterpret_cast<const hostent*>(result);
                if (error != 0) {
                    PostOutcome(error);
                } else if (!entry->h_addr_list || !entry->h_addr_list[0] || entry->h_length != 4) {
                    // Only IPv4 fits m_address, and only the first address of the reply is tried.
                    PostOutcome(kWsaHostNotFound);
                } else {
                    std::memcpy(&m_address.sin_addr, entry->h_addr_list[0], sizeof m_address.sin_addr);
                    if (::connect(m_hSocket, reinterpret_cast<const sockaddr*>(&m_address),
                                  sizeof m_address) != 0) {
                        const int code = ::WSAGetLastError();
                        // Nothing is posted for a connection under way; WinSock sends that notice
                        // itself, and a second one would report the outcome twice.
                        if (code != kWsaWouldBlock) PostOutcome(code);
                    } else if (m_bDatagram) {
                        PostOutcome(0);
                    }
                }
                break;
            }
            if (message.message == kLookupCancelMessage) {
                ::WSACancelAsyncRequest(request);
                break;
            }
        }
    }
    // From here on the object is touched only to signal "done", which comes last because a waiting
    // destructor may free the object right after it.
    m_hLookupWnd = nullptr;
    ::DestroyWindow(window);
    ::SetEvent(m_hLookupDone);
}

void CNetSocket::CancelLookup() {
    // Blocks the caller until the worker has finished. It waits for "ready" first, because before
    // that there may be no window to receive the cancel message.
    if (!m_hLookupDone || ::WaitForSingleObject(m_hLookupDone, 0) == WAIT_OBJECT_0) return;
    ::WaitForSingleObject(m_hLookupReady, INFINITE);
    if (HWND window = m_hLookupWnd) ::PostMessageA(window, kLookupCancelMessage, 0, 0);
    ::WaitForSingleObject(m_hLookupDone, INFINITE);
}

void CNetSocket::Close() {
    // Set first and kept until the next Connect, so a read loop or close handler further up the
    // stack sees that it must stop. OnClosed is not called for a close made here.
    m_bClosing = true;
    CancelLookup();
    CAsyncSocket::Close();
    ResetConnection();
}

// Returns -1 only when no data is waiting. Other errors go to ReportError and return 0, the same
// value as the orderly end of the stream.
int CNetSocket::Receive(void* buffer, int length, int flags) {
    const int count = CAsyncSocket::Receive(buffer, length, flags);
    if (count >= 0) return count;
    const int code = ::WSAGetLastError();
    if (code == kWsaWouldBlock) return -1;
    ReportError(code, NetPhase::Receive);
    return 0;
}

int CNetSocket::Send(const void* buffer, int length, int flags) {
    // Any flag bypasses the queue, so such a send does not wait for bytes queued earlier. The
    // class's own flag is removed before WinSock sees it.
    if (flags != 0) return CAsyncSocket::Send(buffer, length, flags & ~kSendUnbuffered);
    QueueSend(static_cast<const char*>(buffer), length);
    FlushSend();
    // Means that the block was accepted, not that it has left; part of it may still be queued.
    return length;
}

void CNetSocket::QueueSend(const char* block, int length) {
    if (length <= 0) return;
    int capacity = static_cast<int>(m_output.size());
    // Unsent bytes occupy m_nOutLength bytes from m_nOutOffset. With capacity 10240, offset 8000
    // and 1000 bytes unsent, adding 2000 would end at 11000, so the 1000 move to the front and no
    // growth is needed.
    if (m_nOutOffset + m_nOutLength + length > capacity && m_nOutOffset > 0) {
        std::memmove(m_output.data(), m_output.data() + m_nOutOffset, static_cast<std::size_t>(m_nOutLength));
        m_nOutOffset = 0;
    }
    const int needed = m_nOutLength + length;
    if (needed > capacity) {
        // Grows in whole steps: from 0, a block of 3000 gives 10240. The offset is 0 whenever this
        // runs, so `needed` covers the whole layout.
        capacity += ((needed - capacity) / kSendBufferStep + 1) * kSendBufferStep;
        m_output.resize(static_cast<std::size_t>(capacity));
    }
    std::memcpy(m_output.data() + m_nOutOffset + m_nOutLength, block, static_cast<std::size_t>(length));
    m_nOutLength += length;
}

void CNetSocket::FlushSend() {
    // OnSendDone is called only when a flush finds nothing queued, not by the flush that sends the
    // last byte.
    if (m_nOutLength == 0) {
        OnSendDone();
        return;
    }
    // Everything that the socket takes goes now; what it refuses waits for the next send notice.
    while (m_nOutLength > 0 && m_hSocket != INVALID_SOCKET) {
        const int sent = CAsyncSocket::Send(m_output.data() + m_nOutOffset, m_nOutLength, 0);
        if (sent < 0) {
            const int code = ::WSAGetLastError();
            // ReportError may close the socket and empty the queue, so the offsets are not touched
            // after it.
            if (code != kWsaWouldBlock) ReportError(code, NetPhase::Send);
            return;
        }
        m_nOutOffset += sent;
        m_nOutLength -= sent;
    }
    if (m_nOutLength == 0) m_nOutOffset = 0;
}

void CNetSocket::ReportError(int code, NetPhase phase) {
    if (code == 0) return;
    if (m_pIgnoredErrors) {
        // The list ends with a zero. An ignored error neither closes the socket nor reaches
        // OnSocketError.
        for (const int* ignored = m_pIgnoredErrors; *ignored; ++ignored) {
            if (*ignored == code) return;
        }
    }
    // Closing comes before the callback, because the handler may reconnect and a later Close would
    // end the new connection.
    Close();
    OnSocketError(code, phase);
}

int CNetSocket::ShowError(int code, NetPhase phase) {
    const std::string text = SocketErrorText(code);
    // Only a failed stream connection offers another try; other errors get a plain message box.
    if (phase == NetPhase::Connect && !m_bDatagram) {
        if (RunNetWarningDialog(GetMessageBoxParent(), text, m_strHost) == kNetWarningRetry) {
            Reconnect(m_strHost, m_nPort);
            return 0;
        }
        return 1;
    }
    ::MessageBoxA(GetMessageBoxParent(), text.c_str(), SocketPhaseText(phase).c_str(),
                  MB_OK | MB_ICONEXCLAMATION);
    return 1;
}

void CNetSocket::OnConnect(int error) {
    BusyScope busy(*this);
    if (error) {
        ReportError(error, NetPhase::Connect);
        return;
    }
    OnConnected();
}

void CNetSocket::OnSend(int error) {
    BusyScope busy(*this);
    if (error) {
        ReportError(error, NetPhase::Send);
        return;
    }
    FlushSend();
}

void CNetSocket::OnAccept(int error) {
    BusyScope busy(*this);
    if (error) {
        ReportError(error, NetPhase::Accept);
        return;
    }
    OnAccepted();
}

void CNetSocket::OnReceive(int error) {
    BusyScope busy(*this);
    if (error) {
        ReportError(error, NetPhase::Receive);
        return;
    }
    // In loop mode the class reads the data and passes on blocks; otherwise the derived class must
    // call Receive itself.
    if (m_bReadLoop) {
        ReadLoop();
    } else {
        OnDataReady();
    }
}

void CNetSocket::OnClose(int error) {
    BusyScope busy(*this);
    // A reset is how many servers end a reply: it closes the connection like a clean close.
    if (error && error != kWsaConnectionReset) {
        ReportError(error, NetPhase::Close);
        return;
    }
    if (m_bInLoop) {
        // The loop below us delivers what is left and then closes.
        m_bClosePending = true;
        return;
    }
    HandleClose();
}

void CNetSocket::HandleClose() {
    // Keeps OnClosed to one call per connection and silent after a local Close.
    if (m_bClosing) return;
    if (m_bReadLoop) {
        // Data may still be waiting when the close notice arrives, so it is delivered before
        // OnClosed. The caller's BusyScope keeps the object in memory for the test that follows.
        ReadLoop();
        if (m_bClosing || !*m_alive) return;
    }
    m_bClosing = true;
    OnClosed();
}

bool CNetSocket::PumpWaitingMessages(const BusyScope& busy) {
    CWinApp* app = GetApp();
    MSG message;
    while (::PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) {
        if (message.message == WM_QUIT) {
            // Leave the quit request for the main loop, and stop pumping.
            break;
        }
        if (app) {
            // PumpMessage has taken the quit request off the queue when it returns false, so the
            // request is posted again for the main loop.
            if (!app->PumpMessage()) {
                ::PostQuitMessage(app->m_nExitCode);
                break;
            }
        } else if (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageA(&message);
        }
        // Any handled message may have led to Destroy on this socket.
        if (!busy.Alive()) return false;
    }
    return true;
}

void CNetSocket::ReadLoop() {
    // A receive notice handled by the pump below lands here again; the outer loop goes on reading,
    // so the inner call just returns.
    if (m_bClosing || m_hSocket == INVALID_SOCKET || m_bInLoop) return;
    BusyScope busy(*this);
    for (;;) {
        const int count = CAsyncSocket::Receive(g_readBlock, sizeof g_readBlock, 0);
        if (count <= 0) {
            if (count < 0) {
                const int code = ::WSAGetLastError();
                if (code != kWsaWouldBlock) ReportError(code, NetPhase::Receive);
            }
            break;
        }
        // Set before delivery, so that a close notice arriving meanwhile is only noted in
        // m_bClosePending.
        m_bInLoop = true;
        const int more = OnReceived(g_readBlock, count);
        if (!busy.Alive()) return;
        if (more != 0) {
            // A long secure stream must not freeze the windows.
            // Each message goes through the application's own pump, so accelerators and dialog
            // keys work while a long stream arrives.
            if (!PumpWaitingMessages(busy)) return;
        }
        m_bInLoop = false;
        // Stops when the receiver returned 0, or when a handler closed the socket or its handle no
        // longer belongs to this object.
        if (!busy.Alive() || m_bClosing || FromHandle(m_hSocket) != this || more == 0) break;
    }
    // Must be false before HandleClose, whose own ReadLoop call would otherwise return without
    // draining the rest.
    m_bInLoop = false;
    if (m_bClosePending && busy.Alive()) {
        m_bClosePending = false;
        HandleClose();
    }
}
