/*
 * Drives drawing, printing and scrolling for views, with the same OnPrepareDC and drawing hooks
 * serving screen, printer and preview. A null CPrintInfo means screen painting; otherwise it
 * carries the page number, the limits and the flag by which a view ends the job. PrintPages runs a
 * whole job, from preparing through the page loop to the end calls, while RenderPreviewPage does
 * one page of it. The scrolling view keeps its position in the window's scroll bars, and
 * OnPrepareDC turns that position into a viewport offset before each screen paint.
 */
#include <commdlg.h>

#include <algorithm>
#include <cstdlib>

#include "framework/docview.h"

// A maximum of 0xFFFF stands for an unknown page count; OnPrepareDC and DoPreparePrinting both
// test for it.
CPrintInfo::CPrintInfo() {
    m_pd.lStructSize = sizeof m_pd;
    m_pd.nMinPage = 1;
    m_pd.nMaxPage = 0xFFFF;
    m_pd.nFromPage = 1;
    m_pd.nToPage = 0xFFFF;
}

CPrintInfo::~CPrintInfo() {
    // The DC that the print dialog returns belongs to this object, so a copy of m_pd kept
    // elsewhere must clear hDC.
    if (m_pd.hDC) ::DeleteDC(m_pd.hDC);
}

CView::CView() = default;

CView::~CView() {
    if (m_pDocument) m_pDocument->RemoveView(this);
}

bool CView::Create(CFrameWnd* frame, CCreateContext* context) {
    if (context && context->m_pCurrentDoc) context->m_pCurrentDoc->AddView(this);
    m_messages.On(WM_PAINT, this, &CView::OnPaint);
    m_messages.On(WM_MOUSEACTIVATE, this, &CView::OnMouseActivate);
    RECT rect{0, 0, 0, 0};
    const char* cls = FrameworkWindowClass(CS_DBLCLKS, nullptr, nullptr);
    return CreateEx(WS_EX_CLIENTEDGE, cls, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, frame->m_hWnd,
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kFirstPaneId)));
}

// The view must therefore be created with new, and no pointer to it may be used once its window is
// destroyed.
void CView::PostNcDestroy() {
    delete this;
}

// The view's own handlers come first, and the document is asked only if they decline.
bool CView::OnCmdMsg(UINT id, CCmdUI* update) {
    if (CCmdTarget::OnCmdMsg(id, update)) return true;
    return m_pDocument && m_pDocument->OnCmdMsg(id, update);
}

void CView::OnInitialUpdate() {
    OnUpdate(nullptr);
}

