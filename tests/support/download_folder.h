// The set-up of the tests that download through web.exe: a quiet start, the download folder that
// the first start writes into the settings, saving without the name question, and no virus
// check (the stand-in scanning library has no engine, so its box would wait for the user).
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "browser_process.h"
#include "browser_start.h"

namespace lktest {

inline std::string ReadFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
// The size of a file, -1 without one. It opens no handle: a file being watched this way can still
// be replaced by the program under test, where a reader holding it open makes the replace fail.
inline long long FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}
inline void WriteFileText(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class DownloadFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetQuietStart();
        BrowserProcess first;
        ASSERT_TRUE(first.Start());
        ASSERT_TRUE(first.MainWindow());
        EXPECT_TRUE(first.Close());
        const auto folder = BrowserRegistry::GetString(General(), "DownloadPath");
        ASSERT_TRUE(folder && !folder->empty());
        m_folder = *folder;
        ::CreateDirectoryA(m_folder.c_str(), nullptr);
        BrowserRegistry::SetInt(BrowserRegistry::AppPath() + "\\Settings", "Confirm Filename", 0);
        BrowserRegistry::SetInt(General(), "ScanFiles", 0);
    }
    static std::string General() { return BrowserRegistry::ProductPath() + "\\General"; }
    std::string InFolder(const std::string& name) const { return m_folder + "\\" + name; }

    std::string m_folder;
};

}  // namespace lktest
