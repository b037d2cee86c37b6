// web.exe as a user starts it: settings in the registry, the main window, its menus, bars,
// status prompts, dialogs and switches.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <cctype>
#include <string>

#include "browser_process.h"
#include "loopback_http_server.h"
#include "temp_dir.h"

namespace {

using lktest::BrowserProcess;
using lktest::BrowserRegistry;
using lktest::WaitFor;
using lktest::WindowText;

// The two keys have different roots: kGeneral lies under the product's path and kSettings under
// the program's own path, so a value written to the wrong one is not found by the tests that read
// it.
const std::string kGeneral = BrowserRegistry::ProductPath() + "\\General";
const std::string kSettings = BrowserRegistry::AppPath() + "\\Settings";

// Command ids shared by the menus and the tool bar. Tests post them as commands, use them in menu
// selections and ask the tool bar for button states by the same numbers, so they must match the
// program's resources.
constexpr UINT kCmdNew = 57600, kCmdOpen = 57601, kCmdSave = 57603, kCmdPrint = 57607, kCmdFind = 57636,
               kCmdStop = 57712, kCmdRefresh = 32778, kCmdPrevious = 57699, kCmdWizard = 57714,
               kCmdAbout = 57664, kCmdPrintPreview = 57608;
constexpr int kPreviewClose = 4;     // the preview window's close button
constexpr int kPageViewId = 0xE900;  // the view's child id in its frame
constexpr UINT kMainMenuId = 128;

// Deletes the saved window position so that the next start has none. A missing key ends the
// function early and a missing value is ignored, since both already mean that no position is
// stored.
void DeletePosition() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettings.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    RegDeleteValueA(key, "Position");
    RegCloseKey(key);
}

// Starts on a blank page, so that closing asks nothing.
void StartBlank(BrowserProcess& web, const std::string& arguments = "") {
    // Both values are written before Start, because they choose what the program does while it
    // starts. The second keeps the tip dialog of a first start from getting in the way of the
    // test.
    BrowserRegistry::SetInt(kSettings, "Starting Method", 2);
    BrowserRegistry::SetInt(kGeneral, "TipOfTheDay", 0);
    // A fatal assertion returns from this helper alone. The calling test records the failure but
    // goes on with its next statement.
    ASSERT_TRUE(web.Start(arguments));
    ASSERT_TRUE(web.MainWindow()) << "no main window";
}

