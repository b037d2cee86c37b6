// The ways a fetch starts: over the network, from the disk cache or from a local file.
#include "transfer.h"

#include <cstdio>
#include <cstring>

#include "base_app.h"
#include "disk_cache.h"
#include "file_prompts.h"
#include "http_date.h"
#include "net_dialogs.h"
#include "net_services.h"
#include "path_names.h"
#include "registry_key.h"
#include "render/content_viewer.h"
#include "toolbars/tool_bar_array.h"
#include "transfer/transfer_dialog.h"
#include "transfer/transfer_notify.h"
#include "utilities.h"
#include "viewer_factory.h"
#include "web_doc.h"
#include "transfer_parts.h"
#include "web_view.h"

using namespace transfer_parts;

namespace {
// A longer file reaches OnData in several pieces: 2500 bytes arrive as blocks of 1024, 1024 and
// 452.
constexpr int kLocalBlockSize = 1024;

bool IsLocalHost(const std::string& host) {
    return host.empty() || _stricmp(host.c_str(), "localhost") == 0;
}
}  // namespace

// Restarts on the transfer's own address. release() hands ownership to the overload below, which
// puts the address back into m_pUrl.
void CHttpTransfer::Start() {
    Start(m_pUrl.release(), m_nMode);
}

// Takes ownership of url, which may be null. All state of the previous run is cleared first, then
// the source is chosen in a fixed order: local file, disk cache, network. The first two run to
// their end inside this call, while the network path only begins connecting here.
void CHttpTransfer::Start(CUrl* url, int mode) {
    // Viewers, dialogs and status calls can end this transfer while it is still on the stack.
    // After such steps the code asks Alive() and, on a no, returns without touching a member.
    BusyScope busy(*this);
    std::unique_ptr<CUrl> record(url);
    // A transfer without a parent is the page itself: it opens a new generation and sets the count
    // to 1, so leftovers of the previous page no longer matter. A child takes its parent's
    // generation and is counted at its first start only, so a restart does not count it twice. A
    // child of a page already replaced is not counted at all.
    if (!m_pParent) {
        m_nGeneration = ++g_nPageGeneration;
        g_nRunningTransfers = 1;
        ResetShownStatus();
    } else if (m_nStartCount == 0) {
        m_nGeneration = m_pParent->m_nGeneration;
        if (m_nGeneration == g_nPageGeneration) ++g_nRunningTransfers;
    }
    m_nLastModified = 0;
    // Has to come before the move into m_pUrl below, which leaves record empty.
    if (record && record->GetText()) VisitedUrls().MarkVisited(record->GetText());
    ++m_nStartCount;
    m_pUrl = std::move(record);
    m_bRemoveWhenDone = m_bFromCache = m_bNoData = m_bHasSaveDialog = false;
    m_pSaveDialog.reset();
    m_pViewer.reset();
    m_strLocation.clear();
    m_authState = AuthState::NotAsked;
    m_buffer.Clear();
    m_headers.Reset();
    m_nBodyOffset = m_nContentLength = 0;
    m_nMode = mode;
    m_nContentKind = static_cast<int>(ContentKind::Undecided);
    m_strContentType.clear();
    m_bUseExtension = true;
    m_strTypeDescription.clear();
    m_bSentCredentials = m_bCutOff = m_bViewerEnded = false;
    // A replay is asked for once; a copy that turns out to be gone must not ask again.
    const bool forced = m_bForceCache;
    m_bForceCache = false;

    m_background = m_pParent ? m_pParent->m_background : GetPageBackgroundColor();
    if (!forced) m_bVisible = false;
    m_bHeadersDone = false;
    m_nStatusCode = 0;
    CWinApp* app = GetApp();
    // Read again at every start, so changed settings apply from the next fetch. A proxy that is
    // enabled but has no server name is ignored and the connection is made directly.
    m_bProxyOn = app && app->GetProfileInt("Settings", "Proxy Enabled", 0) != 0;
    if (m_bProxyOn) {
        m_strProxyHost = app->GetProfileString("Settings", "Proxy Server", "");
        m_nProxyPort = app->GetProfileInt("Settings", "Proxy Port", 0);
        if (m_strProxyHost.empty()) m_bProxyOn = false;
    }

    CWebDoc* doc = ActiveDocument();
    // With nothing to fetch, the transfer is marked as ended without data and no status is shown.
    if ((doc && doc->IsStopped()) || !m_pUrl || !m_pUrl->IsValid()) {
        m_bNoData = true;
        m_bEndOfData = true;
        return;
    }

    if (IsFileUrl(*m_pUrl)) {
        const std::string host = UrlUnescape(Text(m_pUrl->GetHost()));
        // A page from the network may not reach into this machine's files.
        const bool refused = m_pParent && m_pParent->GetUrl() && !IsFileUrl(*m_pParent->GetUrl());
        if (IsLocalHost(host) || refused) {
            ReadLocalFile(refused);
            return;
        }
    }

    // A post skips the cache even when a replay is forced. For other requests a forced replay uses
    // the stored copy without asking whether it needs checking.
    if (!m_bPost && (forced || !DiskCache().NeedsVerify(*m_pUrl))) {
        if (ReplayFromCache()) return;
        if (!busy.Alive()) return;
        // The copy could not be replayed, so its entry is dropped and the fetch goes on over the
        // network.
        if (forced) DiskCache().Remove(*m_pUrl);
    }

    Create(0, SOCK_STREAM, kAllSocketEvents, nullptr);
    m_bEndOfData = false;
    m_bActivatePage = true;
    SetStatus(TransferState::Connecting);
    const bool secure = m_pUrl->IsSecure();
    // Whether the connection is secure follows from the target address even when the proxy is the
    // one connected to.
    if (m_bProxyOn) {
        if (!Connect(m_strProxyHost, m_nProxyPort, secure)) SetStatus(TransferState::Error);
    } else if (m_pUrl->GetHost() && *m_pUrl->GetHost()) {
        if (!Connect(UrlUnescape(m_pUrl->GetHost()), m_pUrl->GetPort(), secure))
            SetStatus(TransferState::Error);
    } else {
        m_bNoData = true;
        SetStatus(TransferState::Error);
    }
}

