// The client side of one SSL 2.0 connection: turns received bytes into handshake steps and plain
// data, and plain data into records. No sockets here; CSslSocket drives it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "secure_bytes.h"
#include "ssl_cipher.h"
#include "ssl_record.h"
#include "ssl_session.h"

// The numeric order is used: states above HelloNew mean that records are encrypted in both
// directions. A new state has to be placed accordingly.
enum class SslState : int {
    Idle = 0,
    HelloCached = 1,
    HelloNew = 2,
    KeySent = 4,
    Verified = 5,
    Open = 6,
    OpenOutOfBand = 7,
    Failed = 8,
};

enum SslResult : int {
    kSslOk = 0,
    kSslRefused = 1,
    kSslBadRecord = 2,
    kSslBadMac = 3,
    kSslBadMessage = 4,
    kSslWrongState = 5,
    kSslBadCertificate = 6,
    kSslNoCipher = 7,
    kSslBadVerify = 8,
    kSslKeyExchangeFailed = 9,
    kSslNotAccepting = 10,
};

// The first body byte of a handshake record. Once the connection is open, records hold plain data
// without a type byte.
enum class SslMessage : std::uint8_t {
    Error = 0,
    ClientHello = 1,
    ClientMasterKey = 2,
    ClientFinished = 3,
    ServerHello = 4,
    ServerVerify = 5,
    ServerFinished = 6,
    RequestCertificate = 7,
};

constexpr int kSslVersion2 = 2;
constexpr std::size_t kChallengeSize = 16;
constexpr std::uint16_t kSslErrorNoCertificate = 2;

// Serves a single connection. After Start, Feed or Write the caller should empty the output queue,
// because the engine sends nothing itself.
class CSslEngine {
public:
    CSslEngine() = default;
    ~CSslEngine();
    CSslEngine(const CSslEngine&) = delete;
    CSslEngine& operator=(const CSslEngine&) = delete;

    int Start(const SslPeer& peer, int version);
    // Returns kSslOk for incomplete input too; any other result from a running engine means it has
    // failed for good.
    int Feed(std::span<const std::uint8_t> bytes);
    // Refused until the handshake is done, and then nothing is queued.
    int Write(std::span<const std::uint8_t> bytes);

    SslState State() const { return m_state; }
    bool IsOpen() const { return m_state == SslState::Open || m_state == SslState::OpenOutOfBand; }
    const CSslCipher* Cipher() const { return m_cipher.get(); }
    // The reason of the latest failure, kSslOk while none.
    int LastFailure() const { return m_failure; }

    CSslRecordQueue& OutputQueue() { return m_output; }
    CSslRecordQueue& DataQueue() { return m_data; }
    CSslRecordQueue& OutOfBandQueue() { return m_outOfBand; }

private:
    int Fail(int reason);
    void QueueRecord(CSecureBytes body);
    int ProcessRecord(std::unique_ptr<CSslRecord> record);
    int OnServerHello(std::span<const std::uint8_t> body);
    int OnServerVerify(std::span<const std::uint8_t> body);
    int OnServerFinished(std::span<const std::uint8_t> body);
    int OnRequestCertificate();
    int CheckCertificate(std::span<const std::uint8_t> der, CSecureBytes& modulus, CSecureBytes& exponent);

    SslState m_state = SslState::Idle;
    int m_version = 0;
    // Held from Start until SERVER-FINISHED hands it to the cache.
    std::unique_ptr<CSslSession> m_session;
    CSecureBytes m_challenge;
    CSecureBytes m_connectionId;
    CSslRecordQueue m_output;
    CSslRecordQueue m_data;
    CSslRecordQueue m_outOfBand;
    std::uint8_t m_header[3] = {};
    // Bytes of m_header collected so far; it stays at 3 while the body is being read and returns
    // to 0 when the record is complete.
    std::size_t m_headerFill = 0;
    std::unique_ptr<CSslRecord> m_incoming;
    // Full body length from the header, with MAC and padding included.
    std::size_t m_incomingLength = 0;
    // Null until SERVER-HELLO has been accepted far enough to settle the cipher.
    std::unique_ptr<CSslCipher> m_cipher;
    // The counters run separately for each direction, start with the first clear record and go
    // into the MAC, so one skipped or repeated step breaks all later records.
    std::uint32_t m_sendSequence = 0;
    std::uint32_t m_receiveSequence = 0;
    SslPeer m_peer;
    int m_failure = kSslOk;
};
