// Display sizes, nearest-neighbour scaling and the colour cube.
#include <gtest/gtest.h>

#include <vector>

#include "image_scale.h"

namespace web::image {
namespace {

TEST(ImageDisplaySize, RequestedSidesAndProportions) {
    const struct {
        int width, height, requestedWidth, requestedHeight;
        ImageSize expected;
    } cases[] = {
        {64, 32, 0, 0, {64, 32}},         {64, 32, 64, 32, {64, 32}}, {64, 32, 32, 0, {32, 16}},
        {64, 32, 0, 64, {128, 64}},       {64, 32, 10, 10, {10, 10}}, {100, 1, 1, 0, {1, 1}},
        {1, 100, 0, 1, {1, 1}},           {64, 32, -5, 0, {64, 32}},  {64, 32, -5, 16, {32, 16}},
        {1, 1, 0, 60000, {32767, 32767}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DisplaySize({c.width, c.height}, c.requestedWidth, c.requestedHeight), c.expected)
            << c.width << "x" << c.height << " asked " << c.requestedWidth << "x" << c.requestedHeight;
}

// Scaling up keeps the right and bottom edges; the padding of the output stride repeats the last
// column instead of reading past the source row.
TEST(ImageScaling, StaysInsideTheSourceAndKeepsItsEdges) {
    const ImageSize from{5, 2};
    const std::vector<std::uint8_t> source = {1, 2, 3, 4, 5, 0, 0,
                                              0, 6, 7, 8, 9, 10};  // stride 8, last row short
    std::vector<std::uint8_t> target(12 * 4);
    ScalePixels(source, from, 8, target, {10, 4}, 12);
    const std::vector<std::uint8_t> top = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 5, 5};
    const std::vector<std::uint8_t> bottom = {6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 10, 10};
    EXPECT_EQ(std::vector<std::uint8_t>(target.begin(), target.begin() + 12), top);
    EXPECT_EQ(std::vector<std::uint8_t>(target.begin() + 12, target.begin() + 24), top);
    EXPECT_EQ(std::vector<std::uint8_t>(target.begin() + 36, target.end()), bottom);

    std::vector<std::uint8_t> small(4);
    ScalePixels(source, from, 8, small, {2, 1}, 4);
    EXPECT_EQ(small, (std::vector<std::uint8_t>{1, 3, 5, 5}));
}

// Rows of 1 and 4 bits are widened pixel by pixel, the leftmost in the high bits, up to the last
// pixel of an odd width and no further.
TEST(ImageRows, NarrowRowsWidenToAByteAPixel) {
    const struct {
        int bits, width;
        std::vector<std::uint8_t> row, expected;
    } cases[] = {
        {1, 9, {0xA5, 0x80}, {1, 0, 1, 0, 0, 1, 0, 1, 1}},
        {4, 3, {0x1F, 0x70}, {1, 15, 7}},
        {8, 2, {9, 200}, {9, 200}},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> out(std::size_t(c.width) + 1, 0xEE);
        ASSERT_TRUE(ExpandRow(c.row, c.bits, c.width, out.data())) << c.bits;
        EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + c.width), c.expected) << c.bits;
        EXPECT_EQ(out.back(), 0xEE) << c.bits;
    }
    std::uint8_t out[16];
    EXPECT_FALSE(ExpandRow(std::vector<std::uint8_t>{0xFF}, 1, 9, out));  // too short for 9 pixels
    EXPECT_FALSE(ExpandRow(std::vector<std::uint8_t>{0xFF}, 2, 4, out));

