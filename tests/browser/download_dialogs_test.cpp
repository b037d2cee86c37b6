// web.exe following a download to disk: the progress dialog while it arrives, the failures that
// must leave an older file alone and start nothing, the virus check with a scripted antivirus
// library, and the picture program that is handed the bytes as they come.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "browser_process.h"
#include "download_folder.h"
#include "loopback_http_server.h"
#include "loopback_listener.h"
#include "temp_dir.h"
#include "window_shot.h"

namespace {

using lktest::BrowserProcess;
using lktest::BrowserRegistry;
using lktest::WaitFor;

const std::string kGeneral = BrowserRegistry::ProductPath() + "\\General";
const std::string kSettings = BrowserRegistry::AppPath() + "\\Settings";
constexpr int kTimeoutMs = 20000;
constexpr int kBodySize = 150000;
constexpr char kOlder[] = "older";
constexpr char kSavingCaption[] = "Saving...";
constexpr char kVirusCaption[] = "Virus Check";
constexpr int kItemName = 1013, kItemTarget = 1014, kItemBytes = 1015;

using lktest::ReadFileText;
using lktest::WriteFileText;

bool Exists(const std::string& path) {
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}
std::string Body(int size = kBodySize) {
    std::string bytes(static_cast<std::size_t>(size), '\0');
    for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 13 + i / 509) & 0xFF);
    return bytes;
}
// The names in a folder, so that a scratch file left behind shows.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = ::FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
    return names;
}
std::string Windows(std::string path) {
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}
std::string PeerPath(const std::string& name) {
    return Windows(std::string("Z:") + LK_PEER_DIR) + "\\" + name;
}

// Serves one file per connection: the head and the first |split| bytes of the body at once, the
// rest once the test releases it, or never when the reply is to be cut off.
class HeldHttpServer {
public:
    HeldHttpServer(std::string body, std::size_t split, bool cutOff)
        : m_body(std::move(body)), m_split(split), m_cutOff(cutOff) {
        m_thread = std::thread([this] { Serve(); });
    }
    ~HeldHttpServer() {
        Release();
        m_listener.Close();
        m_thread.join();
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_listener.Port()) + path;
    }
    // The reply's header section for a body of |size| bytes.
    static std::string HeadFor(std::size_t size) {
        return "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
               std::to_string(size) + "\r\n\r\n";
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_wake.notify_all();
    }

private:
    // Each connection is served by a thread of its own, so that a second request of the same
    // file is answered while the first is still held.
    void Serve() {
        std::vector<std::thread> clients;
        for (;;) {
            SOCKET client = ::accept(m_listener.Socket(), nullptr, nullptr);
            if (client == INVALID_SOCKET) break;
            clients.emplace_back([this, client] { ServeClient(client); });
        }
        for (std::thread& client : clients) client.join();
    }
    void ServeClient(SOCKET client) {
        std::string request;
        char block[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const int got = ::recv(client, block, sizeof block, 0);
            if (got <= 0) break;
            request.append(block, static_cast<std::size_t>(got));
        }
        SendAll(client, HeadFor(m_body.size()) + m_body.substr(0, m_split));
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [&] { return m_released; });
        }
        if (!m_cutOff) SendAll(client, m_body.substr(m_split));
        ::shutdown(client, SD_SEND);
        ::closesocket(client);
    }
    static void SendAll(SOCKET client, const std::string& bytes) {
        for (std::size_t sent = 0; sent < bytes.size();) {
            const int n = ::send(client, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
        }
    }

    std::string m_body;
    std::size_t m_split;
    bool m_cutOff;
    lktest::LoopbackListener m_listener{SOMAXCONN};
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_released = false;
};

void SetClassesValue(const std::string& key, const std::string& value) {
    ::RegSetKeyValueA(HKEY_CLASSES_ROOT, key.c_str(), nullptr, REG_SZ, value.c_str(),
                      static_cast<DWORD>(value.size() + 1));
}

