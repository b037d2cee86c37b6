// The options sheet's Network, Transfers, Notification, Caching and Types pages in the real
// web.exe: what each page shows from the stored values, what OK writes, what it refuses, and the
// type mappings that the Types page saves at once.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <fstream>
#include <iterator>
#include <string>

#include "browser_process.h"
#include "browser_start.h"
#include "loopback_http_server.h"
#include "temp_dir.h"
#include "window_shot.h"

namespace {

using lktest::BrowserProcess;
using lktest::BrowserRegistry;
using lktest::LoopbackHttpServer;
using lktest::WaitFor;
using lktest::WindowText;

const std::string kSettings = BrowserRegistry::AppPath() + "\\Settings";
const std::string kGeneral = BrowserRegistry::ProductPath() + "\\General";
const std::string kMappings = BrowserRegistry::AppPath() + "\\Type Mappings";

constexpr UINT kCmdOptions = 32779;
// Sheet order: Appearance, Network, Transfers, Notification, Caching, Types, tool bars.
enum Page { kNetwork = 1, kTransfers = 2, kNotification = 3, kCaching = 4, kTypes = 5 };
// A control that only that page holds, to find its window.
constexpr int kPageMarker[] = {0, 1063, 1051, 1049, 1013, 1088};

constexpr int kCacheNone = 1004, kExpiryNever = 1008, kExpiryAfter = 1009, kExpiryDays = 1011,
              kCacheSize = 1013, kCacheSizeLabel = 1019, kVerifyAlways = 1108, kClearNow = 1015;
constexpr int kProxyEnabled = 1017, kProxyPort = 1044, kStartLast = 1060, kStartBlank = 1062,
              kStartUrlText = 1063, kCurrentPage = 1064;
constexpr int kNotifyAll = 1050, kNotifyEach = 1049;
constexpr int kDownloadPath = 1051, kConfirmFilename = 1068;
constexpr int kTypesList = 1088, kTypesNew = 1094, kTypesDelete = 1083;
constexpr int kMappingType = 1090, kMappingCommand = 1089, kMappingMime = 1092, kMappingExtensions = 1093,
              kMappingInline = 1091, kMappingBrowse = 1081, kMappingAutoLaunch = 1095;

// Waits until the browser has handled the message, for ten seconds at most, so the next line may
// check the effect. The result starts at 0, which is what a caller sees if no answer is stored;
// Checked then reads it as not checked.
LRESULT SendTo(HWND window, UINT message, WPARAM w = 0, LPARAM l = 0) {
    DWORD_PTR result = 0;
    ::SendMessageTimeoutA(window, message, w, l, SMTO_ABORTIFHUNG, 10000, &result);
    return static_cast<LRESULT>(result);
}

bool Checked(HWND page, int id) {
    return SendTo(::GetDlgItem(page, id), BM_GETCHECK) == BST_CHECKED;
}

// A click on a button as the user makes it: radio buttons and check boxes change first.
void Click(HWND page, int id) {
    // BM_CLICK makes the button behave as if pressed and notify its page, and SendTo returns when
    // that is done. BM_SETCHECK would change the mark without the page hearing of it. The tests
    // use this for radio buttons and check boxes; buttons that open a dialog go through
    // PressButton.
    SendTo(::GetDlgItem(page, id), BM_CLICK);
}

void SetText(HWND page, int id, const std::string& text) {
    HWND control = ::GetDlgItem(page, id);
    // The system carries the text of WM_SETTEXT over to the other process, so a pointer into this
    // one is good enough.
    SendTo(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// The size of a file that the browser keeps for a helper program in its transfer folder, or 0.
size_t HelperFileSize(const std::string& name) {
    // GetTempPath ends its answer with a backslash, so the folder pattern can follow directly.
    char temp[MAX_PATH] = {};
    ::GetTempPathA(MAX_PATH, temp);
    WIN32_FIND_DATAA found{};
    HANDLE search = ::FindFirstFileA((std::string(temp) + "__VorlaneTemp*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    size_t size = 0;
    // Looks into each matching folder until one holds the file with something in it. A file that
    // is still empty counts like one that is not there, so a caller can poll this while the
    // browser is writing.
    do {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        const std::string path = std::string(temp) + found.cFileName + "\\" + name;
        if (::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) size = data.nFileSizeLow;
    } while (!size && ::FindNextFileA(search, &found));
    ::FindClose(search);
    return size;
}

// SetUp does not open anything, because the pages read the stored values when the browser and its
// sheet come up. A test first writes the registry, then calls Open, then ShowPage for each page it
// needs. Open may be called again in the same test once m_web has been killed.
class OptionsSheet : public ::testing::Test {
protected:
    void SetUp() override { lktest::SetQuietStart(); }
    void TearDown() override { m_web.Kill(); }

    void Open() {
        ASSERT_TRUE(m_web.Start());
        ASSERT_TRUE(m_web.MainWindow());
        m_web.PostCommand(kCmdOptions);
        m_sheet = m_web.WaitForDialog("Web Options");
        ASSERT_TRUE(m_sheet) << "no options sheet";
    }
    // Brings a page to the front and returns its window.
    HWND ShowPage(Page page) {
        // A Page value serves twice: as the index of the page in the sheet and as the index into
        // kPageMarker, whose first entry is a filler since Page starts at 1. A property sheet
        // creates a page's window when it is first shown, so selecting has to come before the
        // search.
        SendTo(m_sheet, PSM_SETCURSEL, page, 0);
        HWND found = nullptr;
        WaitFor([&] {
            for (HWND child = ::GetWindow(m_sheet, GW_CHILD); child;
                 child = ::GetWindow(child, GW_HWNDNEXT)) {
                // Pages shown earlier stay behind as hidden children of the same class, so the
                // marker control decides which of them is meant.
                if (lktest::ClassName(child) == "#32770" && ::GetDlgItem(child, kPageMarker[page]))
                    found = child;
            }
            return found != nullptr;
        });
        return found;
    }
    void Shot(const std::string& name, HWND window) {
        int width = 0, height = 0;
        const auto pixels = m_web.Pixels(window, width, height);
        lktest::SaveShot(name, pixels, width, height);
    }
    // Returns the outcome rather than asserting it, so the test itself can stop. False means that
    // the sheet was still there when the wait ended, as when a page refuses its value.
    bool PressOkAndClose() {
        BrowserProcess::PressButton(m_sheet, IDOK);
        return WaitFor([&] { return !::IsWindow(m_sheet); });
    }
    // A message box that the process shows over the sheet, other than the sheet itself.
    HWND WaitForMessageBox() {
        HWND box = nullptr;
        // The sheet has the dialog class too and is left out by its handle. The text of a system
        // message box carries the id 0xFFFF, which tells the box from other dialogs of the
        // process.
        WaitFor([&] {
            for (HWND window : m_web.TopWindows())
                if (window != m_sheet && lktest::ClassName(window) == "#32770" &&
                    ::GetDlgItem(window, 0xFFFF))
                    box = window;
            return box != nullptr;
        });
        return box;
    }
    // A missing value comes back empty, not as 0, so comparing with 0u also proves that something
    // was written.
    std::optional<DWORD> Setting(const char* name) const { return BrowserRegistry::GetInt(kSettings, name); }

    BrowserProcess m_web;
    HWND m_sheet = nullptr;
};

TEST_F(OptionsSheet, OkWritesTheTrackBarTheVerificationAndTheStartingMethod) {
    // Starts from a different method, so the 2 found at the end has to come from the click on the
    // blank-page button.
    BrowserRegistry::SetInt(kSettings, "Starting Method", 1);
    Open();
    HWND caching = ShowPage(kCaching);
    ASSERT_TRUE(caching);
    HWND track = ::GetDlgItem(caching, kCacheSize);
    SendTo(track, TBM_SETPOS, TRUE, 37);
    // TBM_SETPOS moves the thumb but does not tell the page. This is the scroll message that a
    // user's drag would end with, position in the high word, and the page answers it by updating
    // the label.
    SendTo(caching, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 37), reinterpret_cast<LPARAM>(track));
    EXPECT_EQ(WindowText(::GetDlgItem(caching, kCacheSizeLabel)), "37%");
    Click(caching, kVerifyAlways);
    Shot("options_caching", m_sheet);
    // The Caching page is left with its changes unsaved. The checks at the end prove that OK
    // collects them from a page that is no longer in front.
    HWND network = ShowPage(kNetwork);
    ASSERT_TRUE(network);
    Click(network, kStartBlank);
    Shot("options_network", m_sheet);
    ASSERT_TRUE(PressOkAndClose());
    EXPECT_EQ(Setting("Cache Size"), 37u);
    EXPECT_EQ(Setting("Cache Verification"), 1u);
    EXPECT_EQ(Setting("Starting Method"), 2u);
}

// A value that the page cannot store keeps the sheet open with a message and writes nothing.
TEST_F(OptionsSheet, OutOfRangeValuesKeepTheSheetOpen) {
    struct Case {
        Page page;
        int control;
        const char* text;
        const char* untouched;
    };
    // 65536 is one more than the highest port number. The days are refused both for being too
    // large and for not being a number.
    const Case cases[] = {
        {kNetwork, kProxyPort, "65536", "Proxy Port"},
        {kCaching, kExpiryDays, "1000", "Cache Expiry Time"},
        {kCaching, kExpiryDays, "ten", "Cache Expiry Time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // With this choice the days are in use; under Never a bad number would block nothing. The
        // values are written again in each round, before the new browser reads them.
        BrowserRegistry::SetInt(kSettings, "Cache Expiry", 1);
        BrowserRegistry::SetInt(kSettings, "Cache Expiry Time", 31);
        BrowserRegistry::SetInt(kSettings, "Proxy Port", 80);
        // Read before the attempt, so that the comparison at the end shows the stored value was
        // left alone.
        const auto before = Setting(c.untouched);
        Open();
        HWND page = ShowPage(c.page);
        ASSERT_TRUE(page);
        SetText(page, c.control, c.text);
        BrowserProcess::PressButton(m_sheet, IDOK);
        HWND box = WaitForMessageBox();
        ASSERT_TRUE(box) << "no message";
        Shot(std::string("options_refused_") + c.text, box);
        // The box has to be closed before the sheet is judged: the point is that the sheet
        // outlives the message.
        BrowserProcess::PressButton(box, IDOK);
        EXPECT_TRUE(WaitFor([&] { return !::IsWindow(box); }));
        EXPECT_TRUE(::IsWindow(m_sheet));
        EXPECT_EQ(Setting(c.untouched), before);
        // TearDown runs once, after the last case, so each round ends its own browser before Open
        // starts the next.
        m_web.Kill();
    }
}

TEST_F(OptionsSheet, DaysFollowTheClearingChoice) {
    // Of the three choices, 2 is one that needs no days, so the field must be disabled from the
    // start and not just after a click.
    BrowserRegistry::SetInt(kSettings, "Cache Expiry", 2);
    BrowserRegistry::SetInt(kSettings, "Cache Expiry Time", 31);
    Open();
    HWND caching = ShowPage(kCaching);
    ASSERT_TRUE(caching);
    HWND days = ::GetDlgItem(caching, kExpiryDays);
    EXPECT_FALSE(::IsWindowEnabled(days));
    Click(caching, kExpiryAfter);
    EXPECT_TRUE(::IsWindowEnabled(days));
    Click(caching, kExpiryNever);
    EXPECT_FALSE(::IsWindowEnabled(days));
    // Under Never a bad number blocks nothing, and the stored days stay.
    SetText(caching, kExpiryDays, "0");
    Click(caching, kCacheNone);
    ASSERT_TRUE(PressOkAndClose());
    EXPECT_EQ(Setting("Cache Expiry"), 0u);
    EXPECT_EQ(Setting("Cache Expiry Time"), 31u);
    EXPECT_EQ(Setting("Cache Mode"), 0u);
}

// The answer is No, and still the button becomes disabled: having asked is enough, whether or not
// anything was cleared.
TEST_F(OptionsSheet, ClearNowAsksOnceAndIsThenDisabled) {
    Open();
    HWND caching = ShowPage(kCaching);
    ASSERT_TRUE(caching);
    BrowserProcess::PressButton(caching, kClearNow);
    HWND question = WaitForMessageBox();
    ASSERT_TRUE(question);
    EXPECT_NE(BrowserProcess::DialogText(question).find("permanently clear"), std::string::npos);
    BrowserProcess::PressButton(question, IDNO);
    EXPECT_TRUE(WaitFor([&] { return !::IsWindowEnabled(::GetDlgItem(caching, kClearNow)); }));
}

TEST_F(OptionsSheet, StartingUrlAndProxyEditsFollowTheirButtons) {
    BrowserRegistry::SetInt(kSettings, "Starting Method", 1);
    BrowserRegistry::SetInt(kSettings, "Proxy Enabled", 1);
    BrowserRegistry::SetString(kSettings, "Proxy Server", "proxy.test");
    Open();
    HWND network = ShowPage(kNetwork);
    ASSERT_TRUE(network);
    // These fields are made read-only, not disabled, so IsWindowEnabled would not show the
    // difference. The style is fetched anew on each call because the clicks change it.
    auto readOnly = [&](int id) {
        return (::GetWindowLongA(::GetDlgItem(network, id), GWL_STYLE) & ES_READONLY) != 0;
    };
    // The stored method 1 is the last-page choice, under which neither the starting address nor
    // the current-page button can be used.
    EXPECT_TRUE(Checked(network, kStartLast));
    EXPECT_TRUE(readOnly(kStartUrlText));
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(network, kCurrentPage)));
    EXPECT_FALSE(readOnly(kProxyPort));
    Click(network, kProxyEnabled);
    EXPECT_TRUE(readOnly(kProxyPort));
    // The host and port are still written as shown.
    ASSERT_TRUE(PressOkAndClose());
    // Switching the proxy off stores a 0 but does not erase the server's name, so it is there when
    // the proxy is switched on again.
    EXPECT_EQ(Setting("Proxy Enabled"), 0u);
    EXPECT_EQ(BrowserRegistry::GetString(kSettings, "Proxy Server"), "proxy.test");
}

TEST_F(OptionsSheet, NotificationAndTransferPagesReadMissingValuesAndWrite) {
    lktest::TempDir temp;
    // Two levels are missing here, "new" and "downloads". CreateDirectory makes one level per
    // call, so the browser has to create the parent as well for the check at the end to hold.
    const std::string folder = temp.Path() + "\\new\\downloads";
    Open();
    HWND notification = ShowPage(kNotification);
    ASSERT_TRUE(notification);
    Shot("options_notification", m_sheet);
    // "NotifyAfterEach" is missing: the all-transfers choice.
    EXPECT_TRUE(Checked(notification, kNotifyAll));
    EXPECT_FALSE(Checked(notification, kNotifyEach));
    HWND transfers = ShowPage(kTransfers);
    ASSERT_TRUE(transfers);
    EXPECT_TRUE(Checked(transfers, kConfirmFilename));
    SetText(transfers, kDownloadPath, folder);
    Shot("options_transfers", m_sheet);
    ASSERT_TRUE(PressOkAndClose());
    // The value was missing at the start. OK writes the choice that the page showed in its place,
    // so the default becomes a stored 0.
    EXPECT_EQ(BrowserRegistry::GetInt(kGeneral, "NotifyAfterEach"), 0u);
    EXPECT_EQ(BrowserRegistry::GetString(kGeneral, "DownloadPath"), folder);
    EXPECT_NE(::GetFileAttributesA(folder.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(Setting("Confirm Filename"), 1u);
}

// The Types page with the Modify Mapping dialog that its New button opens.
class TypesPage : public OptionsSheet {
protected:
    void OpenTypes() {
        Open();
        m_page = ShowPage(kTypes);
        ASSERT_TRUE(m_page);
        m_list = ::GetDlgItem(m_page, kTypesList);
    }
    // The count comes back as a plain number. List messages that take a pointer to an item
    // structure would not work from here, as the pointer has no meaning in the browser's process;
    // this is why the selection is moved by a key.
    int Rows() const { return static_cast<int>(SendTo(m_list, LVM_GETITEMCOUNT)); }
    // Moves the selection to the last row with the keyboard, as a user would.
    void SelectLast() { SendTo(m_list, WM_KEYDOWN, VK_END, 0); }
    // The New button opens the dialog and the caption is what finds it, so null means that no
    // window with that caption came up in time.
    HWND OpenMappingDialog(const char* caption) {
        BrowserProcess::PressButton(m_page, kTypesNew);
        return m_web.WaitForDialog(caption);
    }

    HWND m_page = nullptr;
    HWND m_list = nullptr;
};

TEST_F(TypesPage, NewMappingIsStoredAtOnceAndSurvivesCancel) {
    OpenTypes();
    const int rows = Rows();
    // The stored table starts with the built-in types, so the count is compared with this starting
    // number later on, not with a fixed one.
    EXPECT_GE(rows, 6);
    Shot("options_types", m_sheet);
    HWND dialog = OpenMappingDialog("Create New Mapping");
    ASSERT_TRUE(dialog);
    // The state of a fresh mapping: launching is on, and the inline viewer can't be chosen.
    EXPECT_TRUE(Checked(dialog, kMappingAutoLaunch));
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dialog, kMappingInline)));
    SetText(dialog, kMappingType, "T");
    SetText(dialog, kMappingMime, "application/x-t");
    SetText(dialog, kMappingExtensions, ".t");
    Shot("modify_mapping", dialog);
    BrowserProcess::PressButton(dialog, IDOK);
    ASSERT_TRUE(WaitFor([&] { return !::IsWindow(dialog); }));
    EXPECT_EQ(Rows(), rows + 1);
    // The sheet is cancelled, not confirmed. The mapping must still be in the registry, because
    // the dialog's own OK saved it.
    BrowserProcess::PressButton(m_sheet, IDCANCEL);
    ASSERT_TRUE(WaitFor([&] { return !::IsWindow(m_sheet); }));
    // The command was left blank and is stored as an empty pair of quotes, so the fields after it
    // keep their places.
    EXPECT_EQ(BrowserRegistry::GetString(kMappings, "T"), R"(9, "", "application/x-t", ".t", 0, 0, 1)");
}

TEST_F(TypesPage, EmptyOrRepeatedNamesAreRefused) {
    OpenTypes();
    const int rows = Rows();
    // The second name differs from the built-in "HTML Text" in case alone. Registry value names
    // ignore case, so accepting it would write over the built-in entry.
    for (const char* name : {"", "html text"}) {
        SCOPED_TRACE(name);
        HWND dialog = OpenMappingDialog("Create New Mapping");
        ASSERT_TRUE(dialog);
        SetText(dialog, kMappingType, name);
        BrowserProcess::PressButton(dialog, IDOK);
        HWND box = nullptr;
        // Three dialogs of the same class can be open here, so the mapping dialog has to be
        // excluded along with the sheet.
        ASSERT_TRUE(WaitFor([&] {
            for (HWND window : m_web.TopWindows())
                if (window != dialog && window != m_sheet && lktest::ClassName(window) == "#32770")
                    box = window;
            return box != nullptr;
        }));
        BrowserProcess::PressButton(box, IDOK);
        EXPECT_TRUE(WaitFor([&] { return !::IsWindow(box); }));
        // The refusal closes the message but keeps the dialog, so that the user can correct the
        // name. It is then cancelled, and the next round starts with a new one.
        EXPECT_TRUE(::IsWindow(dialog));
        BrowserProcess::PressButton(dialog, IDCANCEL);
        ASSERT_TRUE(WaitFor([&] { return !::IsWindow(dialog); }));
    }
    EXPECT_EQ(Rows(), rows);
    EXPECT_TRUE(BrowserRegistry::GetString(kMappings, "HTML Text").has_value());
}

TEST_F(TypesPage, BuiltInRowsKeepTheirNamesAndCannotBeDeleted) {
    OpenTypes();
    // Row 0 is selected on opening, and it is built in.
    EXPECT_TRUE(WaitFor([&] { return !::IsWindowEnabled(::GetDlgItem(m_page, kTypesDelete)); }));
    BrowserProcess::PressButton(m_page, 1082);
    HWND dialog = m_web.WaitForDialog("Modify Mapping");
    ASSERT_TRUE(dialog);
    auto readOnly = [&](int id) {
        return (::GetWindowLongA(::GetDlgItem(dialog, id), GWL_STYLE) & ES_READONLY) != 0;
    };
    // The name and the MIME type of a built-in row are fixed, but the program that handles it may
    // be changed.
    EXPECT_TRUE(readOnly(kMappingType));
    EXPECT_TRUE(readOnly(kMappingMime));
    EXPECT_FALSE(readOnly(kMappingCommand));
    // The inline viewer turns the whole application group off, Browse included.
    EXPECT_TRUE(Checked(dialog, kMappingInline));
    EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(dialog, kMappingBrowse)));
    Click(dialog, kMappingInline);
    // With the inline viewer unchecked the application group comes back, both the Browse button
    // and the launch choice.
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(dialog, kMappingBrowse)));
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(dialog, kMappingAutoLaunch)));
    BrowserProcess::PressButton(dialog, IDCANCEL);
    ASSERT_TRUE(WaitFor([&] { return !::IsWindow(dialog); }));
    // A row of the user's own can go.
    HWND added = OpenMappingDialog("Create New Mapping");
    ASSERT_TRUE(added);
    SetText(added, kMappingType, "Mine");
    BrowserProcess::PressButton(added, IDOK);
    ASSERT_TRUE(WaitFor([&] { return !::IsWindow(added); }));
    // Counted after the new row has been added, so the deletion must bring the number down by
    // exactly one.
    const int rows = Rows();
    SelectLast();
    // The Delete button follows the selection with some delay, so it is polled. Pressing it while
    // it is still disabled would do nothing.
    EXPECT_TRUE(WaitFor([&] { return ::IsWindowEnabled(::GetDlgItem(m_page, kTypesDelete)) != FALSE; }));
    BrowserProcess::PressButton(m_page, kTypesDelete);
    EXPECT_TRUE(WaitFor([&] { return Rows() == rows - 1; }));
    // The row in the list and the value in the registry are checked separately, and the sheet is
    // still open: the deletion, like the creation, does not wait for OK.
    EXPECT_TRUE(WaitFor([&] { return !BrowserRegistry::GetString(kMappings, "Mine").has_value(); }));
}

