// What CSslSocket adds to a socket, apart from the socket itself: it owns the engine, moves its
// records to the socket below and hands plain data to the secure hooks above. The two interfaces
// below are all this needs of the socket classes. CSslSocket (on CNetSocket) holds one channel,
// implements ISslSocketBase with CNetSocket's Send (flags 0), Receive, Send, ReportError,
// SetReadLoop and its address, host and port, implements ISslSecureHooks by calling its own
// secure hooks, and forwards:
//   Connect(host, port, secure)  -> Connect(secure, datagram), then CNetSocket::Connect
//   SetReadLoop                  -> SetPushMode, then CNetSocket::SetReadLoop
//   OnBeforeConnect, OnConnected, OnClosed, OnDataReady, OnSendDone, OnAccepted, OnSocketError,
//   OnReceived, Receive, Send, GetSecurityState, GetCipherName -> the members of the same name
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "ssl_engine.h"

// Socket failures are reported with a WinSock code and a phase.
constexpr int kWsaConnectionAborted = 10053;
constexpr int kWsaNotConnected = 10057;

enum class SocketPhase : int { Connect = 0, Close = 1, Send = 2, Receive = 3, Accept = 4 };

constexpr int kReceiveOutOfBand = 1;

enum class SecurityState : int { None = 0, Export = 1, Negotiating = 2 };

// The operations of the socket below (CNetSocket).
class ISslSocketBase {
public:
    virtual ~ISslSocketBase() = default;
    // Queued send (flags 0); the result is the length.
    virtual int SendQueued(std::span<const std::uint8_t> bytes) = 0;
    virtual int ReceivePlain(std::span<std::uint8_t> out, int flags) = 0;
    virtual int SendPlain(std::span<const std::uint8_t> bytes, int flags) = 0;
    virtual void ReportError(int code, SocketPhase phase) = 0;
    virtual void SetReadLoopMode() = 0;
    // The connected server: its IPv4 address, the port and the host name given to Connect.
    virtual SslPeer Peer() const = 0;
};

// The secure hooks of CSslSocket, which the classes above it override.
class ISslSecureHooks {
public:
    virtual ~ISslSecureHooks() = default;
    virtual void OnSecureSendDone() = 0;
    virtual void OnSecureConnected() = 0;
    virtual void OnSecureDataReady() = 0;
    virtual int OnSecureReceived(std::span<const std::uint8_t> block) = 0;
    virtual void OnSecureBeforeConnect() = 0;
    virtual void OnSecureClosed() = 0;
    virtual void OnSecureAccepted() = 0;
    virtual void OnSecureError(int code, SocketPhase phase) = 0;
};

class CSslChannel {
public:
    CSslChannel(ISslSocketBase& socket, ISslSecureHooks& hooks) : m_socket(socket), m_hooks(hooks) {}
    CSslChannel(const CSslChannel&) = delete;
    CSslChannel& operator=(const CSslChannel&) = delete;

    // Before CNetSocket::Connect: a new engine for a secure stream connection, none otherwise.
    bool Connect(bool secure, bool datagram);
    void SetPushMode() { m_push = true; }

    void OnBeforeConnect() { m_hooks.OnSecureBeforeConnect(); }
    void OnConnected();
    void OnClosed();
    void OnDataReady();
    void OnSendDone();
    void OnAccepted() { m_hooks.OnSecureAccepted(); }
    void OnSocketError(int code, SocketPhase phase) { m_hooks.OnSecureError(code, phase); }
    int OnReceived(std::span<const std::uint8_t> block);
    int Receive(std::span<std::uint8_t> out, int flags);
    int Send(std::span<const std::uint8_t> bytes, int flags);

    SecurityState GetSecurityState() const;
    std::string_view GetCipherName() const;
    const CSslEngine* Engine() const { return m_engine.get(); }

private:
    // Calls into the engine may run hooks that start a new connection; the engine they replace
    // is kept until the outermost call has returned.
    class BusyScope {
    public:
        explicit BusyScope(CSslChannel& channel) : m_channel(channel) { ++m_channel.m_busy; }
        ~BusyScope() {
            if (--m_channel.m_busy == 0) m_channel.m_retired.clear();
        }

    private:
        CSslChannel& m_channel;
    };

    void ReplaceEngine(std::unique_ptr<CSslEngine> engine);
    void FlushOutput();
    void DeliverData(CSslEngine* engine);

    ISslSocketBase& m_socket;
    ISslSecureHooks& m_hooks;
    std::unique_ptr<CSslEngine> m_engine;
    std::vector<std::unique_ptr<CSslEngine>> m_retired;
    int m_busy = 0;
    bool m_push = false;
};
