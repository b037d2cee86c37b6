// The data loop through LKUTIL: holds and controls, the remote-input chain, the put-back stack,
// translation, the pump's receive and send paths, the output queue and upload progress, and the
// session items.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "loop_host.h"
#include "temp_dir.h"

namespace {

using looptest::LoopHost;

constexpr int kCr = 13;

// A translation file: receive drops 'A' and maps 'b' to 'B'; send drops 'x'.
std::vector<uint8_t> TranslationFile() {
    std::vector<uint8_t> file(32, 0);
    std::memcpy(file.data(), "LKT TF Ver. 1.0 \r\n\x1A", 19);
    const auto entry = [&file](int v) {
        file.push_back(static_cast<uint8_t>(v));
        file.push_back(static_cast<uint8_t>(v >> 8));
    };
    for (int i = 0; i < 256; ++i) entry(i == 'A' ? -1 : i == 'b' ? 'B' : i);
    for (int i = 0; i < 256; ++i) entry(i == 'x' ? -1 : i);
    return file;
}

// ---------------------------------------------------------------------------------------------
// Holds, controls, chain and put-back

TEST(LoopHandle, CountedReceiveHoldFollowsTheCountAndTheOverride) {
    LoopHost host;
    CLOOP_HANDLE* loop = host.loop;
    host.Connect();
    CLoopRcvControl(loop, 1, CLOOP_RCV_COUNTED);
    CLoopRcvControl(loop, 1, CLOOP_RCV_COUNTED);
    CLoopRcvControl(loop, 0, CLOOP_RCV_COUNTED);
    host.Arrive("a");
    // Held: nothing is received while the count is positive.
    EXPECT_FALSE(host.RunUntil([&] { return !host.shown.empty(); }, 300));
    CLoopOverrideControl(loop, 1);  // lifted while the count stays
    EXPECT_TRUE(host.RunUntil([&] { return host.shown == "a"; }));
    CLoopRcvControl(loop, 1, CLOOP_RCV_COUNTED);  // count 2, still lifted
    host.Arrive("b");
    EXPECT_TRUE(host.RunUntil([&] { return host.shown == "ab"; }));
    CLoopOverrideControl(loop, 0);  // the hold is back
    host.Arrive("c");
    EXPECT_FALSE(host.RunUntil([&] { return host.shown.size() > 2; }, 300));
    for (int i = 0; i < 3; ++i) CLoopRcvControl(loop, 0, CLOOP_RCV_COUNTED);  // the third keeps 0
    CLoopRcvControl(loop, 0, CLOOP_RCV_EVENT);
    EXPECT_TRUE(host.RunUntil([&] { return host.shown == "abc"; }));
    CLoopRcvControl(loop, 1, CLOOP_RCV_COUNTED);  // one hold from a count of 0 holds again
    host.Arrive("d");
    EXPECT_FALSE(host.RunUntil([&] { return host.shown.size() > 3; }, 300));
}

TEST(LoopHandle, LinkedHoldFlagIsIgnoredWithoutAServerLink) {
    LoopHost host;
    host.Connect();
    CLoopRcvControl(host.loop, 1, CLOOP_RCV_LINKED_HOLD);
    host.Arrive("z");
    EXPECT_TRUE(host.RunUntil([&] { return host.shown == "z"; }));
}

TEST(LoopHandle, PutBackIsLastInFirstOutAndKeepsTen) {
    LoopHost host;
    for (int16_t c = 1; c <= 11; ++c) cloopPutback(host.loop, c);
    for (int16_t c = 11; c >= 2; --c) EXPECT_EQ(cloopGetPutback(host.loop), c);
    EXPECT_EQ(cloopGetPutback(host.loop), -1);  // the first one pushed was lost
}

struct ChainProbe {
    std::string* seen;
    char name;
    int16_t answer;  // -2: pass the character on
    RMT_INPUT_NODE** unregister = nullptr;
};

int16_t LKAPI ChainCallback(int16_t c, uintptr_t user) {
    auto* probe = reinterpret_cast<ChainProbe*>(user);
    *probe->seen += probe->name;
    if (probe->unregister && *probe->unregister) {
        CLoopUnregisterRmtInputChain(*probe->unregister);
        *probe->unregister = nullptr;
    }
    return probe->answer == -2 ? c : probe->answer;
}

TEST(LoopHandle, RemoteInputChainRunsInOrderAndSwallowsOnMinusOne) {
    LoopHost host;
    host.Connect();
    std::string seen;
    RMT_INPUT_NODE* second = nullptr;
    ChainProbe front{&seen, 'f', -2}, end{&seen, 'e', -2}, swallow{&seen, 's', -1, &second};
    CLoopRegisterRmtInputChain(host.loop, ChainCallback, reinterpret_cast<uintptr_t>(&end), RMT_INPUT_END);
    RMT_INPUT_NODE* swallower = CLoopRegisterRmtInputChain(
        host.loop, ChainCallback, reinterpret_cast<uintptr_t>(&swallow), RMT_INPUT_FRONT);
    second = CLoopRegisterRmtInputChain(host.loop, ChainCallback, reinterpret_cast<uintptr_t>(&front),
                                        RMT_INPUT_END);
    // Chain: swallow, end, front. The first callback removes the last one and swallows.
    host.Arrive("1");
    EXPECT_FALSE(host.RunUntil([&] { return !host.shown.empty(); }, 300));
    EXPECT_EQ(seen, "s");
    CLoopUnregisterRmtInputChain(swallower);
    host.Arrive("2");
    EXPECT_TRUE(host.RunUntil([&] { return host.shown == "2"; }));
    EXPECT_EQ(seen, "se");
}

TEST(LoopHandle, RemoteInputCallbackThatHoldsEndsTheBatch) {
    LoopHost host;
    host.Connect();
    static CLOOP_HANDLE* held;
    held = host.loop;
    CLoopRegisterRmtInputChain(
        host.loop,
        [](int16_t c, uintptr_t) -> int16_t {
            if (c == '!') CLoopRcvControl(held, 1, 0x0100);
            return c;
        },
        0, RMT_INPUT_FRONT);
    host.Arrive("a!bc");
    EXPECT_FALSE(host.RunUntil([&] { return host.shown.size() > 2; }, 300));
    EXPECT_EQ(host.shown, "a!");
    EXPECT_GT(host.flushes, 0);
    CLoopRcvControl(host.loop, 0, 0x0100);
    CLoopRcvControl(host.loop, 0, CLOOP_RCV_EVENT);
    EXPECT_TRUE(host.RunUntil([&] { return host.shown == "a!bc"; }));
}

// ---------------------------------------------------------------------------------------------
// The pump

TEST(LoopPump, LineWaitSendsTheNextLineOnlyAfterTheWaitChar) {
    LoopHost host;
    host.Connect();
    ASSERT_EQ(CLoopGetLineWait(host.loop), 1);  // on by default
    ASSERT_EQ(CLoopSend(host.loop, "AB\rCD\r", 6, 0), 1);
    EXPECT_FALSE(host.RunUntil([&] { return host.sent.size() > 3; }, 400));
    EXPECT_EQ(host.sent, "AB\r");
    host.Arrive("ok\r");
    EXPECT_TRUE(host.RunUntil([&] { return host.sent == "AB\rCD\r"; }));
    EXPECT_EQ(host.shown, "ok\r");
}

TEST(LoopPump, TurningLineWaitOffReleasesAWaitingLine) {
    LoopHost host;
    host.Connect();
    CLoopSend(host.loop, "1\r2\r", 4, 0);
    EXPECT_FALSE(host.RunUntil([&] { return host.sent.size() > 2; }, 300));
    CLoopSetLineWait(host.loop, 0);
    EXPECT_TRUE(host.RunUntil([&] { return host.sent == "1\r2\r"; }));
}

TEST(LoopPump, ShowHexBracketsControlCharacters) {
    LoopHost host;
    host.Connect();
    CLoopSetShowHex(host.loop, 1);
    host.Arrive("\x07\nA");
    EXPECT_TRUE(host.RunUntil([&] { return host.shown.size() >= 11; }));
    EXPECT_EQ(host.shown, "[07][0A]\r\nA");
}

TEST(LoopPump, ReceiveOptionsShapeWhatIsShownAndEchoed) {
    LoopHost host;
    host.Connect();
    CLoopSetAddLF(host.loop, 1);
    CLoopSetASCII7(host.loop, 1);
    host.Arrive("\xC1\r");
    EXPECT_TRUE(host.RunUntil([&] { return host.shown.size() >= 3; }));
    EXPECT_EQ(host.shown, "A\r\n");
    CLoopControl(host.loop, 1, CLOOP_CONTROL_SILENT);
    host.Arrive("hidden");
    host.RunUntil([&] { return false; }, 200);
    EXPECT_EQ(host.shown, "A\r\n");
}

TEST(LoopPump, TranslationTablesDropAndMapBothWays) {
    LoopHost host;
    lktest::TempDir dir;
    const std::string path = dir / "drop.ltf";
    lktest::WriteFileBytes(path, TranslationFile());
    host.Connect();
    CLoopSetLineWait(host.loop, 0);
    ASSERT_EQ(CLoopSetTranslation(host.loop, 1, 1, path.c_str()), 1);
    host.Arrive("AbAc");
    CLoopSend(host.loop, "xyx", 3, 0);
    EXPECT_TRUE(host.RunUntil([&] { return host.shown == "Bc" && host.sent == "y"; }));
    // Paused twice, resumed once: translation is back.
    CLoopPauseTranslation(host.loop);
    CLoopPauseTranslation(host.loop);
    host.Arrive("A");
    EXPECT_TRUE(host.RunUntil([&] { return host.shown == "BcA"; }));
    CLoopResumeTranslation(host.loop);
    host.Arrive("Ab");
    EXPECT_TRUE(host.RunUntil([&] { return host.shown == "BcAB"; }));
}

TEST(LoopPump, TablesLoadedWhilePausedApplyAtResume) {
    LoopHost host;
    lktest::TempDir dir;
    const std::string path = dir / "drop.ltf";
    lktest::WriteFileBytes(path, TranslationFile());
    host.Connect();
    CLoopPauseTranslation(host.loop);
    CLoopSetTranslation(host.loop, 1, 0, path.c_str());
    host.Arrive("A");
    EXPECT_TRUE(host.RunUntil([&] { return host.shown == "A"; }));
    CLoopResumeTranslation(host.loop);
    host.Arrive("Ab");
    EXPECT_TRUE(host.RunUntil([&] { return host.shown == "AB"; }));
}

TEST(LoopPump, WidePutBackValuesPassTheReceiveTableUnchanged) {
    LoopHost host;
    lktest::TempDir dir;
    const std::string path = dir / "drop.ltf";
    lktest::WriteFileBytes(path, TranslationFile());
    host.Connect();
    CLoopSetTranslation(host.loop, 1, 0, path.c_str());
    // 0x141 is no index of the table: it must not be taken for 'A' (0x41), which the table drops.
    cloopPutback(host.loop, 0x141);
    CLoopRcvControl(host.loop, 0, CLOOP_RCV_EVENT);
    EXPECT_TRUE(host.RunUntil([&] { return host.shown == "A"; }));
}

TEST(LoopPump, SessionCallbackRunsEachTurnUntilTheSessionDropsIt) {
    LoopHost host;
    static int calls;
    calls = 0;
    host.session.session_callback = reinterpret_cast<void*>(+[](SESSION_RECORD* session) {
        if (++calls == 3) session->session_callback = nullptr;
    });
    CLoopControl(host.loop, 1, CLOOP_CONTROL_CALLBACK);
    host.RunUntil([&] { return false; }, 300);
    EXPECT_EQ(calls, 3);
}

TEST(LoopPump, TranslationDirectionsFollowTheirSwitches) {
    lktest::TempDir dir;
    const std::string path = dir / "drop.ltf";
    lktest::WriteFileBytes(path, TranslationFile());
    struct Case {
        int32_t receive, send;
        const char* file;
        const char* shown;
        const char* sent;
    };
    const std::string missing = dir / "none.ltf";
    const Case cases[] = {
        {1, 0, path.c_str(), "B", "xx"},
        {0, 1, path.c_str(), "Ab", ""},
        {1, 1, missing.c_str(), "Ab", "xx"},
    };
    for (const Case& c : cases) {
        LoopHost host;
        host.Connect();
        CLoopSetLineWait(host.loop, 0);
        CLoopSetTranslation(host.loop, c.receive, c.send, c.file);
        host.Arrive("Ab");
        CLoopSend(host.loop, "xx", 2, 0);
        host.RunUntil([&] { return false; }, 300);
        EXPECT_EQ(host.shown, c.shown) << c.receive << c.send;
        EXPECT_EQ(host.sent, c.sent) << c.receive << c.send;
    }
}

TEST(LoopPump, SendOptionsExpandTabsLinesAndEcho) {
    LoopHost host;
    host.Connect();
    CLoopSetLineWait(host.loop, 0);
    CLoopSetExpandTabsOut(host.loop, 1);
    CLoopSetSendCRLF(host.loop, 1);
    CLoopSetLocalEcho(host.loop, 1);
    CLoopSend(host.loop, "\t\r", 2, 0);
    EXPECT_TRUE(host.RunUntil([&] { return host.sent.size() >= 9; }));
    EXPECT_EQ(host.sent, std::string(7, ' ') + "\r\n");
    EXPECT_EQ(host.shown, "\t\r\n");
    EXPECT_GT(host.flushes, 0);
}

TEST(LoopPump, ExpandBlankLinesSendsASpaceBetweenTwoReturns) {
    LoopHost host;
    host.Connect();
    CLoopSetLineWait(host.loop, 0);
    CLoopSetExpandBlankLines(host.loop, 1);
    CLoopSend(host.loop, "\r\r", 2, 0);
    EXPECT_TRUE(host.RunUntil([&] { return host.sent.size() >= 3; }));
    EXPECT_EQ(host.sent, "\r \r");
}

TEST(LoopPump, CharDelayPacesTheOutput) {
    LoopHost host;
    host.Connect();
    CLoopSetLineWait(host.loop, 0);
    CLoopSetCharDelay(host.loop, 50);
    CLoopSend(host.loop, "abc", 3, 0);
    ASSERT_TRUE(host.RunUntil([&] { return host.sent == "abc"; }));
    EXPECT_GE(host.sent_at[1] - host.sent_at[0], 45u);
    EXPECT_GE(host.sent_at[2] - host.sent_at[1], 45u);
}

TEST(LoopPump, WideSendsAndKeyCodesPassUntranslated) {
    LoopHost host;
    host.Connect();
    CLoopSetLineWait(host.loop, 0);
    const uint16_t wide[] = {'h', 'i'};
    CLoopSend(host.loop, "a", 1, 0);
    CLoopSend(host.loop, wide, 2, CLOOP_SEND_WIDE);
    EXPECT_EQ(CLoopGetOutputCount(host.loop), 3u);
    EXPECT_TRUE(host.RunUntil([&] { return host.sent == "ahi"; }));
    EXPECT_EQ(CLoopGetOutputCount(host.loop), 0u);
}

TEST(LoopPump, IdleLoopUsesNoProcessorTime) {
    LoopHost host;
    host.Connect();
    FILETIME created, ended, kernel_before, user_before, kernel_after, user_after;
    GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel_before, &user_before);
    host.RunUntil([&] { return false; }, 1500);
    GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel_after, &user_after);
    const auto ticks = [](const FILETIME& f) { return (uint64_t{f.dwHighDateTime} << 32) | f.dwLowDateTime; };
    const uint64_t busy = ticks(kernel_after) - ticks(kernel_before) + ticks(user_after) - ticks(user_before);
    EXPECT_LT(busy, 1500u * 10000u / 10u);  // under a tenth of the wall time, in 100 ns units
}