// A downloaded file whose type names no program is not run: it would be the file itself.
TEST_F(OptionsSheet, MappingWithoutProgramStartsNothing) {
    const std::string probe = std::string(LK_PEER_DIR) + "\\launch_probe.exe";
    std::ifstream in(probe, std::ios::binary);
    const std::string program((std::istreambuf_iterator<char>(in)), {});
    // An empty program would make the first round meaningless: HelperFileSize gives 0 when there
    // is no file, and 0 would then equal the expected size at once.
    ASSERT_FALSE(program.empty());
    // Each request gets the probe's own bytes, so the downloaded x.exe is a program that would
    // leave a trace if it were run. The handler refers to the string above, which is declared
    // earlier and so outlives the server.
    LoopbackHttpServer server{[&](const std::string&) {
        return LoopbackHttpServer::Reply("200 OK", "Content-Type: application/x-t\r\n", program);
    }};
    lktest::TempDir temp;
    // Without the virus check the probe's own run decides; an unchecked file is never started.
    BrowserRegistry::SetInt(kGeneral, "ScanFiles", 0);
    // One file for each round, so a trace shows which browser started the probe.
    const std::string outputs[] = {temp.Path() + "\\empty.txt", temp.Path() + "\\probe.txt"};
    for (int i = 0; i < 2; ++i) {
        // The second run names the probe as the program: it shows that a launch would be seen.
        // Stored texts carry their quotes as backquotes.
        const std::string command = i == 0 ? std::string() : "`" + probe + "` %1";
        BrowserRegistry::SetString(kMappings, "T",
                                   "9, \"" + command + "\", \"application/x-t\", \".t\", 0, 0, 1");
        ::SetEnvironmentVariableA("LK_PROBE_OUT", outputs[i].c_str());
        // A process receives a copy of the environment when it starts. The variable is therefore
        // set before this browser is started, which passes it on to any program it launches.
        BrowserProcess web;
        ASSERT_TRUE(web.Start(server.Url("/x.exe")));
        ASSERT_TRUE(web.MainWindow());
        if (i == 0) {
            // The launch is decided as soon as the whole file is written to the transfer folder.
            EXPECT_TRUE(WaitFor([&] { return HelperFileSize("x.exe") == program.size(); }, 20000));
        } else {
            // In this round the mapping names a program, so the trace must appear. Without it, the
            // missing file of the first round could also mean that the probe never writes
            // anything.
            EXPECT_TRUE(WaitFor(
                [&] { return ::GetFileAttributesA(outputs[1].c_str()) != INVALID_FILE_ATTRIBUTES; }, 20000));
        }
        web.Kill();
    }
    ::SetEnvironmentVariableA("LK_PROBE_OUT", nullptr);
    const auto& runs = outputs;
    // The first browser had its chance long before the second one's probe answered.
    EXPECT_EQ(::GetFileAttributesA(runs[0].c_str()), INVALID_FILE_ATTRIBUTES);
}

