#include "web_doc.h"

#include "appearance_page.h"

#include <algorithm>
#include <cstring>

#include "base_app.h"
#include "base_frame.h"
#include "forthcoming.h"
#include "net/transfer.h"
#include "registry_key.h"
#include "render/content_viewer.h"
#include "render/local_page.h"
#include "resource_ids.h"
#include "toolbars/tool_bar_array.h"
#include "utilities.h"
#include "web_view.h"

std::unique_ptr<CTempDirectory> CWebDoc::s_pTransferTemp;

namespace {
constexpr int kExtentWidth = 12000, kExtentHeight = 6000;
constexpr const char* kHistorySection = "History List";
constexpr int kHistoryListLength = 20;

int DefaultPort(const std::string& scheme) {
    return scheme == "https" ? 443 : scheme == "http" ? 80 : 0;
}

// The port of a URL text, or the scheme's default.
int UrlPort(const CUrl& url) {
    const std::string& text = url.GetText();
    const size_t start = text.find("://");
    if (start == std::string::npos) return DefaultPort(url.GetScheme());
    const size_t hostEnd = text.find_first_of(":/?#", start + 3);
    if (hostEnd == std::string::npos || text[hostEnd] != ':') return DefaultPort(url.GetScheme());
    return std::atoi(text.c_str() + hostEnd + 1);
}
}  // namespace

void Credentials::Set(const std::string& userName, const std::string& secret, const CUrl& asking) {
    user = userName;
    password = secret;
    scheme = asking.GetScheme();
    host = asking.GetHost();
    port = UrlPort(asking);
}

bool Credentials::Matches(const CUrl& url) const {
    return !user.empty() && url.GetScheme() == scheme && url.GetHost() == host && UrlPort(url) == port;
}

CWebDoc::CWebDoc() {
    CRegistryKey general(HKEY_CURRENT_USER, static_cast<int>(RegistrySection::General));
    m_strDownloadPath = general.GetString("DownloadPath");
    SetExtent(kExtentWidth, kExtentHeight);
    m_bAlwaysAsk = 0;
    m_commands.On(ID_SETUP_OPTIONS, this, &CWebDoc::OnViewOptions);
    m_commands.On(ID_FILE_CLOSE, this, &CWebDoc::OnFileClose);
}

CWebDoc::~CWebDoc() {
    m_downloads.clear();
    m_pPending.reset();
    m_pCurrent.reset();
}

void CWebDoc::SetUrlText(const std::string& text) {
    m_pszUrl.reset(NewString(text.c_str()));
}

void CWebDoc::DeleteTransfers() {
    m_pPending.reset();
    m_pCurrent.reset();
}

void CWebDoc::EndLoadWithoutPage() {
    m_bHistoryMove = 0;
    m_bKeepDocument = 0;
}

void CWebDoc::Navigate(std::unique_ptr<CUrl> url, bool, const std::string&, bool) {
    if (!url || !url->IsValid()) {
        EndLoadWithoutPage();
        return;
    }
    m_bStopped = 0;
    SetUrlText(url->GetText());
    if (CBaseApp* app = GetBaseApp()) {
        if (CUrlComboBar* combo = app->GetUrlComboBar()) combo->SetText(url->GetText());
        app->WriteProfileString(kHistorySection, "LastWebURL", url->GetText());
    }
    // A local file is shown from disk; fetching belongs to the transfer layer, and until it
    // answers, other loads end without a page.
    if (auto page = OpenLocalPage(*url)) {
        m_pPending = std::move(page);
        ActivatePendingPage();
        if (m_pCurrent) DeliverLocalPage(*m_pCurrent);
        return;
    }
    EndLoadWithoutPage();
    RefreshTitle();
}