TEST(LoopPump, ReceiveQuietIsReportedOnceASecondAfterTheInputStops) {
    LoopHost host;
    host.Connect();
    host.Arrive("hello");
    EXPECT_TRUE(host.RunUntil([&] { return host.quiet == 1; }, 3000));
    EXPECT_EQ(host.shown, "hello");
}

TEST(LoopPump, StopsWhenTheSessionWindowGoes) {
    LoopHost host;
    host.Connect();
    TIMER_HANDLE t = nullptr;
    static HWND window;
    window = host.window();
    TimerCreate(
        host.session.timer_mux, &t, 50, [](uintptr_t, uint32_t) { PostMessageA(window, WM_CLOSE, 0, 0); }, 0);
    const DWORD start = GetTickCount();
    CLoop(host.loop);  // DefWindowProc destroys the window on WM_CLOSE
    EXPECT_LT(GetTickCount() - start, 3000u);
    EXPECT_FALSE(IsWindow(window));
}

// ---------------------------------------------------------------------------------------------
// Output queue and upload progress

TEST(LoopQueue, TextFileUploadSendsEveryLineWithoutStallingAndReportsProgress) {
    LoopHost host;
    lktest::TempDir dir;
    std::string text, expected;
    for (int i = 0; i < 1000; ++i) {
        text += "line " + std::to_string(i) + "\r\n";
        expected += "line " + std::to_string(i) + "\r";
    }
    const std::string path = dir / "upload.txt";
    lktest::WriteFileBytes(path, {text.begin(), text.end()});
    host.Connect();
    CLoopSetLineWait(host.loop, 0);
    ASSERT_EQ(CLoopTextDisplay(host.loop, host.window()), 1);
    ASSERT_EQ(CLoopSendTextFile(host.loop, path.c_str()), 1);
    ASSERT_EQ(CLoopTextDisplay(host.loop, nullptr), 1);
    EXPECT_EQ(CLoopGetOutputCount(host.loop), text.size());
    EXPECT_TRUE(host.RunUntil([&] {
        return host.sent.size() >= expected.size() && !host.progress.empty() && host.progress.back().final;
    }));
    EXPECT_EQ(host.sent, expected);
    EXPECT_EQ(CLoopGetOutputCount(host.loop), 0u);
    ASSERT_GE(host.progress.size(), 2u);
    EXPECT_EQ(host.progress.front().fields & UPLOAD_FIELD_NAME, static_cast<uint32_t>(UPLOAD_FIELD_NAME));
    EXPECT_EQ(host.progress.front().name, path);
    EXPECT_EQ(host.progress.front().dde_flags, 0);
    EXPECT_EQ(host.progress.back().dde_flags, 0x2000);
}

