// The browser's page commands and the dialogs they open, in the real web.exe: each menu item's
// rule with and without a page, Refresh, Page Properties, the About box, the tip of the day and
// both ways through the Surf Wizard.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "browser_process.h"
#include "loopback_http_server.h"
#include "window_shot.h"

namespace {

using lktest::BrowserProcess;
using lktest::BrowserRegistry;
using lktest::LoopbackHttpServer;
using lktest::WaitFor;
using lktest::WindowText;

// Starts the real browser for each test, steers it from outside with posted commands and messages
// to its controls, and watches its windows, its registry values and the requests that reach a
// local server. Settings are written before the browser starts, and results are polled for because
// it runs in another process. The base fixture turns the wizard and the tip dialog off so that
// neither gets in the way; the fixtures and tests for those dialogs turn them on again. Ending the
// browser after each test lets the next one start with its own settings.
const std::string kSettings = BrowserRegistry::AppPath() + "\\Settings";
// The switch for showing tips is kept under this key, while the number of the last tip is under
// Settings.
const std::string kGeneral = BrowserRegistry::ProductPath() + "\\General";
// For steps that wait for a page to load or for the program to come up; other waits use the
// default of WaitFor.
constexpr int kTimeoutMs = 20000;

// These numbers must match the browser's own command ids: they are posted to its windows and also
// identify the tool-bar buttons.
enum Command : UINT {
    kNew = 57600,
    kClose = 57602,
    kSave = 57603,
    kSaveAs = 57604,
    kPrint = 57607,
    kCut = 57635,
    kCopy = 57634,
    kPaste = 57637,
    kSelectAll = 57642,
    kAbout = 57664,
    kProperties = 57698,
    kPrevious = 57699,
    kNext = 57700,
    kPingSite = 57701,
    kDownloadFolder = 57702,
    kUpgrade = 57703,
    kRefresh = 32778,
    kOptions = 32779,
    kPageSource = 32787,
    kToolbars = 59392,
};

// Sends with a limit of ten seconds, so a hung browser cannot block the test run. A failed send
// returns 0, which looks the same as a message answered with 0.
LRESULT SendTo(HWND window, UINT message, WPARAM w = 0, LPARAM l = 0) {
    DWORD_PTR result = 0;
    ::SendMessageTimeoutA(window, message, w, l, SMTO_ABORTIFHUNG, 10000, &result);
    return static_cast<LRESULT>(result);
}

// PageShown looks for this title in the main window's caption, so the two must stay in step.
const char kPage[] =
    "<html><head><title>Commands</title></head><body><p>Some text on the page.</p></body></html>";

class Commands : public ::testing::Test {
protected:
    // Must run before Start. A fixture that needs one of these dialogs calls this first and then
    // overrides the value.
    void SetUp() override {
        BrowserRegistry::SetInt(kSettings, "Starting Method", 2);
        BrowserRegistry::SetInt(kSettings, "Wizard", 0);
        BrowserRegistry::SetInt(kGeneral, "TipOfTheDay", 0);
    }
    // Also runs after a failed assertion, so no browser with an open dialog is left for the next
    // test.
    void TearDown() override { m_web.Kill(); }

    void Shot(const std::string& name, HWND window) {
        int width = 0, height = 0;
        const auto pixels = m_web.Pixels(window, width, height);
        lktest::SaveShot(name, pixels, width, height);
    }
    // A command's state as its tool-bar button shows it; the bar runs the same rules as the menu.
    HWND ToolBar() { return m_web.FindChild(TOOLBARCLASSNAMEA); }
    // A missing bar or button also reads as disabled, so wait for a button known to be enabled
    // before trusting a "false".
    bool Enabled(UINT id) { return SendTo(ToolBar(), TB_ISBUTTONENABLED, id) != 0; }
    bool PageShown() { return WindowText(m_web.MainWindow()).find("Commands") != std::string::npos; }

