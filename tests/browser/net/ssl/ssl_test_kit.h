// Test services for the SSL engine on Linux: MD5, RSA and certificates from OpenSSL, a clock the
// test sets, and a scripted SSL 2.0 server that speaks to an engine record by record.
#pragma once

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "rc4.h"
#include "ssl_engine.h"
#include "ssl_random.h"
#include "ssl_services.h"
#include "ssl_session.h"

namespace ssltest {

using Bytes = std::vector<std::uint8_t>;

// Supplies what an SSL 2.0 engine needs from outside, plus the peer it talks to. The services
// compute MD5 and raw RSA through OpenSSL and hand out a settable time and constant random bytes,
// while certificates are built in memory and judged against one root key. ScriptedServer reads the
// record bodies that TakeRecords cuts from the engine's output and returns framed records. Its
// calls follow the handshake: OnClientHello stores the challenge, OnClientKeys obtains the master
// key and derives both RC4 keys, and after that Verify and Finished can encrypt. Sequence numbers
// and key streams advance per record, so records must be handled once and in wire order.
inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// High byte first, as SSL 2.0 writes its lengths: 0x1234 becomes 12 34. Bits above the sixteenth
// are dropped, so v must stay below 65536.
inline Bytes U16(std::size_t v) {
    return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}
inline Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

inline Bytes Md5(const Bytes& data) {
    Bytes out(16);
    unsigned int size = 0;
    EVP_Digest(data.data(), data.size(), out.data(), &size, EVP_md5(), nullptr);
    return out;
}

// Collects the whole message and hashes it once in Final, so how the caller splits its Update
// calls cannot change the digest.
class OpenSslMd5 final : public ISslMd5Backend {
public:
    void Update(std::span<const std::uint8_t> bytes) override {
        m_data.insert(m_data.end(), bytes.begin(), bytes.end());
    }
    std::array<std::uint8_t, 16> Final() override {
        const Bytes digest = Md5(m_data);
        // Without this the next message would be hashed with the previous one in front of it.
        m_data.clear();
        std::array<std::uint8_t, 16> out{};
        std::copy(digest.begin(), digest.end(), out.begin());
        return out;
    }

private:
    Bytes m_data;
};

struct BnDeleter {
    void operator()(BIGNUM* b) const { BN_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnDeleter>;

class OpenSslPrimitives final : public ISslPrimitives {
public:
    std::unique_ptr<ISslMd5Backend> NewMd5() override { return std::make_unique<OpenSslMd5>(); }
    // Raises the block to the exponent modulo the modulus, all three read as big-endian numbers.
    // No padding is added, so the block must arrive already padded and be smaller than the
    // modulus.
    std::optional<CSecureBytes> RsaPublic(std::span<const std::uint8_t> block,
                                          std::span<const std::uint8_t> modulus,
                                          std::span<const std::uint8_t> exponent) override {
        // Keeps the plaintext block so that a test can inspect it after the engine has encrypted
        // it.
        lastBlock.assign(block.begin(), block.end());
        Bn m(BN_bin2bn(block.data(), static_cast<int>(block.size()), nullptr));
        Bn n(BN_bin2bn(modulus.data(), static_cast<int>(modulus.size()), nullptr));
        Bn e(BN_bin2bn(exponent.data(), static_cast<int>(exponent.size()), nullptr));
        Bn r(BN_new());
        BN_CTX* ctx = BN_CTX_new();
        BN_mod_exp(r.get(), m.get(), e.get(), n.get(), ctx);
        BN_CTX_free(ctx);
        CSecureBytes out(modulus.size());
        // Pads with zeros on the left to the length of the modulus. A result whose top byte
        // happens to be zero would otherwise come out a byte short.
        BN_bn2binpad(r.get(), out.Data(), static_cast<int>(out.Size()));
        return out;
    }
    Bytes lastBlock;
};

class TestClock final : public ISslClock {
public:
    SslTimeStamp Now() override { return {now, 0, 0, 0}; }
    // Unix seconds. The default lies between the default notBefore and notAfter of
    // CertificateFields, so such a certificate is current until a test moves the clock.
    std::int64_t now = 1'700'000'000;
};

class TestEntropy final : public ISslEntropy {
public:
    bool Fill(std::span<std::uint8_t> out) override {
        std::fill(out.begin(), out.end(), value);
        return true;
    }
    std::uint8_t value = 0x5A;
};

// Handed to the shared_ptr at construction, so copies of a Pkey share one key and the last copy
// frees it.
struct PkeyDeleter {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Pkey = std::shared_ptr<EVP_PKEY>;

inline Pkey NewRsaKey(unsigned bits) {
    return Pkey(EVP_RSA_gen(bits), PkeyDeleter{});
}

// A public key whose modulus is exactly the given bytes.
inline Pkey PublicKeyWithModulus(const Bytes& modulus) {
    Bn n(BN_bin2bn(modulus.data(), static_cast<int>(modulus.size()), nullptr));
    Bn e(BN_new());
    BN_set_word(e.get(), 65537);
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    // The builder only refers to the numbers, so n and e have to live until
    // OSSL_PARAM_BLD_to_param has copied them.
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, n.get());
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, e.get());
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    EVP_PKEY* key = nullptr;
    EVP_PKEY_fromdata_init(ctx);
    // The key gets no private half: it can be the subject key of a certificate, but cannot sign
    // one or decrypt.
    EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params);
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    return Pkey(key, PkeyDeleter{});
}

inline Bytes ModulusOf(const Pkey& key) {
    BIGNUM* n = nullptr;
    // Because n starts as null, OpenSSL allocates the number and it must be freed here. The bytes
    // carry no leading zero, so a 512-bit modulus gives 64 bytes.
    EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_N, &n);
    Bytes out(static_cast<std::size_t>(BN_num_bytes(n)));
    BN_bn2bin(n, out.data());
    BN_free(n);
    return out;
}

