/*
 * Carries a page load from request to display or download. A new transfer waits in m_pPending
 * while the old page stays shown; ActivatePendingPage then makes it m_pCurrent, or AddDownload
 * moves it to m_downloads when it turns out to be a file. m_pszUrl holds the document's address,
 * and null means that it has none. m_bHistoryMove and m_bKeepDocument steer the next activation,
 * so a load that ends without a page has to clear them too. Typed addresses, reloads and opened
 * records go on through Navigate, while closing releases the transfers and the helper object.
 */
#include "web_doc.h"

#include <algorithm>
#include <cstring>

#include "base_app.h"
#include "base_frame.h"
#include "file_ui/summary_wnd.h"
#include "forthcoming.h"
#include "helper_client_item.h"
#include "net/transfer.h"
#include "net/visited_list.h"
#include "options/options_sheet.h"
#include "registry_key.h"
#include "render/content_viewer.h"
#include "resource_ids.h"
#include "toolbars/tool_bar_array.h"
#include "utilities.h"
#include "web_view.h"

// Belongs to the class and not to one document, so destroying a document does not release it;
// CanCloseFrame does.
std::unique_ptr<CTempDirectory> CWebDoc::s_pTransferTemp;

namespace {
constexpr int kExtentWidth = 12000, kExtentHeight = 6000;
constexpr const char* kHistorySection = "History List";

// A null pointer becomes an empty string, since building a std::string from null is undefined.
std::string Text(const char* text) {
    return text ? text : "";
}

// The lambda takes unsigned char because std::tolower is undefined for the negative values that a
// plain char above 127 can have.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}
}  // namespace

// Scheme and host are stored in lower case, and a missing one as an empty string: a scheme given
// as HTTPS is kept as https.
void Credentials::Set(const std::string& userName, const std::string& secret, const CUrl& asking) {
    user = userName;
    password = secret;
    scheme = Lower(Text(asking.GetScheme()));
    host = Lower(Text(asking.GetHost()));
    port = asking.GetPort();
}

bool Credentials::Matches(const CUrl& url) const {
    // Only the scheme, host and port that asked ever receive them: never another site, and
    // never plain http for what an https page was given.
    return HttpCredentials{user, password, scheme, host, port}.AppliesTo(url);
}

CWebDoc::CWebDoc() {
    CRegistryKey general(HKEY_CURRENT_USER, static_cast<int>(RegistrySection::General));
    m_strDownloadPath = general.GetString("DownloadPath");
    SetExtent(kExtentWidth, kExtentHeight);
    m_bAlwaysAsk = 0;
    m_commands.On(ID_FILE_NEW, this, &CWebDoc::OnFileNew);
    m_commands.On(ID_PREV_PANE, this, &CWebDoc::OnGoPreviousPage).EnabledIf(&CWebDoc::CanGoPreviousPage);
    m_commands.On(ID_NEXT_PANE, this, &CWebDoc::OnGoNextPage).EnabledIf(&CWebDoc::CanGoNextPage);
    m_commands.On(ID_SETUP_OPTIONS, this, &CWebDoc::OnViewOptions);
    m_commands.On(ID_FILE_CLOSE, this, &CWebDoc::OnFileClose);
    BindPageCommands();
}

// The summary window's link is cut first. The transfers are let go in the body, while the other
// members still exist; member destruction would come later, in reverse order of declaration.
CWebDoc::~CWebDoc() {
    if (m_pSummaryWnd) m_pSummaryWnd->ForgetDocument();
    m_downloads.clear();
    m_pPending.reset();
    m_pCurrent.reset();
    CloseHelperObject();
}

void CWebDoc::SetUrlText(const std::string& text) {
    m_pszUrl.reset(NewString(text.c_str()));
}

// Leaves m_downloads and m_pszUrl alone, so HasUrl can still be true afterwards with no transfer
// behind it.
void CWebDoc::DeleteTransfers() {
    m_pPending.reset();
    m_pCurrent.reset();
}

// Left set, m_bHistoryMove would keep the next page out of the history, and m_bKeepDocument would
// make it skip OnNewDocument.
void CWebDoc::EndLoadWithoutPage() {
    m_bHistoryMove = 0;
    m_bKeepDocument = 0;
}

