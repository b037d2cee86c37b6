/*
 * Collects event values, the time and system random bytes in an MD5 context and draws random bytes
 * from an RC4 generator keyed with that context's digest. Stirring changes only the MD5 side, so
 * new input reaches the output at the next SslRekeyGenerator. SslSeedPool does the first full
 * keying and must run before bytes are drawn; SslNextChain draws the value that carries state to
 * the next run.
 */
#include "ssl_random.h"

#include <memory>

#include "rc4.h"
#include "ssl_services.h"

namespace {

constexpr std::size_t kGeneratorSkip = 65536;
constexpr std::size_t kSystemRandomSize = 32;

struct RandomPool {
    CMd5 pool;
    CRc4 generator;
    bool seeded = false;
};

// Gives access to the holder without filling it, so that SslIsSeeded and SslResetPool can work on
// a pool that was never created. Get creates the pool on first use.
std::unique_ptr<RandomPool>& Pool() {
    static std::unique_ptr<RandomPool> pool;
    return pool;
}

RandomPool& Get() {
    auto& pool = Pool();
    if (!pool) pool = std::make_unique<RandomPool>();
    return *pool;
}

// Fixes the byte order whatever the processor: 0x01020304 is written as 01 02 03 04.
void PutBigEndian(std::uint8_t* out, std::uint32_t value) {
    out[0] = static_cast<std::uint8_t>(value >> 24);
    out[1] = static_cast<std::uint8_t>(value >> 16);
    out[2] = static_cast<std::uint8_t>(value >> 8);
    out[3] = static_cast<std::uint8_t>(value);
}

}  // namespace

void SslStirRandom(std::uint32_t value) {
    std::uint8_t bytes[4];
    PutBigEndian(bytes, value);
    Get().pool.Update(bytes);
}

void SslStirTime() {
    auto* clock = SslGetServices().clock;
    // Without a clock the stir adds nothing and the pool stays as it was.
    if (!clock) return;
    const SslTimeStamp now = clock->Now();
    // The run time's record: 32-bit seconds, milliseconds, zone minutes, daylight flag, padding.
    const auto seconds = static_cast<std::uint32_t>(now.seconds);
    // The casts keep the two's complement bits of a negative value: a zone of -60 becomes 0xFFC4
    // and enters the record as C4 FF.
    const auto zone = static_cast<std::uint16_t>(now.zoneMinutes);
    const auto daylight = static_cast<std::uint16_t>(now.daylight);
    const std::uint8_t record[12] = {static_cast<std::uint8_t>(seconds),
                                     static_cast<std::uint8_t>(seconds >> 8),
                                     static_cast<std::uint8_t>(seconds >> 16),
                                     static_cast<std::uint8_t>(seconds >> 24),
                                     static_cast<std::uint8_t>(now.milliseconds),
                                     static_cast<std::uint8_t>(now.milliseconds >> 8),
                                     static_cast<std::uint8_t>(zone),
                                     static_cast<std::uint8_t>(zone >> 8),
                                     static_cast<std::uint8_t>(daylight),
                                     static_cast<std::uint8_t>(daylight >> 8),
                                     0,
                                     0};
    Get().pool.Update(record);
}

CSecureBytes SslRandomBytes(std::size_t count) {
    CSecureBytes bytes(count);
    Get().generator.Crypt(bytes.Span());
    return bytes;
}

void SslRekeyGenerator() {
    auto& pool = Get();
    auto digest = pool.pool.Final();
    // Final restarts the context, so the digest is fed back in. Without this the next key would
    // depend only on what was stirred since this call, and everything collected earlier would be
    // lost.
    pool.pool.Update(digest);
    pool.generator.SetKey(digest);
    pool.generator.Skip(kGeneratorSkip);
    SslWipe(digest.data(), digest.size());
}

void SslSeedPool(const SslSeed& stored, std::uint32_t processId) {
    auto& pool = Get();
    pool.pool.Update(stored);
    SslStirTime();
    SslStirRandom(processId);
    pool.generator.SetKey(stored);
    pool.generator.Skip(kGeneratorSkip);
    // The stored value is all zeros on a first run and readable by anything that reads the
    // registry, so the generator is keyed afresh from the whole pool, system random bytes
    // included, before its first byte is used.
    std::array<std::uint8_t, kSystemRandomSize> fresh{};
    if (auto* entropy = SslGetServices().entropy) entropy->Fill(fresh);
    pool.pool.Update(fresh);
    SslWipe(fresh.data(), fresh.size());
    SslRekeyGenerator();
    pool.seeded = true;
}

bool SslIsSeeded() {
    // Tests the holder directly, because Get would create an empty pool just to answer the
    // question.
    return Pool() && Pool()->seeded;
}

SslSeed SslNextChain(const SslSeed* stored) {
    SslStirTime();
    SslRekeyGenerator();
    const auto bytes = SslRandomBytes(kSslSeedSize);
    SslSeed next{};
    for (std::size_t n = 0; n < kSslSeedSize; ++n) {
        // With a generated byte of 0x5A and a stored byte of 0x0F the result is 0x55; without a
        // stored value it stays 0x5A.
        next[n] = static_cast<std::uint8_t>(bytes[n] ^ (stored ? (*stored)[n] : 0));
    }
    return next;
}

void SslResetPool() {
    Pool().reset();
}
