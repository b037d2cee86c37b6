// The stored form of an appearance item: its fields, numbers and written value.
#include <gtest/gtest.h>

#include "appearance_value.h"

namespace web::shell {
namespace {

// Field 0 is the face, 1 the size and 2 the colour. A single comma is enough for the face to
// count, as "Face," shows, and anything after a third comma is dropped.
TEST(AppearanceValue, ReadsFieldsByCommas) {
    const struct {
        const char* value;
        const char* face;
        const char* size;
        const char* colour;
    } cases[] = {
        {"Arial,,255", "Arial", "", "255"},
        {"Arial", "", "", ""},  // no comma: every field is the default
        {"Times New Roman,12,16711680", "Times New Roman", "12", "16711680"},
        {",-1,-1", "", "-1", "-1"},
        {"Face,", "Face", "", ""},
        {"", "", "", ""},
        {"a,b,c,d", "a", "b", "c"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetAppearanceField(c.value, 0), c.face) << c.value;
        EXPECT_EQ(GetAppearanceField(c.value, 1), c.size) << c.value;
        EXPECT_EQ(GetAppearanceField(c.value, 2), c.colour) << c.value;
    }
}

// An empty field gives -1, which stands for the default, while text without digits gives 0. The
// largest 32-bit number must not wrap round to -1, or it would be taken for a default.
TEST(AppearanceValue, NumbersFollowTheCLibrary) {
    EXPECT_EQ(GetAppearanceNumber(""), -1);
    EXPECT_EQ(GetAppearanceNumber("12"), 12);
    EXPECT_EQ(GetAppearanceNumber("12pt"), 12);
    EXPECT_EQ(GetAppearanceNumber("x"), 0);
    EXPECT_EQ(GetAppearanceNumber("4294967295"), 4294967295LL);
}

// The reverse of reading: -1 becomes an empty field. 0x00C80000 is 200 * 65536, written as
// 13107200.
TEST(AppearanceValue, WritesEmptyFieldsForDefaults) {
    EXPECT_EQ(FormatAppearanceValue("Arial", 10, 255), "Arial,10,255");
    EXPECT_EQ(FormatAppearanceValue("", -1, -1), ",,");
    EXPECT_EQ(FormatAppearanceValue("Courier New", -1, 0x00C80000), "Courier New,,13107200");
}

}  // namespace
}  // namespace web::shell
