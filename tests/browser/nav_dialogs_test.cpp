// The network warning dialog on its own: how it places a short and a long error text, and the
// end codes of its buttons.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "dialog_watcher.h"
#include "transfer_dialogs.h"
#include "utilities.h"

namespace {

constexpr int kText = 1007, kClose = 1010, kRetry = 1011;

class NetWarning : public ::testing::Test {
protected:
    void SetUp() override {
        ResInst = ::LoadLibraryA((std::string(LK_BIN_DIR) + "\\RESPACK.dll").c_str());
        ASSERT_TRUE(ResInst);
    }
    void TearDown() override {
        ::FreeLibrary(ResInst);
        ResInst = nullptr;
    }
    // Runs the dialog until |button| is pressed; the text area's text as it was shown.
    static std::string Shown(const std::string& error, int button, int& result) {
        std::string text;
        lktest::Watcher watcher([&](const lktest::Shown& shown) {
            char buffer[512] = {};
            ::GetDlgItemTextA(shown.dialog, kText, buffer, sizeof buffer);
            text = buffer;
            return button;
        });
        result = RunNetWarningDialog(nullptr, error, "host.example");
        watcher.Seen();
        return text;
    }
};

TEST_F(NetWarning, AShortTextStandsOnTheSecondLineAndALongOneStartsOnTheFirst) {
    int result = 0;
    EXPECT_EQ(Shown("Connection refused.", kClose, result), "\r\nConnection refused.");
    EXPECT_EQ(result, kClose);
    const std::string longText(160, 'w');
    EXPECT_EQ(Shown(longText, kRetry, result), longText);
    EXPECT_EQ(result, kRetry);
    Shown("Host not found.", IDCANCEL, result);
    EXPECT_EQ(result, IDCANCEL);
}

}  // namespace
