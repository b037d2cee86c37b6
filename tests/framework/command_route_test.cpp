// Command routing through the class library: the view, its document, the frame, the application;
// update handlers decide whether a command runs and how its menu item looks.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include "framework/docview.h"

namespace {

enum : UINT {
    kViewCommand = 40100,
    kDocCommand = 40101,
    kFrameCommand = 40102,
    kAppCommand = 40103,
    kRangeFirst = 40200,
    kRangeLast = 40209,
    kUnhandled = 40300
};

std::vector<std::string> g_calls;

class TestApp : public CWinApp {
public:
    TestApp() { m_commands.On(kAppCommand, this, &TestApp::OnApp); }
    void OnApp() { g_calls.push_back("app"); }
};

class TestDoc : public CDocument {
public:
    TestDoc() {
        m_commands.On(kDocCommand, this, &TestDoc::OnDoc).EnabledIf(&TestDoc::IsOpen);
        m_commands.On(kViewCommand, this, &TestDoc::OnDoc);  // the view comes first
    }
    void OnDoc() { g_calls.push_back("doc"); }
    bool IsOpen() const { return m_open; }
    bool m_open = true;
};

class TestView : public CView {
public:
    TestView() {
        m_commands.On(kViewCommand, this, &TestView::OnView);
        m_commands.OnRange(kRangeFirst, kRangeLast, this, &TestView::OnRange);
    }
    void OnDraw(HDC) override {}
    void OnView() { g_calls.push_back("view"); }
    void OnRange(UINT id) { g_calls.push_back("range " + std::to_string(id - kRangeFirst)); }
};

class TestFrame : public CFrameWnd {
public:
    TestFrame() { m_commands.On(kFrameCommand, this, &TestFrame::OnFrame).Update(&TestFrame::OnUpdateFrame); }
    void OnFrame() { g_calls.push_back("frame"); }
    void OnUpdateFrame(CCmdUI* ui) { ui->SetCheck(1); }
};

class Route : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        m_doc.m_bAutoDelete = false;
        m_doc.AddView(&m_view);
        m_frame.SetActiveView(&m_view);
    }
    void TearDown() override { m_doc.RemoveView(&m_view); }

    TestApp m_app;
    TestDoc m_doc;
    TestView m_view;
    TestFrame m_frame;
};

TEST_F(Route, EachCommandReachesTheFirstTargetThatHandlesIt) {
    for (UINT id : std::initializer_list<UINT>{kViewCommand, kDocCommand, kFrameCommand, kAppCommand,
                                               kRangeFirst + 3, kRangeLast}) {
        EXPECT_TRUE(m_frame.OnCmdMsg(id, nullptr)) << id;
    }
    EXPECT_EQ(g_calls, (std::vector<std::string>{"view", "doc", "frame", "app", "range 3", "range 9"}));
    EXPECT_FALSE(m_frame.OnCmdMsg(kUnhandled, nullptr));
}

TEST_F(Route, UpdateRulesEnableCheckAndStopCommands) {
    EXPECT_TRUE(IsCommandEnabled(&m_frame, kDocCommand));
    m_doc.m_open = false;
    EXPECT_FALSE(IsCommandEnabled(&m_frame, kDocCommand));
    // A disabled command does not run, however it arrives.
    EXPECT_TRUE(m_frame.OnCmdMsg(kDocCommand, nullptr));
    EXPECT_TRUE(g_calls.empty());
    EXPECT_FALSE(IsCommandEnabled(&m_frame, kUnhandled));
    CCmdUI ui;
    ui.m_nID = kFrameCommand;
    EXPECT_TRUE(m_frame.OnCmdMsg(kFrameCommand, &ui));
    EXPECT_EQ(ui.m_nCheck, 1);
    EXPECT_TRUE(IsCommandEnabled(&m_frame, kAppCommand));
}

TEST_F(Route, MenuItemsWithoutAHandlerAreGreyed) {
    HMENU popup = CreatePopupMenu();
    AppendMenuA(popup, MF_STRING, kViewCommand, "View");
    AppendMenuA(popup, MF_STRING, kUnhandled, "Nobody");
    AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(popup, MF_STRING, kFrameCommand, "Frame");
    m_frame.UpdateMenuPopup(popup);
    EXPECT_FALSE(GetMenuState(popup, kViewCommand, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_TRUE(GetMenuState(popup, kUnhandled, MF_BYCOMMAND) & MF_GRAYED);
    EXPECT_TRUE(GetMenuState(popup, kFrameCommand, MF_BYCOMMAND) & MF_CHECKED);
    DestroyMenu(popup);
}

// A frame that shows prompts and tips from the program's string table.
class TipFrame : public CFrameWnd {
public:
    using CFrameWnd::OnNotify;
    void PostNcDestroy() override {}  // lives on the stack
};

TEST_F(Route, PromptsAndToolTipsComeFromTheStringTable) {
    TipFrame frame;
    ASSERT_TRUE(
        frame.CreateEx(0, nullptr, "frame", WS_OVERLAPPEDWINDOW, RECT{0, 0, 200, 100}, nullptr, nullptr));
    std::string prompt;
    frame.GetMessageString(kViewCommand, prompt);
    EXPECT_EQ(prompt, "Run the view's command");
    const struct {
        UINT id;
        const char* tip;  // nullptr: no tip
    } cases[] = {{kViewCommand, "View Command"}, {kDocCommand, nullptr}, {kUnhandled, nullptr}};
    for (const auto& c : cases) {
        NMTTDISPINFOA info{};
        info.hdr.hwndFrom = frame.m_hWnd;
        info.hdr.idFrom = c.id;
        info.hdr.code = TTN_NEEDTEXTA;
        LRESULT result = 0;
        const bool handled = frame.OnNotify(0, reinterpret_cast<LPARAM>(&info), &result);
        EXPECT_EQ(handled, c.tip != nullptr) << c.id;
        if (c.tip) {
            EXPECT_STREQ(info.lpszText, c.tip);
        }
    }
    frame.DestroyWindow();
}

// A view that prints a given number of pages into a memory context.
class PagedView : public CView {
public:
    void OnDraw(HDC) override {}
    void OnPrint(HDC, CPrintInfo* info) override { m_pages.push_back(info->m_nCurPage); }
    std::vector<UINT> m_pages;
};

TEST(Printing, JobsRunPagesUntilTheViewOrThePageCountEndsThem) {
    TestApp app;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    {
        PagedView view;
        CPrintInfo info;
        info.m_hTargetDC = memory;
        EXPECT_TRUE(view.PrintPages(info));
        EXPECT_EQ(view.m_pages, std::vector<UINT>{1});  // no page count: the first page only
    }
    {
        PagedView view;
        CPrintInfo info;
        info.m_hTargetDC = memory;
        info.SetMaxPage(3);
        EXPECT_TRUE(view.PrintPages(info));
        EXPECT_EQ(view.m_pages, (std::vector<UINT>{1, 2, 3}));
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

}  // namespace
