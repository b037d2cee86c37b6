// The GIF reader against netpbm: pictures made with pamtogif, expected pixels from giftopnm.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gif_decoder.h"
#include "gif_local_table.h"

namespace web::image {
namespace {

namespace fs = std::filesystem;
using lktest::WithLocalTable;

// Owns a temporary directory for the life of one test. Pass it by reference: the destructor of a
// copy would delete the directory while the test still uses it.
class Scratch {
public:
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "gifnetpbmXXXXXX").string();
        // mkdtemp writes the final name over the X characters in the string itself, so the path is
        // taken from pattern only afterwards.
        if (!mkdtemp(pattern.data())) std::abort();
        m_dir = pattern;
    }
    ~Scratch() { fs::remove_all(m_dir); }
    fs::path operator/(const char* name) const { return m_dir / name; }

private:
    fs::path m_dir;
};

// A file that can't be opened gives an empty vector, not an error, so callers check the tool's
// result first.
std::vector<std::uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool RunTool(const std::string& command) {
    // The command runs through the shell, which is what makes the > redirections of the callers
    // work. A tool that is not installed also gives a nonzero status and so false.
    return std::system((command + " 2>/dev/null").c_str()) == 0;
}

// A P6 picture with `colours` distinct colours spread over it.
std::vector<std::uint8_t> MakePpm(int width, int height, int colours) {
    std::ostringstream header;
    header << "P6\n" << width << ' ' << height << "\n255\n";
    const std::string text = header.str();
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // c stays within 0 to colours - 1. Green is 255 - c, so two values of c never give the
            // same colour as long as colours is at most 256. For x = 2, y = 3 and 16 colours, c is
            // 54 % 16 = 6, written as 222, 249, 24.
            const int c = (x * 7 + y * 13 + (x * y) % 5) % colours;
            bytes.push_back(std::uint8_t(c * 37));
            bytes.push_back(std::uint8_t(255 - c));
            bytes.push_back(std::uint8_t((c * 11) ^ 0x5A));
        }
    return bytes;
}

// The RGB bytes of a binary PPM.
std::vector<std::uint8_t> PpmPixels(const std::vector<std::uint8_t>& ppm, int& width, int& height) {
    std::string text(ppm.begin(), ppm.end());
    std::istringstream in(text);
    std::string magic;
    int maxval = 0;
    in >> magic >> width >> height >> maxval;
    // Exactly one whitespace byte separates the header from the pixels. Skipping more would eat
    // pixel bytes that happen to look like blanks.
    in.get();
    const auto offset = std::size_t(in.tellg());
    return {ppm.begin() + std::ptrdiff_t(offset), ppm.end()};
}

// The packed rows of a binary PBM (no maximum value in its header).
std::vector<std::uint8_t> PbmBits(const std::vector<std::uint8_t>& pbm, int& width, int& height) {
    std::string text(pbm.begin(), pbm.end());
    std::istringstream in(text);
    std::string magic;
    in >> magic >> width >> height;
    in.get();
    const auto offset = std::size_t(in.tellg());
    return {pbm.begin() + std::ptrdiff_t(offset), pbm.end()};
}

// The image is kept next to the result because a decode that does not complete may still have
// filled some rows.
struct Decoded {
    GifResult result;
    GifImage image;
};

Decoded Decode(const std::vector<std::uint8_t>& gif) {
    GifMemorySource source(gif);
    Decoded out;
    out.result = DecodeGif(source, out.image);
    return out;
}

// Our pixels, as RGB, against giftopnm's reading of the same file.
void ExpectSameAsGiftopnm(const Scratch& scratch, const std::vector<std::uint8_t>& gif, const char* what) {
    WriteFile(scratch / "check.gif", gif);
    ASSERT_TRUE(
        RunTool("giftopnm " + (scratch / "check.gif").string() + " > " + (scratch / "check.ppm").string()));
    int width = 0, height = 0;
    const auto expected = PpmPixels(ReadFile(scratch / "check.ppm"), width, height);
    const Decoded ours = Decode(gif);
    ASSERT_EQ(ours.result, GifResult::Complete) << what;
    ASSERT_EQ(ours.image.width, width) << what;
    ASSERT_EQ(ours.image.height, height) << what;
    int wrong = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Our rows are a stride apart, while the PPM rows follow each other without padding,
            // so the two offsets are worked out separately.
            const Rgb c = ours.image.colours[ours.image.pixels[std::size_t(y * ours.image.stride + x)]];
            const std::size_t at = std::size_t(y * width + x) * 3;
            wrong += c != Rgb{expected[at], expected[at + 1], expected[at + 2]};
        }
    EXPECT_EQ(wrong, 0) << what;
}

std::vector<std::uint8_t> MakeGif(const Scratch& scratch, int width, int height, int colours,
                                  const std::string& flags) {
    WriteFile(scratch / "in.ppm", MakePpm(width, height, colours));
    // EXPECT rather than ASSERT, since ASSERT returns without a value and can't be used in a
    // function that returns one. The files in the scratch directory are overwritten by the next
    // call.
    EXPECT_TRUE(RunTool("pamtogif " + flags + " " + (scratch / "in.ppm").string() + " > " +
                        (scratch / "out.gif").string()));
    return ReadFile(scratch / "out.gif");
}

