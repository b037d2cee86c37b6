// Navigation: the one way a window goes to a URL, and the embedded object that shows a URL of a
// scheme the browser does not fetch itself.
#include <objbase.h>
#include <ole2.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base_app.h"
#include "forthcoming.h"
#include "framework/text.h"
#include "helper_client_item.h"
#include "net/net_services.h"
#include "page_record_file.h"
#include "registry_key.h"
#include "render/content_viewer.h"
#include "resource_ids.h"
#include "utilities.h"
#include "web_doc.h"
#include "web_view.h"

namespace {

constexpr int kFtpPolls = 5;
constexpr DWORD kFtpPollMs = 3000;
constexpr int kActivatingAnimation = 7;

enum class UrlKind { Mail, Ftp, Gopher, Fetched, Other };

bool EqualsNoCase(const std::string& a, const char* b) {
    const size_t length = std::strlen(b);
    return a.size() == length && std::equal(a.begin(), a.end(), b, [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string Text(const char* text) {
    return text ? text : "";
}

UrlKind KindOf(const std::string& scheme) {
    if (EqualsNoCase(scheme, "mailto")) return UrlKind::Mail;
    if (EqualsNoCase(scheme, "ftp")) return UrlKind::Ftp;
    if (EqualsNoCase(scheme, "gopher")) return UrlKind::Gopher;
    if (EqualsNoCase(scheme, "http") || EqualsNoCase(scheme, "https") || EqualsNoCase(scheme, "file"))
        return UrlKind::Fetched;
    return UrlKind::Other;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// "TELNET" and "telnet" both show as "Telnet".
std::string SchemeCaption(const std::string& scheme) {
    std::string caption = Lower(scheme);
    if (!caption.empty())
        caption[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(caption[0])));
    return caption;
}

// The scheme's registered URL type: the flag digit and the program or class id, or nothing.
std::optional<std::string> RegisteredUrlType(const std::string& scheme) {
    CRegistryKey types(HKEY_LOCAL_MACHINE, static_cast<int>(RegistrySection::UrlTypes));
    std::string value = types.GetString(Lower(scheme).c_str());
    if (value.empty() || (value[0] != '0' && value[0] != '1')) return std::nullopt;
    return value;
}

void MarkUrlVisited(const char* url) {
    if (url) VisitedUrls().MarkVisited(url);
}

}  // namespace

int CWebDoc::ViewScrollY() const {
    auto* view = dynamic_cast<CScrollView*>(GetFirstView());
    return view ? view->GetScrollPosition().y : 0;
}

void CWebDoc::ScrollViewTo(int y) {
    if (auto* view = dynamic_cast<CScrollView*>(GetFirstView())) view->ScrollToPosition(POINT{0, y});
}

void CWebDoc::TouchPage() {
    CContentViewer* viewer = m_pCurrent ? m_pCurrent->GetViewer() : nullptr;
    if (!viewer) return;
    viewer->SetLaidOut(false);
    if (CView* view = GetFirstView()) ::InvalidateRect(view->m_hWnd, nullptr, FALSE);
}

void CWebDoc::Navigate(std::unique_ptr<CUrl> url, bool post, const std::string& body, bool saveToFile,
                       bool fresh) {
    CFrameWnd* frame = GetActiveFrame();
    if (!url || !url->IsValid() || !frame || !frame->IsWindowVisible()) {
        EndLoadWithoutPage();
        return;
    }
    SetAnimation(0, 0);
    if (m_pHelperObject) CloseHelperObject();

    const std::string text = Text(url->GetText());
    if (!saveToFile && m_pCurrent && m_pCurrent->GetUrl()) {
        const CUrl shown(*m_pCurrent->GetUrl());
        if (url->IsSameResource(shown) && !post && !fresh && !m_bStopped) {
            *m_pCurrent->GetUrl() = *url;
            if (!m_bHistoryMove) m_backForward.SetCurrentPosition(ViewScrollY());
            if (CContentViewer* viewer = m_pCurrent->GetViewer()) {
                if (url->GetFragment()) {
                    MarkUrlVisited(text.c_str());
                    TouchPage();
                    viewer->GotoAnchor(url->GetFragment());
                } else if (m_bHistoryMove) {
                    viewer->SetScrollY(m_nRestorePosition);
                    ScrollViewTo(m_nRestorePosition);
                }
            }
            if (!m_bHistoryMove) PushHistory(*url);
            EndLoadWithoutPage();
            return;
        }
        // Leaving the host: the credentials stay behind.
        const std::string host = Text(url->GetHost()), shownHost = Text(shown.GetHost());
        if (host.empty() || (!shownHost.empty() && Lower(host) != Lower(shownHost))) m_credentials.Clear();
    }
    m_bStopped = 0;

    const std::string scheme = Text(url->GetScheme());
    UrlKind kind = KindOf(scheme);
    if (kind == UrlKind::Mail) {
        std::vector<std::string> commands, names;
        std::string host;
        FindSchemeHandlers(text, commands, names, host);
        // The last one listed matches best.
        if (!commands.empty()) LaunchSchemeHandler(commands.back(), text, SW_SHOWNORMAL);
        m_pPending.reset();
        if (!commands.empty()) UpdateHistoryList(text);
        EndLoadWithoutPage();
        MarkUrlVisited(text.c_str());
        TouchPage();
        SetPageModified(1);
        return;
    }

    if (kind == UrlKind::Ftp || kind == UrlKind::Gopher) {
        const int found = kind == UrlKind::Ftp ? ClassifyFtpUrl(text) : ParseGopherUrl(text);
        if (found == 0) {
            m_pPending.reset();
            EndLoadWithoutPage();
            GetApp()->DoMessageBox(LoadAppString(IDS_INVALID_URL), MB_OK | MB_ICONSTOP);
            return;
        }
        if (found == 2) {
            m_pPending.reset();
            EndLoadWithoutPage();
            const auto type = RegisteredUrlType(scheme);
            if (!type) return;
            const std::string program = type->substr(1);
            if (kind == UrlKind::Ftp) {
                CMapFileRequest request;
                if (request.Create(frame->m_hWnd, text, "", 0, 0)) {
                    char argument[64];
                    std::snprintf(
                        argument, sizeof argument, "/MapFile:%lu:%llu",
                        static_cast<unsigned long>(::GetCurrentProcessId()),
                        static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(request.GetHandle())));
                    // A program that did not start will never answer.
                    const bool started = LaunchSchemeHandler(program, argument, SW_SHOWNORMAL);
                    int result = started ? 0 : 1;
                    for (int poll = 0; started && poll < kFtpPolls && (result = request.GetResult()) == 0;
                         ++poll)
                        ::Sleep(kFtpPollMs);
                    // An unanswered block stays mapped for the program until the browser ends.
                    if (result != 0) request.Close();
                }
            } else {
                LaunchSchemeHandler(program, text, SW_SHOWNORMAL);
            }
            UpdateHistoryList(text);
            MarkUrlVisited(text.c_str());
            TouchPage();
            SetPageModified(1);
            return;
        }
        kind = UrlKind::Other;
    }

    if (kind == UrlKind::Fetched) {
        m_pPending.reset();
        if (!m_bHistoryMove) m_backForward.SetCurrentPosition(ViewScrollY());
        m_bDropPending = 0;
        CHttpTransfer* transfer =
            new (std::nothrow) CHttpTransfer(url.get(), post ? TRUE : FALSE, body, saveToFile ? TRUE : FALSE);
        if (!transfer) {
            EndLoadWithoutPage();
            return;
        }
        (void)url.release();  // the transfer owns it now
        // The transfer is the pending page before it starts: a local file or a cached copy ends
        // inside Start, and may become a download there.
        m_pPending.reset(transfer);
        transfer->Start();
        if (m_bDropPending) {
            // A download now lives in the downloads array; anything else that dropped itself ends.
            m_pPending.reset();
            m_bDropPending = 0;
            EndLoadWithoutPage();
            return;
        }
        // A file or cached page has all its data already; a network page makes itself current
        // once its viewer exists.
        if (m_pPending && m_pPending->GetViewer() && !m_pPending->ActivatesPage()) ActivatePendingPage();
        return;
    }

    MarkUrlVisited(text.c_str());
    TouchPage();
    ActivateHelperObject(*url);
    SetStatus(0, 0, "", kKeep, kKeep);
    UpdateFrame();
    CView* view = GetFirstView();
    if (!m_pHelperObject) {
        if (m_pCurrent && m_pCurrent->GetViewer()) m_pCurrent->GetViewer()->ClearActiveLinks(1);
    } else {
        DeleteTransfers();
        SetPathName("", false);
        SetUrlText(text);
        if (auto* scroll = dynamic_cast<CScrollView*>(view)) scroll->SetScrollSizes(MM_TEXT, SIZE{0, 0});
        SetPageModified(1);
    }
    if (view) ::RedrawWindow(view->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    EndLoadWithoutPage();
    RefreshTitle();
}

void CWebDoc::CloseHelperObject() {
    CHelperClientItem* item = m_pHelperObject;
    if (!item) return;
    m_pHelperObject = nullptr;
    m_bHelperObjectFlag = 0;
    item->Close();
    RemoveItem(item);
    item->Release();
}

void CWebDoc::ActivateHelperObject(const CUrl& url) {
    if (m_pHelperObject) return;
    const std::string scheme = Text(url.GetScheme());
    const auto type = RegisteredUrlType(scheme);
    if (!type) {
        const std::string message =
            scheme.empty() ? LoadAppString(IDS_UNRECOGNIZED_URL)
                           : FormatResMessage(nullptr, IDS_UNRECOGNIZED_URL_TYPE, scheme.c_str());
        GetApp()->DoMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    m_bHelperObjectFlag = (*type)[0] == '1' ? 1 : 0;
    const std::string classIdText = type->substr(1);
    SetStatus(kActivatingAnimation, 0,
              FormatResMessage(nullptr, IDS_ACTIVATING, SchemeCaption(scheme).c_str()), kKeep, kKeep);
    UpdateFrame();

    std::string handOver;
    bool failed = true;
    CLSID clsid{};
    if (SUCCEEDED(::CLSIDFromString(WideText(classIdText).c_str(), &clsid)))
        handOver = WritePageRecordFile(clsid, PageRecord{-1, 1, Text(url.GetText()), "", ""});
    {
        CWaitCursorScope wait(this);
        if (!handOver.empty()) {
            auto* view = dynamic_cast<CWebView*>(GetFirstView());
            auto* item = new CHelperClientItem(this, view);
            m_pHelperObject = item;
            AddItem(item);
            if (item->CreateFromFile(handOver) && item->Show()) {
                failed = false;
                if (item->IsInPlaceUiActive()) {
                    if (HWND window = item->InPlaceWindow()) ::SetFocus(window);
                    UpdateHistoryList(Text(url.GetText()));
                    m_bHistoryMove = 0;
                } else {
                    CloseHelperObject();
                }
            }
        }
        if (failed) {
            ShowPlainMessage(LoadAppString(IDS_UNABLE_TO_ACTIVATE));
            CloseHelperObject();
            m_bHelperObjectFlag = 0;
        }
    }
    if (!handOver.empty()) ::DeleteFileA(handOver.c_str());
    if (m_pHelperObject && !m_bHelperObjectFlag) {
        if (CView* view = GetFirstView()) {
            ::SetWindowLongA(view->m_hWnd, GWL_EXSTYLE,
                             ::GetWindowLongA(view->m_hWnd, GWL_EXSTYLE) & ~WS_EX_CLIENTEDGE);
            ::SetWindowLongA(view->m_hWnd, GWL_STYLE, ::GetWindowLongA(view->m_hWnd, GWL_STYLE) & ~WS_BORDER);
            ::SetWindowPos(view->m_hWnd, nullptr, 0, 0, 0, 0,
                           SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        }
    }
}
