// A split session of LINKORA.exe whose driver, in the port server, raises a report with its own
// buttons while it serves the terminal's connect request. Nothing can be shown there: the report
// travels to the terminal, which writes it to standard error like its other errors, and the port
// server goes on serving.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "linkora_automation.h"
#include "linkora_process.h"
#include "lkutil.h"

namespace {

void PutText(SF_CONTEXT settings, uint16_t item, const std::string& text) {
    ASSERT_EQ(sfPutItem(settings, item, static_cast<uint32_t>(text.size() + 1), text.c_str()), SFC_OK);
}

TEST(LinkoraReport, AReportRaisedInThePortServerDuringARequestReachesTheTerminal) {
    constexpr char kMarker[] = "a-place-named-in-the-report";
    ASSERT_TRUE(SetEnvironmentVariableA("LK_TEST_DRIVER_REPORT", kMarker));
    lktest::Installation copy{"LINKORA.exe",  "LKUTIL.dll", "LKCWTCP.dll",
                              "lkmutili.dll", "LKSF.dll",   "LK_AUTO.dll"};
    ASSERT_TRUE(copy.Ok());
    ASSERT_TRUE(CopyFileA((std::string(LK_PEER_DIR) + "\\LKXWTEST.dll").c_str(),
                          (copy.Dir() / "LKXWTEST.dll").c_str(), FALSE));
    const std::string file = copy.Dir() / "report.lks";
    SF_CONTEXT settings = nullptr;
    ASSERT_EQ(sfInitialize(0, 0, file.c_str(), &settings), SFC_OK);
    PutText(settings, 833, "LKXWTEST");     // the driver module
    PutText(settings, 832, "Test Line A");  // its device
    PutText(settings, 4096, copy.Dir() / "LKCWTCP.dll");
    sfRelease(settings);

    lktest::Terminal terminal(copy.Program(), "\"" + file + "\" --split");
    ASSERT_TRUE(terminal.Started());
    EXPECT_TRUE(terminal.WaitForErrors(std::string("Cannot load connection driver from ") + kMarker + "."))
        << terminal.Errors();
    // The connect request came back: the terminal serves scripts, and the port server the
    // terminal's next request.
    lktest::Automation script(copy);
    ASSERT_TRUE(script.Ok());
    EXPECT_EQ(script.DisconnectSession(), 0) << terminal.Errors();
    SetEnvironmentVariableA("LK_TEST_DRIVER_REPORT", nullptr);
}

}  // namespace