TEST(GifAgainstNetpbm, PixelsMatchAtEveryCodeSizePlainAndInterlaced) {
    Scratch scratch;
    const struct {
        int width, height, colours;
    } pictures[] = {
        {64, 64, 2},   {64, 64, 4},   {64, 64, 8}, {40, 30, 16}, {33, 17, 32}, {64, 64, 64},
        {50, 70, 128}, {64, 64, 256}, {1, 1, 2},   {5, 3, 3},    {7, 4, 5},    {300, 9, 200},
    };
    // Gathers the code size of each picture, so the check after the loop shows that the list of
    // pictures really reaches all of them. GIF has no minimum code size below 2, so two and four
    // colours both count as 2.
    std::set<int> codeSizes;
    for (const auto& p : pictures) {
        for (const char* flags : {"", "-interlace"}) {
            const auto gif = MakeGif(scratch, p.width, p.height, p.colours, flags);
            const std::string what = std::to_string(p.width) + "x" + std::to_string(p.height) + " colours " +
                                     std::to_string(p.colours) + " " + flags;
            const Decoded d = Decode(gif);
            codeSizes.insert(d.image.minimumCodeSize);
            // The plain flags are an empty string whose first character is the terminator, so only
            // "-interlace" expects true.
            EXPECT_EQ(d.image.interlaced, *flags != 0) << what;
            ExpectSameAsGiftopnm(scratch, gif, what.c_str());
            // The rewritten file goes through giftopnm again, so its expected pixels come from the
            // tool and not from the first comparison.
            ExpectSameAsGiftopnm(scratch, WithLocalTable(gif), (what + " local table").c_str());
            EXPECT_TRUE(Decode(WithLocalTable(gif)).image.localColours);
        }
    }
    EXPECT_EQ(codeSizes, (std::set<int>{2, 3, 4, 5, 6, 7, 8}));
}

TEST(GifAgainstNetpbm, TransparentPixelsAreThoseGiftopnmMakesClear) {
    Scratch scratch;
    for (const char* flags : {"", "-interlace"}) {
        // This is the colour MakePpm writes for c = 0: red 0, green 255 and blue 0 ^ 0x5A.
        // Changing the formulas there means changing this argument too.
        const auto gif = MakeGif(scratch, 64, 64, 6, std::string("-transparent=rgb:00/ff/5a ") + flags);
        WriteFile(scratch / "t.gif", gif);
        // The alpha plane comes as a bitmap: a set bit is a transparent pixel.
        ASSERT_TRUE(RunTool("giftopnm -alphaout=" + (scratch / "alpha.pgm").string() + " " +
                            (scratch / "t.gif").string() + " > /dev/null"));
        int width = 0, height = 0;
        const auto alpha = PbmBits(ReadFile(scratch / "alpha.pgm"), width, height);
        // Each bitmap row is padded to whole bytes: 64 pixels take 8 bytes, 512 for the picture.
        ASSERT_EQ(alpha.size(), std::size_t((width + 7) / 8 * height));
        const Decoded d = Decode(gif);
        ASSERT_EQ(d.result, GifResult::Complete);
        ASSERT_TRUE(d.image.HasTransparency());
        int clear = 0, wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const std::uint8_t bits = alpha[std::size_t(y * ((width + 7) / 8) + x / 8)];
                // The leftmost pixel is the highest bit of its byte: x = 10 is in byte 1 under the
                // mask 0x20.
                const bool opaque = !(bits & (0x80 >> (x % 8)));
                clear += !opaque;
                wrong += opaque != (d.image.opaque[std::size_t(y * d.image.stride + x)] != 0);
            }
        // Without a single clear pixel the comparison would prove little, so at least one is
        // required.
        EXPECT_GT(clear, 0) << flags;
        EXPECT_EQ(wrong, 0) << flags;
    }
}

// A file cut anywhere ends the decode as truncated, and the rows it has are right.
TEST(GifAgainstNetpbm, CutFileKeepsTheRowsItHas) {
    Scratch scratch;
    const auto gif = MakeGif(scratch, 64, 64, 16, "");
    const Decoded whole = Decode(gif);
    ASSERT_EQ(whole.result, GifResult::Complete);
    // Steps of 7 keep the number of decodes low. The bound leaves out the cut that loses only the
    // last byte, the GIF trailer, because all pixel data is present by then.
    for (std::size_t cut = 0; cut < gif.size() - 1; cut += 7) {
        const std::vector<std::uint8_t> part(gif.begin(), gif.begin() + std::ptrdiff_t(cut));
        const Decoded d = Decode(part);
        ASSERT_NE(d.result, GifResult::Complete) << cut;
        // A cut before the pixels are set up leaves nothing to compare.
        if (d.image.pixels.empty()) continue;
        // Rows before the last one touched are whole and equal to the full decode.
        struct Rows final : GifProgress {
            int done = 0;
            std::uint8_t OnStart(const GifImage&) override { return 0; }
            // The picture is not interlaced, so rows come from top to bottom and the last row
            // reported plus one is the number of rows to compare. An interlaced file would break
            // this.
            void OnRow(const GifImage&, int row, int, int) override { done = row + 1; }
        } rows;
        GifMemorySource source(part);
        GifImage image;
        // The same bytes are decoded again from a new source, this time with the row reports that
        // Decode does not ask for.
        DecodeGif(source, image, &rows);
        for (int y = 0; y < rows.done; ++y)
            for (int x = 0; x < 64; ++x)
                ASSERT_EQ(image.pixels[std::size_t(y * image.stride + x)],
                          whole.image.pixels[std::size_t(y * 64 + x)]);
    }
}

}  // namespace
}  // namespace web::image
