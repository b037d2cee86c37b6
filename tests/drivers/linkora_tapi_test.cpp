// LINKORA.exe with the telephony driver, chosen by the session file's connection device: a split
// session whose port server runs the driver over the scripted telephony library. The library's
// call is one end of a pseudo-terminal pair, taken over by the serial device; the test holds the
// other end and is the far side of the call.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>

#include "linkora_automation.h"
#include "linkora_process.h"
#include "lkutil.h"
#include "peer_library.h"
#include "socat_lines.h"
#include "temp_dir.h"

namespace {

using lktest::WaitUntil;

void PutText(SF_CONTEXT settings, uint16_t item, const std::string& text) {
    ASSERT_EQ(sfPutItem(settings, item, static_cast<uint32_t>(text.size() + 1), text.c_str()), SFC_OK);
}

// The session file of a telephony session: the device the connection manager binds the driver
// by, the line and the number, and the serial device that carries the call's data.
void WriteTapiSession(const std::string& file, const std::string& serial_device) {
    SF_CONTEXT settings = nullptr;
    ASSERT_EQ(sfInitialize(0, 0, file.c_str(), &settings), SFC_OK);
    PutText(settings, 833, "LKXWTAPI");  // the driver module
    PutText(settings, 832, "T4097");     // its device: the scripted line, permanent id 0x1001
    const uint32_t line = 0x1001;
    ASSERT_EQ(sfPutItem(settings, 4245, sizeof line, &line), SFC_OK);
    PutText(settings, 784, "555-0100");
    PutText(settings, 4096, serial_device);
    // A port of its own that does not exist: the call's data can only come through its handle.
    PutText(settings, 26, "COM9");
    sfRelease(settings);
}

// Collects what the far end of the line receives.
std::string ReadFor(HANDLE line, const std::string& wanted) {
    std::string got;
    WaitUntil([&] {
        char buffer[256];
        DWORD n = 0;
        if (ReadFile(line, buffer, sizeof buffer, &n, nullptr)) got.append(buffer, n);
        return got.find(wanted) != std::string::npos;
    });
    return got;
}

// What a line of the terminal's connect window says.
std::string WindowText(int item) {
    const HWND window = FindWindowA("TapiConnectDialog", nullptr);
    char text[256] = {};
    if (window) GetDlgItemTextA(window, item, text, sizeof text);
    return text;
}

// What the terminal's connect window says, when it has said anything.
std::string WindowStatus() {
    if (!FindWindowA("TapiConnectDialog", nullptr)) return "no connect window";
    return "connect window: " + WindowText(30760);
}

TEST(LinkoraTapi, SessionFileSelectsTheTelephonyDriverForASplitSession) {
    ASSERT_TRUE(lktest::PreferPeerLibrary("tapi32"));
    lktest::PtyPair pty("lktapil", 90);
    HANDLE far_end = lktest::PtyPair::OpenPort(pty.FarPort(), {MAXDWORD, MAXDWORD, 100, 0, 0});
    ASSERT_NE(far_end, INVALID_HANDLE_VALUE);
    // The port server's telephony library opens this for the call.
    ASSERT_TRUE(SetEnvironmentVariableA("LK_TAPI_COMM_PORT", ("\\\\.\\" + pty.NearPort()).c_str()));
    lktest::Installation copy{"LINKORA.exe",  "LKUTIL.dll", "LKXWTAPI.dll", "LKCWSER.dll",
                              "lkmutili.dll", "LKSF.dll",   "LK_AUTO.dll"};
    ASSERT_TRUE(copy.Ok());
    ASSERT_TRUE(CopyFileA((std::string(LK_PEER_DIR) + "\\TAPI32.dll").c_str(),
                          (copy.Dir() / "TAPI32.dll").c_str(), FALSE));
    const std::string file = copy.Dir() / "phone.lks";
    WriteTapiSession(file, copy.Dir() / "LKCWSER.dll");

    lktest::Terminal terminal(copy.Program(), "\"" + file + "\" --split");
    ASSERT_TRUE(terminal.Started());
    ASSERT_TRUE(terminal.WaitForErrors("connected")) << terminal.Errors() << WindowStatus();
    EXPECT_NE(terminal.Errors().find("connecting to 555-0100"), std::string::npos) << terminal.Errors();
    // The terminal's window counted the attempt that the port server's side made.
    EXPECT_EQ(WindowText(30753), "1 of 20");

    // Both ways through the call's handle.
    terminal.Type("typed at the terminal\r");
    EXPECT_NE(ReadFor(far_end, "typed at the terminal").find("typed at the terminal"), std::string::npos);
    DWORD put = 0;
    const char kFromFar[] = "hello from the far line\r\n";
    ASSERT_TRUE(WriteFile(far_end, kFromFar, sizeof kFromFar - 1, &put, nullptr));
    EXPECT_TRUE(terminal.WaitForOutput("hello from the far line")) << terminal.Output();

    // A script ends the call; the terminal then ends as a session that was connected.
    lktest::Automation script(copy);
    ASSERT_TRUE(script.Ok());
    EXPECT_EQ(script.DisconnectSession(), 0);
    EXPECT_TRUE(terminal.WaitForErrors("the connection has ended")) << terminal.Errors();
    EXPECT_EQ(terminal.ExitCode(), 0) << terminal.Errors();
    // The port server gave the call's handle back with the line.
    HANDLE again = CreateFileA(("\\\\.\\" + pty.NearPort()).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    if (again != INVALID_HANDLE_VALUE) CloseHandle(again);
    CloseHandle(far_end);
}

}  // namespace
