// Little-endian fields at any offset of a byte block; the stored records are not aligned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The low byte comes first: 0x34, 0x12 reads as 0x1234. No offset is checked in these functions;
// the caller keeps at + 1, or at + 3 for 32 bits, inside the span.
inline std::uint16_t LoadU16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
inline std::int16_t LoadI16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::int16_t>(LoadU16(b, at));
}
// Each byte is widened to unsigned before the shift, since 0x80 << 24 does not fit an int.
inline std::int32_t LoadI32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
        (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24));
}
inline void StoreU16(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// Shifting the unsigned copy writes -2 as FE FF FF FF.
inline void StoreI32(std::span<std::uint8_t> b, std::size_t at, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
