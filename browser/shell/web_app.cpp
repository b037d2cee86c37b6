/*
 * Describes the browser to its base class and brings it up. The constructor registers address
 * patterns, commands and the first tip; InitInstance then prepares the cache and type mappings,
 * adds the document template, opens the main window and goes to the starting page. Settings are
 * read from the profile throughout, so missing defaults are written before the parts that use them
 * are opened. A start in server mode stops before any window is made here.
 */
#include "web_app.h"

#include <algorithm>
#include <cctype>

#include "about_box.h"
#include "base_frame.h"
#include "core/path_names.h"
#include "forthcoming.h"
#include "net/ssl/ssl_windows.h"
#include "ping/icmp_library.h"
#include "net/transfer.h"
#include "ole_base_doc.h"
#include "ole_base_frame.h"
#include "registration.h"
#include "registry_key.h"
#include "resource_ids.h"
#include "toolbars/tool_bar_array.h"
#include "utilities.h"
#include "web_doc.h"
#include "web_view.h"

// A well-known site that still answers plain HTTP.
const char kHomePageHost[] = "http://info.cern.ch/";

namespace {

constexpr UINT kButtonImages[] = {
    ID_FILE_NEW,     ID_FILE_OPEN,      ID_FILE_SAVE,       ID_FILE_PRINT, ID_EDIT_COPY,
    ID_EDIT_FIND,    ID_EDIT_FIND_NEXT, ID_PAGE_PROPERTIES, ID_PREV_PANE,  ID_NEXT_PANE,
    ID_CONTEXT_HELP, ID_FILE_SEND_MAIL, ID_EDIT_SELECT_ALL, ID_VIEW_STOP,  ID_OPEN_DOWNLOAD_FOLDER,
    ID_VIEW_REFRESH,
};
constexpr UINT kMainBar[] = {
    ID_FILE_NEW,
    ID_FILE_OPEN,
    ID_FILE_SAVE,
    0,
    ID_FILE_PRINT,
    0,
    ID_EDIT_COPY,
    0,
    ID_EDIT_FIND,
    0,
    ID_OPEN_DOWNLOAD_FOLDER,
    0,
    ID_VIEW_REFRESH,
    0,
    ID_PREV_PANE,
    ID_NEXT_PANE,
    0,
    ID_VIEW_STOP,
    0,
    ID_CONTEXT_HELP,
};
constexpr UINT kAnimationFrames[] = {183, 183, 183, 183, 183, 183, 183, 183};
constexpr int kUrlBoxWidth = 18;
constexpr int kRecentFiles = 4;

// These numbers are stored in the profile, so renumbering them would change the meaning of choices
// already saved.
enum class StartingMethod { HomePage = 0, LastVisited = 1, Blank = 2, StartingUrl = 3 };

struct CacheDefault {
    const char* name;
    int value;
};
constexpr CacheDefault kCacheDefaults[] = {
    {"Cache Mode", 2},   {"Cache Size", 10},        {"Cache Expiry Time", 31},
    {"Cache Expiry", 1}, {"Cache Verification", 0},
};

// The parameter is unsigned because toupper is undefined for negative values, which a plain char
// can hold for letters outside ASCII.
std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

}  // namespace

CWebApp::CWebApp() {
    AddWildcard('*', 1, -1, {"a-z", "0-9", "-"});
    AddWildcard('$', 0, -1, {"0-9"});
    AddWildcard('#', 0, -1, {"a-z", "0-9", "$_-.+", "!*'(),", "%", ";:@&=", "~[]{}|\\^`"});
    AddCommand(IDS_VIEW_WEB_PAGE);
    AddFilter(0, "[<][URL:]http://*.*{.*}[:$][/#{/#}[?#]][>]", "*.*{.*}");
    AddFilter(0, "[<][URL:]https://*.*{.*}[:$][/#{/#}[?#]][>]", "*.*{.*}");
    AddFilter(1, "web.*{.*}[:$][/#{/#}[?#]][>]", "web.*{.*}");
    AddFilter(1, "www.*{.*}[:$][/#{/#}[?#]][>]", "www.*{.*}");
    AddFilter(2, "*.*{.*}[:$][/#{/#}[?#]][>]", "*.*{.*}");
    AddUrlType("http");
    AddUrlType("https");
    m_nFirstTipId = IDS_FIRST_TIP;
    m_bKeepViewsInPlace = 1;
    m_commands.On(ID_APP_ABOUT, this, &CWebApp::OnAppAbout);
}

