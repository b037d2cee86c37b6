#include "ole_base_frame.h"

#include <algorithm>

#include "base_app.h"
#include "core/path_names.h"
#include "forthcoming.h"
#include "ole_base_doc.h"
#include "utilities.h"
#include "web_doc.h"

namespace {
// The file and page-movement commands belong to the container while the page is in place.
constexpr UINT kContainerCommands[] = {ID_FILE_NEW,     ID_FILE_OPEN, ID_FILE_SAVE,
                                       ID_FILE_SAVE_AS, ID_PREV_PANE, ID_NEXT_PANE};
}  // namespace

COleBaseFrame::COleBaseFrame() {
    m_messages.On(WM_CREATE, this, &COleBaseFrame::OnCreate);
    m_messages.On(WM_DESTROY, this, &COleBaseFrame::OnDestroy);
    m_messages.On(WM_CLOSE, this, &COleBaseFrame::OnCloseFrame);
    m_messages.On(WM_SIZE, this, &COleBaseFrame::OnSize);
    m_messages.On(WM_SHOWWINDOW, this, &COleBaseFrame::OnShowWindow);
}

COleBaseFrame::~COleBaseFrame() {
    // The extra bars are the array's; it deletes them with itself.
    m_extraBars.clear();
    RestoreFrames();
}

LRESULT COleBaseFrame::OnCreate(WPARAM wParam, LPARAM lParam) {
    if (CFrameWnd::OnCreate(wParam, lParam) == -1) return -1;
    if (!m_resizeBar.Create(this, kResizeBarId)) return -1;
    m_dropTarget.Register(this);
    return 0;
}

bool COleBaseFrame::OnCreateClient(CREATESTRUCTA* cs, CCreateContext* context) {
    m_pDoc = context ? dynamic_cast<CWebDoc*>(context->m_pCurrentDoc) : nullptr;
    CBaseApp* app = GetBaseApp();
    if (app && !app->m_bKeepViewsInPlace) ShowDocumentViews(false);
    if (!COleIPFrameWnd::OnCreateClient(cs, context)) return false;
    if (m_pDoc) m_pDoc->ReloadOnceOnShow();
    return true;
}

void COleBaseFrame::ShowDocumentViews(bool show) {
    if (!m_pDoc) return;
    if (!show) m_nHiddenViews = 0;
    for (CView* view : m_pDoc->Views()) {
        if (!view->m_hWnd) continue;
        ::ShowWindow(view->m_hWnd, show ? SW_SHOW : SW_HIDE);
        if (!show) ++m_nHiddenViews;
    }
}

void COleBaseFrame::PostNcDestroy() {
    CBaseApp* app = GetBaseApp();
    if (app && !app->m_bKeepViewsInPlace) ShowDocumentViews(true);
    COleIPFrameWnd::PostNcDestroy();
}

bool COleBaseFrame::OnCreateControlBars(CFrameWnd* containerFrame, CFrameWnd*) {
    CBaseApp* app = GetBaseApp();
    if (!containerFrame || !app) return false;
    containerFrame->EnableDocking(CBRS_ALIGN_ANY);
    UINT bitmapId = 0;
    const UINT* ids = nullptr;
    int count = 0;
    app->GetToolBarInfo(bitmapId, ids, count);
    if (!m_toolBars.Create(containerFrame, bitmapId, ids, count, nullptr)) return false;
    m_savedFrames.push_back(
        SavedFrames{app->m_pHostFrame, app->m_pInPlaceHostFrame, app->m_pToolBarArray, app->m_pStatusBar});
    app->SetFrames(this, containerFrame, &m_toolBars, nullptr);
    const bool loaded = m_toolBars.Load();
    if (!loaded) app->CreateControlBars();
    app->OnControlBarsCreated();
    if (!loaded) app->PlaceBars(&m_toolBars);
    m_toolBars.AddNextBack();
    for (CBarBase* bar : m_extraBars) containerFrame->DockControlBar(bar);
    return true;
}

int COleBaseFrame::AddExtraToolBar(const std::string& name, const UINT* ids, int count, CFrameWnd* frame,
                                   UINT dockBarId) {
    const int index = m_toolBars.AddToolBar(name, ids, count);
    CBarBase* bar = m_toolBars.GetToolBar(index);
    if (!bar) return -1;
    bar->EnableDocking(CBRS_ALIGN_ANY);
    if (frame) frame->DockControlBar(bar, dockBarId);
    m_extraBars.push_back(bar);
    return index;
}

void COleBaseFrame::RestoreFrames() {
    // The application must not keep pointers to this frame and its bars once they are gone.
    CBaseApp* app = GetBaseApp();
    if (m_savedFrames.empty()) return;
    const SavedFrames saved = m_savedFrames.front();
    m_savedFrames.clear();
    if (app && app->m_pHostFrame == this)
        app->SetFrames(saved.host, saved.inPlaceHost, saved.bars, saved.statusBar);
}

