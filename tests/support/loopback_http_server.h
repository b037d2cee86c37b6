// A scripted HTTP server on loopback for tests of the browser: each request is recorded whole and
// answered by the test's handler, one connection per request, as HTTP/1.0 does.
#pragma once

// The sockets of <windows.h> (version 1.1) are all this needs, so it mixes with any test.
#include <windows.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lktest {

class LoopbackHttpServer {
public:
    // The handler gets the request (head and body) and returns the bytes to send back.
    using Handler = std::function<std::string(const std::string& request)>;

    explicit LoopbackHttpServer(Handler handler) : m_handler(std::move(handler)) {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
        m_listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(0x7F000001);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        int size = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
        ::listen(m_listener, SOMAXCONN);
        m_thread = std::thread([this] { Serve(); });
    }
    ~LoopbackHttpServer() {
        m_stopping = true;
        ::closesocket(m_listener);
        if (m_thread.joinable()) m_thread.join();
        ::WSACleanup();
    }
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int Port() const { return m_port; }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    std::vector<std::string> Requests() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    size_t RequestCount() const { return Requests().size(); }

    // A complete reply with the given status line, extra header lines and body.
    static std::string Reply(const std::string& status, const std::string& headers, const std::string& body) {
        return "HTTP/1.0 " + status + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
               "\r\n\r\n" + body;
    }
    static std::string Page(const std::string& body) {
        return Reply("200 OK", "Content-Type: text/html\r\n", body);
    }
    // The request line's target ("GET /a.htm HTTP/1.0" gives "/a.htm").
    static std::string Target(const std::string& request) {
        const size_t first = request.find(' ');
        const size_t second = first == std::string::npos ? first : request.find(' ', first + 1);
        return second == std::string::npos ? std::string() : request.substr(first + 1, second - first - 1);
    }

private:
    static constexpr int kShutdownSend = 1;

    void Serve() {
        while (!m_stopping) {
            SOCKET client = ::accept(m_listener, nullptr, nullptr);
            if (client == INVALID_SOCKET) return;
            std::string request;
            char block[4096];
            size_t headEnd = std::string::npos;
            size_t wanted = 0;
            for (;;) {
                const int got = ::recv(client, block, sizeof block, 0);
                if (got <= 0) break;
                request.append(block, static_cast<size_t>(got));
                if (headEnd == std::string::npos &&
                    (headEnd = request.find("\r\n\r\n")) != std::string::npos) {
                    headEnd += 4;
                    const size_t length = request.find("Content-Length: ");
                    wanted = length != std::string::npos && length < headEnd
                                 ? static_cast<size_t>(std::atoi(request.c_str() + length + 16))
                                 : 0;
                }
                if (headEnd != std::string::npos && request.size() >= headEnd + wanted) break;
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_requests.push_back(request);
            }
            const std::string reply = m_handler(request);
            ::send(client, reply.data(), static_cast<int>(reply.size()), 0);
            ::shutdown(client, kShutdownSend);
            ::closesocket(client);
        }
    }

    Handler m_handler;
    SOCKET m_listener = INVALID_SOCKET;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
};

}  // namespace lktest