TEST(WebApp, FirstStartWritesDefaultsAndKeepsWhatIsThere) {
    // Three values are seeded before the first start: a 0, an empty text and a name. The run must
    // keep the 0 and the name, and replace the empty address.
    BrowserRegistry::SetInt(kGeneral, "NotifyPlaySound", 0);
    BrowserRegistry::SetString(kGeneral, "EmailAddress", "");
    BrowserRegistry::SetString(kGeneral, "UserName", "Kept Name");
    BrowserProcess web;
    ASSERT_TRUE(web.Start());
    ASSERT_TRUE(web.MainWindow());
    // The path member is a reference, so a row must name a string that outlives the table. The two
    // namespace constants do.
    const struct {
        const std::string& path;
        const char* name;
        DWORD value;
    } expected[] = {
        {kGeneral, "ScanFiles", 1},
        {kGeneral, "AutoLaunchDownload", 0},
        {kGeneral, "ConfirmFileOverwrite", 1},
        {kGeneral, "MinimizeTransferDialog", 0},
        {kGeneral, "TipOfTheDay", 1},
        {kGeneral, "NotifyPlaySound", 0},
        {kSettings, "Wizard", 1},
        {kSettings, "Cache Mode", 2},
        {kSettings, "Cache Size", 10},
        {kSettings, "Cache Expiry Time", 31},
        {kSettings, "Cache Expiry", 1},
        {kSettings, "Cache Verification", 0},
    };
    // The NotifyPlaySound row expects the 0 seeded above. The other rows expect values that the
    // program itself wrote during this start.
    for (const auto& value : expected) {
        EXPECT_EQ(BrowserRegistry::GetInt(value.path, value.name), value.value) << value.name;
    }
    EXPECT_EQ(BrowserRegistry::GetString(kGeneral, "UserName"), "Kept Name");
    const auto email = BrowserRegistry::GetString(kGeneral, "EmailAddress");
    ASSERT_TRUE(email);
    EXPECT_FALSE(email->empty());  // an empty address is replaced by the login name
    const auto home = BrowserRegistry::GetString(kGeneral, "HomePath");
    // Home is checked before it is dereferenced below. The download folder must be derived from
    // it: a home of C:\Home gives C:\Home\Downloads.
    ASSERT_TRUE(home && !home->empty());
    EXPECT_EQ(BrowserRegistry::GetString(kGeneral, "DownloadPath"), *home + "\\Downloads");
    const auto extensions = BrowserRegistry::GetString(kGeneral, "ExtensionPath");
    ASSERT_TRUE(extensions);
    // Looks at the disk and not at the registry: the cache folder must have been created, not just
    // its parent's path stored.
    EXPECT_NE(GetFileAttributesA((*extensions + "\\Web\\Cache").c_str()), INVALID_FILE_ATTRIBUTES);
    // The home page's host does not resolve here: the network warning is cancelled.
    HWND warning = web.WaitForDialog("Network Warning", 20000);
    ASSERT_TRUE(warning);
    // The warning is dismissed before the test waits for the tip.
    BrowserProcess::PressButton(warning, IDCANCEL);
    // A first start greets with the tip of the day.
    HWND tip = web.WaitForDialog("Tip of the Day", 20000);
    ASSERT_TRUE(tip);
    BrowserProcess::PressButton(tip, IDOK);
    // The tip's window must be gone before the program is asked to close, so that no dialog is
    // still open at that moment.
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(tip); }));
    ASSERT_TRUE(web.Close());

    // A value the user set to 0 survives the next start, and a deleted folder comes back.
    BrowserRegistry::SetInt(kGeneral, "ScanFiles", 0);
    // A size of 0 differs from the default of 10, so a start that took 0 for a missing value would
    // show up in the check below.
    BrowserRegistry::SetInt(kSettings, "Cache Size", 0);
    // RemoveDirectory takes away just an empty folder, which this one is as long as nothing was
    // downloaded. The temporary string lives to the end of the statement, so its pointer stays
    // valid during the call.
    RemoveDirectoryA(BrowserRegistry::GetString(kGeneral, "DownloadPath")->c_str());
    BrowserProcess again;
    ASSERT_TRUE(again.Start());
    ASSERT_TRUE(again.MainWindow());
    EXPECT_EQ(BrowserRegistry::GetInt(kGeneral, "ScanFiles"), 0u);
    EXPECT_EQ(BrowserRegistry::GetInt(kSettings, "Cache Size"), 0u);
    EXPECT_NE(GetFileAttributesA(BrowserRegistry::GetString(kGeneral, "DownloadPath")->c_str()),
              INVALID_FILE_ATTRIBUTES);
    // On the second start the two dialogs are optional: one that appears is dismissed, and one
    // that does not costs the wait of up to 20 seconds without failing the test.
    if (HWND again_warning = again.WaitForDialog("Network Warning", 20000))
        BrowserProcess::PressButton(again_warning, IDCANCEL);
    if (HWND again_tip = again.WaitForDialog("Tip of the Day", 20000))
        BrowserProcess::PressButton(again_tip, IDOK);
    EXPECT_TRUE(again.Close());
}

// The value holds left, top, width, height and show state. With "10,20,640,480,1" the window's
// right edge is at 650 and its bottom edge at 500, and show state 1 means a normal window.
TEST(WebApp, SavedPositionPlacesTheWindowAndIsWrittenBackOnClose) {
    BrowserRegistry::SetString(kSettings, "Position", "10,20,640,480,1");
    BrowserProcess web;
    StartBlank(web);
    RECT rect{};
    GetWindowRect(web.MainWindow(), &rect);
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.top, 20);
    EXPECT_EQ(rect.right - rect.left, 640);
    EXPECT_EQ(rect.bottom - rect.top, 480);
    // Moves and resizes the window without changing its order or activating it, so the text
    // written on close must come from the current rectangle and not from the one that was loaded.
    SetWindowPos(web.MainWindow(), nullptr, 30, 40, 700, 500, SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(web.Close());
    // Width and height are stored, not the far corner: the right edge is now at 730, yet the third
    // field is 700.
    EXPECT_EQ(BrowserRegistry::GetString(kSettings, "Position"), "30,40,700,500,1");
}

// Show state 3 stands for a maximised window. The four numbers beside it describe the normal
// rectangle, which the program must carry through a maximised session unchanged.
TEST(WebApp, SavedMaximisedPositionReopensMaximisedOverThatRectangle) {
    BrowserRegistry::SetString(kSettings, "Position", "10,20,640,480,3");
    BrowserProcess web;
    StartBlank(web);
    // The state is polled, because the main window can be found before it has been maximised.
    EXPECT_TRUE(WaitFor([&] { return IsZoomed(web.MainWindow()) != FALSE; }));
    ASSERT_TRUE(web.Close());
    // Saving the rectangle on screen would store the maximised size here and lose the 640 by 480
    // to which the window restores.
    EXPECT_EQ(BrowserRegistry::GetString(kSettings, "Position"), "10,20,640,480,3");
    // Restored, the window takes the saved rectangle.
    BrowserProcess again;
    StartBlank(again);
    ASSERT_TRUE(WaitFor([&] { return IsZoomed(again.MainWindow()) != FALSE; }));
    // Restores through the system command, as the window's own restore button does.
    again.Send(WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(WaitFor([&] { return !IsZoomed(again.MainWindow()); }));
    RECT rect{};
    GetWindowRect(again.MainWindow(), &rect);
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.top, 20);
    EXPECT_EQ(rect.right - rect.left, 640);
    EXPECT_EQ(rect.bottom - rect.top, 480);
    ASSERT_TRUE(again.Close());
}

