// LINKORA.exe with a modem: the serial device library on one end of a pseudo-terminal pair (made
// by socat), the scripted modem on the other, the port in the port server and the connect window
// and the Telephone Number dialog in the terminal's own process.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include "linkora_automation.h"
#include "linkora_process.h"
#include "lkmutili_telephony.h"
#include "lkutil.h"
#include "scripted_modem.h"
#include "socat_lines.h"
#include "screen_shot.h"

namespace {

using lktest::WaitUntil;

// Runs LINKORA.exe in split mode on one end of a pseudo-terminal pair and plays the modem on the
// other. The tests first store a modem's settings here, then create a SplitModemSession, which
// opens the far end, starts a LineModem thread on it and launches the program on the near end. The
// modem answers commands from its script, and a test adds unprompted text such as RING or CONNECT
// with Say. Results are read from the recorded commands, the program's windows and its output.
void ConfigureModem() {
    CModemData modem;
    modem.Name = "Scripted 14400";
    modem.ModemTag = "91234567";
    modem.ComPort = "COM3";
    modem.SetDevType(kModemDeviceSerial);
    modem.SpeakerMode = 1;
    modem.SpeakerVolume = 1;
    modem.Data.Capable = 1;
    modem.Data.InitString1 = "Z";
    duSetModemCount(1);
    duWriteModem(0, &modem);
}

// The scripted modem on the far end of the line, on a thread of its own.
class LineModem {
public:
    // replies: a command's start and the modem's answer to it, before its usual ones.
    explicit LineModem(HANDLE line, std::vector<std::pair<std::string, std::string>> replies = {})
        : m_line(line) {
        // Each pair becomes a rule that answers commands with the given start and passes on the
        // others by returning no value. With {"ATD", "\r\nBUSY\r\n"}, ATDT111 is answered BUSY
        // while ATZ falls through. The lambda captures copies, as it outlives the parameter.
        for (auto& [start, text] : replies)
            m_script.rules.push_back(
                [start, text](const std::string& command) -> std::optional<lktest::ModemReply> {
                    if (command.rfind(start, 0) != 0) return std::nullopt;
                    return lktest::ModemReply{text, std::nullopt};
                });
        // Started only once the rules are complete, because Run uses the script from its own
        // thread.
        m_thread = std::thread([this] { Run(); });
    }
    // Run notices the flag after its current read, which the line's timeout ends. The handle has
    // to stay open until the join, so it is closed by its owner and not here.
    ~LineModem() {
        m_stop = true;
        m_thread.join();
    }
    void Say(const std::string& text) {
        DWORD written = 0;
        WriteFile(m_line, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
    // Returns a copy made under the lock, since the modem's thread goes on recording commands
    // meanwhile.
    std::vector<std::string> Commands(std::string_view start = "") {
        std::lock_guard lock(m_mutex);
        return m_script.Commands(start);
    }
    std::string Received() {
        std::lock_guard lock(m_mutex);
        return m_received;
    }

private:
    void Run() {
        char buffer[512];
        while (!m_stop) {
            DWORD got = 0;
            // A read that times out delivers zero bytes; going round again is what lets the loop
            // see m_stop on a quiet line.
            if (!ReadFile(m_line, buffer, sizeof buffer, &got, nullptr) || got == 0) continue;
            std::vector<lktest::ModemReply> replies;
            {
                std::lock_guard lock(m_mutex);
                m_received.append(buffer, got);
                replies = m_script.Take(std::string_view(buffer, got));
            }
            // Sent after the lock is released, so a slow write does not hold up a test that asks
            // for the commands.
            for (const auto& reply : replies) Say(reply.text);
        }
    }
    HANDLE m_line;
    std::mutex m_mutex;
    lktest::ModemScript m_script;
    std::string m_received;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The buffer starts zeroed, so a missing window or control reads as empty text; this lets failure
// messages call it with a null window.
std::string ItemText(HWND window, int id) {
    char text[256] = {};
    GetDlgItemTextA(window, id, text, sizeof text);
    return text;
}

const std::initializer_list<const char*> kFiles = {"LINKORA.exe",  "LKUTIL.dll", "LKXWSTD.dll", "LKCWSER.dll",
                                                   "lkmutili.dll", "LKSF.dll",   "LK_AUTO.dll"};

// A split session of LINKORA.exe on the near end of the line, the scripted modem on the far end.
// arguments: what comes before and after "--split --port NAME" on the command line.
class SplitModemSession {
public:
    // The timeouts make a read return at once with whatever has arrived, or wait at most 100 ms
    // for the first byte. The initialisers run in the order in which the members are declared,
    // whatever the order written here.
    SplitModemSession(const std::string& before, const std::string& after,
                      std::vector<std::pair<std::string, std::string>> replies = {})
        : m_line(lktest::PtyPair::OpenPort(m_pty.FarPort(), {MAXDWORD, MAXDWORD, 100, 0, 0})),
          modem(m_line.handle, std::move(replies)),
          terminal(m_copy.Program(), before + "--split --port " + m_pty.NearPort() + " " + after) {}
    bool Started() const {
        return m_line.handle != INVALID_HANDLE_VALUE && m_copy.Ok() && terminal.Started();
    }
    const lktest::Installation& Copy() const { return m_copy; }

private:
    // The test's end of the line, closed once the modem on it has stopped.
    struct Line {
        explicit Line(HANDLE h) : handle(h) {}
        ~Line() {
            if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
        }
        HANDLE handle;
    };
    // Declared first because the line and the command line both need its port names. Destruction
    // runs the other way: the terminal goes first, then the modem's thread, the copy, the line's
    // handle and finally the pair itself.
    lktest::PtyPair m_pty{"lkmodem", 60};
    Line m_line;
    lktest::Installation m_copy{kFiles};

public:
    // Placed below the private members on purpose: the modem needs the open line, and it must be
    // listening before the terminal is launched.
    LineModem modem;
    lktest::Terminal terminal;
};

TEST(LinkoraModem, DialsThroughTheSerialDeviceWithTheConnectWindowInTheTerminal) {
    ConfigureModem();
    SplitModemSession session("", "--dial 555-1234");
    ASSERT_TRUE(session.Started());
    auto& modem = session.modem;
    auto& terminal = session.terminal;

    // The modem keeps the dial waiting while the window is looked at.
    ASSERT_TRUE(WaitUntil([&] { return !modem.Commands("ATD").empty(); })) << terminal.Errors();
    // ATZ comes from the "Z" in InitString1. M1 and L1 are the configured speaker mode and volume,
    // and S0=0 turns automatic answering off for a dialled call. The number loses its hyphen on
    // the way, from 555-1234 to ATDT5551234.
    EXPECT_EQ(modem.Commands(), (std::vector<std::string>{"ATZ", "ATM1L1S0=0", "ATDT5551234"}));
    HWND window = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] {
            // The window can exist before its fields are filled, so the wait also asks for the
            // attempt counter.
            window = FindWindowA("ConnectDialog", nullptr);
            return window && IsWindowVisible(window) && ItemText(window, 30252) == "1 of 20";
        },
        10))
        << window << " " << (window ? IsWindowVisible(window) : -1) << " '" << ItemText(window, 30252)
        << "' '" << ItemText(window, 30259) << "' '" << ItemText(window, 30256) << "'\n"
        << terminal.Errors();
    // Prefix and suffix (none here) stand around the number, and the line ends with a blank.
    EXPECT_EQ(ItemText(window, 30256), " 555-1234  ");
    EXPECT_EQ(ItemText(window, 30255), "Scripted 14400");
    EXPECT_EQ(ItemText(window, 30259), "Dialing");
    // Gives the window time to paint before its picture is taken.
    Sleep(300);
    lktest::SaveScreenShot(window, "modem_connect_window");