// The top-level window of the process that holds a list view: the transfer history.
HWND HistoryList(const BrowserProcess& web) {
    for (HWND window : web.TopWindows()) {
        if (HWND list = ::FindWindowExA(window, nullptr, "SysListView32", nullptr)) return list;
    }
    return nullptr;
}

class DownloadDialogs : public lktest::DownloadFolderTest {
protected:
    void SetUp() override {
        lktest::DownloadFolderTest::SetUp();
        if (HasFatalFailure()) return;
        BrowserRegistry::SetInt(kGeneral, "ConfirmFileOverwrite", 0);
        BrowserRegistry::SetInt(kGeneral, "MinimizeTransferDialog", 0);
        BrowserRegistry::SetInt(kGeneral, "NotifyPlaySound", 0);
        BrowserRegistry::SetInt(kGeneral, "DisplayTransferHistory", 1);
        BrowserRegistry::SetInt(kGeneral, "AutoLaunchDownload", 1);
        // Files of this type open in the launch probe, which writes down that it was started.
        SetClassesValue(".dat", "LkTestDownload");
        SetClassesValue("LkTestDownload\\shell\\open\\command",
                        "\"" + PeerPath("launch_probe.exe") + "\" \"%1\"");
        ::SetEnvironmentVariableA("LK_PROBE_OUT", (m_temp / "launched.txt").c_str());
    }
    bool Launched() const { return Exists(m_temp / "launched.txt"); }

    lktest::TempDir m_temp;
};

TEST_F(DownloadDialogs, ProgressDialogCountsInKilobytesUntilTheFileIsWhole) {
    const std::string body = Body();
    HeldHttpServer server(body, 60000, false);
    BrowserProcess web;
    ASSERT_TRUE(web.Start(server.Url("/x.zip")));
    ASSERT_TRUE(web.MainWindow());
    HWND dialog = web.WaitForDialog(kSavingCaption, kTimeoutMs);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(lktest::WindowText(::GetDlgItem(dialog, kItemName)), "X.ZIP");
    const std::string folderName = m_folder.substr(m_folder.find_last_of('\\') + 1);
    EXPECT_EQ(lktest::WindowText(::GetDlgItem(dialog, kItemTarget)), "To: " + folderName);
    // 150000 bytes are announced: the dialog counts kilobytes of 146.
    EXPECT_TRUE(WaitFor(
        [&] {
            const std::string count = lktest::WindowText(::GetDlgItem(dialog, kItemBytes));
            return count.find(" of 146 KB") != std::string::npos && count.rfind("0 of", 0) != 0;
        },
        kTimeoutMs))
        << lktest::WindowText(::GetDlgItem(dialog, kItemBytes));
    int width = 0, height = 0;
    const auto pixels = web.Pixels(dialog, width, height);
    lktest::SaveShot("download_progress", pixels, width, height);
    server.Release();
    EXPECT_TRUE(WaitFor([&] { return ReadFileText(InFolder("x.zip")) == body; }, kTimeoutMs));
    EXPECT_TRUE(WaitFor([&] { return !::IsWindow(dialog); }, kTimeoutMs));
    EXPECT_TRUE(web.Close());
}

// The open progress dialogs by the file each one names.
std::map<std::string, HWND> SavingDialogs(const BrowserProcess& web) {
    std::map<std::string, HWND> dialogs;
    for (HWND window : web.TopWindows()) {
        if (lktest::ClassName(window) == "#32770" && lktest::WindowText(window) == kSavingCaption)
            dialogs[lktest::WindowText(::GetDlgItem(window, kItemName))] = window;
    }
    return dialogs;
}

