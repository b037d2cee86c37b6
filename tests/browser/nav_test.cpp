// Navigation as a user meets it in the real web.exe: typed addresses against a scripted server
// on loopback, Previous and Next, moves within a page, the stored history list, the New Page
// dialog, Basic authorization, the network warning and URLs of other schemes.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <set>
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

const std::string kSettings = BrowserRegistry::AppPath() + "\\Settings";
const std::string kHistory = BrowserRegistry::AppPath() + "\\History List";
const std::string kUrlTypes = BrowserRegistry::ProductPath() + "\\URLTypes";

constexpr UINT kCmdNew = 57600, kCmdPrevious = 57699, kCmdNext = 57700, kCmdStop = 57712;
constexpr int kNewPageUrl = 1001, kNewPageWizard = 1067;
constexpr int kAuthUser = 1020, kAuthPassword = 1021;
constexpr int kWarningText = 1007, kWarningClose = 1010, kWarningRetry = 1011;
constexpr int kMessageText = 0xFFFF;  // the static text of a message box

std::string PageFor(const std::string& request) {
    const std::string target = LoopbackHttpServer::Target(request);
    return LoopbackHttpServer::Page("<html><head><title>Page " + target + "</title></head><body>" + target +
                                    "</body></html>");
}

std::optional<std::string> History(const char* name) {
    return BrowserRegistry::GetString(kHistory, name);
}

bool LastPageIs(const std::string& url) {
    return WaitFor([&] { return History("LastWebURL") == url; });
}

class Browser {
public:
    explicit Browser(int wizard = 0) {
        BrowserRegistry::SetInt(kSettings, "Starting Method", 2);
        BrowserRegistry::SetInt(kSettings, "Wizard", static_cast<DWORD>(wizard));
        BrowserRegistry::SetInt(BrowserRegistry::ProductPath() + "\\General", "TipOfTheDay", 0);
        // No disk cache: every page that is loaded is a request the server sees.
        BrowserRegistry::SetInt(kSettings, "Cache Mode", 0);
        started = web.Start() && web.MainWindow();
        combo = web.FindChild("ComboBox");
        edit = combo ? web.FindChild("Edit", 0, combo) : nullptr;
    }
    // Types the address into the URL box and presses Enter.
    void Type(const std::string& text) {
        web.Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), edit);
        ::PostMessageA(edit, WM_KEYDOWN, VK_RETURN, 1);
    }
    // A message box of the browser: its text, once it shows, after which OK closes it.
    std::string TakeMessage(bool* icon = nullptr) {
        HWND box = web.WaitForDialog();
        if (!box) return {};
        const std::string text = WindowText(::GetDlgItem(box, kMessageText));
        if (icon) *icon = BrowserProcess::ShowsIcon(box);
        BrowserProcess::PressButton(box, IDOK);
        WaitFor([&] { return !::IsWindow(box); });
        return text;
    }

    // The whole screen, for a person to look at (see window_shot.h): dialogs and open lists too.
    void Shot(const char* name) {
        int width = 0, height = 0;
        const auto pixels = web.Pixels(::GetDesktopWindow(), width, height);
        lktest::SaveShot(name, pixels, width, height);
    }

    BrowserProcess web;
    bool started = false;
    HWND combo = nullptr;
    HWND edit = nullptr;
};