// The move releases the page shown before and leaves m_pPending null. With nothing pending the
// call changes nothing, the flags included.
void CWebDoc::ActivatePendingPage() {
    if (!m_pPending) return;
    m_pCurrent = std::move(m_pPending);
    CUrl* url = m_pCurrent->GetUrl();
    if (url) SetUrlText(Text(url->GetText()));
    if (CBaseApp* app = GetBaseApp(); app && url)
        app->WriteProfileString(kHistorySection, "LastWebURL", StripFtpPassword(Text(url->GetText())));
    if (auto* view = dynamic_cast<CScrollView*>(GetFirstView())) {
        view->ScrollToPosition(POINT{0, 0});
        m_pCurrent->SetVisible(true);
        ::RedrawWindow(view->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
    // Serialize sets m_bKeepDocument for a page that comes from an opened record, which must not
    // start a new document. The flag serves one activation: this branch clears it through
    // OnNewDocument, the other directly.
    if (!m_bKeepDocument) {
        OnNewDocument();
        SetPageModified(1);
    } else {
        m_bKeepDocument = 0;
    }
    RefreshTitle();
    CContentViewer* viewer = m_pCurrent->GetViewer();
    // A non-empty fragment wins over the saved scroll position, even on a Previous or Next move.
    if (viewer && url && url->GetFragment() && *url->GetFragment()) {
        viewer->GotoAnchor(url->GetFragment());
    } else if (m_bHistoryMove) {
        if (auto* view = dynamic_cast<CScrollView*>(GetFirstView()))
            view->ScrollToPosition(POINT{0, m_nRestorePosition});
        if (viewer) viewer->SetScrollY(m_nRestorePosition);
    }
    // A Previous or Next move walks entries that exist already, so it adds none. The flag is
    // cleared only after this last use.
    if (!m_bHistoryMove && url) PushHistory(*url);
    m_bHistoryMove = 0;
}

// Releases the pending transfer, so a caller must be done with its pointer; CWebView::OnStop stops
// the transfer before calling this. The shown page stays and only loses its active link marks.
void CWebDoc::AbortPendingTransfer() {
    if (!m_pPending) return;
    m_pPending.reset();
    if (m_pCurrent && m_pCurrent->GetViewer()) m_pCurrent->GetViewer()->ClearActiveLinks(1);
    EndLoadWithoutPage();
}

// Takes ownership of the raw pointer. If it is the pending page, m_pPending has to release it
// first, or two owners would hold the same transfer.
void CWebDoc::AddDownload(CHttpTransfer* transfer) {
    if (!transfer) return;
    if (m_pPending.get() == transfer) {
        (void)m_pPending.release();
        // The address typed for it gives way to the page that stays shown.
        m_strAddressTaken = m_pszUrl ? m_pszUrl.get() : "";
        if (CBaseApp* app = GetBaseApp();
            app && app->GetUrlComboBar() && app->GetUrlComboBar()->ComboWindow())
            ::SetWindowTextA(app->GetUrlComboBar()->ComboWindow(), m_strAddressTaken.c_str());
    }
    EndLoadWithoutPage();
    m_downloads.emplace_back(transfer);
    if (m_pCurrent && m_pCurrent->GetViewer()) m_pCurrent->GetViewer()->ClearActiveLinks(1);
}

// Erasing gives up the document's ownership, so the pointer must not be used afterwards. A
// transfer that is not in the list is ignored.
void CWebDoc::RemoveDownload(CHttpTransfer* transfer) {
    auto found = std::find_if(m_downloads.begin(), m_downloads.end(),
                              [transfer](const auto& owned) { return owned.get() == transfer; });
    if (found != m_downloads.end()) m_downloads.erase(found);
}

// Compares addresses and not pointers, so a second transfer for a file already being fetched is
// recognised as well.
bool CWebDoc::IsDownloading(CHttpTransfer* transfer) const {
    if (!transfer || !transfer->GetUrl()) return false;
    return std::any_of(m_downloads.begin(), m_downloads.end(), [transfer](const auto& download) {
        return download->GetUrl() && download->GetUrl()->IsSameResource(*transfer->GetUrl());
    });
}

// Lets the shown page's transfer go too, unlike the Stop command in CWebView, which keeps it.
void CWebDoc::StopTransfers() {
    DeleteTransfers();
}

// An address that does not parse leaves the page and the stored form state as they were.
void CWebDoc::Reload() {
    if (!m_pszUrl) return;
    auto url = std::make_unique<CUrl>(m_pszUrl.get());
    if (!url->IsValid()) return;
    g_formStateStore.Clear();
    Navigate(std::move(url), false, std::string(), false);
}

// A helper object counts as a page although it needs no viewer. IsPageComplete is stricter and
// asks for a viewer that is done.
bool CWebDoc::HasPage() const {
    return HasUrl() && ((m_pCurrent && m_pCurrent->GetViewer()) || m_pHelperObject);
}

bool CWebDoc::IsPageComplete() const {
    return HasUrl() && m_pCurrent && m_pCurrent->GetViewer() && m_pCurrent->GetViewer()->QueryDone();
}

void CWebDoc::GetPageTitle(std::string& title) const {
    if (m_pCurrent) {
        title = m_pCurrent->GetTitle();
    } else {
        title = m_pszUrl ? m_pszUrl.get() : "";
    }
}

void CWebDoc::GetUrlText(std::string& text) const {
    text = m_pszUrl ? m_pszUrl.get() : "";
}

void CWebDoc::GetUrlHost(std::string& host) const {
    host.clear();
    if (!m_pszUrl) return;
    CUrl url(m_pszUrl.get());
    if (url.IsValid()) host = Text(url.GetHost());
}

// A title can become known after its address was stored. When the first stored entry is this
// address under another title, the entry is corrected; comparing first spares a profile write on
// every refresh.
void CWebDoc::RefreshTitle() {
    SetTitle(nullptr);
    CBaseApp* app = GetBaseApp();
    if (!app) return;
    const std::string first = app->GetProfileString(kHistorySection, "HistoryList0");
    const std::string firstTitle = app->GetProfileString(kHistorySection, "Title0");
    std::string title;
    GetPageTitle(title);
    if (m_pszUrl && first == m_pszUrl.get() && title != firstTitle) {
        app->WriteProfileString(kHistorySection, "Title0", title);
        UpdateHistoryList("");
    }
}

// Returns 0 on every path, so the result does not tell whether a load began. Empty or invalid text
// leaves m_strAddressTaken alone and still counts as typed but not entered.
int CWebDoc::OnUrlEntered(const std::string& text) {
    if (text.empty()) return 0;
    auto url = std::make_unique<CUrl>(text);
    if (!url->IsValid()) return 0;
    m_strAddressTaken = text;
    if (CFrameWnd* frame = GetActiveFrame()) ::SetFocus(frame->m_hWnd);
    SetPageModified(0);
    // The shown page stays until the new one has a viewer: what is typed may turn out to be a
    // download, and the page, its title and its URL text are then kept.
    if (!SaveModified()) return 0;
    g_formStateStore.Clear();
    // Fetched again even when it names the page shown, as a typed or chosen address always is.
    Navigate(std::move(url), false, std::string(), false, true);
    return 0;
}

void CWebDoc::OnUrlCancelled() {
    if (CView* view = GetActiveView()) ::SetFocus(view->m_hWnd);
}

// If SaveModified refuses, nothing has changed yet. The address is dropped before the title is
// refreshed; with the transfers gone too, GetPageTitle then gives an empty text.
void CWebDoc::OnFileClose() {
    if (!SaveModified()) return;
    DeleteTransfers();
    m_pszUrl.reset();
    CloseHelperObject();
    OnNewDocument();
    RefreshTitle();
    SetPageModified(0);
    if (auto* view = dynamic_cast<CScrollView*>(GetFirstView())) {
        ::EnableScrollBar(view->m_hWnd, SB_VERT, ESB_DISABLE_BOTH);
        view->ScrollToPosition(POINT{0, 0});
        ::InvalidateRect(view->m_hWnd, nullptr, TRUE);
    }
    SetStatusText("");
}

// The questions come before any teardown, so answering No leaves page and downloads untouched. The
// shared folder goes last, once the transfers and the helper object have been let go.
bool CWebDoc::CanCloseFrame(CFrameWnd* frame) {
    if (!COleBaseDoc::CanCloseFrame(frame)) return false;
    if (!m_downloads.empty()) {
        const std::string text = LoadAppString(IDS_PENDING_DOWNLOADS);
        if (GetApp()->DoMessageBox(text, MB_YESNO | MB_ICONQUESTION) != IDYES) return false;
    }
    m_downloads.clear();
    DeleteTransfers();
    CloseHelperObject();
    s_pTransferTemp.reset();
    return true;
}

// Runs inside ActivatePendingPage, when m_pCurrent is already the new page, so transfers must not
// be dropped here. m_bKeepDocument is cleared even if the base class refuses.
bool CWebDoc::OnNewDocument() {
    m_bKeepDocument = 0;
    if (!COleBaseDoc::OnNewDocument()) return false;
    RefreshTitle();
    CloseHelperObject();
    return true;
}

bool CWebDoc::OnOpenDocument(const char* path) {
    SetPageModified(0);
    OnFileClose();
    // OnFileClose reports no result; an address that is still set shows that the close was
    // refused.
    if (m_pszUrl) return false;
    const bool ok = COleBaseDoc::OnOpenDocument(path);
    RefreshTitle();
    return ok;
}

void CWebDoc::Serialize(CArchive& archive) {
    COleBaseDoc::Serialize(archive);
    if (archive.IsStoring()) {
        if (m_pszUrl) archive.WriteString(m_pszUrl.get());
        return;
    }
    if (archive.Failed()) return;
    // The trailing URL string is for other readers; the record's own URL is the page.
    auto url = std::make_unique<CUrl>(Record().url);
    if (!url->IsValid()) return;
    SetUrlText(Text(url->GetText()));
    g_formStateStore.Clear();
    // Has to be set before Navigate, because the activation that reads it follows from that call.
    m_bKeepDocument = 1;
    Navigate(std::move(url), false, std::string(), false);
}

void CWebDoc::OnViewOptions() {
    RunWebOptionsSheet(GetActiveFrame(), GetToolBarArray());
    // The sheet may have moved the download folder, whatever button closed it.
    CRegistryKey general(HKEY_CURRENT_USER, static_cast<int>(RegistrySection::General));
    m_strDownloadPath = general.GetString("DownloadPath");
}