    BrowserProcess m_web;
    // Every address gets the same page; paths that begin with /dated also carry a modification
    // date, which the Properties test needs. The server outlives the browser of a test, since
    // fixture members are destroyed after TearDown.
    LoopbackHttpServer m_server{[](const std::string& request) {
        if (request.find("GET /dated") == 0)
            return LoopbackHttpServer::Reply(
                "200 OK", "Content-Type: text/html\r\nLast-Modified: Tue, 04 Mar 1997 10:20:30 GMT\r\n",
                kPage);
        return LoopbackHttpServer::Reply("200 OK", "Content-Type: text/html\r\n", kPage);
    }};
};

// The page commands on the tool bar follow their rules: without a page only what needs none is
// offered.
TEST_F(Commands, ButtonsFollowTheirRulesWithAndWithoutAPage) {
    struct Rule {
        UINT id;
        bool withoutPage;
        bool withPage;
    };
    // Copy stays disabled even with a page, as loading one is not enough to enable it. Previous
    // and Next stay disabled because a single page gives no history to move through.
    const Rule rules[] = {
        {kNew, true, true},      {kSave, false, true},          {kPrint, false, true},
        {kRefresh, false, true}, {kCopy, false, false},         {kPrevious, false, false},
        {kNext, false, false},   {kDownloadFolder, true, true},
    };
    ASSERT_TRUE(m_web.Start());
    ASSERT_TRUE(m_web.MainWindow());
    // New is enabled with and without a page, so it shows that the bar exists and is ready; before
    // that every button would read as disabled.
    ASSERT_TRUE(WaitFor([&] { return Enabled(kNew); }));
    for (const Rule& rule : rules) {
        SCOPED_TRACE(rule.id);
        EXPECT_EQ(Enabled(rule.id), rule.withoutPage);
    }
    // The same object starts the browser again below, this time with an address.
    m_web.Kill();

    ASSERT_TRUE(m_web.Start(m_server.Url("/page.html")));
    ASSERT_TRUE(m_web.MainWindow());
    // The caption alone is not enough: the Print button shows that the command states have caught
    // up with the page.
    ASSERT_TRUE(WaitFor([&] { return PageShown() && Enabled(kPrint); }, kTimeoutMs));
    Shot("browser_page", m_web.MainWindow());
    for (const Rule& rule : rules) {
        SCOPED_TRACE(rule.id);
        EXPECT_EQ(Enabled(rule.id), rule.withPage);
    }
}

TEST_F(Commands, ToolbarsCommandHidesAndShowsTheBars) {
    ASSERT_TRUE(m_web.Start());
    ASSERT_TRUE(m_web.MainWindow());
    HWND bar = ToolBar();
    ASSERT_TRUE(bar);
    // The command toggles, so the expectations below hold only if the bar is visible at the start.
    ASSERT_TRUE(::IsWindowVisible(bar));
    m_web.PostCommand(kToolbars);
    EXPECT_TRUE(WaitFor([&] { return !::IsWindowVisible(bar); }));
    m_web.PostCommand(kToolbars);
    EXPECT_TRUE(WaitFor([&] { return ::IsWindowVisible(bar) != FALSE; }));
}

TEST_F(Commands, RefreshFetchesThePageAgain) {
    ASSERT_TRUE(m_web.Start(m_server.Url("/page.html")));
    ASSERT_TRUE(m_web.MainWindow());
    ASSERT_TRUE(WaitFor([&] { return PageShown() && Enabled(kPrint); }, kTimeoutMs));
    // Read before the command is posted, so that a quick request cannot be missed.
    const size_t before = m_server.RequestCount();
    m_web.PostCommand(kRefresh);
    // The caption may still be that of the page before the refresh, so the growing request count
    // is what proves a new fetch.
    EXPECT_TRUE(WaitFor([&] { return m_server.RequestCount() > before; }, kTimeoutMs));
    EXPECT_TRUE(WaitFor([&] { return PageShown(); }, kTimeoutMs));
}

// Builds a page of 300 numbered lines: long enough to scroll by several pages, and different at
// each position, so that pixel comparisons can tell positions apart.
std::string LongPage(const char* title) {
    std::string page = std::string("<html><head><title>") + title + "</title></head><body>";
    for (int i = 0; i < 300; ++i) page += "<p>" + std::string(title) + ", line " + std::to_string(i) + "</p>";
    return page + "</body></html>";
}

// Refresh brings the page back where it is scrolled now. A Previous before it leaves a restore
// position of its own; the refreshed page must not jump back there.
TEST_F(Commands, RefreshKeepsThePageWhereItIsScrolled) {
    // A server of its own, because this test needs two long pages that can be told apart by title.
    LoopbackHttpServer server{[](const std::string& request) {
        return LoopbackHttpServer::Reply("200 OK", "Content-Type: text/html\r\n",
                                         LongPage(request.find("GET /b") == 0 ? "Long B" : "Long A"));
    }};
    BrowserRegistry::SetInt(kSettings, "Cache Mode", 0);
    ASSERT_TRUE(m_web.Start(server.Url("/a.html")));
    HWND main = m_web.MainWindow();
    ASSERT_TRUE(main);
    // Waits for both the caption and the enabled Print button; callers assert the result before
    // they touch the view.
    const auto shows = [&](const char* title) {
        return WaitFor([&] { return WindowText(main).find(title) != std::string::npos && Enabled(kPrint); },
                       kTimeoutMs);
    };
    ASSERT_TRUE(shows("Long A"));
    HWND view = ::GetDlgItem(main, 0xE900);
    ASSERT_TRUE(view);
    // What the view shows, once it has stopped changing.
    const auto picture = [&] {
        // Empty at first, so the first capture never counts as settled and at least two are taken.
        std::vector<std::uint32_t> last;
        int width = 0, height = 0;
        WaitFor([&] {
            auto now = m_web.Pixels(view, width, height);
            // Two captures in a row that are equal mean that the view has stopped changing.
            const bool same = now == last;
            last = std::move(now);
            return same;
        });
        return last;
    };
    const auto scroll = [&](int pages) {
        // Sent and not posted, so each step is handled before the next one and the number of pages
        // scrolled is exact.
        for (int i = 0; i < pages; ++i) SendTo(view, WM_VSCROLL, SB_PAGEDOWN);
    };
    const auto top = picture();
    HWND combo = m_web.FindChild("ComboBox");
    // The address field is the edit control inside the combo box, so it is searched for there and
    // not in the whole window.
    HWND edit = combo ? m_web.FindChild("Edit", 0, combo) : nullptr;
    ASSERT_TRUE(edit);
    const std::string b = server.Url("/b.html");
    // Windows carries the text of WM_SETTEXT over to the other process. The send returns after the
    // field has taken it, so the Enter key posted next finds the full address.
    SendTo(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(b.c_str()));
    ::PostMessageA(edit, WM_KEYDOWN, VK_RETURN, 1);
    ASSERT_TRUE(shows("Long B"));
    // Going back puts B ahead in the history, which makes Next usable below.
    m_web.PostCommand(kPrevious);
    ASSERT_TRUE(shows("Long A"));
    // Leaving a page by Next remembers where it was; Previous brings it back there.
    scroll(2);
    // The position that Previous should restore. The check after it makes sure that scrolling
    // really moved the view, as otherwise the comparisons would prove nothing.
    const auto twoPages = picture();
    ASSERT_NE(twoPages, top);
    m_web.PostCommand(kNext);
    ASSERT_TRUE(shows("Long B"));
    m_web.PostCommand(kPrevious);
    ASSERT_TRUE(shows("Long A"));
    // Polled, because the position may be restored some time after the caption has changed.
    EXPECT_TRUE(WaitFor([&] { return picture() == twoPages; }, kTimeoutMs))
        << "Previous did not restore the position";
    const auto restored = picture();
    // Now five pages down while the restore position is two pages down, so the refreshed page
    // shows which of the two was used.
    scroll(3);
    const auto scrolled = picture();
    ASSERT_NE(scrolled, restored);
    const size_t before = server.RequestCount();
    m_web.PostCommand(kRefresh);
    ASSERT_TRUE(WaitFor([&] { return server.RequestCount() > before; }, kTimeoutMs));
    ASSERT_TRUE(shows("Long A"));
    // The refreshed page comes in and settles where the page was scrolled.
    int width = 0, height = 0;
    // Compares single captures and accepts the first one that matches, since the page may be drawn
    // in several stages.
    EXPECT_TRUE(WaitFor([&] { return m_web.Pixels(view, width, height) == scrolled; }, kTimeoutMs))
        << "the refreshed page is not where it was scrolled";
    lktest::SaveShot("refresh_position", m_web.Pixels(main, width, height), width, height);
    // Uses a settled capture, so a late jump back to the restore position is noticed too.
    EXPECT_FALSE(picture() == restored) << "the refreshed page went back to the restore position";
}

// The Properties sheet shows the page's facts; a page without a date says so.
TEST_F(Commands, PropertiesShowThePage) {
    struct Case {
        const char* path;
        bool dated;
    };
    // Each case gets a browser of its own, ended at the bottom of the loop.
    for (const Case& c : {Case{"/dated.html", true}, Case{"/page.html", false}}) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(m_web.Start(m_server.Url(c.path)));
        ASSERT_TRUE(m_web.MainWindow());
        ASSERT_TRUE(WaitFor([&] { return PageShown() && Enabled(kPrint); }, kTimeoutMs));
        m_web.PostCommand(kProperties);
        HWND sheet = m_web.WaitForDialog("Properties");
        ASSERT_TRUE(sheet);
        HWND page = nullptr;
        // The fields are children of the sheet's current page and not of the sheet, so the page
        // window is needed first.
        ASSERT_TRUE(WaitFor([&] {
            return (page = reinterpret_cast<HWND>(SendTo(sheet, PSM_GETCURRENTPAGEHWND))) != nullptr;
        }));
        EXPECT_EQ(WindowText(::GetDlgItem(page, 1041)), m_server.Url(c.path));
        EXPECT_EQ(WindowText(::GetDlgItem(page, 1042)), "Commands");
        const std::string modified = WindowText(::GetDlgItem(page, 1090));
        if (c.dated) {
            EXPECT_NE(modified, "Unknown");
            // Just the year is looked for, so the result does not depend on the date format or the
            // time zone of the machine.
            EXPECT_NE(modified.find("1997"), std::string::npos) << modified;
        } else {
            EXPECT_EQ(modified, "Unknown");
        }
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(sheet, 0x3021)));  // no Apply button
        Shot(std::string("page_properties") + (c.dated ? "_dated" : ""), sheet);
        BrowserProcess::PressButton(sheet, IDOK);
        EXPECT_TRUE(WaitFor([&] { return !::IsWindow(sheet); }));
        m_web.Kill();
    }
}

