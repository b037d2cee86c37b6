/*
 * Turns byte counts into what a transfer dialog shows: the count text, the bar, the time left and,
 * while minimized, the title. SetPosition does this work, and SetPositionSoon, SetPositionNow and
 * the timer only decide when it runs. ScanFile keeps the dialog up during a virus check by pumping
 * messages in a nested loop, with cancelling blocked. The last time estimate and the number of
 * open windows are shared by all dialogs. CSaveProgressDialog ties a dialog to one transfer, and
 * each side can drop the link to the other.
 */
#include "transfer_dialog.h"

#include <commctrl.h>

#include "core/transfer_figures.h"
#include "net/transfer.h"
#include "registry_key.h"
#include "respack_ids.h"
#include "utilities.h"
#include "virus_scanner.h"

namespace {

// Control numbers in the dialog template. A template passed in by the caller has to use the same
// ones, since the code finds the controls by them.
enum DialogItem : int {
    kItemAnimation = 1012,
    kItemName = 1013,
    kItemSourceTarget = 1014,
    kItemBytes = 1015,
    kItemProgress = 1016,
    kItemTimeLeft = 1017,
};
// The bar runs from 0 to 100, so a percentage is its position without conversion.
constexpr int kPercentRange = 100;
constexpr UINT kFirstFrame = 0;
constexpr UINT kLastFrame = 0xFFFF;
constexpr UINT kRepeatForever = static_cast<UINT>(-1);
constexpr char kBytesUnit[] = "bytes";
constexpr UINT_PTR kPositionTimer = 1;
constexpr DWORD kPositionStepMs = 100;

// Each dialog compares its new estimate with this figure and stores its own here; a dialog that
// starts its clock sets it back to 0.
std::uint32_t g_nLastTimeRemaining = 0;
// Dialogs whose window is up; each new one steps down from the last, so none hides another.
int g_nOpenDialogs = 0;
constexpr int kCascadeSteps = 8;

int GeneralValue(const char* name) {
    CRegistryKey general(HKEY_CURRENT_USER, static_cast<int>(RegistrySection::General));
    return general.GetInt(name);
}

std::string Format(UINT id, const std::string& first, const std::string& second = {},
                   const std::string& third = {}) {
    // The array holds addresses of the parameters' text, not copies; the strings outlive the call,
    // so the addresses stay valid while the message is built. Unused places are null.
    const DWORD_PTR values[8] = {reinterpret_cast<DWORD_PTR>(first.c_str()),
                                 reinterpret_cast<DWORD_PTR>(second.c_str()),
                                 reinterpret_cast<DWORD_PTR>(third.c_str()),
                                 0,
                                 0,
                                 0,
                                 0,
                                 0};
    return FormatResMessageValues(ResInst, id, values);
}

}  // namespace

std::uint32_t LastTimeRemainingShown() {
    return g_nLastTimeRemaining;
}

CTransferDialog::CTransferDialog(UINT animationId, const std::string& item, const std::string& source,
                                 const std::string& target, const std::string& unit, CWnd* owner, bool hidden,
                                 UINT templateId)
    : m_nAnimation(animationId), m_bHidden(hidden) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_ANIMATE_CLASS};
    ::InitCommonControlsEx(&controls);
    // The handlers are registered before Create, so messages that arrive during creation already
    // reach them.
    m_messages.On(WM_CLOSE, this, &CTransferDialog::OnClose);
    m_messages.On(WM_SIZE, this, &CTransferDialog::OnSize);
    m_messages.On(WM_TIMER, this, &CTransferDialog::OnTimer);
    m_messages.On(WM_DESTROY, this, &CTransferDialog::OnDestroyMsg);
    const bool own = templateId != 0;
    Create(own ? templateId : IDD_TRANSFER_PROGRESS, owner, own ? ::GetModuleHandleA(nullptr) : ResInst);
    // The unit comes first because SetTotal and SetPosition build the byte text with it.
    SetUnitText(unit);
    SetNames(item, source, target);
    SetTotal(0);
    SetPosition(0);
    SetCaption("");
    // Until this is set, OnCancel does not destroy the window, so a cancel during construction
    // leaves the object in place.
    m_bCreated = true;
}

CTransferDialog::~CTransferDialog() = default;

