/*
 * Ties a viewer to the page view's window and has all of it repainted when invalidated.
 */
#include "content_viewer.h"

#include "shell/web_view.h"

CContentViewer::CContentViewer(CHttpTransfer* owner)
    : m_pOwner(owner), m_hViewWnd(g_pWebView ? g_pWebView->m_hWnd : nullptr) {}

void CContentViewer::Invalidate() {
    m_bLaidOut = 0;
    m_bRelayout = 1;
    if (m_hViewWnd) ::InvalidateRect(m_hViewWnd, nullptr, TRUE);
}
