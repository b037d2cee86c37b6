// Pictures on pages shown by the real web.exe, read back from the screen.
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "browser_process.h"
#include "temp_dir.h"

namespace {

using lktest::BrowserProcess;
using lktest::BrowserRegistry;
using lktest::WaitFor;

constexpr int kPageViewId = 0xE900;
constexpr std::uint32_t kBlack = 0x000000;

// 12 x 6: black on a transparent colour (FF00FF), made by pamtogif; the pattern below is what
// giftopnm reads from it ('#' black, '.' transparent).
constexpr unsigned char kPlainGif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x0c, 0x00, 0x06, 0x00, 0x80,
                                       0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0x00, 0xff, 0x21, 0xf9, 0x04,
                                       0x01, 0x00, 0x00, 0x01, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x0c,
                                       0x00, 0x06, 0x00, 0x00, 0x02, 0x0e, 0x84, 0x8f, 0x16, 0x10, 0xdb,
                                       0xec, 0x9e, 0x8c, 0x8a, 0x4e, 0x8b, 0x31, 0x04, 0x05, 0x00, 0x3b};
constexpr unsigned char kInterlacedGif[] = {
    0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x0c, 0x00, 0x06, 0x00, 0x80, 0x00, 0x00, 0x00,
    0x00, 0x00, 0xff, 0x00, 0xff, 0x21, 0xf9, 0x04, 0x01, 0x00, 0x00, 0x01, 0x00, 0x2c,
    0x00, 0x00, 0x00, 0x00, 0x0c, 0x00, 0x06, 0x00, 0x40, 0x02, 0x0f, 0x84, 0x8f, 0x16,
    0x10, 0xdb, 0xec, 0x9e, 0x8c, 0x0c, 0x5a, 0x79, 0x69, 0x9b, 0x19, 0x14, 0x00, 0x3b};
constexpr const char* kGifPattern =
    "############\n"
    ".#..#..#..#.\n"
    "..#..#..#..#\n"
    "#..#..#..#..\n"
    ".#..#..#..#.\n"
    "..#..#..#..#\n";

// Each pixel of the pattern as a 2 x 2 block.
std::string Doubled(const std::string& pattern) {
    std::string out, row;
    for (char c : pattern) {
        if (c != '\n') {
            row += c;
            row += c;
            continue;
        }
        out += row + "\n" + row + "\n";
        row.clear();
    }
    return out;
}

void WriteText(const std::string& path, const std::string& text) {
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(file);
}

class ImagePage : public ::testing::Test {
protected:
    void Open(const std::string& html) {
        WriteText(m_dir / "page.html", html);
        BrowserRegistry::SetInt(BrowserRegistry::AppPath() + "\\Settings", "Starting Method", 2);
        ASSERT_TRUE(m_web.Start("\"" + (m_dir / "page.html") + "\""));
        ASSERT_TRUE(m_web.MainWindow());
        m_view = ::GetDlgItem(m_web.MainWindow(), kPageViewId);
        ASSERT_TRUE(m_view);
    }

    // The black pixels of the view as rows of '#' and '.', cut to their bounding box, with the
    // box's corner.
    std::string BlackShape(POINT& corner) {
        int width = 0, height = 0;
        const auto pixels = m_web.Pixels(m_view, width, height);
        int left = width, top = height, right = -1, bottom = -1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if ((pixels[std::size_t(y * width + x)] & 0xFFFFFF) == kBlack) {
                    left = std::min(left, x), top = std::min(top, y);
                    right = std::max(right, x), bottom = std::max(bottom, y);
                }
        corner = POINT{left, top};
        std::string shape;
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x)
                shape += (pixels[std::size_t(y * width + x)] & 0xFFFFFF) == kBlack ? '#' : '.';
            shape += '\n';
        }
        return shape;
    }

    // Whether every pixel of the box that is not black has the page's colour.
    bool OthersArePage(POINT corner, const std::string& shape, std::uint32_t page) {
        int width = 0, height = 0;
        const auto pixels = m_web.Pixels(m_view, width, height);
        int x = 0, y = 0;
        for (char c : shape) {
            if (c == '\n') {
                x = 0;
                ++y;
                continue;
            }
            const auto pixel = pixels[std::size_t((corner.y + y) * width + corner.x + x)] & 0xFFFFFF;
            if (c == '.' && pixel != page) return false;
            ++x;
        }
        return true;
    }

    lktest::TempDir m_dir;
    BrowserProcess m_web;
    HWND m_view = nullptr;
};