// A program picked with Browse whose path has blanks is stored as picked, and started as one
// program at launch: unquoted, "C:\...\Program Files\probe app.exe" would be read as a program
// "C:\...\Program.exe" with arguments.
TEST_F(TypesPage, BrowsedProgramWithBlanksIsStartedWhole) {
    lktest::TempDir temp;
    const std::string folder = temp / "Program Files";
    ASSERT_TRUE(::CreateDirectoryA(folder.c_str(), nullptr));
    const std::string program = folder + "\\probe app.exe";
    ASSERT_TRUE(
        ::CopyFileA((std::string(LK_PEER_DIR) + "\\launch_probe.exe").c_str(), program.c_str(), FALSE));
    // The program that an unquoted launch would start instead; it records the same way.
    ASSERT_TRUE(::CopyFileA((std::string(LK_PEER_DIR) + "\\launch_probe.exe").c_str(),
                            (temp / "Program.exe").c_str(), FALSE));
    // The variable for this file has to be set before OpenTypes starts the browser, because the
    // probe inherits it through that process.
    const std::string out = temp / "probe.txt";
    ::SetEnvironmentVariableA("LK_PROBE_OUT", out.c_str());
    BrowserRegistry::SetInt(kGeneral, "ScanFiles", 0);

    OpenTypes();
    HWND dialog = OpenMappingDialog("Create New Mapping");
    ASSERT_TRUE(dialog);
    SetText(dialog, kMappingType, "Spaced");
    SetText(dialog, kMappingMime, "application/x-spaced");
    SetText(dialog, kMappingExtensions, ".spc");
    BrowserProcess::PressButton(dialog, kMappingBrowse);
    HWND browse = m_web.WaitForDialog("Browse");
    ASSERT_TRUE(browse);
    Shot("mapping_browse", browse);
    // The file name field of the system's open dialog.
    HWND name = ::GetDlgItem(browse, 1148);
    // The field's id depends on the style of the system dialog: 1148 is the combo box and 1152 the
    // plain edit field.
    if (!name) name = ::GetDlgItem(browse, 1152);
    ASSERT_TRUE(name);
    // A combo box keeps its text in an edit window of its own, so the path is put there.
    if (lktest::ClassName(name) == "ComboBox") name = ::FindWindowExA(name, nullptr, "Edit", nullptr);
    SendTo(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(program.c_str()));
    BrowserProcess::PressButton(browse, IDOK);
    ASSERT_TRUE(WaitFor([&] { return !::IsWindow(browse); }));
    // The path arrives in the command field exactly as picked, without quotes, although it has
    // blanks.
    EXPECT_TRUE(WaitFor([&] { return WindowText(::GetDlgItem(dialog, kMappingCommand)) == program; }))
        << WindowText(::GetDlgItem(dialog, kMappingCommand));
    BrowserProcess::PressButton(dialog, IDOK);
    ASSERT_TRUE(WaitFor([&] { return !::IsWindow(dialog); }));
    ASSERT_TRUE(PressOkAndClose());
    // No quotes are stored around the path either, so those seen in the command line further down
    // must be added at launch.
    EXPECT_EQ(BrowserRegistry::GetString(kMappings, "Spaced"),
              "9, \"" + program + "\", \"application/x-spaced\", \".spc\", 0, 0, 1");

    LoopbackHttpServer server{[](const std::string&) {
        return LoopbackHttpServer::Reply("200 OK", "Content-Type: application/x-spaced\r\n", "spaced data");
    }};
    const std::string url = server.Url("/file.spc");
    // The address is typed into the edit window inside the browser's combo box. Without a combo
    // box the second search is skipped and the assertion stops the test.
    HWND combo = m_web.FindChild("ComboBox");
    HWND edit = combo ? m_web.FindChild("Edit", 0, combo) : nullptr;
    ASSERT_TRUE(edit);
    SendTo(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(url.c_str()));
    ::PostMessageA(edit, WM_KEYDOWN, VK_RETURN, 1);
    // The file exists as soon as the probe has created it, which may be before its text is
    // complete; the short sleep leaves time for the writing.
    ASSERT_TRUE(WaitFor([&] { return ::GetFileAttributesA(out.c_str()) != INVALID_FILE_ATTRIBUTES; }, 20000));
    ::Sleep(200);
    std::ifstream in(out, std::ios::binary);
    const std::string command((std::istreambuf_iterator<char>(in)), {});
    // Searching backwards from position 0 can match only at the very start, so this tests a
    // prefix. The line must open with a quote, hold the whole path and close the quote before the
    // blank. Program.exe, started by an unquoted launch, would have left a different text in the
    // same file.
    EXPECT_EQ(command.rfind("\"" + program + "\" ", 0), 0u) << command;
    // The downloaded file is handed over as an argument and keeps the name it had in the address.
    EXPECT_NE(command.find("file.spc"), std::string::npos) << command;
    ::SetEnvironmentVariableA("LK_PROBE_OUT", nullptr);
}

}  // namespace
