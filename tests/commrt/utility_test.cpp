// The smaller utilities through the built library: string cache, buffered files, folders,
// module cache, meter, splash, filled text and window placement.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dialog_watcher.h"
#include "lkutil.h"
#include "temp_dir.h"

namespace {

// Reads in binary mode, so line ends are compared exactly as stored. A file that cannot be opened
// gives an empty string.
std::string ReadFile(const std::string& path) {
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
        std::fclose(f);
    }
    return out;
}

void WriteFile(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

TEST(StringCache, HitsMonthsDaysAndTables) {
    STRLD_HANDLE cache = nullptr;
    ASSERT_EQ(strldCreate(&cache, nullptr), 0);
    const char* warning = strldGet(cache, 1041);
    ASSERT_NE(warning, nullptr);
    EXPECT_STREQ(warning, "Warning");
    // Compares the pointers, not the texts.
    EXPECT_EQ(strldGet(cache, 1041), warning);  // the same text while it is cached
    EXPECT_EQ(strldGet(cache, 9999), nullptr);
    // Texts of the reports and the settings names share string blocks in this library.
    EXPECT_STREQ(strldGet(cache, 5373), "The program cannot write to %s");
    EXPECT_STREQ(strldGet(cache, 5366), "HelpFile");
    struct Case {
        uint32_t n;
        const char *month, *day;
    };
    // A number past the end of the list gives the first name instead of wrapping round: 11 as a
    // day gives "Sunday", where a remainder by 7 would give 4, "Thursday".
    for (const Case& c :
         {Case{0, "January", "Sunday"}, Case{11, "December", "Sunday"}, Case{12, "January", "Sunday"},
          Case{6, "July", "Saturday"}, Case{7, "August", "Sunday"}}) {
        EXPECT_STREQ(strldGetMonth(cache, c.n), c.month) << c.n;
        EXPECT_STREQ(strldGetDay(cache, c.n), c.day) << c.n;
    }
    // Seventeen other texts later, the first is loaded again and is still right.
    const uint32_t ids[] = {257,  272,  578,  1038, 1039, 1040, 1042, 1043, 1044,
                            1045, 1046, 1047, 1048, 3164, 3165, 5373, 5374};
    for (uint32_t id : ids) ASSERT_NE(strldGet(cache, id), nullptr) << id;
    // Compares the text and not the pointer, since a text loaded again need not be at its old
    // address.
    EXPECT_STREQ(strldGet(cache, 1041), "Warning");
    EXPECT_STREQ(strldGet(cache, 257), "Not enough memory to %s");
    strldDestroy(&cache);
    EXPECT_EQ(cache, nullptr);

    // From here on the strings come from the test program's own resources.
    ASSERT_EQ(strldCreate(&cache, GetModuleHandleA(nullptr)), 0);
    // An empty text is cached as one; an id whose string block is absent is missing.
    const char* empty = strldGet(cache, 100);
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    EXPECT_EQ(strldGet(cache, 100), empty);
    EXPECT_STREQ(strldGet(cache, 101), "filled");
    EXPECT_EQ(strldGet(cache, 200), nullptr);
    // A module's own name lists may be shorter than a year or a week: a name that the list
    // lacks gives its first one.
    for (const Case& c : {Case{1, "Two", ""}, Case{2, "One", ""}, Case{11, "One", ""}, Case{6, "One", ""}}) {
        EXPECT_STREQ(strldGetMonth(cache, c.n), c.month) << c.n;
        EXPECT_STREQ(strldGetDay(cache, c.n), c.day) << c.n;
    }
    const void* data = nullptr;
    uint32_t size = 0;
    // Loads are counted: two loads take two successful frees, and a third free reports 2. A table
    // that does not exist reports 1 on loading.
    ASSERT_EQ(strldTableLoad(cache, 7, &data, &size), 0);
    EXPECT_EQ(std::string(static_cast<const char*>(data), 5), "table");
    ASSERT_EQ(strldTableLoad(cache, 7, &data, &size), 0);
    EXPECT_EQ(strldTableFree(cache, 7), 0);
    EXPECT_EQ(strldTableFree(cache, 7), 0);  // the second use kept it
    EXPECT_EQ(strldTableFree(cache, 7), 2);
    EXPECT_EQ(strldTableLoad(cache, 8, &data, &size), 1);
    strldDestroy(&cache);
}

TEST(BufferedFiles, ModesByFlags) {
    lktest::TempDir dir;
    const std::string path = dir / "f.txt";
    WriteFile(path, "old contents");
    // Had the file not been truncated, the three new characters would be followed by the rest of
    // the old contents.
    NB_FILE* f = nb_open(nullptr, path.c_str(), 0x0003, 0, 0, 0, 0);  // flag 1 wins: truncated
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(nb_name(f), path.c_str());
    EXPECT_EQ(nb_write("new", 1, 3, f), 3);
    EXPECT_EQ(nb_close(f), 0);
    EXPECT_EQ(ReadFile(path), "new");

    const std::string missing = dir / "missing.bin";
    f = nb_open(nullptr, missing.c_str(), 0x000A, 0, 0, 0, 0);  // flag 2 wins: created when missing
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(nb_write("abcdef", 1, 6, f), 6);
    // A relative seek counts from where the caller is, not from the end of the read buffer.
    ASSERT_EQ(nb_seek(f, 0, SEEK_SET), 0);
    char two[2];
    ASSERT_EQ(nb_read(two, 1, 2, f), 2);
    // Two characters have been read, so one step forward gives position 3, the 'd'. Counted from
    // the end of the buffered data, it would land past all 6 characters.
    ASSERT_EQ(nb_seek(f, 1, SEEK_CUR), 0);
    EXPECT_EQ(nb_tell(f), 3);
    EXPECT_EQ(nb_fgetc(f), 'd');
    nb_close(f);

    // With this flag alone the existing contents are kept and writing goes on at the end.
    f = nb_open(nullptr, missing.c_str(), 0x0008, 0, 0, 0, 0);
    ASSERT_NE(f, nullptr);
    nb_puts("gh", f);
    nb_close(f);
    EXPECT_EQ(ReadFile(missing), "abcdefgh");

    EXPECT_EQ(nb_open(nullptr, (dir / "none").c_str(), 0, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(nb_open(nullptr, "", 1, 0, 0, 0, 0), nullptr);
    // Without a stream each call answers with its own failure value instead of touching the
    // pointer: -1 for closing, 0 items for reading, 1 for the error state.
    EXPECT_EQ(nb_close(nullptr), -1);
    EXPECT_EQ(nb_read(two, 1, 1, nullptr), 0);
    EXPECT_EQ(nb_error(nullptr), 1);
    EXPECT_EQ(nb_purgefile(0, 0), -1);
}

TEST(BufferedFiles, CountsAreSixteenBits) {
    lktest::TempDir dir;
    NB_FILE* f = nb_open(nullptr, (dir / "big").c_str(), NB_WRITE, 0, 0, 0, 0);
    ASSERT_NE(f, nullptr);
    const std::vector<char> data(70000, 'z');
    // The returned count keeps only 16 bits, so 70000 comes back as 4464, while all 70000 bytes
    // reach the file. A caller cannot compare the result with the requested count for blocks this
    // large.
    EXPECT_EQ(nb_write(data.data(), 1, 70000, f), 70000 - 65536);
    nb_close(f);
    EXPECT_EQ(ReadFile(dir / "big").size(), 70000u);
}

TEST(BufferedFiles, FailedWritesAreReportedOncePerStream) {
    lktest::TempDir dir;
    const std::string path = dir / "read-only.txt";
    WriteFile(path, "data");
    NB_FILE* f = nb_open(nullptr, path.c_str(), 0, 0, 0, 0, 0);  // opened for reading only
    ASSERT_NE(f, nullptr);
    {
        // Set up before the write, because it is the write that brings up the dialog. The value
        // returned is the id of the dialog's only button, as checked below. The inner block ends
        // the watcher before the second write.
        lktest::Watcher watcher([](const lktest::Shown&) { return 1674; });
        EXPECT_EQ(nb_write("x", 1, 1, f), 0);
        const lktest::Shown& shown = watcher.Seen();
        ASSERT_NE(shown.dialog, nullptr);
        EXPECT_EQ(shown.buttons, (std::map<int, std::string>{{1674, "&OK"}}));
    }
    // The second failure shows nothing: the write returns at once.
    const DWORD start = GetTickCount();
    EXPECT_EQ(nb_write("y", 1, 1, f), 0);
    // The unsigned difference stays right even when the tick counter wraps between the two
    // readings.
    EXPECT_LT(GetTickCount() - start, 1000u);
    EXPECT_EQ(lktest::FindOwnDialog(), nullptr);
    nb_close(f);
}

TEST(Folders, CheckAndCreate) {
    lktest::TempDir dir;
    const std::string existing = dir / "file.txt";
    // Both functions take a file path and look at its folder part only; the last component is
    // never treated as a folder.
    EXPECT_EQ(utilCheckDir(nullptr, existing.c_str()), 1);
    EXPECT_EQ(utilCreateDir(nullptr, existing.c_str()), 0);  // nothing was missing
    const std::string deep = dir / "a\\b\\c\\file.txt";
    EXPECT_EQ(utilCheckDir(nullptr, deep.c_str()), 0);
    EXPECT_EQ(utilCreateDir(nullptr, deep.c_str()), 1);
    EXPECT_EQ(utilCheckDir(nullptr, deep.c_str()), 1);
    EXPECT_EQ(GetFileAttributesA(deep.c_str()), INVALID_FILE_ATTRIBUTES);  // the file name is no folder
    // A folder that cannot be created also gives 0, the same answer as when nothing was missing.
    // Only 1 says that something was created.
    EXPECT_EQ(utilCreateDir(nullptr, "Q:\\no\\such\\drive.txt"), 0);
    SESSION_RECORD quiet{};
    EXPECT_EQ(utilConfirmDir(&quiet, deep.c_str()), 0);  // report mode 0 asks nothing

    char folder[MAX_PATH];
    ASSERT_EQ(GetModulePath(nullptr, folder, sizeof folder), 1);
    EXPECT_EQ(folder[std::strlen(folder) - 1], '\\');
    // A buffer too small for the path is refused instead of receiving a shortened one.
    EXPECT_EQ(GetModulePath(nullptr, folder, 3), 0);
}

TEST(ModuleCache, HoldsOneReferencePerModule) {
    const std::string path = std::string(LK_PEER_DIR) + "/cache_probe.dll";
    HMODULE probe = LoadLibraryA(path.c_str());
    ASSERT_NE(probe, nullptr);
    EXPECT_TRUE(CacheDLL(probe));
    EXPECT_TRUE(CacheDLL(probe));
    // Gives up the test's own reference, so that from here on only the cache keeps the module
    // loaded.
    FreeLibrary(probe);
    EXPECT_NE(GetModuleHandleA("cache_probe.dll"), nullptr);  // the cache keeps it
    EXPECT_TRUE(CacheDLLFreeDLL(probe));
    EXPECT_EQ(GetModuleHandleA("cache_probe.dll"), nullptr);  // exactly one reference was held
    // The module has already left the cache, so there is nothing to free or to be notified about.
    EXPECT_FALSE(CacheDLLFreeDLL(probe));
    EXPECT_FALSE(CacheDLLDetachNotify(probe));
    EXPECT_TRUE(CacheDLLFreeAll());
}

HDROP Drop(const std::string& names) {
    // The names carry their own terminators. The zeroed extra bytes add the empty name that ends a
    // drop list, and the zeroed header marks the names as ANSI text.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + names.size() + 2);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(block));
    // Offset of the first name from the start of the block.
    drop->pFiles = sizeof(DROPFILES);
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), names.data(), names.size());
    GlobalUnlock(block);
    return static_cast<HDROP>(block);
}

TEST(DroppedFiles, NamesBecomeItemsWithoutTerminator) {
    // The length is given because the string contains zeros: 6 bytes for "a.txt" and 13 for the
    // second name, each with its terminator.
    HDROP drop = Drop(std::string("a.txt\0C:\\dir\\b.txt\0", 19));
    LIST_HANDLE list = nullptr;
    ASSERT_EQ(GetDroppedFiles(nullptr, drop, &list), 2);
    ASSERT_NE(list, nullptr);
    char buffer[64];
    void* p = buffer;
    uint16_t length = sizeof buffer;
    ASSERT_EQ(ListGetItem(list, LIST_FIRST, &p, &length), LIST_OK);
    EXPECT_EQ(std::string(buffer, length), "a.txt");
    // The length is the buffer's capacity on the way in and the item's length on the way out, so
    // it is set again before each call. Left at 5, it would describe a buffer too small for the
    // second name.
    length = sizeof buffer;
    ASSERT_EQ(ListGetItem(list, LIST_NEXT, &p, &length), LIST_OK);
    EXPECT_EQ(std::string(buffer, length), "C:\\dir\\b.txt");
    ListDestroyList(list);
    // The drop block still belongs to the test after the call.
    GlobalFree(drop);

    EXPECT_EQ(GetDroppedFiles(nullptr, nullptr, &list), 0);
    // The variable still held the destroyed list, so this shows that the call clears it when there
    // is nothing to return.
    EXPECT_EQ(list, nullptr);
}

class Meter : public ::testing::Test {
protected:
    void SetUp() override {
        // The window is 200 pixels wide, so with the starting range of 100 each unit covers 2
        // pixels, and position 50 ends the bar at pixel 100.
        m_window = CreateWindowA(METER_CLASS, "", WS_POPUP | WS_VISIBLE, 100, 100, 200, 30, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(m_window, nullptr);
    }
    void TearDown() override { DestroyWindow(m_window); }
    COLORREF Pixel(int x) {
        // Forces the painting to happen now; otherwise the pixel could still show the state before
        // the last message.
        RedrawWindow(m_window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        HDC dc = GetDC(m_window);
        const COLORREF c = GetPixel(dc, x, 2);
        ReleaseDC(m_window, dc);
        return c;
    }
    HWND m_window = nullptr;
};

TEST_F(Meter, RangePositionAndBar) {
    EXPECT_EQ(SendMessageA(m_window, MTR_GETRANGE, 0, 0), 100);
    EXPECT_EQ(SendMessageA(m_window, MTR_GETPOS, 0, 0), 50);
    EXPECT_EQ(SendMessageA(m_window, WM_GETDLGCODE, 0, 0), 0x100);
    const COLORREF bar = GetSysColor(COLOR_ACTIVECAPTION), rest = GetSysColor(COLOR_CAPTIONTEXT);
    EXPECT_EQ(Pixel(50), bar);
    EXPECT_EQ(Pixel(150), rest);
    SendMessageA(m_window, MTR_SETRANGE, 0, 200);
    SendMessageA(m_window, MTR_SETPOS, 0, 300);
    // A position beyond the range is cut to the range, which fills the whole bar.
    EXPECT_EQ(SendMessageA(m_window, MTR_GETPOS, 0, 0), 200);
    EXPECT_EQ(Pixel(195), bar);
    // Large values do not overflow; a range of 0 shows an empty bar.
    SendMessageA(m_window, MTR_SETRANGE, 0, 2000000000);
    // 1500000000 of 2000000000 over 200 pixels ends the bar at 150. Multiplying position by width
    // on the way gives 300000000000, far beyond 32 bits.
    SendMessageA(m_window, MTR_SETPOS, 0, 1500000000);
    EXPECT_EQ(Pixel(140), bar);
    EXPECT_EQ(Pixel(160), rest);
    SendMessageA(m_window, MTR_SETRANGE, 0, 0);
    EXPECT_EQ(Pixel(5), rest);
}

// Reads any bitmap as 32-bit pixels, so bitmaps of different depths can be compared directly.
std::vector<uint32_t> Pixels(HBITMAP bitmap, int w, int h) {
    BITMAPINFO info{};
    // The negative height asks for rows from the top down, which puts pixel (x, y) at index y * w
    // + x.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<uint32_t> out(static_cast<size_t>(w) * h);
    HDC screen = GetDC(nullptr);
    GetDIBits(screen, bitmap, 0, h, out.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    return out;
}

TEST(Bitmaps, DuplicateAndStretchKeepThePicture) {
    HDC screen = GetDC(nullptr);
    HBITMAP source = CreateCompatibleBitmap(screen, 8, 4);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, source);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) SetPixel(dc, x, y, RGB(x * 30, y * 60, 200));
    // A bitmap must not be selected into a device context while GetDIBits reads it, and the
    // context is deleted with its original bitmap back in place.
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);

    HBITMAP same = utilStretchBitmapToSize(source, 8, 4);
    ASSERT_NE(same, nullptr);
    // Even at an unchanged size the result is a new bitmap, which the caller has to delete
    // separately.
    EXPECT_NE(same, source);
    EXPECT_EQ(Pixels(same, 8, 4), Pixels(source, 8, 4));
    HBITMAP copy = utilDuplicateBitmap(source);
    EXPECT_EQ(Pixels(copy, 8, 4), Pixels(source, 8, 4));
    HBITMAP wide = utilStretchBitmapToSize(source, 16, 4);
    BITMAP info{};
    GetObjectA(wide, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, 16);
    const auto stretched = Pixels(wide, 16, 4);
    const auto original = Pixels(source, 8, 4);
    EXPECT_EQ(stretched[2 * 7], original[7]);  // each source column now covers two
    for (HBITMAP b : {source, same, copy, wide}) DeleteObject(b);
}

TEST(Bitmaps, OtherDepthsCopyAndDrawingKeepsTheSizeUnderAnOrigin) {
    // A 24-bit section on a screen of another depth.
    BITMAPINFO format{};
    // The negative height stores the top row first, so the loop below can address rows by y.
    format.bmiHeader = {sizeof(BITMAPINFOHEADER), 8, -4, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP source = CreateDIBSection(nullptr, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(source, nullptr);
    auto* rows = static_cast<uint8_t*>(bits);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            // A row of 8 pixels takes 24 bytes, already a multiple of 4, so there is no padding.
            // The bytes of a pixel are in the order blue, green, red.
            uint8_t* p = rows + y * 24 + x * 3;
            p[0] = 200;
            p[1] = static_cast<uint8_t>(y * 60);
            p[2] = static_cast<uint8_t>(x * 30);
        }
    HBITMAP copy = utilDuplicateBitmap(source);
    ASSERT_NE(copy, nullptr);
    BITMAP info{};
    GetObjectA(copy, sizeof info, &info);
    EXPECT_EQ(info.bmBitsPixel, 24);
    EXPECT_EQ(Pixels(copy, 8, 4), Pixels(source, 8, 4));

    // Drawn at logical (0, 0) of a target whose origin is moved by (5, 5): the whole picture.
    HDC screen = GetDC(nullptr);
    HDC target = CreateCompatibleDC(screen);
    HBITMAP canvas = CreateCompatibleBitmap(screen, 32, 32);
    HGDIOBJ old = SelectObject(target, canvas);
    PatBlt(target, 0, 0, 32, 32, WHITENESS);
    SetViewportOrgEx(target, 5, 5, nullptr);
    utilDrawBitmap(nullptr, target, source, 0, 0);
    // Moves the origin back so that the checks below can use plain canvas coordinates.
    SetViewportOrgEx(target, 0, 0, nullptr);
    const COLORREF last = RGB(7 * 30, 3 * 60, 200);
    EXPECT_EQ(GetPixel(target, 5, 5), RGB(0, 0, 200));
    EXPECT_EQ(GetPixel(target, 5 + 7, 5 + 3), last);
    // The picture is 8 pixels wide, so this is the first column to its right and must still be
    // white.
    EXPECT_EQ(GetPixel(target, 5 + 8, 5 + 3), RGB(255, 255, 255));
    SelectObject(target, old);
    DeleteDC(target);
    ReleaseDC(nullptr, screen);
    for (HBITMAP b : {source, copy, canvas}) DeleteObject(b);
}

// A 32-bit white canvas selected into a memory context.
struct Canvas {
    Canvas(int w, int h) : width(w) {
        BITMAPINFO format{};
        format.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        bitmap = CreateDIBSection(nullptr, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
        dc = CreateCompatibleDC(nullptr);
        // Keeps the context's original bitmap, which the destructor puts back before deleting
        // anything.
        old = SelectObject(dc, bitmap);
        PatBlt(dc, 0, 0, w, h, WHITENESS);
    }
    ~Canvas() {
        // The order matters: a bitmap cannot be deleted while it is still selected into a context.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    // The rightmost column in row band [top, bottom) that holds a pixel of the given colour.
    int RightmostOf(COLORREF colour, int top, int bottom) const {
        // Scans from the right, so the first hit is the answer; -1 means that the colour does not
        // occur in the band.
        for (int x = width - 1; x >= 0; --x)
            for (int y = top; y < bottom; ++y)
                if (GetPixel(dc, x, y) == colour) return x;
        return -1;
    }
    int width;
    HBITMAP bitmap = nullptr;
    HDC dc = nullptr;
    HGDIOBJ old = nullptr;
};

TEST(Bitmaps, FillTextFillsTheExtraStripAndInsetsTheText) {
    constexpr COLORREF kRed = RGB(255, 0, 0), kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0);
    const UINT format = DT_SINGLELINE | DT_RIGHT | DT_VCENTER;
    int plain_right = 0;
    // The pass without inset has to come first, because it supplies the right edge that the second
    // pass is measured against. Right-aligned text makes the inset show at that edge.
    for (const uint16_t inset : {0, 1}) {
        Canvas canvas(60, 20);
        SetBkColor(canvas.dc, kRed);
        SetTextColor(canvas.dc, kBlack);
        // With a transparent background the text itself paints no red, so the red pixels can only
        // come from the fill.
        SetBkMode(canvas.dc, TRANSPARENT);
        RECT rect{0, 0, 40, 20};
        EXPECT_GT(DrawFillText(canvas.dc, "W", &rect, static_cast<uint16_t>(format), 6, inset), 0);
        EXPECT_EQ(GetPixel(canvas.dc, 1, 1), kRed);
        // The rectangle ends at 40 and the strip adds 6, so 45 is the last filled column and 46
        // the first untouched one.
        EXPECT_EQ(GetPixel(canvas.dc, 45, 1), kRed) << "the strip right of the rectangle";
        EXPECT_EQ(GetPixel(canvas.dc, 46, 1), kWhite);
        const int right = canvas.RightmostOf(kBlack, 0, 20);
        ASSERT_GT(right, 0);
        if (inset)
            EXPECT_LE(right, plain_right - GetSystemMetrics(SM_CXFRAME)) << "narrowed by a sizing frame";
        else
            plain_right = right;
    }
}

// The splash picture as a file: a plain blue 24-bit bitmap.
std::string WriteSplashPicture(const std::string& path, int w, int h) {
    BITMAPINFOHEADER header{sizeof header, w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    // Bitmap rows are padded to a multiple of 4 bytes: a width of 240 takes 720 and needs none,
    // while 5 would take 15 and be padded to 16.
    const DWORD row = ((w * 3 + 3) / 4) * 4;
    std::string pixels(row * h, '\0');
    // Sets only the first byte of each pixel, which is blue. With a single colour, the bottom-up
    // row order of a positive height makes no difference.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels[y * row + x * 3] = static_cast<char>(200);
    BITMAPFILEHEADER file{0x4D42, static_cast<DWORD>(sizeof file + sizeof header + pixels.size()), 0, 0,
                          sizeof file + sizeof header};
    std::string bytes(reinterpret_cast<const char*>(&file), sizeof file);
    bytes.append(reinterpret_cast<const char*>(&header), sizeof header);
    bytes += pixels;
    WriteFile(path, bytes);
    return path;
}

TEST(Splash, CentredTopmostToolWindowWithItsLinesOnThePicture) {
    lktest::TempDir dir;
    const std::string picture = WriteSplashPicture(dir / "splash.bmp", 240, 120);
    utilDrawSplashScreen(picture.c_str(), 20, 40, "Linkora", "Starting", "Please wait");
    // The drawing call returns no handle, so the window is looked up by its class name.
    HWND splash = FindWindowA("LkSplash", nullptr);
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(IsWindowVisible(splash));
    EXPECT_EQ(GetWindowLongA(splash, GWL_EXSTYLE) & (WS_EX_TOOLWINDOW | WS_EX_TOPMOST),
              WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
    RECT r;
    GetWindowRect(splash, &r);
    EXPECT_EQ(r.right - r.left, 240);
    EXPECT_EQ(r.bottom - r.top, 120);
    EXPECT_EQ(r.left, (GetSystemMetrics(SM_CXSCREEN) - 240) / 2);
    EXPECT_EQ(r.top, (GetSystemMetrics(SM_CYSCREEN) - 120) / 2);

    // The lines are written from the origin downwards; the picture shows everywhere else.
    RedrawWindow(splash, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    HDC dc = GetDC(splash);
    const COLORREF blue = RGB(0, 0, 200);
    int ink_rows = 0;
    bool ink_above = false;
    for (int y = 0; y < 120; ++y) {
        bool ink = false;
        // Any pixel that is not the picture's blue counts as text, and one is enough to mark the
        // row.
        for (int x = 0; x < 240 && !ink; ++x) ink = GetPixel(dc, x, y) != blue;
        if (ink && y < 40) ink_above = true;
        if (ink) ++ink_rows;
    }
    ReleaseDC(splash, dc);
    EXPECT_FALSE(ink_above);
    EXPECT_GT(ink_rows, 12) << "three lines of text, not one";

    // A second call keeps the window; after destruction a call makes a new one.
    utilDrawSplashScreen(picture.c_str(), 20, 40, "Linkora", "Loading", "");
    // The same handle shows that the window was reused and not replaced by a second one.
    EXPECT_EQ(FindWindowA("LkSplash", nullptr), splash);
    utilDestroySplashScreen();
    EXPECT_EQ(FindWindowA("LkSplash", nullptr), nullptr);
    EXPECT_FALSE(IsWindow(splash));
    utilDrawSplashScreen(picture.c_str(), 20, 40, "Linkora", "", "");
    EXPECT_NE(FindWindowA("LkSplash", nullptr), nullptr);
    utilDestroySplashScreen();
}

TEST(Windows, CentringAndGuids) {
    HWND owner = CreateWindowA("STATIC", "", WS_POPUP | WS_VISIBLE, 300, 200, 400, 300, nullptr, nullptr,
                               nullptr, nullptr);
    HWND popup =
        CreateWindowA("STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 50, owner, nullptr, nullptr, nullptr);
    CenterWindowOnWindow(popup, owner);
    RECT r;
    GetWindowRect(popup, &r);
    // An owned popup is placed in screen terms, not relative to its owner.
    EXPECT_EQ(r.left, 300 + (400 - 100) / 2);
    EXPECT_EQ(r.top, 200 + (300 - 50) / 2);
    HWND child =
        CreateWindowA("STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 50, owner, nullptr, nullptr, nullptr);
    CenterWindowOnWindow(child, owner);
    GetWindowRect(child, &r);
    // GetWindowRect answers in screen coordinates for a child as well, so the same 450 is expected
    // although a child is positioned relative to its parent.
    EXPECT_EQ(r.left, 300 + (400 - 100) / 2);
    EXPECT_EQ(HLPGetFrameHwnd(child), owner);
    // Also destroys the popup it owns and its child window.
    DestroyWindow(owner);

    const GUID guid = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    char text[39];
    // The text has 38 characters and needs 39 bytes with its terminator. A buffer one byte short
    // is refused and left holding an empty string.
    EXPECT_EQ(StrFromGuid(&guid, text, 38), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(StrFromGuid(&guid, text, sizeof text), 38);
    EXPECT_STREQ(text, "{12345678-9ABC-DEF0-0102-030405060708}");
    GUID made{};
    EXPECT_EQ(CreateGuid(&made), 1);
    EXPECT_NE(std::memcmp(&made, GetZeroGuid(), sizeof made), 0);
    EXPECT_EQ(GetIniResourceHInst(), GetModuleHandleA("LKUTIL.dll"));
}

}  // namespace
