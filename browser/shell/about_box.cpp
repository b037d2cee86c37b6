/*
 * Takes the title from the active document's template, passes the product text through the
 * dialog's data exchange and reads the user's name and company from the registry when the dialog
 * opens. The picture is not a control: the paint handler draws it where a hidden placeholder lies.
 */
#include "about_box.h"

#include "registry_key.h"
#include "respack_ids.h"
#include "utilities.h"

namespace {
constexpr int kUserNameId = 1008, kCompanyNameId = 1009, kEmptyTextId = 115, kProductTextId = 116,
              kPicturePlaceholderId = 1028;
constexpr int kPictureWidth = 310, kPictureHeight = 155;
}  // namespace

CAboutBox::CAboutBox() : CDialog(IDD_ABOUT, nullptr, ResInst) {
    CFrameWnd* frame = GetActiveFrame();
    CDocument* doc = frame ? frame->GetActiveDocument() : nullptr;
    if (doc && doc->GetDocTemplate())
        doc->GetDocTemplate()->GetDocString(m_strTitle, CDocTemplate::windowTitle);
    // Needs m_strTitle, so it comes after the template lookup; without an active document the
    // title is empty and the text starts at the version.
    m_strProduct = m_strTitle + " 7.0\r\nCopyright \xA9 Vorlane Communications. All rights reserved.";
    m_messages.On(WM_PAINT, this, &CAboutBox::OnPaint);
}

void CAboutBox::DoDataExchange(CDataExchange* dx) {
    DDX_Text(dx, kEmptyTextId, m_strEmpty);
    DDX_Text(dx, kProductTextId, m_strProduct);
}

bool CAboutBox::OnInitDialog() {
    CDialog::OnInitDialog();
    CenterWindow();
    CRegistryKey general(HKEY_CURRENT_USER, static_cast<int>(RegistrySection::General));
    ::SetDlgItemTextA(m_hWnd, kUserNameId, general.GetString("UserName").c_str());
    ::SetDlgItemTextA(m_hWnd, kCompanyNameId, general.GetString("CompanyName").c_str());
    SetWindowText("About " + m_strTitle);
    // The placeholder only anchors the picture; shown, it would paint over it.
    ::ShowWindow(GetDlgItem(kPicturePlaceholderId), SW_HIDE);
    return true;
}

LRESULT CAboutBox::OnPaint(WPARAM, LPARAM) {
    // The placeholder gives only the top left corner, turned from screen into client coordinates;
    // the size drawn is kPictureWidth by kPictureHeight pixels.
    RECT place{};
    ::GetWindowRect(GetDlgItem(kPicturePlaceholderId), &place);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&place), 2);
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    CBitmap picture(static_cast<HBITMAP>(
        ::LoadImageA(ResInst, MAKEINTRESOURCEA(IDB_ABOUT_PICTURE), IMAGE_BITMAP, 0, 0, 0)));
    // A picture that fails to load is skipped, but the painting still ends properly.
    if (picture) {
        MemoryDC source(dc);
        if (source) {
            SelectScope select(source, picture);
            ::BitBlt(dc, place.left, place.top, kPictureWidth, kPictureHeight, source, 0, 0, SRCCOPY);
        }
    }
    ::EndPaint(m_hWnd, &ps);
    return 0;
}