    // Scaled by the displayed width, the last source column reaches the right edge; the stride's
    // padding repeats it.
    const std::uint8_t nine[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::uint8_t doubled[20] = {};
    ScaleRow(nine, 9, doubled, 18, 20);
    EXPECT_EQ(doubled[16], 9);
    EXPECT_EQ(doubled[17], 9);
    EXPECT_EQ(doubled[19], 9);
}

// A growing picture rescales only the output rows of its new source rows, and those rows come out
// as a whole rescale gives them.
TEST(ImageScaling, NewRowsOnlyMatchAWholeRescale) {
    const ImageSize from{7, 10}, to{11, 23};
    std::vector<std::uint8_t> source(8 * 10);
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = std::uint8_t(i * 7);
    std::vector<std::uint8_t> whole(12 * 23), partial(12 * 23, 0);
    ScalePixels(source, from, 8, whole, to, 12);
    int covered = 0;
    for (int top = 0; top < from.height; top += 3) {
        const int bottom = std::min(top + 3, from.height);
        const RowRange rows = ScaledRowsOf(top, bottom, from, to);
        EXPECT_EQ(rows.first, covered) << top;  // no gap and no row twice
        for (int r = rows.first; r < rows.end; ++r) {
            EXPECT_GE(SourceRowOf(r, from, to), top);
            EXPECT_LT(SourceRowOf(r, from, to), bottom);
        }
        ScalePixelRows(source, from, 8, partial, to, 12, rows.first, rows.end);
        covered = rows.end;
    }
    EXPECT_EQ(covered, to.height);
    EXPECT_EQ(partial, whole);
    EXPECT_EQ(ScaledRowsOf(4, 4, from, to), RowRange{});
}

TEST(ColourCube, MappingAndDithering) {
    ColourTable colours{};
    colours[0] = {0, 0, 0};
    colours[1] = {255, 255, 255};
    colours[2] = {255, 0, 51};
    colours[3] = {128, 128, 128};
    std::vector<std::uint8_t> row = {0, 1, 2, 3};
    const std::uint8_t opaque[] = {1, 1, 1, 0};
    MapRowToCube(row, colours, opaque);
    EXPECT_EQ(row, (std::vector<std::uint8_t>{0, 215, 181, kCubeTransparent}));

    // Mid grey lies between cube levels 2 (102) and 3 (153): diffusion mixes them so that the
    // average over the area stays near the source.
    constexpr int kSide = 32;
    CubeDitherer ditherer(kSide);
    std::vector<std::uint8_t> grey(kSide, 3), out(kSide);
    long total = 0;
    for (int y = 0; y < kSide; ++y) {
        ditherer.DitherRow(grey.data(), colours, -1, nullptr, out.data(), y == kSide - 1);
        for (std::uint8_t index : out) {
            ASSERT_TRUE(index == 0 || index % 43 == 0) << int(index);  // a grey of the cube
            total += index / 43 * 51;
        }
    }
    EXPECT_NEAR(double(total) / (kSide * kSide), 128.0, 8.0);  // without diffusion: 102
    // Colours on the cube pass through unchanged.
    CubeDitherer exact(4);
    std::vector<std::uint8_t> pure = {0, 1, 2, 2};
    exact.DitherRow(pure.data(), colours, -1, nullptr, out.data(), false);
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 4),
              (std::vector<std::uint8_t>{0, 215, 181, 181}));
}

// For a printer without greys: white and black stay so, mid grey prints about half the dots
// white, transparent pixels print white, and rows are padded to 4 bytes.
TEST(ImagePrinting, MonochromeKeepsTheGreyLevel) {
    ColourTable colours{};
    colours[1] = {255, 255, 255};
    colours[2] = {128, 128, 128};
    const ImageSize from{8, 8}, to{40, 16};
    const int stride = MonochromeStride(to.width);
    ASSERT_EQ(stride, 8);
    const auto whites = [&](std::uint8_t index, const std::uint8_t* opaque) {
        const std::vector<std::uint8_t> picture(64, index);
        const auto bits = ToMonochrome(picture, from, 8, colours, opaque, to);
        EXPECT_EQ(bits.size(), std::size_t(stride * to.height));
        int count = 0;
        for (int y = 0; y < to.height; ++y)
            for (int x = 0; x < to.width; ++x)
                count += bits[std::size_t(y * stride + x / 8)] >> (7 - x % 8) & 1;
        for (int y = 0; y < to.height; ++y)  // padding past the last pixel stays clear
            EXPECT_EQ(bits[std::size_t(y * stride + 5)] | bits[std::size_t(y * stride + 6)], 0);
        return count;
    };
    const int all = to.width * to.height;
    EXPECT_EQ(whites(0, nullptr), 0);
    EXPECT_EQ(whites(1, nullptr), all);
    EXPECT_NEAR(whites(2, nullptr), all / 2, all / 10);
    const std::vector<std::uint8_t> none(64, 0);
    EXPECT_EQ(whites(0, none.data()), all);
    EXPECT_TRUE(ToMonochrome(std::vector<std::uint8_t>(10), from, 8, colours, nullptr, to).empty());
}

}  // namespace
}  // namespace web::image
