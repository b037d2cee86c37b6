// The run time's internal path and search functions on a real folder tree.
#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <string>

#include "file_lib.h"
#include "temp_dir.h"

namespace lk {
// The library's own instance, which these functions use only for their message texts.
HINSTANCE ThisModule() {
    return GetModuleHandleA("LKUTIL.dll");
}
}  // namespace lk

namespace {

void Touch(const std::string& path, size_t size) {
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    std::string data(size, 'x');
    DWORD written = 0;
    WriteFile(f, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
    CloseHandle(f);
}

std::set<std::string> Found(const std::string& pattern, uint16_t filter) {
    std::set<std::string> names;
    lk::FindRecord record;
    for (int more = lk::FindFirst(pattern.c_str(), filter, &record); more; more = lk::FindNext(&record))
        names.insert(record.name);
    lk::FindClose(&record);
    return names;
}

TEST(FileSearch, RejectedEntriesAreSkippedNotTheEndOfTheSearch) {
    lktest::TempDir dir;
    CreateDirectoryA((dir / "a_folder").c_str(), nullptr);
    Touch(dir / "b_file.txt", 10);
    CreateDirectoryA((dir / "c_folder").c_str(), nullptr);
    Touch(dir / "d_file.txt", 10);
    EXPECT_EQ(Found(dir / "*_file.txt", 0xA7), (std::set<std::string>{"b_file.txt", "d_file.txt"}));
    EXPECT_EQ(Found(dir / "?_*", FILE_ATTRIBUTE_DIRECTORY), (std::set<std::string>{"a_folder", "c_folder"}));
    EXPECT_EQ(Found(dir / "?_*", 0).size(), 4u);
}

TEST(FileSearch, SizesFoldersAndDrives) {
    lktest::TempDir dir;
    Touch(dir / "ten.bin", 10);
    Touch(dir / "empty.bin", 0);
    uint32_t count = 99;
    EXPECT_EQ(lk::FileSize((dir / "ten.bin").c_str(), 4, &count), 1);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(lk::FileSize((dir / "ten.bin").c_str(), 0, &count), 1);
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(lk::FileSize((dir / "empty.bin").c_str(), 512, &count), 1);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(lk::FileSize((dir / "*.bin").c_str(), 1, &count), 0);
    EXPECT_EQ(lk::FileSize((dir / "none.bin").c_str(), 1, &count), 0);

    EXPECT_EQ(lk::IsDir(dir.Path().c_str()), 1);
    EXPECT_EQ(lk::IsDir((dir / "ten.bin").c_str()), 0);
    EXPECT_EQ(lk::IsDir((dir / "*").c_str()), 0);
    EXPECT_EQ(lk::IsDir("\\"), 1);
    EXPECT_EQ(lk::IsDir("C:"), 1);
    EXPECT_EQ(lk::IsDir("Q:\\"), -1);
    EXPECT_EQ(lk::IsDrive('c'), 1);
    EXPECT_EQ(lk::IsDrive('q'), 0);
}

TEST(FileSearch, QualifyAndCompare) {
    lktest::TempDir dir;
    SetCurrentDirectoryA(dir.Path().c_str());
    CreateDirectoryA((dir / "Sub").c_str(), nullptr);
    char out[lk::kMaxPath + 2];
    bool exists = false;
    ASSERT_EQ(lk::QualifyDir("  sub ", out, &exists), 1);
    EXPECT_TRUE(exists);
    EXPECT_EQ(std::string(out), dir / "sub");  // a relative folder loses its trailing backslash
    ASSERT_EQ(lk::QualifyDir("nothing", out, &exists), 1);
    EXPECT_FALSE(exists);
    EXPECT_EQ(lk::SamePath("sub\\..\\SUB\\x.txt", (dir / "sub\\x.txt").c_str()), 1);
    EXPECT_EQ(lk::SamePath("a.txt", "b.txt"), 0);
    char drive[3];
    EXPECT_EQ(lk::CurrentDrive(drive), (dir.Path()[0] | 0x20) - 'a' + 1);
    char folder[8];
    const int other = lk::CurrentDrive(nullptr) == 26 ? 3 : 26;
    EXPECT_EQ(lk::CurrentFolder(other, folder, sizeof folder), 1);  // another drive gives its root
    EXPECT_EQ(std::string(folder), std::string(1, static_cast<char>('A' + other - 1)) + ":\\");
    SetCurrentDirectoryA("C:\\");
}

}  // namespace
