// Pages shown by the real web.exe: what Select All and Copy put on the clipboard, where a click
// on a link leads, and the colours a page asks for.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <commctrl.h>
#include <ole2.h>
#include <shlobj.h>

#include "browser_process.h"
#include "loopback_http_server.h"
#include "temp_dir.h"

namespace {

using lktest::BrowserProcess;
using lktest::BrowserRegistry;
using lktest::LoopbackHttpServer;
using lktest::WaitFor;

constexpr UINT kCmdCopy = 57634, kCmdSelectAll = 57642, kCmdFind = 57636, kCmdFindNext = 32794;
constexpr int kFindTextField = 0x480;  // the find dialog's edit field
constexpr int kPageViewId = 0xE900;
constexpr UINT kCmdPrintPreview = 57608, kCmdStop = 57712, kCmdPrevious = 57699;
constexpr int kPreviewNext = 3, kPreviewClose = 4;  // the preview window's buttons

std::string ClipboardText() {
    std::string text;
    if (!::OpenClipboard(nullptr)) return text;
    if (HANDLE data = ::GetClipboardData(CF_TEXT)) {
        if (const char* bytes = static_cast<const char*>(::GlobalLock(data))) {
            text = bytes;
            ::GlobalUnlock(data);
        }
    }
    ::CloseClipboard();
    return text;
}

void ClearClipboard() {
    if (!::OpenClipboard(nullptr)) return;
    ::EmptyClipboard();
    ::CloseClipboard();
}

void WritePage(const std::string& path, const std::string& html) {
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    ::WriteFile(file, html.data(), static_cast<DWORD>(html.size()), &written, nullptr);
    ::CloseHandle(file);
}

class RenderPage : public ::testing::Test {
protected:
    void Open(const std::string& html, const std::string& name = "page.html") {
        WritePage(m_dir / name, html);
        BrowserRegistry::SetInt(BrowserRegistry::AppPath() + "\\Settings", "Starting Method", 2);
        ASSERT_TRUE(m_web.Start("\"" + (m_dir / name) + "\""));
        ASSERT_TRUE(m_web.MainWindow());
        m_view = ::GetDlgItem(m_web.MainWindow(), kPageViewId);
        ASSERT_TRUE(m_view);
    }
    // A command that opens no dialog, sent: it is done when the call returns. A posted one
    // would wait behind whatever else is queued, and a copy still queued when the test moves on
    // would put an old selection on the clipboard later.
    void Command(UINT id) { m_web.Send(WM_COMMAND, MAKEWPARAM(id, 0)); }
    // Select All and Copy, repeated until the page has arrived and something was copied.
    std::string CopyAll() {
        std::string text;
        WaitFor([&] {
            Command(kCmdSelectAll);
            Command(kCmdCopy);
            text = ClipboardText();
            return !text.empty();
        });
        return text;
    }
    // Asks the Find dialog for the text; the dialog closes before the search runs.
    void FindWithDialog(const std::string& text) {
        m_web.PostCommand(kCmdFind);
        HWND dialog = m_web.WaitForDialog("Find");
        ASSERT_TRUE(dialog);
        ::SendMessageA(::GetDlgItem(dialog, kFindTextField), WM_SETTEXT, 0,
                       reinterpret_cast<LPARAM>(text.c_str()));
        BrowserProcess::PressButton(dialog, IDOK);
        ASSERT_TRUE(WaitFor([&] { return !::IsWindow(dialog); }));
    }
    std::string CopySelection() {
        std::string text;
        WaitFor([&] {
            Command(kCmdCopy);
            text = ClipboardText();
            return !text.empty();
        });
        return text;
    }
    void Click(int x, int y) {
        const LPARAM at = MAKELPARAM(x, y);
        m_web.Send(WM_MOUSEMOVE, 0, at, m_view);
        m_web.Send(WM_LBUTTONDOWN, MK_LBUTTON, at, m_view);
        m_web.Send(WM_LBUTTONUP, 0, at, m_view);
    }

