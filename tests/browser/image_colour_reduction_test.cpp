// The imaging library's reduction of true-colour pictures to a palette of 256 colours.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "colour_reduction.h"

namespace imglib {
namespace {

struct Rows {
    // Describes how bgr is laid out: width and height in pixels, and the stride in bytes from one
    // row to the next.
    PixelRows layout;
    std::vector<std::uint8_t> bgr;
};

Rows Make(int width, int height, std::uint32_t (*colour)(int x, int y)) {
    // Three bytes a pixel, rounded up to a multiple of four: width 30 gives 90 bytes and a stride
    // of 92, width 200 gives exactly 600.
    Rows r{{width, height, std::size_t((width * 3 + 3) & ~3)}, {}};
    r.bgr.assign(r.layout.stride * std::size_t(height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = colour(x, y);
            std::uint8_t* p = r.bgr.data() + std::size_t(y) * r.layout.stride + std::size_t(x) * 3;
            // The lowest byte of the colour goes first, as blue: 0x2A1B0C is stored as 0C, 1B, 2A.
            p[0] = std::uint8_t(c), p[1] = std::uint8_t(c >> 8), p[2] = std::uint8_t(c >> 16);
        }
    return r;
}

// The largest and the mean channel difference between the source and its reduced form.
void Error(const Rows& r, const std::vector<std::uint8_t>& indices, const Palette& palette, int& worst,
           double& mean) {
    long long sum = 0;
    worst = 0;
    for (int y = 0; y < r.layout.height; ++y)
        for (int x = 0; x < r.layout.width; ++x) {
            const std::uint8_t* p = r.bgr.data() + std::size_t(y) * r.layout.stride + std::size_t(x) * 3;
            // Indices are packed at one byte a pixel with no row padding, unlike the source rows.
            // This holds because the caller passes the width as the index stride.
            const Colour& c = palette[indices[std::size_t(y * r.layout.width + x)]];
            const int d[3] = {std::abs(c.blue - p[0]), std::abs(c.green - p[1]), std::abs(c.red - p[2])};
            for (int v : d) sum += v, worst = std::max(worst, v);
        }
    mean = double(sum) / (3.0 * r.layout.width * r.layout.height);
}

TEST(ColourReduction, FewColoursStayExactManyStayClose) {
    // The first two pictures fit in the palette, so no error at all is allowed. In the six-colour
    // one the largest factor is 5, which keeps each channel below 256 (5 * 0x2A = 210), so nothing
    // carries into the next channel.
    const struct {
        const char* name;
        int width, height;
        std::uint32_t (*colour)(int, int);
        int maxUsed, worst;
        double mean;
    } cases[] = {
        {"six flat colours", 30, 7, [](int x, int) { return std::uint32_t(x % 6) * 0x2A1B0Cu; }, 6, 0, 0.0},
        {"256 greys", 256, 2, [](int x, int) { return std::uint32_t(x) * 0x010101u; }, 256, 0, 0.0},
        {"a colour ramp", 200, 120,
         [](int x, int y) {
             // Blue changes with each x and green with each y, which makes 24000 distinct colours.
             // They can't all fit in 256 entries, hence the tolerances.
             return std::uint32_t(x * 255 / 199) << 16 | std::uint32_t(y * 2) << 8 | std::uint32_t(255 - x);
         },
         256, 24, 4.0},
    };
    for (const auto& c : cases) {
        const Rows r = Make(c.width, c.height, c.colour);
        std::vector<std::uint8_t> indices(std::size_t(c.width * c.height));
        Palette palette{};
        const int used = ReduceColours(r.bgr, r.layout, indices, std::size_t(c.width), palette);
        ASSERT_GT(used, 0) << c.name;
        EXPECT_LE(used, c.maxUsed) << c.name;
        // An index at or beyond the returned count would point to a palette entry that is not in
        // use.
        for (std::uint8_t i : indices) ASSERT_LT(i, used) << c.name;
        int worst = 0;
        double mean = 0;
        Error(r, indices, palette, worst, mean);
        EXPECT_LE(worst, c.worst) << c.name;
        EXPECT_LE(mean, c.mean) << c.name;
    }
}

TEST(ColourReduction, RefusesBuffersTooSmall) {
    // A 4 by 4 picture has a stride of 12, so it needs 48 source bytes and 16 indices. Each call
    // below breaks one of these needs, and 0 is the refusal.
    const Rows r = Make(4, 4, [](int x, int y) { return std::uint32_t(x * 60 + y); });
    std::vector<std::uint8_t> indices(16);
    Palette palette{};
    EXPECT_EQ(ReduceColours(std::span(r.bgr).first(20), r.layout, indices, 4, palette), 0);
    EXPECT_EQ(ReduceColours(r.bgr, r.layout, std::span(indices).first(10), 4, palette), 0);
    EXPECT_EQ(ReduceColours(r.bgr, {4, 4, 6}, indices, 4, palette), 0);  // stride below a row
    EXPECT_EQ(ReduceColours(r.bgr, {0, 4, 12}, indices, 4, palette), 0);
}

}  // namespace
}  // namespace imglib