// The same file asked for again while it is still arriving: the question comes first, and No
// leaves the one download that runs.
TEST_F(DownloadDialogs, SecondRequestOfAFileBeingDownloadedAsksAndNoDropsIt) {
    const std::string body = Body();
    HeldHttpServer server(body, 60000, false);
    BrowserProcess web;
    ASSERT_TRUE(web.Start(server.Url("/x.zip")));
    ASSERT_TRUE(web.MainWindow());
    HWND dialog = web.WaitForDialog(kSavingCaption, kTimeoutMs);
    ASSERT_TRUE(dialog);
    HWND edit = web.FindChild("Edit", 0, web.FindChild("ComboBox"));
    ASSERT_TRUE(edit);
    const std::string url = server.Url("/x.zip");
    web.Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(url.c_str()), edit);
    ::PostMessageA(edit, WM_KEYDOWN, VK_RETURN, 1);
    HWND question = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (HWND window : web.TopWindows()) {
                if (lktest::ClassName(window) == "#32770" &&
                    BrowserProcess::DialogText(window).find(
                        "\nThis item is already being downloaded.  Do you want to download it again?\n") !=
                        std::string::npos)
                    question = window;
            }
            return question != nullptr;
        },
        kTimeoutMs));
    EXPECT_TRUE(::GetDlgItem(question, IDYES) && ::GetDlgItem(question, IDNO));
    BrowserProcess::PressButton(question, IDNO);
    EXPECT_TRUE(WaitFor([&] { return !::IsWindow(question); }, kTimeoutMs));
    EXPECT_EQ(SavingDialogs(web).size(), 1u);
    server.Release();
    EXPECT_TRUE(WaitFor([&] { return ReadFileText(InFolder("x.zip")) == body; }, kTimeoutMs));
    EXPECT_TRUE(WaitFor([&] { return SavingDialogs(web).empty(); }, kTimeoutMs));
    EXPECT_TRUE(web.Close());
}

// A file kept for its program lies in the browser's own temporary folder: the dialog names the
// file and no destination, and a second file of the same name is numbered beside the first.
TEST_F(DownloadDialogs, FileForItsProgramNamesNoFolderAndIsNumberedBesideAnOlderOne) {
    BrowserRegistry::SetString(BrowserRegistry::AppPath() + "\\Type Mappings", "T",
                               "9, \"\", \"application/x-t\", \".t\", 0, 0, 1");
    HeldHttpServer first(Body(), 60000, false), second(Body(), 60000, false);
    BrowserProcess web;
    ASSERT_TRUE(web.Start(first.Url("/x.t")));
    ASSERT_TRUE(web.MainWindow());
    HWND edit = web.FindChild("Edit", 0, web.FindChild("ComboBox"));
    ASSERT_TRUE(edit);
    const struct {
        HeldHttpServer& server;
        const char* shownName;
    } rounds[] = {{first, "X.T"}, {second, "X(0).T"}};
    for (const auto& round : rounds) {
        if (&round.server == &second) {
            const std::string url = second.Url("/x.t");
            web.Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(url.c_str()), edit);
            ::PostMessageA(edit, WM_KEYDOWN, VK_RETURN, 1);
        }
        HWND dialog = web.WaitForDialog("Retrieving to activate...", kTimeoutMs);
        ASSERT_TRUE(dialog) << round.shownName;
        EXPECT_EQ(lktest::WindowText(::GetDlgItem(dialog, kItemName)), round.shownName);
        EXPECT_EQ(lktest::WindowText(::GetDlgItem(dialog, kItemTarget)), "");
        round.server.Release();
        EXPECT_TRUE(WaitFor([&] { return !::IsWindow(dialog); }, kTimeoutMs)) << round.shownName;
    }
    EXPECT_TRUE(web.Close());
}

