#include "base_frame.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base_app.h"
#include "core/path_names.h"
#include "forthcoming.h"
#include "handles.h"
#include "ole_base_doc.h"
#include "registry_key.h"
#include "respack_ids.h"
#include "transfer/transfer_notify.h"
#include "utilities.h"
#include "web_view.h"

namespace {

constexpr UINT kIndicators[] = {0, 0, 0};
constexpr UINT kHoleTimer = 26985;
constexpr UINT kHolePeriodMs = 5000;
constexpr int kRandMax = 32767;
constexpr DWORD kDockingStyle = 0xF040;
constexpr size_t kNoticeSize = 288;
constexpr size_t kNoticeTextOffset = 4, kNoticeTextLimit = 259;
constexpr size_t kNoticeValueOffsets[] = {264, 268, 272, 276};
constexpr size_t kNoticeEventOffset = 284;
constexpr int kNoticeComplete = 0, kNoticeFailed = 1;

// The generator's range is 0..32767 here whatever the run time's own maximum is.
int Rand15() {
    return std::rand() & kRandMax;
}

std::uint32_t U32At(const unsigned char* block, size_t offset) {
    return static_cast<std::uint32_t>(block[offset] | block[offset + 1] << 8 | block[offset + 2] << 16 |
                                      static_cast<std::uint32_t>(block[offset + 3]) << 24);
}

struct ProcessSearch {
    DWORD process;
    bool found;
};

BOOL CALLBACK FindProcessWindow(HWND child, LPARAM p) {
    auto* search = reinterpret_cast<ProcessSearch*>(p);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(child, &owner);
    if (owner == search->process) search->found = true;
    return !search->found;
}

}  // namespace

TransferNotice ReadTransferNotice(const unsigned char* block) {
    TransferNotice notice;
    notice.kind = static_cast<int>(U32At(block, 0));
    const char* text = reinterpret_cast<const char*>(block + kNoticeTextOffset);
    notice.text.assign(text, strnlen(text, kNoticeTextLimit));
    for (size_t i = 0; i < 4; ++i) notice.values[i] = static_cast<int>(U32At(block, kNoticeValueOffsets[i]));
    notice.event = U32At(block, kNoticeEventOffset);
    return notice;
}

CBaseFrame::CBaseFrame() : m_holes(::CreateRectRgn(0, 0, 0, 0)), m_pIndicators(kIndicators) {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    CRegistryKey general(HKEY_CURRENT_USER, static_cast<int>(RegistrySection::General));
    m_bHoleMode = general.ValueExists("SwissCheese") && general.GetInt("SwissCheese") != 0;
    m_messages.On(WM_CREATE, this, &CBaseFrame::OnCreate);
    m_messages.On(WM_DESTROY, this, &CBaseFrame::OnDestroy);
    m_messages.On(WM_CLOSE, this, &CBaseFrame::OnClose);
    m_messages.On(WM_SIZE, this, &CBaseFrame::OnSize);
    m_messages.On(WM_TIMER, this, &CBaseFrame::OnTimer);
    m_messages.On(RegisteredMessage("VORLANE_TRANSFER_NOTIFY"), this, &CBaseFrame::OnTransferNotice);
}

CBaseFrame::~CBaseFrame() = default;

bool CBaseFrame::PreCreateWindow(CREATESTRUCTA& cs) {
    CWinApp* app = GetApp();
    const std::string saved = app ? app->GetProfileString("Settings", "Position") : std::string();
    if (const auto position = ParseWindowPosition(saved)) {
        cs.x = position->left;
        cs.y = position->top;
        cs.cx = position->width;
        cs.cy = position->height;
        if (app->m_nCmdShow == SW_SHOWNORMAL && position->showCommand != SW_SHOWMINIMIZED) {
            app->m_nCmdShow = position->showCommand;
        }
    }
    return CFrameWnd::PreCreateWindow(cs);
}