TEST(LoopQueue, ProgressIsPostedEverySecondWhileAPacedFileGoesOut) {
    LoopHost host;
    lktest::TempDir dir;
    std::string text;
    for (int i = 0; i < 12; ++i) text += "row\r\n";
    const std::string path = dir / "paced.txt";
    lktest::WriteFileBytes(path, {text.begin(), text.end()});
    host.Connect();
    CLoopSetLineWait(host.loop, 0);
    CLoopSetLineDelay(host.loop, 200);
    CLoopTextDisplay(host.loop, host.window());
    CLoopSendTextFile(host.loop, path.c_str());
    CLoopTextDisplay(host.loop, nullptr);
    EXPECT_TRUE(host.RunUntil([&] { return !host.progress.empty() && host.progress.back().final; }, 8000));
    int ticks = 0;
    for (const auto& p : host.progress)
        if (!p.final && (p.fields & UPLOAD_FIELD_SENT)) {
            ++ticks;
            EXPECT_EQ(p.total, text.size());
            EXPECT_GT(p.sent, 0u);
        }
    EXPECT_GE(ticks, 1);
}

TEST(LoopQueue, DisplayCommandsAloneStillStartAndStopTheProgress) {
    LoopHost host;
    host.Connect();  // nothing queued: output is held
    ASSERT_EQ(CLoopTextDisplay(host.loop, host.window()), 1);
    ASSERT_EQ(CLoopTextDisplay(host.loop, nullptr), 1);
    EXPECT_TRUE(host.RunUntil([&] { return !host.progress.empty() && host.progress.back().final; }));
    EXPECT_EQ(host.sent, "");
}

