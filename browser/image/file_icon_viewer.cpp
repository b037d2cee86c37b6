/*
 * The constructor turns the owner's URL into a file name and that name into an icon, which the
 * viewer keeps until it is destroyed; Draw paints it at the owner's position, while the layout
 * takes its fixed place from m_rcIcon whether or not an icon was found.
 */
#include "file_icon_viewer.h"

#include <commctrl.h>

#include <string>

#include "file_ui/file_icons.h"
#include "net/transfer.h"
#include "net/url.h"

CFileIconViewer::CFileIconViewer(CHttpTransfer* owner) : CContentViewer(owner) {
    const char* text = m_pOwner && m_pOwner->GetUrl() ? m_pOwner->GetUrl()->GetText() : nullptr;
    const std::string url = text ? text : "";
    // The name is what follows the URL's last "/", empty for a URL that ends in one.
    const std::size_t slash = url.rfind('/');
    const std::string name = slash == std::string::npos ? url : url.substr(slash + 1);
    CFileIcons icons;
    std::string displayName, typeName;
    int image = -1;
    icons.GetIconForName(name, displayName, typeName, image);
    // ImageList_GetIcon makes a new icon that the caller owns, so it outlives the local icons
    // object and the destructor has to destroy it.
    if (image >= 0) m_hIcon = ::ImageList_GetIcon(icons.GetImageList(CFileIcons::kLarge), image, ILD_NORMAL);
    if (m_hViewWnd) ::InvalidateRect(m_hViewWnd, nullptr, FALSE);
}

CFileIconViewer::~CFileIconViewer() {
    if (m_hIcon) ::DestroyIcon(m_hIcon);
}

int CFileIconViewer::Draw(HDC dc) {
    if (!dc || !m_pOwner || !m_pOwner->IsVisible()) return 0;
    // Printing too draws the icon at its screen size.
    if (m_hIcon) ::DrawIcon(dc, m_pOwner->m_x, m_pOwner->m_y, m_hIcon);
    return 1;
}

void CFileIconViewer::AdvancePosition(int& x, int&) {
    x += m_rcIcon.right - m_rcIcon.left;
}

void CFileIconViewer::GetBoundingRect(RECT& rect) {
    const int x = m_pOwner ? m_pOwner->m_x : 0, y = m_pOwner ? m_pOwner->m_y : 0;
    rect = RECT{x, y, x + m_rcIcon.right - m_rcIcon.left, y + m_rcIcon.bottom - m_rcIcon.top};
}
