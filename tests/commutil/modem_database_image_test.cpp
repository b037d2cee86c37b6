// The modem database format: records, property bitmaps, and files that point outside themselves.
#include <gtest/gtest.h>

#include "modem_database_builder.h"
#include "modem_database_image.h"

namespace {

using lkmutili::ModemDatabaseImage;
using lkmutili::ModemSection;

TEST(ModemDatabaseImageTest, ReadsRecordsAndProperties) {
    const auto image = ModemDatabaseImage::FromBytes(lktest::SampleDatabase());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->RecordCount(ModemSection::Modems), 3);
    EXPECT_EQ(image->NumberList(ModemSection::VendorLists, 0), (std::vector<std::uint16_t>{1, 0}));
    EXPECT_EQ(image->NumberList(ModemSection::Vendors, 1), (std::vector<std::uint16_t>{2}));
    EXPECT_EQ(image->VendorName(1).value_or("?"), "Zenith");
    EXPECT_EQ(image->PropertyText(ModemSection::Vendors, 1, 3).value_or("?"), "zz");
    // Property 5 of the second modem follows property 0's text; 4 is absent.
    EXPECT_EQ(image->PropertyText(ModemSection::Modems, 1, 5).value_or("?"), "X, Y");
    EXPECT_FALSE(image->PropertyText(ModemSection::Modems, 1, 4));
    EXPECT_EQ(image->PropertyWord(ModemSection::Modems, 0, 24).value_or(0), 1);
    EXPECT_EQ(image->PropertyByte(ModemSection::Modems, 0, 40).value_or(0), 9);
    EXPECT_EQ(image->PropertyDWord(ModemSection::Fax, 0, 1).value_or(0), 0x12345678u);
    EXPECT_EQ(image->PropertyText(ModemSection::Data, 0, 2).value_or("?"), "V.34");
    EXPECT_FALSE(image->HasSection(ModemSection::Voice));
    EXPECT_FALSE(image->PropertyByte(ModemSection::Voice, 0, 0));
    EXPECT_FALSE(image->PropertyText(ModemSection::Modems, 3, 0));   // beyond the count
    EXPECT_FALSE(image->PropertyText(ModemSection::Modems, 0, 41));  // beyond the kind's properties
}

TEST(ModemDatabaseImageTest, LaterBitmapWordsNeedTheLinkBit) {
    using lktest::RecordBytes;
    // Word 0 without bit 31: the following word is taken as data, and property 32 is absent.
    const auto file =
        lktest::DatabaseFile({std::nullopt, std::nullopt,
                              std::vector<lktest::Bytes>{RecordBytes(std::nullopt, {0x00000001u, 0x00000001u},
                                                                     {lktest::TextField("m")})},
                              std::nullopt, std::nullopt, std::nullopt});
    const auto image = ModemDatabaseImage::FromBytes(file);
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->PropertyWord(ModemSection::Modems, 0, 32));
    EXPECT_TRUE(image->HasProperty(ModemSection::Modems, 0, 0));
    // Property 31 can never be present.
    const auto linked =
        lktest::DatabaseFile({std::nullopt, std::nullopt,
                              std::vector<lktest::Bytes>{RecordBytes(std::nullopt, {0xFFFFFFFFu, 0x1u}, {})},
                              std::nullopt, std::nullopt, std::nullopt});
    EXPECT_FALSE(ModemDatabaseImage::FromBytes(linked)->HasProperty(ModemSection::Modems, 0, 31));
}

TEST(ModemDatabaseImageTest, NoTruncationReadsOutsideTheFile) {
    const lktest::Bytes whole = lktest::SampleDatabase();
    for (size_t size = 0; size < whole.size(); ++size) {
        const auto image = ModemDatabaseImage::FromBytes(lktest::Bytes(whole.begin(), whole.begin() + size));
        EXPECT_EQ(image.has_value(), size >= ModemDatabaseImage::kHeaderSize);
        if (!image) continue;
        for (const auto section : {ModemSection::Vendors, ModemSection::Modems, ModemSection::Fax}) {
            for (std::uint16_t r = 0; r < 4; ++r) {
                for (std::uint16_t p = 0; p < 41; ++p) {
                    (void)image->PropertyText(section, r, p);
                    (void)image->PropertyDWord(section, r, p);
                }
            }
        }
        (void)image->NumberList(ModemSection::VendorLists, 0);
        (void)image->VendorName(0);
    }
}

TEST(ModemDatabaseImageTest, LengthsAndOffsetsThatPointAwayAreNotFollowed) {
    lktest::Bytes file = lktest::SampleDatabase();
    // A modem section whose first record offset points far outside the file.
    const std::uint32_t modems = file[20] | (file[21] << 8) | (file[22] << 16) | (file[23] << 24);
    file[modems + 4] = 0xFF;
    file[modems + 5] = 0xFF;
    auto image = ModemDatabaseImage::FromBytes(file);
    EXPECT_FALSE(image->PropertyText(ModemSection::Modems, 0, 0));
    // A record of length 0 would never advance the walk.
    file = lktest::SampleDatabase();
    file[modems + 14] = 0;
    file[modems + 15] = 0;
    image = ModemDatabaseImage::FromBytes(file);
    EXPECT_FALSE(image->PropertyText(ModemSection::Modems, 2, 4));
    // A section offset beyond the end is an absent section.
    file = lktest::SampleDatabase();
    file[24] = file[25] = file[26] = 0x7F;
    file[27] = 0;
    image = ModemDatabaseImage::FromBytes(file);
    EXPECT_FALSE(image->HasSection(ModemSection::Fax));
}

}  // namespace
