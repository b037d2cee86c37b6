/*
 * Tells the user, or the program that embeds the active document, how a transfer ended. With an
 * embedding program, a 288-byte notice in shared memory goes to its top-level window and nothing
 * else happens. Otherwise the settings decide whether the main window is restored or flashed, a
 * sound is played, the history gets an entry and a finished download is opened. Flashing runs on a
 * timer without a window, whose id and phase are kept in globals and which stops itself once the
 * main window is in front.
 */
#include "transfer_notify.h"

#include <shellapi.h>

#include <span>

#include "core/path_names.h"
#include "core/transfer_figures.h"
#include "file_ui/file_icons.h"
#include "file_ui/summary_wnd.h"
#include "framework/ole.h"
#include "net/sound_events.h"
#include "registry_key.h"
#include "utilities.h"
#include "web_doc.h"

namespace {
constexpr UINT kFlashIntervalMs = 1000;
// Applies to the message and to the event separately, so one notice can hold the caller for about
// 10 seconds.
constexpr DWORD kNoticeWaitMs = 5000;
constexpr char kNoticeMessage[] = "VORLANE_TRANSFER_NOTIFY";

UINT_PTR g_nFlashTimer = 0;
bool g_bFlashOn = false;

bool Setting(const char* name) {
    CRegistryKey general(HKEY_CURRENT_USER, static_cast<int>(RegistrySection::General));
    return general.GetInt(name) != 0;
}

HWND MainFrame() {
    CWinApp* app = GetApp();
    return app && app->m_pMainWnd ? app->m_pMainWnd->m_hWnd : nullptr;
}

CWebDoc* ActiveDocument() {
    CFrameWnd* frame = GetActiveFrame();
    return frame ? dynamic_cast<CWebDoc*>(frame->GetActiveDocument()) : nullptr;
}

// The container's top-level window when the active document is embedded in another program.
HWND EmbeddingTarget() {
    CFrameWnd* frame = GetActiveFrame();
    auto* doc = frame ? dynamic_cast<COleServerDoc*>(frame->GetActiveDocument()) : nullptr;
    if (!doc || !doc->IsEmbedded()) return nullptr;
    // Climbs from the frame until a window has no parent; a frame without a parent is itself the
    // target.
    HWND top = frame->m_hWnd;
    while (HWND parent = ::GetParent(top)) top = parent;
    return top;
}

// The window receives the mapping's handle with this process's id, because handle values mean
// nothing in another process without duplication. The event's handle travels inside the block.
bool SendNotice(HWND target, const transfer::NoticeFields& given) {
    HANDLE mapping = ::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                          static_cast<DWORD>(transfer::kNoticeSize), nullptr);
    if (!mapping) return false;
    auto* view = static_cast<std::uint8_t*>(::MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    HANDLE event = view ? ::CreateEventA(nullptr, TRUE, FALSE, nullptr) : nullptr;
    transfer::NoticeFields fields = given;
    // Windows handles carry only 32 significant bits, so the notice's 32-bit field holds the whole
    // value.
    fields.event = static_cast<std::uint32_t>(reinterpret_cast<UINT_PTR>(event));
    bool sent = false;
    if (event && transfer::WriteNotice(
                     fields, std::span<std::uint8_t, transfer::kNoticeSize>(view, transfer::kNoticeSize))) {
        DWORD_PTR result = 0;
        ::SendMessageTimeoutA(target, RegisteredMessage(kNoticeMessage), ::GetCurrentProcessId(),
                              reinterpret_cast<LPARAM>(mapping), SMTO_NORMAL, kNoticeWaitMs, &result);
        ::WaitForSingleObject(event, kNoticeWaitMs);
        // Means that the notice was posted to the window, not that it was answered: the results of
        // both waits are ignored.
        sent = true;
    }
    // The event and the memory have to last until the waits above are over, since the target may
    // still be using them.
    if (event) ::CloseHandle(event);
    if (view) ::UnmapViewOfFile(view);
    ::CloseHandle(mapping);
    return sent;
}
}  // namespace

UINT_PTR FlashTimerId() {
    return g_nFlashTimer;
}

// Only forgets the id; a timer that is still running is not stopped.
void ResetFlashTimer() {
    g_nFlashTimer = 0;
}

void KillFlashTimer() {
    if (g_nFlashTimer) ::KillTimer(nullptr, g_nFlashTimer);
    g_nFlashTimer = 0;
}

