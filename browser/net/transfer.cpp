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
#include "render/content_viewer.h"
#include "toolbars/tool_bar_array.h"
#include "transfer/transfer_dialog.h"
#include "transfer/transfer_notify.h"
#include "utilities.h"
#include "viewer_factory.h"
#include "registry_key.h"
#include "web_doc.h"
#include "web_view.h"

int g_nRunningTransfers = 0;
int g_nPageGeneration = 0;

namespace {
int g_nLastShownState = 0;
bool g_bAnimating = false;

constexpr int kLocalBlockSize = 1024;
// A download offers no file types of its own: the save dialog lists all files.
constexpr int kNoFileTypes = -1;
constexpr char kHtmlType[] = "text/html";

// The program's string table; these are its texts for the ids.
enum TransferString : UINT {
    kStrUnableToOpenFile = 120,
    kStrReadingFile = 153,
    kStrReadingCache = 154,
    kStrWaiting = 155,
    kStrConnecting = 156,
    kStrConnectingTo = 157,
    kStrErrorConnectingTo = 158,
    kStrErrorConnecting = 159,
    kStrConnected = 160,
    kStrReceiving = 161,
    kStrSubmitting = 162,
    kStrRequesting = 163,
    kStrDone = 164,
    kStrSaving = 165,
    kStrRetrieving = 166,
    kStrKiloBytes = 167,
    kStrSaveToDisk = 61191,
    kStrAlreadyDownloading = 61455,
    kStrInsecureReceive = 61456,
};

struct StringText {
    UINT id;
    const char* text;
};
constexpr StringText kTexts[] = {
    {kStrUnableToOpenFile, "Unable to open file \"%1\"."},
    {kStrReadingFile, "Reading File..."},
    {kStrReadingCache, "Reading Cache..."},
    {kStrWaiting, "Waiting for Response..."},
    {kStrConnecting, "Connecting"},
    {kStrConnectingTo, "Connecting to %1"},
    {kStrErrorConnectingTo, "Error connecting to %1"},
    {kStrErrorConnecting, "Error connecting to site"},
    {kStrConnected, "Connected"},
    {kStrReceiving, "Receiving"},
    {kStrSubmitting, "Submitting query"},
    {kStrRequesting, "Requesting page"},
    {kStrDone, " "},
    {kStrSaving, "Saving..."},
    {kStrRetrieving, "Retrieving to activate..."},
    {kStrKiloBytes, "KB"},
    {kStrSaveToDisk, "Save To Disk"},
    {kStrAlreadyDownloading, "This item is already being downloaded.  Do you want to download it again?"},
    {kStrInsecureReceive, "The data you are receiving is not secure."},
};

std::string TransferText(UINT id) {
    std::string text = LoadAppString(id);
    if (!text.empty()) return text;
    for (const StringText& entry : kTexts) {
        if (entry.id == id) return entry.text;
    }
    return {};
}

std::string ReplaceFirst(std::string text, const char* what, const std::string& with) {
    const size_t at = text.find(what);
    if (at != std::string::npos) text.replace(at, std::strlen(what), with);
    return text;
}

// One row of the status table: the text, the frame of the animation, and whether the bar keeps
// animating afterwards.
struct StatusRow {
    TransferState state;
    UINT text;
    UINT textWithoutHost;
    int animation;
    bool animating;
};
constexpr StatusRow kStatusRows[] = {
    {TransferState::Connecting, kStrConnectingTo, kStrConnecting, 1, true},
    {TransferState::Connected, kStrConnected, kStrConnected, 2, true},
    {TransferState::Done, kStrDone, kStrDone, 3, false},
    {TransferState::Receiving, kStrReceiving, kStrReceiving, 4, true},
    {TransferState::Requesting, kStrRequesting, kStrRequesting, 5, true},
    {TransferState::Error, kStrErrorConnectingTo, kStrErrorConnecting, 6, false},
    {TransferState::Waiting, kStrWaiting, kStrWaiting, 7, true},
    {TransferState::ReadingFile, kStrReadingFile, kStrReadingFile, 7, true},
    {TransferState::ReadingCache, kStrReadingCache, kStrReadingCache, 7, true},
};

bool IsLocalHost(const std::string& host) {
    return host.empty() || _stricmp(host.c_str(), "localhost") == 0;
}

bool IsFileUrl(const CUrl& url) {
    return url.GetScheme() && _stricmp(url.GetScheme(), "file") == 0;
}

std::string Text(const char* text) {
    return text ? text : "";
}

// Above this announced length the dialog counts in kilobytes.
constexpr int kLargestByteCount = 99999;
constexpr std::uint32_t kBytesPerKilo = 1024;

bool FileExists(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}
}  // namespace