// Plain and interlaced files, at their own size and at twice it: the black pixels are those that
// giftopnm reads, and the transparent ones show the page's green.
TEST_F(ImagePage, GifShowsThePixelsOfTheFileOverThePage) {
    WriteText(m_dir / "plain.gif", std::string(reinterpret_cast<const char*>(kPlainGif), sizeof kPlainGif));
    WriteText(m_dir / "inter.gif",
              std::string(reinterpret_cast<const char*>(kInterlacedGif), sizeof kInterlacedGif));
    const struct {
        const char* tag;
        std::string expected;
    } cases[] = {
        {"<IMG SRC=\"plain.gif\">", kGifPattern},
        {"<IMG SRC=\"inter.gif\">", kGifPattern},
        {"<IMG SRC=\"plain.gif\" WIDTH=24>", Doubled(kGifPattern)},
        {"<IMG SRC=\"inter.gif\" WIDTH=24 HEIGHT=12>", Doubled(kGifPattern)},
    };
    for (const auto& c : cases) {
        Open(std::string("<BODY BGCOLOR=\"#00ff00\">") + c.tag);
        std::string shape;
        POINT corner{};
        EXPECT_TRUE(WaitFor([&] { return (shape = BlackShape(corner)) == c.expected; })) << c.tag << "\n"
                                                                                         << shape;
        EXPECT_TRUE(OthersArePage(corner, shape, 0x00FF00)) << c.tag;
        m_web.Close();
    }
}

// 9 pixels wide: every row takes two bytes, and the second byte's upper bits are dropped.
TEST_F(ImagePage, XBitmapNineWideShowsItsBits) {
    WriteText(m_dir / "dot.xbm",
              "#define dot_width 9\n#define dot_height 4\n"
              "static unsigned char dot_bits[] = {\n 0xff, 0xff, 0x01, 0x01, 0x00, 0xfe, 0x55, 0x01};\n");
    Open("<BODY BGCOLOR=\"#ffffff\"><IMG SRC=\"dot.xbm\">");
    const std::string expected =
        "#########\n"
        "#.......#\n"
        ".........\n"
        "#.#.#.#.#\n";
    std::string shape;
    POINT corner{};
    EXPECT_TRUE(WaitFor([&] { return (shape = BlackShape(corner)) == expected; })) << shape;
    m_web.Close();
}

// A file that declares 32767 x 32767 (each side allowed, the area not) is refused before any pixel
// buffer is made: the picture after it shows at once, and the program never takes the gigabytes
// such a picture would need. WIDTH and HEIGHT asking for that size are refused the same way.
TEST_F(ImagePage, AbsurdlyLargeGifFailsAtOnce) {
    constexpr std::size_t kSideFields[] = {6, 8, 32, 34};  // screen and image width, height
    std::string huge(reinterpret_cast<const char*>(kPlainGif), sizeof kPlainGif);
    for (std::size_t at : kSideFields) huge.replace(at, 2, "\xff\x7f");
    WriteText(m_dir / "huge.gif", huge);
    WriteText(m_dir / "plain.gif", std::string(reinterpret_cast<const char*>(kPlainGif), sizeof kPlainGif));
    WriteText(
        m_dir / "mark.xbm",
        "#define mark_width 8\n#define mark_height 2\nstatic unsigned char mark_bits[] = {0xff, 0xff};\n");
    constexpr int kMarkPixels = 16;
    constexpr SIZE_T kMostMemory = SIZE_T(512) << 20;
    // The page places a picture of given size at that size, so there the mark goes first.
    for (const char* tag : {"<IMG SRC=\"huge.gif\"><IMG SRC=\"mark.xbm\">",
                            "<IMG SRC=\"mark.xbm\"><IMG SRC=\"plain.gif\" WIDTH=32767 HEIGHT=32767>"}) {
        Open(std::string("<BODY BGCOLOR=\"#ffffff\">") + tag);
        std::string shape;
        POINT corner{};
        EXPECT_TRUE(WaitFor([&] {
            shape = BlackShape(corner);
            return std::count(shape.begin(), shape.end(), '#') == kMarkPixels;
        })) << tag
            << "\n"
            << shape;
        PROCESS_MEMORY_COUNTERS memory{};
        memory.cb = sizeof memory;
        HANDLE process = ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, m_web.ProcessId());
        ASSERT_TRUE(process);
        EXPECT_TRUE(::GetProcessMemoryInfo(process, &memory, sizeof memory));
        ::CloseHandle(process);
        EXPECT_GT(memory.PeakWorkingSetSize, 0u) << tag;
        EXPECT_LT(memory.PeakWorkingSetSize, kMostMemory) << tag;
        m_web.Close();
    }
}

}  // namespace