struct CertificateFields {
    std::string subject = "secure.example";
    std::string issuer = "Test Root";
    std::int64_t notBefore = 1'600'000'000;
    std::int64_t notAfter = 1'800'000'000;
    bool version3 = true;
};

inline Bytes MakeCertificate(const CertificateFields& fields, const Pkey& subjectKey, const Pkey& issuerKey) {
    X509* x = X509_new();
    // X.509 stores the version counted from zero, so 2 means version 3 and 0 means version 1.
    X509_set_version(x, fields.version3 ? 2 : 0);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 7);
    ASN1_TIME_set(X509_getm_notBefore(x), static_cast<time_t>(fields.notBefore));
    ASN1_TIME_set(X509_getm_notAfter(x), static_cast<time_t>(fields.notAfter));
    X509_set_pubkey(x, subjectKey.get());
    // The caller owns the returned name. X509_set_subject_name and X509_set_issuer_name take
    // copies, which is why both names are freed right after use.
    auto name = [](const std::string& cn) {
        X509_NAME* n = X509_NAME_new();
        X509_NAME_add_entry_by_txt(n, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Tests"), -1,
                                   -1, 0);
        X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn.c_str()),
                                   -1, -1, 0);
        return n;
    };
    X509_NAME* subject = name(fields.subject);
    X509_NAME* issuer = name(fields.issuer);
    X509_set_subject_name(x, subject);
    X509_set_issuer_name(x, issuer);
    X509_NAME_free(subject);
    X509_NAME_free(issuer);
    // Signing comes last because the signature covers the fields set above. The issuer name and
    // the issuer key are independent arguments, so a certificate can name one issuer and be signed
    // by another.
    X509_sign(x, issuerKey.get(), EVP_sha256());
    // A null pointer makes i2d_X509 allocate the buffer, which then needs OPENSSL_free.
    unsigned char* der = nullptr;
    const int size = i2d_X509(x, &der);
    Bytes out(der, der + size);
    OPENSSL_free(der);
    X509_free(x);
    return out;
}

// Trusts what the root's key has signed.
class RootTrust final : public ISslTrust {
public:
    bool IsTrusted(std::span<const std::uint8_t> certificate) override {
        // d2i_X509 advances the pointer it is given, hence a separate variable.
        const unsigned char* p = certificate.data();
        X509* x = d2i_X509(nullptr, &p, static_cast<long>(certificate.size()));
        if (!x) return false;
        // Checks the signature alone. Dates and names play no part, so an expired certificate
        // signed by the root still passes here.
        const bool ok = X509_verify(x, root.get()) == 1;
        X509_free(x);
        return ok;
    }
    Pkey root;
};