TEST(WebApp, IncompleteOrHiddenPositionIsIgnored) {
    // The placement a window gets without any saved position.
    RECT standard{};
    {
        // A position left in the registry would make the baseline meaningless, so it is removed
        // before the first run.
        DeletePosition();
        BrowserProcess web;
        StartBlank(web);
        GetWindowRect(web.MainWindow(), &standard);
        ASSERT_TRUE(web.Close());
    }
    // An empty rectangle, as a failed GetWindowRect would leave it, must not become the baseline.
    ASSERT_GT(standard.right - standard.left, 0);
    // One case for each way to be unusable: too few fields, the hidden show state 0, a negative
    // width, a zero height and a height that is not a number. The whole value must be dropped, not
    // just its bad field.
    for (const char* saved :
         {"10,20", "10,20,640,480,0", "10,20,-640,480,1", "10,20,640,0,1", "10,20,640,x,1"}) {
        BrowserRegistry::SetString(kSettings, "Position", saved);
        BrowserProcess web;
        StartBlank(web);
        RECT rect{};
        GetWindowRect(web.MainWindow(), &rect);
        // Show state 0 taken literally would start the program with no visible window.
        EXPECT_TRUE(IsWindowVisible(web.MainWindow())) << saved;
        EXPECT_FALSE(IsZoomed(web.MainWindow())) << saved;
        // The comparison rests on starts without a saved position getting the same rectangle each
        // time. The saved text is added to a failure to tell which case it was.
        EXPECT_EQ(rect.left, standard.left) << saved;
        EXPECT_EQ(rect.top, standard.top) << saved;
        EXPECT_EQ(rect.right - rect.left, standard.right - standard.left) << saved;
        EXPECT_EQ(rect.bottom - rect.top, standard.bottom - standard.top) << saved;
        ASSERT_TRUE(web.Close());
    }
}