    lktest::TempDir m_dir;
    BrowserProcess m_web;
    HWND m_view = nullptr;
};

TEST_F(RenderPage, SelectAllAndCopyGiveThePageText) {
    ClearClipboard();
    Open("<TITLE>T</TITLE>a &lt;b&gt; &copy<P>c");
    EXPECT_EQ(CopyAll(), "a <b> \xA9\r\nc");
    m_web.Close();
}

// The clipboard holds the browser's data source; what it offers must outlive the browser.
TEST_F(RenderPage, CopiedTextStaysOnTheClipboardAfterTheBrowserCloses) {
    ClearClipboard();
    Open("kept <B>after</B> closing");
    EXPECT_EQ(CopyAll(), "kept after closing");
    ASSERT_TRUE(m_web.Close());
    // The system takes the flushed data over from the ended program in its own time.
    EXPECT_TRUE(lktest::WaitFor([&] { return ClipboardText() == "kept after closing"; }, 10000))
        << ClipboardText();
}

// A drop target of this process that keeps what a drop brings: the plain text, and the
// contents of the file that the drop-file format names.
class RecordingDropTarget final : public IDropTarget {
public:
    bool dropped = false;
    std::string text, fileText;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid != IID_IUnknown && iid != IID_IDropTarget) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = this;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override {
        *effect = DROPEFFECT_COPY;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
        *effect = DROPEFFECT_COPY;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
        FORMATETC format{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium{};
        if (SUCCEEDED(data->GetData(&format, &medium))) {
            text = static_cast<const char*>(::GlobalLock(medium.hGlobal));
            ::GlobalUnlock(medium.hGlobal);
            ::ReleaseStgMedium(&medium);
        }
        format.cfFormat = CF_HDROP;
        if (SUCCEEDED(data->GetData(&format, &medium))) {
            const auto* block = static_cast<const char*>(::GlobalLock(medium.hGlobal));
            const auto* header = reinterpret_cast<const DROPFILES*>(block);
            std::ifstream file(block + header->pFiles, std::ios::binary);
            std::ostringstream contents;
            contents << file.rdbuf();
            fileText = contents.str();
            ::GlobalUnlock(medium.hGlobal);
            ::ReleaseStgMedium(&medium);
        }
        dropped = true;
        *effect = DROPEFFECT_COPY;
        return S_OK;
    }
};

void MouseTo(POINT at, DWORD buttons = 0) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = at.x * 65535 / (::GetSystemMetrics(SM_CXSCREEN) - 1);
    input.mi.dy = at.y * 65535 / (::GetSystemMetrics(SM_CYSCREEN) - 1);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | buttons;
    ::SendInput(1, &input, sizeof input);
}

// Serves this thread's messages for a while: the drag loop calls the drop target from web.exe.
bool PumpUntil(const std::function<bool()>& condition, int timeoutMs) {
    return WaitFor(
        [&] {
            MSG message;
            while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&message);
            return condition();
        },
        timeoutMs);
}

