// The Send command of web.exe against a recording Simple MAPI library: what the mail system is
// handed, the attachment it gets, and which copy of the library is loaded.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "browser_process.h"
#include "loopback_http_server.h"
#include "temp_dir.h"
#include "window_shot.h"

namespace {

using lktest::BrowserProcess;
using lktest::BrowserRegistry;
using lktest::WaitFor;

const std::string kGeneral = BrowserRegistry::ProductPath() + "\\General";
const std::string kSettings = BrowserRegistry::AppPath() + "\\Settings";
constexpr UINT kCmdSendMail = 57611;
constexpr char kClassId[] = "{6F1A2B3C-4D5E-11CF-8A9B-00A0C9D1E2F3}";
constexpr char kPageTitle[] = "Mailed Page";

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool FileExists(const std::string& path) {
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The value after "key=" on the first log line that starts with `line`, up to the next blank
// (or the end of the line when `toEnd`).
std::string Field(const std::string& log, const std::string& line, const std::string& key,
                  bool toEnd = false) {
    size_t at = 0;
    while (at < log.size()) {
        const size_t end = log.find('\n', at);
        const std::string text = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? log.size() : end + 1;
        if (text.compare(0, line.size(), line) != 0) continue;
        const size_t found = text.find(key + "=");
        if (found == std::string::npos) return {};
        const size_t start = found + key.size() + 1;
        const size_t stop = toEnd ? std::string::npos : text.find(' ', start);
        return text.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
    }
    return {};
}

std::string Counted(const std::string& text) {
    return std::string(1, static_cast<char>(text.size())) + text;
}

class Mail : public ::testing::Test {
protected:
    void SetUp() override {
        BrowserRegistry::SetInt(kSettings, "Starting Method", 2);
        BrowserRegistry::SetInt(kSettings, "Wizard", 0);
        BrowserRegistry::SetInt(kGeneral, "TipOfTheDay", 0);
        ASSERT_TRUE(::WriteProfileStringA("MAIL", "MAPI", "1"));
        // The prefix is this test's own: only the recording library may serve, never the
        // system's own, which would hand the mail on to a mailto link.
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\DllOverrides", 0, nullptr, 0,
                                    KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        constexpr char kNative[] = "native";
        ::RegSetValueExA(key, "mapi32", 0, REG_SZ, reinterpret_cast<const BYTE*>(kNative), sizeof kNative);
        ::RegCloseKey(key);
        ::SetEnvironmentVariableA("LK_MAPI_LOG", m_log.c_str());
        for (const char* file : {"web.exe", "RESPACK.dll"}) {
            ASSERT_TRUE(::CopyFileA((std::string(LK_BIN_DIR) + "\\" + file).c_str(),
                                    (m_program / file).c_str(), FALSE))
                << file;
        }
    }
    void TearDown() override { ::SetEnvironmentVariableA("LK_MAPI_LOG", nullptr); }

    // The recording library in `folder`, under the system library's name.
    static void PlaceLibrary(const std::string& folder) {
        const std::string library = std::string(LK_PEER_DIR) + "\\mapi_recorder\\MAPI32.dll";
        ASSERT_TRUE(::CopyFileA(library.c_str(), (folder + "\\MAPI32.DLL").c_str(), FALSE)) << library;
    }

    // Opens the page in the program copy, waits until its title shows, and sends it.
    void SendPage(BrowserProcess& web, const std::string& url) {
        ASSERT_TRUE(web.Start(url, m_program / "web.exe"));
        ASSERT_TRUE(web.MainWindow());
        ASSERT_TRUE(WaitFor([&] {
            return lktest::WindowText(web.MainWindow()).find(kPageTitle) != std::string::npos;
        })) << lktest::WindowText(web.MainWindow());
        web.PostCommand(kCmdSendMail);
    }

    lktest::LoopbackHttpServer m_server{[](const std::string&) {
        return lktest::LoopbackHttpServer::Page(std::string("<html><head><title>") + kPageTitle +
                                                "</title></head><body>text</body></html>");
    }};
    lktest::TempDir m_program;
    lktest::TempDir m_records;
    std::string m_log = m_records / "mapi.log";
};

TEST_F(Mail, SendHandsTheTitleTheUrlAndThePageRecordAndRemovesTheFile) {
    PlaceLibrary(m_program.Path());
    BrowserProcess web;
    const std::string url = m_server.Url("/mailed.htm");
    SendPage(web, url);
    ASSERT_TRUE(WaitFor([&] { return ReadText(m_log).find("logoff") != std::string::npos; }))
        << ReadText(m_log);
    const std::string log = ReadText(m_log);

    EXPECT_EQ(Field(log, "logon", "flags"), "3");  // a sign-on dialog if needed, in a session of its own
    EXPECT_EQ(Field(log, "logon", "profile"), "(null)");
    EXPECT_EQ(Field(log, "send", "flags"), "9");  // with the mail system's dialog
    EXPECT_EQ(Field(log, "send", "recipients"), "0");
    EXPECT_EQ(Field(log, "send", "files"), "1");
    EXPECT_EQ(Field(log, "subject", "subject", true), kPageTitle);
    EXPECT_EQ(Field(log, "text", "text", true), url + "\\n\\n");
    EXPECT_EQ(Field(log, "file", "name"), "Page.Web");
    EXPECT_EQ(Field(log, "file", "position"), "-1");
    EXPECT_EQ(Field(log, "file", "copied"), "1");
    EXPECT_EQ(Field(log, "logoff", "flags"), "2");
    const std::string sent = Field(log, "file", "path", true);
    ASSERT_FALSE(sent.empty());
    EXPECT_TRUE(WaitFor([&] { return !FileExists(sent); })) << sent << " was left behind";

    // The attachment is a compound file of the browser's class with the handed-over record.
    const std::string copy = m_log + ".1";
    std::wstring wide(copy.begin(), copy.end());
    IStorage* storage = nullptr;
    ASSERT_EQ(::StgOpenStorage(wide.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &storage),
              S_OK);
    STATSTG stat{};
    ASSERT_EQ(storage->Stat(&stat, STATFLAG_NONAME), S_OK);
    wchar_t classText[40] = {};
    ::StringFromGUID2(stat.clsid, classText, 40);
    EXPECT_EQ(std::string(classText, classText + 38), kClassId);
    IStream* stream = nullptr;
    ASSERT_EQ(storage->OpenStream(L"Contents", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream), S_OK);
    char bytes[512] = {};
    ULONG read = 0;
    stream->Read(bytes, sizeof bytes, &read);
    stream->Release();
    storage->Release();
    const std::string host = "127.0.0.1";
    const std::string expected = std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01\x00\x00\x00", 12) +
                                 Counted(url) + Counted(host) + Counted(kPageTitle);
    EXPECT_EQ(std::string(bytes, read), expected);
    EXPECT_TRUE(web.Close());
}

TEST_F(Mail, LibraryInTheCurrentFolderIsNeverLoaded) {
    // The current folder may hold downloads: a library there must not stand in for the system's,
    // even on a system without one of its own. This prefix is the test's own.
    char system[MAX_PATH] = {};
    ASSERT_TRUE(::GetSystemDirectoryA(system, MAX_PATH));
    const std::string systemLibrary = std::string(system) + "\\mapi32.dll";
    const std::string setAside = systemLibrary + ".aside";
    if (FileExists(systemLibrary)) {
        ASSERT_TRUE(::MoveFileA(systemLibrary.c_str(), setAside.c_str()));
    }
    lktest::TempDir current;
    PlaceLibrary(current.Path());
    ASSERT_TRUE(::SetCurrentDirectoryA(current.Path().c_str()));
    // The program starts in its own folder; its current folder is where the library lies.
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(lktest::StartProcess("\"" + (m_program / "web.exe") + "\" " + m_server.Url("/mailed.htm"),
                                     &process, {nullptr, false, current.Path().c_str()}));
    ::CloseHandle(process.hThread);
    HWND main = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        HWND window = ::FindWindowExA(nullptr, nullptr, nullptr, nullptr);
        for (; window; window = ::GetWindow(window, GW_HWNDNEXT)) {
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            if (owner == process.dwProcessId && ::GetMenu(window) &&
                lktest::WindowText(window).find(kPageTitle) != std::string::npos) {
                main = window;
                return true;
            }
        }
        return false;
    }));
    ::PostMessageA(main, WM_COMMAND, MAKEWPARAM(kCmdSendMail, 0), 0);
    // Whatever the system's own library answers, the recording one is not asked.
    const bool asked = WaitFor([&] { return FileExists(m_log); }, 3000);
    ::TerminateProcess(process.hProcess, 1);
    ::WaitForSingleObject(process.hProcess, 5000);
    ::CloseHandle(process.hProcess);
    ::SetCurrentDirectoryA(m_program.Path().c_str());
    if (FileExists(setAside)) ::MoveFileA(setAside.c_str(), systemLibrary.c_str());
    EXPECT_FALSE(asked) << ReadText(m_log);
}

