// A listening TCP socket on the loopback interface, at a port the system picks, for the scripted
// servers of the tests. It keeps Winsock started for as long as it lives.
#pragma once

#include <winsock2.h>
#include <windows.h>

namespace lktest {

class LoopbackListener {
public:
    explicit LoopbackListener(int backlog) {
        WSADATA data{};
        ::WSAStartup(MAKEWORD(2, 2), &data);
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
        ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_socket, backlog);
        int length = sizeof address;
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ::ntohs(address.sin_port);
    }
    ~LoopbackListener() {
        Close();
        ::WSACleanup();
    }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    SOCKET Socket() const { return m_socket; }
    int Port() const { return m_port; }
    // Stops listening; a thread blocked in accept() on the socket returns with INVALID_SOCKET.
    // The socket's value stays as it was, so that such a thread may still read it.
    void Close() {
        if (m_closed) return;
        m_closed = true;
        ::closesocket(m_socket);
    }

private:
    SOCKET m_socket = INVALID_SOCKET;
    bool m_closed = false;
    int m_port = 0;
};

}  // namespace lktest