    modem.Say("\r\nCONNECT 14400\r\n");
    ASSERT_TRUE(terminal.WaitForErrors("connected")) << terminal.Errors();
    EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(window); }, 10));

    // From CONNECT on the line carries data, so text is now sent once in each direction.
    modem.Say("hello from the far end\r\n");
    EXPECT_TRUE(terminal.WaitForOutput("hello from the far end")) << terminal.Output();
    terminal.Type("typed at the terminal\r");
    EXPECT_TRUE(
        WaitUntil([&] { return modem.Received().find("typed at the terminal") != std::string::npos; }));
}

TEST(LinkoraModem, AsksForTheNumberWhenNoneIsGiven) {
    ConfigureModem();
    SplitModemSession session("", "--dial \"\"");
    ASSERT_TRUE(session.Started());
    auto& modem = session.modem;
    auto& terminal = session.terminal;
    HWND dialog = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        // #32770 is the window class that Windows gives to its dialogs, so the caption is needed
        // to tell this one apart.
        dialog = FindWindowA("#32770", "Telephone Number");
        return dialog && IsWindowVisible(dialog);
    })) << terminal.Errors();
    Sleep(300);
    lktest::SaveScreenShot(dialog, "modem_number_dialog_split");
    SetDlgItemTextA(dialog, 30262, "555-9876");
    // Acts as a press of the OK button. It is posted and not sent, so the test does not wait for
    // the other process to handle it.
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitUntil([&] { return !modem.Commands("ATD").empty(); })) << terminal.Errors();
    EXPECT_EQ(modem.Commands("ATD"), (std::vector<std::string>{"ATDT5559876"}));
}

