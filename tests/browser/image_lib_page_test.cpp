// Pictures that the imaging library decodes (JPEG, TIFF), shown by the real web.exe and read back
// from the screen. Source pictures are written here as netpbm files; the files on the page are
// made from them by netpbm's own converters.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "browser_process.h"
#include "gif_local_table.h"
#include "host_tool.h"
#include "loopback_listener.h"
#include "process_counts.h"
#include "secure_web_server.h"
#include "temp_dir.h"

namespace {

using lktest::BrowserProcess;
using lktest::BrowserRegistry;
using lktest::HandlesOf;
using lktest::MakeWithHostTool;
using lktest::ThreadsOf;
using lktest::WaitFor;

constexpr int kPageViewId = 0xE900;
constexpr std::uint32_t kPageGreen = 0x00FF00;
constexpr std::uint32_t kBlack = 0x000000;
constexpr int kLongWaitMs = 60000;

constexpr const char* kMarkXbm =
    "#define mark_width 8\n#define mark_height 2\nstatic unsigned char mark_bits[] = {0xff, 0xff};\n";

int BlackPixels(const std::vector<std::uint32_t>& pixels) {
    return int(std::count(pixels.begin(), pixels.end(), kBlack));
}

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb;  // 0x00RRGGBB, row by row
    std::uint32_t At(int x, int y) const { return rgb[std::size_t(y * width + x)]; }
};

void WriteBytes(const std::string& path, const std::string& bytes) {
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
}

std::string ReadBytes(const std::string& path) {
    return lktest::ReadWholeFile(path);
}

void WritePpm(const std::string& path, const Picture& picture) {
    std::string bytes =
        "P6\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n255\n";
    for (std::uint32_t c : picture.rgb) {
        bytes += char((c >> 16) & 0xFF);
        bytes += char((c >> 8) & 0xFF);
        bytes += char(c & 0xFF);
    }
    WriteBytes(path, bytes);
}

// A P6 file as netpbm's tools write it (one space-separated header, maximum 255).
Picture ReadPpm(const std::string& path) {
    const std::string bytes = ReadBytes(path);
    Picture p;
    int max = 0, consumed = 0;
    if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &p.width, &p.height, &max, &consumed) != 3 || max != 255)
        return {};
    const std::size_t start = std::size_t(consumed) + 1;
    if (bytes.size() < start + std::size_t(p.width * p.height * 3)) return {};
    for (int i = 0; i < p.width * p.height; ++i) {
        const auto* px = reinterpret_cast<const unsigned char*>(bytes.data() + start + std::size_t(i) * 3);
        p.rgb.push_back(std::uint32_t(px[0]) << 16 | std::uint32_t(px[1]) << 8 | px[2]);
    }
    return p;
}