void CWebDoc::ActivatePendingPage() {
    if (!m_pPending) return;
    m_pCurrent = std::move(m_pPending);
    CUrl* url = m_pCurrent->GetUrl();
    if (url) SetUrlText(url->GetText());
    if (CBaseApp* app = GetBaseApp(); app && url)
        app->WriteProfileString(kHistorySection, "LastWebURL", url->GetText());
    if (auto* view = dynamic_cast<CScrollView*>(GetFirstView())) {
        view->ScrollToPosition(POINT{0, 0});
        m_pCurrent->SetVisible(true);
        ::RedrawWindow(view->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
    if (!m_bKeepDocument) {
        OnNewDocument();
        SetPageModified(1);
    } else {
        m_bKeepDocument = 0;
    }
    RefreshTitle();
    CContentViewer* viewer = m_pCurrent->GetViewer();
    if (viewer && url && !url->GetFragment().empty()) {
        viewer->GotoAnchor(url->GetFragment());
    } else if (m_bHistoryMove) {
        if (auto* view = dynamic_cast<CScrollView*>(GetFirstView()))
            view->ScrollToPosition(POINT{0, m_nRestorePosition});
        if (viewer) viewer->SetScrollY(m_nRestorePosition);
    }
    if (!m_bHistoryMove) PushHistory();
    m_bHistoryMove = 0;
}

void CWebDoc::AbortPendingTransfer() {
    if (!m_pPending) return;
    m_pPending.reset();
    if (m_pCurrent && m_pCurrent->GetViewer()) m_pCurrent->GetViewer()->ClearActiveLinks(1);
    EndLoadWithoutPage();
}

void CWebDoc::AddDownload(CHttpTransfer* transfer) {
    if (!transfer) return;
    if (m_pPending.get() == transfer) (void)m_pPending.release();
    m_bHistoryMove = 0;
    m_downloads.emplace_back(transfer);
    if (m_pCurrent && m_pCurrent->GetViewer()) m_pCurrent->GetViewer()->ClearActiveLinks(1);
}

void CWebDoc::RemoveDownload(CHttpTransfer* transfer) {
    auto found = std::find_if(m_downloads.begin(), m_downloads.end(),
                              [transfer](const auto& owned) { return owned.get() == transfer; });
    if (found != m_downloads.end()) m_downloads.erase(found);
}

bool CWebDoc::IsDownloading(CHttpTransfer* transfer) const {
    if (!transfer || !transfer->GetUrl()) return false;
    return std::any_of(m_downloads.begin(), m_downloads.end(), [transfer](const auto& download) {
        return download->GetUrl() && download->GetUrl()->IsSameResource(*transfer->GetUrl());
    });
}

void CWebDoc::StopTransfers() {
    DeleteTransfers();
}

void CWebDoc::Reload() {
    if (!m_pszUrl) return;
    auto url = std::make_unique<CUrl>(m_pszUrl.get());
    if (!url->IsValid()) return;
    g_formStateStore.Clear();
    Navigate(std::move(url), false, std::string(), false);
}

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
    if (url.IsValid()) host = url.GetHost();
}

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

int CWebDoc::OnUrlEntered(const std::string& text) {
    if (text.empty()) return 0;
    auto url = std::make_unique<CUrl>(text);
    if (!url->IsValid()) return 0;
    if (CFrameWnd* frame = GetActiveFrame()) ::SetFocus(frame->m_hWnd);
    SetPageModified(0);
    OnFileClose();
    if (m_pszUrl) return 0;  // the close was refused
    SetUrlText(url->GetText());
    RefreshTitle();
    g_formStateStore.Clear();
    Navigate(std::move(url), false, std::string(), false);
    return 0;
}

void CWebDoc::OnUrlCancelled() {
    if (CView* view = GetActiveView()) ::SetFocus(view->m_hWnd);
}

void CWebDoc::OnFileClose() {
    if (!SaveModified()) return;
    DeleteTransfers();
    m_pszUrl.reset();
    m_pHelperObject = nullptr;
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

bool CWebDoc::CanCloseFrame(CFrameWnd* frame) {
    if (!COleBaseDoc::CanCloseFrame(frame)) return false;
    if (!m_downloads.empty()) {
        const std::string text = LoadAppString(IDS_PENDING_DOWNLOADS);
        if (GetApp()->DoMessageBox(text, MB_YESNO | MB_ICONQUESTION) != IDYES) return false;
    }
    m_downloads.clear();
    DeleteTransfers();
    m_pHelperObject = nullptr;
    s_pTransferTemp.reset();
    return true;
}

bool CWebDoc::OnNewDocument() {
    m_bKeepDocument = 0;
    if (!COleBaseDoc::OnNewDocument()) return false;
    RefreshTitle();
    return true;
}

bool CWebDoc::OnOpenDocument(const char* path) {
    SetPageModified(0);
    OnFileClose();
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
    SetUrlText(url->GetText());
    g_formStateStore.Clear();
    m_bKeepDocument = 1;
    Navigate(std::move(url), false, std::string(), false);
}

int CWebDoc::DoNewPage(HWND) {
    return 0;
}

void CWebDoc::PushHistory() {
    if (!m_pszUrl) return;
    if (m_nHistoryCount > 0 && m_history[m_nCurrentEntry] == m_pszUrl.get()) return;
    if (m_nHistoryCount > 0) m_nCurrentEntry++;
    if (m_nCurrentEntry >= kHistoryEntries) {
        std::rotate(std::begin(m_history), std::begin(m_history) + 1, std::end(m_history));
        m_nCurrentEntry = kHistoryEntries - 1;
    }
    m_history[m_nCurrentEntry] = m_pszUrl.get();
    m_nHistoryCount = m_nCurrentEntry + 1;
}

void CWebDoc::UpdateHistoryList(const std::string& url) {
    CBaseApp* app = GetBaseApp();
    CUrlComboBar* combo = app ? app->GetUrlComboBar() : nullptr;
    if (!combo) return;
    std::vector<std::string> items;
    for (int i = 0; i < kHistoryListLength; ++i) {
        const std::string name = "HistoryList" + std::to_string(i);
        std::string entry = app->GetProfileString(kHistorySection, name.c_str());
        if (entry.empty()) break;
        items.push_back(std::move(entry));
    }
    combo->SetItems(items);
    if (!url.empty()) {
        combo->SetText(url);
    } else if (m_pszUrl) {
        combo->SetText(m_pszUrl.get());
    }
}

void CWebDoc::OnViewOptions() {
    RunOptionsSheet(GetActiveFrame());
    // The sheet may have moved the download folder, whatever button closed it.
    CRegistryKey general(HKEY_CURRENT_USER, static_cast<int>(RegistrySection::General));
    m_strDownloadPath = general.GetString("DownloadPath");
}
