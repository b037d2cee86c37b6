// Ping Site in the real web.exe, opened from the network warning's Ping Site button: answers from
// loopback through the system's ICMP library, an unknown host, closing at any moment, and, through
// a scripted ICMP library, replies, losses and "unreachable" answers.
#include <gtest/gtest.h>

#include "net_test_server.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "browser_process.h"
#include "process_counts.h"
#include "temp_dir.h"
#include "window_shot.h"

namespace {

using lktest::BrowserProcess;
using lktest::BrowserRegistry;
using lktest::ThreadsOf;
using lktest::WaitFor;
using lktest::WindowText;

const std::string kGeneral = BrowserRegistry::ProductPath() + "\\General";
const std::string kSettings = BrowserRegistry::AppPath() + "\\Settings";
constexpr int kTimeoutMs = 20000;
// A dialog closed while an echo is out goes without waiting for the echo's 5 s.
constexpr int kCloseLimitMs = 4000;
constexpr int kWarningPing = 1005;
constexpr int kStatusLine = 1004;
constexpr int kAverage = 1005;
constexpr int kLast = 1007;
constexpr int kHostField = 1031;
constexpr int kStart = 1032;

std::string ItemText(HWND dialog, int id) {
    return WindowText(::GetDlgItem(dialog, id));
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t CountLines(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

class Ping : public ::testing::Test {
protected:
    void SetUp() override {
        // Hiding a closed dialog would otherwise take 2 s under Wine, half the time it may take
        // to close.
        lktest::StartProgramsWithoutWindowManager();
        BrowserRegistry::SetInt(kSettings, "Starting Method", 2);
        BrowserRegistry::SetInt(kSettings, "Wizard", 0);
        BrowserRegistry::SetInt(kGeneral, "TipOfTheDay", 0);
    }

    // Runs a copy of the program with a scripted ICMP library of the peers beside it, preferred
    // over the system's copy.
    void UseScriptedIcmp(const char* folder, const std::string& script) {
        const std::string bin = LK_BIN_DIR;
        for (const char* file : {"web.exe", "RESPACK.dll"})
            ASSERT_TRUE(::CopyFileA((bin + "\\" + file).c_str(), (m_temp / file).c_str(), FALSE)) << file;
        const std::string library = std::string(LK_PEER_DIR) + "\\" + folder + "\\icmp.dll";
        ASSERT_TRUE(::CopyFileA(library.c_str(), (m_temp / "icmp.dll").c_str(), FALSE)) << library;
        m_program = m_temp / "web.exe";
        // The prefix is this test's own, so the preference reaches no other program.
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\DllOverrides", 0, nullptr, 0,
                                    KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        constexpr char kNative[] = "native";
        ::RegSetValueExA(key, "icmp", 0, REG_SZ, reinterpret_cast<const BYTE*>(kNative), sizeof kNative);
        ::RegCloseKey(key);
        ::SetEnvironmentVariableA("LK_ICMP_SCRIPT", script.c_str());
    }
    bool Start(const std::string& url) {
        return (m_program.empty() ? m_web.Start(url) : m_web.Start(url, m_program)) && m_web.MainWindow();
    }

    // Fetches a page that cannot be had and presses the warning's Ping Site button; the dialog
    // that comes up is the one with the given title.
    HWND OpenFromWarning(const std::string& url, const std::string& title) {
        if (!Start(url)) return nullptr;
        m_warning = m_web.WaitForDialog("Network Warning", kTimeoutMs);
        if (!m_warning) return nullptr;
        BrowserProcess::PressButton(m_warning, kWarningPing);
        return m_web.WaitForDialog(title, kTimeoutMs);
    }
    std::string RefusedUrl() {
        int port = 0;
        {
            nettest::HttpServer closed([](const std::string&, int) { return nettest::Reply{}; });
            port = closed.Port();
        }
        return "http://127.0.0.1:" + std::to_string(port) + "/";
    }
    // The warning is back on top and answers at once: nothing waits on the ping worker. The check
    // starts once the closed window is gone.
    bool WarningAnswers(HWND closed = nullptr) {
        DWORD_PTR result = 0;
        return WaitFor([&] { return !closed || !::IsWindow(closed); }, kTimeoutMs) &&
               WaitFor([&] { return m_web.FindDialog() == m_warning; }, kTimeoutMs) &&
               ::SendMessageTimeoutA(m_warning, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &result);
    }

    lktest::TempDir m_temp;
    std::string m_program;
    BrowserProcess m_web;
    HWND m_warning = nullptr;
};

TEST_F(Ping, LoopbackAnswersThroughTheSystemLibrary) {
    HWND dialog = OpenFromWarning(RefusedUrl(), "Ping 127.0.0.1");
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(dialog, kHostField)));
    const std::regex time("[0-9]+ ms");
    EXPECT_TRUE(WaitFor([&] { return std::regex_match(ItemText(dialog, kLast), time); }, kTimeoutMs))
        << ItemText(dialog, kLast);
    EXPECT_TRUE(std::regex_match(ItemText(dialog, kAverage), time)) << ItemText(dialog, kAverage);
    // An address is pinged as typed, without a lookup.
    EXPECT_EQ(ItemText(dialog, kStatusLine), "Pinging the address.");
    EXPECT_EQ(WindowText(dialog), "Ping 127.0.0.1");
    int width = 0, height = 0;
    const auto pixels = m_web.Pixels(dialog, width, height);
    lktest::SaveShot("ping_dialog", pixels, width, height);
    BrowserProcess::PressButton(dialog, IDCANCEL);
    EXPECT_TRUE(WarningAnswers(dialog));
    BrowserProcess::PressButton(m_warning, IDCANCEL);
    EXPECT_TRUE(m_web.Close());
}

TEST_F(Ping, UnknownHostIsReportedAndTheDialogStillCloses) {
    UseScriptedIcmp("icmp_script", "r5");
    const std::string log = m_temp / "echoes.txt";
    ::SetEnvironmentVariableA("LK_ICMP_LOG", log.c_str());
    HWND dialog = OpenFromWarning("http://no-such-host.invalid/", "Ping no-such-host.invalid");
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(WaitFor(
        [&] { return ItemText(dialog, kStatusLine) == "The host name was not found. Enter another host."; },
        kTimeoutMs))
        << ItemText(dialog, kStatusLine);
    EXPECT_EQ(ReadText(log), "") << "no echo may go out for a host without an address";
    BrowserProcess::PressButton(dialog, IDCANCEL);
    EXPECT_TRUE(WarningAnswers(dialog));
    BrowserProcess::PressButton(m_warning, IDCANCEL);
    EXPECT_TRUE(m_web.Close());
}

TEST_F(Ping, OnlyTrueRepliesCountTowardsTheAverage) {
    // 20 ms, unreachable, 40 ms, then nothing: an unreachable answer counted as a reply of 0 ms
    // would bring the average down to 20.
    UseScriptedIcmp("icmp_script", "r20,u,r40,l");
    const std::string log = m_temp / "echoes.txt";
    ::SetEnvironmentVariableA("LK_ICMP_LOG", log.c_str());
    HWND dialog = OpenFromWarning(RefusedUrl(), "Ping 127.0.0.1");
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(WaitFor([&] { return ItemText(dialog, kLast) == "20 ms"; }, kTimeoutMs))
        << ItemText(dialog, kLast);
    EXPECT_TRUE(WaitFor([&] { return ItemText(dialog, kLast) == "No reply"; }, kTimeoutMs))
        << ItemText(dialog, kLast);
    EXPECT_EQ(ItemText(dialog, kAverage), "20 ms");
    EXPECT_TRUE(WaitFor([&] { return ItemText(dialog, kLast) == "40 ms"; }, kTimeoutMs))
        << ItemText(dialog, kLast);
    EXPECT_EQ(ItemText(dialog, kAverage), "30 ms");
    EXPECT_TRUE(WaitFor(
        [&] { return ItemText(dialog, kLast) == "No reply" && CountLines(ReadText(log)) >= 5; }, kTimeoutMs));
    EXPECT_EQ(ItemText(dialog, kAverage), "30 ms");
    EXPECT_EQ(ReadText(log).substr(0, 10), "127.0.0.1\n");
    BrowserProcess::PressButton(dialog, IDCANCEL);
    EXPECT_TRUE(WarningAnswers(dialog));
    BrowserProcess::PressButton(m_warning, IDCANCEL);
    EXPECT_TRUE(m_web.Close());
}

// Replies come as fast as the worker sends them, and the dialog goes at a different moment each
// time, by its button or by the window's close box; it must go at once and draw nothing after.
TEST_F(Ping, ClosingAtAnyMomentNeverWaitsOnTheWorker) {
    UseScriptedIcmp("icmp_script", "r0");
    const std::string url = RefusedUrl();
    ASSERT_TRUE(Start(url));
    const struct {
        int delayMs;
        bool closeBox;
    } kMoments[] = {{0, false}, {0, true}, {30, false}, {400, true}, {1100, false}, {2300, true}};
    for (const auto& moment : kMoments) {
        SCOPED_TRACE(std::to_string(moment.delayMs) + (moment.closeBox ? " ms, close box" : " ms, button"));
        m_warning = m_web.WaitForDialog("Network Warning", kTimeoutMs);
        ASSERT_TRUE(m_warning);
        BrowserProcess::PressButton(m_warning, kWarningPing);
        HWND dialog = m_web.WaitForDialog("Ping 127.0.0.1", kTimeoutMs);
        ASSERT_TRUE(dialog);
        ::Sleep(static_cast<DWORD>(moment.delayMs));
        if (moment.closeBox) {
            ::PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        } else {
            BrowserProcess::PressButton(dialog, IDCANCEL);
        }
        EXPECT_TRUE(WaitFor([&] { return !::IsWindow(dialog); }, kCloseLimitMs));
        EXPECT_TRUE(WarningAnswers());
    }
    BrowserProcess::PressButton(m_warning, IDCANCEL);
    EXPECT_TRUE(m_web.Close());
}

// An echo that does not come back until the test lets it: closing while it is out ends the
// dialog without it, and the worker sends no further request once it is over.
TEST_F(Ping, ClosingDuringAnEchoEndsTheWorkerAfterIt) {
    HANDLE release = ::CreateEventA(nullptr, TRUE, FALSE, "lk-icmp-release");
    ASSERT_TRUE(release);
    UseScriptedIcmp("icmp_script", "h");
    const std::string log = m_temp / "echoes.txt";
    ::SetEnvironmentVariableA("LK_ICMP_LOG", log.c_str());
    HWND dialog = OpenFromWarning(RefusedUrl(), "Ping 127.0.0.1");
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(WaitFor([&] { return CountLines(ReadText(log)) == 1; }, kTimeoutMs));
    BrowserProcess::PressButton(dialog, IDCANCEL);
    // The echo is still out: a close that waited for it would not come at all.
    EXPECT_TRUE(WaitFor([&] { return !::IsWindow(dialog); }, kTimeoutMs));
    EXPECT_TRUE(WarningAnswers());
    ::SetEvent(release);
    // A worker that went on would send its next request within its cycle of one second.
    ::Sleep(2000);
    EXPECT_EQ(CountLines(ReadText(log)), 1u);
    ::CloseHandle(release);
    BrowserProcess::PressButton(m_warning, IDCANCEL);
    EXPECT_TRUE(m_web.Close());
}

TEST_F(Ping, WithoutTheEchoFunctionItSaysSoAndOpensNoDialog) {
    UseScriptedIcmp("icmp_partial", "r5");
    ASSERT_TRUE(Start(RefusedUrl()));
    m_warning = m_web.WaitForDialog("Network Warning", kTimeoutMs);
    ASSERT_TRUE(m_warning);
    BrowserProcess::PressButton(m_warning, kWarningPing);
    HWND box = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] {
            box = m_web.FindDialog();
            return box && box != m_warning;
        },
        kTimeoutMs));
    EXPECT_NE(BrowserProcess::DialogText(box).find("ICMP is not available"), std::string::npos)
        << BrowserProcess::DialogText(box);
    BrowserProcess::PressButton(box, IDOK);
    EXPECT_TRUE(WarningAnswers(box));
    EXPECT_EQ(m_web.FindDialog("Ping 127.0.0.1"), nullptr);
    BrowserProcess::PressButton(m_warning, IDCANCEL);
    EXPECT_TRUE(m_web.Close());
}