// A smooth picture with no pure green in it, so that it stands out from the page.
Picture Gradient(int width, int height) {
    Picture p{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.rgb.push_back(std::uint32_t(x * 255 / (width - 1)) << 16 |
                            std::uint32_t(40 + y * 150 / (height - 1)) << 8 |
                            std::uint32_t(200 - x * 100 / (width - 1)));
    return p;
}

// Six flat colours in blocks of 4 x 4: a palette picture.
Picture Blocks(int width, int height) {
    static constexpr std::uint32_t kColours[] = {0xFF0000, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080, 0xFFFF00};
    Picture p{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p.rgb.push_back(kColours[(x / 4 + y / 4 * 3) % 6]);
    return p;
}

struct Difference {
    double mean = 0;  // per channel
    int worst = 0;
};

class LibraryImagePage : public ::testing::Test {
protected:
    void SetUp() override {
        BrowserRegistry::SetInt(BrowserRegistry::AppPath() + "\\Settings", "Starting Method", 2);
        BrowserRegistry::SetInt(BrowserRegistry::AppPath() + "\\Settings", "Wizard", 0);
    }

    void Open(const std::string& html, const std::string& name = "page.html") {
        WriteBytes(m_dir / name, html);
        ASSERT_TRUE(m_web.Start("\"" + (m_dir / name) + "\""));
        ASSERT_TRUE(m_web.MainWindow());
        m_view = ::GetDlgItem(m_web.MainWindow(), kPageViewId);
        ASSERT_TRUE(m_view);
    }

    std::vector<std::uint32_t> Screen(int& width, int& height) { return m_web.Pixels(m_view, width, height); }

    // The box of pixels that are not the page's green.
    RECT PictureBox() {
        int width = 0, height = 0;
        const auto pixels = Screen(width, height);
        RECT box{width, height, -1, -1};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (pixels[std::size_t(y * width + x)] != kPageGreen) {
                    box.left = std::min<LONG>(box.left, x), box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x + 1),
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
        return box;
    }

    // The screen against the source shown at `shown` size from `corner`, nearest neighbour.
    Difference Compare(const Picture& source, POINT corner, SIZE shown) {
        int width = 0, height = 0;
        const auto pixels = Screen(width, height);
        Difference d;
        long long sum = 0;
        for (int y = 0; y < shown.cy; ++y)
            for (int x = 0; x < shown.cx; ++x) {
                // Scaling steps are 16.16 fixed point.
                const long long xStep = (long long)source.width * 65536 / shown.cx;
                const long long yStep = (long long)source.height * 65536 / shown.cy;
                const std::uint32_t want =
                    source.At(int(std::min<long long>(x * xStep >> 16, source.width - 1)),
                              int(std::min<long long>(y * yStep >> 16, source.height - 1)));
                const std::uint32_t got = pixels[std::size_t((corner.y + y) * width + corner.x + x)];
                for (int shift = 0; shift <= 16; shift += 8) {
                    const int delta = std::abs(int((want >> shift) & 0xFF) - int((got >> shift) & 0xFF));
                    sum += delta;
                    d.worst = std::max(d.worst, delta);
                }
            }
        d.mean = double(sum) / (3.0 * shown.cx * shown.cy);
        return d;
    }

    lktest::TempDir m_dir;
    BrowserProcess m_web;
    HWND m_view = nullptr;
};

// JPEG and TIFF files made by netpbm from one source, at their own size and scaled: what the
// screen shows is close to the source (a JPEG loses a little, a true-colour TIFF goes through an
// 8-bit palette, a palette TIFF keeps its colours).
TEST_F(LibraryImagePage, JpegAndTiffShowCloseToTheirSource) {
    const Picture gradient = Gradient(64, 48), blocks = Blocks(36, 20);
    WritePpm(m_dir / "gradient.ppm", gradient);
    WritePpm(m_dir / "blocks.ppm", blocks);
    ASSERT_TRUE(MakeWithHostTool(m_dir, "pnmtojpeg -quality=95 gradient.ppm", "gradient.jpg"));
    ASSERT_TRUE(MakeWithHostTool(m_dir, "pnmtotiff -truecolor gradient.ppm", "gradient.tif"));
    ASSERT_TRUE(MakeWithHostTool(m_dir, "pnmtotiff -indexbits=4 blocks.ppm", "blocks4.tif"));
    ASSERT_TRUE(MakeWithHostTool(m_dir, "pnmtotiff -indexbits=8 blocks.ppm", "blocks8.tif"));
    const struct {
        const char* tag;
        const Picture* source;
        SIZE shown;
        double mean;
        int worst;
    } cases[] = {
        {"<IMG SRC=\"gradient.jpg\">", &gradient, {64, 48}, 3.0, 24},
        {"<IMG SRC=\"gradient.jpg\" WIDTH=128 HEIGHT=96>", &gradient, {128, 96}, 3.0, 24},
        {"<IMG SRC=\"gradient.tif\">", &gradient, {64, 48}, 4.0, 16},
        {"<IMG SRC=\"gradient.tif\" WIDTH=32>", &gradient, {32, 24}, 4.0, 16},
        {"<IMG SRC=\"blocks4.tif\">", &blocks, {36, 20}, 0.0, 0},
        {"<IMG SRC=\"blocks4.tif\" WIDTH=54 HEIGHT=30>", &blocks, {54, 30}, 0.0, 0},
        {"<IMG SRC=\"blocks8.tif\" WIDTH=18>", &blocks, {18, 10}, 0.0, 0},
    };
    for (const auto& c : cases) {
        Open(std::string("<BODY BGCOLOR=\"#00ff00\">") + c.tag);
        RECT box{};
        EXPECT_TRUE(WaitFor([&] {
            box = PictureBox();
            return box.right - box.left == c.shown.cx && box.bottom - box.top == c.shown.cy;
        })) << c.tag
            << ": " << box.left << "," << box.top << " " << box.right - box.left << "x"
            << box.bottom - box.top;
        const Difference d = Compare(*c.source, POINT{box.left, box.top}, c.shown);
        EXPECT_LE(d.mean, c.mean) << c.tag;
        EXPECT_LE(d.worst, c.worst) << c.tag;
        m_web.Close();
    }
}

// A page's BACKGROUND picture, GIF or JPEG, is tiled over the whole view from its top-left corner:
// every pixel is the tile's pixel at the same place modulo the tile's size.
TEST_F(LibraryImagePage, BackgroundPictureTilesTheView) {
    Picture tile{10, 7, {}};
    for (int y = 0; y < tile.height; ++y)
        for (int x = 0; x < tile.width; ++x)
            tile.rgb.push_back((x < 5) == (y < 3) ? 0xC03020
                                                  : std::uint32_t(0x2040A0 + x * 0x100 + y * 0x10));
    WritePpm(m_dir / "tile.ppm", tile);
    ASSERT_TRUE(MakeWithHostTool(m_dir, "pamtogif tile.ppm", "tile.gif"));
    // Full-resolution colour, so that two decoders of the file agree closely.
    ASSERT_TRUE(MakeWithHostTool(m_dir, "pnmtojpeg -quality=95 -sample=1x1,1x1,1x1 tile.ppm", "tile.jpg"));
    // What the JPEG holds, as netpbm's own reader decodes it.
    ASSERT_TRUE(MakeWithHostTool(m_dir, "jpegtopnm tile.jpg", "tile_jpg.ppm"));
    const Picture decoded = ReadPpm(m_dir / "tile_jpg.ppm");
    ASSERT_EQ(decoded.rgb.size(), tile.rgb.size());
    const struct {
        const char* file;
        const Picture* tile;
        int worst;
    } cases[] = {{"tile.gif", &tile, 0}, {"tile.jpg", &decoded, 8}};
    for (const auto& c : cases) {
        Open(std::string("<BODY BGCOLOR=\"#00ff00\" BACKGROUND=\"") + c.file + "\">");
        int worst = 0, width = 0, height = 0;
        EXPECT_TRUE(WaitFor([&] {
            const auto pixels = Screen(width, height);
            if (std::count(pixels.begin(), pixels.end(), kPageGreen) > 0) return false;
            worst = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const std::uint32_t want = c.tile->At(x % tile.width, y % tile.height);
                    const std::uint32_t got = pixels[std::size_t(y * width + x)];
                    for (int shift = 0; shift <= 16; shift += 8)
                        worst = std::max(worst,
                                         std::abs(int((want >> shift) & 0xFF) - int((got >> shift) & 0xFF)));
                }
            return worst <= c.worst;
        })) << c.file
            << ": " << worst;
        m_web.Close();
    }
}

// A bilevel TIFF 9 pixels wide, at twice its size: rows of 1 bit per pixel are widened before
// scaling, so the ninth column is there and nothing is read past a row.
TEST_F(LibraryImagePage, BilevelTiffKeepsItsRightEdgeWhenScaled) {
    WriteBytes(m_dir / "dots.pbm", "P1\n9 3\n1 0 1 0 1 0 1 0 1\n0 1 1 1 1 1 1 1 0\n1 0 0 0 0 0 0 0 1\n");
    ASSERT_TRUE(MakeWithHostTool(m_dir, "pnmtotiff dots.pbm", "dots.tif"));
    Open("<BODY BGCOLOR=\"#00ff00\"><IMG SRC=\"dots.tif\" WIDTH=18 HEIGHT=6>");
    const std::string pattern[] = {"#.#.#.#.#", ".#######.", "#.......#"};
    std::string expected;
    for (const std::string& row : pattern) {
        std::string doubled;
        for (char c : row) doubled += std::string(2, c);
        expected += doubled + "\n" + doubled + "\n";
    }
    std::string shape;
    EXPECT_TRUE(WaitFor([&] {
        const RECT box = PictureBox();
        if (box.right - box.left != 18 || box.bottom - box.top != 6) return false;
        int width = 0, height = 0;
        const auto pixels = Screen(width, height);
        shape.clear();
        for (int y = box.top; y < box.bottom; ++y) {
            for (int x = box.left; x < box.right; ++x)
                shape += pixels[std::size_t(y * width + x)] == kBlack ? '#' : '.';
            shape += '\n';
        }
        return shape == expected;
    })) << shape;
}

// Cut-off, empty, corrupt and absurdly large files of every kind: none keeps the page from going on,
// and the picture after each (an X bitmap, drawn black) shows.
TEST_F(LibraryImagePage, BrokenFilesNeverStallThePage) {
    WritePpm(m_dir / "gradient.ppm", Gradient(64, 48));
    ASSERT_TRUE(MakeWithHostTool(m_dir, "pnmtojpeg gradient.ppm", "good.jpg"));
    ASSERT_TRUE(MakeWithHostTool(m_dir, "pnmtotiff -truecolor gradient.ppm", "good.tif"));
    const std::string jpeg = ReadBytes(m_dir / "good.jpg"), tiff = ReadBytes(m_dir / "good.tif");
    ASSERT_GT(jpeg.size(), 200u);
    // The frame header (FF C0) holds the height and width, each two bytes, high byte first.
    const auto withSize = [&](int width, int height) {
        std::string bytes = jpeg;
        const std::size_t frame = bytes.find("\xFF\xC0");
        if (frame == std::string::npos) return std::string();
        bytes[frame + 5] = char(height >> 8), bytes[frame + 6] = char(height & 0xFF);
        bytes[frame + 7] = char(width >> 8), bytes[frame + 8] = char(width & 0xFF);
        return bytes;
    };
    std::string corrupt = jpeg;
    for (std::size_t i = corrupt.size() / 3; i < corrupt.size() - 2; i += 7) corrupt[i] = char(0xFF);
    ASSERT_TRUE(MakeWithHostTool(m_dir, "pnmquant 256 gradient.ppm | pamtogif", "good.gif"));
    const std::string gif = ReadBytes(m_dir / "good.gif");
    ASSERT_GT(gif.size(), 800u);
    ASSERT_EQ(gif[10] & 0x87, 0x87);  // a global table of 256 colours
    // The image descriptor after the 256-colour table: its width and height, low byte first.
    const auto gifWithSize = [&](int width, int height) {
        std::string bytes = gif.substr(0, 13 + 768 + 10) + std::string("\x08\x02\x00\x00\x3B", 5);
        bytes[13 + 768 + 5] = char(width & 0xFF), bytes[13 + 768 + 6] = char(width >> 8);
        bytes[13 + 768 + 7] = char(height & 0xFF), bytes[13 + 768 + 8] = char(height >> 8);
        return bytes;
    };
    std::string gifNoise = gif;
    for (std::size_t i = 13 + 768 + 12; i < gifNoise.size() - 2; i += 5) gifNoise[i] = char(0xFE);
    const std::string xbmHead = "#define b_width 8\n#define b_height 2\nstatic unsigned char b_bits[] = {";
    const std::pair<const char*, std::string> files[] = {
        {"cut.gif", gif.substr(0, gif.size() / 2)},
        {"header.gif", gif.substr(0, 9)},
        {"empty.gif", std::string()},
        {"corrupt.gif", gifNoise},
        {"huge.gif", gifWithSize(65535, 65535)},
        {"zero.gif", gifWithSize(0, 48)},
        {"cut.xbm", xbmHead + "0x"},
        {"sizeless.xbm", "#define b_width 8\n"},
        {"huge.xbm", "#define b_width 99999\n#define b_height 99999\n"},
        {"cut.jpg", jpeg.substr(0, jpeg.size() / 2)},
        {"empty.jpg", std::string()},
        {"corrupt.jpg", corrupt},
        {"huge.jpg", withSize(65535, 65535)},
        {"large.jpg", withSize(30000, 30000)},
        {"wide.jpg", withSize(32767, 1)},
        {"cut.tif", tiff.substr(0, tiff.size() / 2)},
        {"noise.tif", std::string("II*\0\x08\0\0\0", 8) + std::string(64, '\x7F')},
    };
    WriteBytes(m_dir / "mark.xbm", kMarkXbm);
    for (const auto& [name, bytes] : files) {
        WriteBytes(m_dir / name, bytes);
        Open(std::string("<BODY BGCOLOR=\"#00ff00\"><IMG SRC=\"") + name + "\"><IMG SRC=\"mark.xbm\">");
        EXPECT_TRUE(WaitFor([&] {
            int width = 0, height = 0;
            return BlackPixels(Screen(width, height)) == 16;
        })) << name;
        EXPECT_TRUE(m_web.Running()) << name;
        m_web.Close();
    }
}

// The rightmost black column of the view, or -1.
int RightmostBlack(const std::vector<std::uint32_t>& pixels, int width) {
    int right = -1;
    for (std::size_t i = 0; i < pixels.size(); ++i)
        if (pixels[i] == kBlack) right = std::max(right, int(i % std::size_t(width)));
    return right;
}

// An inline object that is no picture shows as its type's icon in a place 31 pixels wide: the
// mark after it moves right by exactly that, and the place shows something besides the page.
TEST_F(LibraryImagePage, FileObjectShowsAnIconInAPlace31Wide) {
    WriteBytes(m_dir / "mark.xbm", kMarkXbm);
    WriteBytes(m_dir / "archive.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    int alone = -1;
    Open("<BODY BGCOLOR=\"#00ff00\"><IMG SRC=\"mark.xbm\">", "alone.html");
    EXPECT_TRUE(WaitFor([&] {
        int width = 0, height = 0;
        const auto pixels = Screen(width, height);
        return BlackPixels(pixels) == 16 && (alone = RightmostBlack(pixels, width)) >= 0;
    }));
    m_web.Close();
    Open("<BODY BGCOLOR=\"#00ff00\"><IMG SRC=\"archive.zip\"><IMG SRC=\"mark.xbm\">");
    int after = -1;
    bool iconShown = false;
    EXPECT_TRUE(WaitFor([&] {
        int width = 0, height = 0;
        const auto pixels = Screen(width, height);
        after = RightmostBlack(pixels, width);
        iconShown = false;
        for (std::size_t i = 0; i < pixels.size(); ++i)
            if (pixels[i] != kPageGreen && pixels[i] != kBlack && int(i % std::size_t(width)) < after - 8)
                iconShown = true;
        return after == alone + 31 && iconShown;
    })) << "mark ends at "
        << after << ", alone at " << alone << (iconShown ? "" : ", no icon");
}

// A web server on loopback that serves pages whole and "stalled" pictures as half a file, then
// nothing more until it goes: the transfers stay open, their loaders wait for data.
class StallingServer {
public:
    StallingServer(std::string page, std::string picture)
        : m_page(std::move(page)), m_picture(std::move(picture)) {
        m_release = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
        m_accept = std::thread([this] { Accept(); });
    }
    ~StallingServer() {
        ::SetEvent(m_release);
        m_listener.Close();
        m_accept.join();
        for (auto& t : m_clients) t.join();
        ::CloseHandle(m_release);
    }
    StallingServer(const StallingServer&) = delete;
    StallingServer& operator=(const StallingServer&) = delete;

    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_listener.Port()) + path;
    }
    int Stalled() const { return m_stalled; }

private:
    void Accept() {
        for (;;) {
            SOCKET client = ::accept(m_listener.Socket(), nullptr, nullptr);
            if (client == INVALID_SOCKET) return;
            m_clients.emplace_back([this, client] { Serve(client); });
        }
    }
    void Serve(SOCKET client) {
        std::string request;
        char block[2048];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const int got = ::recv(client, block, sizeof block, 0);
            if (got <= 0) break;
            request.append(block, std::size_t(got));
        }
        const auto whole = [&](const char* type, const std::string& body) {
            const std::string reply = std::string("HTTP/1.0 200 OK\r\nContent-Type: ") + type +
                                      "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                                      body;
            ::send(client, reply.data(), int(reply.size()), 0);
        };
        if (request.rfind("GET /page", 0) == 0) {
            whole("text/html", m_page);
        } else if (request.rfind("GET /next", 0) == 0) {
            whole("text/html", "<BODY BGCOLOR=\"#ffffff\"><IMG SRC=\"/mark.xbm\">");
        } else if (request.rfind("GET /mark", 0) == 0) {
            whole("image/x-xbitmap", kMarkXbm);
        } else {
            // The page's first picture answers only once the second holds the library, so that
            // the first waits for the library when the page goes.
            if (request.rfind("GET /a", 0) == 0) {
                for (int i = 0; i < 500 && m_stalled == 0; ++i) ::Sleep(10);
                ::Sleep(500);
            }
            const std::string reply = "HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                                      std::to_string(m_picture.size()) + "\r\n\r\n" +
                                      m_picture.substr(0, m_picture.size() / 2);
            ::send(client, reply.data(), int(reply.size()), 0);
            ++m_stalled;
            ::WaitForSingleObject(m_release, INFINITE);
        }
        ::shutdown(client, SD_SEND);
        ::closesocket(client);
    }

    std::string m_page, m_picture;
    HANDLE m_release = nullptr;
    lktest::LoopbackListener m_listener{SOMAXCONN};
    std::atomic<int> m_stalled{0};
    std::thread m_accept;
    std::vector<std::thread> m_clients;
};