bool CTransferDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    m_hProgress = GetDlgItem(kItemProgress);
    ::SendMessageA(m_hProgress, PBM_SETRANGE, 0, MAKELPARAM(0, kPercentRange));
    m_animation.Create(this, ACS_CENTER | ACS_TRANSPARENT, kItemAnimation, ResInst);
    m_animation.Open(m_nAnimation);
    m_animation.Stop();
    // The count is passed before it is raised: the first dialog gets 0 and stays where it is.
    // OnDestroyMsg takes the increment back.
    Cascade(g_nOpenDialogs++);
    if (!m_bHidden) {
        ::ShowWindow(m_hWnd, GeneralValue("MinimizeTransferDialog") != 0 ? SW_MINIMIZE : SW_SHOW);
    }
    ResetProgress();
    return true;
}

// The total is kept. Clearing m_bStarted makes the next estimate start its clock anew.
void CTransferDialog::ResetProgress() {
    m_bAnimating = false;
    m_animation.Stop();
    m_bCancelled = false;
    m_nStartTick = 0;
    m_bStarted = false;
    m_nPercent = 0;
    m_nPosition = 0;
}

void CTransferDialog::DoDataExchange(CDataExchange* dx) {
    DDX_Text(dx, kItemName, m_strItem);
    DDX_Text(dx, kItemBytes, m_strBytes);
    DDX_Text(dx, kItemSourceTarget, m_strSourceTarget);
    DDX_Text(dx, kItemTimeLeft, m_strTimeLeft);
}

void CTransferDialog::SetCaption(const std::string& text) {
    m_strCaption = text;
    SetWindowText(text);
}

// An empty argument leaves the earlier name in place, so source and target can be given in
// separate calls. The message is then chosen by which folders are known by now, not by which were
// passed in this call.
void CTransferDialog::SetNames(const std::string& item, const std::string& source,
                               const std::string& target) {
    const std::string name = transfer::LastElement(item);
    if (!source.empty()) m_strSourceFolder = transfer::LastElement(source);
    if (!target.empty()) m_strTargetFolder = transfer::LastElement(target);
    if (!name.empty()) m_strItem = transfer::ItemNameOf(name);
    if (!m_strSourceFolder.empty() && !m_strTargetFolder.empty()) {
        m_strSourceTarget = Format(IDS_TRANSFER_FROM_TO, m_strSourceFolder, m_strTargetFolder);
    } else if (!m_strSourceFolder.empty()) {
        m_strSourceTarget = Format(IDS_TRANSFER_FROM, m_strSourceFolder);
    } else if (!m_strTargetFolder.empty()) {
        m_strSourceTarget = Format(IDS_TRANSFER_TO, m_strTargetFolder);
    } else {
        m_strSourceTarget.clear();
    }
    ShowTexts();
}

// Names only the target, even when a source folder is known: for C:\DATA\a.zip the item reads
// A.ZIP and the folder DATA.
void CTransferDialog::SetTargetPath(const std::string& path) {
    m_strItem = transfer::ItemNameOf(path);
    m_strTargetFolder = transfer::FolderNameOf(path);
    m_strSourceTarget =
        m_strTargetFolder.empty() ? std::string() : Format(IDS_TRANSFER_TO, m_strTargetFolder);
    ShowTexts();
}

void CTransferDialog::SetTotal(std::uint32_t total) {
    m_nTotal = total;
    // Runs the display again, because a known or unknown total changes the form of the byte text
    // and whether the bar is visible.
    SetPosition(m_nPosition);
}

void CTransferDialog::SetPosition(std::uint32_t position) {
    // The animation starts with the first byte that arrives, and only once until ResetProgress.
    if (position != 0 && !m_bAnimating) {
        m_bAnimating = true;
        m_animation.Play(kFirstFrame, kLastFrame, kRepeatForever);
    }
    m_nPosition = position;
    if (m_nTotal == 0) {
        m_strBytes = Format(IDS_TRANSFER_COUNT, m_locale.FormatNumber(position), m_strUnit);
        ::ShowWindow(m_hProgress, SW_HIDE);
    } else {
        m_strBytes = Format(IDS_TRANSFER_COUNT_OF, m_locale.FormatNumber(position),
                            m_locale.FormatNumber(m_nTotal), m_strUnit);
        // Must be set before UpdateEstimate and UpdateTitle, which both read it. With 512 of 2048
        // bytes it is 25.
        m_nPercent = transfer::PercentOf(position, m_nTotal);
        if (!::IsWindowVisible(m_hProgress)) ::ShowWindow(m_hProgress, SW_SHOW);
        ::SendMessageA(m_hProgress, PBM_SETPOS, m_nPercent, 0);
        UpdateEstimate();
    }
    if (m_bMinimized) UpdateTitle();
    ShowTexts();
}

