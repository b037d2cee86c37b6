// The TAPI driver's settings block, its range corrections and the check of a stored device
// configuration.
#include "tapi_settings.h"

#include <gtest/gtest.h>

#include "range_corrections.h"

#include <cstring>
#include <vector>

namespace {

using namespace lk::tapi;

// Single bytes are checked at fixed offsets because a round trip alone would still succeed if
// ToBlock and FromBlock both moved a field.
TEST(TapiSettings, BlockHasTheFieldsWhereThePortServerReadsThem) {
    TapiSettings s;
    // The literal is split because a hex escape also takes in the hex digits that follow it. The 8
    // bytes compared below are the 7 characters and their terminator.
    s.number = std::string("111\xFF") + "222";
    s.country = "United Kingdom (44)";
    s.country_id = 0x2C;
    s.attempts = 3;
    s.line_id = 0x1001;
    s.line_index = -1;
    s.rings = 4;
    const auto block = s.ToBlock();
    EXPECT_EQ(std::memcmp(block.data(),
                          "111\xFF"
                          "222",
                          8),
              0);
    EXPECT_EQ(std::memcmp(block.data() + 300, "United Kingdom (44)", 20), 0);
    EXPECT_EQ(block[336], 0x2C);
    EXPECT_EQ(block[340], 3);
    // line_id is stored low byte first, so 0x1001 gives 0x01 here and 0x10 in the next byte.
    EXPECT_EQ(block[348], 0x01);
    EXPECT_EQ(block[349], 0x10);
    EXPECT_EQ(block[356], 0xFF);
    EXPECT_EQ(block[366], 4);
    const auto back = TapiSettings::FromBlock(block);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->ToBlock(), block);

    // Texts that do not fit are cut, and their last byte stays 0.
    s.number = std::string(400, '9');
    const auto cut = s.ToBlock();
    // Of the 400 characters given, 265 are kept in bytes 0 to 264, and byte 265 is the terminator.
    EXPECT_EQ(cut[264], '9');
    EXPECT_EQ(cut[265], 0);
    EXPECT_FALSE(TapiSettings::FromBlock(std::vector<uint8_t>(100)).has_value());
}

TEST(TapiSettings, OutOfRangeValuesBecomeTheDefaults) {
    // The first four numbers of a row go in and the last four are expected back. In the second
    // column 14 and 121 become 60, while 15 and 120 stay.
    const lktest::RangeCase cases[] = {
        {0, 14, 4, 0, 20, 60, 1, 1},
        {1001, 121, 121, 11, 20, 60, 1, 1},
        {1000, 15, 5, 1, 1000, 15, 5, 1},
        {3, 120, 120, 10, 3, 120, 120, 10},
    };
    lktest::ExpectRangeCorrections<TapiSettings>(cases);
}

std::vector<uint8_t> Config(uint32_t total, uint32_t string_size, uint32_t string_offset) {
    std::vector<uint8_t> bytes(total, 0);
    auto put = [&](size_t at, uint32_t v) {
        // A word that would not fit is skipped, so a 20-byte block gets the word at 16 but not the
        // one at 20.
        if (at + 4 <= bytes.size()) std::memcpy(bytes.data() + at, &v, 4);
    };
    put(0, total);
    put(16, string_size);
    put(20, string_offset);
    return bytes;
}

TEST(TapiSettings, StoredDeviceConfigurationIsUsedOnlyWhenItHoldsTogether) {
    // The string takes bytes 24 to 39 and so ends exactly at the total of 40, which must still be
    // accepted.
    const auto good = Config(40, 16, 24);
    EXPECT_TRUE(DeviceConfigUsable(40, good));
    EXPECT_EQ(DeviceConfigString(good).size(), 16u);

    struct Case {
        const char* name;
        uint32_t stored_size;
        std::vector<uint8_t> config;
    };
    auto wrong_total = Config(40, 16, 24);
    wrong_total[0] = 200;
    // 24 + 17 is 41, one byte past the end. 0xFFFFFFF8 + 0x10 wraps to 8 in 32 bits, which a plain
    // comparison of the sum with 40 would let through.
    const Case bad[] = {
        {"size item differs from the bytes", 48, Config(40, 16, 24)},
        {"block claims another size", 40, wrong_total},
        {"shorter than its header", 20, Config(20, 0, 20)},
        {"string past the end", 40, Config(40, 17, 24)},
        {"string inside the header", 40, Config(40, 4, 8)},
        {"offset that wraps", 40, Config(40, 0x10, 0xFFFFFFF8)},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(DeviceConfigUsable(c.stored_size, c.config));
    }
}

TEST(TapiSettings, CountryCodeIsTakenFromTheParenthesesOrTheStart) {
    EXPECT_EQ(CountryCodeOf("United Kingdom (44)"), 44u);
    EXPECT_EQ(CountryCodeOf("49"), 49u);
    EXPECT_EQ(CountryCodeOf(""), 0u);
    EXPECT_EQ(CountryCodeOf("Nowhere"), 0u);
    EXPECT_EQ(AtLeastOne(0), 1);
    EXPECT_EQ(AtLeastOne(7), 7);
}

}  // namespace
