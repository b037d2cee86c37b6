// The socket with the SSL layer between the connection and the hooks above it. Without an
// engine (plain connections) every call passes straight through.
#pragma once

#include <string>

#include "net_socket.h"
#include "ssl_channel.h"

class CSslSocket : public CNetSocket, private ISslSocketBase, private ISslSecureHooks {
public:
    CSslSocket();
    ~CSslSocket() override;

    // Positive: bytes; 0: the peer has closed and nothing is left; -1: nothing at the moment.
    int Receive(void* buffer, int length, int flags = 0) override;
    int Send(const void* buffer, int length, int flags = 0) override;
    void SetReadLoop() override;

    int GetSecurityState() const { return static_cast<int>(m_channel.GetSecurityState()); }
    std::string GetCipherName() const { return std::string(m_channel.GetCipherName()); }
    // A new engine when |secure| is set (and the socket is a stream); 0 when none can be made.
    virtual int Connect(const std::string& host, int port, bool secure);
    int Reconnect(const std::string& host, int port) override;

protected:
    void OnBeforeConnect() override { m_channel.OnBeforeConnect(); }
    void OnConnected() override { m_channel.OnConnected(); }
    void OnClosed() override { m_channel.OnClosed(); }
    void OnDataReady() override { m_channel.OnDataReady(); }
    void OnSendDone() override { m_channel.OnSendDone(); }
    void OnAccepted() override { m_channel.OnAccepted(); }
    void OnSocketError(int code, NetPhase phase) override {
        m_channel.OnSocketError(code, static_cast<SocketPhase>(phase));
    }
    int OnReceived(const char* block, int length) override;

    void OnSecureSendDone() override {}
    void OnSecureConnected() override {}
    void OnSecureDataReady() override {}
    int OnSecureReceived(std::span<const std::uint8_t>) override { return 1; }
    void OnSecureBeforeConnect() override {}
    void OnSecureClosed() override {}
    void OnSecureAccepted() override {}
    void OnSecureError(int, SocketPhase) override {}

private:
    // What the channel needs of the socket below.
    int SendQueued(std::span<const std::uint8_t> bytes) override;
    int ReceivePlain(std::span<std::uint8_t> out, int flags) override;
    int SendPlain(std::span<const std::uint8_t> bytes, int flags) override;
    void ReportError(int code, SocketPhase phase) override;
    void SetReadLoopMode() override { CNetSocket::SetReadLoop(); }
    SslPeer Peer() const override;

    CSslChannel m_channel;
    bool m_bSecure = false;
};
