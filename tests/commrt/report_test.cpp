// Error reports as the user sees them: real message boxes and report dialogs, pressed by a
// watcher thread that reads what is shown.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>

#include "lk_server_host.h"
#include "dialog_watcher.h"
#include "lkutil.h"
#include "test_window.h"

namespace {

using lktest::Shown;
using lktest::Watcher;

class Reports : public ::testing::Test {
protected:
    void SetUp() override { m_session.report_mode = 1; }
    SESSION_RECORD m_session{};
};

TEST_F(Reports, MessageBoxCaptionsByKind) {
    struct Case {
        uint32_t style;
        const char* caption;
        int result;
    };
    const Case cases[] = {{0, "Warning", IDOK},
                          {0x10, "Error", IDOK},
                          {0x44, "Information", IDYES},
                          {0x31, "Reminder", IDCANCEL}};
    for (const auto& c : cases) {
        Watcher watcher([&](const Shown&) { return c.result; });
        EXPECT_EQ(utilReportError(&m_session, c.style, 272), c.result) << c.caption;
        EXPECT_EQ(watcher.Seen().caption, c.caption);
    }
    m_session.report_mode = 0;
    EXPECT_EQ(utilReportError(&m_session, 0, 272), 0);
}

TEST_F(Reports, CustomButtonsCaptionAndResults) {
    Watcher watcher([](const Shown& s) {
        // A hidden button's id does nothing; the dialog stays until a shown one is pressed.
        PostMessageA(s.dialog, WM_COMMAND, 1673, 0);
        Sleep(200);
        return IsWindow(s.dialog) ? 1674 : 0;
    });
    EXPECT_EQ(utilCustomMsgBox(&m_session, 0, 1047, 0, 1046, 1039, nullptr, 257, "test"), IDCANCEL);
    const Shown& s = watcher.Seen();
    EXPECT_EQ(s.caption, "Information");
    EXPECT_EQ(s.buttons, (std::map<int, std::string>{{1672, "&Yes"}, {1674, "&Cancel"}}));
    // The row of custom buttons is centred in the dialog.
    EXPECT_LE(std::abs(s.client_right - s.places.at(1674).right - (s.places.at(1672).left - s.client_left)),
              2);
}

TEST_F(Reports, CountdownShowsAtMost30AndEndsWithZero) {
    {
        Watcher watcher([](const Shown&) { return 1672; });
        EXPECT_EQ(utilCustomMsgBox(&m_session, 45, 1045, 0, 0, 0, nullptr, 272), IDYES);
        EXPECT_EQ(watcher.Seen().countdown, "30");
    }
    const DWORD start = GetTickCount();
    Watcher none([](const Shown&) { return 0; });
    EXPECT_EQ(utilCustomMsgBox(&m_session, 2, 1045, 0, 0, 0, nullptr, 272), 0);
    EXPECT_GE(GetTickCount() - start, 1500u);
    EXPECT_EQ(none.Seen().countdown, "2");
}

TEST_F(Reports, CustomReportWithoutButtonsCanBeClosedWithOk) {
    Watcher watcher([](const Shown&) { return 1674; });
    EXPECT_EQ(utilCustomMsgBox(&m_session, 0, 0, 0, 0, 1040, nullptr, 272), IDOK);
    const Shown& s = watcher.Seen();
    EXPECT_EQ(s.caption, "Reminder");
    EXPECT_EQ(s.buttons, (std::map<int, std::string>{{1674, "&OK"}}));
    EXPECT_EQ(GetDialogCount(), 0);
}

TEST_F(Reports, StandardButtonSetsInTheDialog) {
    struct Case {
        uint32_t style;
        std::map<int, std::string> buttons;
        int press;
        int result;
        const char* caption;
    };
    const Case cases[] = {
        {0x02, {{1672, "&Abort"}, {1674, "&Retry"}, {1676, "&Ignore"}}, 1676, IDIGNORE, "Warning"},
        {0x13, {{1672, "&Yes"}, {1674, "&No"}, {1676, "&Cancel"}}, 1674, IDNO, "Warning"},
        {0x35, {{1673, "&Retry"}, {1675, "&Cancel"}}, 1673, IDRETRY, "Reminder"},
        {0x00, {{1674, "&OK"}}, 1674, IDOK, "Warning"},
        {0x10, {{1674, "&OK"}}, 1674, IDOK, "Warning"},  // "Error" only in the message box
        {0x41, {{1673, "&OK"}, {1675, "&Cancel"}}, 1673, IDOK, "Information"},
    };
    for (const auto& c : cases) {
        Watcher watcher([&](const Shown&) { return c.press; });
        EXPECT_EQ(
            udllReportError(nullptr, 0, 0, c.style, "A report", nullptr, nullptr, nullptr, nullptr, nullptr),
            c.result);
        const Shown& s = watcher.Seen();
        EXPECT_EQ(s.buttons, c.buttons) << c.style;
        EXPECT_EQ(s.caption, c.caption) << c.style;
    }
}

// The height the text control needs to show its whole text, broken between words as it draws it.
long NeededTextHeight(HWND control) {
    char text[512];
    GetWindowTextA(control, text, sizeof text);
    RECT place;
    GetClientRect(control, &place);
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)));
    RECT need{0, 0, place.right, 0};
    DrawTextA(dc, text, -1, &need, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return need.bottom;
}

