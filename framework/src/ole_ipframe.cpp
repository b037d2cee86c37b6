// In-place activation of a server document: the frame inside the container's site window, the
// bars in the container's frame through border space, the merged menu, the resize bar and the
// drop target.
#include <ole2.h>
#include <commctrl.h>

#include <algorithm>

#include "framework/ole.h"
#include "framework/text.h"

namespace {

template <class T>
void ReleaseInterface(T*& pointer) {
    if (pointer) pointer->Release();
    pointer = nullptr;
}

// Groups of a merged menu that belong to the object: edit, object and help.
constexpr int kEditGroup = 1;
constexpr int kObjectGroup = 3;
constexpr int kHelpGroup = 5;

enum Handle { kTopLeft, kTop, kTopRight, kRight, kBottomRight, kBottom, kBottomLeft, kLeft, kHandleCount };
constexpr int kHandleSize = COleResizeBar::kBorder + 2;

}  // namespace

// ---- the container's frame

COleCntrFrameWnd::COleCntrFrameWnd(COleIPFrameWnd* inPlaceFrame, IOleInPlaceUIWindow* window)
    : m_pInPlaceFrame(inPlaceFrame), m_pWindow(window) {
    if (m_pWindow) m_pWindow->AddRef();
}

COleCntrFrameWnd::~COleCntrFrameWnd() {
    // The window is the container's: it is only let go of.
    Detach();
    ReleaseInterface(m_pWindow);
}

void COleCntrFrameWnd::ReleaseBorderSpace() {
    if (m_pWindow) m_pWindow->SetBorderSpace(nullptr);
}

