// The terminal program as the automation library's server: started by ZRINITIALIZE when nothing
// answers, then driven over the conversation.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "linkora_process.h"
#include "lk_auto.h"

namespace {

// Ends the terminal program that the library started, by its window's process.
void CloseTerminal() {
    if (const HWND window = FindWindowA("LinkoraTerminalClass", nullptr)) lktest::CloseProgramWindow(window);
}

TEST(Linkora, IsStartedWhenNoServerAnswersAndTellsTheTruth) {
    ASSERT_EQ(FindWindowA("LinkoraTerminalClass", nullptr), nullptr);
    const LKAUTO h = ZRINITIALIZE(nullptr, GetModuleHandleA(nullptr), 0, "script.exe");
    ASSERT_GT(h, 0);
    const HWND terminal = FindWindowA("LinkoraTerminalClass", nullptr);
    EXPECT_NE(terminal, nullptr);

    char buffer[32];
    EXPECT_EQ(ZRGETVERSION(h, sizeof buffer, buffer), 0);
    EXPECT_STREQ(buffer, "7.0.0");
    EXPECT_EQ(ZRGETCONNECTIONSTATUS(h), 2) << "idle, as scripts number it";
    EXPECT_EQ(ZRGETSESSION(h), 0);
    EXPECT_EQ(ZRBLOCKREMOTEINPUT(h), 0);

    // A connect is started (nobody answers on port 23 here); until one is made nothing can be
    // typed or waited for, and it says so.
    EXPECT_EQ(ZRCONNECTANDDIAL(h, 1, "127.0.0.1"), 0);
    EXPECT_EQ(ZRTYPETEXT(h, 0, "hello\r"), -1);
    EXPECT_EQ(ZRWAITFORSTRING(h, 1, "hello", 1000), -1);
    EXPECT_EQ(ZRSETECHO(h, 1), -1);

    EXPECT_EQ(ZRTERMINATE(h, 0), 0);
    // A second script finds the running terminal instead of starting another.
    const LKAUTO again = ZRINITIALIZE(nullptr, GetModuleHandleA(nullptr), 0, nullptr);
    ASSERT_GT(again, 0);
    EXPECT_EQ(FindWindowA("LinkoraTerminalClass", nullptr), terminal);
    EXPECT_EQ(ZRTERMINATE(again, 0), 0);
    CloseTerminal();
}

}  // namespace
