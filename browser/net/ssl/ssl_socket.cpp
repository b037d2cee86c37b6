/*
 * Puts the SSL channel between the network socket and its users. Calls from above go through
 * m_channel, which comes back through SendQueued, ReceivePlain and SendPlain to reach the real
 * socket. Connect prepares the channel before the network connection starts, and Reconnect repeats
 * that with the remembered secure flag.
 */
#include "ssl_socket.h"

#include "ssl_random.h"

// The socket serves the channel in both roles, as the socket below it and as the receiver of the
// secure hooks.
CSslSocket::CSslSocket() : m_channel(*this, *this) {}

// The engine goes with the channel, before the socket below it closes.
CSslSocket::~CSslSocket() = default;

int CSslSocket::Connect(const std::string& host, int port, bool secure) {
    m_bSecure = secure && !IsDatagram();
    if (!m_channel.Connect(secure, IsDatagram())) return 0;
    return CNetSocket::Connect(host, port);
}

int CSslSocket::Reconnect(const std::string& host, int port) {
    // Copied before Close, in case host refers to a string that closing or recreating the socket
    // changes.
    const std::string target = host;
    Close();
    Create(0, SOCK_STREAM, kAllSocketEvents, nullptr);
    // A secure connection gets a new engine for the new attempt.
    return Connect(target, port, m_bSecure);
}

void CSslSocket::SetReadLoop() {
    m_channel.SetPushMode();
    CNetSocket::SetReadLoop();
}

int CSslSocket::Receive(void* buffer, int length, int flags) {
    if (!m_channel.Engine()) return CNetSocket::Receive(buffer, length, flags);
    // A negative length would turn into a huge size in the cast to size_t below.
    if (length <= 0) return -1;
    const int count = m_channel.Receive(
        std::span<std::uint8_t>(static_cast<std::uint8_t*>(buffer), static_cast<std::size_t>(length)), flags);
    // Decrypted data are pushed by the read loop; an empty queue only means "not yet". The end of
    // the data is the connection's close.
    if (count == 0 && m_channel.Engine() && m_channel.Engine()->IsOpen()) return -1;
    return count;
}

int CSslSocket::Send(const void* buffer, int length, int flags) {
    if (length < 0) return 0;
    return m_channel.Send(std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(buffer),
                                                        static_cast<std::size_t>(length)),
                          flags);
}

int CSslSocket::OnReceived(const char* block, int length) {
    return m_channel.OnReceived(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(block),
                                                              static_cast<std::size_t>(length)));
}

int CSslSocket::SendQueued(std::span<const std::uint8_t> bytes) {
    // The qualified call is essential: a plain Send would dispatch to CSslSocket::Send and lead
    // back into the channel. ReceivePlain and SendPlain follow the same rule.
    return CNetSocket::Send(bytes.data(), static_cast<int>(bytes.size()), 0);
}

int CSslSocket::ReceivePlain(std::span<std::uint8_t> out, int flags) {
    return CNetSocket::Receive(out.data(), static_cast<int>(out.size()), flags);
}

int CSslSocket::SendPlain(std::span<const std::uint8_t> bytes, int flags) {
    return CNetSocket::Send(bytes.data(), static_cast<int>(bytes.size()), flags);
}

void CSslSocket::ReportError(int code, SocketPhase phase) {
    // The phase is converted by number, here and in OnSocketError, so SocketPhase and NetPhase
    // must keep matching values.
    CNetSocket::ReportError(code, static_cast<NetPhase>(phase));
}

SslPeer CSslSocket::Peer() const {
    SslPeer peer;
    // SslPeer keeps the address in host order, so it is converted here before the session cache
    // compares it.
    peer.address = ::ntohl(GetAddress());
    peer.port = static_cast<std::uint16_t>(GetPort());
    peer.host = GetHost();
    return peer;
}