// Page Source opens a window of its own, titled after the page, that Close ends.
TEST_F(Commands, PageSourceOpensItsWindow) {
    ASSERT_TRUE(m_web.Start(m_server.Url("/page.html")));
    ASSERT_TRUE(WaitFor([&] { return PageShown() && Enabled(kPrint); }, kTimeoutMs));
    m_web.PostCommand(kPageSource);
    HWND source = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (HWND window : m_web.TopWindows()) {
                // The caption must match in full, so the main window, whose caption also contains
                // the page's title, is not taken by mistake.
                if (WindowText(window) == "Source for Commands") source = window;
            }
            return source != nullptr;
        },
        kTimeoutMs));
    ::Sleep(300);
    Shot("page_source", source);
    ::PostMessageA(source, WM_COMMAND, kClose, 0);
    EXPECT_TRUE(WaitFor([&] { return !::IsWindow(source); }));
    // Close was posted to the source window and must end that one alone.
    EXPECT_TRUE(::IsWindow(m_web.MainWindow()));
}

// Save and Save As of a fetched page ask for a file name; cancelling leaves the page shown.
TEST_F(Commands, SaveAndSaveAsAskForAFileName) {
    ASSERT_TRUE(m_web.Start(m_server.Url("/page.html")));
    ASSERT_TRUE(WaitFor([&] { return PageShown() && Enabled(kPrint); }, kTimeoutMs));
    for (UINT command : {kSave, kSaveAs}) {
        SCOPED_TRACE(command);
        m_web.PostCommand(command);
        // Without a title any dialog of the browser will do, so the wait for the prompt to
        // disappear matters: otherwise the second command could be given the first one's prompt.
        HWND prompt = m_web.WaitForDialog();
        ASSERT_TRUE(prompt);
        BrowserProcess::PressButton(prompt, IDCANCEL);
        EXPECT_TRUE(WaitFor([&] { return !::IsWindow(prompt); }));
        EXPECT_TRUE(PageShown());
    }
}