void CWebApp::GetToolBarInfo(UINT& bitmapId, const UINT*& ids, int& count) {
    bitmapId = IDB_TOOLBAR;
    // The caller receives the table itself, not a copy. It has static storage, so the pointer
    // stays good and is not to be freed.
    ids = kButtonImages;
    count = static_cast<int>(std::size(kButtonImages));
}

void CWebApp::CreateControlBars() {
    AddToolBar(kMainBar, static_cast<int>(std::size(kMainBar)), static_cast<UINT>(IDS_MAIN_BAR), 0, nullptr);
    AddAniBar(kAnimationFrames, static_cast<int>(std::size(kAnimationFrames)),
              static_cast<UINT>(IDS_ANIMATION_BAR), 0, nullptr);
    AddComboBar(static_cast<UINT>(IDS_URL_LABEL), static_cast<UINT>(IDS_HISTORY_LIST), kUrlBoxWidth, 0,
                nullptr);
}

void CWebApp::RegisterServer(CDocTemplate* docTemplate, const std::string& verb) {
    CBaseApp::RegisterServer(docTemplate, verb);
    // An ordinary start ends here; without this test each one would set the starting method back
    // to the home page.
    if (!m_bRegisterSwitch) return;
    WriteProfileInt("Settings", "Starting Method", static_cast<int>(StartingMethod::HomePage));
    RegisterBrowserFileTypes();
    WriteTypeMappingDefaults();
}

void CWebApp::UnregisterServer(CDocTemplate* docTemplate) {
    CBaseApp::UnregisterServer(docTemplate);
    if (m_bUnregisterSwitch) UnregisterBrowserFileTypes();
}

void CWebApp::OnAppAbout() {
    CAboutBox about;
    about.DoModal();
}

