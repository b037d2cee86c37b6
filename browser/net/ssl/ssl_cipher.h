// Cipher objects of a session: key derivation and record protection.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "rc4.h"
#include "secure_bytes.h"

constexpr int kCipherKindRc4Export = 1;
constexpr std::array<std::uint8_t, 3> kCipherCodeRc4Export = {0x02, 0x00, 0x80};
constexpr std::size_t kCipherSpecSize = 3;
constexpr std::size_t kMacSize = 16;

class CSslCipher {
public:
    virtual ~CSslCipher() = default;
    virtual std::size_t ClearKeyLength() const = 0;
    virtual std::size_t SecretKeyLength() const = 0;
    virtual std::size_t KeyArgumentLength() const = 0;
    virtual bool IsExport() const = 0;
    virtual std::string_view Description() const = 0;
    virtual void DeriveKeys(const CSecureBytes& clearKey, const CSecureBytes& secretKey,
                            const CSecureBytes& challenge, const CSecureBytes& connectionId) = 0;
    // Puts the MAC in front of the data and encrypts both.
    virtual void ProtectRecord(CSecureBytes& record, std::uint32_t sequence) = 0;
    // Decrypts, checks and strips the MAC; false when the record fails.
    virtual bool UnprotectRecord(CSecureBytes& record, std::uint32_t sequence) = 0;
};

class CSslRc4ExportCipher final : public CSslCipher {
public:
    std::size_t ClearKeyLength() const override { return 11; }
    std::size_t SecretKeyLength() const override { return 5; }
    std::size_t KeyArgumentLength() const override { return 0; }
    bool IsExport() const override { return true; }
    std::string_view Description() const override { return "RC4 stream cipher with 40-bit (export) key"; }
    void DeriveKeys(const CSecureBytes& clearKey, const CSecureBytes& secretKey,
                    const CSecureBytes& challenge, const CSecureBytes& connectionId) override;
    void ProtectRecord(CSecureBytes& record, std::uint32_t sequence) override;
    bool UnprotectRecord(CSecureBytes& record, std::uint32_t sequence) override;

private:
    CSecureBytes m_readKey;
    CSecureBytes m_writeKey;
    CRc4 m_read;
    CRc4 m_write;
};

std::unique_ptr<CSslCipher> CreateSslCipher(int kind);
// 1 when the list of 3-byte codes holds the export RC4 code, else 0.
int SslChooseCipher(std::span<const std::uint8_t> cipherSpecs);

// The record MAC: MD5(key, data, sequence as 4 bytes, most significant first).
std::array<std::uint8_t, kMacSize> SslRecordMac(const CSecureBytes& key, std::span<const std::uint8_t> data,
                                                std::uint32_t sequence);

// PKCS #1 v1.5 block type 2 under the server's key; padding from the random pool.
std::optional<CSecureBytes> RsaEncryptPkcs1(std::span<const std::uint8_t> data,
                                            std::span<const std::uint8_t> modulus,
                                            std::span<const std::uint8_t> exponent);