// With a figure shown at tick 1000, one arriving at 1030 starts the timer, and one at 1060 only
// replaces the stored value; the timer then shows the latter at about 1130. The unsigned
// subtraction stays right when the tick count wraps.
void CTransferDialog::SetPositionSoon(std::uint32_t position) {
    m_nLaterPosition = position;
    if (m_bPositionTimer) return;
    const DWORD now = ::GetTickCount();
    if (now - m_nShownTick >= kPositionStepMs) {
        m_nShownTick = now;
        SetPosition(position);
        return;
    }
    m_bPositionTimer = ::SetTimer(m_hWnd, kPositionTimer, kPositionStepMs, nullptr) != 0;
    // Without a timer nothing would show this figure later, so it is shown at once.
    if (!m_bPositionTimer) SetPosition(position);
}

void CTransferDialog::SetPositionNow(std::uint32_t position) {
    // A timer left running would put the older m_nLaterPosition back over this figure.
    if (m_bPositionTimer) ::KillTimer(m_hWnd, kPositionTimer);
    m_bPositionTimer = false;
    m_nShownTick = ::GetTickCount();
    SetPosition(position);
    ::UpdateWindow(m_hWnd);
}

LRESULT CTransferDialog::OnTimer(WPARAM id, LPARAM) {
    // Windows timers repeat, so this one is killed on its first tick; SetPositionSoon sets a new
    // one when needed.
    if (id != kPositionTimer) return Default();
    ::KillTimer(m_hWnd, kPositionTimer);
    m_bPositionTimer = false;
    m_nShownTick = ::GetTickCount();
    SetPosition(m_nLaterPosition);
    return 0;
}

void CTransferDialog::UpdateEstimate() {
    if (m_nTotal == 0 || m_nPercent == 0) return;
    const DWORD now = ::GetTickCount();
    // The clock starts at the first position that reaches a whole percent, not when the dialog
    // opens, so this first call gives no estimate.
    if (!m_bStarted) {
        m_bStarted = true;
        m_nStartTick = now;
        g_nLastTimeRemaining = 0;
        return;
    }
    const std::uint32_t seconds = transfer::RemainingSeconds(now - m_nStartTick, m_nPercent);
    // Small changes keep the old text: with 40 shown, 37 changes nothing and 35 does. Right after
    // the clock starts the figure is 0, so an estimate under 5 seconds is not shown either.
    if (!transfer::EstimateMoved(g_nLastTimeRemaining, seconds)) return;
    g_nLastTimeRemaining = seconds;
    switch (transfer::EstimateFormOf(seconds)) {
        case transfer::EstimateForm::Hidden: m_strTimeLeft.clear(); break;
        case transfer::EstimateForm::Seconds:
            m_strTimeLeft = Format(IDS_TRANSFER_SECONDS, std::to_string(seconds));
            break;
        case transfer::EstimateForm::Minutes:
            // The division drops the rest, so 179 seconds would read as 2 minutes.
            m_strTimeLeft = Format(IDS_TRANSFER_MINUTES, m_locale.FormatNumber(seconds / 60));
            break;
    }
}

void CTransferDialog::UpdateTitle() {
    // Without a total there is no percentage to show, so even a minimized window keeps its normal
    // caption. m_strCaption stays untouched for the way back.
    if (m_bMinimized && m_nTotal != 0) {
        m_strMinimizedCaption = Format(IDS_TRANSFER_MINIMIZED, std::to_string(m_nPercent), m_strItem);
        ::SetWindowTextA(m_hWnd, m_strMinimizedCaption.c_str());
    } else {
        ::SetWindowTextA(m_hWnd, m_strCaption.c_str());
    }
}

LRESULT CTransferDialog::OnSize(WPARAM kind, LPARAM) {
    if (kind == SIZE_MINIMIZED) {
        m_bMinimized = true;
        UpdateTitle();
    } else if (kind == SIZE_RESTORED || kind == SIZE_MAXIMIZED) {
        m_bMinimized = false;
        ::SetWindowTextA(m_hWnd, m_strCaption.c_str());
    }
    return Default();
}

