// The session-file format and the temporary names of a flush, without Windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "session_image.h"

namespace {

// Checks temporary names and session images purely in memory. MakeTempName asks a callback whether
// each candidate exists, so the tests steer the search by what the callback answers. The image
// tests pass bytes through Parse and then Serialize, and compare the result with the expected
// layout.
TEST(TempName, WalksEachPositionThroughLettersAndDigitsFromTheLast) {
    const struct {
        const char* path;
        // With 36 taken, the last position has used A to Z and 0 to 9, so the seventh becomes A
        // while the last stays 9. A base longer than eight characters keeps its tail: the walk
        // starts at the eighth, turning LONGERNAME into LONGERNBME.
        int taken;  // candidates that already exist
        const char* expected;
    } cases[] = {
        {"C:\\DIR\\AB.X", 0, "C:\\DIR\\ABXXXXXA.TMP"},
        {"C:\\DIR\\AB.X", 36, "C:\\DIR\\ABXXXXA9.TMP"},
        {"C:\\DIR\\AB.X", 287, "C:\\DIR\\99999999.TMP"},
        {"AB.X", 0, "ABXXXXXA.TMP"},
        {"C:\\DIR\\LONGERNAME.LKS", 1, "C:\\DIR\\LONGERNBME.TMP"},
        {"C:\\D.IR\\A", 0, "C:\\D.IR\\AXXXXXXA.TMP"},
    };
    for (const auto& c : cases) {
        int seen = 0;
        // True for the first c.taken calls, so the name returned is candidate number c.taken + 1.
        const auto name = lksf::MakeTempName(c.path, [&](const std::string&) { return seen++ < c.taken; });
        ASSERT_TRUE(name) << c.path;
        EXPECT_EQ(*name, c.expected) << c.path << " after " << c.taken;
    }
}

TEST(TempName, GivesUpAfter288Candidates) {
    int tried = 0;
    std::set<std::string> distinct;
    const auto name = lksf::MakeTempName("C:\\DIR\\AB.X", [&](const std::string& candidate) {
        ++tried;
        distinct.insert(candidate);
        return true;
    });
    EXPECT_FALSE(name);
    // Eight positions times 36 characters each.
    EXPECT_EQ(tried, 288);
    // A position that reaches a letter of the base already passed repeats an earlier candidate.
    EXPECT_LT(distinct.size(), 288u);
}

TEST(SessionImage, SerializeOfParseIsCanonical) {
    lksf::Header header = lksf::DefaultHeader();
    std::vector<std::uint8_t> file(header.begin(), header.end());
    // Each item is a 16-bit id and a 16-bit length, low byte first, then the data: 05 00, 01 00,
    // AA is item 5 with one byte.
    for (const std::uint8_t b : {0x05, 0x00, 0x01, 0x00, 0xAA, 0x02, 0x00, 0x02, 0x00, 0xBB, 0xCC})
        file.push_back(b);
    lksf::SessionImage image;
    bool rewrite = true;
    ASSERT_EQ(lksf::SessionImage::Parse(file, image, rewrite), lksf::kOk);
    EXPECT_TRUE(rewrite) << "item 2 came after item 5";
    std::vector<std::uint8_t> expected(header.begin(), header.end());
    // The same items in ascending id order, their data unchanged.
    for (const std::uint8_t b : {0x02, 0x00, 0x02, 0x00, 0xBB, 0xCC, 0x05, 0x00, 0x01, 0x00, 0xAA})
        expected.push_back(b);
    EXPECT_EQ(image.Serialize(), expected);
    EXPECT_EQ(image.SerializedSize(), expected.size());
}

TEST(SessionImage, ShortHeaderIsZeroFilled) {
    const std::string text = "LK V7.0";
    lksf::SessionImage image;
    bool rewrite = false;
    ASSERT_EQ(lksf::SessionImage::Parse({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                                        image, rewrite),
              lksf::kOk);
    const auto out = image.Serialize();
    // With no items the output is the header alone; stopping here on a wrong size keeps the
    // iterators below in range.
    ASSERT_EQ(out.size(), lksf::kHeaderSize);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 7), text);
    EXPECT_EQ(std::count(out.begin() + 7, out.end(), 0), static_cast<long>(lksf::kHeaderSize - 7));
}

}  // namespace