TEST(NavHistory, PreviousAndNextWalkTheVisitedPagesAndANewPageCutsTheForwardPart) {
    LoopbackHttpServer server(PageFor);
    Browser browser;
    ASSERT_TRUE(browser.started && browser.edit);
    const std::string a = server.Url("/a.htm"), b = server.Url("/b.htm"), c = server.Url("/c.htm"),
                      d = server.Url("/d.htm");
    for (const std::string& page : {a, b, c}) {
        browser.Type(page);
        ASSERT_TRUE(LastPageIs(page)) << page;
    }
    browser.web.PostCommand(kCmdPrevious);
    EXPECT_TRUE(LastPageIs(b));
    browser.web.PostCommand(kCmdPrevious);
    EXPECT_TRUE(LastPageIs(a));
    browser.Type(d);
    ASSERT_TRUE(LastPageIs(d));
    // The list is now a, d: Next has nowhere to go, Previous leads to a.
    HWND toolbar = browser.web.FindChild(TOOLBARCLASSNAMEA);
    ASSERT_TRUE(toolbar);
    auto enabled = [&](UINT id) { return browser.web.Send(TB_ISBUTTONENABLED, id, 0, toolbar) != 0; };
    EXPECT_TRUE(WaitFor([&] { return !enabled(kCmdNext) && enabled(kCmdPrevious); }));
    browser.web.PostCommand(kCmdNext);
    browser.web.PostCommand(kCmdPrevious);
    EXPECT_TRUE(LastPageIs(a));
    EXPECT_TRUE(WaitFor([&] { return enabled(kCmdNext) && !enabled(kCmdPrevious); }));
    browser.web.PostCommand(kCmdNext);
    EXPECT_TRUE(LastPageIs(d));

    // The stored list has each page once, the one moved to last on top.
    std::set<std::string> stored;
    int count = 0;
    for (; count < 70; ++count) {
        const auto url = History(("HistoryList" + std::to_string(count)).c_str());
        if (!url || url->empty()) break;
        stored.insert(*url);
    }
    EXPECT_EQ(History("HistoryList0"), d);
    EXPECT_EQ(stored.size(), static_cast<size_t>(count));
    EXPECT_EQ(stored, (std::set<std::string>{a, b, c, d}));
    EXPECT_TRUE(browser.web.Close());
}

TEST(NavHistory, AnAddressTypedWhileAPageArrivesStaysInTheBox) {
    std::atomic<bool> asked{false}, release{false};
    LoopbackHttpServer server([&](const std::string& request) {
        if (LoopbackHttpServer::Target(request) == "/slow.htm") {
            asked = true;
            WaitFor([&] { return release.load(); }, 20000);
        }
        return PageFor(request);
    });
    Browser browser;
    ASSERT_TRUE(browser.started && browser.edit);
    const std::string slow = server.Url("/slow.htm"), typed = server.Url("/typed.htm");
    browser.Type(slow);
    // The slow page is on its way; the next address goes into the box before it arrives.
    ASSERT_TRUE(WaitFor([&] { return asked.load(); }));
    browser.web.Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed.c_str()), browser.edit);
    release = true;
    // The history list is written as the page becomes current; the box is refilled in the same
    // step, which the window thread has finished once it answers.
    ASSERT_TRUE(WaitFor([&] { return History("HistoryList0") == slow; }));
    browser.web.Send(WM_NULL);
    EXPECT_EQ(WindowText(browser.edit), typed);
    ::PostMessageA(browser.edit, WM_KEYDOWN, VK_RETURN, 1);
    EXPECT_TRUE(LastPageIs(typed));
    EXPECT_TRUE(browser.web.Close());
}

TEST(NavHistory, MovesWithinOnePageMakeNoRequest) {
    LoopbackHttpServer server(PageFor);
    Browser browser;
    ASSERT_TRUE(browser.started && browser.edit);
    const std::string page = server.Url("/long.htm"), part = page + "#part";
    browser.Type(page);
    ASSERT_TRUE(LastPageIs(page));
    browser.Type(part);
    ASSERT_TRUE(WaitFor([&] { return History("HistoryList0") == part; }));
    const size_t requests = server.RequestCount();
    browser.web.PostCommand(kCmdPrevious);
    EXPECT_TRUE(WaitFor([&] { return History("HistoryList0") == page; }));
    browser.web.PostCommand(kCmdNext);
    EXPECT_TRUE(WaitFor([&] { return History("HistoryList0") == part; }));
    EXPECT_EQ(server.RequestCount(), requests);
    EXPECT_FALSE(browser.web.FindDialog());
    EXPECT_TRUE(browser.web.Close());
}

