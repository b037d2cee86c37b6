// Save As in web.exe and the bookmark folder's hand-off: the dialog and the overwrite question,
// the line each save inside the folder adds and the update broadcast, the saved file read back by
// the program and by an independent reader of compound files.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "browser_process.h"
#include "loopback_http_server.h"
#include "loopback_peer.h"
#include "temp_dir.h"
#include "test_window.h"
#include "window_shot.h"

namespace {

using lktest::BrowserProcess;
using lktest::BrowserRegistry;
using lktest::UnixPath;
using lktest::WaitFor;
using lktest::WindowText;

const std::string kGeneral = BrowserRegistry::ProductPath() + "\\General";
const std::string kSettings = BrowserRegistry::AppPath() + "\\Settings";
constexpr UINT kCmdSaveAs = 57604;
constexpr char kClassId[] = "{6F1A2B3C-4D5E-11CF-8A9B-00A0C9D1E2F3}";
constexpr char kShownTitle[] = "Folio Page";

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool FileExists(const std::string& path) {
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> Split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    size_t at = 0;
    for (;;) {
        const size_t next = text.find(separator, at);
        parts.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos) return parts;
        at = next + separator.size();
    }
}

std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

std::string Counted(const std::string& text) {
    return std::string(1, static_cast<char>(text.size())) + text;
}

// A hidden top-level window of the test that counts the bookmark folder's update broadcasts.
class UpdateListener {
public:
    UpdateListener() {
        m_window =
            lktest::MakeTestWindow("SiteFolioUpdateListener", &UpdateListener::Procedure, WS_POPUP, 1, 1);
        s_message = ::RegisterWindowMessageA("VORLANE_INCOMING_UPDATE");
        s_count = 0;
    }
    ~UpdateListener() { ::DestroyWindow(m_window); }
    int Count() {
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&msg);
        return s_count;
    }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == s_message && message != 0) {
            ++s_count;
            return 0;
        }
        return ::DefWindowProcA(window, message, wParam, lParam);
    }
    HWND m_window = nullptr;
    static inline UINT s_message = 0;
    static inline int s_count = 0;
};

class SiteFolio : public ::testing::Test {
protected:
    void SetUp() override {
        BrowserRegistry::SetInt(kSettings, "Starting Method", 2);
        BrowserRegistry::SetInt(kSettings, "Wizard", 0);
        BrowserRegistry::SetInt(kGeneral, "TipOfTheDay", 0);
        BrowserRegistry::SetString(kGeneral, "ExtensionPath", m_dir / "Extensions");
        ASSERT_TRUE(::CreateDirectoryA(m_folio.c_str(), nullptr));
        m_url = m_server.Url("/folio.htm");
    }

    void StartOnPage(BrowserProcess& web) {
        ASSERT_TRUE(web.Start(m_url));
        ASSERT_TRUE(web.MainWindow());
        ASSERT_TRUE(WaitFor([&] {
            return WindowText(web.MainWindow()).find(kShownTitle) != std::string::npos;
        })) << WindowText(web.MainWindow());
    }

    // Opens a menu of the frame and picks an item in it by their access keys, as a user would.
    static void PickFromMenu(BrowserProcess& web, char menuKey, char itemKey) {
        ::PostMessageA(web.MainWindow(), WM_SYSCOMMAND, SC_KEYMENU, menuKey);
        HWND popup = nullptr;
        ASSERT_TRUE(WaitFor([&] {
            for (HWND top : web.TopWindows()) {
                if (lktest::ClassName(top) == "#32768") popup = top;
            }
            return popup != nullptr;
        })) << "the menu did not open";
        ::PostMessageA(popup, WM_CHAR, static_cast<WPARAM>(itemKey), 0);
    }

