// Settings table parsing and default lookups.
#include "settings_table.h"

#include <cstring>

namespace lkmutili {

namespace {

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    size_t Position() const { return m_pos; }
    size_t Remaining() const { return m_bytes.size() - m_pos; }
    std::optional<std::uint16_t> PeekU16() const {
        if (Remaining() < 2) return std::nullopt;
        return static_cast<std::uint16_t>(m_bytes[m_pos] | (m_bytes[m_pos + 1] << 8));
    }
    std::optional<std::uint16_t> U16() {
        auto value = PeekU16();
        if (value) m_pos += 2;
        return value;
    }
    // A zero-ended text; nothing when the terminator is missing.
    std::optional<std::string> Text() {
        const auto rest = m_bytes.subspan(m_pos);
        const void* end = std::memchr(rest.data(), 0, rest.size());
        if (!end) return std::nullopt;
        const size_t length = static_cast<size_t>(static_cast<const std::uint8_t*>(end) - rest.data());
        std::string text(reinterpret_cast<const char*>(rest.data()), length);
        m_pos += length + 1;
        return text;
    }
    bool Skip(size_t count) {
        if (Remaining() < count) return false;
        m_pos += count;
        return true;
    }
    std::span<const std::uint8_t> Span(size_t from, size_t to) const {
        return m_bytes.subspan(from, to - from);
    }

private:
    std::span<const std::uint8_t> m_bytes;
    size_t m_pos = 0;
};

constexpr size_t kItemHeadSize = 4;
constexpr size_t kNumberSize = 4;

// Bytes of the default, from just after the item head; nothing when it runs past the end.
std::optional<size_t> DefaultSize(IniItemType type, Reader& reader) {
    const size_t start = reader.Position();
    switch (type) {
        case IniItemType::Binary: {
            const auto length = reader.U16();
            if (!length || !reader.Skip(*length)) return std::nullopt;
            break;
        }
        case IniItemType::String:
        case IniItemType::Path:
            if (!reader.Text()) return std::nullopt;
            break;
        case IniItemType::MultiString:
            for (;;) {
                const auto text = reader.Text();
                if (!text) return std::nullopt;
                if (text->empty()) break;
            }
            break;
        default:
            if (!reader.Skip(kNumberSize)) return std::nullopt;
            break;
    }
    return reader.Position() - start;
}

bool IsKnownType(std::uint16_t type) {
    return type >= 1 && type <= 12;
}

}  // namespace

bool IsNumberType(IniItemType type) {
    const auto value = static_cast<std::uint16_t>(type);
    return value >= 4 && value <= 11;
}

bool IsStringType(IniItemType type) {
    return type == IniItemType::String || type == IniItemType::Path;
}

std::string WithClosingSeparator(std::string text) {
    if (text.empty() || (text.back() != '\\' && text.back() != '/')) text += '\\';
    return text;
}

std::optional<SettingsTable> SettingsTable::Parse(std::span<const std::uint8_t> bytes) {
    Reader reader(bytes);
    SettingsTable table;
    const auto idWord = reader.U16();
    const auto flags = reader.U16();
    if (!idWord || !flags) return std::nullopt;
    table.m_idWord = *idWord;
    table.m_flags = *flags;
    for (auto& header : table.m_header) {
        auto text = reader.Text();
        if (!text) return std::nullopt;
        header = std::move(*text);
    }
    for (;;) {
        const auto id = reader.PeekU16();
        if (!id) return std::nullopt;  // the list must end inside the table
        if (*id == 0) break;
        if (reader.Remaining() < kItemHeadSize) return std::nullopt;
        reader.Skip(2);
        const auto type = *reader.U16();
        if (type == 0 || !IsKnownType(type)) break;
        const size_t start = reader.Position();
        const auto itemType = static_cast<IniItemType>(type);
        const auto size = DefaultSize(itemType, reader);
        if (!size) return std::nullopt;
        // A later item with the same id replaces the earlier one.
        table.m_items[*id] = TableItem{*id, itemType, reader.Span(start, start + *size)};
    }
    return table;
}

std::optional<std::string> SettingsTable::HeaderForSelector(std::uint16_t selector) const {
    if ((selector & m_flags) == 0) return std::nullopt;
    switch (selector) {
        case 1: return Header(HeaderString::LocalMachine);
        case 2: return Header(HeaderString::CurrentUser);
        case 4: return Header(HeaderString::Users);
        case 16: return Header(HeaderString::IniFile);
        case 32: return Header(HeaderString::IniFile2);
        default: return std::nullopt;
    }
}

const TableItem* SettingsTable::Find(std::uint16_t item) const {
    const auto found = m_items.find(item);
    return found == m_items.end() ? nullptr : &found->second;
}

std::optional<std::uint32_t> SettingsTable::NumberDefault(std::uint16_t item) const {
    const auto* found = Find(item);
    if (!found || !IsNumberType(found->type)) return std::nullopt;
    const auto& b = found->defaultBytes;
    return static_cast<std::uint32_t>(b[0] | (b[1] << 8) | (b[2] << 16) |
                                      (static_cast<std::uint32_t>(b[3]) << 24));
}

std::optional<std::string> SettingsTable::StringDefault(std::uint16_t item) const {
    const auto* found = Find(item);
    if (!found || !IsStringType(found->type)) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(found->defaultBytes.data()),
                     found->defaultBytes.size() - 1);
    if (found->type == IniItemType::Path) text = WithClosingSeparator(std::move(text));
    return text;
}

std::optional<std::uint16_t> SettingsTable::BinaryLengthDefault(std::uint16_t item) const {
    const auto* found = Find(item);
    if (!found || found->type != IniItemType::Binary) return std::nullopt;
    return static_cast<std::uint16_t>(found->defaultBytes.size() - 2);
}

std::optional<std::vector<std::uint8_t>> SettingsTable::BinaryDefault(std::uint16_t item,
                                                                      std::uint16_t length) const {
    const auto* found = Find(item);
    if (!found || found->type != IniItemType::Binary) return std::nullopt;
    const auto data = found->defaultBytes.subspan(2);
    if (data.size() < length) return std::nullopt;
    return std::vector<std::uint8_t>(data.begin(), data.begin() + length);
}

std::optional<std::vector<std::uint8_t>> SettingsTable::MultiStringDefault(std::uint16_t item) const {
    const auto* found = Find(item);
    if (!found || found->type != IniItemType::MultiString) return std::nullopt;
    return std::vector<std::uint8_t>(found->defaultBytes.begin(), found->defaultBytes.end());
}

}  // namespace lkmutili