LRESULT CBaseFrame::OnCreate(WPARAM wParam, LPARAM lParam) {
    if (CFrameWnd::OnCreate(wParam, lParam) == -1) return -1;
    if (!m_statusBar.Create(this, WS_CHILD | WS_VISIBLE | CCS_BOTTOM, kStatusBarId)) return -1;
    if (!m_statusBar.SetIndicators(m_pIndicators, m_nPaneCount)) return -1;
    m_statusBar.SetProgIndex(m_nPaneCount - 2);
    m_statusBar.SetAVIIndex(m_nPaneCount - 1);
    m_statusBar.SetAnimation(static_cast<int>(StatusAnimation::Idle), 0);
    m_statusBar.SetAVIOverlayIcon(static_cast<HICON>(
        ::LoadImageA(ResInst, MAKEINTRESOURCEA(IDI_ANIMATION_OVERLAY), IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR)));
    EnableDocking(kDockingStyle);

    CBaseApp* app = GetBaseApp();
    UINT bitmapId = 0;
    const UINT* ids = nullptr;
    int count = 0;
    if (app) app->GetToolBarInfo(bitmapId, ids, count);
    if (!m_toolBars.Create(this, bitmapId, ids, count, nullptr)) return -1;
    if (app) app->SetFrames(this, nullptr, &m_toolBars, &m_statusBar);
    const bool restored = m_toolBars.Load();
    if (!restored && app) app->CreateControlBars();
    if (app) app->OnControlBarsCreated();
    if (!restored && app) app->PlaceBars(&m_toolBars);
    if (m_bHoleMode) ::SetTimer(m_hWnd, kHoleTimer, kHolePeriodMs, nullptr);
    SetMessageText(kIdleMessageId);
    return 0;
}

LRESULT CBaseFrame::OnDestroy(WPARAM wParam, LPARAM lParam) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (::GetWindowPlacement(m_hWnd, &placement) && GetApp()) {
        // The normal rectangle is in workspace coordinates; the window is created in screen ones.
        RECT work{};
        ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        const RECT& normal = placement.rcNormalPosition;
        const WindowPosition position{normal.left + work.left, normal.top + work.top,
                                      normal.right - normal.left, normal.bottom - normal.top,
                                      static_cast<int>(placement.showCmd)};
        GetApp()->WriteProfileString("Settings", "Position", FormatWindowPosition(position));
    }
    const LRESULT result = CFrameWnd::OnDestroy(wParam, lParam);
    m_toolBars.Destroy();
    if (m_bHoleMode) ::KillTimer(m_hWnd, kHoleTimer);
    CBaseApp* app = GetBaseApp();
    if (app && app->m_pHostFrame == this) app->SetFrames(nullptr, nullptr, nullptr, nullptr);
    return result;
}

LRESULT CBaseFrame::OnClose(WPARAM wParam, LPARAM lParam) {
    if (IsWindowVisible()) m_toolBars.Save();
    return CFrameWnd::OnClose(wParam, lParam);
}

LRESULT CBaseFrame::OnSize(WPARAM wParam, LPARAM lParam) {
    CFrameWnd::OnSize(wParam, lParam);
    if (m_bHoleMode) {
        ::SetRectRgn(m_holes, 0, 0, 0, 0);
        ApplyHoles();
    }
    m_toolBars.MoveBars();
    return 0;
}

LRESULT CBaseFrame::OnTimer(WPARAM id, LPARAM) {
    if (m_bHoleMode && id == kHoleTimer && PunchHole()) ApplyHoles();
    return Default();
}

bool CBaseFrame::PunchHole() {
    const int d = Rand15() * 70 / kRandMax + 30;
    const int r = d / 2;
    const int m = ::GetSystemMetrics(SM_CYSIZE) + ::GetSystemMetrics(SM_CYFRAME) + r;
    RECT window;
    ::GetWindowRect(m_hWnd, &window);
    const int w = window.right - window.left, h = window.bottom - window.top;
    const int x = static_cast<int>(static_cast<long long>(Rand15()) * w / kRandMax) - r;
    const int y = static_cast<int>(static_cast<long long>(h - m) * Rand15() / kRandMax) + m - r;
    const RECT square{x, y, x + d, y + d};
    if (::RectInRegion(m_holes, &square)) return false;
    CRgn circle(::CreateEllipticRgn(x, y, x + d, y + d));
    ::CombineRgn(m_holes, m_holes, circle, RGN_OR);
    return true;
}

void CBaseFrame::ApplyHoles() {
    if (!m_hWnd) return;
    RECT window;
    ::GetWindowRect(m_hWnd, &window);
    HRGN region = ::CreateRectRgn(0, 0, window.right - window.left, window.bottom - window.top);
    ::CombineRgn(region, region, m_holes, RGN_DIFF);
    // The window owns the region from here on.
    ::SetWindowRgn(m_hWnd, region, TRUE);
}

