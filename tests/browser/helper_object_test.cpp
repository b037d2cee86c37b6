// A URL the browser does not fetch itself, shown by an embeddable application of the test's own
// (tests/peers/helper_server.cpp) active in place in the page view: the hand-over file it reads,
// the frame's bars stepping aside for its own and coming back, its close when the page is left,
// saving only what it changed, and its server process ending afterwards.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "browser_process.h"
#include "browser_start.h"
#include "temp_dir.h"
#include "window_shot.h"

namespace {

using lktest::BrowserProcess;
using lktest::BrowserRegistry;
using lktest::WaitFor;

const char kClassId[] = "{7C3D9E21-5B4A-4F60-9D2E-8A1B3C4D5E6F}";
constexpr int kViewId = 0xE900;

std::string LogPath() {
    return "C:\\helper_server.log";
}

std::vector<std::string> LogLines() {
    std::string text;
    HANDLE file =
        ::CreateFileA(LogPath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        char buffer[4096];
        DWORD got = 0;
        while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
        ::CloseHandle(file);
    }
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The log lines of one server process, without the process id.
std::vector<std::string> LinesOf(const std::string& process) {
    std::vector<std::string> found;
    for (const auto& line : LogLines()) {
        if (line.compare(0, process.size() + 1, process + " ") == 0)
            found.push_back(line.substr(process.size() + 1));
    }
    return found;
}

// The whole log, for a failure's message.
std::string LogText() {
    std::string text;
    for (const auto& line : LogLines()) text += line + "\n";
    return text;
}

bool Has(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const auto& line : lines) {
        if (line.compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
}

std::string Find(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const auto& line : lines) {
        if (line.compare(0, prefix.size(), prefix) == 0) return line;
    }
    return {};
}

// The server processes that read the URL, from the hand-over file or from the item's storage.
std::vector<std::string> ReadersOf(const std::string& url) {
    std::vector<std::string> found;
    for (const auto& line : LogLines()) {
        const std::string process = line.substr(0, line.find(' '));
        const std::string rest = line.substr(process.size() + 1);
        if (rest.compare(0, 5, "Load ") == 0 && rest.find(" url " + url + " ") != std::string::npos &&
            std::find(found.begin(), found.end(), process) == found.end())
            found.push_back(process);
    }
    return found;
}

// The server process whose object shows the URL, once its user interface is up.
std::string ShowingServer(const std::string& url) {
    for (const auto& process : ReadersOf(url)) {
        if (Has(LinesOf(process), "SetStatusText")) return process;
    }
    return {};
}

bool ProcessRuns(DWORD id) {
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL more = ::Process32First(snapshot, &entry); more && !found;
         more = ::Process32Next(snapshot, &entry))
        found = entry.th32ProcessID == id;
    ::CloseHandle(snapshot);
    return found;
}

// The server class goes into the prefix's classes root: Wine's COM does not look for classes
// under the user's "Software\Classes".
void RegisterHelper(const char* flag) {
    const std::string server = std::string("CLSID\\") + kClassId + "\\LocalServer32";
    const std::string command = "\"" + std::string(LK_PEER_DIR) + "\\helper_server.exe\"";
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyExA(HKEY_CLASSES_ROOT, server.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                                nullptr),
              ERROR_SUCCESS);
    ::RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                     static_cast<DWORD>(command.size() + 1));
    ::RegCloseKey(key);
    BrowserRegistry::SetString(BrowserRegistry::ProductPath() + "\\URLTypes", "ftp",
                               flag + std::string(kClassId));
}

struct Browser {
    Browser() {
        lktest::SetQuietStart();
        started = web.Start() && web.MainWindow();
        HWND combo = started ? web.FindChild("ComboBox") : nullptr;
        edit = combo ? web.FindChild("Edit", 0, combo) : nullptr;
        view = started ? ::GetDlgItem(web.MainWindow(), kViewId) : nullptr;
    }
    void Type(const std::string& text) {
        web.Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), edit);
        ::PostMessageA(edit, WM_KEYDOWN, VK_RETURN, 1);
    }
    // The frame's own bars that show now.
    int VisibleBars() {
        int count = 0;
        for (HWND child = ::GetWindow(web.MainWindow(), GW_CHILD); child;
             child = ::GetWindow(child, GW_HWNDNEXT)) {
            DWORD owner = 0;
            ::GetWindowThreadProcessId(child, &owner);
            if (owner == web.ProcessId() && ::IsWindowVisible(child) && child != view &&
                ::GetDlgCtrlID(child) != 0xE801)
                ++count;
        }
        return count;
    }
    // The helper's windows in the frame: its object in the view and its bar in the frame.
    HWND ObjectWindow() { return ::FindWindowExA(view, nullptr, "LkHelperObject", nullptr); }
    HWND BarWindow() { return ::FindWindowExA(web.MainWindow(), nullptr, "LkHelperBar", nullptr); }
    void Shot(const char* name) {
        int width = 0, height = 0;
        const auto pixels = web.Pixels(web.MainWindow(), width, height);
        lktest::SaveShot(name, pixels, width, height);
    }

    BrowserProcess web;
    bool started = false;
    HWND edit = nullptr;
    HWND view = nullptr;
};