TEST_F(RenderPage, DraggedSelectionDropsAsTextAndAsAFile) {
    ASSERT_TRUE(SUCCEEDED(::OleInitialize(nullptr)));
    HWND window = ::CreateWindowExA(WS_EX_TOPMOST, "STATIC", "drop here", WS_POPUP | WS_VISIBLE | WS_BORDER,
                                    960, 200, 280, 280, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    RecordingDropTarget target;
    ASSERT_EQ(::RegisterDragDrop(window, &target), S_OK);

    ClearClipboard();
    Open("dragged <B>words</B> here");
    ASSERT_EQ(CopyAll(), "dragged words here");
    m_web.Send(WM_NULL);
    // The press lands on the selected first word; the drag leaves the system's drag rectangle
    // and ends over the target.
    POINT start{24, 12};
    ::ClientToScreen(m_view, &start);
    MouseTo(start);
    PumpUntil([] { return false; }, 200);
    MouseTo(start, MOUSEEVENTF_LEFTDOWN);
    PumpUntil([] { return false; }, 200);
    for (int step = 1; step <= 10; ++step) {
        MouseTo(POINT{start.x + (1100 - start.x) * step / 10, start.y + (340 - start.y) * step / 10});
        PumpUntil([] { return false; }, 100);
    }
    MouseTo(POINT{1100, 340}, MOUSEEVENTF_LEFTUP);
    EXPECT_TRUE(PumpUntil([&] { return target.dropped; }, 10000));
    EXPECT_EQ(target.text, "dragged words here");
    EXPECT_EQ(target.fileText, "dragged words here");

    // The drag loop still releases the target, a call into this thread, so the browser is
    // closed (its save question answered) while this thread serves its messages.
    ::PostMessageA(m_web.MainWindow(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(PumpUntil(
        [&] {
            if (HWND question = m_web.FindDialog()) BrowserProcess::PressButton(question, IDNO);
            return m_web.WaitForExit(0).has_value();
        },
        15000));
    ::RevokeDragDrop(window);
    ::DestroyWindow(window);
    ::OleUninitialize();
}

TEST_F(RenderPage, SelectAllAndCopyGiveAPlainTextPageAsItStands) {
    ClearClipboard();
    LoopbackHttpServer server([](const std::string&) {
        return LoopbackHttpServer::Reply("200 OK", "Content-Type: text/plain\r\n",
                                         "<b>x</b> &amp;\nnext line\n\nafter one blank line"
                                         "\r\n\r\n\r\nafter two");
    });
    BrowserRegistry::SetInt(BrowserRegistry::AppPath() + "\\Settings", "Starting Method", 2);
    ASSERT_TRUE(m_web.Start(server.Url("/notes.txt")));
    ASSERT_TRUE(m_web.MainWindow());
    // The last line has no line end: it is shown once the reply has ended, not before.
    ASSERT_TRUE(WaitFor([&] { return m_web.StatusText() == " "; })) << m_web.StatusText();
    EXPECT_EQ(CopyAll(), "<b>x</b> &amp;\r\nnext line\r\n\r\nafter one blank line\r\n\r\n\r\nafter two");
    m_web.Close();
}

TEST_F(RenderPage, FindSelectsEachMatchInTurnAndSaysWhenThereIsNone) {
    ClearClipboard();
    Open("alpha Beta gamma<P>two <B>words</B> BETA end");
    ASSERT_FALSE(CopyAll().empty());
    ClearClipboard();
    FindWithDialog("beta");
    EXPECT_EQ(CopySelection(), "Beta");
    ClearClipboard();
    Command(kCmdFindNext);
    EXPECT_EQ(CopySelection(), "BETA");
    ClearClipboard();
    FindWithDialog("two words");  // across two items
    EXPECT_EQ(CopySelection(), "two words");

    FindWithDialog("missing");
    HWND box = m_web.WaitForDialog();
    ASSERT_TRUE(box);
    EXPECT_NE(BrowserProcess::DialogText(box).find("missing"), std::string::npos);
    BrowserProcess::PressButton(box, IDOK);
    m_web.Close();
}

TEST_F(RenderPage, ANarrowerWindowLaysThePageOutAgain) {
    ClearClipboard();
    Open("one two three four five six seven eight nine ten");
    ASSERT_EQ(CopyAll(), "one two three four five six seven eight nine ten");
    RECT frame{};
    ::GetWindowRect(m_web.MainWindow(), &frame);
    ::SetWindowPos(m_web.MainWindow(), nullptr, 0, 0, 200, frame.bottom - frame.top,
                   SWP_NOMOVE | SWP_NOZORDER);
    // The words wrap now: each wrap reads as a line break.
    std::string text;
    EXPECT_TRUE(WaitFor([&] {
        ClearClipboard();
        text = CopyAll();
        return text.find("\r\n") != std::string::npos;
    })) << text;
    std::string joined;
    for (const char c : text)
        if (c != '\r') joined += c == '\n' ? ' ' : c;
    EXPECT_EQ(joined, "one two three four five six seven eight nine ten");
    m_web.Close();
}

TEST_F(RenderPage, ALongPagePrintsOnSeveralSheets) {
    std::string page = "<TITLE>Long</TITLE><H1>Long page</H1>";
    for (int i = 0; i < 300; ++i) page += "Line " + std::to_string(i) + "<BR>";
    ClearClipboard();
    Open(page);
    ASSERT_FALSE(CopyAll().empty());
    m_web.PostCommand(kCmdPrintPreview);
    HWND preview = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        for (HWND window : m_web.TopWindows())
            if (lktest::WindowText(window) == "Print Preview") preview = window;
        return preview != nullptr;
    }));
    EXPECT_TRUE(WaitFor([&] { return ::IsWindowEnabled(::GetDlgItem(preview, kPreviewNext)) != FALSE; }));
    BrowserProcess::PressButton(preview, kPreviewClose);
    EXPECT_TRUE(WaitFor([&] { return !::IsWindow(preview); }));
    m_web.Close();
}

TEST_F(RenderPage, AClickOnALinkOpensItsPage) {
    WritePage(m_dir / "next.html", "<TITLE>Next</TITLE>second page");
    ClearClipboard();
    Open("<H1><A HREF=\"next.html\">NEXT LINK</A></H1>");
    ASSERT_EQ(CopyAll(), "NEXT LINK");
    ClearClipboard();
    // The heading starts at the margin, 16 pixels in, after a paragraph space of 16 pixels.
    EXPECT_TRUE(WaitFor([&] {
        Click(30, 36);
        return CopyAll() == "second page";
    })) << lktest::WindowText(m_web.FindChild("Edit"));
    m_web.Close();
}