TEST_F(Mail, AttachmentThatCannotBeWrittenSendsNothing) {
    PlaceLibrary(m_program.Path());
    // A temporary folder that is not there: the attachment cannot be made.
    const std::string missing = m_records / "no such folder";
    char savedTemp[MAX_PATH] = {}, savedTmp[MAX_PATH] = {};
    ::GetEnvironmentVariableA("TEMP", savedTemp, MAX_PATH);
    ::GetEnvironmentVariableA("TMP", savedTmp, MAX_PATH);
    ::SetEnvironmentVariableA("TEMP", missing.c_str());
    ::SetEnvironmentVariableA("TMP", missing.c_str());
    BrowserProcess web;
    SendPage(web, m_server.Url("/mailed.htm"));
    ::SetEnvironmentVariableA("TEMP", savedTemp);
    ::SetEnvironmentVariableA("TMP", savedTmp);
    HWND box = web.WaitForDialog();
    ASSERT_TRUE(box) << "no message";
    EXPECT_EQ(BrowserProcess::DialogText(box).find("could not be sent") != std::string::npos, true)
        << BrowserProcess::DialogText(box);
    BrowserProcess::PressButton(box, IDOK);
    ASSERT_TRUE(WaitFor([&] { return ReadText(m_log).find("logoff") != std::string::npos; }))
        << ReadText(m_log);
    EXPECT_EQ(ReadText(m_log).find("send"), std::string::npos) << ReadText(m_log);
    EXPECT_TRUE(web.Close());
}