void CBaseFrame::GetMessageString(UINT id, std::string& text) const {
    auto* doc = dynamic_cast<COleBaseDoc*>(GetActiveDocument());
    if (id == kIdleMessageId && doc && !doc->GetStatusText().empty()) {
        // A document's own status text (a link's URL, say) is shown whole.
        text = doc->GetStatusText();
        return;
    }
    CFrameWnd::GetMessageString(id, text);
    if (text.find('/') != std::string::npos) text = GetPathSegment(text, doc ? doc->GetActiveViewIndex() : 0);
}

bool CBaseFrame::GetToolTipText(UINT id, std::string& text) const {
    if (m_toolBars.GetToolTipText(id, text)) return true;
    if (!m_toolBars.ShowToolTips()) return false;
    return CFrameWnd::GetToolTipText(id, text);
}

int CBaseFrame::AddToolBar(const UINT* ids, int count, const std::string& name, UINT dockBarId,
                           const RECT* rect) {
    const int index = m_toolBars.AddToolBar(name, ids, count);
    if (CBarBase* bar = m_toolBars.GetToolBar(index)) {
        bar->EnableDocking(CBRS_ALIGN_ANY);
        DockControlBar(bar, dockBarId, rect);
    }
    return index;
}

int CBaseFrame::AddAniBar(const UINT* frames, int count, const std::string& name, UINT dockBarId,
                          const RECT* rect) {
    const int index = m_toolBars.AddAniBar(frames, count, name);
    if (CBarBase* bar = m_toolBars.GetToolBar(index)) {
        bar->EnableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);
        DockControlBar(bar, dockBarId, rect);
    }
    return index;
}

int CBaseFrame::AddComboBar(const std::string& label, const std::string& name, int width, UINT dockBarId,
                            const RECT* rect) {
    const int index = m_toolBars.AddComboBar(label, name, width);
    if (CBarBase* bar = m_toolBars.GetToolBar(index)) {
        bar->EnableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);
        DockControlBar(bar, dockBarId, rect);
    }
    return index;
}

LRESULT CBaseFrame::OnTransferNotice(WPARAM wParam, LPARAM lParam) {
    const DWORD sender = static_cast<DWORD>(wParam);
    // Only a process with a window inside this frame (an embedded page) may send notices.
    ProcessSearch search{sender, false};
    ::EnumChildWindows(m_hWnd, FindProcessWindow, reinterpret_cast<LPARAM>(&search));
    if (!search.found) return 0;
    CHandle process(::OpenProcess(PROCESS_DUP_HANDLE, FALSE, sender));
    if (!process.Get()) return 0;
    HANDLE mapping = nullptr;
    if (!::DuplicateHandle(process.Get(), reinterpret_cast<HANDLE>(lParam), ::GetCurrentProcess(), &mapping,
                           0, FALSE, DUPLICATE_SAME_ACCESS)) {
        return 0;
    }
    CHandle ownedMapping(mapping);
    void* view = ::MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, kNoticeSize);
    if (!view) return 0;
    const TransferNotice notice = ReadTransferNotice(static_cast<const unsigned char*>(view));
    if (notice.kind == kNoticeComplete) {
        NotifyTransferComplete(notice.text, notice.values[3], notice.values[1], notice.values[2],
                               notice.values[0]);
    } else if (notice.kind == kNoticeFailed) {
        NotifyTransferFailed(notice.text, notice.values[0]);
    }
    // The process handle is still open: the sender's event is duplicated from it.
    if (notice.event) {
        HANDLE event = nullptr;
        if (::DuplicateHandle(process.Get(), reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(notice.event)),
                              ::GetCurrentProcess(), &event, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
            CEventHandle set(CEventHandle::Adopt{}, event);
            set.Release();
        }
    }
    ::UnmapViewOfFile(view);
    return 0;
}

LRESULT CWebFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_QUERYNEWPALETTE || message == WM_PALETTECHANGED || message == WebColorChangeMessage()) {
        SendMessageToDescendants(message, wParam, lParam);
    }
    return CBaseFrame::WindowProc(message, wParam, lParam);
}