void CSaveDialogCloser::operator()(CSaveProgressDialog* dialog) const {
    if (!dialog) return;
    dialog->ForgetTransfer();
    if (dialog->m_hWnd) {
        dialog->DestroyWindow();
    } else {
        delete dialog;
    }
}

CHttpTransfer::CHttpTransfer(CUrl* url, BOOL post, const std::string& body, BOOL saveToFile)
    : m_pUrl(url), m_bPost(post != FALSE), m_bSaveToFile(saveToFile != FALSE) {
    if (m_bPost) m_strRequestBody = body;
    m_nMode = static_cast<int>(StartMode::Page);
}

CHttpTransfer::CHttpTransfer(CUrl* url, int mode, CHttpTransfer* parent, int x, int y, int width, int height,
                             int background)
    : m_x(x),
      m_y(y),
      m_nWidth(width),
      m_nHeight(height),
      m_pUrl(url),
      m_nMode(mode),
      m_pParent(parent),
      m_bBackground(background != 0) {}

CHttpTransfer::~CHttpTransfer() {
    *m_alive = false;
    m_pViewer.reset();
    CNetSocket::Close();
}

CWebDoc* CHttpTransfer::ActiveDocument() const {
    CFrameWnd* frame = GetActiveFrame();
    return frame ? dynamic_cast<CWebDoc*>(frame->GetActiveDocument()) : nullptr;
}

void CHttpTransfer::Start() {
    Start(m_pUrl.release(), m_nMode);
}