TEST(LoopQueue, MissingOrEmptyFilesAreNotQueued) {
    LoopHost host;
    lktest::TempDir dir;
    lktest::WriteFileBytes(dir / "empty.txt", {});
    EXPECT_EQ(CLoopSendTextFile(host.loop, (dir / "empty.txt").c_str()), 0);
    EXPECT_EQ(CLoopSendTextFile(host.loop, (dir / "none.txt").c_str()), 0);
    EXPECT_EQ(CLoopGetOutputCount(host.loop), 0u);
}

TEST(LoopQueue, ClearOutputDropsEverythingAndHoldsOutput) {
    LoopHost host;
    host.Connect();
    CLoopSetLineWait(host.loop, 0);
    CLoopSetExpandBlankLines(host.loop, 1);
    CLoopSetCharDelay(host.loop, 300);
    CLoopSend(host.loop, "\r\rtail", 6, 0);
    // The first CR, then the space with its delay; the second CR waits behind it. Then clear.
    ASSERT_TRUE(host.RunUntil([&] { return host.sent.size() >= 2; }));
    EXPECT_EQ(host.sent, "\r ");
    CLoopClearOutput(host.loop);
    EXPECT_EQ(CLoopGetOutputCount(host.loop), 0u);
    const std::string before = host.sent;
    host.RunUntil([&] { return false; }, 600);
    EXPECT_EQ(host.sent, before);  // the held-back CR went with the rest
    CLoopSend(host.loop, "z", 1, 0);
    EXPECT_TRUE(host.RunUntil([&] { return host.sent == before + "z"; }));
}

