// Settings tables: the type-514 resources that describe a group of settings. Windows-free.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lkmutili {

enum class IniItemType : std::uint16_t {
    Binary = 1,
    String = 2,
    Path = 3,
    Char = 4,
    Short = 5,
    Long = 6,
    Byte = 7,
    Word = 8,
    DWord = 9,
    Bool = 10,
    Int = 11,
    MultiString = 12,
};

namespace table_flags {
constexpr std::uint16_t kLocalMachine = 0x0001;
constexpr std::uint16_t kCurrentUser = 0x0002;
constexpr std::uint16_t kUsers = 0x0004;
constexpr std::uint16_t kIniFile = 0x0010;
constexpr std::uint16_t kIniFile2 = 0x0020;
constexpr std::uint16_t kMirrorStrings = 0x0100;
constexpr std::uint16_t kNoWriteBack = 0x0200;
constexpr std::uint16_t kSplitLongNames = 0x0400;
constexpr std::uint16_t kCacheKeys = 0x0800;
}  // namespace table_flags

// Header strings, in table order.
enum class HeaderString {
    Section = 0,
    IniFile = 1,
    IniFile2 = 2,
    LocalMachine = 3,
    CurrentUser = 4,
    Users = 5
};

struct TableItem {
    std::uint16_t id = 0;
    IniItemType type = IniItemType::Binary;
    std::span<const std::uint8_t> defaultBytes;  // points into the table: the stored default as is
};

bool IsNumberType(IniItemType type);
bool IsStringType(IniItemType type);

// A parsed view of a table; it points into the bytes it was parsed from, which must outlive it.
class SettingsTable {
public:
    // Accepts only a table whose every record lies inside the bytes: a truncated table is refused
    // whole. An unknown item type ends the list, keeping the items before it.
    static std::optional<SettingsTable> Parse(std::span<const std::uint8_t> bytes);

    std::uint16_t IdWord() const { return m_idWord; }
    std::uint16_t Flags() const { return m_flags; }
    const std::string& Header(HeaderString which) const { return m_header[static_cast<size_t>(which)]; }
    // The header string that a storage selector names, or nothing when the flags do not allow it.
    std::optional<std::string> HeaderForSelector(std::uint16_t selector) const;
    const TableItem* Find(std::uint16_t item) const;
    const std::map<std::uint16_t, TableItem>& Items() const { return m_items; }

    std::optional<std::uint32_t> NumberDefault(std::uint16_t item) const;
    // Path defaults come back with a closing backslash (an empty one becomes "\").
    std::optional<std::string> StringDefault(std::uint16_t item) const;
    std::optional<std::uint16_t> BinaryLengthDefault(std::uint16_t item) const;
    // The first `length` bytes of the default; nothing when the default is shorter.
    std::optional<std::vector<std::uint8_t>> BinaryDefault(std::uint16_t item, std::uint16_t length) const;
    // Texts and the closing empty text.
    std::optional<std::vector<std::uint8_t>> MultiStringDefault(std::uint16_t item) const;

private:
    std::uint16_t m_idWord = 0;
    std::uint16_t m_flags = 0;
    std::array<std::string, 6> m_header;
    std::map<std::uint16_t, TableItem> m_items;
};

// The folder rule: one backslash unless the text already ends in a backslash or a slash.
std::string WithClosingSeparator(std::string text);

}  // namespace lkmutili
