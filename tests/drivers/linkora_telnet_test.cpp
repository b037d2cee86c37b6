// LINKORA.exe end to end on loopback: the run time, the Telnet driver and the network device
// against the system's Telnet server (inetutils-telnetd behind socat) and its Telnet client.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <mutex>
#include <string>
#include <thread>

#include "linkora_process.h"
#include "loopback_peer.h"
#include "process_start.h"
#include "temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kLimit = std::chrono::seconds(30);
using lktest::Installation;
using lktest::Terminal;
using lktest::UnixPath;
constexpr int kServerLifeSeconds = 90;

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The Telnet server on a loopback port of its own; it serves every connection with a shell and
// ends by itself after a while.
class TelnetServer {
public:
    TelnetServer() : m_port(lktest::FreeLoopbackPort()) {
        m_started =
            lktest::StartDetached("/usr/bin/timeout " + std::to_string(kServerLifeSeconds) +
                                  " /usr/bin/socat TCP-LISTEN:" + std::to_string(m_port) +
                                  ",bind=127.0.0.1,reuseaddr,fork \"EXEC:/usr/sbin/telnetd -h -E /bin/sh\"");
        // Ready once it takes connections.
        const auto limit = Clock::now() + kLimit;
        while (m_started && Clock::now() < limit && !Accepting()) Sleep(50);
    }
    uint16_t Port() const { return m_port; }
    bool Started() const { return m_started; }

private:
    bool Accepting() const {
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(m_port);
        const bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        closesocket(s);
        return ok;
    }
    uint16_t m_port;
    bool m_started = false;
};

// In one process, and with the port in a second one.
class LinkoraTelnetModes : public ::testing::TestWithParam<const char*> {};
INSTANTIATE_TEST_SUITE_P(Modes, LinkoraTelnetModes, ::testing::Values("", "--split "));

TEST_P(LinkoraTelnetModes, RunsAShellCommandAndTheServerLearnsTheTerminalType) {
    TelnetServer server;
    ASSERT_TRUE(server.Started());
    Installation copy;
    ASSERT_TRUE(copy.Ok());
    const bool split = std::string(GetParam()).size() > 0;
    Terminal terminal(copy.Program(),
                      GetParam() + std::string("--telnet 127.0.0.1:") + std::to_string(server.Port()));
    ASSERT_TRUE(terminal.Started());
    ASSERT_TRUE(terminal.WaitForErrors("connected")) << terminal.Errors();
    // The user sees where the call goes.
    EXPECT_NE(terminal.Errors().find("connecting to 127.0.0.1:" + std::to_string(server.Port())),
              std::string::npos)
        << terminal.Errors();
    // Only a client of the port server hears that its connect request was taken.
    EXPECT_EQ(terminal.Errors().find("the port server took the connect") != std::string::npos, split)
        << terminal.Errors();
    // The end of the input does not hang up: the command is typed after it.
    terminal.Type("echo term=$TERM; echo $((6*7))-done\r");
    ASSERT_TRUE(terminal.WaitForOutput("42-done")) << terminal.Output();
    EXPECT_NE(Lower(terminal.Output()).find("term=dec-vt100"), std::string::npos) << terminal.Output();
    terminal.Type("exit\r");
    EXPECT_EQ(terminal.ExitCode(), 0) << terminal.Errors();
    EXPECT_NE(terminal.Errors().find("the connection has ended"), std::string::npos);
}

TEST(LinkoraTelnet, EndOfInputDoesNotHangUp) {
    TelnetServer server;
    Installation copy;
    ASSERT_TRUE(copy.Ok());
    Terminal terminal(copy.Program(), "--telnet 127.0.0.1:" + std::to_string(server.Port()));
    terminal.Type("sleep 1; echo still-$((1+1))\r");
    terminal.CloseInput();
    EXPECT_TRUE(terminal.WaitForOutput("still-2")) << terminal.Output() << terminal.Errors();
}

TEST_P(LinkoraTelnetModes, FailuresEndWithAMessageAndACode) {
    Installation copy;
    ASSERT_TRUE(copy.Ok());
    const struct {
        std::string destination;
        const char* message;
    } cases[] = {
        {"127.0.0.1:" + std::to_string(lktest::FreeLoopbackPort()), "refused"},
        {"no-such-host.invalid:23", "could not be resolved"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.destination);
        Terminal terminal(copy.Program(), GetParam() + std::string("--telnet ") + c.destination);
        EXPECT_EQ(terminal.ExitCode(), 1);
        EXPECT_NE(terminal.Errors().find(c.message), std::string::npos) << terminal.Errors();
    }
    Terminal usage(copy.Program(), "--telnet");
    EXPECT_EQ(usage.ExitCode(), 2);
    EXPECT_NE(usage.Errors().find("usage:"), std::string::npos);
}