TEST(LoopQueue, ManySmallSendsArriveInOrder) {
    LoopHost host;
    host.Connect();
    CLoopSetLineWait(host.loop, 0);
    std::string expected;
    for (int i = 0; i < 40; ++i) {
        const std::string piece(100, static_cast<char>('a' + i % 26));
        expected += piece;
        ASSERT_EQ(CLoopSend(host.loop, piece.data(), static_cast<uint32_t>(piece.size()), 0), 1);
    }
    EXPECT_EQ(CLoopGetOutputCount(host.loop), expected.size());
    EXPECT_TRUE(host.RunUntil([&] { return host.sent.size() >= expected.size(); }));
    EXPECT_EQ(host.sent, expected);
    size_t queued_notices = 0;
    for (const auto& n : host.Notices(WM_NOTIFYCLIENT)) queued_notices += (n.lparam >> 16) == 30015;
    EXPECT_EQ(queued_notices, 40u);
}

TEST(LoopQueue, TakenOverBlocksAreSentAndFreed) {
    LoopHost host;
    host.Connect();
    CLoopSetLineWait(host.loop, 0);
    char* block = static_cast<char*>(std::malloc(3));
    std::memcpy(block, "mem", 3);
    HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE, 4);
    std::memcpy(GlobalLock(global), "glob", 4);
    GlobalUnlock(global);
    ASSERT_EQ(CLoopSend(host.loop, block, 3, CLOOP_SEND_TAKE_BLOCK), 1);
    ASSERT_EQ(CLoopSend(host.loop, global, 4, CLOOP_SEND_TAKE_GLOBAL), 1);
    EXPECT_TRUE(host.RunUntil([&] { return host.sent == "memglob"; }));
}

// ---------------------------------------------------------------------------------------------
// Destruction

TEST(LoopHandle, DestroyReleasesRunningTimers) {
    auto host = std::make_unique<LoopHost>();
    host->Connect();
    CLoopSetLineWait(host->loop, 0);
    CLoopSetCharDelay(host->loop, 100);
    CLoopTextDisplay(host->loop, host->window());
    CLoopSend(host->loop, "ab", 2, 0);
    host->RunUntil([&] { return host->sent == "a"; });
    TIMER_MUX mux = host->session.timer_mux;
    CLoopDestroyHandle(&host->loop);
    EXPECT_EQ(host->loop, nullptr);
    // The delay and progress timers were running. With them gone the multiplexer holds no timer,
    // so once re-armed its window timer stays quiet for far longer than a progress period.
    TimerMuxProc(mux);
    int ticks = 0;
    const DWORD until = GetTickCount() + 1500;
    while (static_cast<int32_t>(until - GetTickCount()) > 0) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageA(&msg, host->window(), 0, 0, PM_REMOVE)) {
            if (msg.message == WM_TIMER && msg.wParam == looptest::kTimerId) ++ticks;
            DispatchMessageA(&msg);
        }
    }
    EXPECT_EQ(ticks, 0);
}

}  // namespace
