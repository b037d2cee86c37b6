// Splitting, dot removal and qualification of paths, with the current folder given.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "path_core.h"

namespace {

TEST(Path, Split) {
    struct Case {
        const char* path;
        const char *drive, *folder, *name, *extension;
    };
    const Case cases[] = {
        {"C:\\dir\\name.tar.gz", "C:", "\\dir\\", "name.tar", ".gz"},
        {"name.", "", "", "name", ""},
        {"  d:rel\\x", "d:", "rel\\", "x", ""},
        {"\\a\\..", "", "\\a\\", "..", ""},
        {".", "", "", ".", ""},
        {"a\"b|c.t/x", "", "", "abc", ".tx"},
        {"\\\\srv\\share\\f.txt", "", "\\\\srv\\share\\", "f", ".txt"},
    };
    for (const auto& c : cases) {
        lk::PathParts parts;
        lk::SplitPath(c.path, &parts);
        EXPECT_STREQ(parts.drive, c.drive) << c.path;
        EXPECT_STREQ(parts.folder, c.folder) << c.path;
        EXPECT_STREQ(parts.name, c.name) << c.path;
        EXPECT_STREQ(parts.extension, c.extension) << c.path;
    }
}

TEST(Path, SplitKeepsEachPartWithinItsField) {
    const std::string path =
        "C:\\" + std::string(400, 'f') + "\\" + std::string(300, 'n') + "." + std::string(300, 'e');
    lk::PathParts parts;
    lk::SplitPath(path.c_str(), &parts);
    EXPECT_EQ(std::string(parts.folder).size(), 255u);
    EXPECT_EQ(std::string(parts.name).size(), 255u);
    EXPECT_EQ(std::string(parts.extension).size(), 255u);
}

TEST(Path, RemoveDots) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"C:\\a\\.\\b", "C:\\a\\b"},
        {"C:\\a\\b\\..", "C:\\a\\"},
        {"C:\\a\\.", "C:\\a"},
        {"C:\\a.b\\..\\c", "C:\\c"},  // a dot inside a name does not stop the processing
        {"C:\\x.y\\.\\z\\..\\w", "C:\\x.y\\w"},
        {"C:\\..\\..\\a", "C:\\a"},  // never above the root
        {"a\\..\\..\\b", "..\\b"},
        {"\\\\srv\\share\\..\\x", "\\\\srv\\share\\x"},
        {"C:\\", "C:\\"},
        {"C:\\dir\\", "C:\\dir\\"},
    };
    for (const auto& c : cases) {
        char buffer[64];
        std::strcpy(buffer, c.in);
        lk::RemoveDots(buffer);
        EXPECT_STREQ(buffer, c.out) << c.in;
    }
}

TEST(Path, FullForm) {
    struct Case {
        const char* path;
        const char* current;
        const char* expected;
    };
    const Case cases[] = {
        {"a\\..\\b.txt", "C:\\x", "C:\\x\\b.txt"},
        {"b.txt", "c:\\x\\", "C:\\x\\b.txt"},
        {"\\top\\f", "C:\\x", "C:\\top\\f"},
        {"D:f", "C:\\x", "D:\\f"},  // another drive's current folder is its root
        {"sub\\", "C:\\x", "C:\\x\\sub"},
        {"\\\\srv\\share\\d\\..\\f", "C:\\x", "\\\\srv\\share\\f"},
        {"", "C:\\x", ""},
    };
    for (const auto& c : cases) {
        const auto full = lk::FullPath(c.path, c.current);
        ASSERT_TRUE(full.has_value()) << c.path;
        EXPECT_EQ(*full, c.expected) << c.path;
    }
}

TEST(Path, LongPathsAreQualifiedUpTo259Characters) {
    const std::string current = "C:\\" + std::string(60, 'c');
    const std::string relative = std::string(20, 'r') + "\\f.txt";
    const auto full = lk::FullPath(relative.c_str(), current);
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(*full, current + "\\" + relative);
    const std::string too_long = std::string(250, 'r') + "\\f.txt";
    EXPECT_FALSE(lk::FullPath(too_long.c_str(), current).has_value());
}

}  // namespace