// Types an address into the frame's URL box and presses Enter.
void Navigate(BrowserProcess& web, const std::string& url) {
    HWND combo = web.FindChild("ComboBox");
    HWND edit = combo ? web.FindChild("Edit", 0, combo) : nullptr;
    ASSERT_TRUE(edit);
    web.Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(url.c_str()), edit);
    ::PostMessageA(edit, WM_KEYDOWN, VK_RETURN, 1);
}

// Two JPEGs whose data stop half way: the second holds the library waiting for data, the first
// waits for the library. Going to another page ends both loaders at once (the first is ended
// first, while the other still holds the library), and the new page shows.
TEST_F(LibraryImagePage, LeavingAPageWithTwoStalledJpegsGoesOn) {
    WritePpm(m_dir / "gradient.ppm", Gradient(64, 48));
    ASSERT_TRUE(MakeWithHostTool(m_dir, "pnmtojpeg gradient.ppm", "good.jpg"));
    // With their sizes given, the layout starts both pictures without waiting for either.
    StallingServer server(
        "<BODY BGCOLOR=\"#00ff00\"><IMG SRC=\"/a.jpg\" WIDTH=64 HEIGHT=48>"
        "<IMG SRC=\"/b.jpg\" WIDTH=64 HEIGHT=48>",
        ReadBytes(m_dir / "good.jpg"));
    ASSERT_TRUE(m_web.Start(server.Url("/page.html")));
    ASSERT_TRUE(m_web.MainWindow());
    m_view = ::GetDlgItem(m_web.MainWindow(), kPageViewId);
    ASSERT_TRUE(WaitFor([&] { return server.Stalled() == 2; }));
    Navigate(m_web, server.Url("/next.html"));
    EXPECT_TRUE(WaitFor([&] {
        int width = 0, height = 0;
        return BlackPixels(Screen(width, height)) == 16;
    }));
    EXPECT_TRUE(m_web.Running());
}

