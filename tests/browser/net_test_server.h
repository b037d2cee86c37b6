// A scripted HTTP server on loopback for the fetching tests: it records every request it reads
// (up to the empty line, plus a body of the given Content-Length) and answers each one with what
// the test's handler returns, sent whole, byte by byte, or cut off with a reset.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopback_listener.h"

namespace nettest {

// An aggregate, so a reply of bytes alone, as in {large}, is sent whole.
struct Reply {
    std::string bytes;
    enum class Style { Whole, ByteByByte, ResetAfter, Silent } style = Style::Whole;
};

// One background thread accepts and answers connections strictly one after another. The handler
// runs on that thread, not on the test's, so whatever it captures must outlive the server; its
// index counts connections from 0.
class HttpServer {
public:
    using Handler = std::function<Reply(const std::string& request, int index)>;

    // |readDelayMs|: how long each connection waits before its request is read, so that the
    // sender's buffers fill.
    explicit HttpServer(Handler handler, int readDelayMs = 0)
        : m_handler(std::move(handler)), m_readDelayMs(readDelayMs) {
        // Started in the constructor's body, when all members are initialized, since Serve uses
        // them at once.
        m_thread = std::thread([this] { Serve(); });
    }
    // The flag is set first, to release a Silent reply and stop the loop; closing the listener
    // then wakes a blocked accept. The join comes last, because the thread still uses the members.
    ~HttpServer() {
        m_stop = true;
        m_listener.Close();
        m_thread.join();
    }
    // The thread holds this object's address, so the object must stay where it is.
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    int Port() const { return m_listener.Port(); }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(m_listener.Port()); }
    // Returns a copy taken under the lock, because the server's thread may append at any moment.
    std::vector<std::string> Requests() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    size_t RequestCount() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests.size();
    }

private:
    static std::string ReadRequest(SOCKET client) {
        std::string request;
        char byte;
        // Reading single bytes stops exactly after the empty line and leaves a body in the socket
        // for the loop below. The head is limited to 65536 bytes; a peer that closes early yields
        // what was read so far.
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            if (::recv(client, &byte, 1, 0) != 1) return request;
            request += byte;
        }
        const auto at = request.find("Content-Length: ");
        if (at != std::string::npos) {
            // The header name with its colon and space is 16 characters long, so the number starts
            // at that offset. "Content-Length: 5" makes the loop read 7 bytes. The search is
            // case-sensitive.
            size_t body = std::strtoul(request.c_str() + at + 16, nullptr, 10) + 2;  // and CR LF
            char block[16384];
            while (body > 0) {
                // Never asks for more than is left, so the read cannot run past the body.
                const int got = ::recv(client, block, static_cast<int>(std::min(body, sizeof block)), 0);
                if (got <= 0) break;
                request.append(block, static_cast<size_t>(got));
                body -= static_cast<size_t>(got);
            }
        }
        return request;
    }

    void Serve() {
        for (int index = 0; !m_stop; ++index) {
            const SOCKET client = ::accept(m_listener.Socket(), nullptr, nullptr);
            // Once the destructor has closed the listener, accept fails and the thread ends here.
            if (client == INVALID_SOCKET) return;
            if (m_readDelayMs) std::this_thread::sleep_for(std::chrono::milliseconds(m_readDelayMs));
            const std::string request = ReadRequest(client);
            {
                // Recorded before the reply is made, so a client that has its answer also finds
                // its request in the list. The lock is released before the handler runs, which may
                // therefore call Requests itself.
                std::lock_guard<std::mutex> lock(m_mutex);
                m_requests.push_back(request);
            }
            const Reply reply = m_handler(request, index);
            switch (reply.style) {
                case Reply::Style::Whole:
                    ::send(client, reply.bytes.data(), static_cast<int>(reply.bytes.size()), 0);
                    break;
                case Reply::Style::ByteByByte:
                    for (char c : reply.bytes) {
                        ::send(client, &c, 1, 0);
                        // The pause makes the bytes tend to arrive apart; a reply of 300 bytes
                        // takes at least 600 ms.
                        std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    }
                    break;
                case Reply::Style::ResetAfter: {
                    ::send(client, reply.bytes.data(), static_cast<int>(reply.bytes.size()), 0);
                    // Gives the peer time to read the bytes, since a reset can discard data it has
                    // not yet taken.
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    // Linger switched on with zero seconds makes closesocket reset the connection
                    // instead of closing it in order.
                    const linger hard{1, 0};
                    ::setsockopt(client, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard),
                                 sizeof hard);
                    ::closesocket(client);
                    // Skips the shutdown and close below, as the socket is already closed, and
                    // goes on to the next connection.
                    continue;
                }
                // Holds the connection open without a byte until the server is destroyed; no other
                // connection is served meanwhile.
                case Reply::Style::Silent:
                    while (!m_stop) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    break;
            }
            ::shutdown(client, SD_SEND);
            ::closesocket(client);
        }
    }

    Handler m_handler;
    int m_readDelayMs = 0;
    lktest::LoopbackListener m_listener{8};
    // Atomic because the destructor sets it on one thread while Serve reads it on another.
    std::atomic<bool> m_stop{false};
    // Mutable so that the const accessors can lock it.
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

}  // namespace nettest
