// String editing in place and number conversion.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lk_strings.h"

namespace {

TEST(StringEditing, InsertDeleteReplace) {
    char s[32] = "ab";
    // The third argument is the position and the fourth a limit on the resulting length: "ab" plus
    // "cd" makes 4, over 3, so nothing changes. A limit of 0 means none, and position 10, past the
    // end, appends.
    EXPECT_EQ(strinsert(s, "cd", 10, 3), 0);
    EXPECT_STREQ(s, "ab");
    EXPECT_EQ(strinsert(s, "cd", 10, 0), 1);
    EXPECT_STREQ(s, "abcd");
    EXPECT_EQ(strinsert(s, "X", 1, 5), 1);
    EXPECT_STREQ(s, "aXbcd");

    char d[8] = "abc";
    // A count reaching past the end removes just what is there, and a position at the end removes
    // nothing.
    EXPECT_STREQ(strdel(d, 1, 5), "a");
    EXPECT_STREQ(strdel(d, 1, 1), "a");
    std::strcpy(d, "abcdef");
    EXPECT_STREQ(strdel(d, 2, 2), "abef");

    char r[32] = "one two two";
    EXPECT_EQ(strreplace(r, "two", "three"), 1);
    EXPECT_STREQ(r, "one three two");
    EXPECT_EQ(strreplace(r, "", "x"), 0);
    EXPECT_EQ(strreplace(r, "four", "x"), 0);
    EXPECT_STREQ(r, "one three two");
}

TEST(StringEditing, TrimAndTrimmedLengths) {
    char t[16] = "  a b \t ";
    EXPECT_STREQ(trim(t), "a b \t");  // only spaces are trimmed
    EXPECT_EQ(strlentrim("ab  "), 2);
    EXPECT_EQ(strlentrim(" \t\r\n"), 0);
    EXPECT_EQ(strlentrim(""), 0);
    // Looks at the first 5 characters, "abc  ", and drops the blanks that end them, leaving 3.
    EXPECT_EQ(strlentrunc("abc   def", 5), 3u);
    EXPECT_EQ(strlentrunc("ab", 10), 2u);
}

TEST(Numbers, ToTextInEveryRadix) {
    struct Case {
        int32_t value;
        int radix;
        const char* expected;
    };
    const Case cases[] = {
        {-1234, 10, "-1234"},
        {255, 16, "FF"},
        {-1, 16, "0"},
        {0, 2, "0"},
        {5, 2, "101"},
        {35, 36, "Z"},
        {INT32_MIN, 10, "-2147483648"},
        {INT32_MAX, 36, "ZIK0ZJ"},
    };
    for (const auto& c : cases) {
        // Holds the longest 32-bit result: 32 binary digits, a sign and the terminator.
        char buffer[40];
        EXPECT_STREQ(far_ltoa(c.value, buffer, c.radix), c.expected) << c.value << " radix " << c.radix;
    }
}

TEST(Numbers, FromText) {
    EXPECT_EQ(far_atol("  -42x"), -42);
    EXPECT_EQ(far_atol("\t+17"), 17);
    EXPECT_EQ(far_atol("abc"), 0);
    // A space between sign and digits ends the number before it starts.
    EXPECT_EQ(far_atol(" - 5"), 0);
    char* end = nullptr;
    EXPECT_EQ(_fstrtol("0x1F!", &end, 16), 31);
    EXPECT_EQ(*end, '!');
}

TEST(Memory, DuplicatesBlocks) {
    // The zero inside the block shows that the copy goes by size, not by string end.
    const char block[] = {1, 2, 0, 4};
    void* copy = _fmemdup(block, sizeof block);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::memcmp(copy, block, sizeof block), 0);
    std::free(copy);
}

}  // namespace
