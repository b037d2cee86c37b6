// The page commands of the browser window that the document carries out: Refresh, Page Source,
// Properties, the edit commands, the focus on the URL box, the bars, Ping Site, the download
// folder and the upgrade program. Each is bound with the rule that enables it.
#include <shellapi.h>

#include "image_cache.h"
#include "base_app.h"
#include "forthcoming.h"
#include "net/net_services.h"
#include "page_properties.h"
#include "registry_key.h"
#include "render/content_viewer.h"
#include "resource_ids.h"
#include "respack_ids.h"
#include "source/source_window.h"
#include "toolbars/tool_bar_array.h"
#include "utilities.h"
#include "web_doc.h"
#include "web_view.h"

namespace {
// Bare file names on purpose: FindKnownProgram puts a folder in front, and a name it cannot find
// is not run.
constexpr char kUpgradeProgram[] = "WaveUpgrade.exe";
constexpr char kFileManager[] = "winfile.exe";

// The URL box's own edit field, the one that takes the keyboard.
HWND UrlEdit() {
    // The edit field is looked up afresh at each call, so no handle goes stale when the bar is
    // rebuilt. A missing application, bar or combo window gives null.
    CBaseApp* app = GetBaseApp();
    CUrlComboBar* combo = app ? app->GetUrlComboBar() : nullptr;
    HWND box = combo ? combo->ComboWindow() : nullptr;
    // Searches direct children of the combo window only, which is where a standard combo box keeps
    // its edit field.
    return box ? ::FindWindowExA(box, nullptr, "Edit", nullptr) : nullptr;
}

bool UrlBoxFocused() {
    HWND edit = UrlEdit();
    // The null test matters: GetFocus returns null when no window of this thread has the focus,
    // and a missing edit field would then compare equal and count as focused.
    return edit && ::GetFocus() == edit;
}

bool HasSelectionIn(HWND edit) {
    DWORD start = 0, end = 0;
    ::SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // A caret without a selection reports equal ends: 4 and 4 give false, 4 and 9 give true. A
    // window that ignores EM_GETSEL leaves both at 0 and so reports no selection.
    return start != end;
}

bool ClipboardHasText() {
    // Text copied as Unicode counts too, since Windows offers CF_TEXT converted from it.
    return ::IsClipboardFormatAvailable(CF_TEXT) != FALSE;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('\\');
    // Drops the backslash as well: "C:\Apps\wave.exe" gives "C:\Apps". A path without a backslash
    // gives an empty string, which FindKnownProgram skips.
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}
}  // namespace

// Looks in the program's own folder, then the Windows folder, then the system folder, and returns
// the first full path that exists, or an empty string. The current folder and PATH are not
// searched as such, and callers rely on that when they run the result.
std::string FindKnownProgram(const std::string& name) {
    char buffer[MAX_PATH] = {};
    std::string folders[3];
    // A path that was cut short returns the full buffer size, so the comparison rejects it. A
    // failure returns 0 and leaves the zeroed buffer, from which FolderOf makes an empty folder.
    if (::GetModuleFileNameA(nullptr, buffer, MAX_PATH) < MAX_PATH) folders[0] = FolderOf(buffer);
    // Unlike the call above, this one returns the length it needs when the buffer is too small.
    // The test for 0 matters as well, because after a failure the buffer may still hold the module
    // path.
    if (UINT got = ::GetWindowsDirectoryA(buffer, MAX_PATH); got && got < MAX_PATH) folders[1] = buffer;
    if (UINT got = ::GetSystemDirectoryA(buffer, MAX_PATH); got && got < MAX_PATH) folders[2] = buffer;
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        const std::string path = JoinPath(folder, name);
        const DWORD attributes = ::GetFileAttributesA(path.c_str());
        // A folder that happens to bear the program's name does not count as a find.
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return path;
    }
    return {};
}

// ---- the base document's commands