struct FailureCase {
    const char* name;
    bool cutOff;
    bool cancel;
    bool holdOlder;  // another program has the older file open, so it cannot be replaced
};
class DownloadFailures : public DownloadDialogs, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DownloadFailures, AreAnnouncedStartNothingAndKeepTheOlderFile) {
    const FailureCase& c = GetParam();
    const std::string path = InFolder("x.dat");
    WriteFileText(path, kOlder);
    HANDLE held = INVALID_HANDLE_VALUE;
    if (c.holdOlder) {
        held = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }
    HeldHttpServer server(Body(), 60000, c.cutOff);
    BrowserProcess web;
    ASSERT_TRUE(web.Start(server.Url("/x.dat")));
    ASSERT_TRUE(web.MainWindow());
    HWND dialog = web.WaitForDialog(kSavingCaption, kTimeoutMs);
    ASSERT_TRUE(dialog);
    if (c.cancel) {
        BrowserProcess::PressButton(dialog, IDCANCEL);
        EXPECT_TRUE(WaitFor([&] { return !::IsWindow(dialog); }, kTimeoutMs));
    }
    server.Release();
    // The history lists the file as a transfer that did not complete.
    HWND list = nullptr;
    ASSERT_TRUE(
        WaitFor([&] { return (list = HistoryList(web)) && ListView_GetItemCount(list) == 1; }, kTimeoutMs));
    EXPECT_EQ(ListView_GetItemState(list, 0, LVIS_OVERLAYMASK), INDEXTOOVERLAYMASK(1));
    int width = 0, height = 0;
    const auto pixels = web.Pixels(::GetParent(list), width, height);
    lktest::SaveShot(std::string("history_") + c.name, pixels, width, height);
    EXPECT_TRUE(WaitFor([&] { return !::IsWindow(dialog); }, kTimeoutMs));
    if (held != INVALID_HANDLE_VALUE) ::CloseHandle(held);
    EXPECT_EQ(ReadFileText(path), kOlder);
    EXPECT_EQ(FilesIn(m_folder), std::vector<std::string>{"x.dat"});
    EXPECT_FALSE(Launched());
    EXPECT_TRUE(web.Close());
}