void CHttpTransfer::Start(CUrl* url, int mode) {
    BusyScope busy(*this);
    std::unique_ptr<CUrl> record(url);
    if (!m_pParent) {
        m_nGeneration = ++g_nPageGeneration;
        g_nRunningTransfers = 1;
        g_nLastShownState = 0;
        g_bAnimating = false;
    } else if (m_nStartCount == 0) {
        m_nGeneration = m_pParent->m_nGeneration;
        if (m_nGeneration == g_nPageGeneration) ++g_nRunningTransfers;
    }
    m_nLastModified = 0;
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
    m_bProxyOn = app && app->GetProfileInt("Settings", "Proxy Enabled", 0) != 0;
    if (m_bProxyOn) {
        m_strProxyHost = app->GetProfileString("Settings", "Proxy Server", "");
        m_nProxyPort = app->GetProfileInt("Settings", "Proxy Port", 0);
        if (m_strProxyHost.empty()) m_bProxyOn = false;
    }

    CWebDoc* doc = ActiveDocument();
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

    if (!m_bPost && (forced || !DiskCache().NeedsVerify(*m_pUrl))) {
        if (ReplayFromCache()) return;
        if (!busy.Alive()) return;
        if (forced) DiskCache().Remove(*m_pUrl);
    }

    Create(0, SOCK_STREAM, kAllSocketEvents, nullptr);
    m_bEndOfData = false;
    m_bActivatePage = true;
    SetStatus(TransferState::Connecting);
    const bool secure = m_pUrl->IsSecure();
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

bool CHttpTransfer::ReplayFromCache() {
    std::string type;
    std::vector<std::uint8_t> data;
    int size = 0, date = 0;
    if (!DiskCache().Fetch(*m_pUrl, type, data, size, date)) return false;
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
    m_bActivatePage = m_pParent != nullptr;
    if (!m_pParent || m_bBackground) m_bVisible = false;
    m_bEndOfData = false;
    CreateViewer();
    if (!busy.Alive()) return true;
    m_channel.Feed(m_buffer.Data(), m_buffer.Size());
    if (m_pViewer) {
        if (!m_pParent && m_nStartCount >= 2) {
            if (CWebDoc* doc = ActiveDocument()) doc->ActivatePendingPage();
        }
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
        std::fclose(file);
        if (!busy.Alive()) return;
        m_bEndOfData = true;
        if (m_pViewer) m_pViewer->OnDataComplete();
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

void CHttpTransfer::Stop() {
    BusyScope busy(*this);
    Close();
    m_bEndOfData = true;
    if (m_pViewer) m_pViewer->StopInlineTransfers();
    g_nRunningTransfers = 0;
    SetStatus(TransferState::Done, true);
    if (CWebDoc* doc = ActiveDocument()) doc->SetProgress(0, 0);
}

void CHttpTransfer::CountOut() {
    if (m_nGeneration == g_nPageGeneration && g_nRunningTransfers > 0) --g_nRunningTransfers;
}

void CHttpTransfer::Cleanup() {
    m_bHasSaveDialog = false;
    m_pSaveDialog.reset();
    m_pViewer.reset();
    Close();
    m_bEndOfData = true;
    SetStatus(TransferState::Done, true);
    m_buffer.Clear();
    m_pUrl.reset();
}

void CHttpTransfer::Restart(CUrl* url) {
    Cleanup();
    Start(url, m_nMode);
}

void CHttpTransfer::SetStatus(int state, bool force) {
    m_nState = state;
    if (m_pSaveDialog && m_nContentLength > 0) {
        ShowSaveProgress();
        return;
    }
    NotifyStatus(force);
}

void CHttpTransfer::ShowSaveProgress() {
    // The count is of the file's bytes: the reply's header section is not part of it.
    const std::size_t offset = static_cast<std::size_t>(m_nBodyOffset);
    std::uint32_t position =
        static_cast<std::uint32_t>(m_buffer.Size() > offset ? m_buffer.Size() - offset : 0);
    if (m_bKiloUnit) position /= kBytesPerKilo;
    m_pSaveDialog->SetPositionSoon(position);
}

void CHttpTransfer::OpenSaveDialog(UINT caption) {
    m_pSaveDialog.reset(new CSaveProgressDialog(this, TransferText(caption), m_strFilePath));
    m_bKiloUnit = m_nContentLength > kLargestByteCount;
    if (m_bKiloUnit) {
        m_pSaveDialog->SetUnitText(TransferText(kStrKiloBytes));
        m_pSaveDialog->SetTotal(static_cast<std::uint32_t>(m_nContentLength) / kBytesPerKilo);
    } else {
        m_pSaveDialog->SetTotal(static_cast<std::uint32_t>(m_nContentLength));
    }
}

void CHttpTransfer::NotifyStatus(bool force) {
    if (m_nState == g_nLastShownState) return;
    CWebDoc* doc = ActiveDocument();
    const bool wasAnimating = g_bAnimating;
    const StatusRow* row = nullptr;
    for (const StatusRow& candidate : kStatusRows) {
        if (static_cast<int>(candidate.state) == m_nState) row = &candidate;
    }
    if (!row) {
        if (doc) doc->SetStatus(0, 0, "", 0, 0);
        g_nLastShownState = 0;
        g_bAnimating = false;
    } else {
        bool shown;
        switch (row->state) {
            case TransferState::Connecting:
            case TransferState::Connected:
            case TransferState::Requesting:
            case TransferState::Waiting: shown = g_nRunningTransfers == 1; break;
            case TransferState::Done: shown = force || g_nRunningTransfers <= 0; break;
            default: shown = true; break;
        }
        if (shown) {
            const std::string host = m_pUrl && m_pUrl->GetHost() ? m_pUrl->GetHost() : "";
            UINT id = host.empty() ? row->textWithoutHost : row->text;
            if (row->state == TransferState::Requesting && m_bPost) id = kStrSubmitting;
            const std::string text = ReplaceFirst(TransferText(id), "%1", host);
            if (doc) {
                doc->SetStatusText(text);
                doc->SetAnimation(row->animation, 0);
                if (row->state == TransferState::Done) doc->ShowOverlayIcon(0);
            }
            g_nLastShownState = m_nState;
            g_bAnimating = row->animating;
        }
    }
    if (g_bAnimating != wasAnimating) {
        if (CBaseApp* app = GetBaseApp()) {
            if (CAnimationBar* bar = app->GetAniBar()) bar->SetAnimating(g_bAnimating);
        }
    }
    if (doc) doc->UpdateFrame();
}

std::string CHttpTransfer::GetTitle() const {
    if (!m_pViewer) return {};
    std::string title = m_pViewer->GetTitle();
    if (title.empty() && m_pUrl && m_pUrl->GetText()) title = m_pUrl->GetText();
    return title;
}

std::string CHttpTransfer::GetSecurityText() const {
    return GetSecurityState() == 0 ? std::string() : GetCipherName();
}

int CHttpTransfer::DrawBackground(HDC dc) {
    return m_pViewer ? m_pViewer->DrawBackground(dc) : 0;
}

namespace {
int PrintScaled(int value, int factor) {
    return g_bPrinting ? static_cast<int>((static_cast<long long>(value) * factor) >> 16) : value;
}
}  // namespace

void CHttpTransfer::SetPosition(int& x, int& y) {
    m_x = x;
    m_y = y;
    if (!m_pViewer || m_pViewer->IsSizeUnknown()) {
        x += PrintScaled(m_nWidth, g_nPrintScaleX);
    } else {
        m_pViewer->AdvancePosition(x, y);
    }
}

void CHttpTransfer::GetRect(RECT& rect) {
    rect = RECT{m_x, m_y, m_x + PrintScaled(m_nWidth, g_nPrintScaleX),
                m_y + PrintScaled(m_nHeight, g_nPrintScaleY)};
    if (m_pViewer && !m_pViewer->IsSizeUnknown()) m_pViewer->GetBoundingRect(rect);
}

int CHttpTransfer::IsSizeUnknown() {
    if (m_pViewer) return m_pViewer->IsSizeUnknown();
    return m_bNoData ? 0 : 1;
}

void CHttpTransfer::OnViewSize() {
    if (m_pViewer && HasData() && m_bHeadersDone) m_pViewer->Invalidate();
}

int CHttpTransfer::Draw(HDC dc) {
    if (m_pViewer && (m_bHeadersDone || m_bNoData)) return m_pViewer->Draw(dc);
    return 1;
}

void CHttpTransfer::SendRequest() {
    if (m_bEndOfData || !m_pUrl) return;
    BusyScope busy(*this);
    CWebDoc* doc = ActiveDocument();
    const int security = GetSecurityState();
    if (doc) doc->ShowOverlayIcon(security != 0 ? 1 : 0);
    CWinApp* app = GetApp();
    if (security == 0 && !m_bPost && app &&
        app->GetProfileInt("Settings", "Warn Insecure Receives", 0) != 0) {
        ::MessageBoxA(GetMessageBoxParent(), TransferText(kStrInsecureReceive).c_str(), nullptr, MB_OK);
        if (!busy.Alive() || m_bEndOfData) return;
    }
    SetStatus(TransferState::Connected);
    SetStatus(TransferState::Requesting);

    HttpCredentials credentials;
    if (doc) {
        const Credentials& held = doc->m_credentials;
        credentials = HttpCredentials{held.user, held.password, held.scheme, held.host, held.port};
    }
    HttpRequest request;
    request.url = m_pUrl.get();
    request.post = m_bPost;
    request.viaProxy = m_bProxyOn;
    request.userAgentProduct = GetUserAgentProduct();
    request.credentials = &credentials;
    request.body = m_strRequestBody;
    m_bSentCredentials = credentials.AppliesTo(*m_pUrl);
    const std::string bytes = BuildHttpRequest(request);
    Send(bytes.data(), static_cast<int>(bytes.size()), 0);
    if (!busy.Alive()) return;
    SetStatus(TransferState::Waiting);
}

void CHttpTransfer::OnData(const char* block, int length) {
    BusyScope busy(*this);
    if (!block || length <= 0) {
        EndOfData();
        return;
    }
    SetStatus(TransferState::Receiving);
    if (!m_buffer.Append(block, static_cast<std::size_t>(length))) {
        FailTransfer();
        return;
    }
    // The status above was set before this block counted: a download that stalls now still
    // shows every byte it has.
    if (m_pSaveDialog && m_nContentLength > 0) ShowSaveProgress();
    if (!m_bHeadersDone) {
        const int starts = m_nStartCount;
        ParseHeaders();
        if (!busy.Alive() || m_nStartCount != starts) return;
        // The body so far goes to the picture program once the download knows its destination.
        if (m_bHeadersDone && m_channel.IsOpen() && m_buffer.Size() > static_cast<std::size_t>(m_nBodyOffset))
            m_channel.Feed(m_buffer.Data() + m_nBodyOffset, m_buffer.Size() - m_nBodyOffset);
    } else {
        m_channel.Feed(block, static_cast<std::size_t>(length));
    }
    if (m_pViewer) m_pViewer->OnData();
    if (!busy.Alive()) return;
    if (m_bRemoveWhenDone) {
        if (CWebDoc* doc = ActiveDocument()) doc->RemoveDownload(this);
    }
}

void CHttpTransfer::TakeHeaderlessReply() {
    m_bHeadersDone = true;
    m_bUseExtension = false;
    m_strContentType = m_pParent ? kInlineUnknownType : kHtmlType;
    m_nBodyOffset = 0;
    CreateViewer();
}

void CHttpTransfer::ParseHeaders() {
    if (m_authState == AuthState::DialogOpen || m_bHeadersDone) return;
    const auto scan = m_headers.Scan(std::string_view(Buffer(), m_buffer.Size()));
    if (scan == HeaderScan::NeedMore) return;
    if (scan == HeaderScan::NoHeaderSection) {
        TakeHeaderlessReply();
        return;
    }
    if (scan == HeaderScan::TooLong) {
        FailTransfer();
        return;
    }
    m_nStatusCode = m_headers.StatusCode();
    m_nContentLength = m_headers.ContentLength() > 0 && m_headers.ContentLength() <= 0x7FFFFFFF
                           ? static_cast<int>(m_headers.ContentLength())
                           : 0;
    m_strContentType = m_headers.ContentType();
    if (m_headers.Location()) m_strLocation = *m_headers.Location();

    if (m_headers.LastModified() && !m_headers.LastModified()->empty() && !m_bFromCache && !m_bPost) {
        const auto date = ParseHttpDate(*m_headers.LastModified());
        m_nLastModified = date ? *date : 0;
        if (date && ShouldRevalidate(m_nStatusCode) && !DiskCache().IsStale(*m_pUrl, *date)) {
            m_bForceCache = true;
            Restart(new CUrl(m_pUrl->GetText()));
            return;
        }
    }

    if (m_nStatusCode == kStatusUnauthorized && m_authState == AuthState::NotAsked) {
        m_authState = AuthState::DialogOpen;
        std::string user, password;
        CFrameWnd* frame = GetActiveFrame();
        const bool ok =
            RunAuthDialog(frame ? frame->m_hWnd : nullptr, Text(m_pUrl->GetHost()), user, password);
        if (ok) {
            auto url = std::make_unique<CUrl>(m_pUrl->GetText());
            if (url->IsValid()) {
                if (CWebDoc* doc = ActiveDocument()) doc->m_credentials.Set(user, password, *m_pUrl);
                Restart(url.release());
                return;
            }
        }
        m_authState = AuthState::Answered;
    }

    if (!m_strLocation.empty()) {
        auto target = ResolveRedirect(*m_pUrl, m_strLocation);
        if (target && target->IsValid()) {
            if (++m_nRedirects > kMaxRedirects) {
                FailTransfer();
                return;
            }
            m_bPost = false;
            m_strRequestBody.clear();
            Restart(new CUrl(std::move(*target)));
            return;
        }
    }
    m_bHeadersDone = true;
    m_nBodyOffset = static_cast<int>(m_headers.BodyOffset());
    BusyScope busy(*this);
    CreateViewer();
    // The data may have ended while the authorization dialog was open: the viewer made now gets
    // the end as well.
    if (busy.Alive() && m_authState == AuthState::Answered && m_bEndOfData && m_pViewer && !m_bNoData)
        EndOfData();
}

void CHttpTransfer::ClassifyContent() {
    ContentRequest request;
    request.inlineObject = m_pParent != nullptr;
    request.useExtension = m_bUseExtension;
    request.saveToFile = m_bSaveToFile;
    const std::string path = Text(m_pUrl ? m_pUrl->GetPath() : nullptr);
    request.path = path;
    request.contentType = m_strContentType;
    ContentClass current;
    current.inlineViewerAllowed = m_bInlineViewerAllowed;
    const ContentClass found = ::ClassifyContent(TypeMappings(), request, current);
    m_nContentKind = found.kind;
    m_strTypeDescription = found.description;
    m_strLaunchCommand = found.command;
    m_bAutoLaunch = found.autoLaunch;
    m_bInlineViewerAllowed = found.inlineViewerAllowed;
}

void CHttpTransfer::CreateViewer() {
    BusyScope busy(*this);
    m_bInlineViewerAllowed = true;
    ContentRequest request;
    request.inlineObject = m_pParent != nullptr;
    request.useExtension = m_bUseExtension;
    request.saveToFile = m_bSaveToFile;
    const std::string path = Text(m_pUrl ? m_pUrl->GetPath() : nullptr);
    request.path = path;
    request.contentType = m_strContentType;
    const ViewerDecision decision = ChooseViewer(TypeMappings(), request);
    m_nContentKind = decision.content.kind;
    m_strTypeDescription = decision.content.description;
    m_strLaunchCommand = decision.content.command;
    m_bAutoLaunch = decision.content.autoLaunch;
    m_bInlineViewerAllowed = decision.content.inlineViewerAllowed;
    if (decision.invisible) m_bVisible = false;
    CWebDoc* doc = ActiveDocument();

    switch (decision.viewer) {
        case ViewerChoice::HtmlRenderer:
        case ViewerChoice::PlainTextRenderer:
            m_pViewer = CreateContentViewer(decision.viewer, *this);
            if (m_bActivatePage && doc) doc->ActivatePendingPage();
            return;
        case ViewerChoice::GifViewer:
        case ViewerChoice::ImageLibViewer:
        case ViewerChoice::XbmViewer: m_pViewer = CreateContentViewer(decision.viewer, *this); return;
        case ViewerChoice::FileIcon:
            Close();
            CountOut();
            SetStatus(TransferState::Done);
            m_buffer.Clear();
            m_nBodyOffset = m_nContentLength = 0;
            m_pViewer = CreateContentViewer(decision.viewer, *this);
            m_bNoData = true;
            return;
        case ViewerChoice::SaveDownload: {
            m_bSaving = true;
            CountOut();
            SetStatus(TransferState::Done, true);
            bool go = true;
            if (doc && doc->IsDownloading(this)) {
                go = ::MessageBoxA(GetMessageBoxParent(), TransferText(kStrAlreadyDownloading).c_str(),
                                   nullptr, MB_YESNO | MB_ICONQUESTION) == IDYES;
                if (!busy.Alive()) return;
            }
            std::string chosen;
            if (go) {
                if (doc) doc->AddDownload(this);
                chosen = ChooseSavePath(DownloadFileName(Text(m_pUrl->GetText())));
                if (!busy.Alive()) return;
            }
            if (chosen.empty()) {
                Close();
                m_bRemoveWhenDone = true;
                if (doc) doc->SetDropPending(true);
                return;
            }
            m_strFilePath = chosen;
            m_bHasSaveDialog = true;
            m_channel.Open(m_strFilePath);
            OpenSaveDialog(kStrSaving);
            if (m_bEndOfData) {
                if (m_buffer.Size() > static_cast<std::size_t>(m_nBodyOffset))
                    m_channel.Feed(m_buffer.Data() + m_nBodyOffset, m_buffer.Size() - m_nBodyOffset);
                LaunchHelper(m_bCutOff);
            }
            return;
        }
        case ViewerChoice::HelperDownload: {
            m_bSaving = true;
            CountOut();
            SetStatus(TransferState::Done, true);
            if (doc) doc->AddDownload(this);
            const std::string name = MakeValidFileName(DownloadFileName(Text(m_pUrl->GetText())));
            m_strFilePath = UniqueTempPath(name);
            m_bHasSaveDialog = true;
            OpenSaveDialog(kStrRetrieving);
            return;
        }
    }
}

std::string CHttpTransfer::ChooseSavePath(const std::string& name) {
    CWinApp* app = GetApp();
    const bool confirm = !app || app->GetProfileInt("Settings", "Confirm Filename", 1) != 0;
    std::string path = name;
    if (!PromptForSaveFile(confirm, path, kStrSaveToDisk, kNoFileTypes, GetMessageBoxParent())) return {};
    return path;
}

std::string CHttpTransfer::UniqueTempPath(const std::string& name) {
    if (!CWebDoc::s_pTransferTemp) CWebDoc::s_pTransferTemp = std::make_unique<CTempDirectory>();
    const std::string folder = CWebDoc::s_pTransferTemp->GetPath();
    std::string path = JoinPath(folder, name);
    const SplitParts parts = SplitPath(name);
    for (int n = 0; ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; ++n) {
        std::string numbered = parts.name + "(" + std::to_string(n) + ")";
        if (!parts.extension.empty()) numbered += "." + parts.extension;
        path = JoinPath(folder, numbered);
    }
    return path;
}

bool CHttpTransfer::SaveBodyToFile(const std::string& path, bool replace) {
    if (m_buffer.Size() == 0) return true;
    if (!replace && FileExists(path)) return false;
    const SplitParts parts = SplitPath(path);
    char partial[MAX_PATH] = {};
    if (!::GetTempFileNameA(parts.folder.empty() ? "." : parts.folder.c_str(), "dl", 0, partial))
        return false;
    std::FILE* file = std::fopen(partial, "wb");
    bool written = false;
    if (file) {
        const std::size_t offset = static_cast<std::size_t>(m_nBodyOffset);
        const std::size_t count = m_buffer.Size() > offset ? m_buffer.Size() - offset : 0;
        written = std::fwrite(m_buffer.Data() + offset, 1, count, file) == count;
        written = std::fclose(file) == 0 && written;
    }
    if (written) written = ::MoveFileExA(partial, path.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
    if (!written) ::DeleteFileA(partial);
    return written;
}

void CHttpTransfer::CancelDownload() {
    BusyScope busy(*this);
    LaunchHelper(true);
    if (!busy.Alive()) return;
    EndOfData();
}

void CHttpTransfer::LaunchHelper(bool failed) {
    BusyScope busy(*this);
    if (!m_bHasSaveDialog) return;
    m_bHasSaveDialog = false;
    m_channel.Finish();
    const std::int64_t bodyLength = static_cast<std::int64_t>(m_buffer.Size()) - m_nBodyOffset;
    const bool whole = !failed && IsBodyComplete(m_headers.ContentLength(), bodyLength);
    // What did not arrive whole never takes the place of a file that was there before.
    const bool written = SaveBodyToFile(m_strFilePath, whole);
    const bool complete = whole && written;
    bool infected = false, unchecked = false;
    if (m_pSaveDialog) {
        if (complete) {
            infected = m_pSaveDialog->ScanFile(m_strFilePath);
            unchecked = m_pSaveDialog->LastScanResult() == transfer::ScanResult::Unchecked;
            // Deleted meanwhile: the destructor closes the dialog.
            if (!busy.Alive()) return;
        }
        CSaveProgressDialog* dialog = m_pSaveDialog.release();
        dialog->ForgetTransfer();
        // After its own Cancel the dialog closes itself; any other end closes it here.
        if (!dialog->IsCancelled()) CSaveDialogCloser()(dialog);
    }
    CWebDoc* doc = ActiveDocument();
    const int onlyDownload = !doc || doc->DownloadCount() <= 1 ? 1 : 0;
    std::optional<std::string> command;
    if (complete && !infected && !unchecked && !m_bInlineViewerAllowed && m_bAutoLaunch && !m_bSaveToFile) {
        char shortPath[MAX_PATH] = {};
        const DWORD got = ::GetShortPathNameA(m_strFilePath.c_str(), shortPath, sizeof shortPath);
        const std::string argument = got > 0 && got < sizeof shortPath ? shortPath : m_strFilePath;
        const DWORD attributes = ::GetFileAttributesA(m_strLaunchCommand.c_str());
        const bool namesFile =
            attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
        command = MappingLaunchLine(m_strLaunchCommand, argument, namesFile);
    }
    if (command) {
        ::WinExec(command->c_str(), SW_SHOWNORMAL);
    } else if (complete) {
        NotifyTransferComplete(m_strFilePath, 1, m_channel.IsShowing() ? 1 : 0, infected ? 1 : 0,
                               onlyDownload, unchecked);
    } else {
        NotifyTransferFailed(m_strFilePath, onlyDownload);
    }
    if (!busy.Alive()) return;
    m_bRemoveWhenDone = true;
    Close();
}

void CHttpTransfer::EndOfData() {
    BusyScope busy(*this);
    CWebDoc* doc = ActiveDocument();
    if (m_pViewer) {
        if (m_bViewerEnded) return;
        m_bViewerEnded = true;
        if (!(doc && doc->IsStopped())) {
            CacheableReply reply;
            reply.fromNetwork = !m_bFromCache && m_pUrl && !IsFileUrl(*m_pUrl) &&
                                m_nState != static_cast<int>(TransferState::ReadingFile);
            reply.post = m_bPost;
            reply.sentCredentials = m_bSentCredentials;
            reply.headerless = m_headers.StatusCode() == 0 && m_nBodyOffset == 0;
            reply.status = m_nStatusCode;
            reply.contentLength = m_headers.ContentLength();
            reply.bodyLength = static_cast<std::int64_t>(m_buffer.Size()) - m_nBodyOffset;
            reply.cutOff = m_bCutOff;
            if (m_pUrl && !m_bNoData && ShouldStoreInCache(reply)) {
                DiskCache().Store(*m_pUrl, m_strContentType, m_buffer.Data() + m_nBodyOffset,
                                  static_cast<int>(reply.bodyLength), static_cast<int>(m_nLastModified));
            }
        }
        m_pViewer->OnData();
        if (m_pViewer) m_pViewer->OnDataComplete();
        if (m_pViewer) m_pViewer->OnData();
        if (!busy.Alive()) return;
        SetStatus(TransferState::Done);
    } else {
        m_bEndOfData = true;
        if (!m_bSaving && !m_bNoData && m_authState != AuthState::DialogOpen) {
            const int starts = m_nStartCount;
            ParseHeaders();
            if (!busy.Alive() || m_nStartCount != starts) return;
            if (!m_pViewer && !m_bSaving && !m_bHeadersDone) TakeHeaderlessReply();
            if (!busy.Alive()) return;
            if (m_pViewer && !m_bNoData) {
                // The reply ended with its viewer just made: it gets the whole of it now.
                EndOfData();
                return;
            }
        }
        SetStatus(TransferState::Done);
    }
    if (!busy.Alive()) return;
    if (m_bHasSaveDialog) LaunchHelper(m_bCutOff);
    if (!busy.Alive()) return;
    if (m_bRemoveWhenDone) {
        if (doc) doc->RemoveDownload(this);
    }
}

void CHttpTransfer::FailTransfer() {
    BusyScope busy(*this);
    m_bCutOff = true;
    Close();
    m_bEndOfData = true;
    SetStatus(TransferState::Error);
    CWebDoc* doc = ActiveDocument();
    if (m_bHasSaveDialog) {
        LaunchHelper(true);
        if (busy.Alive() && m_bRemoveWhenDone && doc) doc->RemoveDownload(this);
        return;
    }
    if (!m_pParent && !m_pViewer && !m_bSaving) {
        if (doc && doc->PendingTransfer() == this) doc->AbortPendingTransfer();
        return;
    }
    if (m_pParent && !m_pViewer) {
        m_bHeadersDone = true;
        m_strContentType = kInlineUnknownType;
        CreateViewer();
    } else if (m_pViewer) {
        m_pViewer->OnDataComplete();
    }
}

void CHttpTransfer::OnSecureError(int code, SocketPhase phase) {
    OnConnectionError(code, static_cast<NetPhase>(phase));
}

void CHttpTransfer::OnConnectionError(int code, NetPhase phase) {
    BusyScope busy(*this);
    if (ShowError(code, phase) == 0) return;  // the user chose to try again; the socket reconnects
    if (!busy.Alive()) return;
    FailTransfer();
}

void CHttpTransfer::OnConnectionClosed() {
    DrainToEnd();
}
