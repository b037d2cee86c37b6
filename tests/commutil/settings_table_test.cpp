// The settings table format: parsing, default lookups and refusal of tables that do not fit.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "settings_table.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using lkmutili::SettingsTable;

// Builds a table byte by byte from the format, independently of the generator.
class TableBuilder {
public:
    // The header texts are written as given, with no count or padding, so the caller must pass all
    // six, empty ones included. A missing text would make the first item bytes read as header.
    TableBuilder(std::uint16_t idWord, std::uint16_t flags, std::vector<std::string> header) {
        Word(idWord);
        Word(flags);
        for (const auto& text : header) Text(text);
    }
    // The value goes out low byte first whatever the byte order of the machine: 42 becomes 2A 00
    // 00 00. The type is left to the caller because several type words share this four-byte
    // layout.
    TableBuilder& Number(std::uint16_t id, std::uint16_t type, std::uint32_t value) {
        Word(id), Word(type);
        for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        return *this;
    }
    TableBuilder& String(std::uint16_t id, std::uint16_t type, const std::string& text) {
        Word(id), Word(type), Text(text);
        return *this;
    }
    // The length field has 16 bits, so data must stay below 65536 bytes. Item 15 of the sample
    // becomes 0F 00, 01 00, 03 00, then 01 02 03.
    TableBuilder& Binary(std::uint16_t id, const Bytes& data) {
        Word(id), Word(1), Word(static_cast<std::uint16_t>(data.size()));
        m_bytes.insert(m_bytes.end(), data.begin(), data.end());
        return *this;
    }
    // Each text brings its own zero and one more zero closes the list, so an empty list is just
    // that single zero byte.
    TableBuilder& Multi(std::uint16_t id, const std::vector<std::string>& texts) {
        Word(id), Word(12);
        for (const auto& t : texts) Text(t);
        m_bytes.push_back(0);
        return *this;
    }
    TableBuilder& Raw(const Bytes& bytes) {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // Works on a copy, so the builder itself stays without the closing zeros. The first two of
    // them form the zero id word that ends the item list.
    Bytes End() {
        Bytes out = m_bytes;
        out.insert(out.end(), 8, 0);
        return out;
    }

private:
    void Word(std::uint16_t w) {
        m_bytes.push_back(static_cast<std::uint8_t>(w));
        m_bytes.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    void Text(const std::string& t) {
        m_bytes.insert(m_bytes.end(), t.begin(), t.end());
        m_bytes.push_back(0);
    }
    Bytes m_bytes;
};

Bytes Sample() {
    return TableBuilder(7, 0x0812, {"Sec", "a.ini", "", "", "Software\\X\\", ""})
        .String(10, 2, "text")
        .String(11, 3, "")
        .String(12, 3, "C:\\dir\\")
        .String(13, 3, "C:/dir")
        .Number(14, 5, 0xFFFFFFFF)
        .Binary(15, {1, 2, 3})
        .Multi(16, {"one", "two"})
        .Multi(17, {})
        .Number(18, 9, 42)
        .Number(18, 9, 43)
        .End();
}

TEST(SettingsTableTest, ParsesHeaderItemsAndDefaults) {
    const Bytes bytes = Sample();
    const auto table = SettingsTable::Parse(bytes);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->IdWord(), 7);
    EXPECT_EQ(table->Flags(), 0x0812);
    // A selector finds a text only when its bit is set in the flags. 0x0812 is 0x0800 + 0x0010 +
    // 0x0002, so 2 and 16 answer while 1 and 4 do not.
    EXPECT_EQ(table->HeaderForSelector(2).value_or("?"), "Software\\X\\");
    EXPECT_EQ(table->HeaderForSelector(16).value_or("?"), "a.ini");
    EXPECT_FALSE(table->HeaderForSelector(1));  // flag bit 0x0001 is not set
    EXPECT_FALSE(table->HeaderForSelector(4));

    EXPECT_EQ(table->StringDefault(10).value_or("?"), "text");
    // Type 3 texts come back with a closing backslash, added only where it is lacking: the empty
    // text becomes a lone backslash and item 12 is unchanged. Type 2 above gets nothing added.
    EXPECT_EQ(table->StringDefault(11).value_or("?"), "\\");
    EXPECT_EQ(table->StringDefault(12).value_or("?"), "C:\\dir\\");
    EXPECT_EQ(table->StringDefault(13).value_or("?"), "C:/dir\\");
    EXPECT_EQ(table->NumberDefault(14).value_or(0), 0xFFFFFFFFu);
    EXPECT_EQ(table->NumberDefault(18).value_or(0), 43u);  // the later of two items wins
    EXPECT_EQ(table->BinaryLengthDefault(15).value_or(0), 3);
    // A request for fewer bytes than stored returns the leading part; one for more returns nothing
    // instead of a short result.
    EXPECT_EQ(table->BinaryDefault(15, 2).value_or(Bytes{}), (Bytes{1, 2}));
    EXPECT_FALSE(table->BinaryDefault(15, 4));
    EXPECT_EQ(table->MultiStringDefault(16).value_or(Bytes{}),
              (Bytes{'o', 'n', 'e', 0, 't', 'w', 'o', 0, 0}));
    // The fallback of 9 differs from the expected single zero, so a missing item cannot pass for
    // an empty list.
    EXPECT_EQ(table->MultiStringDefault(17).value_or(Bytes{9}), (Bytes{0}));

    // Lookups of another family or of an unknown item find nothing.
    EXPECT_FALSE(table->NumberDefault(10));
    EXPECT_FALSE(table->StringDefault(14));
    EXPECT_FALSE(table->BinaryLengthDefault(16));
    EXPECT_FALSE(table->StringDefault(99));
}

TEST(SettingsTableTest, UnknownTypeEndsTheListKeepingEarlierItems) {
    // The raw item has id 6 and type 13. The length of an unknown type cannot be known, so item 7
    // behind it is out of reach, yet the table as a whole is still accepted.
    const Bytes bytes = TableBuilder(1, 2, {"", "", "", "", "", ""})
                            .Number(5, 6, 1)
                            .Raw({6, 0, 13, 0, 0xAA, 0xBB})
                            .Number(7, 6, 2)
                            .End();
    const auto table = SettingsTable::Parse(bytes);
    ASSERT_TRUE(table);
    EXPECT_TRUE(table->NumberDefault(5));
    EXPECT_FALSE(table->Find(7));
}

TEST(SettingsTableTest, EveryTruncationIsRefused) {
    const Bytes whole = Sample();
    // The eight closing zero bytes: only a cut inside the first two of them loses the end mark.
    const size_t listEnd = whole.size() - 8;
    for (size_t size = 0; size < whole.size(); ++size) {
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        const bool accepted = SettingsTable::Parse(cut).has_value();
        // A cut at listEnd + 1 leaves half of the zero id word and is refused; from listEnd + 2 on
        // the mark is complete.
        EXPECT_EQ(accepted, size >= listEnd + 2) << size;
    }
    // A binary length that runs past the end.
    const Bytes overlong =
        TableBuilder(1, 2, {"", "", "", "", "", ""}).Raw({5, 0, 1, 0, 0xFF, 0x7F, 1, 2}).End();
    // The length bytes FF 7F mean 32767, while only two data bytes and the eight closing zeros
    // follow.
    EXPECT_FALSE(SettingsTable::Parse(overlong));
}

}  // namespace
