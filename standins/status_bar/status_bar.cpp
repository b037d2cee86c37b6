#include "status_bar/status_bar.h"

#include <commctrl.h>

#include <algorithm>

namespace {
constexpr int kProgressWidth = 130;
constexpr int kAnimationWidth = 28;
constexpr UINT kAnimationTimer = 1;
constexpr UINT kAnimationPeriodMs = 120;
constexpr UINT kAnimationStripId = 183;
}  // namespace

// The animation pane: a child over the last part that paints the current frame.
class CPXStatusBar::CAnimationPane : public CWnd {
public:
    explicit CAnimationPane(CPXStatusBar* bar) : m_pBar(bar) {
        m_messages.On(WM_PAINT, this, &CAnimationPane::OnPaint);
    }

private:
    LRESULT OnPaint(WPARAM, LPARAM) {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(m_hWnd, &ps);
        RECT client;
        ::GetClientRect(m_hWnd, &client);
        m_pBar->PaintAnimation(dc, client);
        ::EndPaint(m_hWnd, &ps);
        return 0;
    }
    CPXStatusBar* m_pBar;
};

CPXStatusBar::CPXStatusBar() {
    m_messages.On(WM_SIZE, this, &CPXStatusBar::OnSize);
    m_messages.On(WM_TIMER, this, &CPXStatusBar::OnTimer);
    m_messages.On(WM_SETTEXT, this, &CPXStatusBar::OnSetText);
}

CPXStatusBar::~CPXStatusBar() {
    if (m_hOverlay) ::DestroyIcon(m_hOverlay);
}