void CView::OnUpdate(CView*) {
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CView::OnPrepareDC(HDC, CPrintInfo* info) {
    // Without a page count a job prints the first page and then asks the view to go on.
    if (info) info->m_bContinuePrinting = info->GetMaxPage() != 0xFFFF || info->m_nCurPage == 1;
}

bool CView::OnPreparePrinting(CPrintInfo* info) {
    return DoPreparePrinting(info);
}
void CView::OnBeginPrinting(HDC, CPrintInfo*) {}
void CView::OnEndPrinting(HDC, CPrintInfo*) {}
void CView::OnPrint(HDC dc, CPrintInfo*) {
    OnDraw(dc);
}

// Returns true without a dialog when the output DC is already settled, as in preview or when the
// caller supplies a target. Otherwise a cancelled or failed dialog returns false, which ends the
// job before any begin hook runs.
bool CView::DoPreparePrinting(CPrintInfo* info) {
    if (info->m_bPreview || info->m_hTargetDC) return true;
    CWinApp* app = GetApp();
    info->m_pd.hwndOwner = app->MessageBoxOwner();
    info->m_pd.Flags |= PD_RETURNDC | PD_USEDEVMODECOPIESANDCOLLATE | PD_NOSELECTION;
    // Without a known page count a page range makes no sense, so the dialog's range fields are
    // disabled.
    if (info->m_pd.nMaxPage == 0xFFFF) info->m_pd.Flags |= PD_NOPAGENUMS;
    info->m_pd.hDevMode = app->m_hDevMode;
    info->m_pd.hDevNames = app->m_hDevNames;
    if (!::PrintDlgA(&info->m_pd)) return false;
    // The dialog may replace these handles, so the current ones go back to the application, where
    // the next job starts from the same printer settings.
    app->m_hDevMode = info->m_pd.hDevMode;
    app->m_hDevNames = info->m_pd.hDevNames;
    return info->m_pd.hDC != nullptr;
}

bool CView::PrintPages(CPrintInfo& info) {
    if (!OnPreparePrinting(&info)) return false;
    // A target DC set by the caller wins over the dialog's DC and is not deleted here.
    HDC dc = info.m_hTargetDC ? info.m_hTargetDC : info.m_pd.hDC;
    if (!dc) return false;
    // Only a real printer gets the document and page calls; a memory DC, for instance, just
    // receives the drawing.
    const bool printer = ::GetDeviceCaps(dc, TECHNOLOGY) == DT_RASPRINTER;
    std::string title = GetDocument() ? GetDocument()->GetTitle() : std::string();
    DOCINFOA docInfo{};
    docInfo.cbSize = sizeof docInfo;
    docInfo.lpszDocName = title.c_str();
    // Returning here is fine for the hooks, since OnBeginPrinting has not run and needs no
    // matching OnEndPrinting.
    if (printer && ::StartDocA(dc, &docInfo) <= 0) return false;
    OnBeginPrinting(dc, &info);
    // With a page count of 5 and the default end page of 0xFFFF, the loop stops after page 5.
    const UINT last = std::min(info.GetMaxPage(), info.GetToPage());
    bool ok = true;
    for (info.m_nCurPage = info.GetFromPage(); info.m_nCurPage <= last; ++info.m_nCurPage) {
        // Runs before StartPage so that a view can end the job without a blank sheet coming out.
        // Stopping this way leaves ok true, and the document is completed normally.
        OnPrepareDC(dc, &info);
        if (!info.m_bContinuePrinting) break;
        if (printer && ::StartPage(dc) <= 0) {
            ok = false;
            break;
        }
        info.m_rectDraw = {0, 0, ::GetDeviceCaps(dc, HORZRES), ::GetDeviceCaps(dc, VERTRES)};
        // Saved after OnPrepareDC, so its mapping holds for the page while anything OnPrint
        // changes is undone.
        const int saved = ::SaveDC(dc);
        OnPrint(dc, &info);
        ::RestoreDC(dc, saved);
        if (printer && ::EndPage(dc) <= 0) {
            ok = false;
            break;
        }
    }
    // Reached after a page failure too, so the view can release what it made in OnBeginPrinting.
    OnEndPrinting(dc, &info);
    if (printer) {
        if (ok) {
            ::EndDoc(dc);
        } else {
            ::AbortDoc(dc);
        }
    }
    return ok;
}

void CView::OnFilePrint() {
    CPrintInfo info;
    PrintPages(info);
}

// One pass of the PrintPages loop without the printer calls. The caller sets the page number and
// m_rectDraw beforehand and makes the begin and end calls itself.
void CView::RenderPreviewPage(HDC dc, CPrintInfo& info) {
    OnPrepareDC(dc, &info);
    if (!info.m_bContinuePrinting) return;
    const int saved = ::SaveDC(dc);
    OnPrint(dc, &info);
    ::RestoreDC(dc, saved);
}

LRESULT CView::OnPaint(WPARAM, LPARAM) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    OnPrepareDC(dc, nullptr);
    OnDraw(dc);
    ::EndPaint(m_hWnd, &ps);
    return 0;
}

LRESULT CView::OnMouseActivate(WPARAM, LPARAM) {
    // Default handling runs first and its result is returned unchanged; switching the active view
    // is an extra step.
    const LRESULT result = Default();
    if (auto* frame = dynamic_cast<CFrameWnd*>(GetParentFrame())) {
        if (frame->GetActiveView() != this) frame->SetActiveView(this);
    }
    return result;
}

CScrollView::CScrollView() {
    m_messages.On(WM_SIZE, this, &CScrollView::OnSize);
    m_messages.On(WM_VSCROLL, this, &CScrollView::OnVScroll);
    m_messages.On(WM_HSCROLL, this, &CScrollView::OnHScroll);
    m_messages.On(WM_MOUSEWHEEL, this, &CScrollView::OnMouseWheel);
}

// Sizes are used as device pixels. A page or line size that is zero both ways is derived: a total
// height of 2000 gives a page of 200 and a line of 20. May be called before the window exists, in
// which case the bars are set by a later WM_SIZE.
void CScrollView::SetScrollSizes(int mapMode, SIZE total, SIZE page, SIZE line) {
    m_nMapMode = mapMode;
    m_totalDev = total;
    m_pageDev = page.cx || page.cy ? page : SIZE{total.cx / 10, total.cy / 10};
    m_lineDev = line.cx || line.cy ? line : SIZE{m_pageDev.cx / 10, m_pageDev.cy / 10};
    if (m_hWnd) UpdateBars();
}

POINT CScrollView::GetScrollPosition() const {
    SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
    POINT at{0, 0};
    if (!m_hWnd) return at;
    if (::GetScrollInfo(m_hWnd, SB_HORZ, &si)) at.x = si.nPos;
    si.fMask = SIF_POS;
    if (::GetScrollInfo(m_hWnd, SB_VERT, &si)) at.y = si.nPos;
    return at;
}

void CScrollView::ScrollToPosition(POINT position) {
    const POINT now = GetScrollPosition();
    OnScrollBy(SIZE{position.x - now.x, position.y - now.y}, true);
}