// The program's own texts are entries of its string table under their numbers, as the status
// bar, the message boxes and the dialogs load them.
TEST(WebApp, OwnTextsAreInTheStringTableUnderTheirNumbers) {
    // Loaded as a data file, the executable is mapped for its resources and none of its code runs.
    HMODULE program =
        LoadLibraryExA((std::string(LK_BIN_DIR) + "\\web.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(program);
    const struct {
        UINT id;
        const char* text;
    } entries[] = {
        {120, "Unable to open file \"%1\"."},
        {121, "View Web Page"},
        {122, "&Connect"},
        {123, "Main"},
        {124, "Animation"},
        {125, "History List"},
        {126, "&URL:"},
        {150, "HTML Text"},
        {152, "Unknown"},
        {153, "Reading File..."},
        {154, "Reading Cache..."},
        {155, "Waiting for Response..."},
        {156, "Connecting"},
        {157, "Connecting to %1"},
        {158, "Error connecting to %1"},
        {159, "Error connecting to site"},
        {160, "Connected"},
        {161, "Receiving"},
        {162, "Submitting query"},
        {163, "Requesting page"},
        {164, " "},
        {165, "Saving..."},
        {166, "Retrieving to activate..."},
        {167, "KB"},
        {57345, "For Help, press F1"},
        {61198, "HTML source|htm;html"},
        {61207, "Open Page Source"},
        {61208, "Save Page Source"},
        {61449, "Invalid URL - unable to go to site."},
        {61450, "There are pending downloads.\nCanceling now will end them.\nContinue?"},
        {61455, "This item is already being downloaded.  Do you want to download it again?"},
        {61456, "The data you are receiving is not secure."},
    };
    // LoadString returns the number of characters copied, and 0 for a missing id. No expected text
    // is empty, not even entry 164 with its single blank, so a missing entry always fails the
    // comparison.
    for (const auto& entry : entries) {
        char text[512] = {};
        const int length = LoadStringA(program, entry.id, text, sizeof text);
        EXPECT_EQ(std::string(text, static_cast<size_t>(length > 0 ? length : 0)), entry.text) << entry.id;
    }
    FreeLibrary(program);
}

// Within each menu of the main window no two items share an access key.
TEST(WebApp, MenuAccessKeysAreDistinctWithinEachMenu) {
    HMODULE program =
        LoadLibraryExA((std::string(LK_BIN_DIR) + "\\web.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(program);
    // The menu is read from the resource and not from a running window, so the program need not be
    // started.
    HMENU menu = LoadMenuA(program, MAKEINTRESOURCEA(kMainMenuId));
    ASSERT_TRUE(menu);
    // A lambda cannot name itself, so it receives itself as the last argument in order to descend
    // into submenus. The return type is written out because the body calls itself before a type
    // could be deduced.
    auto check = [](HMENU popup, const std::string& where, auto& self) -> void {
        // The list of keys starts empty for each popup: the same letter may appear again in
        // another menu or in a submenu.
        std::string seen;
        for (int i = 0; i < GetMenuItemCount(popup); ++i) {
            char text[256] = {};
            GetMenuStringA(popup, i, text, sizeof text, MF_BYPOSITION);
            const std::string item = text;
            const size_t mark = item.find('&');
            // Separators and items without a mark are skipped, as is a mark at the very end. In
            // "Save &As" the mark is at 5 and the key is the A after it.
            if (mark != std::string::npos && mark + 1 < item.size()) {
                // Keys are compared in upper case, since access keys ignore case. The cast to
                // unsigned char is needed because toupper is undefined for negative values.
                const char key = static_cast<char>(std::toupper(static_cast<unsigned char>(item[mark + 1])));
                EXPECT_EQ(seen.find(key), std::string::npos) << where << ": " << item;
                seen += key;
            }
            // GetSubMenu returns null for an ordinary item, which ends the recursion there. The
            // path of item texts is passed along so that a failure names the menu.
            if (HMENU sub = GetSubMenu(popup, i)) self(sub, where + " > " + item, self);
        }
    };
    check(menu, "menu bar", check);
    // A menu loaded from a resource and not attached to a window belongs to the caller. Destroying
    // it destroys its submenus too.
    DestroyMenu(menu);
    FreeLibrary(program);
}

TEST(WebApp, MenuPromptsShowInTheStatusBar) {
    BrowserProcess web;
    StartBlank(web);
    HMENU file = GetSubMenu(GetMenu(web.MainWindow()), 0);
    // Sends the message the system sends when an item is highlighted, so the prompt appears
    // without opening a menu. The last parameter is a menu handle and not a pointer, so it means
    // the same in the other process.
    web.Send(WM_MENUSELECT, MAKEWPARAM(kCmdNew, MF_STRING), reinterpret_cast<LPARAM>(file));
    EXPECT_EQ(web.StatusText(), "Open a new browser page");
    web.Send(WM_MENUSELECT, MAKEWPARAM(kCmdPrint, MF_STRING), reinterpret_cast<LPARAM>(file));
    EXPECT_EQ(web.StatusText(), "Print the page");
    // Flags of 0xFFFF with no menu are how the system reports that the menu was closed. The bar
    // must then go back to its idle text, entry 57345 of the string table.
    web.Send(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    EXPECT_EQ(web.StatusText(), "For Help, press F1");
    EXPECT_TRUE(web.Close());
}

// Menu items follow the same update rules (the class library's routing tests show it); the tool
// bar shows them to another process.
TEST(WebApp, ToolBarButtonsGreyOutByTheirRules) {
    BrowserProcess web;
    StartBlank(web);
    HWND toolbar = web.FindChild(TOOLBARCLASSNAMEA);
    ASSERT_TRUE(toolbar);
    // On a blank page just New and Open of these commands have something to act on.
    const struct {
        UINT id;
        bool enabled;
    } buttons[] = {
        {kCmdNew, true},   {kCmdPrint, false},   {kCmdOpen, true},      {kCmdStop, false},
        {kCmdFind, false}, {kCmdRefresh, false}, {kCmdPrevious, false}, {kCmdSave, false},
    };
    // New turning up enabled is taken as the sign that the button states are in place. The loop
    // below then reads each state once, without waiting.
    EXPECT_TRUE(WaitFor([&] { return web.Send(TB_ISBUTTONENABLED, kCmdNew, 0, toolbar) != 0; }));
    for (const auto& button : buttons) {
        EXPECT_EQ(web.Send(TB_ISBUTTONENABLED, button.id, 0, toolbar) != 0, button.enabled) << button.id;
    }
    EXPECT_TRUE(web.Close());
}

TEST(WebApp, EnterInTheUrlBoxGoesToTheAddressAndAnInvalidOneIsIgnored) {
    // Whatever path is asked for, the server answers with the same page, so the test can tell its
    // two addresses apart only by what the browser shows and stores.
    lktest::LoopbackHttpServer server(
        [](const std::string&) { return lktest::LoopbackHttpServer::Page("<html>page</html>"); });
    const std::string host = "127.0.0.1:" + std::to_string(server.Port());
    BrowserProcess web;
    StartBlank(web);
    HWND combo = web.FindChild("ComboBox");
    // The edit field is looked up inside the combo box, so that an edit control elsewhere in the
    // window is not picked.
    HWND edit = web.FindChild("Edit", 0, combo);
    ASSERT_TRUE(combo && edit);
    auto type = [&](const char* text) {
        // The text is sent, so it is in place before the key arrives. The key is posted, so it
        // passes through the program's message loop like a real key press. Its last argument is a
        // repeat count of one.
        web.Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text), edit);
        PostMessageA(edit, WM_KEYDOWN, VK_RETURN, 1);
    };
    type(host.c_str());
    EXPECT_TRUE(WaitFor([&] { return WindowText(combo) == "http://" + host + "/"; })) << WindowText(combo);
    EXPECT_TRUE(WaitFor([&] {
        return BrowserRegistry::GetString(BrowserRegistry::AppPath() + "\\History List", "LastWebURL") ==
               "http://" + host + "/";
    }));
    // An invalid address is dropped without a message: the next one, typed after it, goes through.
    type("no address here");
    // This address already has a path, so a scheme is added but no closing slash.
    const std::string second = host + "/second.htm";
    type(second.c_str());
    EXPECT_TRUE(WaitFor([&] {
        return BrowserRegistry::GetString(BrowserRegistry::AppPath() + "\\History List", "LastWebURL") ==
               "http://" + second;
    }));
    // Checked after the second address has gone through, when a message about the invalid one
    // would already have appeared.
    EXPECT_FALSE(web.FindDialog());
    EXPECT_TRUE(web.Close());
}

// The page view's children of a frame (a second document would bring a second view).
int PageViews(HWND frame) {
    int count = 0;
    // Walks the direct children alone, so a view nested deeper does not count. A frame without
    // children gives 0.
    for (HWND child = GetWindow(frame, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (GetDlgCtrlID(child) == kPageViewId) ++count;
    }
    return count;
}

TEST(WebApp, NewKeepsTheOneWindowAndItsPageView) {
    BrowserProcess web;
    BrowserRegistry::SetInt(kSettings, "Wizard", 0);
    StartBlank(web);
    HWND main = web.MainWindow();
    // The view's handle is kept so that the end of the test can tell the same view from a new one
    // created in its place.
    HWND view = GetDlgItem(main, kPageViewId);
    ASSERT_TRUE(view);
    ASSERT_EQ(PageViews(main), 1);
    web.PostCommand(kCmdNew);
    // New asks for the page in the one window; Cancel leaves everything as it was.
    HWND newPage = web.WaitForDialog("New Page");
    ASSERT_TRUE(newPage);
    BrowserProcess::PressButton(newPage, IDCANCEL);
    // The command was posted and the dialog closes in the other process, so its end has to be
    // awaited before the windows are counted.
    EXPECT_TRUE(WaitFor([&] { return !web.FindDialog(); }));
    EXPECT_EQ(web.TopWindows().size(), 1u);
    EXPECT_EQ(web.MainWindow(), main);
    EXPECT_EQ(GetDlgItem(main, kPageViewId), view);
    EXPECT_EQ(PageViews(main), 1);
    EXPECT_TRUE(web.Close());
}

TEST(WebApp, HoleModePunchesHolesUntilTheNextResize) {
    BrowserRegistry::SetInt(kGeneral, "SwissCheese", 1);
    BrowserProcess web;
    StartBlank(web);
    HWND main = web.MainWindow();
    // GetWindowRgn copies into a region that must already exist, so an empty one is made first.
    // The caller keeps it and deletes it at the end.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    // One hole every five seconds: the window's region becomes a rectangle with a hole.
    EXPECT_TRUE(WaitFor([&] { return GetWindowRgn(main, region) == COMPLEXREGION; }, 20000));
    SetWindowPos(main, nullptr, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // A simple region is one plain rectangle: the hole is gone, but the window still has a region
    // of its own.
    EXPECT_TRUE(WaitFor([&] { return GetWindowRgn(main, region) == SIMPLEREGION; }));
    DeleteObject(region);
    EXPECT_TRUE(web.Close());
}

TEST(WebApp, WithoutHoleModeTheWindowKeepsItsShape) {
    BrowserRegistry::SetInt(kGeneral, "SwissCheese", 0);
    BrowserProcess web;
    StartBlank(web);
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    SetWindowPos(web.MainWindow(), nullptr, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // A sent message returns when the window has handled it, so the resize has been dealt with
    // before the region is read.
    web.Send(WM_NULL);
    // ERROR here means that the window has no region at all. With hole mode on, the same resize
    // leaves a simple region instead.
    EXPECT_EQ(GetWindowRgn(web.MainWindow(), region), ERROR);
    DeleteObject(region);
    EXPECT_TRUE(web.Close());
}

TEST(WebApp, PrintPreviewHoldsTheFrameUntilItCloses) {
    // Printing is offered once a page is complete.
    lktest::LoopbackHttpServer server([](const std::string&) {
        return lktest::LoopbackHttpServer::Reply("200 OK", "Content-Type: text/html\r\n",
                                                 "<html><body>Printed</body></html>");
    });
    BrowserProcess web;
    // The address on the command line brings the page, although the stored starting method asks
    // for a blank one.
    StartBlank(web, server.Url("/page.html"));
    HWND toolbar = web.FindChild(TOOLBARCLASSNAMEA);
    // Print is disabled on a blank page, so the button turning enabled shows that the page has
    // arrived. The preview is asked for only after that.
    ASSERT_TRUE(WaitFor([&] { return web.Send(TB_ISBUTTONENABLED, kCmdPrint, 0, toolbar) != 0; }, 20000));
    web.PostCommand(kCmdPrintPreview);
    HWND preview = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        // The preview is searched for among the program's top-level windows by its title. The loop
        // has to run again until the window appears.
        for (HWND window : web.TopWindows()) {
            if (WindowText(window) == "Print Preview") preview = window;
        }
        return preview != nullptr;
    }));
    EXPECT_FALSE(IsWindowEnabled(web.MainWindow()));
    BrowserProcess::PressButton(preview, kPreviewClose);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(preview); }));
    // Read once, without waiting: the frame must be enabled again by the time the preview's window
    // is destroyed.
    EXPECT_TRUE(IsWindowEnabled(web.MainWindow()));
    EXPECT_TRUE(web.Close());
}