INSTANTIATE_TEST_SUITE_P(Each, DownloadFailures,
                         ::testing::Values(FailureCase{"CutOffBody", true, false, false},
                                           FailureCase{"Cancel", false, true, false},
                                           FailureCase{"OlderFileInUse", false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A download folder that cannot take files (here its name is taken by a file, so nothing can be
// created beneath it): the download ends, nothing is written or left behind, nothing is started.
TEST_F(DownloadDialogs, AFolderThatCannotBeWrittenEndsTheDownloadWithNothingLeftBehind) {
    const std::string blocker = InFolder("blocker");
    WriteFileText(blocker, kOlder);
    BrowserRegistry::SetString(kGeneral, "DownloadPath", blocker);
    BrowserRegistry::SetInt(kGeneral, "NotifyAfterEach", 0);
    BrowserRegistry::SetInt(kGeneral, "NotifyRestoreApp", 1);
    HeldHttpServer server(Body(), 60000, false);
    BrowserProcess web;
    ASSERT_TRUE(web.Start(server.Url("/x.dat")));
    HWND main = web.MainWindow();
    ASSERT_TRUE(main);
    HWND dialog = web.WaitForDialog(kSavingCaption, kTimeoutMs);
    ASSERT_TRUE(dialog);
    ::ShowWindow(main, SW_MINIMIZE);
    ASSERT_TRUE(WaitFor([&] { return ::IsIconic(main) != FALSE; }, kTimeoutMs));
    server.Release();
    // The end is announced: the main window comes back and the dialog goes.
    EXPECT_TRUE(WaitFor([&] { return !::IsIconic(main) && !::IsWindow(dialog); }, kTimeoutMs));
    EXPECT_EQ(ReadFileText(blocker), kOlder);
    EXPECT_EQ(FilesIn(m_folder), std::vector<std::string>{"blocker"});
    // A failed file has no history row and is not opened.
    HWND list = HistoryList(web);
    EXPECT_TRUE(!list || ListView_GetItemCount(list) == 0);
    EXPECT_FALSE(Launched());
    EXPECT_TRUE(web.Close());
}

// Three downloads of different sizes run side by side while the user goes on to other pages:
// each dialog counts its own file, each file arrives whole, and the history lists all three.
TEST_F(DownloadDialogs, SeveralDownloadsRunAtOnceWhileTheUserBrowsesOn) {
    struct Download {
        const char* name;
        const char* shownName;
        int size;
        std::size_t blocks;  // the reply is held after this many kilobytes, its header included
        const char* held;    // the dialog's count then: of the file's bytes alone
    };
    const Download downloads[] = {
        {"/a.zip", "A.ZIP", 150000, 49, "48 of 146 KB"},
        {"/b.zip", "B.ZIP", 300000, 98, "97 of 292 KB"},
        {"/c.zip", "C.ZIP", 40000, 13, "13,230 of 40,000 bytes"},
    };
    std::vector<std::unique_ptr<HeldHttpServer>> servers;
    for (const Download& d : downloads) {
        const std::size_t split = d.blocks * 1024 - HeldHttpServer::HeadFor(d.size).size();
        servers.push_back(std::make_unique<HeldHttpServer>(Body(d.size), split, false));
    }
    lktest::LoopbackHttpServer pages([](const std::string& request) {
        const std::string target = lktest::LoopbackHttpServer::Target(request);
        return lktest::LoopbackHttpServer::Page("<html><head><title>Page " + target +
                                                "</title></head><body>" + target + "</body></html>");
    });
    BrowserProcess web;
    ASSERT_TRUE(web.Start(servers[0]->Url(downloads[0].name)));
    ASSERT_TRUE(web.MainWindow());
    HWND combo = web.FindChild("ComboBox");
    HWND edit = combo ? web.FindChild("Edit", 0, combo) : nullptr;
    ASSERT_TRUE(edit);
    auto type = [&](const std::string& url) {
        web.Send(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(url.c_str()), edit);
        ::PostMessageA(edit, WM_KEYDOWN, VK_RETURN, 1);
    };
    ASSERT_TRUE(WaitFor([&] { return SavingDialogs(web).size() == 1; }, kTimeoutMs));
    for (std::size_t i = 1; i < std::size(downloads); ++i) {
        type(servers[i]->Url(downloads[i].name));
        ASSERT_TRUE(WaitFor([&] { return SavingDialogs(web).size() == i + 1; }, kTimeoutMs)) << i;
    }
    // Browsing goes on while all three are held half-way.
    const std::string kHistory = BrowserRegistry::AppPath() + "\\History List";
    for (const char* page : {"/one.htm", "/two.htm"}) {
        type(pages.Url(page));
        EXPECT_TRUE(
            WaitFor([&] { return BrowserRegistry::GetString(kHistory, "LastWebURL") == pages.Url(page); },
                    kTimeoutMs))
            << page;
    }
    const std::map<std::string, HWND> dialogs = SavingDialogs(web);
    ASSERT_EQ(dialogs.size(), std::size(downloads));
    for (const Download& d : downloads) {
        ASSERT_EQ(dialogs.count(d.shownName), 1u) << d.shownName;
        HWND dialog = dialogs.at(d.shownName);
        EXPECT_TRUE(WaitFor([&] { return lktest::WindowText(::GetDlgItem(dialog, kItemBytes)) == d.held; },
                            kTimeoutMs))
            << d.shownName << ": " << lktest::WindowText(::GetDlgItem(dialog, kItemBytes));
    }
    // Each dialog stands where it can be seen, not over another.
    std::set<std::pair<LONG, LONG>> corners;
    for (const auto& [name, dialog] : dialogs) {
        RECT rect{};
        ::GetWindowRect(dialog, &rect);
        corners.insert({rect.left, rect.top});
    }
    EXPECT_EQ(corners.size(), dialogs.size());
    int width = 0, height = 0;
    const auto pixels = web.Pixels(::GetDesktopWindow(), width, height);
    lktest::SaveShot("downloads_side_by_side", pixels, width, height);
    for (std::size_t i = std::size(downloads); i-- > 0;) servers[i]->Release();
    for (const Download& d : downloads) {
        EXPECT_TRUE(WaitFor([&] { return ReadFileText(InFolder(d.name + 1)) == Body(d.size); }, kTimeoutMs))
            << d.name;
    }
    EXPECT_TRUE(WaitFor([&] { return SavingDialogs(web).empty(); }, kTimeoutMs));
    HWND list = nullptr;
    ASSERT_TRUE(
        WaitFor([&] { return (list = HistoryList(web)) && ListView_GetItemCount(list) == 3; }, kTimeoutMs));
    EXPECT_EQ(FilesIn(m_folder).size(), std::size(downloads));
    EXPECT_TRUE(web.Close());
}

// web.exe beside a scripted antivirus library, which answers as LK_SCAN_ANSWER says.
class DownloadScan : public DownloadDialogs {
protected:
    void SetUp() override {
        DownloadDialogs::SetUp();
        BrowserRegistry::SetInt(kGeneral, "ScanFiles", 1);
        for (const char* file : {"web.exe", "RESPACK.dll"}) {
            ASSERT_TRUE(::CopyFileA((std::string(LK_BIN_DIR) + "\\" + file).c_str(),
                                    (m_program / file).c_str(), FALSE));
        }
        ASSERT_TRUE(
            ::CopyFileA(PeerPath("scan_script.dll").c_str(), (m_program / "N32OEM.dll").c_str(), FALSE));
        ::SetEnvironmentVariableA("LK_SCAN_LOG", (m_temp / "scanned.txt").c_str());
    }
    bool Start(BrowserProcess& web, const std::string& url) { return web.Start(url, m_program / "web.exe"); }

    lktest::TempDir m_program;
};

struct ScanCase {
    const char* name;
    const char* answer;   // LK_SCAN_ANSWER
    const char* boxText;  // in the result box; null: no box
    bool opened;
    UINT historyMark;  // the overlay of the file's history row
};
class DownloadScanAnswers : public DownloadScan, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(DownloadScanAnswers, DecideTheBoxAndWhetherTheFileIsOpened) {
    const ScanCase& c = GetParam();
    ::SetEnvironmentVariableA("LK_SCAN_ANSWER", c.answer);
    const std::string body = Body();
    HeldHttpServer server(body, body.size(), false);
    server.Release();
    BrowserProcess web;
    ASSERT_TRUE(Start(web, server.Url("/x.dat")));
    ASSERT_TRUE(web.MainWindow());
    const std::string path = InFolder("x.dat");
    ASSERT_TRUE(WaitFor([&] { return ReadFileText(m_temp / "scanned.txt") == path + "\n"; }, kTimeoutMs))
        << ReadFileText(m_temp / "scanned.txt");
    if (c.boxText) {
        HWND box = web.WaitForDialog(kVirusCaption, kTimeoutMs);
        ASSERT_TRUE(box);
        EXPECT_NE(BrowserProcess::DialogText(box).find(c.boxText), std::string::npos)
            << BrowserProcess::DialogText(box);
        BrowserProcess::PressButton(box, IDOK);
    }
    EXPECT_TRUE(WaitFor([&] { return !web.FindDialog(kSavingCaption) && !web.FindDialog(kVirusCaption); },
                        kTimeoutMs));
    EXPECT_EQ(ReadFileText(path), body);
    HWND list = nullptr;
    ASSERT_TRUE(
        WaitFor([&] { return (list = HistoryList(web)) && ListView_GetItemCount(list) == 1; }, kTimeoutMs));
    EXPECT_EQ(ListView_GetItemState(list, 0, LVIS_OVERLAYMASK), INDEXTOOVERLAYMASK(c.historyMark));
    int width = 0, height = 0;
    const auto pixels = web.Pixels(::GetParent(list), width, height);
    lktest::SaveShot(std::string("history_") + c.name, pixels, width, height);
    // The file is opened, if at all, right after its history row is added.
    EXPECT_EQ(WaitFor([&] { return Launched(); }, c.opened ? kTimeoutMs : 1000), c.opened);
    EXPECT_TRUE(web.Close());
}

INSTANTIATE_TEST_SUITE_P(Each, DownloadScanAnswers,
                         ::testing::Values(ScanCase{"Clean", "0", nullptr, true, 0},
                                           ScanCase{"Infected", "1:Test.Virus", "Test.Virus", false, 2},
                                           ScanCase{"InfectedWithoutAName", "1",
                                                    "contains the virus (its name was not reported).", false,
                                                    2},
                                           ScanCase{"NotChecked", "2", "could not be checked", false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadScan, ServerNameWithTrailingDotIsSavedAndScannedUnderItsRealName) {
    ::SetEnvironmentVariableA("LK_SCAN_ANSWER", "2");
    HeldHttpServer server(Body(), kBodySize, false);
    server.Release();
    BrowserProcess web;
    ASSERT_TRUE(Start(web, server.Url("/x.exe.")));
    ASSERT_TRUE(web.MainWindow());
    EXPECT_TRUE(
        WaitFor([&] { return ReadFileText(m_temp / "scanned.txt") == InFolder("x.exe") + "\n"; }, kTimeoutMs))
        << ReadFileText(m_temp / "scanned.txt");
    HWND box = web.WaitForDialog(kVirusCaption, kTimeoutMs);
    ASSERT_TRUE(box);
    BrowserProcess::PressButton(box, IDOK);
    EXPECT_TRUE(WaitFor([&] { return !web.FindDialog(kSavingCaption); }, kTimeoutMs));
    EXPECT_TRUE(web.Close());
}

// The frame closes while the check's box is up: the dialog and its transfer outlive the check,
// and the program ends once the box is answered.
TEST_F(DownloadScan, ClosingTheWindowDuringTheCheckEndsAfterIt) {
    ::SetEnvironmentVariableA("LK_SCAN_ANSWER", "2");
    HeldHttpServer server(Body(), kBodySize, false);
    server.Release();
    BrowserProcess web;
    ASSERT_TRUE(Start(web, server.Url("/x.dat")));
    HWND main = web.MainWindow();
    ASSERT_TRUE(main);
    HWND box = web.WaitForDialog(kVirusCaption, kTimeoutMs);
    ASSERT_TRUE(box);
    ::PostMessageA(main, WM_CLOSE, 0, 0);
    // The page is not saved (No), and the download has not ended yet, which is asked too (Yes).
    bool askedAboutDownload = false;
    EXPECT_TRUE(WaitFor(
        [&] {
            for (HWND window : web.TopWindows()) {
                if (lktest::ClassName(window) != "#32770" || !::GetDlgItem(window, IDYES)) continue;
                const bool save = ::GetDlgItem(window, IDCANCEL) != nullptr;
                askedAboutDownload = askedAboutDownload || !save;
                BrowserProcess::PressButton(window, save ? IDNO : IDYES);
            }
            return !::IsWindow(main);
        },
        kTimeoutMs));
    EXPECT_TRUE(askedAboutDownload);
    EXPECT_TRUE(web.Running());
    BrowserProcess::PressButton(box, IDOK);
    const auto code = web.WaitForExit(kTimeoutMs);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0u);
}

TEST_F(DownloadDialogs, StandInAntivirusLibraryNeverCallsAFileClean) {
    BrowserRegistry::SetInt(kGeneral, "ScanFiles", 1);
    HeldHttpServer server(Body(), kBodySize, false);
    server.Release();
    BrowserProcess web;
    ASSERT_TRUE(web.Start(server.Url("/x.dat")));
    ASSERT_TRUE(web.MainWindow());
    HWND box = web.WaitForDialog(kVirusCaption, kTimeoutMs);
    ASSERT_TRUE(box);
    EXPECT_NE(BrowserProcess::DialogText(box).find("could not be checked"), std::string::npos);
    BrowserProcess::PressButton(box, IDOK);
    EXPECT_TRUE(WaitFor([&] { return HistoryList(web) != nullptr; }, kTimeoutMs));
    EXPECT_FALSE(Launched());
    EXPECT_TRUE(web.Close());
}

// With "NotifyRestoreApp" the end of the only download brings a minimized main window back.
TEST_F(DownloadDialogs, LastDownloadRestoresTheMainWindow) {
    BrowserRegistry::SetInt(kGeneral, "NotifyAfterEach", 0);
    BrowserRegistry::SetInt(kGeneral, "NotifyRestoreApp", 1);
    BrowserRegistry::SetInt(kGeneral, "AutoLaunchDownload", 0);
    const std::string body = Body();
    HeldHttpServer server(body, 60000, false);
    BrowserProcess web;
    ASSERT_TRUE(web.Start(server.Url("/x.zip")));
    HWND main = web.MainWindow();
    ASSERT_TRUE(main);
    ASSERT_TRUE(web.WaitForDialog(kSavingCaption, kTimeoutMs));
    ::ShowWindow(main, SW_MINIMIZE);
    ASSERT_TRUE(WaitFor([&] { return ::IsIconic(main) != FALSE; }, kTimeoutMs));
    server.Release();
    EXPECT_TRUE(WaitFor([&] { return ReadFileText(InFolder("x.zip")) == body; }, kTimeoutMs));
    EXPECT_TRUE(WaitFor([&] { return !::IsIconic(main); }, kTimeoutMs));
    EXPECT_TRUE(web.Close());
}

// The picture program is handed every byte of a picture in order, fast or slow.
class PictureHandOver : public DownloadDialogs, public ::testing::WithParamInterface<int> {};

TEST_P(PictureHandOver, ChunksJoinToExactlyTheFile) {
    BrowserRegistry::SetInt(kGeneral, "ViewIncrementalImages", 1);
    SetClassesValue("VorlaneImageManager\\protocol\\StdFileEditing\\server",
                    "\"" + PeerPath("picture_probe.exe") + "\"");
    const std::string out = m_temp / "picture.bin";
    ::SetEnvironmentVariableA("LK_PICTURE_OUT", out.c_str());
    ::SetEnvironmentVariableA("LK_PICTURE_DELAY_MS", std::to_string(GetParam()).c_str());
    const std::string body = Body();
    HeldHttpServer server(body, 70000, false);
    BrowserProcess web;
    ASSERT_TRUE(web.Start(server.Url("/photo.gif")));
    HWND main = web.MainWindow();
    ASSERT_TRUE(main);
    ASSERT_TRUE(web.WaitForDialog(kSavingCaption, kTimeoutMs));
    server.Release();
    ASSERT_TRUE(WaitFor([&] { return Exists(out + ".log"); }, 60000));
    EXPECT_EQ(ReadFileText(out), body);
    // The block names the main window to the program.
    char window[32];
    std::snprintf(window, sizeof window, "window %lx ",
                  static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(main)));
    EXPECT_EQ(ReadFileText(out + ".log").rfind(window, 0), 0u) << ReadFileText(out + ".log");
    EXPECT_TRUE(WaitFor([&] { return ReadFileText(InFolder("photo.gif")) == body; }, kTimeoutMs));
    EXPECT_TRUE(web.Close());
}

INSTANTIATE_TEST_SUITE_P(FastAndSlow, PictureHandOver, ::testing::Values(0, 40));

}  // namespace