void CScrollView::OnPrepareDC(HDC dc, CPrintInfo* info) {
    // Only screen painting is scrolled; a print or preview DC keeps its own origin. Viewport
    // origins are in device units, so the pixel position applies in any mapping mode.
    if (!info) {
        const POINT at = GetScrollPosition();
        ::SetMapMode(dc, m_nMapMode);
        ::SetViewportOrgEx(dc, -at.x, -at.y, nullptr);
    }
    CView::OnPrepareDC(dc, info);
}

void CScrollView::UpdateBars() {
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
    // The range is inclusive. A total of 1000 in a client height of 300 gives a maximum of 999 and
    // a page of 300, so the furthest position is 700.
    si.nMax = m_totalDev.cy > 0 ? m_totalDev.cy - 1 : 0;
    si.nPage = static_cast<UINT>(std::max<LONG>(client.bottom, 0));
    ::SetScrollInfo(m_hWnd, SB_VERT, &si, TRUE);
    si.nMax = m_totalDev.cx > 0 ? m_totalDev.cx - 1 : 0;
    si.nPage = static_cast<UINT>(std::max<LONG>(client.right, 0));
    ::SetScrollInfo(m_hWnd, SB_HORZ, &si, TRUE);
}

LRESULT CScrollView::OnSize(WPARAM, LPARAM) {
    const LRESULT result = Default();
    UpdateBars();
    return result;
}

// The low byte of scrollCode is the horizontal code and the high byte the vertical one; 0xFF
// leaves that axis alone. With doScroll false it only reports whether the position would change.
bool CScrollView::OnScroll(UINT scrollCode, UINT, bool doScroll) {
    SIZE delta{0, 0};
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    auto axis = [&](int bar, int code, LONG line, LONG page, LONG& out) {
        SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
        ::GetScrollInfo(m_hWnd, bar, &si);
        const int maxPos = std::max(0, si.nMax - static_cast<int>(si.nPage) + 1);
        int target = si.nPos;
        switch (code) {
            case SB_LINEUP: target -= std::max<LONG>(line, 1); break;
            case SB_LINEDOWN: target += std::max<LONG>(line, 1); break;
            case SB_PAGEUP: target -= std::max<LONG>(page, 1); break;
            case SB_PAGEDOWN: target += std::max<LONG>(page, 1); break;
            case SB_TOP: target = 0; break;
            case SB_BOTTOM: target = maxPos; break;
            case SB_THUMBTRACK:
            // Read from the scroll bar because the position in the message is only 16 bits wide.
            case SB_THUMBPOSITION: target = si.nTrackPos; break;
            // Codes such as SB_ENDSCROLL leave the delta at zero, so nothing moves.
            default: return;
        }
        target = std::clamp(target, 0, maxPos);
        out = target - si.nPos;
    };
    const int horizontal = LOBYTE(scrollCode), vertical = HIBYTE(scrollCode);
    if (horizontal != 0xFF)
        axis(SB_HORZ, horizontal, m_lineDev.cx, m_pageDev.cx ? m_pageDev.cx : client.right, delta.cx);
    if (vertical != 0xFF)
        axis(SB_VERT, vertical, m_lineDev.cy, m_pageDev.cy ? m_pageDev.cy : client.bottom, delta.cy);
    return OnScrollBy(delta, doScroll);
}

bool CScrollView::OnScrollBy(SIZE size, bool doScroll) {
    if (size.cx == 0 && size.cy == 0) return false;
    if (!doScroll) return true;
    const POINT now = GetScrollPosition();
    ::SetScrollPos(m_hWnd, SB_HORZ, now.x + size.cx, TRUE);
    ::SetScrollPos(m_hWnd, SB_VERT, now.y + size.cy, TRUE);
    // Windows limits the position to the range, so it is read back and the pixels move by the
    // distance really scrolled. Going from 0 to 60 shifts the content up by 60.
    const POINT after = GetScrollPosition();
    ::ScrollWindowEx(m_hWnd, now.x - after.x, now.y - after.y, nullptr, nullptr, nullptr, nullptr,
                     SW_INVALIDATE | SW_ERASE | SW_SCROLLCHILDREN);
    return true;
}

LRESULT CScrollView::OnVScroll(WPARAM wParam, LPARAM) {
    OnScroll(MAKEWORD(0xFF, LOWORD(wParam)), HIWORD(wParam));
    return 0;
}

LRESULT CScrollView::OnHScroll(WPARAM wParam, LPARAM) {
    OnScroll(MAKEWORD(LOWORD(wParam), 0xFF), HIWORD(wParam));
    return 0;
}

LRESULT CScrollView::OnMouseWheel(WPARAM wParam, LPARAM) {
    const int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
    const LONG line = std::max<LONG>(m_lineDev.cy, 16);
    // A positive wheel delta means rolling away from the user, hence the minus sign. One such
    // notch with a line of 20 scrolls by -60, towards the top.
    OnScrollBy(SIZE{0, -notches * 3 * line}, true);
    return 0;
}