bool CPXStatusBar::Create(CWnd* parent, DWORD style, UINT id) {
    if (!CreateEx(0, STATUSCLASSNAMEA, "", style | WS_CHILD | SBARS_SIZEGRIP, RECT{0, 0, 0, 0},
                  parent->m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)))) {
        return false;
    }
    m_progress = ::CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | PBS_SMOOTH, 0, 0, 0, 0, m_hWnd, nullptr,
                                   ::GetModuleHandleA(nullptr), nullptr);
    m_pane = std::make_unique<CAnimationPane>(this);
    m_pane->CreateEx(0, FrameworkWindowClass(), "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 0, 0}, m_hWnd, nullptr);
    if (HMODULE pack = ::GetModuleHandleA("RESPACK.dll")) {
        m_strip.Reset(static_cast<HBITMAP>(::LoadImageA(pack, MAKEINTRESOURCEA(kAnimationStripId),
                                                        IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
        if (m_strip) {
            BITMAP info{};
            ::GetObjectA(m_strip, sizeof info, &info);
            m_nFrameCount = info.bmHeight ? std::max(1, static_cast<int>(info.bmWidth / info.bmHeight)) : 1;
        }
    }
    return m_progress != nullptr;
}

bool CPXStatusBar::SetIndicators(const UINT* ids, int count) {
    if (!m_hWnd || count <= 0) return false;
    m_indicators.assign(ids, ids + count);
    Layout();
    return true;
}

void CPXStatusBar::Layout() {
    if (m_indicators.empty()) return;
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    const int count = static_cast<int>(m_indicators.size());
    std::vector<int> edges(static_cast<size_t>(count), -1);
    const int grip = ::GetSystemMetrics(SM_CXVSCROLL);
    int right = client.right - grip;
    for (int i = count - 1; i >= 1; --i) {
        const int width = i == m_nProgPane ? kProgressWidth : i == m_nAviPane ? kAnimationWidth : 0;
        edges[static_cast<size_t>(i - 1)] = right - width;
        right -= width;
    }
    SendMessage(SB_SETPARTS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(edges.data()));
    // Each pane's child covers the part between its edges, inside the part's border.
    auto place = [&](HWND child, int pane) {
        if (!child || pane < 0 || pane >= count) return;
        const int left = pane == 0 ? 0 : edges[static_cast<size_t>(pane - 1)];
        const int end = edges[static_cast<size_t>(pane)] == -1 ? static_cast<int>(client.right) - grip
                                                               : edges[static_cast<size_t>(pane)];
        ::MoveWindow(child, left + 3, 3, std::max(0, end - left - 6),
                     std::max(0, static_cast<int>(client.bottom) - 5), TRUE);
    };
    place(m_progress, m_nProgPane);
    if (m_pane) place(m_pane->m_hWnd, m_nAviPane);
}

LRESULT CPXStatusBar::OnSize(WPARAM, LPARAM) {
    const LRESULT result = Default();
    Layout();
    return result;
}

LRESULT CPXStatusBar::OnSetText(WPARAM, LPARAM lParam) {
    const char* text = reinterpret_cast<const char*>(lParam);
    return SendMessage(SB_SETTEXTA, 0, reinterpret_cast<LPARAM>(text ? text : ""));
}

void CPXStatusBar::SetText(const std::string& text) {
    SendMessage(SB_SETTEXTA, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

std::string CPXStatusBar::GetText() const {
    const LRESULT length = LOWORD(SendMessage(SB_GETTEXTLENGTHA, 0));
    std::string text(static_cast<size_t>(length) + 1, '\0');
    SendMessage(SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return text;
}

void CPXStatusBar::SetRange(int lower, int upper) {
    m_nUpper = upper;
    ::SendMessageA(m_progress, PBM_SETRANGE32, static_cast<WPARAM>(lower), upper);
    ::ShowWindow(m_progress, upper > lower ? SW_SHOWNA : SW_HIDE);
}

void CPXStatusBar::SetPos(int position) {
    m_nPos = position;
    ::SendMessageA(m_progress, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void CPXStatusBar::SetAnimation(int mode, int) {
    m_nAnimation = mode;
    if (mode == static_cast<int>(StatusAnimation::Running)) {
        ::SetTimer(m_hWnd, kAnimationTimer, kAnimationPeriodMs, nullptr);
    } else {
        ::KillTimer(m_hWnd, kAnimationTimer);
        m_nFrame = 0;
    }
    if (m_pane) ::InvalidateRect(m_pane->m_hWnd, nullptr, TRUE);
}

LRESULT CPXStatusBar::OnTimer(WPARAM id, LPARAM) {
    if (id != kAnimationTimer) return Default();
    m_nFrame = (m_nFrame + 1) % m_nFrameCount;
    if (m_pane) ::InvalidateRect(m_pane->m_hWnd, nullptr, FALSE);
    return 0;
}

void CPXStatusBar::SetAVIOverlayIcon(HICON icon) {
    if (m_hOverlay) ::DestroyIcon(m_hOverlay);
    m_hOverlay = icon;
    m_nOverlay = icon ? 1 : 0;
}

void CPXStatusBar::ShowAVIOverlayIcon(int number) {
    m_nOverlay = number;
    if (m_pane) ::InvalidateRect(m_pane->m_hWnd, nullptr, TRUE);
}

void CPXStatusBar::PaintAnimation(HDC dc, const RECT& pane) {
    ::FillRect(dc, &pane, ::GetSysColorBrush(COLOR_BTNFACE));
    const int size = std::min(pane.right - pane.left, pane.bottom - pane.top);
    const int x = (pane.right - size) / 2, y = (pane.bottom - size) / 2;
    if (m_strip) {
        BITMAP info{};
        ::GetObjectA(m_strip, sizeof info, &info);
        MemoryDC source(dc);
        SelectScope select(source, m_strip);
        ::SetStretchBltMode(dc, HALFTONE);
        ::StretchBlt(dc, x, y, size, size, source, m_nFrame * info.bmHeight, 0, info.bmHeight, info.bmHeight,
                     SRCCOPY);
    }
    if (m_hOverlay && m_nOverlay && m_nAnimation != static_cast<int>(StatusAnimation::Running)) {
        ::DrawIconEx(dc, pane.right - 16, pane.bottom - 16, m_hOverlay, 16, 16, 0, nullptr, DI_NORMAL);
    }
}
