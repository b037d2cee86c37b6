// The GIF reader on small hand-made files: the code stream's edges, extensions, interlace passes
// of short images, and files that must fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "gif_decoder.h"

namespace web::image {
namespace {

// Packs codes low bit first, widening them as a decoder's table fills, into sub-blocks.
std::vector<std::uint8_t> PackCodes(int minimumCodeSize, const std::vector<int>& codes) {
    // A code stream starts with codes one bit wider than the minimum size, and the two codes from
    // `clear` on are taken by clear and end. At size 2 that gives 3-bit codes, clear 4, end 5 and
    // a first free code of 6.
    const int clear = 1 << minimumCodeSize;
    int size = minimumCodeSize + 1, nextFree = clear + 2;
    bool first = true;
    std::vector<std::uint8_t> bytes;
    std::uint32_t bits = 0;
    int count = 0;
    for (int code : codes) {
        // At most 7 bits are left over here and a code has at most 12, so 19 bits are in use at
        // once and the 32-bit buffer can't overflow. Codes 4, 1, 2, 5 at 3 bits each give 0xA8C,
        // so the bytes are 0x8C, 0x0A.
        bits |= std::uint64_t(code) << count;
        count += size;
        while (count >= 8) {
            bytes.push_back(std::uint8_t(bits));
            bits >>= 8;
            count -= 8;
        }
        // The width changes only after the code is written, so a clear code itself still goes out
        // at the old width and the code after it at the starting width.
        if (code == clear) {
            size = minimumCodeSize + 1;
            nextFree = clear + 2;
            first = true;
        } else if (first) {
            // The first code after a clear adds no table entry, because there is no earlier code
            // for it to extend. Counting it would widen the codes one step too early.
            first = false;
        } else if (nextFree < 4096 && ++nextFree == (1 << size) && size < 12) {
            // At size 2 the third code after a clear brings nextFree from 7 to 8, which no longer
            // fits in 3 bits, so the fourth is written with 4. At 4096 the count stops and the
            // width stays 12.
            ++size;
        }
    }
    // The last partial byte is padded with zero bits at its high end.
    if (count) bytes.push_back(std::uint8_t(bits));
    std::vector<std::uint8_t> blocks;
    // A sub-block's length is a single byte, so longer data is split after every 255 bytes.
    for (std::size_t at = 0; at < bytes.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, bytes.size() - at);
        blocks.push_back(std::uint8_t(n));
        blocks.insert(blocks.end(), bytes.begin() + std::ptrdiff_t(at),
                      bytes.begin() + std::ptrdiff_t(at + n));
    }
    // A block of length 0 ends the image data. With no codes at all, it is the only byte returned.
    blocks.push_back(0);
    return blocks;
}

// Holds the variable parts of a file for BuildGif. Each setter returns the object, so a case can
// chain the values it changes. Nothing is checked, which lets the failure cases describe files
// that contradict themselves.
struct GifParts {
    explicit GifParts(std::vector<std::uint8_t> codes) : data(std::move(codes)) {}
    GifParts& Width(int value) { return width = value, *this; }
    GifParts& Height(int value) { return height = value, *this; }
    // Changes only the byte in the file. The data was packed beforehand and keeps the code size
    // given to PackCodes.
    GifParts& CodeSize(int value) { return minimumCodeSize = value, *this; }
    GifParts& Interlaced() { return interlaced = true, *this; }
    GifParts& Extensions(std::vector<std::uint8_t> value) { return extensions = std::move(value), *this; }

