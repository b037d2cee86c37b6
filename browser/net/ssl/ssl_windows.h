// The SSL client's clock, random source, MD5, RSA and certificate trust on Windows: the C run
// time's clock, BCrypt, and Crypt32's chain engine with the system's root store.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>
#include <string>

#include "ssl_services.h"

class CWinSslClock final : public ISslClock {
public:
    SslTimeStamp Now() override;
};

class CWinSslEntropy final : public ISslEntropy {
public:
    bool Fill(std::span<std::uint8_t> out) override;
};

class CWinSslPrimitives final : public ISslPrimitives {
public:
    std::unique_ptr<ISslMd5Backend> NewMd5() override;
    std::optional<CSecureBytes> RsaPublic(std::span<const std::uint8_t> block,
                                          std::span<const std::uint8_t> modulus,
                                          std::span<const std::uint8_t> exponent) override;
};

class CWinSslTrust final : public ISslTrust {
public:
    bool IsTrusted(std::span<const std::uint8_t> certificate) override;
};

// Installs the Windows services for the process (idempotent).
void SslInstallWindowsServices();

// The registry value that carries the pool's chaining value between runs.
constexpr char kSslSeedValue[] = "SslPrngChain";

// Start-up and exit steps of the random pool, given the application's key below
// HKEY_CURRENT_USER. They are called explicitly by the application once its company and product
// names are known, not from static initialisers, whose order the linker does not keep.
void SslLoadSeed(const std::string& applicationKey);
void SslSaveSeed(const std::string& applicationKey);