TEST_F(RenderPage, TheStatusBarShowsTheLinkUnderThePointer) {
    ClearClipboard();
    Open("<H1><A HREF=\"target.html\">HOVER</A></H1>");
    ASSERT_EQ(CopyAll(), "HOVER");
    Click(300, 300);  // the highlight of Select All goes; links are where the last paint put them
    const auto pointAt = [&](int x, int y) {
        POINT at{x, y};
        ::ClientToScreen(m_view, &at);
        ::SetCursorPos(at.x, at.y);
        m_web.Send(WM_SETCURSOR, reinterpret_cast<WPARAM>(m_view), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE),
                   m_view);
    };
    EXPECT_TRUE(WaitFor([&] {
        pointAt(30, 36);
        return m_web.StatusText() == "target.html";
    })) << m_web.StatusText();
    EXPECT_TRUE(WaitFor([&] {
        pointAt(300, 300);
        return m_web.StatusText() != "target.html";
    }));
    m_web.Close();
}

// Pages past the tables' sizes, or ending inside a construct, still complete: the page's
// transfer stops counting as running, so Stop greys out, and the text before the end is shown.
TEST(RenderPages, PagesBeyondTheTablesOrCutShortComplete) {
    constexpr int kCompletionWaitMs = 60000;
    // Six browsers come and go; each would otherwise take 4 s to close.
    lktest::StartProgramsWithoutWindowManager();
    std::string links, lists, controls;
    for (int i = 0; i < 5000; ++i) links += "<A HREF=\"l" + std::to_string(i) + ".html\">x</A> ";
    for (int i = 0; i < 40; ++i) lists += "<UL><LI>level";
    for (int i = 0; i < 40; ++i) lists += "</UL>";
    for (int i = 0; i < 5000; ++i) controls += "<INPUT NAME=f" + std::to_string(i) + ">";
    const struct {
        std::string name, html, starts;
    } pages[] = {
        {"links", "first " + links + "last", "first x x"},
        {"lists", "first " + lists + "last", "first \r\nlevel"},
        {"controls", "first <FORM>" + controls + "</FORM> last", "first"},
        {"unclosed tag", "first <A HREF=\"x.html", "first"},
        {"unclosed comment", "first <!-- never closed", "first"},
        {"unclosed title", "first <TITLE>never closed", "first"},
    };
    lktest::TempDir dir;
    for (const auto& page : pages) {
        SCOPED_TRACE(page.name);
        WritePage(dir / "page.html", page.html);
        BrowserRegistry::SetInt(BrowserRegistry::AppPath() + "\\Settings", "Starting Method", 2);
        ClearClipboard();
        BrowserProcess web;
        ASSERT_TRUE(web.Start("\"" + (dir / "page.html") + "\""));
        ASSERT_TRUE(web.MainWindow());
        HWND toolbar = web.FindChild(TOOLBARCLASSNAMEA);
        ASSERT_TRUE(toolbar);
        std::string text;
        // Five thousand windows take a while under Wine when the machine is busy: the wait is
        // for completion, not a measure of speed. The page is copied only once Stop is greyed
        // out, and by sent commands: a copy of the whole page, posted again every few
        // milliseconds while the page still arrives, would pile up behind it and hold it back.
        EXPECT_TRUE(WaitFor(
            [&] {
                if (web.Send(TB_ISBUTTONENABLED, kCmdStop, 0, toolbar) != 0) return false;
                web.Send(WM_COMMAND, MAKEWPARAM(kCmdSelectAll, 0));
                web.Send(WM_COMMAND, MAKEWPARAM(kCmdCopy, 0));
                text = ClipboardText();
                return text.rfind(page.starts, 0) == 0;
            },
            kCompletionWaitMs))
            << text.substr(0, 40);
        web.Close();
    }
}