    std::vector<std::uint8_t> data;
    int width = 2;
    int height = 1;
    int minimumCodeSize = 2;
    bool interlaced = false;
    // Raw bytes placed between the colour table and the image descriptor, so they must include
    // their own introducers and terminators.
    std::vector<std::uint8_t> extensions;
};

// A file with a 4-entry global table: black, red, green, blue.
std::vector<std::uint8_t> BuildGif(const GifParts& p) {
    // The screen gets the same size as the image, low byte first. In 0x81 the top bit announces a
    // global table and the low three bits, here 1, give its length as 2 to the power 1 + 1, or 4
    // entries.
    std::vector<std::uint8_t> gif = {'G',
                                     'I',
                                     'F',
                                     '8',
                                     '9',
                                     'a',
                                     std::uint8_t(p.width),
                                     std::uint8_t(p.width >> 8),
                                     std::uint8_t(p.height),
                                     std::uint8_t(p.height >> 8),
                                     0x81,
                                     0,
                                     0};
    for (std::uint8_t c : {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}) gif.push_back(c);
    gif.insert(gif.end(), p.extensions.begin(), p.extensions.end());
    for (std::uint8_t c : {0x2C, 0, 0, 0, 0}) gif.push_back(c);
    for (int side : {p.width, p.height}) {
        gif.push_back(std::uint8_t(side));
        gif.push_back(std::uint8_t(side >> 8));
    }
    // Bit 0x40 marks interlaced rows. Bit 0x80 stays clear, so there is no local colour table and
    // the global one applies.
    gif.push_back(p.interlaced ? 0x40 : 0);
    gif.push_back(std::uint8_t(p.minimumCodeSize));
    gif.insert(gif.end(), p.data.begin(), p.data.end());
    gif.push_back(0x3B);
    return gif;
}

struct RowLog final : GifProgress {
    std::vector<int> rows;
    std::vector<int> covered;
    // The returned index is what pixels hold until they are decoded. The expected rows rely on it:
    // {1, 3, 3} means that decoding stopped after one pixel.
    std::uint8_t OnStart(const GifImage&) override { return 3; }
    void OnRow(const GifImage&, int row, int coveredTo, int) override {
        rows.push_back(row);
        covered.push_back(coveredTo);
    }
};

GifResult Decode(const std::vector<std::uint8_t>& gif, GifImage& image, GifProgress* progress = nullptr,
                 const GifLimits& limits = {}) {
    GifMemorySource source(gif);
    return DecodeGif(source, image, progress, limits);
}

std::vector<std::uint8_t> Row(const GifImage& image, int y) {
    // Rows lie `stride` apart, which can be more than the width, so the padding is left out of the
    // copy.
    const auto at = image.pixels.begin() + std::ptrdiff_t(y * image.stride);
    return {at, at + image.width};
}

// Clear is 4 and end 5 at code size 2; the first free code is 6.
TEST(GifCodeStream, EdgesOfTheTable) {
    // The repeat case works because 6 is not yet in the table when it is read: it stands for the
    // previous string plus its own first pixel, so 1 then 6 gives 1, 1, 1. In the reset case 6
    // first meant 2, 3; the expected 1, 1 at the end shows that the second clear dropped that
    // entry.
    const struct {
        const char* what;
        int width;
        std::vector<std::uint8_t> data;
        GifResult result;
        std::vector<std::uint8_t> pixels;
    } cases[] = {
        {"leading clear", 2, PackCodes(2, {4, 1, 2, 5}), GifResult::Complete, {1, 2}},
        {"no leading clear starts as after one", 2, PackCodes(2, {1, 2, 5}), GifResult::Complete, {1, 2}},
        {"code equal to the next free repeats the first",
         3,
         PackCodes(2, {4, 1, 6, 5}),
         GifResult::Complete,
         {1, 1, 1}},
        {"code above the next free is corrupt", 3, PackCodes(2, {4, 1, 7, 5}), GifResult::Corrupt, {1, 3, 3}},
        {"unset code right after a clear is corrupt", 2, PackCodes(2, {4, 6, 5}), GifResult::Corrupt, {3, 3}},
        {"clear again resets the table",
         4,
         PackCodes(2, {4, 2, 3, 4, 1, 6, 5}),
         GifResult::Complete,
         {2, 3, 1, 1}},
        {"pixels past the image are dropped",
         2,
         PackCodes(2, {4, 1, 6, 6, 7, 5}),
         GifResult::Complete,
         {1, 1}},
        {"stream ends without end code", 2, PackCodes(2, {4, 1}), GifResult::Truncated, {1, 3}},
    };
    for (const auto& c : cases) {
        GifImage image;
        RowLog log;
        EXPECT_EQ(Decode(BuildGif(GifParts(c.data).Width(c.width)), image, &log), c.result) << c.what;
        EXPECT_EQ(Row(image, 0), c.pixels) << c.what;
    }
}

TEST(GifCodeStream, CodesWidenAsTheTableFillsUpTo12Bits) {
    // Every root after the first adds an entry: the table fills to 4095 and the code size
    // reaches 12, then stays there with no more entries until a clear code.
    constexpr int kPixels = 5000;
    std::vector<int> codes = {4};
    // The first root adds nothing and the next 4090 fill codes 6 to 4095, so the last 909 roots
    // are read with a full table.
    for (int i = 0; i < kPixels; ++i) codes.push_back(1 + i % 3);
    // This clear is still 12 bits wide, and the 2 after it is back to 3 bits. That 2 is pixel
    // 5001, the first of row 50.
    codes.push_back(4);
    codes.push_back(2);
    codes.push_back(5);
    GifImage image;
    // The image has 5100 pixels and the stream gives 5001. An end code before the image is full
    // still counts as complete.
    ASSERT_EQ(Decode(BuildGif(GifParts(PackCodes(2, codes)).Width(100).Height(51)), image),
              GifResult::Complete);
    // Counting matches reports one number on failure instead of up to 5000 separate ones.
    int right = 0;
    for (int i = 0; i < kPixels; ++i)
        right += image.pixels[std::size_t(i / 100 * image.stride + i % 100)] == 1 + i % 3;
    EXPECT_EQ(right, kPixels);
    EXPECT_EQ(image.pixels[std::size_t(50 * image.stride)], 2);
}

TEST(GifExtensions, GraphicControlAndEmptyBlocks) {
    const auto data = PackCodes(2, {4, 1, 2, 5});
    // A graphic control block holds flags, two delay bytes and a colour index. The index counts
    // only when flag bit 0 is set, so the second case names colour 2 and still expects -1. In the
    // third, the comment must end at its 0 at once, or the control block after it would be
    // swallowed.
    const struct {
        const char* what;
        std::vector<std::uint8_t> extensions;
        int transparent;
    } cases[] = {
        {"transparent colour 2", {0x21, 0xF9, 4, 0x01, 0, 0, 2, 0}, 2},
        {"disposal only is opaque", {0x21, 0xF9, 4, 0x08, 0, 0, 2, 0}, -1},
        {"first block of size 0 ends the extension", {0x21, 0xFE, 0, 0x21, 0xF9, 4, 0x01, 0, 0, 1, 0}, 1},
        {"comment with several sub-blocks", {0x21, 0xFE, 3, 'a', 'b', 'c', 2, 'd', 'e', 0}, -1},
    };
    for (const auto& c : cases) {
        GifImage image;
        ASSERT_EQ(Decode(BuildGif(GifParts(data).Extensions(c.extensions)), image), GifResult::Complete)
            << c.what;
        EXPECT_EQ(image.transparentIndex, c.transparent) << c.what;
        EXPECT_EQ(Row(image, 0), (std::vector<std::uint8_t>{1, 2})) << c.what;
        if (c.transparent >= 0) {
            // The mask has one entry per pixel and the row is {1, 2}. With colour 1 transparent
            // only the second pixel is opaque, 0 + 2 = 2; with colour 2 only the first is, 1 + 0 =
            // 1.
            EXPECT_EQ(image.opaque[0] + 2 * image.opaque[1], (c.transparent == 1 ? 2 : 1)) << c.what;
        }
    }
}

// Short interlaced images skip the passes that start below them, and coarse rows stand in for
// the rows below until those arrive.
TEST(GifInterlace, ShortImagesVisitEveryRowOnce) {
    // The passes start at rows 0, 4, 2 and 1 with steps 8, 8, 4 and 2. At height 3 the second pass
    // has no row, which leaves 0, 2, 1.
    const struct {
        int height;
        std::vector<int> rows;
    } cases[] = {
        {1, {0}},          {2, {0, 1}},          {3, {0, 2, 1}},
        {4, {0, 2, 1, 3}}, {5, {0, 4, 2, 1, 3}}, {9, {0, 8, 4, 2, 6, 1, 3, 5, 7}},
    };
    for (const auto& c : cases) {
        // Each row is one pixel of colour (row index & 3) in pass order.
        std::vector<int> codes = {4};
        for (int row : c.rows) codes.push_back(row & 3);
        codes.push_back(5);
        const auto data = PackCodes(2, codes);
        GifImage image;
        RowLog log;
        ASSERT_EQ(Decode(BuildGif(GifParts(data).Width(1).Height(c.height).Interlaced()), image, &log),
                  GifResult::Complete)
            << c.height;
        // Colours repeat every four rows, so the pixels alone couldn't tell row 1 from row 5. The
        // logged order can.
        EXPECT_EQ(log.rows, c.rows) << c.height;
        // Rows one pixel wide are 4 bytes apart here, hence y * 4.
        for (int y = 0; y < c.height; ++y)
            EXPECT_EQ(image.pixels[std::size_t(y * 4)], y & 3) << c.height << " " << y;
        // Pass 0 covers the seven rows below it, inside the image.
        EXPECT_EQ(log.covered[0], std::min(8, c.height)) << c.height;
    }
}

TEST(GifFailures, RefusedFiles) {
    const auto data = PackCodes(2, {4, 1, 2, 5});
    auto notGif = BuildGif(GifParts(data));
    notGif[0] = 'J';
    // The area limit is pinned from both sides: 8193 x 8192 is refused here, while 8192 x 8192, or
    // 67108864 pixels, must decode below. The caller's limit can be tighter: 300 x 300 is 90000,
    // over 80000.
    const struct {
        const char* what;
        std::vector<std::uint8_t> file;
        GifLimits limits;
        GifResult result;
    } cases[] = {
        {"no signature", notGif, {}, GifResult::NotGif},
        {"empty", {}, {}, GifResult::NotGif},
        {"code size 1", BuildGif(GifParts(data).CodeSize(1)), {}, GifResult::BadCodeSize},
        {"code size 10", BuildGif(GifParts(data).CodeSize(10)), {}, GifResult::BadCodeSize},
        {"width 0", BuildGif(GifParts(data).Width(0)), {}, GifResult::BadSize},
        {"height 0", BuildGif(GifParts(data).Height(0)), {}, GifResult::BadSize},
        {"width 65535", BuildGif(GifParts(data).Width(65535)), {}, GifResult::BadSize},
        {"height 32768", BuildGif(GifParts(data).Height(32768)), {}, GifResult::BadSize},
        {"32767 x 32767, sides allowed, area not",
         BuildGif(GifParts(data).Width(32767).Height(32767)),
         {},
         GifResult::BadSize},
        {"8193 x 8192", BuildGif(GifParts(data).Width(8193).Height(8192)), {}, GifResult::BadSize},
        {"over the caller's pixel limit",
         BuildGif(GifParts(data).Width(300).Height(300)),
         {.maxPixels = 80000},
         GifResult::BadSize},
    };
    for (const auto& c : cases) {
        GifImage image;
        EXPECT_EQ(Decode(c.file, image, nullptr, c.limits), c.result) << c.what;
    }
    // The cap is on the area: the longest allowed side still decodes on a thin picture.
    for (const auto& [width, height] : {std::pair{32767, 2}, std::pair{2, 32767}, std::pair{8192, 8192}}) {
        GifImage image;
        EXPECT_EQ(Decode(BuildGif(GifParts(data).Width(width).Height(height)), image), GifResult::Complete)
            << width << " x " << height;
    }
    auto cut = BuildGif(GifParts(data));
    // Starting at 6 keeps the signature whole, so the result is Truncated and not NotGif. The
    // descriptor begins at byte 25, so even the longest cut, 29 bytes, ends inside it.
    for (std::size_t n = 6; n < 30; ++n) {
        GifImage image;
        EXPECT_EQ(Decode({cut.begin(), cut.begin() + std::ptrdiff_t(n)}, image), GifResult::Truncated) << n;
    }
}

}  // namespace
}  // namespace web::image