inline Bytes RsaDecrypt(const Pkey& key, const Bytes& data, int padding) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key.get(), nullptr);
    EVP_PKEY_decrypt_init(ctx);
    EVP_PKEY_CTX_set_rsa_padding(ctx, padding);
    std::size_t size = 0;
    // With no output buffer this call only reports the largest possible size. The second call sets
    // the real one: with a 64-byte key and a 5-byte secret, size goes from 64 to 5.
    EVP_PKEY_decrypt(ctx, nullptr, &size, data.data(), data.size());
    Bytes out(size);
    // A reported failure turns into an empty result.
    if (EVP_PKEY_decrypt(ctx, out.data(), &size, data.data(), data.size()) <= 0) size = 0;
    out.resize(size);
    EVP_PKEY_CTX_free(ctx);
    return out;
}

// One record as written on the wire with the two-byte header.
inline Bytes Record(const Bytes& body) {
    // The top bit marks the two-byte header and the other 15 bits hold the length, so a body may
    // have at most 32767 bytes. A body of 300 bytes, 0x012C, gets the header 81 2C.
    return Cat(
        {{static_cast<std::uint8_t>(0x80 | (body.size() >> 8)), static_cast<std::uint8_t>(body.size())},
         body});
}

// Splits the engine's output queue into record bodies (two-byte headers only, as the client writes).
inline std::vector<Bytes> TakeRecords(CSslEngine& engine) {
    std::vector<Bytes> records;
    auto& queue = engine.OutputQueue();
    Bytes wire;
    // The blocks are joined before any parsing, so the result does not depend on where the queue
    // splits a record.
    while (!queue.Empty()) {
        const auto block = queue.FrontBlock();
        wire.insert(wire.end(), block.begin(), block.end());
        queue.PopFront();
    }
    for (std::size_t pos = 0; pos + 2 <= wire.size();) {
        if (!(wire[pos] & 0x80)) throw std::runtime_error("client wrote a three-byte header");
        // Undoes the header built by Record: 81 2C gives 0x01 << 8 | 0x2C, which is 300.
        const std::size_t length = static_cast<std::size_t>(wire[pos] & 0x7F) << 8 | wire[pos + 1];
        records.emplace_back(wire.begin() + static_cast<long>(pos + 2),
                             wire.begin() + static_cast<long>(pos + 2 + length));
        pos += 2 + length;
    }
    return records;
}

// The server half of SSL 2.0, written from the protocol description, with knobs for faults.
class ScriptedServer {
public:
    Pkey key;
    Bytes certificate;
    Bytes cipherSpecs = {0x02, 0x00, 0x80};
    Bytes connectionId = Bytes(16, 0xC1);
    Bytes sessionId = Bytes(16, 0x5E);
    std::uint16_t version = 2;
    // When true, the hello announces a known session and OnClientKeys expects no master key
    // record. The test must then have put that session's key into master.
    bool hit = false;

    Bytes challenge;
    Bytes offeredSession;
    Bytes master;
    bool sawMasterKey = false;

    // Reads CLIENT-HELLO; answers SERVER-HELLO.
    Bytes OnClientHello(const Bytes& hello, Bytes* sessionHelloOverride = nullptr) {
        // The body starts with the type and a two-byte version. Three lengths follow at offsets 3,
        // 5 and 7, and the cipher specs, session id and challenge begin at offset 9.
        const std::size_t specs = static_cast<std::size_t>(hello[3]) << 8 | hello[4];
        const std::size_t sid = static_cast<std::size_t>(hello[5]) << 8 | hello[6];
        const std::size_t chal = static_cast<std::size_t>(hello[7]) << 8 | hello[8];
        offeredSession.assign(hello.begin() + 9 + static_cast<long>(specs),
                              hello.begin() + 9 + static_cast<long>(specs + sid));
        challenge.assign(hello.end() - static_cast<long>(chal), hello.end());
        m_serverSequence = 0;
        // The CLIENT-HELLO just read was the client's record 0. Records sent in the clear are
        // counted too, although they carry no MAC.
        m_clientSequence = 1;
        Bytes body;
        if (hit) {
            // A resumed session sends no certificate and no cipher specs, so both lengths are zero
            // and the connection id follows directly.
            body = Cat({{4, 1, 0}, U16(version), U16(0), U16(0), U16(connectionId.size()), connectionId});
        } else {
            body = Cat({{4, 0, 1},
                        U16(version),
                        U16(certificate.size()),
                        U16(cipherSpecs.size()),
                        U16(connectionId.size()),
                        certificate,
                        cipherSpecs,
                        connectionId});
        }
        if (sessionHelloOverride) body = *sessionHelloOverride;
        // The SERVER-HELLO used number 0, so the first encrypted record is MACed with number 1. An
        // overridden body counts the same.
        ++m_serverSequence;
        return Record(body);
    }