TEST_F(Reports, TheWholeTextShowsAndTheButtonsStandApart) {
    const char* const texts[] = {
        "Do you want to save the changes to this session before it is closed?",
        "Cannot open the port. Close down any other communications programs, and make sure this port is "
        "not already assigned to your mouse or another function. Then try again, or choose another "
        "port in the session's properties.",
        "A report",
    };
    for (const uint32_t style : {0x02u, 0x23u}) {
        for (const char* text : texts) {
            long shown_height = 0, needed_height = 0;
            Watcher watcher([&](const Shown& s) {
                const HWND control = GetDlgItem(s.dialog, 1670);
                RECT place;
                GetClientRect(control, &place);
                shown_height = place.bottom;
                needed_height = NeededTextHeight(control);
                return s.buttons.begin()->first;
            });
            udllReportError(nullptr, 0, 0, style, text, nullptr, nullptr, nullptr, nullptr, nullptr);
            const Shown& s = watcher.Seen();
            EXPECT_GE(shown_height, needed_height) << text;
            ASSERT_EQ(s.places.size(), 3u);
            for (auto left = s.places.begin(), right = std::next(left); right != s.places.end();
                 ++left, ++right)
                EXPECT_LE(left->second.right, right->second.left) << style << " " << text;
        }
    }
}

// The window whose procedure raises the report while it serves a message sent from another
// thread, as the port server does.
LRESULT CALLBACK Raiser(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_USER) {
        auto* session = reinterpret_cast<SESSION_RECORD*>(lp);
        return utilCustomMsgBox(session, 7, 1047, 0, 0, 0, nullptr, 257, "be deferred");
    }
    return DefWindowProcA(w, m, wp, lp);
}

TEST_F(Reports, ReportInsideASentMessageIsDeferredToTheServerWindow) {
    HWND server =
        CreateWindowA("STATIC", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    SERVER_LINK link{};
    link.server_window = server;
    m_session.server_link = &link;
    std::atomic<HWND> raiser{nullptr};
    std::atomic<bool> done{false};
    std::thread other([&] {
        raiser = lktest::MakeTestWindow("LkRaiser", Raiser);
        MSG msg;
        while (!done) {
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
            Sleep(5);
        }
        DestroyWindow(raiser);
    });
    while (!raiser) Sleep(5);
    EXPECT_EQ(SendMessageA(raiser, WM_USER, 0, reinterpret_cast<LPARAM>(&m_session)), 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, server, WM_DEFERREDREPORT, WM_DEFERREDREPORT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 7u);
    uint16_t style = 0;
    std::string text;
    ASSERT_TRUE(lk::TakeDeferredReport(msg.lParam, &style, &text));
    EXPECT_EQ(style, 0x80);
    EXPECT_EQ(text, "Not enough memory to be deferred");
    // Without a server link there is nowhere to defer to: the report is shown at once.
    m_session.server_link = nullptr;
    {
        Watcher watcher([](const Shown&) { return 1672; });
        EXPECT_EQ(SendMessageA(raiser, WM_USER, 0, reinterpret_cast<LPARAM>(&m_session)), IDYES);
    }
    done = true;
    other.join();
    DestroyWindow(server);
}

}  // namespace