TEST(WebApp, WizardCommandTogglesThePreference) {
    BrowserProcess web;
    StartBlank(web);
    // The preference is expected to start at its default of 1, so the first command stores 0 and
    // the second stores 1. The second is posted after the first has been seen to work, which keeps
    // the two states apart.
    web.PostCommand(kCmdWizard);
    EXPECT_TRUE(WaitFor([] { return BrowserRegistry::GetInt(kSettings, "Wizard") == 0u; }));
    web.PostCommand(kCmdWizard);
    EXPECT_TRUE(WaitFor([] { return BrowserRegistry::GetInt(kSettings, "Wizard") == 1u; }));
    EXPECT_TRUE(web.Close());
}

TEST(WebApp, AboutBoxShowsTheUsersNameAndCompany) {
    BrowserRegistry::SetString(kGeneral, "UserName", "Ada Example");
    BrowserRegistry::SetString(kGeneral, "CompanyName", "Example Works");
    BrowserProcess web;
    StartBlank(web);
    web.PostCommand(kCmdAbout);
    HWND about = web.WaitForDialog("About Wavefarer Web");
    ASSERT_TRUE(about);
    EXPECT_EQ(WindowText(GetDlgItem(about, 1008)), "Ada Example");
    EXPECT_EQ(WindowText(GetDlgItem(about, 1009)), "Example Works");
    EXPECT_NE(WindowText(GetDlgItem(about, 116)).find("Wavefarer Web"), std::string::npos);
    // The product picture fills the placeholder: its top left is the sky of the picture.
    RECT place{};
    // The rectangle arrives in screen coordinates. Mapping from a null window turns it into the
    // dialog's own, treating the rectangle as two points.
    GetWindowRect(GetDlgItem(about, 1028), &place);
    MapWindowPoints(nullptr, about, reinterpret_cast<POINT*>(&place), 2);
    int width = 0, height = 0;
    const auto pixels = web.Pixels(about, width, height);
    // These limits keep the pixel index below inside the picture.
    ASSERT_GT(width, place.left + 4);
    ASSERT_GT(height, place.top + 4);
    // Pixels are stored row by row: with top 10, left 12 and width 300 the index is 3014. A pixel
    // reads as red, green, blue, here 6E, AA and F0.
    EXPECT_EQ(pixels[static_cast<size_t>(place.top) * width + place.left + 2], 0x6EAAF0u);
    BrowserProcess::PressButton(about, IDOK);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(about); }));
    EXPECT_TRUE(web.Close());
}

