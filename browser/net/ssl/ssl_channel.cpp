/*
 * Connects socket events to the engine: received blocks go into Feed, decrypted data goes out
 * through the hooks, and FlushOutput sends the records the engine has queued. With no engine,
 * traffic passes straight between the plain socket and the hooks. Connect decides which of the two
 * applies, and OnConnected starts the handshake. Hooks may connect anew, so the engine pointer is
 * compared after a hook before work on that engine goes on.
 */
#include "ssl_channel.h"

#include "ssl_random.h"

namespace {
constexpr std::string_view kNoEncryption = "No encryption";
}

void CSslChannel::ReplaceEngine(std::unique_ptr<CSslEngine> engine) {
    // While a call is in progress the old engine is parked, because frames further up the stack
    // still use it; otherwise it is destroyed here. As it stays allocated, a new engine cannot get
    // the same address, which the pointer comparisons rely on.
    if (m_busy && m_engine) m_retired.push_back(std::move(m_engine));
    m_engine = std::move(engine);
}

bool CSslChannel::Connect(bool secure, bool datagram) {
    ReplaceEngine(nullptr);
    // Push mode lasts for one connection, so SetPushMode has to come after Connect.
    m_push = false;
    SslStirTime();
    if (secure && !datagram) {
        ReplaceEngine(std::make_unique<CSslEngine>());
        m_socket.SetReadLoopMode();
    }
    return true;
}

void CSslChannel::FlushOutput() {
    auto& output = m_engine->OutputQueue();
    while (!output.Empty()) {
        m_socket.SendQueued(output.FrontBlock());
        // Popped after the send, since the block passed may point into the record.
        output.PopFront();
    }
}

void CSslChannel::OnConnected() {
    BusyScope busy(*this);
    SslStirTime();
    if (!m_engine) {
        m_hooks.OnSecureConnected();
        return;
    }
    if (m_engine->Start(m_socket.Peer(), kSslVersion2) != kSslOk) {
        m_socket.ReportError(kWsaConnectionAborted, SocketPhase::Connect);
        return;
    }
    // Start has only queued the CLIENT-HELLO; this sends it. The engine is not open yet, so no
    // send-done hook runs.
    OnSendDone();
}

void CSslChannel::OnSendDone() {
    BusyScope busy(*this);
    if (!m_engine) {
        m_hooks.OnSecureSendDone();
        return;
    }
    const CSslEngine* engine = m_engine.get();
    FlushOutput();
    if (m_engine->OutputQueue().Empty() && m_engine->IsOpen()) {
        m_hooks.OnSecureSendDone();
        if (m_engine.get() == engine) FlushOutput();
    }
}

void CSslChannel::OnClosed() {
    BusyScope busy(*this);
    // A server that hangs up before the handshake is done has sent no page: that is a failed
    // connection, which the warning dialog offers to retry, not an empty success.
    if (m_engine && !m_engine->IsOpen()) {
        // A failed handshake has been reported already.
        if (m_engine->State() != SslState::Failed) {
            m_socket.ReportError(kWsaConnectionAborted, SocketPhase::Connect);
        }
        return;
    }
    m_hooks.OnSecureClosed();
}

void CSslChannel::OnDataReady() {
    BusyScope busy(*this);
    SslStirTime();
    m_hooks.OnSecureDataReady();
}

void CSslChannel::DeliverData(CSslEngine* engine) {
    auto& data = engine->DataQueue();
    while (!data.Empty()) {
        // A hook that reads nothing leaves the total unchanged; the loop then ends instead of
        // spinning, and the data stays queued.
        const std::size_t before = data.TotalSize();
        m_hooks.OnSecureDataReady();
        // A hook that connected anew has retired this engine; it lives until the call unwinds.
        if (data.TotalSize() == before || m_engine.get() != engine) break;
    }
}

int CSslChannel::OnReceived(std::span<const std::uint8_t> block) {
    BusyScope busy(*this);
    SslStirTime();
    if (!m_engine) return m_hooks.OnSecureReceived(block);
    CSslEngine* engine = m_engine.get();
    // Taken before Feed, which may open the connection: it picks the phase of an error and tells
    // whether the connected hook is still due.
    const bool wasOpen = engine->IsOpen();
    if (engine->Feed(block) != kSslOk) {
        m_socket.ReportError(kWsaConnectionAborted, wasOpen ? SocketPhase::Receive : SocketPhase::Connect);
        return 0;
    }
    // Handshake answers have to leave here even though the connection is not open, or the server
    // would wait for them.
    FlushOutput();
    if (!engine->IsOpen()) return 1;
    if (!wasOpen) {
        // One block can finish the handshake and carry data too, so this hook runs before any data
        // is delivered.
        m_hooks.OnSecureConnected();
        if (m_engine.get() != engine) return 0;
        FlushOutput();
    }
    if (!m_push) {
        DeliverData(engine);
        return m_engine.get() == engine ? 1 : 0;
    }
    auto& data = engine->DataQueue();
    while (!data.Empty()) {
        const int more = m_hooks.OnSecureReceived(data.FrontBlock());
        data.PopFront();
        if (more == 0 || m_engine.get() != engine) return 0;
    }
    return 1;
}

int CSslChannel::Receive(std::span<std::uint8_t> out, int flags) {
    if (!m_engine) return m_socket.ReceivePlain(out, flags);
    if (!m_engine->IsOpen()) {
        m_socket.ReportError(kWsaNotConnected, SocketPhase::Receive);
        return 0;
    }
    auto& queue = (flags & kReceiveOutOfBand) ? m_engine->OutOfBandQueue() : m_engine->DataQueue();
    return static_cast<int>(queue.Read(out));
}

int CSslChannel::Send(std::span<const std::uint8_t> bytes, int flags) {
    if (!m_engine) return m_socket.SendPlain(bytes, flags);
    BusyScope busy(*this);
    if (m_engine->Write(bytes) != kSslOk) {
        m_socket.ReportError(kWsaNotConnected, SocketPhase::Send);
        return 0;
    }
    FlushOutput();
    // Write takes the whole range or refuses it, so success means the full length.
    return static_cast<int>(bytes.size());
}

SecurityState CSslChannel::GetSecurityState() const {
    if (!m_engine) return SecurityState::None;
    const auto* cipher = m_engine->Cipher();
    // The engine gets its cipher while handling SERVER-HELLO, so Export can be reported before the
    // connection is open.
    if (!cipher) return SecurityState::Negotiating;
    return cipher->IsExport() ? SecurityState::Export : SecurityState::Negotiating;
}

std::string_view CSslChannel::GetCipherName() const {
    if (!m_engine || !m_engine->Cipher()) return kNoEncryption;
    return m_engine->Cipher()->Description();
}
