// The real web.exe's menus as a user meets them: each menu of the menu bar and the page's and a
// link's context menus opened from the keyboard or the mouse, their items read from inside the
// program as they show, and the items that only a menu offers picked with their access keys.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "browser_process.h"
#include "browser_start.h"
#include "clipboard_text.h"
#include "loopback_http_server.h"
#include "remote_menu.h"
#include "screen_shot.h"
#include "temp_dir.h"
#include "window_shot.h"

namespace {

using lktest::BrowserProcess;
using lktest::BrowserRegistry;
using lktest::ClipboardText;
using lktest::LoopbackHttpServer;
using lktest::RemoteMenu;
using lktest::RemoteMenuReader;
using lktest::WaitFor;
using lktest::WindowText;

const std::string kSettings = BrowserRegistry::AppPath() + "\\Settings";
constexpr int kTimeoutMs = 20000;
constexpr int kPageViewId = 0xE900;

const char kPage[] =
    "<html><head><title>Menus</title></head><body><p>Plain words on the page.</p>"
    "<p><a href=\"/other.html\">A link to follow</a></p></body></html>";
const char kOther[] = "<html><head><title>Other</title></head><body><p>The other page.</p></body></html>";

// What an item must be: its text exactly as the menu holds it, and whether it is offered.
struct Expected {
    const char* text;  // nullptr: a separator
    int enabled;       // 1 offered, 0 greyed, -1 not judged here
};
constexpr Expected kSeparator{nullptr, 1};
// Send's rule belongs to mail sending, which decides it by the mail library it finds.
constexpr int kMailRule = -1;

struct MenuCase {
    const char* name;
    char key;
    std::vector<Expected> withoutPage;
    std::vector<Expected> withPage;
};

// The Help menu offers all of its items, with a page or without one.
const std::vector<Expected> kHelpItems = {{"Wavefarer Web &Help Topics", 1},
                                          {"&Wavefarer Help Topics", 1},
                                          {"&Tip of the Day", 1},
                                          {"How to get technical support", 1},
                                          {"Wavefarer and Office Compatibility", 1},
                                          kSeparator,
                                          {"&Upgrade...", 1},
                                          {"&About Wavefarer Web", 1}};

// The menu bar's menus, and each item's rule without a page and with a finished page shown that
// has no selection and no focused field.
const MenuCase kMenuBar[] = {
    {"file",
     'f',
     {{"&New...\\tCtrl+N", 1},
      {"&Open...\\tCtrl+O", 1},
      {"&Close", 0},
      kSeparator,
      {"&Save\\tCtrl+S", 0},
      {"Save &As...", 0},
      kSeparator,
      {"Open Page Sou&rce...", 1},
      {"Save Pa&ge Source...", 0},
      kSeparator,
      {"&Print...\\tCtrl+P", 0},
      {"Print Pre&view", 0},
      {"Print Set&up...", 1},
      kSeparator,
      {"Sen&d...", kMailRule},
      kSeparator,
      {"E&xit", 1}},
     {{"&New...\\tCtrl+N", 1},
      {"&Open...\\tCtrl+O", 1},
      {"&Close", 1},
      kSeparator,
      {"&Save\\tCtrl+S", 1},
      {"Save &As...", 1},
      kSeparator,
      {"Open Page Sou&rce...", 1},
      {"Save Pa&ge Source...", 1},
      kSeparator,
      {"&Print...\\tCtrl+P", 1},
      {"Print Pre&view", 1},
      {"Print Set&up...", 1},
      kSeparator,
      {"Sen&d...", kMailRule},
      kSeparator,
      {"E&xit", 1}}},
    {"edit",
     'e',
     {{"Cu&t\\tCtrl+X", 0},
      {"&Copy\\tCtrl+C", 0},
      {"&Paste\\tCtrl+V", 0},
      {"Select &All\\tCtrl+A", 0},
      kSeparator,
      {"&Find...\\tCtrl+F", 0},
      {"Find &Next\\tF3", 0}},
     {{"Cu&t\\tCtrl+X", 0},
      {"&Copy\\tCtrl+C", 0},
      {"&Paste\\tCtrl+V", 0},
      {"Select &All\\tCtrl+A", 1},
      kSeparator,
      {"&Find...\\tCtrl+F", 1},
      {"Find &Next\\tF3", 0}}},
    {"view",
     'v',
     {{"P&roperties\\tAlt+Enter", 0},
      {"Page &Source", 0},
      kSeparator,
      {"Re&fresh\\tF5", 0},
      {"S&top\\tEsc", 0}},
     {{"P&roperties\\tAlt+Enter", 1},
      {"Page &Source", 1},
      kSeparator,
      {"Re&fresh\\tF5", 1},
      {"S&top\\tEsc", 0}}},
    {"go",
     'g',
     {{"&Previous Page\\tCtrl+<", 0}, {"&Next Page\\tCtrl+>", 0}, kSeparator, {"Open &Download Folder", 1}},
     {{"&Previous Page\\tCtrl+<", 0}, {"&Next Page\\tCtrl+>", 0}, kSeparator, {"Open &Download Folder", 1}}},
    {"setup",
     's',
     {{"&Options...", 1}, {"&Use Web Surf Wizard", 1}, {"&Toolbars", 1}, kSeparator, {"&Ping Site...", 1}},
     {{"&Options...", 1}, {"&Use Web Surf Wizard", 1}, {"&Toolbars", 1}, kSeparator, {"&Ping Site...", 1}}},
    {"help", 'h', kHelpItems, kHelpItems},
};

std::string Describe(const RemoteMenu& menu) {
    std::string text;
    for (const auto& item : menu.items)
        text +=
            (item.Separator() ? std::string("----") : item.text) + (item.Grayed() ? " (grey)" : "") + "\n";
    return text;
}

void ExpectItems(const RemoteMenu& menu, const std::vector<Expected>& expected) {
    SCOPED_TRACE(Describe(menu));
    ASSERT_EQ(menu.items.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& item = menu.items[i];
        if (!expected[i].text) {
            EXPECT_TRUE(item.Separator());
            continue;
        }
        EXPECT_FALSE(item.Separator());
        EXPECT_EQ(item.text, expected[i].text);
        if (expected[i].enabled >= 0) {
            EXPECT_EQ(!item.Grayed(), expected[i].enabled == 1) << item.text;
        }
    }
}

// A picture of a popup menu for a person to look at, when pictures are asked for. The X server
// may get a popup's pixels well after the popup shows.
void MenuShot(HWND popup, const std::string& name) {
    const char* folder = std::getenv("LK_SHOT_DIR");
    if (!folder || !*folder) return;
    ::Sleep(2000);
    lktest::SaveScreenShot(popup, name);
}

class Menus : public ::testing::Test {
protected:
    void SetUp() override { lktest::SetQuietStart(); }
    void TearDown() override { m_web.Kill(); }