// The machine's registered owner fills an empty name and company, although the user's key has a
// "Windows NT\CurrentVersion" of its own.
TEST(WebApp, MachineOwnerFillsAnEmptyNameAndCompany) {
    const char* const kNtPath = "Software\\Microsoft\\Windows NT\\CurrentVersion";
    const char* const kWindowsPath = "Software\\Microsoft\\Windows\\CurrentVersion";
    HKEY machine = nullptr;
    // Writing to the machine's part of the registry needs the rights for it. Without them the test
    // stops here.
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, kNtPath, 0, nullptr, 0, KEY_WRITE, nullptr, &machine, nullptr),
        ERROR_SUCCESS);
    const struct {
        const char* name;
        const char* text;
    } kOwner[] = {{"RegisteredOwner", "Owner X"}, {"RegisteredOrganization", "Org Y"}};
    for (const auto& value : kOwner) {
        // The length of a registry text includes its closing zero, hence 8 bytes for "Owner X".
        RegSetValueExA(machine, value.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.text),
                       lstrlenA(value.text) + 1);
    }
    RegCloseKey(machine);
    // Removes the same two names from the plain Windows key, so that the text found later can have
    // come from the NT key alone. A key that cannot be opened is passed over.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kWindowsPath, 0, KEY_SET_VALUE, &machine) == ERROR_SUCCESS) {
        RegDeleteValueA(machine, "RegisteredOwner");
        RegDeleteValueA(machine, "RegisteredOrganization");
        RegCloseKey(machine);
    }
    HKEY user = nullptr;
    // This user key is made without an owner value. A program that looked there first and stopped
    // would find nothing.
    RegCreateKeyExA(HKEY_CURRENT_USER, kNtPath, 0, nullptr, 0, KEY_WRITE, nullptr, &user, nullptr);
    RegCloseKey(user);
    BrowserRegistry::SetString(kGeneral, "UserName", "");
    BrowserRegistry::SetString(kGeneral, "CompanyName", "");
    BrowserProcess web;
    StartBlank(web);
    // The names must be stored by the end of start-up, before the About box is opened.
    EXPECT_EQ(BrowserRegistry::GetString(kGeneral, "UserName"), "Owner X");
    EXPECT_EQ(BrowserRegistry::GetString(kGeneral, "CompanyName"), "Org Y");
    web.PostCommand(kCmdAbout);
    HWND about = web.WaitForDialog("About Wavefarer Web");
    ASSERT_TRUE(about);
    EXPECT_EQ(WindowText(GetDlgItem(about, 1008)), "Owner X");
    EXPECT_EQ(WindowText(GetDlgItem(about, 1009)), "Org Y");
    BrowserProcess::PressButton(about, IDOK);
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(about); }));
    EXPECT_TRUE(web.Close());
}