void COleCntrFrameWnd::RecalcLayout() {
    if (!m_hWnd || !m_pWindow) return;
    RECT border{};
    if (FAILED(m_pWindow->GetBorder(&border))) return;
    const int width = border.right - border.left;
    struct Row {
        std::vector<CControlBar*> bars;
        int height = 0;
    };
    std::vector<Row> rows[2];  // top, bottom
    // The width each bar of a row that stretches gets, beside the fixed ones.
    const auto ShareOf = [width](const Row& row) {
        int fixedTotal = 0, stretching = 0;
        for (CControlBar* bar : row.bars) {
            if (const int fixed = bar->FixedWidth()) {
                fixedTotal += fixed;
            } else {
                ++stretching;
            }
        }
        return stretching ? std::max(0, width - fixedTotal) / stretching : 0;
    };
    for (CControlBar* bar : ControlBars()) {
        if (!bar->m_hWnd || !bar->m_bVisible) continue;
        auto& side = rows[bar->m_dwAlign == CBRS_ALIGN_BOTTOM ? 1 : 0];
        auto row = std::find_if(side.begin(), side.end(),
                                [&](const Row& each) { return each.bars.front()->m_nRow == bar->m_nRow; });
        if (row == side.end()) {
            side.push_back(Row{{bar}, 0});
        } else {
            row->bars.push_back(bar);
        }
    }
    int total[2] = {0, 0};
    for (int s = 0; s < 2; ++s) {
        std::stable_sort(rows[s].begin(), rows[s].end(), [](const Row& a, const Row& b) {
            return a.bars.front()->m_nRow < b.bars.front()->m_nRow;
        });
        for (Row& row : rows[s]) {
            const int share = ShareOf(row);
            for (CControlBar* bar : row.bars) {
                const int fixed = bar->FixedWidth();
                row.height = std::max(row.height, bar->CalcHeight(fixed ? fixed : share));
            }
            total[s] += row.height;
        }
    }
    BORDERWIDTHS widths{0, total[0], 0, total[1]};
    // A container that grants no space gets no bars.
    const bool granted = m_pWindow->RequestBorderSpace(&widths) == S_OK;
    if (!granted) widths = BORDERWIDTHS{0, 0, 0, 0};
    m_pWindow->SetBorderSpace(&widths);
    int top = border.top, bottom = border.bottom;
    for (int s = 0; s < 2; ++s) {
        for (Row& row : rows[s]) {
            const int y = s == 0 ? top : bottom - row.height;
            const int share = ShareOf(row);
            int x = border.left;
            for (size_t k = 0; k < row.bars.size(); ++k) {
                CControlBar* bar = row.bars[k];
                const int fixed = bar->FixedWidth();
                int w = fixed ? fixed : share;
                if (k + 1 == row.bars.size()) w = std::max<int>(w, border.right - x);
                ::SetWindowPos(bar->m_hWnd, HWND_TOP, x, y, w, row.height,
                               SWP_NOACTIVATE | (granted ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
                x += w;
            }
            if (s == 0) {
                top += row.height;
            } else {
                bottom -= row.height;
            }
        }
    }
}

// ---- the in-place frame

COleIPFrameWnd::COleIPFrameWnd() {
    m_messages.On(WM_CLOSE, this, &COleIPFrameWnd::OnClose);
}

COleIPFrameWnd::~COleIPFrameWnd() {
    // The bars have gone with the derived frame by now; the container's windows are let go of.
    delete m_pDocFrame;
    m_pDocFrame = nullptr;
    delete m_pMainFrame;
    m_pMainFrame = nullptr;
    ReleaseInterface(m_pDocWindow);
    ReleaseInterface(m_pFrame);
    ReleaseInterface(m_pActive);
    ReleaseInterface(m_pSite);
}

bool COleIPFrameWnd::CreateInPlace(COleServerDoc* doc, HWND parent, const RECT& position, const RECT& clip) {
    m_pInPlaceDoc = doc;
    CDocTemplate* docTemplate = doc->GetDocTemplate();
    m_hAccelTable = docTemplate ? docTemplate->m_hAccelInPlaceServer : nullptr;
    if (docTemplate) m_nIDHelp = docTemplate->m_nIDResource;
    CCreateContext context;
    context.m_pCurrentDoc = doc;
    context.m_pNewDocTemplate = docTemplate;
    m_pCreateContext = &context;
    RECT area = position;
    ::InflateRect(&area, COleResizeBar::kBorder, COleResizeBar::kBorder);
    ::IntersectRect(&area, &area, &clip);
    const char* cls = FrameworkWindowClass(CS_DBLCLKS, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    const bool created =
        CreateEx(0, cls, "", WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, area, parent, nullptr);
    m_pCreateContext = nullptr;
    return created;
}

bool COleIPFrameWnd::OnCreateClient(CREATESTRUCTA* cs, CCreateContext* context) {
    auto* doc = context ? dynamic_cast<COleServerDoc*>(context->m_pCurrentDoc) : nullptr;
    CView* view = doc ? doc->GetFirstView() : nullptr;
    if (!view || !view->m_hWnd) return CFrameWnd::OnCreateClient(cs, context);
    // The document keeps its one view: it moves in here for the time of the activation.
    m_pOriginalFrame = dynamic_cast<CFrameWnd*>(view->GetParentFrame());
    ::SetParent(view->m_hWnd, m_hWnd);
    ::ShowWindow(view->m_hWnd, SW_SHOW);
    m_pViewActive = view;
    return true;
}

void COleIPFrameWnd::ReturnView() {
    CView* view = m_pViewActive;
    m_pViewActive = nullptr;
    if (!view || !view->m_hWnd || !m_pOriginalFrame || !m_pOriginalFrame->m_hWnd) return;
    ::SetParent(view->m_hWnd, m_pOriginalFrame->m_hWnd);
    m_pOriginalFrame->RecalcLayout();
}

LRESULT COleIPFrameWnd::OnClose(WPARAM, LPARAM) {
    // Closing the frame ends the activation, not the document.
    DestroyWindow();
    return 0;
}

void COleIPFrameWnd::RecalcLayout() {
    if (!m_hWnd) return;
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    if (HWND bar = ::GetDlgItem(m_hWnd, kResizeBarId)) {
        ::SetWindowPos(bar, HWND_BOTTOM, 0, 0, client.right, client.bottom, SWP_NOACTIVATE);
        ::InflateRect(&client, -COleResizeBar::kBorder, -COleResizeBar::kBorder);
    }
    if (HWND view = ::GetDlgItem(m_hWnd, kFirstPaneId)) {
        ::MoveWindow(view, client.left, client.top, std::max<LONG>(client.right - client.left, 0),
                     std::max<LONG>(client.bottom - client.top, 0), TRUE);
    }
}

void COleIPFrameWnd::SetMessageText(const std::string& text) {
    if (!m_pFrame) {
        CFrameWnd::SetMessageText(text);
        return;
    }
    // The text goes to the container from the message loop, never from inside the caller: while
    // the container takes it, it may end the activation and so destroy this frame, and neither
    // the caller nor this frame must be in the middle of something then. (A call out of a message
    // that another thread sent would also be refused.)
    HWND self = m_hWnd;
    PostDeferred([self, text] {
        auto* frame = dynamic_cast<COleIPFrameWnd*>(CWnd::FromHandlePermanent(self));
        IOleInPlaceFrame* container = frame ? frame->m_pFrame : nullptr;
        if (!container) return;
        // The frame may be gone when the call returns; the container's interface is kept till then.
        container->AddRef();
        container->SetStatusText(WideText(text).c_str());
        container->Release();
    });
}

void COleIPFrameWnd::OnIdleUpdateCmdUI() {
    CFrameWnd::OnIdleUpdateCmdUI();
    if (!m_hWnd || !::IsWindowVisible(m_hWnd)) return;
    for (COleCntrFrameWnd* frame : {m_pMainFrame, m_pDocFrame}) {
        if (!frame) continue;
        for (CControlBar* bar : frame->ControlBars()) {
            if (bar->m_hWnd) bar->OnUpdateCmdUI(this);
        }
    }
}

bool COleIPFrameWnd::OnCmdMsg(UINT id, CCmdUI* update) {
    return CFrameWnd::OnCmdMsg(id, update);
}

bool COleIPFrameWnd::PreTranslateMessage(MSG* msg) {
    if (CFrameWnd::PreTranslateMessage(msg)) return true;
    // Keys the object does not take may be the container's accelerators.
    if (m_pFrame && msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST)
        return ::OleTranslateAccelerator(m_pFrame, &m_frameInfo, msg) == S_OK;
    return false;
}

bool COleIPFrameWnd::BuildUI(IOleInPlaceActiveObject* active) {
    if (!m_pFrame) return false;
    if (active) active->AddRef();
    ReleaseInterface(m_pActive);
    m_pActive = active;
    if (!m_pMainFrame) {
        HWND frameWindow = nullptr;
        m_pFrame->GetWindow(&frameWindow);
        m_pMainFrame = new COleCntrFrameWnd(this, m_pFrame);
        m_pMainFrame->Attach(frameWindow);
        if (m_pDocWindow) {
            HWND docWindow = nullptr;
            m_pDocWindow->GetWindow(&docWindow);
            m_pDocFrame = new COleCntrFrameWnd(this, m_pDocWindow);
            m_pDocFrame->Attach(docWindow);
        }
        m_bBarsCreated = OnCreateControlBars(m_pMainFrame, m_pDocFrame);
    }
    // Bars made in the container's window report their commands and tips to this frame.
    for (COleCntrFrameWnd* frame : {m_pMainFrame, m_pDocFrame}) {
        if (!frame) continue;
        for (CControlBar* bar : frame->ControlBars()) {
            char name[64] = {};
            ::GetClassNameA(bar->m_hWnd, name, sizeof name);
            if (::lstrcmpiA(name, TOOLBARCLASSNAMEA) == 0)
                ::SendMessageA(bar->m_hWnd, TB_SETPARENT, reinterpret_cast<WPARAM>(m_hWnd), 0);
            bar->m_bVisible = true;
        }
        frame->RecalcLayout();
    }

    // The menu: the container's groups with the server's popups in the edit, object and help
    // groups: the first popup edits, the last is help, the others belong to the object.
    CDocTemplate* docTemplate = m_pInPlaceDoc ? m_pInPlaceDoc->GetDocTemplate() : nullptr;
    HMENU serverMenu = docTemplate ? docTemplate->m_hMenuInPlaceServer : nullptr;
    m_hSharedMenu = ::CreateMenu();
    OLEMENUGROUPWIDTHS widths{};
    if (FAILED(m_pFrame->InsertMenus(m_hSharedMenu, &widths))) widths = OLEMENUGROUPWIDTHS{};
    const int count = serverMenu ? ::GetMenuItemCount(serverMenu) : 0;
    for (int i = 0; i < count; ++i) {
        HMENU popup = ::GetSubMenu(serverMenu, i);
        if (!popup) continue;
        char text[128] = {};
        ::GetMenuStringA(serverMenu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        const int group = i == 0 ? kEditGroup : (i == count - 1 ? kHelpGroup : kObjectGroup);
        LONG at = 0;
        for (int g = 0; g <= group; ++g) at += widths.width[g];
        ::InsertMenuA(m_hSharedMenu, static_cast<UINT>(at), MF_BYPOSITION | MF_POPUP | MF_STRING,
                      reinterpret_cast<UINT_PTR>(popup), text);
        ++widths.width[group];
        m_mergedPopups.push_back(popup);
    }
    m_hOleMenu = ::OleCreateMenuDescriptor(m_hSharedMenu, &widths);
    m_pFrame->SetMenu(m_hSharedMenu, m_hOleMenu, m_hWnd);

    std::string name;
    if (docTemplate) docTemplate->GetDocString(name, CDocTemplate::regFileTypeName);
    const std::wstring wide = WideText(name);
    m_pFrame->SetActiveObject(m_pActive, wide.c_str());
    if (m_pDocWindow) m_pDocWindow->SetActiveObject(m_pActive, wide.c_str());
    m_bUIActive = true;
    return m_bBarsCreated;
}

void COleIPFrameWnd::RemoveUI() {
    if (!m_bUIActive) return;
    m_bUIActive = false;
    if (m_pFrame) {
        m_pFrame->SetMenu(nullptr, nullptr, nullptr);
        // The popups are the template's: they leave the shared menu before it is destroyed.
        for (HMENU popup : m_mergedPopups) {
            const int count = ::GetMenuItemCount(m_hSharedMenu);
            for (int i = 0; i < count; ++i) {
                if (::GetSubMenu(m_hSharedMenu, i) == popup) {
                    ::RemoveMenu(m_hSharedMenu, static_cast<UINT>(i), MF_BYPOSITION);
                    break;
                }
            }
        }
        m_mergedPopups.clear();
        m_pFrame->RemoveMenus(m_hSharedMenu);
        m_pFrame->SetActiveObject(nullptr, nullptr);
    }
    if (m_pDocWindow) m_pDocWindow->SetActiveObject(nullptr, nullptr);
    if (m_hOleMenu) ::OleDestroyMenuDescriptor(m_hOleMenu);
    m_hOleMenu = nullptr;
    if (m_hSharedMenu) ::DestroyMenu(m_hSharedMenu);
    m_hSharedMenu = nullptr;
    for (COleCntrFrameWnd* frame : {m_pMainFrame, m_pDocFrame}) {
        if (!frame) continue;
        for (CControlBar* bar : frame->ControlBars()) {
            if (bar->m_hWnd) ::ShowWindow(bar->m_hWnd, SW_HIDE);
        }
        frame->ReleaseBorderSpace();
    }
}

// ---- the document's activation

bool COleServerDoc::ActivateInPlace(IOleClientSite* clientSite) {
    if (m_pInPlaceFrame) return true;
    if (!clientSite || !m_pObject) return false;
    IOleInPlaceSite* site = nullptr;
    if (FAILED(clientSite->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&site))) || !site)
        return false;
    CDocTemplate* docTemplate = GetDocTemplate();
    if (site->CanInPlaceActivate() != S_OK || !docTemplate || !docTemplate->m_createInPlaceFrame) {
        site->Release();
        return false;
    }
    auto* frame = dynamic_cast<COleIPFrameWnd*>(docTemplate->m_createInPlaceFrame());
    if (!frame) {
        site->Release();
        return false;
    }
    site->OnInPlaceActivate();
    HWND parent = nullptr;
    RECT position{}, clip{};
    frame->m_frameInfo.cb = sizeof frame->m_frameInfo;
    frame->m_pSite = site;
    if (FAILED(site->GetWindow(&parent)) ||
        FAILED(site->GetWindowContext(&frame->m_pFrame, &frame->m_pDocWindow, &position, &clip,
                                      &frame->m_frameInfo)) ||
        !frame->m_pFrame) {
        site->OnInPlaceDeactivate();
        delete frame;
        return false;
    }
    // A container of one document window passes no window of its own for it, or the frame.
    if (frame->m_pDocWindow &&
        static_cast<IUnknown*>(frame->m_pDocWindow) == static_cast<IUnknown*>(frame->m_pFrame))
        ReleaseInterface(frame->m_pDocWindow);
    m_pInPlaceFrame = frame;
    CWinApp* app = GetApp();
    m_pOriginalMainWnd = app ? app->m_pMainWnd : nullptr;
    if (!frame->CreateInPlace(this, parent, position, clip)) {
        m_pInPlaceFrame = nullptr;
        site->OnInPlaceDeactivate();
        if (!frame->m_hWnd) delete frame;
        return false;
    }
    // While active in place the in-place frame is the program's main window.
    if (app) app->m_pMainWnd = frame;
    site->OnUIActivate();
    frame->BuildUI(ActiveObjectInterface());
    frame->RecalcLayout();
    ::ShowWindow(frame->m_hWnd, SW_SHOW);
    if (CView* view = frame->GetActiveView()) ::SetFocus(view->m_hWnd);
    return true;
}

void COleServerDoc::UIDeactivate() {
    COleIPFrameWnd* frame = m_pInPlaceFrame;
    if (!frame || !frame->m_bUIActive) return;
    frame->RemoveUI();
    if (frame->m_pSite) frame->m_pSite->OnUIDeactivate(FALSE);
}

void COleServerDoc::DeactivateInPlace() {
    COleIPFrameWnd* frame = m_pInPlaceFrame;
    if (!frame) return;
    UIDeactivate();
    IOleInPlaceSite* site = frame->m_pSite;
    if (site) site->AddRef();
    frame->ReturnView();
    CWinApp* app = GetApp();
    if (app && app->m_pMainWnd == frame) app->m_pMainWnd = m_pOriginalMainWnd;
    m_pOriginalMainWnd = nullptr;
    m_pInPlaceFrame = nullptr;
    // Closing lets the frame keep its bars' layout; its window then goes.
    HWND window = frame->m_hWnd;
    ::SendMessageA(window, WM_CLOSE, 0, 0);
    if (::IsWindow(window)) ::DestroyWindow(window);
    if (site) {
        site->OnInPlaceDeactivate();
        site->Release();
    }
}

// ---- the resize bar

COleResizeBar::COleResizeBar() {
    m_messages.On(WM_PAINT, this, &COleResizeBar::OnPaint);
    m_messages.On(WM_NCHITTEST, this, &COleResizeBar::OnNcHitTest);
    m_messages.On(WM_SETCURSOR, this, &COleResizeBar::OnSetCursor);
    m_messages.On(WM_LBUTTONDOWN, this, &COleResizeBar::OnLButtonDown);
    m_messages.On(WM_LBUTTONUP, this, &COleResizeBar::OnLButtonUp);
}

bool COleResizeBar::Create(CWnd* parent, UINT id) {
    if (!parent || !parent->m_hWnd) return false;
    RECT client{};
    ::GetClientRect(parent->m_hWnd, &client);
    return CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, client, parent->m_hWnd,
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)));
}