// False means that no replay has begun and the caller may go on to the network. Once the state is
// changed the result is true, even if the transfer ends halfway, because Start must not then
// connect as well.
bool CHttpTransfer::ReplayFromCache() {
    std::string type;
    std::vector<std::uint8_t> data;
    int size = 0, date = 0;
    if (!DiskCache().Fetch(*m_pUrl, type, data, size, date)) return false;
    // The recorded size is checked against the bytes really fetched: a size of 500 with 300 bytes
    // of data, or a negative size, makes the entry count as missing.
    if (size < 0 || static_cast<std::size_t>(size) > data.size() ||
        !m_buffer.Append(data.data(), static_cast<std::size_t>(size)))
        return false;
    BusyScope busy(*this);
    m_strContentType = type;
    m_nLastModified = date;
    m_nContentLength = size;
    m_bFromCache = true;
    SetStatus(TransferState::ReadingCache);
    m_bHeadersDone = true;
    // For the page itself this keeps CreateViewer from activating the pending page; that is done
    // below, and only from the second start on.
    m_bActivatePage = m_pParent != nullptr;
    if (!m_pParent || m_bBackground) m_bVisible = false;
    // Must be false while the viewer is made. Otherwise the save branch of CreateViewer would feed
    // the buffer and finish the download itself, and the Feed below would write the same bytes
    // again.
    m_bEndOfData = false;
    CreateViewer();
    if (!busy.Alive()) return true;
    m_channel.Feed(m_buffer.Data(), m_buffer.Size());
    if (m_pViewer) {
        if (!m_pParent && m_nStartCount >= 2) {
            if (CWebDoc* doc = ActiveDocument()) doc->ActivatePendingPage();
        }
        // The viewer can be dropped during OnData, so the pointer is tested again before the
        // second call.
        if (m_pViewer) m_pViewer->OnData();
        if (m_pViewer) m_pViewer->OnDataComplete();
    }
    if (!busy.Alive()) return true;
    m_bEndOfData = true;
    SetStatus(TransferState::Done);
    if (m_bHasSaveDialog) {
        if (CWebDoc* doc = ActiveDocument()) doc->SetDropPending(true);
    }
    EndOfData();
    return true;
}

void CHttpTransfer::ReadLocalFile(bool refused) {
    BusyScope busy(*this);
    std::string path = Text(m_pUrl->GetPath());
    // A query names no part of a file: a form or index sent to a local page gets the page.
    path = UrlUnescape(path.substr(0, path.find('?')));
    // The bar is looked for at index 2 because the leading slash is still there: "/C|/dir/a.htm"
    // becomes "/C:/dir/a.htm" and then "C:/dir/a.htm".
    if (path.size() >= 3 && path[2] == '|') path[2] = ':';
    if (!path.empty() && path[0] == '/') path.erase(0, 1);
    std::FILE* file = refused ? nullptr : std::fopen(path.c_str(), "rb");
    if (file) {
        if (!m_pParent || m_bBackground) m_bVisible = false;
        SetStatus(TransferState::ReadingFile);
        m_bHeadersDone = true;
        m_bActivatePage = m_pParent != nullptr;
        m_strContentType = kHtmlType;
        CreateViewer();
        std::fseek(file, 0, SEEK_END);
        m_nContentLength = static_cast<int>(std::ftell(file));
        std::fseek(file, 0, SEEK_SET);
        char block[kLocalBlockSize];
        size_t count;
        while (busy.Alive() && (count = std::fread(block, 1, sizeof block, file)) > 0) {
            OnData(block, static_cast<int>(count));
        }
        // Closed before Alive() is tested, so the handle is released even when the transfer ended
        // during OnData.
        std::fclose(file);
        if (!busy.Alive()) return;
        m_bEndOfData = true;
        if (m_pViewer) m_pViewer->OnDataComplete();
        // The page was hidden when the reading began and is shown once all of it has been handed
        // over.
        if (!m_pParent) m_bVisible = true;
    } else if (m_pParent) {
        if (m_bBackground) m_bVisible = false;
        SetStatus(TransferState::ReadingFile);
        m_bActivatePage = true;
        m_strContentType = kInlineUnknownType;
        m_bUseExtension = false;
        m_bEndOfData = false;
        m_bHeadersDone = true;
        CreateViewer();
        if (!busy.Alive()) return;
        m_bEndOfData = true;
        if (m_pViewer) m_pViewer->OnDataComplete();
    } else {
        const std::string text = ReplaceFirst(TransferText(kStrUnableToOpenFile), "%1", path);
        ::MessageBoxA(GetMessageBoxParent(), text.c_str(), nullptr, MB_OK | MB_ICONEXCLAMATION);
        if (CWebDoc* doc = ActiveDocument()) doc->SetDropPending(true);
        return;
    }
    if (!busy.Alive()) return;
    if (m_nStartCount >= 2) {
        if (CWebDoc* doc = ActiveDocument()) doc->ActivatePendingPage();
    }
    SetStatus(TransferState::Done);
}