// Ping Site from the menu: the user types a host and presses Start. A second host while pinging
// starts over with it on the same worker, with the count and the average begun afresh; a name is
// shown by the official name that its lookup gives.
TEST_F(Ping, TypedHostsArePingedAndASecondOneStartsOver) {
    // One reply of 90 ms, then 10 ms for ever: once the second host runs, an average that still
    // counted the first host's reply would stay well above 10 ms.
    UseScriptedIcmp("icmp_script", "r90,r10");
    const std::string log = m_temp / "echoes.txt";
    ::SetEnvironmentVariableA("LK_ICMP_LOG", log.c_str());
    ASSERT_TRUE(Start(""));
    m_web.PostCommand(57701);
    HWND dialog = m_web.WaitForDialog("Ping Site", kTimeoutMs);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(dialog, kHostField)));
    // Start with an empty field does nothing.
    BrowserProcess::PressButton(dialog, kStart);
    m_web.Send(WM_NULL, 0, 0, dialog);
    EXPECT_EQ(WindowText(dialog), "Ping Site");
    EXPECT_EQ(CountLines(ReadText(log)), 0u);

    m_web.Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>("127.0.0.1"), ::GetDlgItem(dialog, kHostField));
    BrowserProcess::PressButton(dialog, kStart);
    EXPECT_TRUE(WaitFor([&] { return ItemText(dialog, kLast) == "90 ms"; }, kTimeoutMs))
        << ItemText(dialog, kLast);
    EXPECT_EQ(WindowText(dialog), "Ping 127.0.0.1");
    EXPECT_EQ(ItemText(dialog, kStatusLine), "Pinging the address.");
    int width = 0, height = 0;
    auto pixels = m_web.Pixels(dialog, width, height);
    lktest::SaveShot("ping_typed_address", pixels, width, height);
    const int threads = ThreadsOf(m_web.ProcessId());

    // The second host is a name in capitals; the lookup answers with its official name.
    m_web.Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>("LOCALHOST"), ::GetDlgItem(dialog, kHostField));
    BrowserProcess::PressButton(dialog, kStart);
    EXPECT_TRUE(
        WaitFor([&] { return ItemText(dialog, kStatusLine) == "Host name found; pinging."; }, kTimeoutMs))
        << ItemText(dialog, kStatusLine);
    EXPECT_EQ(WindowText(dialog), "Ping localhost");
    EXPECT_TRUE(WaitFor([&] { return ItemText(dialog, kLast) == "10 ms"; }, kTimeoutMs))
        << ItemText(dialog, kLast);
    EXPECT_EQ(ItemText(dialog, kAverage), "10 ms");
    EXPECT_EQ(ThreadsOf(m_web.ProcessId()), threads);
    pixels = m_web.Pixels(dialog, width, height);
    lktest::SaveShot("ping_typed_name", pixels, width, height);
    // Both hosts went to loopback, the second one's echoes after the first one's.
    EXPECT_GE(CountLines(ReadText(log)), 2u);
    EXPECT_EQ(ReadText(log).find_first_not_of("127.0.0.1\n"), std::string::npos) << ReadText(log);

    // An unknown host typed next is reported, and a good one after it is pinged again.
    m_web.Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>("no-such-host.invalid"),
               ::GetDlgItem(dialog, kHostField));
    BrowserProcess::PressButton(dialog, kStart);
    EXPECT_TRUE(WaitFor(
        [&] { return ItemText(dialog, kStatusLine) == "The host name was not found. Enter another host."; },
        kTimeoutMs))
        << ItemText(dialog, kStatusLine);
    const size_t echoes = CountLines(ReadText(log));
    m_web.Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>("127.0.0.1"), ::GetDlgItem(dialog, kHostField));
    BrowserProcess::PressButton(dialog, kStart);
    EXPECT_TRUE(WaitFor([&] { return CountLines(ReadText(log)) > echoes; }, kTimeoutMs));
    EXPECT_TRUE(WaitFor([&] { return ItemText(dialog, kStatusLine) == "Pinging the address."; }, kTimeoutMs));
    EXPECT_EQ(ThreadsOf(m_web.ProcessId()), threads);
    BrowserProcess::PressButton(dialog, IDCANCEL);
    EXPECT_TRUE(WaitFor([&] { return !::IsWindow(dialog); }, 3000));
    EXPECT_TRUE(m_web.Close());
}

}  // namespace
