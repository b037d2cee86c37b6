// web.exe saving downloads from a loopback server: the silent name in the download folder, names
// from the server made safe, and the overwrite question with both of its answers.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "browser_process.h"
#include "loopback_http_server.h"

namespace {

using lktest::BrowserProcess;
using lktest::BrowserRegistry;
using lktest::LoopbackHttpServer;
using lktest::WaitFor;

const std::string kGeneral = BrowserRegistry::ProductPath() + "\\General";
const std::string kSettings = BrowserRegistry::AppPath() + "\\Settings";
constexpr int kTimeoutMs = 20000;
constexpr int kArchiveSize = 150000;

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ArchiveBytes() {
    std::string bytes(kArchiveSize, '\0');
    for (int i = 0; i < kArchiveSize; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

class DownloadSave : public ::testing::Test {
protected:
    void SetUp() override {
        BrowserRegistry::SetInt(kSettings, "Starting Method", 2);
        BrowserRegistry::SetInt(kSettings, "Wizard", 0);
        BrowserRegistry::SetInt(kGeneral, "TipOfTheDay", 0);
        // A first start writes the default settings, the download folder among them.
        BrowserProcess first;
        ASSERT_TRUE(first.Start());
        ASSERT_TRUE(first.MainWindow());
        EXPECT_TRUE(first.Close());
        const auto folder = BrowserRegistry::GetString(kGeneral, "DownloadPath");
        ASSERT_TRUE(folder && !folder->empty());
        m_folder = *folder;
        ::CreateDirectoryA(m_folder.c_str(), nullptr);
        BrowserRegistry::SetInt(kSettings, "Confirm Filename", 0);
        // Program files would be checked, and the library has no engine: its box would wait.
        BrowserRegistry::SetInt(kGeneral, "ScanFiles", 0);
    }
    std::string InFolder(const std::string& name) const { return m_folder + "\\" + name; }

    std::string m_folder;
    LoopbackHttpServer m_server{[](const std::string&) {
        return LoopbackHttpServer::Reply("200 OK", "Content-Type: application/octet-stream\r\n",
                                         ArchiveBytes());
    }};
};

TEST_F(DownloadSave, SilentSaveArrivesWholeInTheDownloadFolder) {
    BrowserProcess web;
    ASSERT_TRUE(web.Start(m_server.Url("/x.zip")));
    ASSERT_TRUE(web.MainWindow());
    const std::string path = InFolder("x.zip");
    EXPECT_TRUE(WaitFor([&] { return ReadBytes(path) == ArchiveBytes(); }, kTimeoutMs))
        << ReadBytes(path).size();
    EXPECT_FALSE(web.FindDialog("Save To Disk"));
    EXPECT_TRUE(web.Close());
}

TEST_F(DownloadSave, TrailingDotsOfAServerNameAreDropped) {
    BrowserProcess web;
    ASSERT_TRUE(web.Start(m_server.Url("/x.exe.")));
    ASSERT_TRUE(web.MainWindow());
    EXPECT_TRUE(WaitFor([&] { return ReadBytes(InFolder("x.exe")) == ArchiveBytes(); }, kTimeoutMs));
    EXPECT_TRUE(web.Close());
}

TEST_F(DownloadSave, DeviceNameIsSavedAsAnOrdinaryFile) {
    BrowserProcess web;
    ASSERT_TRUE(web.Start(m_server.Url("/nul.zip")));
    ASSERT_TRUE(web.MainWindow());
    EXPECT_TRUE(WaitFor([&] { return ReadBytes(InFolder("_nul.zip")) == ArchiveBytes(); }, kTimeoutMs));
    EXPECT_TRUE(web.Close());
}

// The question is up while the rest of the reply arrives: all of it still reaches the file, in order.
TEST_F(DownloadSave, OverwriteQuestionYesReplacesTheFile) {
    BrowserRegistry::SetInt(kGeneral, "ConfirmFileOverwrite", 1);
    const std::string path = InFolder("x.zip");
    WriteBytes(path, "older");
    BrowserProcess web;
    ASSERT_TRUE(web.Start(m_server.Url("/x.zip")));
    ASSERT_TRUE(web.MainWindow());
    HWND question = web.WaitForDialog("Save To Disk", kTimeoutMs);
    ASSERT_TRUE(question);
    EXPECT_NE(BrowserProcess::DialogText(question).find(path), std::string::npos)
        << BrowserProcess::DialogText(question);
    // The question is a message box, not the file dialog: it has Yes and No.
    ASSERT_TRUE(::GetDlgItem(question, IDYES));
    BrowserProcess::PressButton(question, IDYES);
    EXPECT_TRUE(WaitFor([&] { return ReadBytes(path) == ArchiveBytes(); }, kTimeoutMs))
        << ReadBytes(path).size() << " " << web.StatusText() << " "
        << (web.FindDialog() ? lktest::WindowText(web.FindDialog()) : "");
    EXPECT_TRUE(web.Close());
}

TEST_F(DownloadSave, OverwriteQuestionNoOpensTheDialogAndCancelKeepsTheOldFile) {
    BrowserRegistry::SetInt(kGeneral, "ConfirmFileOverwrite", 1);
    const std::string path = InFolder("x.zip");
    WriteBytes(path, "older");
    BrowserProcess web;
    ASSERT_TRUE(web.Start(m_server.Url("/x.zip")));
    ASSERT_TRUE(web.MainWindow());
    HWND question = web.WaitForDialog("Save To Disk", kTimeoutMs);
    ASSERT_TRUE(question && ::GetDlgItem(question, IDNO));
    BrowserProcess::PressButton(question, IDNO);
    HWND dialog = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] {
            dialog = web.FindDialog("Save To Disk");
            return dialog && dialog != question && !::GetDlgItem(dialog, IDNO);
        },
        kTimeoutMs));
    BrowserProcess::PressButton(dialog, IDCANCEL);
    EXPECT_TRUE(WaitFor([&] { return !web.FindDialog("Save To Disk"); }, kTimeoutMs));
    EXPECT_EQ(ReadBytes(path), "older");
    EXPECT_TRUE(web.Close());
}

// The page-source commands ask through the same file dialogs as a download: their file-type list
// becomes a proper filter, with the all-files entry after it.
TEST_F(DownloadSave, PageSourceDialogsOfferHtmlFiles) {
    constexpr UINT kOpenPageSource = 32815;
    BrowserProcess web;
    ASSERT_TRUE(web.Start());
    ASSERT_TRUE(web.MainWindow());
    web.PostCommand(kOpenPageSource);
    HWND dialog = web.WaitForDialog("Open Page Source", kTimeoutMs);
    ASSERT_TRUE(dialog);
    std::vector<std::string> boxes;
    ASSERT_TRUE(WaitFor(
        [&] {
            boxes.clear();
            for (int n = 0; HWND box = web.FindChild("ComboBox", n, dialog); ++n)
                boxes.push_back(lktest::WindowText(box));
            return std::find(boxes.begin(), boxes.end(), "HTML source (*.htm;*.html)") != boxes.end();
        },
        kTimeoutMs))
        << ::testing::PrintToString(boxes);
    BrowserProcess::PressButton(dialog, IDCANCEL);
    EXPECT_TRUE(WaitFor([&] { return !web.FindDialog("Open Page Source"); }, kTimeoutMs));
    EXPECT_TRUE(web.Close());
}

}  // namespace