TEST_F(Commands, AboutBoxOpensWithMissingNames) {
    ASSERT_TRUE(m_web.Start());
    ASSERT_TRUE(m_web.MainWindow());
    m_web.PostCommand(kAbout);
    HWND about = m_web.WaitForDialog("About Wavefarer Web");
    ASSERT_TRUE(about);
    EXPECT_EQ(WindowText(::GetDlgItem(about, 1008)), "");
    EXPECT_EQ(WindowText(::GetDlgItem(about, 1009)), "");
    // Repainting leaves no drawing objects behind.
    DWORD gdiBefore = 0;
    // GetGuiResources needs a handle with this right to count another process's objects.
    HANDLE process = ::OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, m_web.ProcessId());
    // The first 50 repaints let objects that are created once and kept come into being, and give
    // the base count. The second 50 must not raise it; one object lost per repaint would add 50.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 50; ++i) {
            ::RedrawWindow(about, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            // A sent message is answered by the window's own thread, so this waits until the
            // dialog has caught up.
            SendTo(about, WM_NULL);
        }
        if (round == 0) gdiBefore = ::GetGuiResources(process, GR_GDIOBJECTS);
    }
    EXPECT_LE(::GetGuiResources(process, GR_GDIOBJECTS), gdiBefore);
    ::CloseHandle(process);
    Shot("about_box", about);
    BrowserProcess::PressButton(about, IDOK);
    EXPECT_TRUE(WaitFor([&] { return !::IsWindow(about); }));
}

