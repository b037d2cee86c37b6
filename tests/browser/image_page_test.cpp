// Pictures on pages shown by the real web.exe, read back from the screen.
#include <gtest/gtest.h>

#include <windows.h>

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

    lktest::TempDir m_dir;
    BrowserProcess m_web;
    HWND m_view = nullptr;
};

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

}  // namespace