bool COleBaseFrame::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const bool command = HIWORD(wParam) <= 1 || lParam != 0;
    if (command && std::find(std::begin(kContainerCommands), std::end(kContainerCommands), id) !=
                       std::end(kContainerCommands)) {
        CFrameWnd* frame = GetActiveFrame();
        HWND top = frame ? frame->m_hWnd : m_hWnd;
        while (HWND parent = ::GetParent(top)) top = parent;
        ::PostMessageA(top, WM_COMMAND, wParam, lParam);
        return true;
    }
    return COleIPFrameWnd::OnCommand(wParam, lParam);
}

void COleBaseFrame::GetMessageString(UINT id, std::string& text) const {
    auto* doc = dynamic_cast<COleBaseDoc*>(GetActiveDocument());
    if (id == kIdleMessageId && doc && !doc->GetStatusText().empty()) {
        // The document's own text (a link's URL, say) is shown whole; only the string table's
        // prompts have slash-separated parts.
        text = doc->GetStatusText();
        return;
    }
    CFrameWnd::GetMessageString(id, text);
    const int part = doc ? std::max(doc->GetActiveViewIndex() - m_nHiddenViews, 0) : 0;
    text = GetPathSegment(text, part);
}

LRESULT COleBaseFrame::OnSize(WPARAM wParam, LPARAM lParam) {
    const LRESULT result = CFrameWnd::OnSize(wParam, lParam);
    m_toolBars.MoveBars();
    return result;
}

LRESULT COleBaseFrame::OnShowWindow(WPARAM wParam, LPARAM lParam) {
    // Shown or hidden by a call, not with its parent: a page reloaded for the showing is started
    // or stopped with it.
    if (lParam == 0 && m_pDoc && !wParam) m_pDoc->StopOnHide();
    if (lParam == 0 && m_pDoc && wParam) {
        // The frame is visible only once this message has been handled.
        HWND self = m_hWnd;
        CWebDoc* doc = m_pDoc;
        PostDeferred([self, doc] {
            auto* frame = dynamic_cast<COleBaseFrame*>(CWnd::FromHandlePermanent(self));
            if (frame && frame->m_pDoc == doc) doc->ReloadOnceOnShow();
        });
    }
    return Default();
}

LRESULT COleBaseFrame::OnCloseFrame(WPARAM wParam, LPARAM lParam) {
    m_toolBars.DelNextBack();
    if (IsWindowVisible()) m_toolBars.Save();
    return COleIPFrameWnd::OnClose(wParam, lParam);
}

LRESULT COleBaseFrame::OnDestroy(WPARAM wParam, LPARAM lParam) {
    const LRESULT result = CFrameWnd::OnDestroy(wParam, lParam);
    m_dropTarget.Revoke();
    m_toolBars.Destroy();
    m_extraBars.clear();
    RestoreFrames();
    return result;
}

int AddInPlaceToolBar(CFrameWnd* inPlaceFrame, CFrameWnd* containerFrame, const std::string& name,
                      const UINT* ids, int count) {
    auto* frame = dynamic_cast<COleBaseFrame*>(inPlaceFrame);
    return frame ? frame->AddExtraToolBar(name, ids, count, containerFrame, 0) : -1;
}

// ---- the server item

COleBaseSrvrItem::COleBaseSrvrItem(COleBaseDoc* doc) : COleServerItem(doc, true) {}

COleBaseDoc* COleBaseSrvrItem::BaseDocument() const {
    return static_cast<COleBaseDoc*>(m_pDocument);
}

void COleBaseSrvrItem::Serialize(CArchive& archive) {
    COleBaseDoc* doc = BaseDocument();
    if (doc && doc->GetEmbeddedItem() == this) doc->Serialize(archive);
}

bool COleBaseSrvrItem::OnGetExtent(DVASPECT aspect, SIZE& size) {
    COleBaseDoc* doc = BaseDocument();
    if (aspect != DVASPECT_CONTENT || !doc) return false;
    size = doc->GetExtent();
    return true;
}

bool COleBaseSrvrItem::OnDraw(HDC dc, SIZE& size) {
    COleBaseDoc* doc = BaseDocument();
    if (!doc) return false;
    const SIZE extent = doc->GetExtent();
    ::SetMapMode(dc, MM_ANISOTROPIC);
    ::SetWindowOrgEx(dc, 0, 0, nullptr);
    ::SetWindowExtEx(dc, extent.cx, extent.cy, nullptr);
    // A metafile leaves the viewport to whoever plays it.
    const DWORD kind = ::GetObjectType(dc);
    if (kind != OBJ_METADC && kind != OBJ_ENHMETADC) ::SetViewportExtEx(dc, size.cx, size.cy, nullptr);
    CBrush face(::CreateSolidBrush(::GetSysColor(COLOR_BTNFACE)));
    CPen outline(::CreatePen(PS_SOLID, 0, RGB(255, 255, 255)));
    SelectScope brush(dc, face);
    SelectScope pen(dc, outline);
    ::Rectangle(dc, 0, 0, extent.cx, extent.cy);
    return true;
}

void COleBaseSrvrItem::OnOpen() {
    COleBaseDoc* doc = BaseDocument();
    if (!doc || !doc->EnsurePageOnShow()) return;
    COleServerItem::OnOpen();
    doc->ReloadOnceOnShow();
}
