// Reading the structures the telephony service fills in: fields and variable parts that lie even
// partly outside the block read as nothing, whatever sizes and offsets the block claims.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tapi_block.h"

namespace {

using lk::tapi::TapiBlock;

void Put(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    if (bytes.size() < at + 4) bytes.resize(at + 4);
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

std::vector<uint8_t> WithPart(uint32_t size, uint32_t offset, const std::string& tail) {
    std::vector<uint8_t> bytes(16, 0);
    Put(bytes, 8, size);
    Put(bytes, 12, offset);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

TEST(TapiBlock, FieldsAreReadLittleEndianAndOnlyWhollyInside) {
    std::vector<uint8_t> bytes{0x78, 0x56, 0x34, 0x12, 0xAA, 0xBB};
    const TapiBlock block(bytes);
    EXPECT_EQ(block.Word(0), 0x12345678u);
    EXPECT_EQ(block.Word(2), 0xBBAA1234u);
    EXPECT_EQ(block.Word(3), 0u);
    EXPECT_EQ(block.Word(SIZE_MAX - 1), 0u);
}

TEST(TapiBlock, VariablePartsReachingOutsideReadAsNothing) {
    struct Case {
        uint32_t size, offset;
        std::string expected;
    } const cases[] = {
        {5, 16, "hello"},        // wholly inside
        {9, 16, "hello"},        // the text ends at its NUL
        {3, 17, "ell"},          // a part of the tail
        {10, 16, ""},            // one byte beyond the end
        {0, 16, ""},             // no part
        {4, 0xFFFFFFFE, ""},     // an offset that would wrap around
        {0xFFFFFFFF, 16, ""},    // a size that would wrap around
        {0xFFFFFFF0, 0x20, ""},  // both beyond
    };
    for (const Case& c : cases) {
        const TapiBlock block(WithPart(c.size, c.offset, std::string("hello\0xyz", 9)));
        EXPECT_EQ(block.Text(8, 12), c.expected) << c.size << " at " << c.offset;
        EXPECT_LE(block.Part(8, 12).size(), 9u);
    }
}

TEST(TapiBlock, CountryListStopsAtTheFirstEntryNotWhollyInside) {
    constexpr size_t kEntry = lk::tapi::kCountryList.entry_size;
    constexpr size_t kFirst = 24;
    std::vector<uint8_t> bytes(kFirst + 2 * kEntry, 0);
    Put(bytes, 20, kFirst);
    const std::string names = std::string("France\0Spain", 13);
    const size_t names_at = bytes.size();
    bytes.insert(bytes.end(), names.begin(), names.end());
    Put(bytes, kFirst + 0, 33);
    Put(bytes, kFirst + 4, 33);
    Put(bytes, kFirst + 12, 7);
    Put(bytes, kFirst + 16, static_cast<uint32_t>(names_at));
    // The second entry's name lies partly outside: the entry stays, without a name.
    Put(bytes, kFirst + kEntry + 0, 34);
    Put(bytes, kFirst + kEntry + 4, 34);
    Put(bytes, kFirst + kEntry + 12, 99);
    Put(bytes, kFirst + kEntry + 16, static_cast<uint32_t>(names_at + 7));
    // Four entries claimed, two in the block.
    Put(bytes, 12, 4);

    const auto countries = lk::tapi::ReadCountries(TapiBlock(bytes));
    ASSERT_EQ(countries.size(), 2u);
    EXPECT_EQ(countries[0].name, "France");
    EXPECT_EQ(countries[0].code, 33u);
    EXPECT_EQ(countries[1].name, "");
    EXPECT_EQ(countries[1].id, 34u);

    // A list offset near the top of the range gives no entry rather than wrapping around.
    Put(bytes, 20, 0xFFFFFFF0);
    EXPECT_TRUE(lk::tapi::ReadCountries(TapiBlock(bytes)).empty());
}

}  // namespace