    bool StartOn(const std::string& arguments, const std::string& program = std::string()) {
        if (!(program.empty() ? m_web.Start(arguments) : m_web.Start(arguments, program))) return false;
        m_main = m_web.MainWindow();
        return m_main && m_reader.Attach(m_main);
    }
    bool PageShown(const char* title = "Menus") {
        return WindowText(m_main).find(title) != std::string::npos;
    }
    HWND View() { return ::GetDlgItem(m_main, kPageViewId); }
    HWND Popup() { return lktest::FindPopupMenuOf(m_web.ProcessId()); }
    HWND WaitForPopup() {
        HWND popup = nullptr;
        WaitFor([&] { return (popup = Popup()) != nullptr; }, kTimeoutMs);
        return popup;
    }
    // Ends the menu loop: Escape closes the menu, a second one leaves the menu bar.
    void CloseMenus() {
        if (HWND popup = Popup()) lktest::PostKey(popup, VK_ESCAPE);
        EXPECT_TRUE(WaitFor([&] { return Popup() == nullptr; }));
        lktest::PostKey(m_main, VK_ESCAPE);
        m_web.Send(WM_NULL);
    }
    // Opens a menu of the menu bar; its items as they show, and a picture of it.
    std::optional<RemoteMenu> OpenMenu(char key, const std::string& shot) {
        const DWORD before = m_reader.Sequence();
        lktest::OpenMenuBarItem(m_main, key);
        HWND popup = WaitForPopup();
        if (!popup) return std::nullopt;
        auto menu = m_reader.WaitForMenu(before);
        if (!shot.empty()) MenuShot(popup, shot);
        return menu;
    }
    // Picks the item of a menu-bar menu by its access key.
    void Pick(char menuKey, char itemKey) {
        const DWORD before = m_reader.Sequence();
        lktest::OpenMenuBarItem(m_main, menuKey);
        HWND popup = WaitForPopup();
        ASSERT_TRUE(popup);
        ASSERT_TRUE(m_reader.WaitForMenu(before));
        lktest::PostChar(popup, itemKey);
        EXPECT_TRUE(WaitFor([&] { return Popup() == nullptr; }));
    }
    // A top-level dialog of the program other than |except|, once it shows.
    HWND WaitForNewDialog(HWND except = nullptr) {
        HWND dialog = nullptr;
        WaitFor(
            [&] {
                for (HWND window : m_web.TopWindows())
                    if (window != except && lktest::ClassName(window) == "#32770") dialog = window;
                return dialog != nullptr;
            },
            kTimeoutMs);
        return dialog;
    }
    // A dialog's client area, as the program painted it.
    void Shot(HWND window, const std::string& name) {
        ::Sleep(200);
        int width = 0, height = 0;
        const auto pixels = m_web.Pixels(window, width, height);
        lktest::SaveShot(name, pixels, width, height);
    }