TEST(NavNewPage, OffersTheStoredListAndGoesToTheChosenAddress) {
    LoopbackHttpServer server(PageFor);
    const std::string first = server.Url("/first.htm"), second = server.Url("/second.htm");
    BrowserRegistry::SetString(kHistory, "HistoryList0", first);
    BrowserRegistry::SetString(kHistory, "Title0", "First");
    BrowserRegistry::SetString(kHistory, "HistoryList1", second);
    BrowserRegistry::SetString(kHistory, "Title1", "Second");
    BrowserRegistry::SetString(kHistory, "HistoryList2", "");
    BrowserRegistry::SetString(kHistory, "HistoryList3", server.Url("/unreached.htm"));
    Browser browser;
    ASSERT_TRUE(browser.started);

    browser.web.PostCommand(kCmdNew);
    HWND dialog = browser.web.WaitForDialog("New Page");
    ASSERT_TRUE(dialog);
    HWND urls = ::GetDlgItem(dialog, kNewPageUrl);
    EXPECT_EQ(browser.web.Send(CB_GETCOUNT, 0, 0, urls), 2);
    EXPECT_EQ(WindowText(urls), first);  // item 0 is chosen
    browser.Shot("new_page_dialog");
    browser.web.Send(CB_SHOWDROPDOWN, TRUE, 0, urls);
    browser.Shot("new_page_list");
    browser.web.Send(CB_SHOWDROPDOWN, FALSE, 0, urls);
    browser.web.Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(second.c_str()), urls);
    BrowserProcess::PressButton(dialog, IDOK);
    EXPECT_TRUE(LastPageIs(second));
    // The URL box lists the stored history, the page just shown on top.
    browser.web.Send(CB_SHOWDROPDOWN, TRUE, 0, browser.combo);
    browser.Shot("url_box_history");
    browser.web.Send(CB_SHOWDROPDOWN, FALSE, 0, browser.combo);

    // An address that does not parse is refused with a message; Cancel goes nowhere.
    browser.web.PostCommand(kCmdNew);
    dialog = browser.web.WaitForDialog("New Page");
    ASSERT_TRUE(dialog);
    const std::string bad = "http://127.0.0.1:99999/";
    browser.web.Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(bad.c_str()), ::GetDlgItem(dialog, kNewPageUrl));
    BrowserProcess::PressButton(dialog, IDOK);
    WaitFor([&] { return !::IsWindow(dialog); });
    EXPECT_EQ(browser.TakeMessage(), "Invalid URL - unable to go to site.");
    const size_t requests = server.RequestCount();
    browser.web.PostCommand(kCmdNew);
    dialog = browser.web.WaitForDialog("New Page");
    ASSERT_TRUE(dialog);
    BrowserProcess::PressButton(dialog, IDCANCEL);
    EXPECT_TRUE(WaitFor([&] { return !browser.web.FindDialog(); }));
    EXPECT_EQ(History("LastWebURL"), second);
    EXPECT_EQ(server.RequestCount(), requests);
    EXPECT_TRUE(browser.web.Close());
}

// Without the "Wizard" preference the dialog comes first, and its Wizard button opens the wizard.
TEST(NavNewPage, TheWizardButtonOpensTheSurfWizard) {
    Browser browser(0);
    ASSERT_TRUE(browser.started);
    browser.web.PostCommand(kCmdNew);
    HWND dialog = browser.web.WaitForDialog("New Page");
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(dialog, kNewPageWizard)));
    BrowserProcess::PressButton(dialog, kNewPageWizard);
    HWND wizard = browser.web.WaitForDialog("Wavefarer Web Surf Wizard");
    ASSERT_TRUE(wizard);
    BrowserProcess::PressButton(wizard, IDCANCEL);
    EXPECT_TRUE(WaitFor([&] { return !browser.web.FindDialog(); }));
    EXPECT_TRUE(browser.web.Close());
}