bool CWebApp::InitInstance() {
    // The SSL random pool needs the company and product names, known only now.
    SslLoadSeed(GetAppKeyPath());
    InitVisitedUrlList();
    LoadIcmpLibrary();
    LoadTypeMappings();
    CRegistryKey general(HKEY_CURRENT_USER, static_cast<int>(RegistrySection::General));
    const std::string cacheFolder = JoinPath(general.GetString("ExtensionPath"), "Web\\Cache");
    // The folder has to exist before OpenDiskCache is given its path.
    CreateDirectoryPath(cacheFolder);
    // The value -1 stands for "not set". Cache Mode decides for the whole group: once it is
    // present, nothing is written. If it is missing but Cache Size holds 50, the 50 is kept and
    // the other missing values get their defaults.
    if (GetProfileInt("Settings", "Cache Mode", -1) == -1) {
        for (const auto& value : kCacheDefaults) {
            if (GetProfileInt("Settings", value.name, -1) == -1)
                WriteProfileInt("Settings", value.name, value.value);
        }
    }
    OpenDiskCache(cacheFolder);
    if (TypeMappingsNeedDefaults()) {
        WriteTypeMappingDefaults();
        // The first load ran before the defaults were written, so the mappings are read again to
        // bring them into memory.
        LoadTypeMappings();
    }
    Enable3dControls();
    LoadStdProfileSettings(kRecentFiles);

    auto* docTemplate = new CMultiDocTemplate(
        IDR_MAINFRAME, [] { return static_cast<CDocument*>(new CWebDoc); },
        [] { return static_cast<CFrameWnd*>(new CWebFrame); },
        [] { return static_cast<CView*>(new CWebView); });
    SetupServerTemplate(
        docTemplate, [] { return static_cast<CFrameWnd*>(new COleBaseFrame); },
        static_cast<UINT>(IDS_CONNECT_VERB));
    docTemplate->SetContainerInfo(IDR_INPLACE);
    // As a server the program waits for its client and shows no main window of its own. The
    // template has to be set up before this return, since it is what the server offers.
    if (m_bServerMode) return true;

    OnFileNew();
    if (!CheckMainWindow()) return false;
    CFrameWnd* frame = GetActiveFrame();

    if (general.GetInt("DirectorsCut") != 0) {
        // The Options item moves from the Setup menu to the View menu.
        HMENU bar = ::GetMenu(frame->m_hWnd);
        // Menu positions count from 0, so these are the fifth and third menus of the bar. A change
        // in the order of the menu resource has to be followed here.
        HMENU setup = ::GetSubMenu(bar, 4);
        HMENU view = ::GetSubMenu(bar, 2);
        char text[32] = {};
        // The item's text is fetched before the Setup menu leaves the bar, as the new entry reuses
        // it. If the item is not found the length is 0 and the menus stay as they are.
        if (setup && view && ::GetMenuStringA(setup, ID_SETUP_OPTIONS, text, sizeof text, MF_BYCOMMAND)) {
            ::RemoveMenu(bar, 4, MF_BYPOSITION);
            ::AppendMenuA(view, MF_STRING, ID_SETUP_OPTIONS, text);
            ::DrawMenuBar(frame->m_hWnd);
        }
    }
    ::RedrawWindow(frame->m_hWnd, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);

    auto* doc = dynamic_cast<CWebDoc*>(frame->GetActiveDocument());
    // The callbacks capture nothing and get the document back through the context pointer. It is a
    // plain pointer, so the document has to live as long as the combo box may call them.
    if (CUrlComboBar* combo = GetUrlComboBar(); combo && doc) {
        combo->SetCallbacks(
            [](void* context, const std::string& text) {
                return static_cast<CWebDoc*>(context)->OnUrlEntered(text);
            },
            [](void* context) { static_cast<CWebDoc*>(context)->OnUrlCancelled(); }, doc);
    }
    if (doc) doc->UpdateHistoryList("");
    GoToStartingPage();
    return true;
}

std::string CWebApp::StartingUrlText() const {
    // An argument on the command line goes before the saved choice. With no saved method the
    // default 0 means the home page; Blank or an unknown number gives an empty text, and
    // GoToStartingPage then leaves the page empty.
    if (!m_strArgument.empty()) return m_strArgument;
    switch (static_cast<StartingMethod>(GetProfileInt("Settings", "Starting Method", 0))) {
        case StartingMethod::HomePage: return kHomePageHost;
        case StartingMethod::LastVisited: return GetProfileString("History List", "LastWebURL");
        case StartingMethod::StartingUrl: return GetProfileString("Settings", "Starting URL");
        default: return {};
    }
}

void CWebApp::GoToStartingPage() {
    std::string text = StartingUrlText();
    // For a file argument the extension decides, in either case of letters: "page.htm" becomes a
    // file address and goes on below, while "notes.txt", or a name without a dot, is opened as a
    // document and ends here.
    if (!m_strArgument.empty() && m_bFileArgument) {
        const size_t dot = m_strArgument.rfind('.');
        const std::string extension =
            dot == std::string::npos ? std::string() : Upper(m_strArgument.substr(dot + 1));
        if (extension != "HTML" && extension != "HTM") {
            OpenDocumentFile(m_strArgument.c_str());
            return;
        }
        text = FileUrlFromPath(m_strArgument);
    }
    if (text.empty()) return;
    auto url = std::make_unique<CUrl>(text);
    // An address that cannot be parsed ends the start quietly, with the new empty document still
    // showing.
    if (!url->IsValid()) return;
    CFrameWnd* frame = GetActiveFrame();
    auto* doc = frame ? dynamic_cast<CWebDoc*>(frame->GetActiveDocument()) : nullptr;
    if (!doc) return;
    // The text is taken from the address before the next call, which hands its ownership to the
    // document and leaves url null.
    doc->SetUrlText(url->GetText());
    doc->Navigate(std::move(url), false, std::string(), false);
    doc->SetPageModified(1);
    doc->RefreshTitle();
}