// Treats a hidden dialog like a missing one, so the result can serve directly as a wait condition.
HWND VisibleDialog(const char* caption) {
    const HWND dialog = FindWindowA("#32770", caption);
    return dialog && IsWindowVisible(dialog) ? dialog : nullptr;
}

TEST(LinkoraModem, WaitsForTheCallBackWithItsDialogInTheTerminalUntilTheCallComes) {
    ConfigureModem();
    // Created before the session and so removed after it, which keeps the settings file in place
    // while the program runs.
    lktest::TempDir dir;
    const std::string file = dir / "callback.lks";
    {
        SF_CONTEXT settings = nullptr;
        ASSERT_EQ(sfInitialize(0, 0, file.c_str(), &settings), SFC_OK);
        // The items are 16-bit words with the low byte first, so {2, 0} stands for 2.
        const uint8_t on[2] = {1, 0}, two[2] = {2, 0};
        ASSERT_EQ(sfPutItem(settings, 792, sizeof on, on), SFC_OK);    // wait for a call back
        ASSERT_EQ(sfPutItem(settings, 793, sizeof two, two), SFC_OK);  // after two rings
        // The file is written and let go before the program is started on it.
        sfRelease(settings);
    }
    SplitModemSession session("\"" + file + "\" ", "--dial 555-1234");
    ASSERT_TRUE(session.Started());
    auto& modem = session.modem;
    auto& terminal = session.terminal;
    ASSERT_TRUE(WaitUntil([&] { return !modem.Commands("ATD").empty(); })) << terminal.Errors();
    modem.Say("\r\nCONNECT 14400\r\n");
    ASSERT_TRUE(terminal.WaitForErrors("connected")) << terminal.Errors();

    // The call is ended from the terminal's side; the modem then waits for the call back.
    lktest::Automation script(session.Copy());
    ASSERT_TRUE(script.Ok());
    EXPECT_EQ(script.DisconnectSession(), 0);
    HWND dialog = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (dialog = VisibleDialog("Callback")) != nullptr; }))
        << terminal.Errors();
    // It belongs to the terminal's process, which has the connect window, not to the port server.
    DWORD owner = 0, terminal_process = 0;
    GetWindowThreadProcessId(dialog, &owner);
    GetWindowThreadProcessId(FindWindowA("ConnectDialog", nullptr), &terminal_process);
    EXPECT_EQ(owner, terminal_process);
    // The prefix matches both set-up commands: the one with S0=0 sent before dialling and the one
    // sent for the call back. The second must carry the ring count from the settings, S0=2.
    ASSERT_TRUE(WaitUntil([&] { return modem.Commands("ATM1L1S0=").size() == 2; })) << terminal.Errors();
    EXPECT_EQ(modem.Commands("ATM1L1S0=").back(), "ATM1L1S0=2");
    EXPECT_TRUE(terminal.Errors().find("waiting for the call back") != std::string::npos)
        << terminal.Errors();
    Sleep(300);
    lktest::SaveScreenShot(dialog, "modem_callback_dialog_split");

    // What a modem set to S0=2 reports when it picks up by itself: two rings and then the
    // connection.
    modem.Say("\r\nRING\r\n\r\nRING\r\n\r\nCONNECT 14400\r\n");
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(dialog); })) << terminal.Errors();
    const std::string errors = terminal.Errors();
    // The first call has left its own "connected" in the text, so the search goes on behind it to
    // find the one from the call back.
    const size_t first = errors.find("connected");
    EXPECT_NE(errors.find("connected", first + 1), std::string::npos) << errors;
    modem.Say("called back\r\n");
    EXPECT_TRUE(terminal.WaitForOutput("called back")) << terminal.Output();
}