// Files of 64 x 64 made by pamtogif from 2 to 256 colours (so at every code size from 2 to 8),
// plain, interlaced and with the colour table moved to the image, each leading a page of its own:
// it lies at (16, 4) and shows on the screen exactly the pixels that giftopnm reads.
TEST_F(LibraryImagePage, LeadingGifLiesAt16By4WithThePixelsGiftopnmReads) {
    constexpr int kSide = 64;
    constexpr POINT kCorner{16, 4};
    const struct {
        int colours;
        const char* flags;
        bool local;
    } cases[] = {
        {2, "", false},
        {8, "", false},
        {16, "", false},
        {32, "", false},
        {64, "", false},
        {128, "", false},
        {256, "", false},
        {4, "-interlace", false},
        {256, "-interlace", false},
        {16, "", true},
        {256, "-interlace", true},
    };
    int number = 0;
    for (const auto& gif : cases) {
        const std::string name = std::to_string(number++) + (gif.local ? "local" : "") + gif.flags;
        Picture source{kSide, kSide, {}};
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                const int c = (x * 7 + y * 13 + (x * y) % 5) % gif.colours;
                source.rgb.push_back(std::uint32_t(c * 37 & 0xFF) << 16 | std::uint32_t(255 - c) << 8 |
                                     std::uint32_t((c * 11 ^ 0x5A) & 0xFF));
            }
        WritePpm(m_dir / (name + ".ppm"), source);
        ASSERT_TRUE(MakeWithHostTool(m_dir, "pamtogif " + std::string(gif.flags) + " " + name + ".ppm",
                                     name + ".gif"));
        if (gif.local) {
            const std::string bytes = ReadBytes(m_dir / (name + ".gif"));
            const auto moved = lktest::WithLocalTable(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
            WriteBytes(m_dir / (name + ".gif"), std::string(moved.begin(), moved.end()));
        }
        ASSERT_TRUE(MakeWithHostTool(m_dir, "giftopnm " + name + ".gif", name + ".out.ppm"));
        const Picture expected = ReadPpm(m_dir / (name + ".out.ppm"));
        ASSERT_EQ(expected.width, kSide) << name;
        const std::string html = "<BODY BGCOLOR=\"#00ff00\"><IMG SRC=\"" + name + ".gif\">";
        if (m_web.Running()) {
            WriteBytes(m_dir / (name + ".html"), html);
            Navigate(m_web, "file:///" + (m_dir / (name + ".html")));
        } else {
            Open(html, name + ".html");
        }
        int wrong = -1;
        RECT box{};
        EXPECT_TRUE(WaitFor([&] {
            box = PictureBox();
            int width = 0, height = 0;
            const auto pixels = Screen(width, height);
            if (width < kCorner.x + kSide || height < kCorner.y + kSide) return false;
            wrong = 0;
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x)
                    wrong += (pixels[std::size_t((kCorner.y + y) * width + kCorner.x + x)] & 0xFFFFFF) !=
                             expected.At(x, y);
            return wrong == 0 && box.left == kCorner.x && box.top == kCorner.y &&
                   box.right == kCorner.x + kSide && box.bottom == kCorner.y + kSide;
        })) << name
            << ": " << wrong << " pixels differ; the picture covers " << box.left << "," << box.top << " - "
            << box.right << "," << box.bottom;
    }
}