void RestoreMainWindow() {
    HWND main = MainFrame();
    if (!main) return;
    // Only a minimized window is restored. SW_SHOWNORMAL would also take a maximized one back to
    // its normal size.
    if (::IsIconic(main)) ::ShowWindow(main, SW_SHOWNORMAL);
    ::SetForegroundWindow(main);
}

void StartFlashing() {
    g_bFlashOn = true;
    // Without a window each SetTimer call makes a new timer, so a running one is kept; replacing
    // its id would leave it impossible to stop.
    if (!g_nFlashTimer) g_nFlashTimer = ::SetTimer(nullptr, 0, kFlashIntervalMs, &FlashTimerProc);
}

void CALLBACK FlashTimerProc(HWND, UINT, UINT_PTR, DWORD) {
    HWND main = MainFrame();
    // Coming to the front ends the flashing, whoever brought the window there.
    if (!main || ::GetForegroundWindow() == main) {
        KillFlashTimer();
        return;
    }
    ::FlashWindow(main, g_bFlashOn ? TRUE : FALSE);
    g_bFlashOn = !g_bFlashOn;
}

void NotifyUser(const std::string& event, bool failure, bool lastTransfer) {
    // A failure in the middle of a series, with NotifyAfterEach off, leaves this false: the window
    // is neither restored nor flashed, but the sound may still play.
    const bool notify = Setting("NotifyAfterEach") || lastTransfer;
    if (notify) {
        if (Setting("NotifyRestoreApp")) {
            RestoreMainWindow();
        } else if (Setting("NotifyFlashIcon")) {
            StartFlashing();
        }
    }
    if ((notify || failure) && Setting("NotifyPlaySound")) PlayEventSound(event, false);
}

void AddTransferHistoryEntry(const std::string& path, int status, int success) {
    if (!Setting("DisplayTransferHistory") || path.empty()) return;
    CWebDoc* doc = ActiveDocument();
    if (!doc) return;
    if (CSummaryWnd* summary = CSummaryWnd::ForDocument(doc)) summary->AddEntry(path, status, success);
}

bool SendTransferCompleteNotice(HWND target, const std::string& path, int download, int picture,
                                int scanResult, int lastTransfer) {
    transfer::NoticeFields fields;
    fields.kind = transfer::NoticeKind::Complete;
    fields.path = path;
    fields.download = static_cast<std::uint32_t>(download);
    fields.pictureShowing = static_cast<std::uint32_t>(picture);
    fields.scanResult = static_cast<std::uint32_t>(scanResult);
    fields.lastTransfer = static_cast<std::uint32_t>(lastTransfer);
    return SendNotice(target, fields);
}

// Download, picture and scan fields keep their default of 0.
bool SendTransferFailedNotice(HWND target, const std::string& path, int lastTransfer) {
    transfer::NoticeFields fields;
    fields.kind = transfer::NoticeKind::Failed;
    fields.path = path;
    fields.lastTransfer = static_cast<std::uint32_t>(lastTransfer);
    return SendNotice(target, fields);
}

void NotifyTransferComplete(const std::string& path, int download, int picture, int scanResult,
                            int lastTransfer, bool unchecked) {
    if (HWND target = EmbeddingTarget()) {
        // A path longer than the notice's field gets no notice.
        SendTransferCompleteNotice(target, path, download, picture, scanResult, lastTransfer);
        return;
    }
    NotifyUser(download ? "DownloadComplete" : "UploadComplete", false, lastTransfer != 0);
    AddTransferHistoryEntry(path, scanResult, 1);
    // A file opens by itself only when it was downloaded, is not shown as a picture, has scan
    // result 0 and is not marked unchecked. The setting must also be on and the path known.
    if (download && picture == 0 && scanResult == 0 && !unchecked && Setting("AutoLaunchDownload") &&
        !path.empty()) {
        CFileIcons icons;
        if (icons.HasAssociatedProgram(path)) {
            // The shell's "open" action, whatever the type's default verb is.
            const std::string folder = SplitPath(path).folder;
            ::ShellExecuteA(GetMessageBoxParent(), "open", path.c_str(), nullptr,
                            folder.empty() ? nullptr : folder.c_str(), SW_SHOWNORMAL);
        }
    }
}

void NotifyTransferFailed(const std::string& path, int lastTransfer) {
    if (HWND target = EmbeddingTarget()) {
        SendTransferFailedNotice(target, path, lastTransfer);
        return;
    }
    NotifyUser("TransferFailed", true, lastTransfer != 0);
    // The last 0 marks the entry as failed, where a completed transfer passes 1.
    AddTransferHistoryEntry(path, 0, 0);
}