// The blank window is painted in the appearance settings' background colour: the item's own
// system colour when none is stored, else the stored one.
TEST(WebApp, BlankPageShowsTheBackgroundColour) {
    const std::string appearance = BrowserRegistry::AppPath() + "\\Appearance";
    // A COLORREF holds blue in its high byte and red in its low one, while the captured pixels
    // hold red high. 0x408020 therefore becomes 0x208040.
    const auto screenColour = [](COLORREF c) {
        return static_cast<std::uint32_t>(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c);
    };
    const struct {
        const char* stored;  // nullptr: no value
        std::uint32_t shown;
    } cases[] = {
        {nullptr, screenColour(GetSysColor(COLOR_BTNFACE))},
        {",,4227104", 0x208040},  // RGB(0x20, 0x80, 0x40) as a decimal COLORREF
    };
    // The order of the cases matters: the one without a value comes first, because the second
    // stores a colour that nothing here removes.
    for (const auto& c : cases) {
        if (c.stored) BrowserRegistry::SetString(appearance, "Background Color", c.stored);
        BrowserProcess web;
        StartBlank(web);
        HWND view = GetDlgItem(web.MainWindow(), kPageViewId);
        ASSERT_TRUE(view);
        int width = 0, height = 0;
        const auto pixels = web.Pixels(view, width, height);
        // Sizes above 40 keep column 10 and the three sampled rows inside the view. At a height of
        // 400 the rows are 10, 200 and 390, so a band left unpainted at either end is noticed.
        ASSERT_GT(width, 40);
        ASSERT_GT(height, 40);
        for (int y : {10, height / 2, height - 10}) {
            EXPECT_EQ(pixels[static_cast<size_t>(y) * width + 10], c.shown)
                << (c.stored ? c.stored : "no value") << " at " << y;
        }
        EXPECT_TRUE(web.Close());
    }
}

TEST(WebApp, ToolBarLayoutIsSavedAndTheBarsComeBack) {
    BrowserProcess web;
    StartBlank(web);
    // The layout is read after the program has closed, and the second start below then has to
    // build its bars from what is stored.
    ASSERT_TRUE(web.Close());
    const std::string bars = BrowserRegistry::AppPath() + "\\Toolbars";
    EXPECT_EQ(BrowserRegistry::GetInt(bars, "Count"), 3u);
    // The label is entry 126 of the string table, so the two must change together.
    EXPECT_EQ(BrowserRegistry::GetString(bars + "\\Bar2", "Label"), "&URL:");
    BrowserProcess again;
    StartBlank(again);
    EXPECT_TRUE(again.FindChild(TOOLBARCLASSNAMEA));
    EXPECT_TRUE(again.FindChild("ComboBox"));
    EXPECT_TRUE(again.Close());
}

TEST(WebApp, RegistrationSwitchOpensNoWindowAndResetsLayoutAndStart) {
    // Both values are planted first, since a reset can be seen only when there was something to
    // reset.
    BrowserRegistry::SetInt(BrowserRegistry::AppPath() + "\\Toolbars", "Count", 3);
    BrowserRegistry::SetInt(kSettings, "Starting Method", 3);
    BrowserProcess web;
    // Started directly and not through StartBlank, which would insist on a main window and write a
    // starting method of its own.
    ASSERT_TRUE(web.Start("/Register"));
    EXPECT_EQ(web.WaitForExit(), 0u);
    EXPECT_FALSE(BrowserRegistry::GetInt(BrowserRegistry::AppPath() + "\\Toolbars", "Count"));
    EXPECT_EQ(BrowserRegistry::GetInt(kSettings, "Starting Method"), 0u);
}