TEST_P(LinkoraTelnetModes, AnswersACallFromTheTelnetClient) {
    Installation copy;
    ASSERT_TRUE(copy.Ok());
    const uint16_t port = lktest::FreeLoopbackPort();
    Terminal terminal(copy.Program(),
                      GetParam() + std::string("--answer --telnet 127.0.0.1:") + std::to_string(port));
    ASSERT_TRUE(terminal.WaitForErrors("waiting for a call at 127.0.0.1:" + std::to_string(port)))
        << terminal.Errors();
    const std::string heard = UnixPath(copy.Dir() / "heard.txt");
    ASSERT_FALSE(heard.empty());
    // The client types one line, listens a while and hangs up.
    ASSERT_TRUE(lktest::StartDetached(
        "/bin/sh -c \"(sleep 2; echo hello-from-the-client; sleep 4) | /usr/bin/inetutils-telnet "
        "127.0.0.1 " +
        std::to_string(port) + " > " + heard + " 2>&1\""));
    ASSERT_TRUE(terminal.WaitForErrors("connected")) << terminal.Errors();
    terminal.Type("hello-from-the-session\r\n");
    EXPECT_TRUE(terminal.WaitForOutput("hello-from-the-client")) << terminal.Output();
    EXPECT_EQ(terminal.ExitCode(), 0) << terminal.Errors();
    const auto bytes = lktest::ReadFileBytes(copy.Dir() / "heard.txt");
    const std::string client(bytes.begin(), bytes.end());
    EXPECT_NE(client.find("hello-from-the-session"), std::string::npos) << client;
}

// A script program drives the same session through the automation library: it starts the
// terminal, connects it, types a line and waits for the answer.
TEST(LinkoraTelnet, AScriptConnectsTypesAndWaitsForTheAnswer) {
    TelnetServer server;
    ASSERT_TRUE(server.Started());
    Installation copy;
    ASSERT_TRUE(copy.Ok());
    const HMODULE automation = LoadLibraryA((copy.Dir() / "LK_AUTO.dll").c_str());
    ASSERT_NE(automation, nullptr);
    using Initialize = int32_t(__stdcall*)(HWND, HINSTANCE, int16_t, const char*);
    using Terminate = int16_t(__stdcall*)(int32_t, int16_t);
    using WithText = int16_t(__stdcall*)(int32_t, int16_t, const char*);
    using WaitFor = int16_t(__stdcall*)(int32_t, int16_t, const char*, int32_t);
    const auto initialize = reinterpret_cast<Initialize>(GetProcAddress(automation, "ZRINITIALIZE"));
    const auto terminate = reinterpret_cast<Terminate>(GetProcAddress(automation, "ZRTERMINATE"));
    const auto connect = reinterpret_cast<WithText>(GetProcAddress(automation, "ZRCONNECTANDDIAL"));
    const auto type = reinterpret_cast<WithText>(GetProcAddress(automation, "ZRTYPETEXT"));
    const auto wait = reinterpret_cast<WaitFor>(GetProcAddress(automation, "ZRWAITFORSTRING"));
    ASSERT_TRUE(initialize && terminate && connect && type && wait);

    const int32_t h = initialize(nullptr, GetModuleHandleA(nullptr), 0, "script.exe");
    ASSERT_GT(h, 0);
    const HWND window = FindWindowA("LinkoraTerminalClass", nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(connect(h, 1, ("127.0.0.1:" + std::to_string(server.Port())).c_str()), 0);
    // Typing is refused until the connection is up.
    const auto limit = Clock::now() + kLimit;
    int16_t typed = -1;
    while (typed != 0 && Clock::now() < limit) {
        typed = type(h, 0, "sleep 1; echo answer-$((6*7))\r");
        if (typed != 0) Sleep(100);
    }
    ASSERT_EQ(typed, 0);
    EXPECT_EQ(wait(h, 1, "answer-42", 10000), 1);
    EXPECT_EQ(terminate(h, 0), 0);

    lktest::CloseProgramWindow(window);
    FreeLibrary(automation);
}

}  // namespace
