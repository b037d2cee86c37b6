/*
 * Derives the two RC4 keys of a connection, protects records with them, picks the cipher from the
 * server's list and encrypts the secret key for the server. DeriveKeys has to run before any
 * record is protected or unprotected. After that the two RC4 streams carry on from record to
 * record, so records must pass through in wire order and once each, with the matching sequence
 * number.
 */
#include "ssl_cipher.h"

#include <algorithm>

#include "ssl_random.h"
#include "ssl_services.h"

namespace {

CSecureBytes DeriveKey(char direction, const CSecureBytes& clearKey, const CSecureBytes& secretKey,
                       const CSecureBytes& challenge, const CSecureBytes& connectionId) {
    CMd5 md5;
    md5.Update(clearKey.Span());
    md5.Update(secretKey.Span());
    // The direction is hashed as its ASCII character, so '0' goes in as the byte 0x30.
    md5.Update(static_cast<std::uint8_t>(direction));
    md5.Update(challenge.Span());
    md5.Update(connectionId.Span());
    auto digest = md5.Final();
    CSecureBytes key(digest);
    // The key holds its own copy; this removes the one on the stack.
    SslWipe(digest.data(), digest.size());
    return key;
}

// Returns a view into the caller's bytes, empty if all are zero. A DER integer has a zero in front
// when its top bit is set, so a 512-bit modulus may arrive as 65 bytes and must count as 64.
std::span<const std::uint8_t> StripLeadingZeros(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty() && bytes[0] == 0) bytes = bytes.subspan(1);
    return bytes;
}

}  // namespace

std::array<std::uint8_t, kMacSize> SslRecordMac(const CSecureBytes& key, std::span<const std::uint8_t> data,
                                                std::uint32_t sequence) {
    // Sequence 258 becomes 00 00 01 02.
    const std::uint8_t counter[4] = {
        static_cast<std::uint8_t>(sequence >> 24), static_cast<std::uint8_t>(sequence >> 16),
        static_cast<std::uint8_t>(sequence >> 8), static_cast<std::uint8_t>(sequence)};
    CMd5 md5;
    md5.Update(key.Span());
    md5.Update(data);
    md5.Update(counter);
    return md5.Final();
}

void CSslRc4ExportCipher::DeriveKeys(const CSecureBytes& clearKey, const CSecureBytes& secretKey,
                                     const CSecureBytes& challenge, const CSecureBytes& connectionId) {
    // The client reads with key material 0 and writes with 1; each RC4 key is the whole digest.
    m_readKey = DeriveKey('0', clearKey, secretKey, challenge, connectionId);
    m_writeKey = DeriveKey('1', clearKey, secretKey, challenge, connectionId);
    m_read.SetKey(std::span<const std::uint8_t, CRc4::kKeySize>(m_readKey.Data(), CRc4::kKeySize));
    m_write.SetKey(std::span<const std::uint8_t, CRc4::kKeySize>(m_writeKey.Data(), CRc4::kKeySize));
}

void CSslRc4ExportCipher::ProtectRecord(CSecureBytes& record, std::uint32_t sequence) {
    // The MAC covers the plain data, so it is computed before encryption. A body of 100 bytes
    // leaves as 116.
    const auto mac = SslRecordMac(m_writeKey, record.Span(), sequence);
    record.Prepend(mac);
    m_write.Crypt(record.Span());
}

bool CSslRc4ExportCipher::UnprotectRecord(CSecureBytes& record, std::uint32_t sequence) {
    m_read.Crypt(record.Span());
    if (record.Size() < kMacSize) return false;
    const auto data = record.Span().subspan(kMacSize);
    const auto mac = SslRecordMac(m_readKey, data, sequence);
    if (!std::equal(mac.begin(), mac.end(), record.Data())) return false;
    // The data is a view into the record's own storage, so it is copied before Assign overwrites
    // that storage.
    record.Assign(CSecureBytes(data).Span());
    return true;
}

std::unique_ptr<CSslCipher> CreateSslCipher(int kind) {
    if (kind == kCipherKindRc4Export) return std::make_unique<CSslRc4ExportCipher>();
    // An unknown kind yields null, which the engine checks for when it resumes a cached session.
    return nullptr;
}

int SslChooseCipher(std::span<const std::uint8_t> cipherSpecs) {
    // Compares at multiples of three, so a match across two neighbouring codes does not count, and
    // an incomplete code at the end is ignored.
    for (std::size_t pos = 0; pos + kCipherSpecSize <= cipherSpecs.size(); pos += kCipherSpecSize) {
        if (std::equal(kCipherCodeRc4Export.begin(), kCipherCodeRc4Export.end(), cipherSpecs.begin() + pos)) {
            return kCipherKindRc4Export;
        }
    }
    return 0;
}

std::optional<CSecureBytes> RsaEncryptPkcs1(std::span<const std::uint8_t> data,
                                            std::span<const std::uint8_t> modulus,
                                            std::span<const std::uint8_t> exponent) {
    constexpr std::size_t kOverhead = 3;  // 00 02 ... 00
    constexpr std::size_t kMinPadding = 8;
    modulus = StripLeadingZeros(modulus);
    exponent = StripLeadingZeros(exponent);
    const std::size_t length = modulus.size();
    // An unseeded generator yields no non-zero padding bytes at all.
    if (!SslIsSeeded() || exponent.empty() || length < data.size() + kOverhead + kMinPadding)
        return std::nullopt;
    CSecureBytes block(length);
    block[0] = 0x00;
    block[1] = 0x02;
    // A 5-byte secret under a 64-byte modulus gets 56 padding bytes: 00 02, the padding, 00, then
    // the secret at offset 59. The leading 00 keeps the block below the modulus as a number.
    const std::size_t padding = length - data.size() - kOverhead;
    for (std::size_t n = 0; n < padding; ++n) {
        // Zeros are drawn again, because the first zero after the padding marks where the data
        // starts.
        std::uint8_t byte = 0;
        while (byte == 0) byte = SslRandomBytes(1)[0];
        block[2 + n] = byte;
    }
    block[2 + padding] = 0x00;
    std::copy(data.begin(), data.end(), block.Data() + kOverhead + padding);
    auto* primitives = SslGetServices().primitives;
    if (!primitives) return std::nullopt;
    auto result = primitives->RsaPublic(block.Span(), modulus, exponent);
    if (!result || result->Size() != length) return std::nullopt;
    return result;
}