TEST_F(Mail, WithoutAMailSystemSendLeavesTheFileMenu) {
    PlaceLibrary(m_program.Path());
    // The File menu's height as it opens, once with a mail system and once without; the choice is
    // made once per run, so each is a run of its own.
    auto menuHeight = [&](const char* mapi, const std::string& shot) {
        ::WriteProfileStringA("MAIL", "MAPI", mapi);
        BrowserProcess web;
        EXPECT_TRUE(web.Start(m_server.Url("/mailed.htm"), m_program / "web.exe"));
        if (!web.MainWindow()) return 0;
        ::PostMessageA(web.MainWindow(), WM_SYSCOMMAND, SC_KEYMENU, 'f');
        HWND popup = nullptr;
        WaitFor([&] {
            for (HWND top : web.TopWindows()) {
                if (lktest::ClassName(top) == "#32768") popup = top;
            }
            return popup != nullptr;
        });
        if (!popup) return 0;
        RECT rect{};
        ::GetWindowRect(popup, &rect);
        int width = 0, height = 0;
        const auto pixels = web.Pixels(popup, width, height);
        lktest::SaveShot(shot, pixels, width, height);
        ::PostMessageA(popup, WM_KEYDOWN, VK_ESCAPE, 0);
        ::PostMessageA(popup, WM_KEYDOWN, VK_ESCAPE, 0);
        EXPECT_TRUE(web.Close());
        return static_cast<int>(rect.bottom - rect.top);
    };
    const int withMail = menuHeight("1", "file_menu_with_mail");
    const int withoutMail = menuHeight("0", "file_menu_without_mail");
    ASSERT_GT(withMail, 0);
    ASSERT_GT(withoutMail, 0);
    EXPECT_LT(withoutMail, withMail);
}

}  // namespace