// A session file with the driver's items as 16-bit words.
void WriteSessionWords(const std::string& file, std::initializer_list<std::pair<uint16_t, uint16_t>> words) {
    SF_CONTEXT settings = nullptr;
    ASSERT_EQ(sfInitialize(0, 0, file.c_str(), &settings), SFC_OK);
    for (const auto& [item, value] : words) {
        // Splits the word with its low byte first: 3 becomes {3, 0} and 0x0123 would become {0x23,
        // 0x01}.
        const uint8_t bytes[2] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
        ASSERT_EQ(sfPutItem(settings, item, sizeof bytes, bytes), SFC_OK);
    }
    sfRelease(settings);
}

TEST(LinkoraModem, TriesTwoBusyNumbersInTurnAndShowsTheFailureInTheConnectWindow) {
    ConfigureModem();
    lktest::TempDir dir;
    const std::string file = dir / "busy.lks";
    WriteSessionWords(file, {{785, 3}, {787, 3}});  // three attempts, the next one at once
    // The byte 0xFF separates the two numbers. The literal is broken after it because a hex escape
    // takes in every hex digit that follows, and the 222 would become part of it.
    SplitModemSession session("\"" + file + "\" ",
                              "--dial \"111\xFF"
                              "222\"",
                              {{"ATD", "\r\nBUSY\r\n"}});
    ASSERT_TRUE(session.Started());
    auto& modem = session.modem;
    auto& terminal = session.terminal;
    HWND window = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        window = FindWindowA("ConnectDialog", nullptr);
        return window && ItemText(window, 30259) == "Failed to connect.  Select Cancel or Dial Now.";
    })) << terminal.Errors();
    // Three attempts over two numbers start again at the first: 111, 222, 111.
    EXPECT_EQ(modem.Commands("ATD"), (std::vector<std::string>{"ATDT111", "ATDT222", "ATDT111"}));
    EXPECT_EQ(ItemText(window, 30252), "3 of 3");
    EXPECT_EQ(terminal.ExitCode(), 1);
    EXPECT_NE(terminal.Errors().find("no connection could be made"), std::string::npos) << terminal.Errors();
}

TEST(LinkoraModem, AnswersAfterTwoRingsAndOnlyConnectConnects) {
    ConfigureModem();
    lktest::TempDir dir;
    const std::string file = dir / "answer.lks";
    WriteSessionWords(file, {{793, 2}});
    SplitModemSession session("\"" + file + "\" ", "--answer");
    ASSERT_TRUE(session.Started());
    auto& modem = session.modem;
    auto& terminal = session.terminal;
    // Answering takes only the two set-up commands, with S0=2 from item 793 and no ATD after them.
    ASSERT_TRUE(WaitUntil([&] { return modem.Commands().size() == 2; })) << terminal.Errors();
    EXPECT_EQ(modem.Commands(), (std::vector<std::string>{"ATZ", "ATM1L1S0=2"}));
    EXPECT_TRUE(terminal.WaitForErrors("waiting for a call")) << terminal.Errors();
    modem.Say("\r\nRING\r\n\r\nRING\r\n\r\nNO CARRIER\r\n");
    // The absence of a message cannot be waited for, so a fixed second gives a wrong "connected"
    // time to appear after the rings and NO CARRIER.
    Sleep(1000);
    EXPECT_EQ(terminal.Errors().find("connected"), std::string::npos) << terminal.Errors();
    // The answer never shows the connect window.
    const HWND window = FindWindowA("ConnectDialog", nullptr);
    // The window must exist but stay hidden, so a failed search does not pass for a hidden window.
    EXPECT_TRUE(window && !IsWindowVisible(window));
    // The call that was lost has not ended the wait: the same session still accepts the next
    // connection.
    modem.Say("\r\nCONNECT 14400\r\n");
    EXPECT_TRUE(terminal.WaitForErrors("connected")) << terminal.Errors();
}

}  // namespace
