// Serialised objects: little-endian numbers and counted strings, read with bounds checks.
// Windows-free, so the readers of outside bytes can be tested natively and fuzzed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CArchive {
public:
    enum class Mode { Store, Load };

    // A storing archive that collects bytes.
    CArchive() : m_mode(Mode::Store) {}
    // A loading archive over bytes that it copies.
    explicit CArchive(std::vector<std::uint8_t> bytes) : m_mode(Mode::Load), m_bytes(std::move(bytes)) {}

    bool IsStoring() const { return m_mode == Mode::Store; }
    bool IsLoading() const { return m_mode == Mode::Load; }

    void WriteU8(std::uint8_t value);
    void WriteU16(std::uint16_t value);
    void WriteU32(std::uint32_t value);
    void WriteI32(std::int32_t value) { WriteU32(static_cast<std::uint32_t>(value)); }
    // Length first: one byte below 255; else 255 and 16 bits below 65534; else 255, 65535, 32 bits.
    void WriteString(std::string_view text);

    std::optional<std::uint8_t> ReadU8();
    std::optional<std::uint16_t> ReadU16();
    std::optional<std::uint32_t> ReadU32();
    std::optional<std::int32_t> ReadI32();
    // Fails, consuming nothing further, when the length runs past the remaining bytes.
    std::optional<std::string> ReadString();

    std::size_t Remaining() const { return m_bytes.size() - m_pos; }
    // A reader that met bad data marks the archive; whoever opened it then fails the open.
    void SetFailed() { m_bFailed = true; }
    bool Failed() const { return m_bFailed; }
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

private:
    Mode m_mode;
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_pos = 0;
    bool m_bFailed = false;
};
