// Paths, file search, the inert stream, version tests and the transparent blit, through lkmutili.dll.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <set>
#include <string>

#include "lkmutili.h"
#include "temp_dir.h"

namespace {

// Gives the system's own answer as the reference for the tests. The buffer starts zeroed, so a
// path that does not exist yields an empty string.
std::string ShortPath(const std::string& path) {
    char buffer[MAX_PATH] = {};
    GetShortPathNameA(path.c_str(), buffer, MAX_PATH);
    return buffer;
}

// The names are chosen for their 8.3 forms: "Long Folder" and "a long file name.text" need a
// separate short name, while README.TXT already fits.
class Paths : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CreateDirectoryA((m_dir / "Long Folder").c_str(), nullptr));
        lktest::WriteFileBytes(m_dir / "Long Folder\\x.txt", {1});
        lktest::WriteFileBytes(m_dir / "README.TXT", {2});
        lktest::WriteFileBytes(m_dir / "a long file name.text", {3});
    }
    lktest::TempDir m_dir;
};

TEST_F(Paths, DiskPathNameGivesTheNamesTheFileSystemReports) {
    char buffer[MAX_PATH];
    const std::string file = m_dir / "Long Folder\\x.txt";
    const std::string expected = ShortPath(file);
    // Without this check, a failed reference of "" and length 0 would agree with a function that
    // finds nothing.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(duGetDiskPathName(file.c_str(), buffer, MAX_PATH), static_cast<int>(expected.size()));
    EXPECT_EQ(std::string(buffer), expected);
    const std::string folder = m_dir / "Long Folder\\";
    EXPECT_EQ(duGetDiskPathName(folder.c_str(), buffer, MAX_PATH),
              static_cast<int>(ShortPath(folder).size()));
    // The closing backslash of a folder is kept in the result.
    EXPECT_EQ(std::string(buffer), ShortPath(folder));

    // A drive root has no directory entry of its own to look up, yet it comes back unchanged, with
    // its length of 3.
    EXPECT_EQ(duGetDiskPathName("C:\\", buffer, MAX_PATH), 3);
    EXPECT_STREQ(buffer, "C:\\");
    // A result that does not fit is cut to size - 2 characters; the length is the whole path's.
    char small[6];
    EXPECT_EQ(duGetDiskPathName(file.c_str(), small, sizeof small), static_cast<int>(expected.size()));
    // With 6 bytes, 4 characters are kept. The return value exceeds the buffer's size, which is
    // how a caller notices the cut.
    EXPECT_EQ(std::string(small), expected.substr(0, 4));

    struct Missing {
        std::string path;
    } missing[] = {
        {m_dir / "nothing\\x.txt"}, {m_dir / "Long Folder\\none.txt"}, {"\\\\server\\share"}, {"\\\\server"}};
    for (const auto& m : missing) {
        // The junk shows that a failed call empties the buffer instead of leaving it alone.
        std::strcpy(buffer, "junk");
        EXPECT_EQ(duGetDiskPathName(m.path.c_str(), buffer, MAX_PATH), 0) << m.path;
        EXPECT_STREQ(buffer, "");
    }
}

TEST_F(Paths, DiskFileNameGivesTheBareName) {
    char buffer[MAX_PATH];
    const std::string file = m_dir / "Long Folder\\x.txt";
    EXPECT_EQ(duGetDiskFileName(file.c_str(), buffer, MAX_PATH), 5);
    EXPECT_STREQ(buffer, "x.txt");
    char tiny[3];
    // The limits differ from duGetDiskPathName: size - 1 characters are kept, here 2 of 3 bytes,
    // and the return value counts what was copied and not the whole name.
    EXPECT_EQ(duGetDiskFileName(file.c_str(), tiny, sizeof tiny), 2);
    EXPECT_STREQ(tiny, "x.");
    EXPECT_EQ(duGetDiskFileName((m_dir / "none").c_str(), buffer, MAX_PATH), 0);
    EXPECT_STREQ(buffer, "");
}