    // Reads CLIENT-MASTER-KEY (for a new session) and CLIENT-FINISHED; false when either is wrong.
    bool OnClientKeys(const std::vector<Bytes>& records, std::size_t first = 0) {
        std::size_t index = first;
        if (!hit) {
            const Bytes& cmk = records.at(index++);
            if (cmk.at(0) != 2) return false;
            // One type byte and three cipher bytes come first, then the lengths of the clear key,
            // the encrypted key and the key argument at offsets 4, 6 and 8. Key data starts at 10.
            const std::size_t clear = static_cast<std::size_t>(cmk[4]) << 8 | cmk[5];
            const std::size_t encrypted = static_cast<std::size_t>(cmk[6]) << 8 | cmk[7];
            const Bytes clearKey(cmk.begin() + 10, cmk.begin() + 10 + static_cast<long>(clear));
            const Bytes encryptedKey(cmk.begin() + 10 + static_cast<long>(clear),
                                     cmk.begin() + 10 + static_cast<long>(clear + encrypted));
            const Bytes secret = RsaDecrypt(key, encryptedKey, RSA_PKCS1_PADDING);
            master = Cat({clearKey, secret});
            sawMasterKey = true;
            // The master key record has no MAC but takes a number, so CLIENT-FINISHED is record 2
            // in a new session and record 1 in a resumed one.
            ++m_clientSequence;
        }
        // Has to follow the assignment of master and precede Decrypt, which needs the read key.
        DeriveKeys();
        const Bytes finished = Decrypt(records.at(index));
        return finished == Cat({{3}, connectionId});
    }

    // Both keys hash the same values and differ in one character, '0' for what the server writes
    // and '1' for what it reads. Setting them also restarts both RC4 streams.
    void DeriveKeys() {
        m_serverWriteKey = Md5(Cat({master, {'0'}, challenge, connectionId}));
        m_serverReadKey = Md5(Cat({master, {'1'}, challenge, connectionId}));
        m_write.rc4.SetKey(std::span<const std::uint8_t, 16>(m_serverWriteKey.data(), 16));
        m_read.rc4.SetKey(std::span<const std::uint8_t, 16>(m_serverReadKey.data(), 16));
    }

    Bytes Encrypt(const Bytes& data) {
        // The MAC covers the unencrypted data and stands in front of it, and RC4 then runs over
        // both. With a 16-byte session id, Finished has 17 bytes of data and a body of 33.
        Bytes body = Cat({Md5(Cat({m_serverWriteKey, data, Sequence(m_serverSequence++)})), data});
        m_write.rc4.Crypt(body);
        return Record(body);
    }

    // Decrypts one client record and checks its MAC; empty when the MAC is wrong.
    Bytes Decrypt(Bytes body) {
        // Works on a copy of the record, but consumes the key stream for good, so the same record
        // cannot be decrypted twice. The body must hold at least the 16 MAC bytes.
        m_read.rc4.Crypt(body);
        const Bytes data(body.begin() + 16, body.end());
        const Bytes mac(body.begin(), body.begin() + 16);
        if (mac != Md5(Cat({m_serverReadKey, data, Sequence(m_clientSequence++)}))) return {};
        return data;
    }

    // Returning the challenge under the write key shows the client that the server obtained the
    // master key.
    Bytes Verify() { return Encrypt(Cat({{5}, challenge})); }
    Bytes Finished() { return Encrypt(Cat({{6}, sessionId})); }

private:
    static Bytes Sequence(std::uint32_t n) {
        return {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
                static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
    }

    std::uint32_t m_serverSequence = 0;
    std::uint32_t m_clientSequence = 0;
    Bytes m_serverWriteKey, m_serverReadKey;
    // A copied server starts with fresh key streams; keys are derived again before use.
    struct Stream {
        Stream() = default;
        // Neither copy operation takes over the RC4 state. The sequence numbers and master are
        // copied with the server as usual.
        Stream(const Stream&) {}
        Stream& operator=(const Stream&) { return *this; }
        CRc4 rc4;
    };
    Stream m_write, m_read;
};

}  // namespace ssltest