TEST(NavAuth, CredentialsGoOnlyToTheAddressThatAskedForThem) {
    const std::string kExpected = "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n";
    LoopbackHttpServer asking([&](const std::string& request) {
        if (request.find(kExpected) != std::string::npos) return PageFor(request);
        return LoopbackHttpServer::Reply("401 Unauthorized", "WWW-Authenticate: Basic realm=\"test\"\r\n",
                                         "<html>no</html>");
    });
    LoopbackHttpServer other(PageFor);
    Browser browser;
    ASSERT_TRUE(browser.started && browser.edit);
    // By name, so that the two sites also differ in their host.
    const std::string secret = "http://localhost:" + std::to_string(asking.Port()) + "/private.htm";
    browser.Type(secret);
    HWND dialog = browser.web.WaitForDialog("Authorization Required");
    ASSERT_TRUE(dialog);
    HWND password = ::GetDlgItem(dialog, kAuthPassword);
    EXPECT_TRUE(::GetWindowLongA(password, GWL_STYLE) & ES_PASSWORD);
    EXPECT_EQ(WindowText(::GetDlgItem(dialog, kAuthUser)), "");  // held credentials are not shown
    browser.web.Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Aladdin"), ::GetDlgItem(dialog, kAuthUser));
    browser.web.Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>("open sesame"), password);
    browser.Shot("authorization_dialog");
    BrowserProcess::PressButton(dialog, IDOK);
    ASSERT_TRUE(LastPageIs(secret));
    ASSERT_FALSE(asking.Requests().empty());
    EXPECT_NE(asking.Requests().back().find(kExpected), std::string::npos) << asking.Requests().back();

    // Another port is another site: it never gets them, nor does the first site over a new page.
    const std::string elsewhere = other.Url("/open.htm");
    browser.Type(elsewhere);
    ASSERT_TRUE(LastPageIs(elsewhere));
    for (const std::string& request : other.Requests())
        EXPECT_EQ(request.find("Authorization:"), std::string::npos) << request;

    // Going from the other host's page back to the first host, the held credentials are gone:
    // the first site asks again.
    browser.web.PostCommand(kCmdPrevious);
    dialog = browser.web.WaitForDialog("Authorization Required");
    ASSERT_TRUE(dialog);
    BrowserProcess::PressButton(dialog, IDCANCEL);
    EXPECT_TRUE(WaitFor([&] { return !browser.web.FindDialog(); }));
    EXPECT_TRUE(browser.web.Close());
}

TEST(NavWarning, ARefusedConnectionOffersRetryAndCloseLeavesThePage) {
    // A port that is bound but never listens refuses the connection, and no other program can
    // take it while the test runs.
    WSADATA data{};
    ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &data), 0);
    SOCKET holder = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(holder, INVALID_SOCKET);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const int port = ntohs(address.sin_port);
    struct Closer {
        SOCKET s;
        ~Closer() {
            ::closesocket(s);
            ::WSACleanup();
        }
    } closer{holder};
    Browser browser;
    ASSERT_TRUE(browser.started && browser.edit);
    browser.Type("http://127.0.0.1:" + std::to_string(port) + "/gone.htm");
    HWND dialog = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        dialog = browser.web.FindDialog();
        return dialog && ::GetDlgItem(dialog, kWarningRetry);
    }));
    const std::string text = WindowText(::GetDlgItem(dialog, kWarningText));
    EXPECT_FALSE(text.empty());
    EXPECT_FALSE(WindowText(dialog).empty());
    browser.Shot("network_warning");
    BrowserProcess::PressButton(dialog, kWarningRetry);
    // The retry fails the same way and asks again.
    HWND again = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        again = browser.web.FindDialog();
        return again && again != dialog && ::GetDlgItem(again, kWarningRetry);
    }));
    BrowserProcess::PressButton(again, kWarningClose);
    EXPECT_TRUE(WaitFor([&] { return !browser.web.FindDialog(); }));
    EXPECT_TRUE(browser.web.Running());
    EXPECT_TRUE(browser.web.Close());
}

