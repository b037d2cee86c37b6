// What the SSL client takes from the system: the clock, random bytes, MD5 and the RSA public-key
// operation, and trust in a certificate. The Windows forms live in ssl_windows.h; tests bring their own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "secure_bytes.h"

// The current time as the C run time's time-with-milliseconds call gives it.
struct SslTimeStamp {
    std::int64_t seconds = 0;  // since 1970, UTC
    std::uint16_t milliseconds = 0;
    std::int16_t zoneMinutes = 0;  // minutes west of UTC
    std::int16_t daylight = 0;
};

class ISslClock {
public:
    virtual ~ISslClock() = default;
    virtual SslTimeStamp Now() = 0;
};

class ISslEntropy {
public:
    virtual ~ISslEntropy() = default;
    // Fills the range from the system's random source; false when it has none to give.
    virtual bool Fill(std::span<std::uint8_t> out) = 0;
};

class ISslMd5Backend {
public:
    virtual ~ISslMd5Backend() = default;
    virtual void Update(std::span<const std::uint8_t> bytes) = 0;
    virtual std::array<std::uint8_t, 16> Final() = 0;  // also restarts the context
};

class ISslPrimitives {
public:
    virtual ~ISslPrimitives() = default;
    virtual std::unique_ptr<ISslMd5Backend> NewMd5() = 0;
    // block ^ exponent mod modulus, all unsigned big-endian, result as long as the modulus.
    virtual std::optional<CSecureBytes> RsaPublic(std::span<const std::uint8_t> block,
                                                  std::span<const std::uint8_t> modulus,
                                                  std::span<const std::uint8_t> exponent) = 0;
};

class ISslTrust {
public:
    virtual ~ISslTrust() = default;
    // True when the DER certificate's signature verifies up to a trusted root certificate.
    virtual bool IsTrusted(std::span<const std::uint8_t> certificate) = 0;
};

struct SslServices {
    ISslClock* clock = nullptr;
    ISslEntropy* entropy = nullptr;
    ISslPrimitives* primitives = nullptr;
    ISslTrust* trust = nullptr;
};

// One set per process, installed before the pool is seeded; the objects stay owned by the caller.
void SslSetServices(const SslServices& services);
const SslServices& SslGetServices();

// MD5 (RFC 1321) over the installed primitives.
class CMd5 {
public:
    CMd5();
    void Reset();
    void Update(std::span<const std::uint8_t> bytes);
    void Update(std::uint8_t byte) { Update(std::span<const std::uint8_t>(&byte, 1)); }
    std::array<std::uint8_t, 16> Final();

private:
    std::unique_ptr<ISslMd5Backend> m_backend;
};