TEST_F(Paths, FileFindReportsEveryEntryWithItsFolder) {
    DFileFind find((m_dir / "*.*").c_str());
    // Before the first search step there is no current entry, and the accessor gives null.
    EXPECT_EQ(find.GetFilename(), nullptr);
    std::set<std::string> names;
    std::string readme, longName, longShort;
    // The result is 0 for an entry found and 1 at the end, so the loop runs while it is 0.
    for (int result = find.FindNext(); result == 0; result = find.FindNext()) {  // FindNext starts the search
        names.insert(find.GetShortFilename());
        if (std::string(find.GetShortFilename()) == "README.TXT") readme = find.GetFullname();
        if (std::string(find.GetShortFilename()) == "a long file name.text") {
            longName = find.GetFilename();
            longShort = find.GetLongFilename();
        }
    }
    EXPECT_EQ(names,
              (std::set<std::string>{".", "..", "Long Folder", "README.TXT", "a long file name.text"}));
    EXPECT_EQ(readme, m_dir / "README.TXT");
    // The accessor named for the long name gives the 8.3 one, which GetFilename prefers.
    EXPECT_FALSE(longShort.empty());
    // README.TXT would not show this preference; only an entry with a separate 8.3 name can.
    EXPECT_EQ(longName, longShort);
    // Once the search has ended, further calls go on returning 1. They do not start it again,
    // although the first FindNext of an object does.
    EXPECT_EQ(find.FindNext(), 1);
    EXPECT_EQ(find.FindNext(), 1);
    EXPECT_EQ(find.GetFullname(), nullptr);

    // A pattern without a folder gives bare names.
    SetCurrentDirectoryA(m_dir.Path().c_str());
    // The same object takes a new pattern after its search has ended. "a long file name.text" does
    // not match this one, since its short form ends in .TEX.
    EXPECT_EQ(find.SetSearch("*.TXT"), 0);
    ASSERT_EQ(find.FindFirst(), 0);
    EXPECT_STREQ(find.GetFullname(), "README.TXT");
    DFileFind empty("");
    // An empty pattern gives the same result as a search that has run out of entries.
    EXPECT_EQ(empty.FindFirst(), 1);
}

TEST(InertStreamTest, SucceedsAndZeroesEveryOutput) {
    IStream* stream = nullptr;
    // The file does not exist, and creation succeeds all the same: the stream has no tie to the
    // file named.
    ASSERT_EQ(FileIStreamCreateFromFile("C:\\no such file", 1, 2, &stream), S_OK);
    ASSERT_NE(stream, nullptr);
    // A non-null start value is needed to see that a refused QueryInterface sets the pointer to
    // null, as COM demands.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(stream->QueryInterface(IID_IStorage, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    // This success adds a reference to the stream, which the second Release at the end gives back.
    EXPECT_EQ(stream->QueryInterface(IID_IStream, &other), S_OK);
    EXPECT_EQ(other, stream);
    ULONG count = 99;
    char data[4];
    EXPECT_EQ(stream->Read(data, sizeof data, &count), S_OK);
    EXPECT_EQ(count, 0u);
    count = 99;
    EXPECT_EQ(stream->Write(data, sizeof data, &count), S_OK);
    EXPECT_EQ(count, 0u);
    ULARGE_INTEGER position;
    position.QuadPart = 77;
    EXPECT_EQ(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_END, &position), S_OK);
    // Even a seek relative to the end reports 0, as for a stream without content.
    EXPECT_EQ(position.QuadPart, 0u);
    STATSTG stat;
    // The pattern makes fields visible that Stat would leave unwritten.
    std::memset(&stat, 0xAB, sizeof stat);
    EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, 0u);
    EXPECT_EQ(stat.pwcsName, nullptr);
    // The pointer starts at the stream itself, so null afterwards can only come from Clone.
    IStream* clone = stream;
    EXPECT_EQ(stream->Clone(&clone), E_NOTIMPL);
    EXPECT_EQ(clone, nullptr);
    stream->Release();
    stream->Release();
}