void COleBaseDoc::BindBaseCommands() {
    // About gets an update rule alone here, which refreshes its text with the document's title; no
    // handler is bound with it.
    m_commands.OnUpdate(ID_APP_ABOUT, this, &COleBaseDoc::OnUpdateAbout);
    m_commands.On(ID_VIEW_TOOLBARS, this, &COleBaseDoc::OnViewBars).Update(&COleBaseDoc::OnUpdateViewBars);
    m_commands.On(ID_DOC_PING_SITE, this, &COleBaseDoc::OnPingSite);
    m_commands.On(ID_OPEN_DOWNLOAD_FOLDER, this, &COleBaseDoc::OnOpenDownloadFolder);
    m_commands.On(ID_UPGRADE, this, &COleBaseDoc::OnUpgrade);
    // Two help items whose pages the product does not ship: offered, and they do nothing.
    m_commands.On(ID_TECHNICAL_SUPPORT, this, &COleBaseDoc::OnNoAction);
    m_commands.On(ID_OFFICE_COMPATIBILITY, this, &COleBaseDoc::OnNoAction);
}

void COleBaseDoc::OnUpdateAbout(CCmdUI* ui) {
    const std::string title = GetDocTemplateString(0);
    ui->SetText(FormatResMessage(ResInst, IDS_ABOUT_ITEM, title.c_str()).c_str());
}

// True at the first bar that shows. Empty slots and bars without a window are passed over, and
// since IsWindowVisible also looks at the parents, a hidden frame makes every bar count as hidden.
static bool BarsVisible(CToolBarArray* bars) {
    if (!bars) return false;
    for (int i = 0; i < bars->Count(); ++i) {
        CBarBase* bar = bars->GetToolBar(i);
        if (bar && bar->m_hWnd && ::IsWindowVisible(bar->m_hWnd)) return true;
    }
    return false;
}

// With three bars of which one shows, the first use hides that one and the second brings up all
// three, so the earlier mix is not remembered. The direction is settled before the loop because
// each ShowBar can change what BarsVisible would answer.
void COleBaseDoc::OnViewBars() {
    CToolBarArray* bars = GetToolBarArray();
    if (!bars) return;
    // The command toggles: all bars go when any shows, and all come back when none does.
    const bool show = !BarsVisible(bars);
    for (int i = 0; i < bars->Count(); ++i) bars->ShowBar(i, show);
}

void COleBaseDoc::OnUpdateViewBars(CCmdUI* ui) {
    // Uses the same test as the toggle, so a tick means that the next use hides the bars.
    ui->SetCheck(BarsVisible(GetToolBarArray()) ? 1 : 0);
}

void COleBaseDoc::OnPingSite() {
    RunPingDialog(std::string());
}

