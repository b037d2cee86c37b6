#include "rc4.h"

#include <utility>

#include "secure_bytes.h"

void CRc4::SetKey(std::span<const std::uint8_t, kKeySize> key) {
    for (std::size_t n = 0; n < m_state.size(); ++n) m_state[n] = static_cast<std::uint8_t>(n);
    std::uint8_t j = 0;
    for (std::size_t n = 0; n < m_state.size(); ++n) {
        j = static_cast<std::uint8_t>(j + m_state[n] + key[n % kKeySize]);
        std::swap(m_state[n], m_state[j]);
    }
    m_i = 0;
    m_j = 0;
}

std::uint8_t CRc4::Next() {
    m_i = static_cast<std::uint8_t>(m_i + 1);
    m_j = static_cast<std::uint8_t>(m_j + m_state[m_i]);
    std::swap(m_state[m_i], m_state[m_j]);
    return m_state[static_cast<std::uint8_t>(m_state[m_i] + m_state[m_j])];
}

void CRc4::Crypt(std::span<std::uint8_t> bytes) {
    for (auto& b : bytes) b ^= Next();
}

void CRc4::Skip(std::size_t count) {
    while (count--) Next();
}

void CRc4::Clear() {
    SslWipe(m_state.data(), m_state.size());
    m_i = 0;
    m_j = 0;
}