    BrowserProcess m_web;
    RemoteMenuReader m_reader;
    HWND m_main = nullptr;
    LoopbackHttpServer m_server{[](const std::string& request) {
        if (request.find("GET /other") == 0)
            return LoopbackHttpServer::Reply("200 OK", "Content-Type: text/html\r\n", kOther);
        return LoopbackHttpServer::Reply("200 OK", "Content-Type: text/html\r\n", kPage);
    }};
};

// Every menu of the menu bar holds its items in order, each offered by its rule: first without a
// page, then with one.
TEST_F(Menus, MenuBarItemsFollowTheirRules) {
    for (const bool withPage : {false, true}) {
        SCOPED_TRACE(withPage ? "with a page" : "without a page");
        ASSERT_TRUE(StartOn(withPage ? m_server.Url("/page.html") : std::string()));
        if (withPage) {
            ASSERT_TRUE(WaitFor([&] { return PageShown(); }, kTimeoutMs));
            ::Sleep(500);  // the page's end of data
        }
        for (const MenuCase& c : kMenuBar) {
            SCOPED_TRACE(c.name);
            const auto menu =
                OpenMenu(c.key, std::string("menu_") + c.name + (withPage ? "_page" : "_empty"));
            ASSERT_TRUE(menu);
            EXPECT_EQ(menu->owner, lktest::ClassName(m_main));
            ExpectItems(*menu, withPage ? c.withPage : c.withoutPage);
            CloseMenus();
        }
        m_web.Kill();
    }
}

// The check marks of the Setup menu follow the settings they show.
TEST_F(Menus, SetupMenuChecksTheWizardAndTheBars) {
    ASSERT_TRUE(StartOn(std::string()));
    auto menu = OpenMenu('s', std::string());
    ASSERT_TRUE(menu);
    ASSERT_GE(menu->items.size(), 3u);
    EXPECT_FALSE(menu->items[1].Checked());  // "Wizard" is 0
    EXPECT_TRUE(menu->items[2].Checked());   // the bars show
    CloseMenus();
    Pick('s', 't');  // Toolbars: the bars go
    Pick('s', 'u');  // Use Web Surf Wizard: on
    EXPECT_TRUE(WaitFor([&] { return BrowserRegistry::GetInt(kSettings, "Wizard") == 1u; }));
    menu = OpenMenu('s', "menu_setup_checked");
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->items[1].Checked());
    EXPECT_FALSE(menu->items[2].Checked());
    CloseMenus();
}

