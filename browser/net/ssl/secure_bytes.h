// Byte vectors for key material: wiped before their storage goes back to the heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

// Overwrites a range in a way the optimiser may not drop.
void SslWipe(void* data, std::size_t size);

// Owns its bytes in a vector and zeroes them on destruction and before a move assignment replaces
// them.
class CSecureBytes {
public:
    CSecureBytes() = default;
    // Parentheses matter: CSecureBytes(5) makes five zero bytes, while CSecureBytes{5} picks the
    // initializer_list constructor and makes one byte of value 5.
    explicit CSecureBytes(std::size_t size) : m_bytes(size) {}
    CSecureBytes(std::span<const std::uint8_t> bytes) : m_bytes(bytes.begin(), bytes.end()) {}
    CSecureBytes(std::initializer_list<std::uint8_t> bytes) : m_bytes(bytes) {}
    CSecureBytes(const CSecureBytes& other) : m_bytes(other.m_bytes) {}
    // Takes over the buffer itself, so no second copy of the key arises and the emptied source has
    // nothing left to wipe.
    CSecureBytes(CSecureBytes&& other) noexcept : m_bytes(std::move(other.m_bytes)) {}
    CSecureBytes& operator=(const CSecureBytes& other) {
        if (this != &other) Assign(other.Span());
        return *this;
    }
    CSecureBytes& operator=(CSecureBytes&& other) noexcept {
        if (this != &other) {
            // The vector lets go of its old buffer in the move below, so the old bytes are zeroed
            // first.
            Wipe();
            m_bytes = std::move(other.m_bytes);
        }
        return *this;
    }
    ~CSecureBytes() { Wipe(); }

    void Assign(std::span<const std::uint8_t> bytes);
    void Resize(std::size_t size);
    void Append(std::span<const std::uint8_t> bytes);
    void Prepend(std::span<const std::uint8_t> bytes);
    void Clear() { Assign({}); }

    std::uint8_t* Data() { return m_bytes.data(); }
    const std::uint8_t* Data() const { return m_bytes.data(); }
    std::size_t Size() const { return m_bytes.size(); }
    bool Empty() const { return m_bytes.empty(); }
    std::uint8_t& operator[](std::size_t i) { return m_bytes[i]; }
    std::uint8_t operator[](std::size_t i) const { return m_bytes[i]; }
    std::span<const std::uint8_t> Span() const { return m_bytes; }
    std::span<std::uint8_t> Span() { return m_bytes; }

    bool operator==(const CSecureBytes& other) const { return m_bytes == other.m_bytes; }

private:
    // Covers size() bytes and not the spare capacity, so code that shrinks the vector has to wipe
    // the cut bytes beforehand.
    void Wipe() { SslWipe(m_bytes.data(), m_bytes.size()); }

    std::vector<std::uint8_t> m_bytes;
};
