// The HTTP exchange: the request, the reply's header section, and the end of the data.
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