    // A control of the dialog by its class and id, however deep the dialog nests it.
    static HWND DialogControl(HWND dialog, const char* className, int id) {
        struct Search {
            const char* className;
            int id;
            HWND found;
        } search{className, id, nullptr};
        ::EnumChildWindows(
            dialog,
            [](HWND child, LPARAM p) -> BOOL {
                auto* s = reinterpret_cast<Search*>(p);
                if (lktest::ClassName(child) == s->className && ::GetDlgCtrlID(child) == s->id) {
                    s->found = child;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }
    // The dialog's file-name field.
    static HWND FileNameEdit(HWND dialog) { return DialogControl(dialog, "Edit", kFileNameCombo); }
    // The button of the bookmark folder's place in the dialog.
    static HWND PlaceButton(HWND dialog) { return DialogControl(dialog, "Button", kPlaceButton); }

    // Registers web.exe, which has a second icon, as the program of the bookmark folder's class.
    static void RegisterFolderProgram() {
        const std::string command = "\"z:" + std::string(LK_BIN_DIR) + "\\web.exe\" /Embedding";
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExA(HKEY_CLASSES_ROOT, kFolderServerKey, 0, nullptr, 0, KEY_WRITE, nullptr,
                                    &key, nullptr),
                  ERROR_SUCCESS);
        ::RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                         static_cast<DWORD>(command.size() + 1));
        ::RegCloseKey(key);
    }

    // Save As from the frame, the path typed into the dialog. A question that follows (the file is
    // there already) is answered with `answer`; `shot` names the screenshots of both.
    void SaveAs(BrowserProcess& web, const std::string& path, int answer = IDYES,
                const std::string& shot = "", bool byMenu = false) {
        if (byMenu) {
            PickFromMenu(web, 'f', 'a');  // File, Save As
        } else {
            web.PostCommand(kCmdSaveAs);
        }
        HWND dialog = web.WaitForDialog();
        ASSERT_TRUE(dialog) << "no save dialog";
        if (!shot.empty()) Shoot(web, dialog, shot + "_dialog");
        HWND edit = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (edit = FileNameEdit(dialog)) != nullptr; }))
            << "no file-name field";
        m_lastHadPlace = PlaceButton(dialog) != nullptr;
        ::SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
        BrowserProcess::PressButton(dialog, IDOK);
        HWND question = nullptr;
        WaitFor(
            [&] {
                for (HWND top : web.TopWindows()) {
                    if (top != dialog && lktest::ClassName(top) == "#32770") question = top;
                }
                return question || !::IsWindow(dialog);
            },
            5000);
        if (question) {
            if (!shot.empty()) Shoot(web, question, shot + "_question");
            m_lastQuestion = BrowserProcess::DialogText(question);
            BrowserProcess::PressButton(question, answer);
            if (answer != IDYES) {
                ASSERT_TRUE(WaitFor([&] { return !::IsWindow(question); }));
                BrowserProcess::PressButton(dialog, IDCANCEL);
            }
        }
        ASSERT_TRUE(WaitFor([&] { return !::IsWindow(dialog); })) << "the save dialog stays";
    }

    static void Shoot(BrowserProcess& web, HWND window, const std::string& name) {
        int width = 0, height = 0;
        const auto pixels = web.Pixels(window, width, height);
        lktest::SaveShot(name, pixels, width, height);
    }

    std::string HandOff() const { return ReadText(m_dir / "Extensions\\SiteFolio\\SavetoSitefolio"); }

    static constexpr int kFileNameCombo = 0x47C;
    static constexpr int kPlaceButton = 0x5DC;
    static constexpr char kFolderServerKey[] = "CLSID\\{7A2B3C4D-5E6F-11CF-9B8C-00A0C9E2F3A4}\\LocalServer32";

    lktest::LoopbackHttpServer m_server{[](const std::string& request) {
        // A page without a title is titled by its URL.
        if (lktest::LoopbackHttpServer::Target(request).find("untitled") != std::string::npos)
            return lktest::LoopbackHttpServer::Page("<html><body>no title</body></html>");
        return lktest::LoopbackHttpServer::Page(
            "<html><head><title>Folio Page</title></head><body>kept</body></html>");
    }};
    lktest::TempDir m_dir;
    std::string m_folio = m_dir / "Folio";
    std::string m_url;
    std::string m_lastQuestion;
    bool m_lastHadPlace = false;
};