TEST(WebApp, SoundEventsGetTheirLabels) {
    BrowserProcess web;
    StartBlank(web);
    const struct {
        const char* event;
        const char* label;
    } events[] = {{"DownloadComplete", "Download Complete"},
                  {"UploadComplete", "Upload Complete"},
                  {"TransferFailed", "Transfer Failed"}};
    for (const auto& event : events) {
        const auto label =
            BrowserRegistry::GetString(std::string("AppEvents\\EventLabels\\Wavefarer") + event.event, "");
        const auto flat = BrowserRegistry::GetString("Control Panel\\Sounds",
                                                     (std::string("Wavefarer") + event.event).c_str());
        // Either place will do: the label may be the whole text under the event labels, or a part
        // of the value in the older sounds key.
        EXPECT_TRUE(label == std::string(event.label) ||
                    (flat && flat->find(event.label) != std::string::npos))
            << event.event;
    }
    EXPECT_TRUE(web.Close());
}

TEST(WebApp, MissingResourceLibraryEndsStartUp) {
    // Declared before the process object, so the folder is destroyed after it.
    lktest::TempDir dir;
    // The executable is copied alone, so the library it needs is not beside it.
    ASSERT_TRUE(CopyFileA((std::string(LK_BIN_DIR) + "\\web.exe").c_str(), (dir / "web.exe").c_str(), FALSE));
    BrowserProcess web;
    ASSERT_TRUE(web.Start("", dir / "web.exe"));
    HWND box = web.WaitForDialog();
    ASSERT_TRUE(box);
    EXPECT_NE(BrowserProcess::DialogText(box).find("Respack.dll not found."), std::string::npos);
    BrowserProcess::PressButton(box, IDOK);
    const auto code = web.WaitForExit();
    // The exit code is checked for presence before it is read. A code other than 0 tells a caller
    // that the start failed.
    ASSERT_TRUE(code);
    EXPECT_NE(*code, 0u);
}

// Writes the bytes under the given name and returns the full path, ready to be put on a command
// line.
std::string RecordFile(const lktest::TempDir& dir, const char* name, const std::vector<std::uint8_t>& bytes) {
    lktest::WriteFileBytes(dir / name, bytes);
    return dir / name;
}

TEST(WebApp, SavedPageOpensIntoTheOneDocumentAndADamagedOneIsRefused) {
    lktest::TempDir dir;
    std::vector<std::uint8_t> good = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
    lktest::LoopbackHttpServer server(
        [](const std::string&) { return lktest::LoopbackHttpServer::Page("<html>page</html>"); });
    const std::string url = server.Url("/a.htm");
    // The address length goes into a single byte, so the address must be short: 28 characters give
    // 0x1C. The server has to exist first, because its port is part of the address.
    good.push_back(static_cast<std::uint8_t>(url.size()));
    good.insert(good.end(), url.begin(), url.end());
    good.insert(good.end(), {0, 1, 'A'});
    const std::string page = RecordFile(dir, "page.Web", good);
    BrowserProcess web;
    // The path is quoted because a temporary folder's name may contain blanks.
    StartBlank(web, "/File \"" + page + "\"");
    HWND combo = web.FindChild("ComboBox");
    ASSERT_TRUE(combo);
    // The address exists only inside the file, so its appearance in the box shows that the file
    // was read.
    EXPECT_TRUE(WaitFor([&] { return WindowText(combo) == url; })) << WindowText(combo);
    EXPECT_EQ(web.TopWindows().size(), 1u);
    EXPECT_TRUE(web.Close());
    // Loaded into the one document, the file still heads the recent files.
    const auto recent =
        BrowserRegistry::GetString(BrowserRegistry::AppPath() + "\\Recent File List", "File1");
    ASSERT_TRUE(recent);
    // Compared without regard to case, as Windows file names are.
    EXPECT_EQ(lstrcmpiA(recent->c_str(), page.c_str()), 0) << *recent << " " << page;

    // A string length beyond the data fails the open; the window stays blank.
    std::vector<std::uint8_t> damaged(good.begin(), good.begin() + 12);
    // The first twelve bytes are shared with the good file, so the two part exactly where the
    // address length begins.
    damaged.insert(damaged.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'h'});
    const std::string bad = RecordFile(dir, "bad.Web", damaged);
    BrowserProcess other;
    StartBlank(other, "/File \"" + bad + "\"");
    HWND box = other.WaitForDialog();
    ASSERT_TRUE(box);
    BrowserProcess::PressButton(box, IDOK);
    HWND otherCombo = other.FindChild("ComboBox");
    EXPECT_TRUE(WaitFor([&] { return !other.FindDialog(); }));
    // Read after the message is gone. Had the damaged file been partly loaded, an address could
    // show here.
    EXPECT_EQ(WindowText(otherCombo), "");
    EXPECT_TRUE(other.Close());
}

}  // namespace