void COleBaseDoc::OnOpenDownloadFolder() {
    CRegistryKey general(HKEY_CURRENT_USER, static_cast<int>(RegistrySection::General));
    const std::string folder = general.GetString("DownloadPath");
    CFrameWnd* frame = GetActiveFrame();
    HWND owner = frame ? frame->m_hWnd : nullptr;
    if (!folder.empty()) {
        ::ShellExecuteA(owner, "open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        return;
    }
    // Without a folder to show, the file manager opens where it likes; only its own copy counts,
    // never one in the current folder, which may hold downloads.
    const std::string manager = FindKnownProgram(kFileManager);
    // The quotes keep a path with spaces whole; without them WinExec could take "C:\Program" as
    // the program and the rest as arguments.
    if (!manager.empty()) ::WinExec(("\"" + manager + "\"").c_str(), SW_SHOWNORMAL);
}

void COleBaseDoc::OnUpgrade() {
    // Only the program's own, the Windows or the system copy: the current folder may hold downloads.
    const std::string upgrade = FindKnownProgram(kUpgradeProgram);
    if (!upgrade.empty()) ::WinExec(("\"" + upgrade + "\"").c_str(), SW_SHOW);
}

// ---- the browser document's commands

void CWebDoc::BindPageCommands() {
    // Close, Save and Save As receive only an enabling rule here, while the others are bound with
    // their handlers. Handlers still check for a missing page or address themselves, as the state
    // may change after the menu was updated.
    m_commands.OnUpdate(ID_FILE_CLOSE, this, &CWebDoc::OnUpdateHasUrl);
    m_commands.On(ID_VIEW_REFRESH, this, &CWebDoc::OnViewRefresh).EnabledIf(&CWebDoc::HasUrl);
    m_commands.OnUpdate(ID_FILE_SAVE, this, &CWebDoc::OnUpdateHasUrl);
    m_commands.OnUpdate(ID_FILE_SAVE_AS, this, &CWebDoc::OnUpdateHasUrl);
    m_commands.On(ID_VIEW_PAGE_SOURCE, this, &CWebDoc::OnViewPageSource).EnabledIf(&CWebDoc::IsPageComplete);
    m_commands.On(ID_PAGE_PROPERTIES, this, &CWebDoc::OnFileProperties).EnabledIf(&CWebDoc::HasUrl);
    m_commands.On(ID_EDIT_COPY, this, &CWebDoc::OnEditCopy).Update(&CWebDoc::OnUpdateEditCopy);
    m_commands.On(ID_EDIT_CUT, this, &CWebDoc::OnEditCut).Update(&CWebDoc::OnUpdateEditCut);
    m_commands.On(ID_EDIT_PASTE, this, &CWebDoc::OnEditPaste).Update(&CWebDoc::OnUpdateEditPaste);
    m_commands.On(ID_EDIT_SELECT_ALL, this, &CWebDoc::OnEditSelectAll).EnabledIf(&CWebDoc::HasPage);
    m_commands.On(ID_FOCUS_URL_BOX, this, &CWebDoc::OnFocusUrlBox);
}

void CWebDoc::OnUpdateHasUrl(CCmdUI* ui) {
    ui->Enable(HasUrl());
}

// Drops the cached copies of the page and its inline objects, then navigates to the same address,
// so that the content is fetched anew.
void CWebDoc::OnViewRefresh() {
    if (!m_pszUrl) return;
    if (m_pCurrent && m_pCurrent->GetViewer()) {
        g_imageCache.FlushOnNextPage();
        // Has to come before m_pCurrent.reset(), since the viewer that knows the inline objects is
        // reached through the page.
        m_pCurrent->GetViewer()->UncacheInlineObjects();
        DiskCache().Remove(CUrl(m_pszUrl.get()));
        m_pCurrent.reset();
    }
    auto url = std::make_unique<CUrl>(m_pszUrl.get());
    if (!url->IsValid()) return;
    // The refreshed page comes back where it is now, not where an earlier Previous or Next left
    // the restore position.
    m_nRestorePosition = ViewScrollY();
    m_bHistoryMove = 1;
    m_bKeepDocument = 1;
    // The restore position and both flags are set before this call, so they are in place when the
    // navigation starts. Ownership of the address moves with it, and url is null afterwards.
    Navigate(std::move(url), false, std::string(), false);
}

void CWebDoc::OnViewPageSource() {
    // The window opens itself and lives until the user closes it.
    if (m_pCurrent) OpenSourceWindow(m_pCurrent.get());
}

// Takes its facts from the first source that applies: a helper object, which answers alone; the
// stored m_strProperties values; the page on show; and last the bare address with "unknown" texts.
void CWebDoc::OnFileProperties() {
    if (m_pHelperObject) {
        // The helper program answers its own Properties.
        CFrameWnd* frame = GetActiveFrame();
        // Walks to the first child of the frame's first child in Z order, and takes that as the
        // helper's window. If either level is missing, the command does nothing.
        HWND child = frame ? ::GetWindow(frame->m_hWnd, GW_CHILD) : nullptr;
        HWND inner = child ? ::GetWindow(child, GW_CHILD) : nullptr;
        // Posted rather than sent, so the browser does not wait for the helper's window to finish
        // with its Properties.
        if (inner) ::PostMessageA(inner, WM_COMMAND, ID_PAGE_PROPERTIES, 0);
        return;
    }
    std::string title, url, type, security;
    std::time_t modified = 0;
    // The stored address decides for the whole set: when it is filled, all five values come from
    // the stored fields and none is mixed in from the current page.
    if (!m_strPropertiesUrl.empty()) {
        title = m_strPropertiesTitle;
        url = m_strPropertiesUrl;
        type = m_strPropertiesType;
        security = m_strPropertiesSecurity;
        modified = m_nPropertiesTime;
    } else if (m_pCurrent && m_pCurrent->GetViewer()) {
        title = m_pCurrent->GetTitle();
        // Both the address object and its text may be null, and assigning a null pointer to a
        // std::string is undefined, hence the two tests.
        url = m_pCurrent->GetUrl() && m_pCurrent->GetUrl()->GetText() ? m_pCurrent->GetUrl()->GetText() : "";
        type = m_pCurrent->GetTypeDescription();
        security = m_pCurrent->GetSecurityText();
        modified = m_pCurrent->GetLastModified();
    } else {
        // The address stands in for the title as well, and modified keeps its initial 0.
        title = url = m_pszUrl ? m_pszUrl.get() : "";
        type = security = LoadAppString(IDS_UNKNOWN);
    }
    RunPagePropertiesSheet(title, url, type, security, modified);
}

HWND CWebDoc::FocusedFormControl() const {
    // No page and no viewer both give null, which the edit commands treat as no form control
    // having the focus.
    CContentViewer* viewer = m_pCurrent ? m_pCurrent->GetViewer() : nullptr;
    return viewer ? viewer->GetFocusedControl() : nullptr;
}

// Tries the URL box, then a focused form control, then the page's selection, and stops at the
// first that applies. With the focus in the URL box and nothing selected there, a selection in the
// page is therefore not copied.
void CWebDoc::OnEditCopy() {
    if (UrlBoxFocused()) {
        ::SendMessageA(UrlEdit(), WM_COPY, 0, 0);
        return;
    }
    if (HWND control = FocusedFormControl()) {
        ::SendMessageA(control, WM_COPY, 0, 0);
        return;
    }
    CContentViewer* viewer = m_pCurrent ? m_pCurrent->GetViewer() : nullptr;
    if (viewer && viewer->HasSelection()) viewer->CopySelection();
}

void CWebDoc::OnUpdateEditCopy(CCmdUI* ui) {
    // Must test in the same order as OnEditCopy; otherwise the item could be enabled for one
    // target while the command acts on another.
    if (UrlBoxFocused()) {
        ui->Enable(HasSelectionIn(UrlEdit()));
    } else if (HWND control = FocusedFormControl()) {
        ui->Enable(HasSelectionIn(control));
    } else {
        CContentViewer* viewer = m_pCurrent ? m_pCurrent->GetViewer() : nullptr;
        ui->Enable(viewer && viewer->HasSelection());
    }
}

void CWebDoc::OnEditCut() {
    // Cut works on edit fields only, so the page's own selection is no candidate, unlike in Copy.
    // Without a target nothing is sent.
    HWND target = UrlBoxFocused() ? UrlEdit() : FocusedFormControl();
    if (target) ::SendMessageA(target, WM_CUT, 0, 0);
}

void CWebDoc::OnUpdateEditCut(CCmdUI* ui) {
    HWND target = UrlBoxFocused() ? UrlEdit() : FocusedFormControl();
    ui->Enable(target && HasSelectionIn(target));
}

void CWebDoc::OnEditPaste() {
    HWND target = UrlBoxFocused() ? UrlEdit() : FocusedFormControl();
    if (target) ::SendMessageA(target, WM_PASTE, 0, 0);
}

void CWebDoc::OnUpdateEditPaste(CCmdUI* ui) {
    if (UrlBoxFocused()) {
        ui->Enable(ClipboardHasText());
    } else {
        // The clipboard is not consulted for a form control: having the focus is enough, and the
        // control decides what to do with WM_PASTE.
        ui->Enable(FocusedFormControl() != nullptr);
    }
}

void CWebDoc::OnEditSelectAll() {
    // Acts on the page's viewer wherever the focus is, unlike Cut and Paste, which look for a
    // focused field first.
    CContentViewer* viewer = m_pCurrent ? m_pCurrent->GetViewer() : nullptr;
    if (viewer) viewer->SelectAll();
}

void CWebDoc::OnFocusUrlBox() {
    CBaseApp* app = GetBaseApp();
    CUrlComboBar* combo = app ? app->GetUrlComboBar() : nullptr;
    // The focus goes to the combo window, and a standard combo box passes it on to its edit field,
    // the window that UrlBoxFocused compares with.
    if (combo && combo->ComboWindow()) ::SetFocus(combo->ComboWindow());
}
