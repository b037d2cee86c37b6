// The page's running-transfer count and what the status bar shows of a transfer.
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

// Counts the running transfers of the current generation only. Starts raise it, CountOut lowers
// it, and NotifyStatus reads it to decide which states are worth showing.
int g_nRunningTransfers = 0;
// Goes up with each start of a transfer without a parent. A transfer that holds an older number no
// longer changes the count.
int g_nPageGeneration = 0;

namespace {
// 0 means that no state is on show.
int g_nLastShownState = 0;
bool g_bAnimating = false;

// One row of the status table: the text, the frame of the animation, and whether the bar keeps
// animating afterwards.
struct StatusRow {
    TransferState state;
    UINT text;
    // Used when the address has no host. Rows whose text does not depend on the host repeat the
    // same id.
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
}  // namespace

// Called when a page starts, so that its first Connecting is shown even if the previous page left
// the bar in that very state.
void transfer_parts::ResetShownStatus() {
    g_nLastShownState = 0;
    g_bAnimating = false;
}

// A transfer of generation 4 that finishes while generation 5 is running changes nothing, and the
// count never drops below zero.
void CHttpTransfer::CountOut() {
    if (m_nGeneration == g_nPageGeneration && g_nRunningTransfers > 0) --g_nRunningTransfers;
}

// The state is stored in every case. With a save dialog open and a known length, the progress goes
// to that dialog and the status bar is left alone, even when force is set.
void CHttpTransfer::SetStatus(int state, bool force) {
    m_nState = state;
    if (m_pSaveDialog && m_nContentLength > 0) {
        ShowSaveProgress();
        return;
    }
    NotifyStatus(force);
}

void CHttpTransfer::NotifyStatus(bool force) {
    // A state already on show is not sent again, and force does not override this.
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
        // The connection steps are shown only while exactly one transfer runs, so parallel ones do
        // not overwrite each other. Done waits until the count reaches 0 unless forced, so a
        // finishing transfer has to call CountOut before it sets Done.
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
            // Remembered only when really shown, so a state held back now can still appear at a
            // later call.
            g_nLastShownState = m_nState;
            g_bAnimating = row->animating;
        }
    }
    // Compared with the value on entry, so the bar is told only when the animation starts or
    // stops.
    if (g_bAnimating != wasAnimating) {
        if (CBaseApp* app = GetBaseApp()) {
            if (CAnimationBar* bar = app->GetAniBar()) bar->SetAnimating(g_bAnimating);
        }
    }
    if (doc) doc->UpdateFrame();
}