// ---- tip of the day

class TipOfTheDay : public Commands {
protected:
    // Uses EXPECT because the ASSERT macros cannot be used in a function that returns a value. The
    // result may be null, so callers assert it.
    HWND StartWithTip() {
        EXPECT_TRUE(m_web.Start());
        return m_web.WaitForDialog("Tip of the Day", kTimeoutMs);
    }
    static std::string Tip(HWND dialog) { return WindowText(::GetDlgItem(dialog, 107)); }
};

// The openings of tips 0 and 1, compared as prefixes; the last one below, tip 16, is compared in
// full.
const char kTip400[] = "You can click the right mouse button on an item or area of the screen";
const char kTip401[] = "You can speed up the transfer of Web pages to your system.";
const char kTip416[] = "If you cannot locate the information you want on the Web, try Gopher.";

TEST_F(TipOfTheDay, StoredNumberPicksTheNextTip) {
    struct Case {
        // The number of the tip shown last. The start shows the one after it: 16 wraps to tip 0,
        // while -3 and 99 count as 0 and so show tip 1.
        int stored;
        const char* shown;
    };
    // 16 is the last tip, so the next start goes round to the first; numbers outside the tips
    // count as the first, so the one after it shows.
    const Case cases[] = {{16, kTip400}, {-3, kTip401}, {99, kTip401}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        ::RegDeleteKeyValueA(HKEY_CURRENT_USER, kGeneral.c_str(), "TipOfTheDay");
        // The registry holds an unsigned value, so -3 is stored as 0xFFFFFFFD and must be read
        // back as negative or out of range.
        BrowserRegistry::SetInt(kSettings, "TipCount", static_cast<DWORD>(c.stored));
        HWND tip = StartWithTip();
        ASSERT_TRUE(tip);
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        EXPECT_EQ(Tip(tip).rfind(c.shown, 0), 0u) << Tip(tip);
        if (c.stored == 16) Shot("tip_of_the_day", tip);
        m_web.Kill();
    }
}

