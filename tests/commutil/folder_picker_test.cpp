// The folder picker's fallback dialog, reached through a build of the library whose shell cannot
// be loaded; a second thread plays the user.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "temp_dir.h"

namespace {

using PickDirectory = int(WINAPI*)(HWND, const char*, const char*, DWORD, char*);

constexpr const char* kTitle = "Pick a folder for the test";
constexpr int kPickButton = 8487;
constexpr int kFolderLabel = 1088;

struct User {
    std::atomic<bool> sawDialog{false};
    std::string folderShown;
    std::thread thread;

    // Waits for the dialog, reads the folder it shows and presses `button`.
    void Press(int button) {
        thread = std::thread([this, button] {
            for (int tries = 0; tries < 200; ++tries) {
                HWND dialog = FindWindowA("#32770", kTitle);
                if (dialog && GetDlgItem(dialog, kPickButton)) {
                    char text[MAX_PATH] = {};
                    GetDlgItemTextA(dialog, kFolderLabel, text, MAX_PATH);
                    folderShown = text;
                    sawDialog = true;
                    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
                    return;
                }
                Sleep(50);
            }
        });
    }
    ~User() {
        if (thread.joinable()) thread.join();
    }
};

class FolderPicker : public ::testing::Test {
protected:
    void SetUp() override {
        m_library = LoadLibraryA(LK_PEER_DIR "/lkmutili_noshell.dll");
        ASSERT_NE(m_library, nullptr);
        m_pick = reinterpret_cast<PickDirectory>(GetProcAddress(m_library, "duPickDirectory"));
        ASSERT_NE(m_pick, nullptr);
    }
    HMODULE m_library = nullptr;
    PickDirectory m_pick = nullptr;
    lktest::TempDir m_dir;
};

TEST_F(FolderPicker, FallbackDialogReturnsTheFolderShown) {
    const std::string start = m_dir / "Chosen";
    ASSERT_TRUE(CreateDirectoryA(start.c_str(), nullptr));
    char result[MAX_PATH] = "junk";
    User user;
    user.Press(kPickButton);
    EXPECT_EQ(m_pick(nullptr, start.c_str(), kTitle, 0, result), 1);
    ASSERT_TRUE(user.sawDialog);
    char expected[MAX_PATH];
    GetShortPathNameA(start.c_str(), expected, MAX_PATH);
    EXPECT_EQ(lstrcmpiA(result, start.c_str()) == 0 || lstrcmpiA(result, expected) == 0, true)
        << result << " for " << start;
    EXPECT_EQ(std::string(result).back() == '\\', false);
}

TEST_F(FolderPicker, PickingADriveRootGivesLetterAndColon) {
    char result[MAX_PATH] = "junk";
    User user;
    user.Press(kPickButton);
    EXPECT_EQ(m_pick(nullptr, "C:\\", kTitle, 0, result), 1);
    ASSERT_TRUE(user.sawDialog);
    EXPECT_STREQ(result, "C:");
}

TEST_F(FolderPicker, CancelPicksNothing) {
    char result[MAX_PATH] = "junk";
    User user;
    user.Press(IDCANCEL);
    EXPECT_EQ(m_pick(nullptr, m_dir.Path().c_str(), kTitle, 0, result), 0);
    ASSERT_TRUE(user.sawDialog);
    EXPECT_STREQ(result, "junk");
}

}  // namespace
