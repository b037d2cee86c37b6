// Counted strings and numbers of the class library's archive, read back with bounds checks.
#include <gtest/gtest.h>

#include "framework/archive.h"

namespace {

TEST(Archive, NumbersAreLittleEndian) {
    CArchive out;
    out.WriteU16(0x1234);
    out.WriteU32(0xA1B2C3D4u);
    out.WriteI32(-2);
    EXPECT_EQ(out.Bytes(),
              (std::vector<std::uint8_t>{0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1, 0xFE, 0xFF, 0xFF, 0xFF}));
    CArchive in(out.Bytes());
    EXPECT_EQ(in.ReadU16(), 0x1234);
    EXPECT_EQ(in.ReadU32(), 0xA1B2C3D4u);
    EXPECT_EQ(in.ReadI32(), -2);
    EXPECT_FALSE(in.ReadU8());
}

TEST(Archive, StringLengthPrefixes) {
    const struct {
        size_t length;
        std::vector<std::uint8_t> prefix;
    } cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {65533, {0xFF, 0xFD, 0xFF}},
        {65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        CArchive out;
        out.WriteString(std::string(c.length, 'q'));
        const auto& bytes = out.Bytes();
        ASSERT_EQ(bytes.size(), c.prefix.size() + c.length);
        EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), bytes.begin())) << c.length;
        CArchive in(bytes);
        EXPECT_EQ(in.ReadString(), std::string(c.length, 'q'));
        EXPECT_EQ(in.Remaining(), 0u);
    }
}

TEST(Archive, TruncatedStringsFail) {
    for (const auto& bytes :
         {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{2, 'a'},
          std::vector<std::uint8_t>{0xFF, 0x05}, std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 1, 0, 0},
          std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}) {
        CArchive in(bytes);
        EXPECT_FALSE(in.ReadString()) << bytes.size();
    }
}

}  // namespace
