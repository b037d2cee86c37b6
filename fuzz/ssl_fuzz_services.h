// Stand-in services for fuzzing the SSL engine: deterministic, cheap, and accepting every
// certificate, so that the fuzzer reaches the states behind the certificate check.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "ssl_random.h"
#include "ssl_services.h"

namespace sslfuzz {

class FoldMd5 final : public ISslMd5Backend {
public:
    void Update(std::span<const std::uint8_t> bytes) override {
        for (auto b : bytes) m_state[m_pos++ % m_state.size()] ^= b;
    }
    std::array<std::uint8_t, 16> Final() override {
        auto out = m_state;
        m_state = {};
        m_pos = 0;
        return out;
    }

private:
    std::array<std::uint8_t, 16> m_state{};
    std::size_t m_pos = 0;
};

class Services final : public ISslClock, public ISslEntropy, public ISslPrimitives, public ISslTrust {
public:
    SslTimeStamp Now() override { return {1'700'000'000, 0, 0, 0}; }
    bool Fill(std::span<std::uint8_t> out) override {
        for (auto& b : out) b = 0x42;
        return true;
    }
    std::unique_ptr<ISslMd5Backend> NewMd5() override { return std::make_unique<FoldMd5>(); }
    std::optional<CSecureBytes> RsaPublic(std::span<const std::uint8_t> block, std::span<const std::uint8_t>,
                                          std::span<const std::uint8_t>) override {
        return CSecureBytes(block);
    }
    bool IsTrusted(std::span<const std::uint8_t>) override { return true; }

    void Install() {
        SslSetServices({this, this, this, this});
        if (!SslIsSeeded()) SslSeedPool(SslSeed{}, 1);
    }
};

}  // namespace sslfuzz