// A page of 300 pictures (GIFs and JPEGs, each file its own) completes, and loading it 20 times
// leaves the browser's threads and handles where they were after the first load. Both are counted
// on a page without pictures: while the big page is up, each of its viewers holds a thread handle
// until it goes, and the locks of hundreds of viewers create their wait objects only when they
// meet, so that count moves by a hundred or so from one load of the same page to the next.
TEST_F(LibraryImagePage, ThreeHundredPicturesTwentyTimesLeaveCountsLevel) {
    constexpr int kPictures = 300, kLoads = 20;
    // Red and blue only: nothing on the page is black but the mark at its end.
    Picture small{8, 8, {}};
    for (int i = 0; i < 64; ++i) small.rgb.push_back(i % 3 ? 0xFF0000 : 0x0000FF);
    WritePpm(m_dir / "small.ppm", small);
    ASSERT_TRUE(MakeWithHostTool(m_dir, "pnmtojpeg small.ppm", "small.jpg"));
    ASSERT_TRUE(MakeWithHostTool(m_dir, "pamtogif small.ppm", "small.gif"));
    std::string pictures;
    for (int i = 0; i < kPictures; ++i) {
        const std::string name = std::to_string(i) + (i % 2 ? ".jpg" : ".gif");
        ASSERT_TRUE(::CopyFileA((m_dir / (i % 2 ? "small.jpg" : "small.gif")).c_str(), (m_dir / name).c_str(),
                                FALSE));
        pictures += "<IMG SRC=\"" + name + "\">";
    }
    // Pages that differ only in their mark (8, 16 or 24 wide), so that each load is seen to
    // complete; the third has no pictures.
    const auto mark = [](int bytes) {
        std::string bits;
        for (int i = 0; i < 2 * bytes; ++i) bits += std::string(i ? ", " : "") + "0xff";
        return "#define mark_width " + std::to_string(8 * bytes) +
               "\n#define mark_height 2\nstatic unsigned char mark_bits[] = {" + bits + "};\n";
    };
    for (int bytes = 1; bytes <= 3; ++bytes)
        WriteBytes(m_dir / ("mark" + std::to_string(bytes) + ".xbm"), mark(bytes));
    const std::string body = "<BODY BGCOLOR=\"#00ff00\">";
    WriteBytes(m_dir / "a.html", body + pictures + "<IMG SRC=\"mark1.xbm\">");
    WriteBytes(m_dir / "b.html", body + pictures + "<IMG SRC=\"mark2.xbm\">");
    WriteBytes(m_dir / "none.html", body + "<IMG SRC=\"mark3.xbm\">");
    ASSERT_TRUE(m_web.Start("\"" + (m_dir / "a.html") + "\""));
    ASSERT_TRUE(m_web.MainWindow());
    m_view = ::GetDlgItem(m_web.MainWindow(), kPageViewId);
    // Each picture moves the line below it down a little, so the mark is found at the bottom.
    const auto loaded = [&](int black) {
        return WaitFor(
            [&] {
                m_web.Send(WM_VSCROLL, SB_BOTTOM, 0, m_view);
                int width = 0, height = 0;
                return BlackPixels(Screen(width, height)) == black;
            },
            kLongWaitMs);
    };
    const auto open = [&](const char* page) { Navigate(m_web, "file:///" + (m_dir / page)); };
    ASSERT_TRUE(loaded(16));
    open("none.html");
    ASSERT_TRUE(loaded(48));
    const DWORD id = m_web.ProcessId();
    // The threads and handles of the first load are gone; what is left is the browser's own.
    int threads = 0, handles = 0;
    WaitFor([&] {
        const int before = ThreadsOf(id), handlesBefore = HandlesOf(id);
        ::Sleep(200);
        threads = ThreadsOf(id);
        handles = HandlesOf(id);
        return threads == before && handles == handlesBefore;
    });
    ASSERT_GT(threads, 0);
    ASSERT_GT(handles, 0);
    for (int load = 1; load < kLoads; ++load) {
        open(load % 2 ? "b.html" : "a.html");
        ASSERT_TRUE(loaded(load % 2 ? 32 : 16)) << "load " << load;
    }
    open("none.html");
    ASSERT_TRUE(loaded(48));
    // A few for what the system sets up once; a leak of one per load would be 19 by now.
    constexpr int kWarmUpThreads = 2, kWarmUpHandles = 6;
    EXPECT_TRUE(WaitFor([&] { return ThreadsOf(id) <= threads + kWarmUpThreads; }, kLongWaitMs))
        << ThreadsOf(id) << " > " << threads;
    EXPECT_TRUE(WaitFor([&] { return HandlesOf(id) <= handles + kWarmUpHandles; }, kLongWaitMs))
        << HandlesOf(id) << " > " << handles;
}

}  // namespace
