// The two processes of a split session of LINKORA.exe: the port server lives as long as the
// terminal that started it.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "linkora_process.h"
#include "process_counts.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(LinkoraSplit, ThePortServerEndsSoonAfterItsTerminal) {
    constexpr auto kSoon = std::chrono::seconds(10);  // its data loop may otherwise sleep a minute
    lktest::Installation copy;
    ASSERT_TRUE(copy.Ok());
    lktest::Terminal terminal(copy.Program(), "--split");
    ASSERT_TRUE(terminal.Started());
    HANDLE server = nullptr;
    for (auto limit = Clock::now() + std::chrono::seconds(20); !server && Clock::now() < limit; Sleep(50)) {
        const std::vector<DWORD> processes = lktest::ProcessesNamed("LINKORA.exe");
        if (processes.size() != 2 || !FindWindowA("LinkoraTerminalClass", nullptr)) continue;
        for (const DWORD process : processes)
            if (process != terminal.Id())
                server = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, process);
    }
    ASSERT_NE(server, nullptr) << terminal.Errors();
    Sleep(500);  // the port server is in its data loop
    const HANDLE own = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, terminal.Id());
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(TerminateProcess(own, 0));
    ASSERT_EQ(WaitForSingleObject(own, 5000), WAIT_OBJECT_0);
    CloseHandle(own);
    const auto ended = Clock::now();
    const DWORD waited = WaitForSingleObject(server, std::chrono::milliseconds(kSoon).count());
    std::printf("the port server ended %.1f s after its terminal\n",
                std::chrono::duration<double>(Clock::now() - ended).count());
    EXPECT_EQ(waited, WAIT_OBJECT_0);
    if (waited != WAIT_OBJECT_0) TerminateProcess(server, 0);
    CloseHandle(server);
}

}  // namespace