TEST_F(SiteFolio, SaveIntoTheFolderAddsOneLineAndTheFileOpensAgain) {
    BrowserRegistry::SetString(kGeneral, "SitefolioPath", m_folio);
    UpdateListener listener;
    BrowserProcess web;
    StartOnPage(web);

    // Any letter case of the folder counts as inside it.
    const std::string saved = m_dir / "FOLIO\\saved.Web";
    SaveAs(web, saved, IDYES, "save_as_new", true);
    EXPECT_FALSE(m_lastHadPlace) << "a place although the folder's class has no program";
    ASSERT_TRUE(WaitFor([&] { return !HandOff().empty(); })) << "no hand-off line";
    const std::string expectedLine =
        saved + "\t" + m_url + "\t127.0.0.1\tFolio Page\t" + std::string(kClassId) + "\r\n";
    EXPECT_EQ(HandOff(), expectedLine);
    EXPECT_TRUE(WaitFor([&] { return listener.Count() == 1; })) << listener.Count();

    // Saving over the file asks first; a refusal keeps it and says nothing to the folder.
    SaveAs(web, saved, IDNO, "save_as_existing", true);
    EXPECT_FALSE(m_lastQuestion.empty()) << "no overwrite question";
    EXPECT_EQ(HandOff(), expectedLine);
    m_lastQuestion.clear();
    SaveAs(web, saved, IDYES);
    EXPECT_FALSE(m_lastQuestion.empty()) << "no overwrite question";
    ASSERT_TRUE(WaitFor([&] { return HandOff() == expectedLine + expectedLine; })) << HandOff();

    // Beside the folder, also in one whose name merely begins with the folder's: nothing.
    ASSERT_TRUE(::CreateDirectoryA((m_folio + "Old").c_str(), nullptr));
    SaveAs(web, m_folio + "Old\\other.Web");
    SaveAs(web, m_dir / "elsewhere.Web");
    ASSERT_TRUE(WaitFor([&] { return FileExists(m_dir / "elsewhere.Web"); }));
    EXPECT_TRUE(FileExists(m_folio + "Old\\other.Web"));
    EXPECT_EQ(HandOff(), expectedLine + expectedLine);
    EXPECT_EQ(listener.Count(), 2);
    EXPECT_TRUE(web.Close());

    const auto fields = Split(Split(HandOff(), "\r\n").front(), "\t");
    EXPECT_EQ(fields.size(), 5u);

    // Another reader of compound files finds the page record in the saved file.
    const std::string answer = m_dir / "olefile.txt";
    ASSERT_TRUE(lktest::StartDetached("/usr/bin/python3 " + std::string(LK_PEER_DIR) + "/read_compound.py " +
                                      UnixPath(saved) + " " + UnixPath(answer)));
    ASSERT_TRUE(WaitFor([&] { return FileExists(answer); }, 30000)) << "the reader gave no answer";
    const auto lines = Split(ReadText(answer), "\n");
    ASSERT_GE(lines.size(), 2u);
    const std::string record = std::string("\xFF\xFF\xFF\xFF\0\0\0\0\0\0\0\0", 12) + Counted(m_url) +
                               Counted("127.0.0.1") + Counted("Folio Page") + Counted(m_url);
    EXPECT_EQ(lines[1], Hex(record));

    // Opening the saved file shows the page again.
    BrowserProcess again;
    ASSERT_TRUE(again.Start("/File \"" + saved + "\""));
    ASSERT_TRUE(again.MainWindow());
    HWND combo = again.FindChild("ComboBox");
    ASSERT_TRUE(combo);
    EXPECT_TRUE(WaitFor([&] { return WindowText(combo) == m_url; })) << WindowText(combo);
    EXPECT_TRUE(
        WaitFor([&] { return WindowText(again.MainWindow()).find(kShownTitle) != std::string::npos; }));
    EXPECT_TRUE(again.Close());
}

TEST_F(SiteFolio, TabsAndLineBreaksInAFieldBecomeBlanks) {
    // A saved page's URL may carry a tab; without a title the URL is its title too.
    BrowserRegistry::SetString(kGeneral, "SitefolioPath", m_folio);
    const std::string url = m_server.Url("/untitled\tpage.htm");
    std::string record =
        std::string("\xFF\xFF\xFF\xFF\0\0\0\0\0\0\0\0", 12) + Counted(url) + Counted("") + Counted("");
    const std::string source = m_dir / "tabbed.Web";
    lktest::WriteFileBytes(source, std::vector<std::uint8_t>(record.begin(), record.end()));
    BrowserProcess web;
    ASSERT_TRUE(web.Start("/File \"" + source + "\""));
    ASSERT_TRUE(web.MainWindow());
    ASSERT_TRUE(WaitFor([&] { return WindowText(web.MainWindow()).find("untitled") != std::string::npos; }))
        << WindowText(web.MainWindow());
    SaveAs(web, m_folio + "\\tabbed.Web");
    ASSERT_TRUE(WaitFor([&] { return !HandOff().empty(); }));
    EXPECT_TRUE(web.Close());
    const auto lines = Split(HandOff(), "\r\n");
    ASSERT_EQ(lines.size(), 2u) << HandOff();  // one line and the empty rest after its end
    const auto fields = Split(lines[0], "\t");
    ASSERT_EQ(fields.size(), 5u) << lines[0];
    std::string blanked = url;
    blanked[blanked.find('\t')] = ' ';
    EXPECT_EQ(fields[1], blanked);
    EXPECT_EQ(fields[3], blanked);
}