// The page's context menu on plain words, and a link's: what each offers, in order.
TEST_F(Menus, ContextMenusOfThePageAndOfALink) {
    ASSERT_TRUE(StartOn(m_server.Url("/page.html")));
    ASSERT_TRUE(WaitFor([&] { return PageShown(); }, kTimeoutMs));
    ::Sleep(500);
    HWND view = View();
    ASSERT_TRUE(view);
    // Where the words and the link are: the link is on the second paragraph.
    const auto rightClick = [&](int x, int y, const std::string& shot) {
        const DWORD before = m_reader.Sequence();
        ::PostMessageA(view, WM_RBUTTONUP, 0, MAKELPARAM(x, y));
        HWND popup = WaitForPopup();
        EXPECT_TRUE(popup);
        auto menu = m_reader.WaitForMenu(before);
        if (popup) MenuShot(popup, shot);
        return menu;
    };
    const auto page = rightClick(400, 200, "context_page");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->owner, lktest::ClassName(view));
    ExpectItems(*page, {{"View Page &Source", 1}, {"&Copy", 0}, kSeparator, {"P&roperties", 1}});
    CloseMenus();

    // The link is where the view shows the anchor colour.
    int width = 0, height = 0;
    const auto pixels = m_web.Pixels(view, width, height);
    int linkX = -1, linkY = -1;
    for (int i = 0; i < width * height && linkY < 0; ++i) {
        const std::uint32_t p = pixels[static_cast<size_t>(i)];
        if ((p & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) < 0x60 && ((p >> 16) & 0xFF) < 0x60) {
            linkX = i % width;
            linkY = i / width;
        }
    }
    ASSERT_GE(linkY, 0) << "no link on the page";
    const auto link = rightClick(linkX + 2, linkY + 2, "context_link");
    ASSERT_TRUE(link);
    // The text under the mouse is selected for the menu, so Copy takes the link's text.
    ExpectItems(*link, {{"C&onnect", 1},
                        {"S&eparate Connect", 1},
                        kSeparator,
                        {"&Ping Site", 1},
                        kSeparator,
                        {"Save &Linked Page", 1},
                        kSeparator,
                        {"View Page &Source", 1},
                        {"&Copy", 1},
                        kSeparator,
                        {"P&roperties", 1}});
    EXPECT_TRUE(link->items[0].Default());
    // Connect follows the link.
    HWND popup = Popup();
    ASSERT_TRUE(popup);
    lktest::PostChar(popup, 'o');
    EXPECT_TRUE(WaitFor([&] { return PageShown("Other"); }, kTimeoutMs));
}

// The items that only a menu offers, each picked with its access key, and what it does.
TEST_F(Menus, MenuOnlyItemsWork) {
    ASSERT_TRUE(StartOn(m_server.Url("/page.html")));
    ASSERT_TRUE(WaitFor([&] { return PageShown(); }, kTimeoutMs));
    ::Sleep(500);

    // Each of these opens a dialog, which is looked at and cancelled.
    const struct {
        char menu, item;
        const char* caption;  // nullptr: any dialog
        const char* shot;
    } kDialogs[] = {
        {'f', 'o', nullptr, "item_open"},
        {'f', 'a', nullptr, "item_save_as"},
        {'f', 'r', "Open Page Source", "item_open_page_source"},
        {'f', 'g', "Save Page Source", "item_save_page_source"},
        {'v', 'r', "Properties", "item_properties"},
        {'s', 'o', "Web Options", "item_options"},
        {'s', 'p', nullptr, "item_ping_site"},
        {'h', 't', "Tip of the Day", "item_tip"},
        {'h', 'a', "About Wavefarer Web", "item_about"},
        {'e', 'f', "Find", "item_find"},
        {'f', 'u', nullptr, "item_print_setup"},
    };
    for (const auto& d : kDialogs) {
        SCOPED_TRACE(d.shot);
        Pick(d.menu, d.item);
        HWND dialog = WaitForNewDialog();
        ASSERT_TRUE(dialog);
        if (d.caption) {
            EXPECT_EQ(WindowText(dialog), d.caption);
        }
        Shot(dialog, d.shot);
        BrowserProcess::PressButton(dialog, IDCANCEL);
        EXPECT_TRUE(WaitFor([&] { return !::IsWindow(dialog); }));
    }

    // Cut and Paste work on the URL box once it has the keyboard (Alt+U).
    const std::string url = m_server.Url("/page.html");
    m_web.PostCommand(32810);
    HWND edit = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        edit = m_web.FindChild("Edit");
        return edit && WindowText(edit) == url;
    }));
    ASSERT_TRUE(WaitFor([&] {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        return ::GetGUIThreadInfo(::GetWindowThreadProcessId(m_main, nullptr), &info) &&
               info.hwndFocus == edit;
    }));
    m_web.Send(EM_SETSEL, 0, -1, edit);
    // Paste is offered only while the clipboard holds text.
    ASSERT_TRUE(::OpenClipboard(nullptr));
    ::EmptyClipboard();
    ::CloseClipboard();
    auto menu = OpenMenu('e', "menu_edit_url_box");
    ASSERT_TRUE(menu);
    ExpectItems(*menu, {{"Cu&t\\tCtrl+X", 1},
                        {"&Copy\\tCtrl+C", 1},
                        {"&Paste\\tCtrl+V", 0},
                        {"Select &All\\tCtrl+A", 1},
                        kSeparator,
                        {"&Find...\\tCtrl+F", 1},
                        {"Find &Next\\tF3", 0}});
    CloseMenus();
    Pick('e', 't');
    EXPECT_TRUE(WaitFor([&] { return WindowText(edit).empty(); })) << WindowText(edit);
    EXPECT_EQ(ClipboardText(), url);
    menu = OpenMenu('e', std::string());
    ASSERT_TRUE(menu);
    ASSERT_GE(menu->items.size(), 3u);
    EXPECT_TRUE(menu->items[0].Grayed()) << "Cut with nothing selected";
    EXPECT_FALSE(menu->items[2].Grayed()) << "Paste with text on the clipboard";
    CloseMenus();
    Pick('e', 'p');
    EXPECT_TRUE(WaitFor([&] { return WindowText(edit) == url; })) << WindowText(edit);

    // Close ends the page: the title loses it and Refresh is no longer offered.
    // A shown page counts as changed until it is saved, so Close asks first; No closes it unsaved.
    Pick('f', 'c');
    HWND question = WaitForNewDialog();
    ASSERT_TRUE(question);
    EXPECT_NE(BrowserProcess::DialogText(question).find("Save changes to Menus?"), std::string::npos)
        << BrowserProcess::DialogText(question);
    Shot(question, "item_close_question");
    BrowserProcess::PressButton(question, IDNO);
    EXPECT_TRUE(WaitFor([&] { return !PageShown(); }));
    menu = OpenMenu('v', "menu_view_closed");
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->items[3].Grayed());
    CloseMenus();

    // Exit ends the program.
    Pick('f', 'x');
    EXPECT_TRUE(m_web.WaitForExit(kTimeoutMs));
}

