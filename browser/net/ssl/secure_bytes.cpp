#include "secure_bytes.h"

#include <algorithm>

void CSecureBytes::Assign(std::span<const std::uint8_t> bytes) {
    // New storage for a new length, so no copy of the old contents is left behind by a reallocation.
    if (bytes.size() != m_bytes.size()) {
        Wipe();
        std::vector<std::uint8_t> fresh(bytes.begin(), bytes.end());
        m_bytes.swap(fresh);
    } else {
        std::copy(bytes.begin(), bytes.end(), m_bytes.begin());
    }
}

void CSecureBytes::Resize(std::size_t size) {
    std::vector<std::uint8_t> fresh(size);
    std::copy_n(m_bytes.begin(), std::min(size, m_bytes.size()), fresh.begin());
    Wipe();
    m_bytes.swap(fresh);
}

void CSecureBytes::Append(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> fresh;
    fresh.reserve(m_bytes.size() + bytes.size());
    fresh.insert(fresh.end(), m_bytes.begin(), m_bytes.end());
    fresh.insert(fresh.end(), bytes.begin(), bytes.end());
    Wipe();
    m_bytes.swap(fresh);
}

void CSecureBytes::Prepend(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> fresh;
    fresh.reserve(m_bytes.size() + bytes.size());
    fresh.insert(fresh.end(), bytes.begin(), bytes.end());
    fresh.insert(fresh.end(), m_bytes.begin(), m_bytes.end());
    Wipe();
    m_bytes.swap(fresh);
}