TEST_F(SiteFolio, WithoutAFolderSettingNoSaveIsAnnounced) {
    BrowserRegistry::SetString(kGeneral, "SitefolioPath", "");
    RegisterFolderProgram();
    UpdateListener listener;
    BrowserProcess web;
    StartOnPage(web);
    SaveAs(web, m_folio + "\\saved.Web");
    EXPECT_FALSE(m_lastHadPlace) << "a place without a folder";
    ASSERT_TRUE(WaitFor([&] { return FileExists(m_folio + "\\saved.Web"); }));
    EXPECT_TRUE(web.Close());
    EXPECT_FALSE(FileExists(m_dir / "Extensions\\SiteFolio\\SavetoSitefolio"));
    EXPECT_EQ(listener.Count(), 0);
}

TEST_F(SiteFolio, SaveAsOffersTheFolderAndReportsAPathChosenThere) {
    BrowserRegistry::SetString(kGeneral, "SitefolioPath", m_folio);
    RegisterFolderProgram();
    lktest::WriteFileBytes(m_folio + "\\already here.Web", {'x'});
    UpdateListener listener;
    BrowserProcess web;
    StartOnPage(web);

    PickFromMenu(web, 'f', 'a');  // File, Save As
    HWND dialog = web.WaitForDialog();
    ASSERT_TRUE(dialog) << "no save dialog";
    HWND place = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (place = PlaceButton(dialog)) != nullptr; }))
        << "no place in the dialog";
    EXPECT_EQ(WindowText(place), "SiteFolio");
    EXPECT_TRUE(::IsWindowVisible(place));

    // The place moves the dialog to the folder and keeps the name typed so far.
    HWND edit = FileNameEdit(dialog);
    ASSERT_TRUE(edit);
    ::SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("by place.Web"));
    web.Send(WM_COMMAND, MAKEWPARAM(kPlaceButton, BN_CLICKED), reinterpret_cast<LPARAM>(place),
             ::GetParent(place));
    ASSERT_TRUE(::IsWindow(dialog)) << "the place ended the dialog";
    EXPECT_EQ(WindowText(edit), "by place.Web");
    Shoot(web, dialog, "save_as_place_folder");

    // A bare name now lands in the folder; the dialog reports the path, the save adds its line.
    BrowserProcess::PressButton(dialog, IDOK);
    ASSERT_TRUE(WaitFor([&] { return !::IsWindow(dialog); })) << "the save dialog stays";
    const std::string saved = m_folio + "\\by place.Web";
    ASSERT_TRUE(WaitFor([&] { return FileExists(saved); })) << "not saved in the folder";
    const std::string pathLine = saved + "\r\n";
    const std::string pageLine =
        saved + "\t" + m_url + "\t127.0.0.1\tFolio Page\t" + std::string(kClassId) + "\r\n";
    ASSERT_TRUE(WaitFor([&] { return HandOff() == pathLine + pageLine; })) << HandOff();
    EXPECT_TRUE(WaitFor([&] { return listener.Count() == 2; })) << listener.Count();

    // A path outside the folder is not reported, though the place is offered.
    SaveAs(web, m_dir / "outside.Web");
    EXPECT_TRUE(m_lastHadPlace);
    ASSERT_TRUE(WaitFor([&] { return FileExists(m_dir / "outside.Web"); }));
    EXPECT_EQ(HandOff(), pathLine + pageLine);
    EXPECT_TRUE(web.Close());
}

}  // namespace
