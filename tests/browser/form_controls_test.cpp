// Forms in the real web.exe: the controls a page's tags make, what a submission asks for, the
// insecure-send question, reset, radio groups, Enter, and values that survive a relayout.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "browser_process.h"
#include "loopback_http_server.h"
#include "secure_web_server.h"
#include "temp_dir.h"
#include "window_shot.h"

namespace {

using lktest::BrowserProcess;
using lktest::BrowserRegistry;
using lktest::WaitFor;
using lktest::WindowText;

constexpr int kPageViewId = 0xE900;
// A control's id is this number plus its slot, counted from 0 in the order of the page's tags.
// Hidden and nameless fields take a slot as well.
constexpr int kFirstControlId = 23000;
constexpr UINT kCmdPrevious = 57699;
constexpr char kReply[] = "<TITLE>Reply</TITLE>received";
// Compared letter for letter, with the two spaces between the sentences.
constexpr char kInsecureText[] = "The information you are sending is not secure.  Do you want to continue?";

// These two are built before main runs, so AppPath must not depend on anything a test sets up.
const std::string kSettings = BrowserRegistry::AppPath() + "\\Settings";
const std::string kHistory = BrowserRegistry::AppPath() + "\\History List";

void WritePage(const std::string& path, const std::string& html) {
    // An existing page is replaced. The file is opened without sharing, so it has to be closed
    // before the browser can read it.
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    ::WriteFile(file, html.data(), static_cast<DWORD>(html.size()), &written, nullptr);
    ::CloseHandle(file);
}

// Each test gets its own server, folder and browser. The tests act on the browser's windows
// through messages and judge the outcome by the controls, the last URL in the registry and the
// requests the server saw.
class FormPage : public ::testing::Test {
protected:
    // Opens the page and waits for the control in `waitSlot` to show.
    void Open(const std::string& html, int waitSlot = 0, bool warn = false) {
        WritePage(m_dir / "form.html", html);
        // The settings are written before the start, so the new process finds them in place.
        BrowserRegistry::SetInt(kSettings, "Starting Method", 2);
        BrowserRegistry::SetInt(kSettings, "Warn Insecure Sends", warn ? 1 : 0);
        ASSERT_TRUE(m_web.Start("\"" + (m_dir / "form.html") + "\""));
        ASSERT_TRUE(m_web.MainWindow());
        m_view = ::GetDlgItem(m_web.MainWindow(), kPageViewId);
        ASSERT_TRUE(m_view);
        // A negative slot skips the wait, for pages that have only pictures to click.
        if (waitSlot >= 0) {
            // Tests mostly pass their last slot, so that the controls before it have been made
            // too.
            ASSERT_TRUE(WaitFor([&] { return Control(waitSlot) && ::IsWindowVisible(Control(waitSlot)); }))
                << "control " << waitSlot << " never showed";
        }
        // The URL is stored while waiting, so afterwards m_startUrl is the page's own address,
        // against which WaitForNavigation compares. The length check comes first because substr
        // would throw on a text shorter than the nine letters of "form.html".
        ASSERT_TRUE(WaitFor([&] {
            m_startUrl = LastUrl();
            return m_startUrl.size() > 9 && m_startUrl.substr(m_startUrl.size() - 9) == "form.html";
        })) << LastUrl();
    }
    // The window is looked up on each call, because controls go and come back with their page.
    // Null means that the page shown has no such slot, which some tests check for.
    HWND Control(int slot) const { return ::GetDlgItem(m_view, kFirstControlId + slot); }
    LRESULT SendTo(HWND window, UINT message, WPARAM w = 0, LPARAM l = 0) {
        // The time limit keeps a browser that hangs from blocking the test for good. The result
        // starts at 0, which is what a caller gets when no answer comes.
        DWORD_PTR result = 0;
        ::SendMessageTimeoutA(window, message, w, l, SMTO_ABORTIFHUNG, 10000, &result);
        return static_cast<LRESULT>(result);
    }
    void Type(int slot, const char* text) {
        // The system carries the text of WM_SETTEXT over to the other process, so a pointer of
        // this one will do.
        SendTo(Control(slot), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    }
    // A click as the button reports it to the page view; one that opens a question is posted.
    void Click(int slot, bool answered = true) {
        // A sent click returns only when the button's handling is over. With a question open, that
        // would last until someone answers it, and the test could not go on to do so.
        if (answered)
            SendTo(Control(slot), BM_CLICK);
        else
            ::PostMessageA(Control(slot), BM_CLICK, 0, 0);
    }
    bool Checked(int slot) { return SendTo(Control(slot), BM_GETCHECK) == BST_CHECKED; }
    // Where the forms send: a loopback server that answers every request with a page.
    std::string Action() const { return m_server.Url("/s"); }
    // Each target is the path with its query, such as "/s?q=v", without the host.
    std::vector<std::string> Targets() const {
        std::vector<std::string> targets;
        for (const auto& request : m_server.Requests())
            targets.push_back(lktest::LoopbackHttpServer::Target(request));
        return targets;
    }
    // The browser's record in the registry shows from outside which page it has reached. A missing
    // value reads as empty.
    std::string LastUrl() const { return BrowserRegistry::GetString(kHistory, "LastWebURL").value_or(""); }
    // The URL the page navigated to, once it differs from the page's own.
    std::string WaitForNavigation(int timeoutMs = 5000) {
        std::string url;
        // When the time runs out, url still holds the page's own address, so the caller's
        // comparison fails and prints it.
        WaitFor([&] { return (url = LastUrl()) != m_startUrl; }, timeoutMs);
        return url;
    }
    // Clicks 10 pixels into a picture at the page margin, a little further down each time, until
    // the server has a request; false when none came.
    bool ClickDownThePicture() {
        bool sent = false;
        // Steps of 6 cannot pass over a picture 30 pixels high. The wait after each click gives
        // its request time to arrive, so that no second click follows a successful one.
        for (int y = 4; y < 120 && !sent; y += 6) {
            const LPARAM at = MAKELPARAM(16 + 10, y);
            m_web.Send(WM_MOUSEMOVE, 0, at, m_view);
            m_web.Send(WM_LBUTTONDOWN, MK_LBUTTON, at, m_view);
            m_web.Send(WM_LBUTTONUP, 0, at, m_view);
            sent = WaitFor([&] { return m_server.RequestCount() > 0; }, 300);
        }
        return sent;
    }
    void Shot(const char* name) {
        int width = 0, height = 0;
        const auto pixels = m_web.Pixels(m_web.MainWindow(), width, height);
        lktest::SaveShot(name, pixels, width, height);
    }

    // The members go in reverse order, so the browser is destroyed before the folder and the
    // server its pages use.
    lktest::LoopbackHttpServer m_server{
        [](const std::string&) { return lktest::LoopbackHttpServer::Page(kReply); }};
    lktest::TempDir m_dir;
    BrowserProcess m_web;
    HWND m_view = nullptr;
    // A test that navigates more than once sets this anew, or the next wait would compare with the
    // wrong page.
    std::string m_startUrl;
};

TEST_F(FormPage, GetSendsEveryKindOfControlEncodedInOrder) {
    Open("<form action=" + Action() +
             ">"
             "<input type=hidden name=h value=\"&#233;~\">"                               // slot 0
             "<input name=q>"                                                             // 1
             "<input type=checkbox name=c checked>"                                       // 2
             "<input type=checkbox name=off value=no>"                                    // 3
             "<select name=m multiple><option>1<option>2<option value=x>3</select>"       // 4
             "<input type=radio name=r value=a><input type=radio name=r value=b>"         // 5, 6
             "<input type=password name=p>"                                               // 7
             "<input name=\"\" value=unnamed>"                                            // 8
             "<textarea name=t rows=2 cols=10>x</textarea>"                               // 9
             "<input type=submit name=b value=Go><input type=submit name=o value=Other>"  // 10, 11
             "<input type=reset name=z>"                                                  // 12
             "<select name=e><option value=\"\">blank</select>"  // 13: an empty VALUE is sent empty
             "</form>",
         13);
    Type(1, "a b&c");
    // Options 1 and 2 are selected and the third is not, so its value x must be missing from the
    // query.
    SendTo(Control(4), LB_SETSEL, TRUE, 0);
    SendTo(Control(4), LB_SETSEL, TRUE, 1);
    // An untouched group has its first button checked, so r=b shows that the click counted.
    Click(6);
    Type(7, "secret");
    Type(9, "l1\r\nl2");
    Shot("form_kinds");
    Click(10);
    // The character 233 goes out as the single byte E9, a space as a plus sign and the line break
    // as %0D%0A. A checked box without a VALUE sends ON. The unchecked box, the nameless field,
    // the reset button and the submit button that was not clicked send nothing.
    const std::string query = "?h=%E9%7E&q=a+b%26c&c=ON&m=1&m=2&r=b&p=secret&t=l1%0D%0Al2&b=Go&e=";
    // The reply is shown as the next page, and Previous gives the form back as it was left.
    EXPECT_EQ(WaitForNavigation(), Action() + query);
    // The whole list is compared, so a second request would fail here even with the right URL.
    EXPECT_EQ(Targets(), std::vector<std::string>{"/s" + query});
    // The reply has no form, so the old page's controls must be gone.
    EXPECT_FALSE(Control(1));
    m_web.PostCommand(kCmdPrevious);
    // The controls are made again on the way back, and their text can be read only once they are
    // there.
    ASSERT_TRUE(WaitFor([&] { return Control(1) && ::IsWindowVisible(Control(1)); }));
    EXPECT_EQ(WindowText(Control(1)), "a b&c");
    EXPECT_EQ(WindowText(Control(9)), "l1\r\nl2");
    EXPECT_TRUE(Checked(6));
}

TEST_F(FormPage, PostSendsTheBodyAndShowsTheReply) {
    Open("<form method=post action=" + Action() +
             "><input type=hidden name=h value=\"&#233;~\"><input type=checkbox name=c checked>"
             "<select name=m multiple><option>1<option>2</select><input type=submit name=b value=Go></form>",
         3);
    SendTo(Control(2), LB_SETSEL, TRUE, 0);
    SendTo(Control(2), LB_SETSEL, TRUE, 1);
    Click(3);
    // The data travels in the body, so the URL gets no query.
    EXPECT_EQ(WaitForNavigation(), Action());
    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // Searching backwards from position 0 can match only at the start, which makes this a test of
    // the request line.
    EXPECT_EQ(requests[0].rfind("POST /s HTTP/1.0\r\n", 0), 0u) << requests[0];
    // The blank line in the search text ties the data to the start of the body, right behind the
    // headers.
    EXPECT_NE(requests[0].find("\r\n\r\nh=%E9%7E&c=ON&m=1&m=2&b=Go"), std::string::npos) << requests[0];
}

TEST_F(FormPage, NoActionSendsToThePageAndTheInsecureQuestionCanStopIt) {
    Open("<form><input name=q value=v><input type=submit></form>", 1, true);
    // Posted, because the question holds up the click until it is answered.
    Click(1, false);
    HWND box = m_web.WaitForDialog();
    ASSERT_TRUE(box) << "no question before an insecure send";
    EXPECT_NE(BrowserProcess::DialogText(box).find(kInsecureText), std::string::npos);
    BrowserProcess::PressButton(box, IDCANCEL);
    ASSERT_TRUE(WaitFor([&] { return !::IsWindow(box); }));
    // The browser has to answer this message before the URL is compared, which gives a send that
    // went on in spite of Cancel a chance to show.
    m_web.Send(WM_NULL);
    EXPECT_EQ(LastUrl(), m_startUrl);

    // The question must come again: one Cancel neither switches it off nor disables the button.
    Click(1, false);
    box = m_web.WaitForDialog();
    ASSERT_TRUE(box);
    BrowserProcess::PressButton(box, IDOK);
    // A file page takes the data after its own URL, which already ends the query's way.
    EXPECT_EQ(WaitForNavigation(), m_startUrl + "?q=v");
}

TEST_F(FormPage, SendingWhatThePageShowsFetchesItAgain) {
    // The page shown is the reply to this very form, so the request names the page shown; it must
    // still be sent, not taken for a move within the page.
    lktest::LoopbackHttpServer server{[](const std::string&) {
        return lktest::LoopbackHttpServer::Page(
            "<form action=/s><input name=q value=v><input type=submit></form>");
    }};
    // Open is not used here because the page has to come from the server and not from a file.
    BrowserRegistry::SetInt(kSettings, "Starting Method", 2);
    BrowserRegistry::SetInt(kSettings, "Warn Insecure Sends", 0);
    // No disk cache: every page loaded is a request the server sees.
    BrowserRegistry::SetInt(kSettings, "Cache Mode", 0);
    ASSERT_TRUE(m_web.Start("\"" + server.Url("/s?q=v") + "\""));
    m_view = ::GetDlgItem(m_web.MainWindow(), kPageViewId);
    ASSERT_TRUE(m_view);
    ASSERT_TRUE(WaitFor([&] { return Control(1) && ::IsWindowVisible(Control(1)); }));
    Click(1);
    // The first request loaded the page and the second is the submission. If the browser took it
    // for a move within the page, the count would stay at 1.
    ASSERT_TRUE(WaitFor([&] { return server.Requests().size() == 2; })) << server.Requests().size();
    EXPECT_EQ(lktest::LoopbackHttpServer::Target(server.Requests()[1]), "/s?q=v");
}

TEST_F(FormPage, AnHttpsActionIsSentWithoutAsking) {
    lktest::SecureServer secure("ssl2_http_server.py", "");
    // This comes before Open, so the browser starts with the server's root already trusted.
    ASSERT_TRUE(secure.TrustRoot());
    // The warning is switched on, otherwise the missing question would prove nothing.
    Open("<form action=\"" + secure.Url("/s") + "\"><input type=submit name=b value=Go></form>", 0, true);
    // Posted, so that a question that did appear would not hold up the test.
    Click(0, false);
    EXPECT_EQ(WaitForNavigation(lktest::SecureServer::kTimeoutMs), secure.Url("/s?b=Go"));
    EXPECT_EQ(secure.Requests(), "GET /s?b=Go HTTP/1.0\n");
    EXPECT_EQ(m_web.FindDialog(), nullptr);
}

TEST_F(FormPage, FragmentsOfTheActionAreDroppedAndEnterOnlySubmitsAnIndex) {
    // The field is slot 0, the button 1 and the ISINDEX field, outside the form, slot 2.
    Open("<form action=" + Action() + "#part><input name=q value=v><input type=submit></form><isindex>", 2);
    // Kept because m_startUrl changes below, while the last check needs the form page's address
    // again.
    const std::string page = m_startUrl;
    ::PostMessageA(Control(0), WM_CHAR, VK_RETURN, 0);
    // The key press was posted, so the view is made to answer two messages before the test
    // concludes that nothing was sent.
    m_web.Send(WM_NULL, 0, 0, m_view);
    m_web.Send(WM_NULL, 0, 0, m_view);
    EXPECT_EQ(LastUrl(), m_startUrl) << "Enter in a form's field sent the form";

    Click(1);
    EXPECT_EQ(WaitForNavigation(), Action() + "?q=v");
    EXPECT_EQ(Targets(), std::vector<std::string>{"/s?q=v"});
    m_startUrl = LastUrl();
    m_web.PostCommand(kCmdPrevious);
    ASSERT_TRUE(WaitFor([&] { return LastUrl() == page; }));
    // Back on the form page, its address is again the one that the next navigation must differ
    // from.
    m_startUrl = page;
    ASSERT_TRUE(WaitFor([&] { return Control(2) && ::IsWindowVisible(Control(2)); }));

    Type(2, "two words");
    ::PostMessageA(Control(2), WM_CHAR, VK_RETURN, 0);
    // An ISINDEX field sends its words alone, without a name or an equals sign, to the page's own
    // address.
    EXPECT_EQ(WaitForNavigation(), page + "?two+words");
}

TEST_F(FormPage, RadioGroupsStartWithTheCheckedOrTheFirstAndClicksMoveTheCheck) {
    // Group r has slots 0, 1, 2 and 5, group s has 3 and 4. Slot 5 stands apart from the rest of
    // its group and repeats the VALUE of slot 2.
    Open(
        "<form>"
        "<input type=radio name=r value=1><input type=radio name=r value=2><input type=radio name=r value=3>"
        "<input type=radio name=s value=1><input type=radio name=s value=2 checked>"
        "<input type=radio name=r value=3>"
        "</form>",
        5);
    // Nothing in group r is CHECKED, so its first button is. Group s names slot 4, so its first
    // stays clear.
    EXPECT_TRUE(Checked(0));
    EXPECT_FALSE(Checked(1));
    EXPECT_FALSE(Checked(3));
    EXPECT_TRUE(Checked(4));
    Click(2);
    EXPECT_FALSE(Checked(0));
    EXPECT_TRUE(Checked(2));
    EXPECT_TRUE(Checked(5));  // the same VALUE in the same group
    EXPECT_TRUE(Checked(4));  // another group is left alone
}

TEST_F(FormPage, ResetRestoresWhatThePageGave) {
    Open(
        "<form><input name=a value=start><input type=checkbox name=c checked>"
        "<select name=s><option>one<option selected>two</select>"
        "<textarea name=t>\r\nfirst &amp; last</textarea><input type=reset></form>",
        4);
    // The line break directly after the TEXTAREA tag is not part of the text.
    EXPECT_EQ(WindowText(Control(3)), "first &amp; last");  // text areas are not decoded
    EXPECT_EQ(SendTo(Control(2), CB_GETCURSEL), 1);
    // All four controls are moved away from their first state, so that each check after the reset
    // can fail.
    Type(0, "changed");
    Click(1);
    SendTo(Control(2), CB_SETCURSEL, 0);
    Type(3, "other");
    // The click is sent, so the reset is done when it returns and no wait is needed.
    Click(4);
    EXPECT_EQ(WindowText(Control(0)), "start");
    EXPECT_TRUE(Checked(1));
    EXPECT_EQ(SendTo(Control(2), CB_GETCURSEL), 1);
    EXPECT_EQ(WindowText(Control(3)), "first &amp; last");
}

TEST_F(FormPage, FieldsFollowTheirSizeAndLimits) {
    Open(
        "<form><input name=a><input type=password name=p size=5 maxlength=8>"
        "<select name=d><option>x<option>y</select><select name=l size=3><option>x</select></form>",
        3);
    HDC screen = ::GetDC(nullptr);
    // Field widths are expected in units of this font's "M", so the test measures the same letter.
    // The old font goes back before the screen's context is released.
    HGDIOBJ old = ::SelectObject(screen, ::GetStockObject(DEFAULT_GUI_FONT));
    SIZE m{};
    ::GetTextExtentPoint32A(screen, "M", 1, &m);
    ::SelectObject(screen, old);
    ::ReleaseDC(nullptr, screen);
    RECT rect{};
    ::GetWindowRect(Control(0), &rect);
    // Without SIZE and MAXLENGTH a field is 40 letters wide and takes 120 characters.
    EXPECT_EQ(rect.right - rect.left, 40 * m.cx);
    EXPECT_EQ(SendTo(Control(0), EM_GETLIMITTEXT), 120);
    ::GetWindowRect(Control(1), &rect);
    // SIZE asks for 5 and MAXLENGTH allows 8: the field comes out 8 letters wide, not 5.
    EXPECT_EQ(rect.right - rect.left, 8 * m.cx);
    EXPECT_EQ(SendTo(Control(1), EM_GETLIMITTEXT), 8);
    EXPECT_EQ(SendTo(Control(1), EM_GETPASSWORDCHAR), '*');
    // A SELECT without a SIZE becomes a drop-down list; one with SIZE 3 becomes a list box.
    EXPECT_EQ(lktest::ClassName(Control(2)), "ComboBox");
    EXPECT_EQ(SendTo(Control(2), CB_GETCURSEL), 0);  // no SELECTED: the first
    EXPECT_EQ(lktest::ClassName(Control(3)), "ListBox");
}

TEST_F(FormPage, ControlsKeepTheirValuesWhenTheWindowResizes) {
    // The second list has no end tag: the next one closes it, and the form's end the last.
    Open(
        "<form><input name=a value=start><input type=checkbox name=c>"
        "<select name=s><option>one<option>two</select>"
        "<select name=u><option>1<select name=v><option>2<option>3</form>",
        4);
    // Every value is set to something the page did not give, so a control filled again from the
    // page would show.
    Type(0, "typed");
    Click(1);
    SendTo(Control(2), CB_SETCURSEL, 1);
    RECT frame{};
    ::GetWindowRect(m_web.MainWindow(), &frame);
    ::SetWindowPos(m_web.MainWindow(), nullptr, 0, 0, 420, frame.bottom - frame.top,
                   SWP_NOMOVE | SWP_NOZORDER);
    // The browser must answer before the controls are looked at, so that they are not read ahead
    // of the resize.
    m_web.Send(WM_NULL);
    ASSERT_TRUE(WaitFor([&] { return ::IsWindowVisible(Control(2)); }));
    EXPECT_EQ(WindowText(Control(0)), "typed");
    EXPECT_TRUE(Checked(1));
    EXPECT_EQ(SendTo(Control(2), CB_GETCURSEL), 1);
    EXPECT_EQ(SendTo(Control(2), CB_GETCOUNT), 2);  // the relayout adds no options again
    // One option here and two in the next list show that the missing end tags did not run the
    // lists together.
    EXPECT_EQ(SendTo(Control(3), CB_GETCOUNT), 1);
    EXPECT_EQ(SendTo(Control(4), CB_GETCOUNT), 2);
}

TEST_F(FormPage, AnImageButtonSendsWhereItWasClicked) {
    // The file holds only a signature and no picture. WIDTH and HEIGHT alone give the button its
    // 40 by 30 pixels on the page.
    WritePage(m_dir / "pic.gif", "GIF89a");
    Open("<form action=" + Action() +
             "><input type=hidden name=h value=1><input type=image name=go src=pic.gif width=40 height=30>"
             "</form>",
         -1);
    // The image starts at the page margin; somewhere down its height a click lands on it.
    ClickDownThePicture();
    const std::string url = WaitForNavigation();
    EXPECT_EQ(m_server.RequestCount(), 1u);
    // The click is at x = 16 + 10 and the picture starts at the margin of 16, so 10 is sent: the
    // position counts from the picture's corner.
    const std::string query = Action() + "?h=1&go.x=10&go.y=";
    ASSERT_EQ(url.substr(0, query.size()), query) << url;
    const int y = std::atoi(url.c_str() + query.size());
    // Which of the tries landed is not known beforehand, so y is only held to the picture's
    // height.
    EXPECT_GE(y, 0);
    EXPECT_LT(y, 30);
}

TEST_F(FormPage, AnIsmapLinkSendsWhereItWasClicked) {
    WritePage(m_dir / "pic.gif", "GIF89a");
    Open("<a href=" + Action() + "><img src=pic.gif ismap width=40 height=30></a>", -1);
    // The success is asserted because the target is taken apart below.
    ASSERT_TRUE(ClickDownThePicture());
    const auto targets = Targets();
    ASSERT_EQ(targets.size(), 1u);
    ASSERT_EQ(targets[0].rfind("/s?10,", 0), 0u) << targets[0];
    // The six characters "/s?10," come before y.
    const int y = std::atoi(targets[0].c_str() + 6);
    EXPECT_GE(y, 0);
    EXPECT_LT(y, 30);
    // Action() already ends in "/s", so those two characters are cut from the target before the
    // two are joined.
    EXPECT_EQ(WaitForNavigation(), Action() + targets[0].substr(2));
}

TEST_F(FormPage, RadioButtonsStandOnThePageColour) {
    Open("<body bgcolor=#FFFFFF><form><input type=radio name=r></form>", 0);
    int width = 0, height = 0;
    const auto pixels = m_web.Pixels(m_web.MainWindow(), width, height);
    // The corner of the button's square lies outside its round mark, so the background shows
    // there. The point is converted from the button's coordinates to the main window's.
    POINT corner{0, 0};
    ::MapWindowPoints(Control(0), m_web.MainWindow(), &corner, 1);
    // Both limits are asserted first because they keep the index below inside the picture, which
    // is stored row by row.
    ASSERT_LT(corner.x, width);
    ASSERT_LT(corner.y, height);
    EXPECT_EQ(
        pixels[static_cast<size_t>(corner.y) * static_cast<size_t>(width) + static_cast<size_t>(corner.x)],
        0xFFFFFFu);
}

TEST_F(FormPage, ControlsOutsideAFormAreIgnored) {
    // The field and the list before the form take no slots, so b becomes slot 0.
    Open("<input name=a><select name=s><option>x</select><form><input name=b></form>", 0);
    EXPECT_EQ(lktest::ClassName(Control(0)), "Edit");
    // The class alone could not tell a from b, since both would be edit fields. The empty second
    // slot shows that only one control was made.
    EXPECT_FALSE(Control(1));
}

}  // namespace