// Save As writes the page where the user says; the page then counts as saved, so Close asks
// nothing.
TEST_F(Menus, SaveAsWritesThePageAndCloseThenAsksNothing) {
    ASSERT_TRUE(StartOn(m_server.Url("/page.html")));
    ASSERT_TRUE(WaitFor([&] { return PageShown(); }, kTimeoutMs));
    ::Sleep(500);
    lktest::TempDir temp;
    const std::string saved = temp / "saved page.web";
    Pick('f', 'a');
    HWND save = WaitForNewDialog();
    ASSERT_TRUE(save);
    HWND name = ::GetDlgItem(save, 1148);
    if (!name) name = ::GetDlgItem(save, 1152);
    ASSERT_TRUE(name);
    if (lktest::ClassName(name) == "ComboBox") name = ::FindWindowExA(name, nullptr, "Edit", nullptr);
    m_web.Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(saved.c_str()), name);
    BrowserProcess::PressButton(save, IDOK);
    EXPECT_TRUE(WaitFor([&] {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        return ::GetFileAttributesExA(saved.c_str(), GetFileExInfoStandard, &data) && data.nFileSizeLow > 0;
    })) << saved;

    Pick('f', 'c');
    EXPECT_TRUE(WaitFor([&] { return !PageShown(); }));
    EXPECT_EQ(m_web.FindDialog(), nullptr);
}

// Upgrade starts the upgrade program that sits beside the browser.
TEST_F(Menus, UpgradeStartsTheProgramBesideTheBrowser) {
    lktest::TempDir temp;
    const std::string bin = LK_BIN_DIR;
    for (const char* file : {"web.exe", "RESPACK.dll"})
        ASSERT_TRUE(::CopyFileA((bin + "\\" + file).c_str(), (temp / file).c_str(), FALSE)) << file;
    ASSERT_TRUE(::CopyFileA((std::string(LK_PEER_DIR) + "\\launch_probe.exe").c_str(),
                            (temp / "WaveUpgrade.exe").c_str(), FALSE));
    const std::string out = temp / "upgrade.txt";
    ::SetEnvironmentVariableA("LK_PROBE_OUT", out.c_str());
    ASSERT_TRUE(StartOn(std::string(), temp / "web.exe"));
    Pick('h', 'u');
    EXPECT_TRUE(
        WaitFor([&] { return ::GetFileAttributesA(out.c_str()) != INVALID_FILE_ATTRIBUTES; }, kTimeoutMs));
    std::ifstream in(out, std::ios::binary);
    const std::string command((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(command.find("WaveUpgrade.exe"), std::string::npos) << command;
    ::SetEnvironmentVariableA("LK_PROBE_OUT", nullptr);
}

}  // namespace