TEST_F(TipOfTheDay, TipsCycleAndTheCloseBoxSaves) {
    ::RegDeleteKeyValueA(HKEY_CURRENT_USER, kGeneral.c_str(), "TipOfTheDay");
    // With 16 stored the dialog opens on the first tip, so both ends of the cycle are one step
    // away.
    BrowserRegistry::SetInt(kSettings, "TipCount", 16);
    HWND tip = StartWithTip();
    ASSERT_TRUE(tip);
    ASSERT_EQ(Tip(tip).rfind(kTip400, 0), 0u);
    EXPECT_EQ(::IsDlgButtonChecked(tip, 110), BST_CHECKED);
    BrowserProcess::PressButton(tip, 108);
    EXPECT_TRUE(WaitFor([&] { return Tip(tip).rfind(kTip401, 0) == 0; }));
    BrowserProcess::PressButton(tip, 109);
    EXPECT_TRUE(WaitFor([&] { return Tip(tip).rfind(kTip400, 0) == 0; }));
    // Previous from the first tip shows the last.
    BrowserProcess::PressButton(tip, 109);
    EXPECT_TRUE(WaitFor([&] { return Tip(tip) == kTip416; }));
    // Unticked and closed with the close box: saved like OK.
    SendTo(::GetDlgItem(tip, 110), BM_CLICK);
    ::PostMessageA(tip, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return !::IsWindow(tip); }));
    // Previous went round from tip 0 to tip 16, and the tip on show is the one saved.
    EXPECT_EQ(BrowserRegistry::GetInt(kSettings, "TipCount"), 16u);
    EXPECT_EQ(BrowserRegistry::GetInt(kGeneral, "TipOfTheDay"), 0u);
    m_web.Kill();

    // Escape closes it the same way: the tip shown is remembered for the next start.
    BrowserRegistry::SetInt(kGeneral, "TipOfTheDay", 1);
    // The 16 saved above makes this start show tip 0 again; one press of Next leads to tip 1, the
    // number expected at the end.
    tip = StartWithTip();
    ASSERT_TRUE(tip);
    BrowserProcess::PressButton(tip, 108);
    EXPECT_TRUE(WaitFor([&] { return Tip(tip).rfind(kTip401, 0) == 0; }));
    ::PostMessageA(tip, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(WaitFor([&] { return !::IsWindow(tip); }));
    EXPECT_EQ(BrowserRegistry::GetInt(kSettings, "TipCount"), 1u);
}

// ---- surf wizard

class SurfWizard : public Commands {
protected:
    void SetUp() override {
        // Comes first because it writes 0 to the same value that the next line sets to 1.
        Commands::SetUp();
        BrowserRegistry::SetInt(kSettings, "Wizard", 1);
    }
    HWND OpenWizard() {
        EXPECT_TRUE(m_web.Start());
        EXPECT_TRUE(m_web.MainWindow());
        // The wizard appears on the New command and not at the start of the browser.
        m_web.PostCommand(kNew);
        return m_web.WaitForDialog("Wavefarer Web Surf Wizard");
    }
    HWND CurrentPage(HWND sheet) { return reinterpret_cast<HWND>(SendTo(sheet, PSM_GETCURRENTPAGEHWND)); }
    // Presses a wizard button and waits for the page that holds |control|.
    HWND Press(HWND sheet, int button, int control) {
        ::PostMessageA(sheet, PSM_PRESSBUTTON, static_cast<WPARAM>(button), 0);
        HWND page = nullptr;
        // The button press is posted, so the sheet changes its page some time later. Looking for a
        // control of the expected page tells it from the one being left; 0 accepts whatever page
        // is current.
        WaitFor([&] {
            page = CurrentPage(sheet);
            return page && (control == 0 || ::GetDlgItem(page, control));
        });
        return page;
    }
};

