// The content kind of a reply and the viewer that shows it.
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

// Also leaves the path in the caller's string, which both callers keep until the query has been
// used. Without an address the query is made with what Text gives for null.
ContentRequest CHttpTransfer::ContentQuery(std::string& path) const {
    ContentRequest request;
    request.inlineObject = m_pParent != nullptr;
    request.useExtension = m_bUseExtension;
    request.saveToFile = m_bSaveToFile;
    path = Text(m_pUrl ? m_pUrl->GetPath() : nullptr);
    request.path = path;
    request.contentType = m_strContentType;
    return request;
}

// Both ClassifyContent and CreateViewer store their result through here, so the kind, description,
// command and flags always change together.
void CHttpTransfer::TakeContentClass(const ContentClass& found) {
    m_nContentKind = found.kind;
    m_strTypeDescription = found.description;
    m_strLaunchCommand = found.command;
    m_bAutoLaunch = found.autoLaunch;
    m_bInlineViewerAllowed = found.inlineViewerAllowed;
}

void CHttpTransfer::ClassifyContent() {
    std::string path;
    ContentClass current;
    current.inlineViewerAllowed = m_bInlineViewerAllowed;
    // The leading :: picks the free function; the bare name would find this member instead.
    TakeContentClass(::ClassifyContent(TypeMappings(), ContentQuery(path), current));
}

// Asks ChooseViewer what to do with the content, stores its classification and then builds a
// viewer or sets up a download. The two download cases make no viewer, so m_pViewer can be null
// afterwards and callers test it.
void CHttpTransfer::CreateViewer() {
    BusyScope busy(*this);
    m_bInlineViewerAllowed = true;
    std::string path;
    const ViewerDecision decision = ChooseViewer(TypeMappings(), ContentQuery(path));
    TakeContentClass(decision.content);
    // The decision can only hide the transfer; it never makes a hidden one visible.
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
            // An icon needs none of the content, so the connection is closed and the received
            // bytes are dropped. CountOut comes before SetStatus because NotifyStatus shows Done
            // only once the count has reached 0.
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
            // Forced, since the download leaves the page's count here while other transfers of the
            // page may still be running. It also comes before the save dialog opens, after which
            // SetStatus could send the state there instead.
            SetStatus(TransferState::Done, true);
            bool go = true;
            if (doc && doc->IsDownloading(this)) {
                go = ::MessageBoxA(GetMessageBoxParent(), TransferText(kStrAlreadyDownloading).c_str(),
                                   nullptr, MB_YESNO | MB_ICONQUESTION) == IDYES;
                // The message box and the path prompt let other events run, and the transfer may
                // have ended meanwhile.
                if (!busy.Alive()) return;
            }
            std::string chosen;
            if (go) {
                if (doc) doc->AddDownload(this);
                chosen = ChooseSavePath(DownloadFileName(Text(m_pUrl->GetText())));
                if (!busy.Alive()) return;
            }
            // An empty path covers both a No to the question above and a prompt that gave no path.
            // Either way the connection is closed and the transfer is marked for removal.
            if (chosen.empty()) {
                Close();
                m_bRemoveWhenDone = true;
                if (doc) doc->SetDropPending(true);
                return;
            }
            m_strFilePath = chosen;
            m_bHasSaveDialog = true;
            m_channel.Open(m_strFilePath);
            OpenSaveDialog(kStrSaving, m_strFilePath);
            // The whole reply may have arrived while the user was choosing a path. The body is
            // then written from the buffer, past the headers: with 5200 bytes held and an offset
            // of 200, 5000 bytes are fed. LaunchHelper then completes the download, as no later
            // data would.
            if (m_bEndOfData) {
                if (m_buffer.Size() > static_cast<std::size_t>(m_nBodyOffset))
                    m_channel.Feed(m_buffer.Data() + m_nBodyOffset, m_buffer.Size() - m_nBodyOffset);
                LaunchHelper(m_bCutOff);
            }
            return;
        }
        // Unlike the save case, this asks the user nothing: the file name comes from the address,
        // is made valid and gets a unique temporary path.
        case ViewerChoice::HelperDownload: {
            m_bSaving = true;
            CountOut();
            SetStatus(TransferState::Done, true);
            if (doc) doc->AddDownload(this);
            const std::string name = MakeValidFileName(DownloadFileName(Text(m_pUrl->GetText())));
            m_strFilePath = UniqueTempPath(name);
            m_bHasSaveDialog = true;
            // The temporary folder is ours, not a place the user chose: the dialog names the file.
            OpenSaveDialog(kStrRetrieving, m_strFilePath.substr(m_strFilePath.find_last_of("\\/") + 1));
            return;
        }
    }
}
