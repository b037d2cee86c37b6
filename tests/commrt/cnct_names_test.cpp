// Which driver file a module name stands for.
#include <gtest/gtest.h>

#include <string>

#include "driver_names.h"

namespace {

TEST(DriverNames, OnlyDriverFilesWithoutFolders) {
    struct Case {
        std::string module;
        size_t scan;
        const char* file;
    };
    const Case cases[] = {
        {"LKXWSTD", lk::kBindNameScan, "LKXWSTD.DLL"},
        {"lkxwws.dll", lk::kBindNameScan, "lkxwws.dll"},
        {"C:\\Windows\\LKXWSTD", lk::kBindNameScan, "LKXWSTD.DLL"},
        {"..\\..\\evil\\LKXWX.DLL", lk::kBindNameScan, "LKXWX.DLL"},
        {"\\\\host\\share\\lkxwtapi", lk::kBindNameScan, "lkxwtapi.DLL"},
        {"LKXWSTD.EXE", lk::kBindNameScan, ""},
        {"KERNEL32", lk::kBindNameScan, ""},
        {"LKCWSER", lk::kBindNameScan, ""},
        {"LKXW", lk::kBindNameScan, "LKXW.DLL"},
        {"", lk::kBindNameScan, ""},
        // Without a '.' within the scanned characters no extension is added.
        {"LKXWABCDEFGHIJK", lk::kBindNameScan, ""},
        {"LKXWABCDEFGHIJK", lk::kQueryNameScan, "LKXWABCDEFGHIJK.DLL"},
        {std::string(80, 'L'), lk::kQueryNameScan, ""},
        {"LKXW" + std::string(30, 'A') + ".DLL", lk::kQueryNameScan, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(lk::DriverFileName(c.module, c.scan), c.file) << c.module;
}

TEST(DriverNames, BaseNamesAndFieldLengths) {
    EXPECT_EQ(lk::BaseName("LKXWTAPI.DLL", 15), "LKXWTAPI");
    EXPECT_EQ(lk::BaseName("LKXWAVERYLONGNAME.DLL", 15), "LKXWAVERYLONGNA");
    const char unterminated[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(lk::FieldLength(unterminated, sizeof unterminated), 3u);
    EXPECT_EQ(lk::FieldLength("ab", 10), 2u);
    EXPECT_EQ(lk::FieldLength("ab", 0), 0u);
    EXPECT_EQ(lk::FieldLength(nullptr, 5), 0u);
}

}  // namespace