TEST_F(SurfWizard, TypedAddressIsWhereTheBrowserGoes) {
    HWND sheet = OpenWizard();
    ASSERT_TRUE(sheet);
    Shot("wizard_welcome", sheet);
    HWND question = Press(sheet, PSBTN_NEXT, 1075);
    ASSERT_TRUE(question);
    // The other choice is preselected and leads to the directory, so the click below is needed to
    // reach the address page.
    EXPECT_EQ(::IsDlgButtonChecked(question, 1076), BST_CHECKED);
    SendTo(::GetDlgItem(question, 1075), BM_CLICK);
    HWND address = Press(sheet, PSBTN_NEXT, 1089);
    ASSERT_TRUE(address);
    const std::string url = m_server.Url("/page.html");
    SendTo(::GetDlgItem(address, 1089), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(url.c_str()));
    Shot("wizard_address", sheet);
    // No control is named for the last page, so any current page will do.
    ASSERT_TRUE(Press(sheet, PSBTN_NEXT, 0));
    Shot("wizard_finish", sheet);
    ::PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
    ASSERT_TRUE(WaitFor([&] { return !::IsWindow(sheet); }));
    EXPECT_TRUE(WaitFor([&] { return PageShown(); }, kTimeoutMs));
}

// The directory's sites are on the Internet: a proxy on loopback receives the request instead.
TEST_F(SurfWizard, SiteFromTheDirectoryIsWhereTheBrowserGoes) {
    LoopbackHttpServer proxy{[](const std::string&) {
        return LoopbackHttpServer::Reply("200 OK", "Content-Type: text/html\r\n", kPage);
    }};
    // The proxy settings must be written before OpenWizard starts the browser.
    BrowserRegistry::SetInt(kSettings, "Proxy Enabled", 1);
    BrowserRegistry::SetString(kSettings, "Proxy Server", "127.0.0.1");
    BrowserRegistry::SetInt(kSettings, "Proxy Port", static_cast<DWORD>(proxy.Port()));
    HWND sheet = OpenWizard();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(Press(sheet, PSBTN_NEXT, 1075));
    // The preselected choice is left alone here, which leads to the categories instead of the
    // address page.
    HWND category = Press(sheet, PSBTN_NEXT, 1097);
    ASSERT_TRUE(category);
    // This handle is used again after going back: a property sheet keeps a page's window once it
    // has been created.
    HWND categories = ::GetDlgItem(category, 1097);
    EXPECT_EQ(SendTo(categories, LB_GETCOUNT), 7);
    Shot("wizard_category", sheet);
    HWND site = Press(sheet, PSBTN_NEXT, 1098);
    ASSERT_TRUE(site);
    EXPECT_EQ(SendTo(::GetDlgItem(site, 1098), LB_GETCOUNT), 5);
    // Back, another category, and the site list is filled afresh.
    category = Press(sheet, PSBTN_BACK, 1097);
    ASSERT_TRUE(category);
    // LB_SETCURSEL sends no selection-change notice to the parent, so the site page has to read
    // the choice when it is entered.
    SendTo(categories, LB_SETCURSEL, 3);
    site = Press(sheet, PSBTN_NEXT, 1098);
    ASSERT_TRUE(site);
    // The fourth category has 2 sites where the first had 5, so the count shows that the list was
    // replaced and not added to.
    EXPECT_TRUE(WaitFor([&] { return SendTo(::GetDlgItem(site, 1098), LB_GETCOUNT) == 2; }));
    Shot("wizard_site", sheet);
    ASSERT_TRUE(Press(sheet, PSBTN_NEXT, 0));
    ::PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
    ASSERT_TRUE(WaitFor([&] { return !::IsWindow(sheet); }));
    // The first site of "Education / Reference".
    EXPECT_TRUE(WaitFor(
        [&] {
            // A request to a proxy carries the full address. The blank at the end of the searched
            // text closes it, so a longer address that begins the same way does not match.
            for (const std::string& request : proxy.Requests())
                if (request.find("GET http://www.textfiles.com/science/ ") == 0) return true;
            return false;
        },
        kTimeoutMs));
}

TEST_F(SurfWizard, CancelGoesNowhere) {
    HWND sheet = OpenWizard();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(Press(sheet, PSBTN_NEXT, 1075));
    ::PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    ASSERT_TRUE(WaitFor([&] { return !::IsWindow(sheet); }));
    // Refresh needs a page, so its disabled button shows that none was opened; the request count
    // confirms that nothing was fetched from the test's server.
    EXPECT_FALSE(Enabled(kRefresh));
    EXPECT_EQ(m_server.RequestCount(), 0u);
}

}  // namespace