TEST_F(RenderPage, AFollowedLinkShowsInTheVisitedColourOnReturn) {
    WritePage(m_dir / "next.html", "<TITLE>Next</TITLE>second page");
    ClearClipboard();
    Open("<BODY LINK=\"#0000ff\" VLINK=\"#ff0000\"><H1><A HREF=\"next.html\">MMMMMMMM</A></H1>");
    ASSERT_EQ(CopyAll(), "MMMMMMMM");
    const auto count = [&](std::uint32_t colour) {
        int width = 0, height = 0, found = 0;
        for (const auto pixel : m_web.Pixels(m_view, width, height)) found += pixel == colour;
        return found;
    };
    // A click away from the text takes the highlight of Select All away; the copy's last Select
    // All may still be queued behind it, so the click is repeated until the link shows.
    EXPECT_TRUE(WaitFor([&] {
        Click(300, 300);
        return count(0x0000FF) > 100;
    })) << "a new link";
    EXPECT_EQ(count(0xFF0000), 0);
    ClearClipboard();
    ASSERT_TRUE(WaitFor([&] {
        Click(30, 36);
        return CopyAll() == "second page";
    }));
    m_web.PostCommand(kCmdPrevious);
    ClearClipboard();
    ASSERT_TRUE(WaitFor([&] { return CopyAll() == "MMMMMMMM"; }));
    EXPECT_TRUE(WaitFor([&] {
        Click(300, 300);
        return count(0xFF0000) > 100;
    })) << "a visited link";
    m_web.Close();
}

// The visited list, written in its file format before the browser starts, names one page; a link
// takes the visited colour when it names that page: its host is compared without regard to case,
// its path with it.
TEST(RenderVisited, ALinkTakesTheVisitedColourOnlyForTheListedPage) {
    const struct {
        const char* link;
        bool visited;
    } cases[] = {
        {"http://host.example/Page.html", true},
        {"http://HOST.EXAMPLE/Page.html", true},
        {"http://host.example/page.html", false},
    };
    lktest::TempDir dir;
    BrowserRegistry::SetString(BrowserRegistry::ProductPath() + "\\General", "ExtensionPath", dir.Path());
    BrowserRegistry::SetInt(BrowserRegistry::AppPath() + "\\Settings", "Starting Method", 2);
    ASSERT_TRUE(::CreateDirectoryA((dir / "Web").c_str(), nullptr));
    std::string list = std::string("Wavefarer Web Visited URL List\r\n") + '\0';
    list += std::string("http://host.example/Page.html") + '\0';
    const auto now = static_cast<std::uint32_t>(std::time(nullptr));
    for (int i = 0; i < 4; ++i) list += static_cast<char>((now >> (8 * i)) & 0xFF);
    WritePage(dir / "Web\\Visited URLs", list);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        WritePage(dir / "page.html", std::string("<BODY LINK=\"#0000ff\" VLINK=\"#ff0000\"><H1><A HREF=\"") +
                                         c.link + "\">MMMMMMMM</A></H1>");
        BrowserProcess web;
        ASSERT_TRUE(web.Start("\"" + (dir / "page.html") + "\""));
        ASSERT_TRUE(web.MainWindow());
        HWND view = ::GetDlgItem(web.MainWindow(), kPageViewId);
        ASSERT_TRUE(view);
        const auto count = [&](std::uint32_t colour) {
            int width = 0, height = 0, found = 0;
            for (const auto pixel : web.Pixels(view, width, height)) found += pixel == colour;
            return found;
        };
        const std::uint32_t shown = c.visited ? 0xFF0000 : 0x0000FF, other = c.visited ? 0x0000FF : 0xFF0000;
        EXPECT_TRUE(WaitFor([&] {
            web.Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 300), view);
            web.Send(WM_LBUTTONUP, 0, MAKELPARAM(300, 300), view);
            return count(shown) > 100;
        }));
        EXPECT_EQ(count(other), 0);
        web.Close();
    }
}

TEST_F(RenderPage, PaintsThePageInTheColoursOfItsBody) {
    Open("<BODY BGCOLOR=\"#00c000\" TEXT=\"#ff0000\"><H1>MMMMMMMM</H1>");
    ASSERT_FALSE(CopyAll().empty());
    ClearClipboard();
    int width = 0, height = 0;
    bool red = false, green = false;
    WaitFor([&] {
        Click(300, 300);  // away from the text: the selection of Select All goes
        const auto pixels = m_web.Pixels(m_view, width, height);
        int reds = 0, greens = 0;
        for (const auto pixel : pixels) {
            reds += pixel == 0xFF0000;
            greens += pixel == 0x00C000;
        }
        red = reds > 100;
        green = greens > static_cast<int>(pixels.size()) / 2;
        return red && green;
    });
    EXPECT_TRUE(green) << "background";
    EXPECT_TRUE(red) << "text";
    m_web.Close();
}

}  // namespace
