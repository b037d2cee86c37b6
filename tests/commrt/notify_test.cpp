// Client notifications as the session window receives them, and the message pump.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "lkutil.h"
#include "test_window.h"

namespace {

struct Received {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};
std::vector<Received> g_received;

LRESULT CALLBACK Record(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m >= WM_USER) {
        g_received.push_back({m, wp, lp});
        return 0x55;
    }
    return DefWindowProcA(w, m, wp, lp);
}

class Notifications : public ::testing::Test {
protected:
    void SetUp() override {
        m_window = lktest::MakeTestWindow("LkSessionWindow", Record);
        m_session.session_window = m_window;
        g_received.clear();
    }
    void TearDown() override { DestroyWindow(m_window); }
    void Pump() {
        MSG msg;
        while (PeekMessageA(&msg, m_window, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
    HWND m_window = nullptr;
    SESSION_RECORD m_session{};
};

TEST_F(Notifications, PackingOfCodeAndValue) {
    SERVER_LINK link{};
    link.server_window = reinterpret_cast<HWND>(0x1234);
    ASSERT_TRUE(NotifyClient(&m_session, 30040, 0));  // a local session: wParam 0
    m_session.server_link = &link;
    ASSERT_TRUE(NotifyClient(&m_session, 0x17558, 0x12345));
    ASSERT_TRUE(NotifyClientEx(&m_session, 0x17530, 0xDEADBEEF));
    Pump();
    ASSERT_EQ(g_received.size(), 3u);
    EXPECT_EQ(g_received[0].message, 0x784u);
    EXPECT_EQ(g_received[0].wparam, 0u);
    EXPECT_EQ(g_received[0].lparam, 0x75580000);
    EXPECT_EQ(g_received[1].wparam, 0x1234u);
    EXPECT_EQ(g_received[1].lparam, 0x75582345);
    EXPECT_EQ(g_received[2].message, 0x785u);
    EXPECT_EQ(g_received[2].wparam, 0x7530u);
    EXPECT_EQ(static_cast<uint32_t>(g_received[2].lparam), 0xDEADBEEFu);
}

TEST_F(Notifications, SentFormsReturnTheWindowResult) {
    EXPECT_EQ(NotifyClientNow(&m_session, 30036, 0), 0x55);
    EXPECT_EQ(NotifyClientNowEx(&m_session, 30019, 7), 0x55);
    ASSERT_EQ(g_received.size(), 2u);
    EXPECT_EQ(g_received[0].message, 0x784u);
    EXPECT_EQ(g_received[1].message, 0x786u);
    EXPECT_EQ(g_received[1].lparam, 7);
}

TEST_F(Notifications, YieldStopsAtQuitAndLeavesTheRestQueued) {
    EXPECT_EQ(DoYield(0), 1);
    PostMessageA(m_window, WM_USER + 1, 0, 0);
    PostMessageA(m_window, WM_USER + 2, 0, 0);
    PostThreadMessageA(GetCurrentThreadId(), WM_QUIT, 0, 0);  // in order, unlike PostQuitMessage
    PostMessageA(m_window, WM_USER + 3, 0, 0);
    EXPECT_EQ(DoYield(0), 0);
    ASSERT_EQ(g_received.size(), 2u);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 3));
    EXPECT_EQ(msleep(0), 1);
}

TEST_F(Notifications, PostToAGoneWindowIsLost) {
    DestroyWindow(m_window);
    EXPECT_FALSE(NotifyClient(&m_session, 30040, 0));
    m_window = nullptr;
}

}  // namespace

namespace {

struct Ticks {
    int fired = 0;
    TIMER_MUX mux = nullptr;
};

void LKAPI CountTick(uintptr_t user, uint32_t) {
    ++reinterpret_cast<Ticks*>(user)->fired;
}

LRESULT CALLBACK TimerWindow(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_TIMER && wp == 42) {
        TimerMuxProc(reinterpret_cast<Ticks*>(GetWindowLongPtrA(w, GWLP_USERDATA))->mux);
        return 0;
    }
    return DefWindowProcA(w, m, wp, lp);
}

TEST(TimerWindow, SoftwareTimersRunOnTheWindowTimer) {
    HWND window = lktest::MakeTestWindow("LkTimerWindow", TimerWindow);
    Ticks ticks;
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&ticks));
    ASSERT_EQ(TimerMuxCreate(window, 42, &ticks.mux), TIMER_OK);
    TIMER_HANDLE t = nullptr;
    ASSERT_EQ(TimerCreate(ticks.mux, &t, 20, CountTick, reinterpret_cast<uintptr_t>(&ticks)), TIMER_OK);
    const DWORD end = GetTickCount() + 5000;
    MSG msg;
    while (ticks.fired < 3 && GetTickCount() < end) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        Sleep(5);
    }
    EXPECT_GE(ticks.fired, 3);
    EXPECT_EQ(TimerDestroy(&t), TIMER_OK);
    EXPECT_EQ(TimerMuxDestroy(&ticks.mux), TIMER_OK);
    EXPECT_EQ(ticks.mux, nullptr);
    DestroyWindow(window);
}

}  // namespace