TEST(NavStop, StopAndClosingInMidTransferEndWithoutAHang) {
    std::atomic<bool> release{false};
    // The reply never starts while the browser waits for it.
    auto stalled = [&](const std::string& request) {
        WaitFor([&] { return release.load(); }, 15000);
        return PageFor(request);
    };
    LoopbackHttpServer slow(stalled), slower(stalled);
    LoopbackHttpServer fast(PageFor);
    Browser browser;
    ASSERT_TRUE(browser.started && browser.edit);
    const std::string shown = fast.Url("/shown.htm");
    browser.Type(shown);
    ASSERT_TRUE(LastPageIs(shown));
    browser.Type(slow.Url("/slow.htm"));
    ASSERT_TRUE(WaitFor([&] { return slow.RequestCount() == 1; }));
    browser.web.PostCommand(kCmdStop);
    const std::string next = fast.Url("/next.htm");
    browser.Type(next);
    EXPECT_TRUE(LastPageIs(next));
    browser.Type(slower.Url("/slower.htm"));
    ASSERT_TRUE(WaitFor([&] { return slower.RequestCount() == 1; }));
    const auto code = browser.web.Close();
    release = true;
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0u);
}

TEST(NavStop, AfterStopThePageShownIsFetchedAgainInsteadOfKeptAsItIs) {
    std::atomic<bool> release{false};
    std::atomic<int> served{0};
    // The second page answers once, then keeps the browser waiting.
    LoopbackHttpServer stalling([&](const std::string& request) {
        if (served++ > 0) WaitFor([&] { return release.load(); }, 15000);
        return PageFor(request);
    });
    LoopbackHttpServer fast(PageFor);
    Browser browser;
    ASSERT_TRUE(browser.started && browser.edit);
    const std::string shown = fast.Url("/shown.htm"), waiting = stalling.Url("/waiting.htm");
    browser.Type(shown);
    ASSERT_TRUE(LastPageIs(shown));
    browser.Type(waiting);
    ASSERT_TRUE(LastPageIs(waiting));
    browser.web.PostCommand(kCmdPrevious);
    ASSERT_TRUE(LastPageIs(shown));
    const size_t before = fast.RequestCount();
    browser.web.PostCommand(kCmdNext);  // stalls, with the first page still shown
    ASSERT_TRUE(WaitFor([&] { return stalling.RequestCount() == 2; }));
    browser.web.PostCommand(kCmdStop);
    browser.web.PostCommand(kCmdPrevious);
    EXPECT_TRUE(WaitFor([&] { return fast.RequestCount() == before + 1; }));
    EXPECT_TRUE(browser.web.Close());
    release = true;
}

TEST(NavSchemes, OtherSchemesNeedARegisteredApplication) {
    Browser browser;
    ASSERT_TRUE(browser.started && browser.edit);
    bool icon = false;
    browser.Type("telnet://host.example/");
    EXPECT_EQ(browser.TakeMessage(&icon), "Unrecognized URL type telnet.");
    EXPECT_TRUE(icon);  // the exclamation mark
    // A class id that names no application fails to activate; that box has no icon.
    BrowserRegistry::SetString(kUrlTypes, "news", "0{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
    browser.Type("NEWS:comp.example");
    EXPECT_EQ(browser.TakeMessage(&icon), "Unable to activate application.");
    EXPECT_FALSE(icon);
    BrowserRegistry::SetString(kUrlTypes, "news", "1not a class id");
    browser.Type("news:comp.example");
    EXPECT_EQ(browser.TakeMessage(&icon), "Unable to activate application.");
    EXPECT_FALSE(icon);
    // A value without its flag digit counts as not registered.
    BrowserRegistry::SetString(kUrlTypes, "news", "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
    browser.Type("news:comp.example");
    EXPECT_EQ(browser.TakeMessage(), "Unrecognized URL type news.");
    // An ftp directory is shown by the ftp application's object, when one is registered.
    browser.Type("ftp://files.example/pub/");
    EXPECT_EQ(browser.TakeMessage(), "Unrecognized URL type ftp.");
    // Mail without a handler program does nothing at all.
    browser.Type("mailto:someone@example.com");
    EXPECT_FALSE(WaitFor([&] { return browser.web.FindDialog() != nullptr; }, 1500));
    EXPECT_NE(History("HistoryList0"), std::string("mailto:someone@example.com"));
    EXPECT_TRUE(browser.web.Close());
}

}  // namespace