// An ftp directory goes to the application registered for ftp, embedded in the page view. Flag
// "0" takes the view's edge away while the object shows.
TEST(HelperObject, AnFtpDirectoryShowsTheHelperObjectInThePageView) {
    ASSERT_NO_FATAL_FAILURE(RegisterHelper("0"));
    Browser browser;
    ASSERT_TRUE(browser.started && browser.edit && browser.view);
    const int barsBefore = browser.VisibleBars();
    ASSERT_GT(barsBefore, 0);
    const std::string url = "ftp://h.x/pub/";
    browser.Type(url);
    std::string server;
    ASSERT_TRUE(WaitFor([&] { return !(server = ShowingServer(url)).empty(); }, 30000))
        << LogLines().size() << " " << BrowserProcess::DialogText(browser.web.FindDialog());
    ASSERT_TRUE(WaitFor([&] { return browser.ObjectWindow() && browser.BarWindow(); }, 20000));
    const auto lines = LinesOf(server);
    // The hand-over file names the class and carries the record: the URL and two empty texts.
    bool handedOver = false;
    for (const auto& process : ReadersOf(url)) {
        const auto read = LinesOf(process);
        handedOver = handedOver || (Has(read, "file class ours") &&
                                    Has(read, "Load file -1 -1 1 url " + url + " host [] title [] rest 0"));
    }
    EXPECT_TRUE(handedOver);
    EXPECT_TRUE(Has(lines, "DoVerb -1 parent " + std::to_string(reinterpret_cast<UINT_PTR>(browser.view))));
    // Its place is the whole view, which is also the site's window; the frame is the browser's.
    const std::string context = Find(lines, "GetWindowContext");
    EXPECT_NE(context.find("GetWindowContext 00000000 site " +
                           std::to_string(reinterpret_cast<UINT_PTR>(browser.view))),
              std::string::npos)
        << context;
    EXPECT_NE(context.find(" doc none mdi 0 frame " +
                           std::to_string(reinterpret_cast<UINT_PTR>(browser.web.MainWindow()))),
              std::string::npos)
        << context;
    EXPECT_TRUE(Has(lines, "RequestBorderSpace") || Has(lines, "GetBorder 00000000"));
    EXPECT_NE(Find(lines, "GetBorder").find("SetBorderSpace 00000000"), std::string::npos)
        << Find(lines, "GetBorder");
    EXPECT_NE(Find(lines, "InsertMenus").find("SetMenu 00000000"), std::string::npos)
        << Find(lines, "InsertMenus");
    EXPECT_TRUE(Has(lines, "SetStatusText 00000000"));

    // The object covers the view once the view has given the bar its row.
    RECT client{}, object{};
    EXPECT_TRUE(WaitFor(
        [&] {
            ::GetClientRect(browser.view, &client);
            ::GetClientRect(browser.ObjectWindow(), &object);
            return client.right == object.right && client.bottom == object.bottom;
        },
        5000))
        << object.right << "x" << object.bottom << " in " << client.right << "x" << client.bottom;
    // The frame's bars stepped aside for the object's bar, which sits right above the view.
    EXPECT_EQ(browser.VisibleBars(), 0);
    RECT bar{}, view{};
    ::GetWindowRect(browser.BarWindow(), &bar);
    ::GetWindowRect(browser.view, &view);
    EXPECT_EQ(bar.bottom, view.top);
    EXPECT_TRUE(WaitFor([&] {
        return (::GetWindowLongA(browser.view, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) == 0 &&
               (::GetWindowLongA(browser.view, GWL_STYLE) & WS_BORDER) == 0;
    }));
    // The object painted its window at the size of the view, which grew when its edge went.
    EXPECT_TRUE(WaitFor([&] {
        ::GetClientRect(browser.view, &client);
        return Has(LinesOf(server),
                   "paint object 0 0 " + std::to_string(client.right) + " " + std::to_string(client.bottom));
    }));
    browser.Shot("helper_object_active");
    EXPECT_TRUE(WaitFor([&] {
        return BrowserRegistry::GetString(BrowserRegistry::AppPath() + "\\History List", "HistoryList0") ==
               url;
    }));
    // The hand-over file is gone once the activation is over.
    char folder[MAX_PATH] = {};
    ::GetTempPathA(MAX_PATH, folder);
    const std::string pattern = std::string(folder) + "afx*.tmp";
    EXPECT_TRUE(WaitFor([&] {
        WIN32_FIND_DATAA found{};
        HANDLE search = ::FindFirstFileA(pattern.c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return true;
        ::FindClose(search);
        return false;
    }));
    EXPECT_TRUE(browser.web.Close());
}

// Leaving the page closes the object, saving it only when it changed; the frame gets its bars
// and its edge back, and each server process ends with its object.
TEST(HelperObject, LeavingThePageClosesTheObjectAndItsServerEnds) {
    ASSERT_NO_FATAL_FAILURE(RegisterHelper("0"));
    lktest::TempDir dir;
    const std::string page = dir / "page.htm";
    const std::string html = "<html><body><p>Back on a page</p></body></html>";
    lktest::WriteFileBytes(page, std::vector<std::uint8_t>(html.begin(), html.end()));
    Browser browser;
    ASSERT_TRUE(browser.started && browser.edit && browser.view);
    const int barsBefore = browser.VisibleBars();

    struct Visit {
        std::string url;
        bool saves;
    } const visits[] = {{"ftp://h.x/pub/", false}, {"ftp://h.x/changed/", true}};
    std::vector<std::string> servers;
    for (const Visit& visit : visits) {
        browser.Type(visit.url);
        std::string server;
        ASSERT_TRUE(WaitFor([&] { return !(server = ShowingServer(visit.url)).empty(); }, 30000))
            << visit.url << "\n"
            << LogText() << BrowserProcess::DialogText(browser.web.FindDialog());
        // The activation is over once the URL heads the history list.
        ASSERT_TRUE(WaitFor([&] {
            return BrowserRegistry::GetString(BrowserRegistry::AppPath() + "\\History List",
                                              "HistoryList0") == visit.url;
        }));
        servers.push_back(server);
    }
    browser.Type("file:///" + page);
    ASSERT_TRUE(WaitFor([&] { return Has(LinesOf(servers.back()), "ended"); }, 20000))
        << LogText() << BrowserProcess::DialogText(browser.web.FindDialog());
    for (size_t i = 0; i < servers.size(); ++i) {
        // Every process that served the URL ends, also one that only read the file.
        for (const auto& process : ReadersOf(visits[i].url))
            EXPECT_TRUE(WaitFor([&] { return !ProcessRuns(std::stoul(process)); }, 10000)) << visits[i].url;
        const auto lines = LinesOf(servers[i]);
        EXPECT_TRUE(Has(lines, "InPlaceDeactivate")) << visits[i].url;
        EXPECT_TRUE(Has(lines, "UIDeactivate")) << visits[i].url;
        EXPECT_TRUE(Has(lines, std::string("Close 0 dirty ") + (visits[i].saves ? "1" : "0")))
            << visits[i].url;
        EXPECT_EQ(Has(lines, "SaveObject 00000000"), visits[i].saves) << visits[i].url;
        EXPECT_EQ(Has(lines, "Save storage same 1 url " + visits[i].url), visits[i].saves) << visits[i].url;
        EXPECT_TRUE(Has(lines, "released")) << visits[i].url;
    }
    EXPECT_FALSE(browser.ObjectWindow());
    EXPECT_FALSE(browser.BarWindow());
    EXPECT_TRUE(WaitFor([&] { return browser.VisibleBars() == barsBefore; }, 5000));
    EXPECT_NE(::GetWindowLongA(browser.view, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
    EXPECT_NE(::GetWindowLongA(browser.view, GWL_STYLE) & WS_BORDER, 0);
    browser.Shot("helper_object_left");
    EXPECT_TRUE(browser.web.Close());
}

}  // namespace