namespace {
RECT HandleRect(const RECT& client, int handle) {
    const int midX = (client.right - kHandleSize) / 2, midY = (client.bottom - kHandleSize) / 2;
    const int right = client.right - kHandleSize, bottom = client.bottom - kHandleSize;
    const POINT at[kHandleCount] = {{0, 0},          {midX, 0},      {right, 0},  {right, midY},
                                    {right, bottom}, {midX, bottom}, {0, bottom}, {0, midY}};
    return RECT{at[handle].x, at[handle].y, at[handle].x + kHandleSize, at[handle].y + kHandleSize};
}
}  // namespace

int COleResizeBar::HitHandle(POINT point) const {
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    for (int handle = 0; handle < kHandleCount; ++handle) {
        const RECT rect = HandleRect(client, handle);
        if (::PtInRect(&rect, point)) return handle;
    }
    return -1;
}

LRESULT COleResizeBar::OnPaint(WPARAM, LPARAM) {
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    // A hatched frame around the object, with a black handle at each corner and side.
    CBrush hatch(::CreateHatchBrush(HS_BDIAGONAL, RGB(0, 0, 0)));
    RECT inner = client;
    ::InflateRect(&inner, -kBorder, -kBorder);
    CRgn ring(::CreateRectRgnIndirect(&client));
    CRgn hole(::CreateRectRgnIndirect(&inner));
    ::CombineRgn(ring, ring, hole, RGN_DIFF);
    ::SetBkColor(dc, ::GetSysColor(COLOR_WINDOW));
    ::FillRgn(dc, ring, hatch);
    for (int handle = 0; handle < kHandleCount; ++handle) {
        const RECT rect = HandleRect(client, handle);
        ::FillRect(dc, &rect, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
    }
    ::EndPaint(m_hWnd, &paint);
    return 0;
}

LRESULT COleResizeBar::OnNcHitTest(WPARAM, LPARAM lParam) {
    POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    ::ScreenToClient(m_hWnd, &point);
    RECT inner{};
    ::GetClientRect(m_hWnd, &inner);
    ::InflateRect(&inner, -kBorder, -kBorder);
    // The object's own area belongs to the view above.
    return ::PtInRect(&inner, point) ? HTTRANSPARENT : HTCLIENT;
}

LRESULT COleResizeBar::OnSetCursor(WPARAM, LPARAM) {
    POINT point{};
    ::GetCursorPos(&point);
    ::ScreenToClient(m_hWnd, &point);
    static const LPCSTR kCursors[kHandleCount] = {IDC_SIZENWSE, IDC_SIZENS, IDC_SIZENESW, IDC_SIZEWE,
                                                  IDC_SIZENWSE, IDC_SIZENS, IDC_SIZENESW, IDC_SIZEWE};
    const int handle = m_nDragHandle >= 0 ? m_nDragHandle : HitHandle(point);
    ::SetCursor(::LoadCursorA(nullptr, handle >= 0 ? kCursors[handle] : IDC_ARROW));
    return TRUE;
}

LRESULT COleResizeBar::OnLButtonDown(WPARAM, LPARAM lParam) {
    const POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    m_nDragHandle = HitHandle(point);
    if (m_nDragHandle < 0) return 0;
    m_ptStart = point;
    ::ClientToScreen(m_hWnd, &m_ptStart);
    HWND frame = ::GetParent(m_hWnd);
    ::GetWindowRect(frame, &m_rectStart);
    ::MapWindowPoints(nullptr, ::GetParent(frame), reinterpret_cast<POINT*>(&m_rectStart), 2);
    ::SetCapture(m_hWnd);
    return 0;
}

LRESULT COleResizeBar::OnLButtonUp(WPARAM, LPARAM lParam) {
    if (m_nDragHandle < 0) return 0;
    const int handle = m_nDragHandle;
    m_nDragHandle = -1;
    ::ReleaseCapture();
    POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    ::ClientToScreen(m_hWnd, &point);
    const int dx = point.x - m_ptStart.x, dy = point.y - m_ptStart.y;
    RECT rect = m_rectStart;
    if (handle == kTopLeft || handle == kLeft || handle == kBottomLeft) rect.left += dx;
    if (handle == kTopRight || handle == kRight || handle == kBottomRight) rect.right += dx;
    if (handle == kTopLeft || handle == kTop || handle == kTopRight) rect.top += dy;
    if (handle == kBottomLeft || handle == kBottom || handle == kBottomRight) rect.bottom += dy;
    // The site places the object; the frame's border lies outside the object's rectangle.
    ::InflateRect(&rect, -kBorder, -kBorder);
    if (rect.right <= rect.left || rect.bottom <= rect.top) return 0;
    auto* frame = dynamic_cast<COleIPFrameWnd*>(CWnd::FromHandlePermanent(::GetParent(m_hWnd)));
    if (frame && frame->Site()) frame->Site()->OnPosRectChange(&rect);
    return 0;
}

// ---- the drop target

COleDropTarget::~COleDropTarget() {
    Revoke();
}

bool COleDropTarget::Register(CWnd* window) {
    if (!window || !window->m_hWnd || m_hWnd) return false;
    if (FAILED(::RegisterDragDrop(window->m_hWnd, this))) return false;
    m_hWnd = window->m_hWnd;
    return true;
}

void COleDropTarget::Revoke() {
    if (m_hWnd) ::RevokeDragDrop(m_hWnd);
    m_hWnd = nullptr;
}

STDMETHODIMP COleDropTarget::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDropTarget) {
        *object = static_cast<IDropTarget*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP COleDropTarget::DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) {
    if (!effect) return E_INVALIDARG;
    *effect = OnDragEnter(data, keys, point) & *effect;
    return S_OK;
}

STDMETHODIMP COleDropTarget::DragOver(DWORD keys, POINTL point, DWORD* effect) {
    if (!effect) return E_INVALIDARG;
    *effect = OnDragOver(nullptr, keys, point) & *effect;
    return S_OK;
}

STDMETHODIMP COleDropTarget::DragLeave() {
    OnDragLeave();
    return S_OK;
}

STDMETHODIMP COleDropTarget::Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) {
    if (!effect) return E_INVALIDARG;
    *effect = OnDrop(data, keys, point) & *effect;
    return S_OK;
}
