/*
 * Runs the client handshake and the record layer without touching a socket. Start queues the
 * CLIENT-HELLO; Feed rebuilds records from arbitrary pieces and passes them to ProcessRecord,
 * which decrypts, checks and routes them by state. Handshake handlers advance the state and queue
 * their answers, while later records land in the data queues. Outgoing messages pass through
 * QueueRecord, whose result the caller has to take from the output queue and send. The state
 * decides whether a record is encrypted, so the order of state changes and queued records matters.
 */
#include "ssl_engine.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "der_reader.h"
#include "ssl_random.h"
#include "ssl_services.h"

namespace {

constexpr std::uint8_t kTwoByteHeaderFlag = 0x80;
constexpr std::uint8_t kEscapeFlag = 0x40;
constexpr std::uint8_t kThreeByteLengthMask = 0x3F;
constexpr std::uint8_t kTwoByteLengthMask = 0x7F;
// The hit flag, the certificate type and four 16-bit fields: 1 + 1 + 4 * 2 = 10. The message type
// byte in front is not counted.
constexpr std::size_t kServerHelloFixed = 10;
constexpr std::size_t kMinConnectionId = 16;
constexpr std::size_t kMaxConnectionId = 32;
constexpr std::size_t kMaxSessionId = 16;
constexpr std::size_t kMinModulusBytes = 64;
constexpr std::uint8_t kOutOfBandAnnouncement = 1;
constexpr int kMaxVersion = 3;

// Writes the high byte first and drops bits above the low 16, so lengths must stay below 65536.
void PutU16(CSecureBytes& out, std::size_t value) {
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    out.Append(bytes);
}

// The caller has to make sure that pos + 1 is inside the range. The bytes 01 2C give 300.
std::size_t U16(std::span<const std::uint8_t> bytes, std::size_t pos) {
    return static_cast<std::size_t>(bytes[pos]) << 8 | bytes[pos + 1];
}

std::int64_t NowSeconds() {
    auto* clock = SslGetServices().clock;
    // Without a clock service the time is 0, and the certificate dates are compared with that.
    return clock ? clock->Now().seconds : 0;
}

bool SameName(const std::string& a, const std::string& b) {
    // The sizes are compared first because std::equal reads as many characters of b as a has. Case
    // is ignored and a wildcard has no special meaning.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

CSslEngine::~CSslEngine() {
    m_output.Clear();
    m_data.Clear();
    m_outOfBand.Clear();
}

// Failure is final: Feed then answers kSslNotAccepting and Write refuses, since no path leaves the
// Failed state. A half-received record is dropped.
int CSslEngine::Fail(int reason) {
    m_state = SslState::Failed;
    m_failure = reason;
    m_incoming.reset();
    return reason;
}

void CSslEngine::QueueRecord(CSecureBytes body) {
    // Everything from CLIENT-FINISHED on is protected; the counter also counts the clear records.
    if (static_cast<int>(m_state) > static_cast<int>(SslState::HelloNew) && m_cipher) {
        m_cipher->ProtectRecord(body, m_sendSequence);
    }
    // With a new session the hello is record 0, the master key 1 and CLIENT-FINISHED 2; with a
    // resumed one CLIENT-FINISHED is 1.
    ++m_sendSequence;
    // The length covers the MAC but not the header: 300 bytes give 81 2C. It has 15 bits, so a
    // body must stay below 32768 bytes.
    const std::uint8_t header[2] = {static_cast<std::uint8_t>(kTwoByteHeaderFlag | (body.Size() >> 8)),
                                    static_cast<std::uint8_t>(body.Size())};
    body.Prepend(header);
    auto record = std::make_unique<CSslRecord>();
    record->body = std::move(body);
    m_output.Append(std::move(record));
}

int CSslEngine::Start(const SslPeer& peer, int version) {
    // An engine serves one connection: once it has left Idle, Start refuses.
    if (m_state != SslState::Idle || !SslIsSeeded() || version < kSslVersion2 || version > kMaxVersion) {
        return kSslRefused;
    }
    m_version = version;
    m_peer = peer;
    // The engine now owns the session. It goes back to the cache in OnServerFinished, so a
    // handshake that fails leaves the session to die with the engine.
    m_session = SslSessionCache().Take(peer, NowSeconds());
    if (m_session) {
        m_state = SslState::HelloCached;
    } else {
        m_session = std::make_unique<CSslSession>();
        m_session->peer = peer;
        m_state = SslState::HelloNew;
    }
    // The challenge feeds the key derivation, and the server has to return it in SERVER-VERIFY.
    m_challenge = SslRandomBytes(kChallengeSize);

    const CSecureBytes& sessionId = m_session->sessionId;
    CSecureBytes hello;
    const std::uint8_t type = static_cast<std::uint8_t>(SslMessage::ClientHello);
    hello.Append(std::span(&type, 1));
    // The lengths come first and the variable parts follow in the same order. Without a session id
    // the message is 9 + 3 + 0 + 16 = 28 bytes, with a 16-byte id 44.
    PutU16(hello, static_cast<std::size_t>(version));
    PutU16(hello, kCipherCodeRc4Export.size());
    PutU16(hello, sessionId.Size());
    PutU16(hello, m_challenge.Size());
    hello.Append(kCipherCodeRc4Export);
    hello.Append(sessionId.Span());
    hello.Append(m_challenge.Span());
    QueueRecord(std::move(hello));
    return kSslOk;
}

int CSslEngine::Write(std::span<const std::uint8_t> bytes) {
    if (!IsOpen()) return kSslRefused;
    while (!bytes.empty()) {
        // Longer data is split over several records. An empty range queues nothing and still
        // succeeds.
        const std::size_t count = std::min(bytes.size(), kMaxRecordPlain);
        QueueRecord(CSecureBytes(bytes.first(count)));
        bytes = bytes.subspan(count);
    }
    return kSslOk;
}

// Input may be cut anywhere: header bytes and the partial body are kept between calls. The first
// bad record ends the call and the bytes behind it are dropped.
int CSslEngine::Feed(std::span<const std::uint8_t> bytes) {
    if (m_state == SslState::Idle || m_state == SslState::Failed) return kSslNotAccepting;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        if (!m_incoming) {
            // Three bytes are collected for both header forms. This never waits in vain, as a
            // two-byte header is followed by at least one body byte.
            while (m_headerFill < sizeof m_header && pos < bytes.size())
                m_header[m_headerFill++] = bytes[pos++];
            if (m_headerFill < sizeof m_header) break;
            auto record = std::make_unique<CSslRecord>();
            if (m_header[0] & kTwoByteHeaderFlag) {
                // The third collected byte already belongs to the body.
                m_incomingLength =
                    static_cast<std::size_t>(m_header[0] & kTwoByteLengthMask) << 8 | m_header[1];
                // Has to come before the body byte is added: with length 0 the subtraction of the
                // bytes already held would wrap around.
                if (m_incomingLength == 0) return Fail(kSslBadRecord);
                record->body.Append(std::span(&m_header[2], 1));
            } else {
                m_incomingLength =
                    static_cast<std::size_t>(m_header[0] & kThreeByteLengthMask) << 8 | m_header[1];
                // The three-byte form has 14 length bits, as one bit goes to the escape flag, and
                // its third byte is the padding count.
                record->escape = (m_header[0] & kEscapeFlag) != 0;
                record->padding = m_header[2];
                if (m_incomingLength == 0) return Fail(kSslBadRecord);
            }
            m_incoming = std::move(record);
        }
        const std::size_t have = m_incoming->body.Size();
        // For a two-byte header with length 1 the body is already full, so the count is 0 and the
        // record completes at once.
        const std::size_t count = std::min(m_incomingLength - have, bytes.size() - pos);
        m_incoming->body.Append(bytes.subspan(pos, count));
        pos += count;
        if (m_incoming->body.Size() == m_incomingLength) {
            m_headerFill = 0;
            // The move leaves m_incoming null, which makes the next round start with a header.
            if (const int result = ProcessRecord(std::move(m_incoming)); result != kSslOk)
                return Fail(result);
        }
    }
    return kSslOk;
}

int CSslEngine::ProcessRecord(std::unique_ptr<CSslRecord> record) {
    CSecureBytes& body = record->body;
    // Once the keys are set, all records from the server are encrypted, starting with
    // SERVER-VERIFY.
    if (static_cast<int>(m_state) > static_cast<int>(SslState::HelloNew)) {
        if (!m_cipher || !m_cipher->UnprotectRecord(body, m_receiveSequence)) return kSslBadMac;
    }
    // Clear records count too: SERVER-HELLO is 0, so SERVER-VERIFY is checked with 1.
    ++m_receiveSequence;
    // Padding is removed after the MAC check because the MAC covers it.
    if (record->padding) {
        if (record->padding > body.Size()) return kSslBadRecord;
        body.Resize(body.Size() - record->padding);
    }
    if (record->escape) {
        // The sole escape record accepted is this announcement: the one record after it goes to
        // the out-of-band queue, then the state returns to Open.
        if (m_state == SslState::Open && body.Size() == 1 && body[0] == kOutOfBandAnnouncement) {
            m_state = SslState::OpenOutOfBand;
            return kSslOk;
        }
        return kSslBadRecord;
    }
    if (m_state == SslState::Open) {
        m_data.Append(std::move(record));
        return kSslOk;
    }
    if (m_state == SslState::OpenOutOfBand) {
        m_outOfBand.Append(std::move(record));
        m_state = SslState::Open;
        return kSslOk;
    }
    // A handshake message needs at least its type byte. An Error message from the server falls to
    // the default case and ends the connection.
    if (body.Empty()) return kSslBadMessage;
    const auto message = body.Span().subspan(1);
    switch (static_cast<SslMessage>(body[0])) {
        case SslMessage::ServerHello: return OnServerHello(message);
        case SslMessage::ServerVerify: return OnServerVerify(message);
        case SslMessage::ServerFinished: return OnServerFinished(message);
        case SslMessage::RequestCertificate: return OnRequestCertificate();
        default: return kSslBadMessage;
    }
}

// Requires an RSA key of sufficient size, a current date, the host's name and a trusted
// certificate. The two outputs are written on success alone.
int CSslEngine::CheckCertificate(std::span<const std::uint8_t> der, CSecureBytes& modulus,
                                 CSecureBytes& exponent) {
    const auto certificate = CreateX509Certificate(kCertificateX509, der);
    if (!certificate || certificate->CheckKeyAlgorithm() != kKeyAlgorithmRsa) return kSslBadCertificate;
    const auto n = certificate->Modulus();
    const auto e = certificate->PublicExponent();
    if (!n || !e || e->empty() || n->size() < kMinModulusBytes) return kSslBadCertificate;

    const auto notBefore = certificate->NotBefore(), notAfter = certificate->NotAfter();
    if (!notBefore || !notAfter) return kSslBadCertificate;
    const auto from = ReadDerTime(*notBefore), until = ReadDerTime(*notAfter);
    const std::int64_t now = NowSeconds();
    // Both ends of the validity period are included.
    if (!from || !until || now < *from || now > *until) return kSslBadCertificate;

    const auto name = certificate->SubjectCommonName();
    if (!name || !SameName(*name, m_peer.host)) return kSslBadCertificate;

    auto* trust = SslGetServices().trust;
    // With no trust service the certificate is refused.
    if (!trust || !trust->IsTrusted(der)) return kSslBadCertificate;
    modulus.Assign(*n);
    exponent.Assign(*e);
    return kSslOk;
}

int CSslEngine::OnServerHello(std::span<const std::uint8_t> body) {
    if (m_state != SslState::HelloCached && m_state != SslState::HelloNew) return kSslWrongState;
    if (body.size() < kServerHelloFixed) return kSslBadMessage;
    const bool hit = body[0] != 0;
    const std::uint8_t certificateType = body[1];
    const std::size_t serverVersion = U16(body, 2);
    const std::size_t certificateLength = U16(body, 4);
    const std::size_t specsLength = U16(body, 6);
    const std::size_t connectionIdLength = U16(body, 8);
    if (serverVersion < kSslVersion2) return kSslBadMessage;
    // The three lengths have to fill the message exactly, which keeps the subspans below in range.
    // A certificate of 500, one code and a 16-byte id need 10 + 500 + 3 + 16 = 529 bytes.
    if (specsLength % kCipherSpecSize != 0 || connectionIdLength < kMinConnectionId ||
        connectionIdLength > kMaxConnectionId ||
        certificateLength + specsLength + connectionIdLength + kServerHelloFixed != body.size()) {
        return kSslBadMessage;
    }
    const auto certificate = body.subspan(kServerHelloFixed, certificateLength);
    const auto specs = body.subspan(kServerHelloFixed + certificateLength, specsLength);
    const auto connectionId = body.subspan(kServerHelloFixed + certificateLength + specsLength);
    SslRekeyGenerator();

    // Also taken when a cached session was offered and the server no longer knows it; the same
    // session object then gets new keys and loses its old id.
    if (!hit) {
        if (certificateType != kCertificateX509) return kSslBadCertificate;
        CSecureBytes modulus, exponent;
        if (const int result = CheckCertificate(certificate, modulus, exponent); result != kSslOk)
            return result;
        if (SslChooseCipher(specs) != kCipherKindRc4Export) return kSslNoCipher;
        m_session->cipherKind = kCipherKindRc4Export;
        m_session->sessionId.Clear();
        m_cipher = CreateSslCipher(kCipherKindRc4Export);
        m_session->clearKey = SslRandomBytes(m_cipher->ClearKeyLength());
        m_session->secretKey = SslRandomBytes(m_cipher->SecretKeyLength());
        m_session->keyArgument = SslRandomBytes(m_cipher->KeyArgumentLength());
        // Only the 5 secret bytes are encrypted; the 11 clear ones travel as they are, which is
        // what makes this an export key.
        const auto encrypted = RsaEncryptPkcs1(m_session->secretKey.Span(), modulus.Span(), exponent.Span());
        if (!encrypted) return kSslKeyExchangeFailed;

        CSecureBytes masterKey;
        const std::uint8_t type = static_cast<std::uint8_t>(SslMessage::ClientMasterKey);
        masterKey.Append(std::span(&type, 1));
        masterKey.Append(kCipherCodeRc4Export);
        PutU16(masterKey, m_session->clearKey.Size());
        PutU16(masterKey, encrypted->Size());
        PutU16(masterKey, m_session->keyArgument.Size());
        masterKey.Append(m_session->clearKey.Span());
        masterKey.Append(encrypted->Span());
        masterKey.Append(m_session->keyArgument.Span());
        QueueRecord(std::move(masterKey));
    } else {
        // A hit is valid only if a session was offered, and the server then sends neither
        // certificate nor cipher list.
        if (m_state != SslState::HelloCached || certificateLength != 0 || specsLength != 0)
            return kSslBadMessage;
        m_cipher = CreateSslCipher(m_session->cipherKind);
        if (!m_cipher) return kSslNoCipher;
    }

    m_connectionId.Assign(connectionId);
    // A resumed session keeps its clear and secret key, but the new challenge and connection id
    // still give different record keys.
    m_cipher->DeriveKeys(m_session->clearKey, m_session->secretKey, m_challenge, m_connectionId);
    // Set after the keys are derived and before CLIENT-FINISHED is queued, so that this message is
    // the first one encrypted.
    m_state = SslState::KeySent;
    CSecureBytes finished;
    const std::uint8_t type = static_cast<std::uint8_t>(SslMessage::ClientFinished);
    finished.Append(std::span(&type, 1));
    finished.Append(m_connectionId.Span());
    QueueRecord(std::move(finished));
    return kSslOk;
}

int CSslEngine::OnServerVerify(std::span<const std::uint8_t> body) {
    if (m_state != SslState::KeySent) return kSslWrongState;
    // Returning the challenge under the session keys shows that the server could decrypt the
    // secret key. A different length fails as well.
    if (!std::ranges::equal(body, m_challenge.Span())) return kSslBadVerify;
    m_state = SslState::Verified;
    return kSslOk;
}

int CSslEngine::OnRequestCertificate() {
    // There is no client certificate to send, so an error message answers. The state stays
    // Verified and SERVER-FINISHED can still follow.
    if (m_state != SslState::Verified) return kSslWrongState;
    CSecureBytes error;
    const std::uint8_t type = static_cast<std::uint8_t>(SslMessage::Error);
    error.Append(std::span(&type, 1));
    PutU16(error, kSslErrorNoCertificate);
    QueueRecord(std::move(error));
    return kSslOk;
}

int CSslEngine::OnServerFinished(std::span<const std::uint8_t> body) {
    if (m_state != SslState::Verified) return kSslWrongState;
    if (body.size() > kMaxSessionId) return kSslBadMessage;
    m_session->sessionId.Assign(body);
    // The session moves into the cache under its new id, and m_session is null from here on.
    SslSessionCache().Add(std::move(m_session), NowSeconds());
    m_state = SslState::Open;
    return kSslOk;
}
