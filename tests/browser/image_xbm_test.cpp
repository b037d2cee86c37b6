// The X bitmap reader: sizes, bit order, rows on byte boundaries, text cut anywhere, and the
// files that stop it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xbm_parser.h"

namespace web::image {
namespace {

// Nine pixels need two bytes a row, so the four bytes make two rows. In 0x01, 0xff the first byte
// sets column 0 and the second byte's lowest bit sets column 8; 0xfe, 0x01 leaves column 0 clear
// and sets columns 1 to 8.
const std::string kNineWide =
    "#define dot_width 9\n#define dot_height 2\n"
    "static unsigned char dot_bits[] = {\n   0x01, 0xff, 0xfe, 0x01};\n";

// Reads one element per pixel, with rows packed at Width() and no padding, unlike the byte-aligned
// rows of the text.
std::string Rows(const XbmParser& parser) {
    std::string out;
    for (int y = 0; y < parser.Height(); ++y) {
        for (int x = 0; x < parser.Width(); ++x)
            out += parser.Pixels()[std::size_t(y * parser.Width() + x)] ? '#' : '.';
        out += '\n';
    }
    return out;
}

TEST(XbmParser, NineWideRowsStartOnByteBoundaries) {
    XbmParser parser;
    const auto step = parser.Parse(kNineWide);
    EXPECT_TRUE(step.sizeBecameKnown);
    EXPECT_TRUE(step.ended);
    EXPECT_EQ(parser.Width(), 9);
    EXPECT_EQ(parser.Height(), 2);
    // Low bit first; the second byte's upper 7 bits are dropped.
    EXPECT_EQ(Rows(parser), "#.......#\n.########\n");
}

// Text handed over one more byte at a time gives the same picture, and the parse never ends early.
TEST(XbmParser, TextCutAnywhereGivesTheSamePicture) {
    // One parser lives through the whole loop, and each call gets the text from its beginning, not
    // just the new byte, so the parser has to remember how far it has read.
    XbmParser parser;
    int ends = 0;
    for (std::size_t n = 0; n <= kNineWide.size(); ++n) {
        const auto step = parser.Parse(std::string_view(kNineWide).substr(0, n));
        ends += step.ended;
        // Up to the prefix that stops after the final 0x01 the parse must stay open, since more
        // digits could follow. The closing brace, in the next prefix, is the earliest point where
        // it may finish.
        if (n + 2 < kNineWide.size()) {
            EXPECT_FALSE(parser.Done()) << n;
        }
    }
    // The end is reported by a single call; calls made after it must not report it again.
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(Rows(parser), "#.......#\n.########\n");
}

// A side of -1 means not defined yet, except in the negative height case, where it is the declared
// value. In the first case 0x81 sets columns 0 and 7, and 0x80 sets column 15.
TEST(XbmParser, SizesAndStops) {
    const struct {
        const char* what;
        std::string text;
        bool sizeKnown;
        int width, height;
        const char* rows;
    } cases[] = {
        {"hexadecimal width", "#define a_width 0x10\n#define a_height 1\nstatic char a_bits[] = {0x81,0x80};",
         true, 16, 1, "#......#.......#\n"},
        {"hot spot lines are ignored",
         "#define a_width 2\n#define a_height 1\n#define a_x_hot 1\nstatic char a_bits[] = {3};", true, 2, 1,
         "##\n"},
        {"array before size stops", "static unsigned char a_bits[] = {1};", false, -1, -1, ""},
        {"comment stops the parse", "/* x */\n#define a_width 2\n#define a_height 1\n", false, -1, -1, ""},
        {"comment after the size keeps what was drawn",
         "#define a_width 2\n#define a_height 1\nstatic char a[] = {1, /* x */ 2};", true, 2, 1, "#.\n"},
        {"width 0 is a failed image", "#define a_width 0\n#define a_height 4\nstatic char a[] = {1};", false,
         0, 4, ""},
        {"negative height is a failed image", "#define a_width 2\n#define a_height -1\n", false, 2, -1, ""},
        {"side above 32767 is a failed image", "#define a_width 40000\n#define a_height 1\n", false, 40000, 1,
         ""},
        {"a size defined again after the picture was made is ignored",
         "#define a_width 1\n#define a_height 1\n#define b_width 4\n#define b_height 3\n"
         "static char a[]={1,1,1};",
         true, 1, 1, "#\n"},
        {"extra bytes past the picture do nothing",
         "#define a_width 1\n#define a_height 1\nstatic char a[]={1,1,1};", true, 1, 1, "#\n"},
    };
    for (const auto& c : cases) {
        XbmParser parser;
        // The added space closes a token that would otherwise touch the end of the text and count
        // as unfinished.
        parser.Parse(c.text + " ");
        EXPECT_TRUE(parser.Done()) << c.what;
        EXPECT_EQ(parser.SizeKnown(), c.sizeKnown) << c.what;
        EXPECT_EQ(parser.Width(), c.width) << c.what;
        EXPECT_EQ(parser.Height(), c.height) << c.what;
        // A refused size still shows in Width() and Height(), for example 40000 x 1, so Rows must
        // not index pixels by it.
        if (c.sizeKnown) {
            EXPECT_EQ(Rows(parser), c.rows) << c.what;
        }
    }
}

// Kind 0 means that no complete token is there yet, as for a bare "0x" or blanks. Single
// characters come back as their own code, such as 123 for an opening brace, and 0x1G counts as a
// name because G is no hexadecimal digit.
TEST(XbmTokens, KindsAndNumbers) {
    const struct {
        const char* text;
        int kind;
    } cases[] = {
        {"#define ", 1}, {"static ", 1}, {"unsigned ", 4}, {"char ", 4}, {"name_width ", 5}, {"ab ", 5},
        {"123 ", 6},     {"0x1F ", 6},   {"0x1G ", 5},     {", ", 6},    {"} ", 6},          {"{ ", 123},
        {"[", 91},       {"= ", 61},     {"#if ", '#'},    {"/* ", 5},   {"0x", 0},          {"   ", 0},
    };
    for (const auto& c : cases) {
        std::size_t position = 0;
        EXPECT_EQ(NextXbmToken(c.text, position).kind, c.kind) << c.text;
    }
    // Hexadecimal digits may be of either case: 0xaB is 10 * 16 + 11 = 171. A prefix without
    // digits gives 0.
    EXPECT_EQ(XbmNumber("0x10"), 16);
    EXPECT_EQ(XbmNumber("0xaB"), 171);
    EXPECT_EQ(XbmNumber("12"), 12);
    EXPECT_EQ(XbmNumber("0x"), 0);
}

}  // namespace
}  // namespace web::image
