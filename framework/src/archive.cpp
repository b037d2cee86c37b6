#include "framework/archive.h"

namespace {
constexpr std::uint8_t kByteLengthEscape = 0xFF;
constexpr std::uint16_t kWordLengthEscape = 0xFFFF;
constexpr std::size_t kLongestWordLength = 0xFFFE;
}  // namespace

void CArchive::WriteU8(std::uint8_t value) {
    m_bytes.push_back(value);
}

void CArchive::WriteU16(std::uint16_t value) {
    WriteU8(static_cast<std::uint8_t>(value));
    WriteU8(static_cast<std::uint8_t>(value >> 8));
}

void CArchive::WriteU32(std::uint32_t value) {
    WriteU16(static_cast<std::uint16_t>(value));
    WriteU16(static_cast<std::uint16_t>(value >> 16));
}

void CArchive::WriteString(std::string_view text) {
    if (text.size() < kByteLengthEscape) {
        WriteU8(static_cast<std::uint8_t>(text.size()));
    } else {
        WriteU8(kByteLengthEscape);
        if (text.size() < kLongestWordLength) {
            WriteU16(static_cast<std::uint16_t>(text.size()));
        } else {
            WriteU16(kWordLengthEscape);
            WriteU32(static_cast<std::uint32_t>(text.size()));
        }
    }
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
}

std::optional<std::uint8_t> CArchive::ReadU8() {
    if (Remaining() < 1) return std::nullopt;
    return m_bytes[m_pos++];
}

std::optional<std::uint16_t> CArchive::ReadU16() {
    if (Remaining() < 2) return std::nullopt;
    const auto value = static_cast<std::uint16_t>(m_bytes[m_pos] | m_bytes[m_pos + 1] << 8);
    m_pos += 2;
    return value;
}

std::optional<std::uint32_t> CArchive::ReadU32() {
    if (Remaining() < 4) return std::nullopt;
    const std::uint32_t value = static_cast<std::uint32_t>(m_bytes[m_pos]) |
                                static_cast<std::uint32_t>(m_bytes[m_pos + 1]) << 8 |
                                static_cast<std::uint32_t>(m_bytes[m_pos + 2]) << 16 |
                                static_cast<std::uint32_t>(m_bytes[m_pos + 3]) << 24;
    m_pos += 4;
    return value;
}

std::optional<std::int32_t> CArchive::ReadI32() {
    const auto value = ReadU32();
    if (!value) return std::nullopt;
    return static_cast<std::int32_t>(*value);
}

std::optional<std::string> CArchive::ReadString() {
    const auto first = ReadU8();
    if (!first) return std::nullopt;
    std::size_t length = *first;
    if (*first == kByteLengthEscape) {
        const auto word = ReadU16();
        if (!word) return std::nullopt;
        length = *word;
        if (*word == kWordLengthEscape) {
            const auto dword = ReadU32();
            if (!dword) return std::nullopt;
            length = *dword;
        }
    }
    if (length > Remaining()) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(m_bytes.data() + m_pos), length);
    m_pos += length;
    return text;
}