TEST(VersionTest, RunningWindowsIsOfTheNtFamily) {
    EXPECT_EQ(duIsNT32(), 1);
    EXPECT_EQ(duIsChicago32(), 0);
    EXPECT_EQ(duIsWin32s(), 0);
    EXPECT_EQ(duIsWindows3() + duIsChicago16() + duIsNT16(), 0);
}

constexpr COLORREF kMagenta = RGB(255, 0, 255), kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255),
                   kGreen = RGB(0, 128, 0), kWhite = RGB(255, 255, 255);

// Complements each colour part: red (255,0,0) becomes (0,255,255).
COLORREF Inverted(COLORREF c) {
    return RGB(255 - GetRValue(c), 255 - GetGValue(c), 255 - GetBValue(c));
}

TEST(TransparentBitmapTest, KeyPixelsLetTheDestinationThrough) {
    HDC screen = GetDC(nullptr);
    HDC dest = CreateCompatibleDC(screen);
    // The bitmaps are made from the screen DC. A new memory DC holds a monochrome bitmap, and one
    // compatible with it would lose the colours.
    HBITMAP destBits = CreateCompatibleBitmap(screen, 4, 4);
    HBITMAP picture = CreateCompatibleBitmap(screen, 2, 2);
    HGDIOBJ oldDest = SelectObject(dest, destBits);
    HDC pictureDC = CreateCompatibleDC(screen);
    const COLORREF pixels[2][2] = {{kMagenta, kRed}, {kMagenta, kBlue}};  // [y][x]
    // With key -1 the magenta column lets the green through, and with kRed only the red pixel
    // does. With merge set, key pixels turn white and the others appear inverted.
    struct Case {
        COLORREF key;
        BOOL merge;
        COLORREF expected[2][2];
    } cases[] = {
        {static_cast<COLORREF>(-1), FALSE, {{kGreen, kRed}, {kGreen, kBlue}}},
        {kRed, FALSE, {{kMagenta, kGreen}, {kMagenta, kBlue}}},
        {static_cast<COLORREF>(-1), TRUE, {{kWhite, Inverted(kRed)}, {kWhite, Inverted(kBlue)}}},
    };
    for (const auto& c : cases) {
        HGDIOBJ oldPicture = SelectObject(pictureDC, picture);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 2; ++x) SetPixel(pictureDC, x, y, pixels[y][x]);
        }
        // A bitmap can be selected into one DC at a time, so the picture must leave this DC before
        // the function under test can select it.
        SelectObject(pictureDC, oldPicture);
        HBRUSH green = CreateSolidBrush(kGreen);
        const RECT all{0, 0, 4, 4};
        // Repainting removes the result of the case before, which could otherwise pass for the
        // current one.
        FillRect(dest, &all, green);
        DeleteObject(green);

        duDrawTransparentBitmap(dest, picture, 1, 1, c.key, c.merge);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 2; ++x)
                EXPECT_EQ(GetPixel(dest, 1 + x, 1 + y), c.expected[y][x]) << x << "," << y;
        }
        // The 2x2 picture drawn at (1,1) covers 1 to 2 on both axes, so these corners lie outside
        // it and must stay green.
        EXPECT_EQ(GetPixel(dest, 0, 0), kGreen);
        EXPECT_EQ(GetPixel(dest, 3, 3), kGreen);
        // The caller's bitmap is as it was.
        oldPicture = SelectObject(pictureDC, picture);
        // Selecting the picture again works only if the function has released it from its own DC,
        // so these reads check that too.
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 2; ++x) EXPECT_EQ(GetPixel(pictureDC, x, y), pixels[y][x]);
        }
        SelectObject(pictureDC, oldPicture);
    }
    // Without a bitmap the call draws nothing, and the green of the last case remains.
    duDrawTransparentBitmap(dest, nullptr, 0, 0, kRed, FALSE);
    EXPECT_EQ(GetPixel(dest, 0, 0), kGreen);
    DeleteDC(pictureDC);
    // The old bitmap goes back first, because a bitmap still selected into a DC cannot be deleted.
    SelectObject(dest, oldDest);
    DeleteObject(picture);
    DeleteObject(destBits);
    DeleteDC(dest);
    ReleaseDC(nullptr, screen);
}

}  // namespace
