/*
 * Keeps the page view, the document and the frame's bars in step with an embedded object as it
 * becomes active and inactive. Activation saves and hides the bars before the base class runs;
 * deactivation restores the view's border and detaches the item before the base class runs, then
 * resets the status display.
 */
#include "helper_client_item.h"

#include "toolbars/tool_bar_array.h"
#include "utilities.h"
#include "web_doc.h"
#include "web_view.h"

CHelperClientItem::CHelperClientItem(CWebDoc* doc, CWebView* view)
    : COleClientItem(doc, view), m_pWebDoc(doc), m_pWebView(view) {}

void CHelperClientItem::OnGetItemPosition(RECT& position) {
    // Stays empty when the view has no window.
    position = RECT{};
    if (m_pWebView && m_pWebView->m_hWnd) ::GetClientRect(m_pWebView->m_hWnd, &position);
}

void CHelperClientItem::OnActivate() {
    // The bars' layout is kept before they leave the frame to the object's own.
    if (CToolBarArray* bars = m_pWebDoc ? m_pWebDoc->GetToolBarArray() : nullptr) bars->Save();
    if (COleContainerFrame* frame = ContainerFrame()) frame->HideBars();
    COleClientItem::OnActivate();
}

void CHelperClientItem::OnDeactivate() {
    // The window may already be destroyed when the object closes, so the handle is tested with
    // IsWindow.
    if (m_pWebView && ::IsWindow(m_pWebView->m_hWnd)) {
        HWND view = m_pWebView->m_hWnd;
        ::SetWindowLongA(view, GWL_EXSTYLE, ::GetWindowLongA(view, GWL_EXSTYLE) | WS_EX_CLIENTEDGE);
        ::SetWindowLongA(view, GWL_STYLE, ::GetWindowLongA(view, GWL_STYLE) | WS_BORDER);
        ::SetWindowPos(view, nullptr, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    // Clears the link only if it still names this item; a successor's link must survive.
    if (m_pWebDoc && m_pWebDoc->m_pHelperObject == this) {
        m_pWebDoc->m_pHelperObject = nullptr;
        m_pWebDoc->m_bHelperObjectFlag = 0;
    }
    // The bars come back.
    COleClientItem::OnDeactivate();
    if (!m_pWebDoc) return;
    m_pWebDoc->SetStatus(0, 0, "", 0, 0);
    m_pWebDoc->ShowOverlayIcon(0);
}

bool CHelperClientItem::OnUpdateFrameTitle() {
    CFrameWnd* frame = GetActiveFrame();
    if (!frame || !GetDocument()) return false;
    frame->OnUpdateFrameTitle();
    return true;
}
