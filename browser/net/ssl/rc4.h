// The RC4 stream cipher.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

class CRc4 {
public:
    static constexpr std::size_t kKeySize = 16;

    CRc4() { Clear(); }
    ~CRc4() { Clear(); }
    CRc4(const CRc4&) = delete;
    CRc4& operator=(const CRc4&) = delete;

    void SetKey(std::span<const std::uint8_t, kKeySize> key);
    void Crypt(std::span<std::uint8_t> bytes);
    void Skip(std::size_t count);
    void Clear();

private:
    std::uint8_t Next();

    std::array<std::uint8_t, 256> m_state{};
    std::uint8_t m_i = 0;
    std::uint8_t m_j = 0;
};