void CTransferDialog::Cascade(int others) {
    // The offset starts over after eight steps: with a 20-pixel caption, 2 open dialogs give 40
    // pixels and 8 give 0.
    const int step = (others % kCascadeSteps) * ::GetSystemMetrics(SM_CYCAPTION);
    if (step == 0) return;
    RECT rect{};
    ::GetWindowRect(m_hWnd, &rect);
    ::SetWindowPos(m_hWnd, nullptr, rect.left + step, rect.top + step, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CTransferDialog::OnDestroyMsg(WPARAM, LPARAM) {
    if (g_nOpenDialogs > 0) --g_nOpenDialogs;
    return Default();
}

LRESULT CTransferDialog::OnClose(WPARAM, LPARAM) {
    OnCancel();
    // The message ends here without default handling; OnCancel alone decides whether the window
    // goes.
    return 0;
}

void CTransferDialog::OnCancel() {
    // Cancel and the close box do nothing during a check. Otherwise the window is destroyed last,
    // because PostNcDestroy then deletes this object and no member may be touched afterwards.
    if (m_bScanning) return;
    m_bCancelled = true;
    if (m_pCancelContext && m_pfnCancel) m_pfnCancel(m_pCancelContext);
    if (m_bCreated) DestroyWindow();
}

// False covers more than a clean file: checking turned off, a cancelled dialog, an extension that
// is not checked, or a check that gave no answer. LastScanResult tells Unchecked apart, but the
// early returns leave its earlier value.
bool CTransferDialog::ScanFile(const std::string& path) {
    if (GeneralValue("ScanFiles") == 0 || m_bCancelled) return false;
    if (!transfer::IsScannedExtension(path)) return false;
    m_lastScan = transfer::ScanResult::Clean;
    m_animation.Open(IDR_AVI_SCANNING);
    m_animation.Play(kFirstFrame, kLastFrame, kRepeatForever);
    HWND cancel = GetDlgItem(IDCANCEL);
    ::EnableWindow(cancel, FALSE);
    // While this is set, PostNcDestroy does not delete the object. The nested message loop can
    // destroy the window, and the code after it still uses members.
    m_bScanning = true;
    bool infected = false;
    {
        CVirusScanRequest request(path);
        WaitForScan(request.DoneEvent());
        m_lastScan = request.Result();
        infected = m_lastScan == transfer::ScanResult::Infected;
    }
    m_bScanning = false;
    ::EnableWindow(cancel, TRUE);
    m_animation.Open(m_nAnimation);
    m_animation.Play(kFirstFrame, kLastFrame, kRepeatForever);
    return infected;
}

// With one handle, WAIT_OBJECT_0 means the check is done and WAIT_OBJECT_0 + 1 that messages are
// waiting. A failed wait also ends the loop.
void CTransferDialog::WaitForScan(HANDLE done) {
    CWinApp* app = GetApp();
    bool quit = false;
    int quitCode = 0;
    // The check's box may be up for long: sleep until the check ends or a message arrives.
    while (::MsgWaitForMultipleObjects(1, &done, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        MSG message;
        while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // The message is already off the queue, so the outer loop would never see it. It
                // is remembered and posted again once the check has ended.
                quit = true;
                quitCode = static_cast<int>(message.wParam);
                continue;
            }
            if (app && app->PreTranslateMessage(&message)) continue;
            ::TranslateMessage(&message);
            ::DispatchMessageA(&message);
        }
    }
    if (quit) ::PostQuitMessage(quitCode);
}

CSaveProgressDialog::CSaveProgressDialog(CHttpTransfer* transfer, const std::string& caption,
                                         const std::string& path)
    : CTransferDialog(IDR_AVI_TRANSFER, "", "", "", kBytesUnit, nullptr, false), m_pTransfer(transfer) {
    SetCaption(caption);
    SetTargetPath(path);
    SetPosition(0);
    // Set last, so nothing in the constructor can cancel the transfer.
    SetCancelCallback(this, &CSaveProgressDialog::OnCancelled);
}

CSaveProgressDialog::~CSaveProgressDialog() {
    if (m_pTransfer) m_pTransfer->ForgetSaveDialog(this);
}

void CSaveProgressDialog::OnCancelled(void* self) {
    auto* dialog = static_cast<CSaveProgressDialog*>(self);
    CHttpTransfer* transfer = dialog->m_pTransfer;
    if (!transfer) return;
    // The link is cut before the call, so neither the destructor nor a second cancel goes back to
    // the transfer.
    dialog->m_pTransfer = nullptr;
    transfer->CancelDownload();
}
