/*
 * Runs two modal boxes, one asking for a user name and password and one reporting a failed
 * connection. The fields of the first go to the active document in OnOK when an asking address was
 * given, and otherwise back to the caller through RunAuthDialog. The second ends with a code that
 * tells RunNetWarningDialog's caller which button was chosen, while its ping button leaves it
 * open.
 */
#include "transfer_dialogs.h"

#include "forthcoming.h"
#include "respack_ids.h"
#include "resource_ids.h"
#include "utilities.h"
#include "web_doc.h"

namespace {
constexpr HelpIdPair kAuthHelpIds[] = {{IDC_AUTH_PASSWORD, 52119}, {IDC_AUTH_USER, 52118}, {0, 0}};
constexpr int kWarningFontPoints = 8;
constexpr const char kWarningFontFace[] = "MS Sans Serif";

CWebDoc* ActiveWebDoc() {
    CFrameWnd* frame = GetActiveFrame();
    return frame ? dynamic_cast<CWebDoc*>(frame->GetActiveDocument()) : nullptr;
}
}  // namespace

CAuthDialog::CAuthDialog(CWnd* parent, const CUrl* asking)
    : CHelpDialog(IDD_AUTHORIZATION, parent), m_pAsking(asking) {
    m_help.SetHelpIds(kAuthHelpIds);
}

void CAuthDialog::DoDataExchange(CDataExchange* dx) {
    DDX_Text(dx, IDC_AUTH_PASSWORD, m_strPassword);
    DDX_Text(dx, IDC_AUTH_USER, m_strUserName);
}

void CAuthDialog::OnOK() {
    // A failed exchange leaves the box open with nothing stored.
    if (!UpdateData(true)) return;
    // This ends the modal loop but leaves the object alone, so the strings can still be read below
    // and by RunAuthDialog.
    EndDialog(IDOK);
    CWebDoc* doc = m_pAsking ? ActiveWebDoc() : nullptr;
    if (!doc) return;
    if (m_pAsking) doc->m_credentials.Set(m_strUserName, m_strPassword, *m_pAsking);
}

CNetWarningDialog::CNetWarningDialog(const std::string& errorText, const std::string& host, CWnd* parent)
    : CDialog(IDD_NET_WARNING, parent, ResInst),
      m_strError(errorText),
      m_strHost(host),
      m_hWarningIcon(::LoadIconA(nullptr, IDI_WARNING)) {
    m_messages.On(WM_PAINT, this, &CNetWarningDialog::OnPaint);
    m_commands.On(IDC_NET_WARNING_CLOSE, this, &CNetWarningDialog::OnClose);
    m_commands.On(IDC_NET_WARNING_RETRY, this, &CNetWarningDialog::OnRetry);
    m_commands.On(IDC_NET_WARNING_PING, this, &CNetWarningDialog::OnPing);
}

bool CNetWarningDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    // The line break goes into a copy, so ErrorText() keeps returning the message as it was given.
    std::string shown = m_strError;
    HWND area = GetDlgItem(IDC_NET_WARNING_TEXT);
    if (area) {
        WindowDC screen;
        MemoryDC measure(screen);
        CFont font(::CreateFontA(PointSizeToHeight(kWarningFontPoints, screen), 0, 0, 0, FW_NORMAL, 0, 0, 0,
                                 ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                 DEFAULT_PITCH | FF_SWISS, kWarningFontFace));
        // The extent is measured with whatever font the context holds, so the font has to be
        // selected first. A text 180 pixels wide in a 240 pixel area gets a line break in front;
        // one of 300 is left as it is.
        SelectScope select(measure, font);
        SIZE extent{};
        ::GetTextExtentPoint32A(measure, m_strError.c_str(), static_cast<int>(m_strError.size()), &extent);
        RECT client{};
        ::GetClientRect(area, &client);
        // A message of one line stands in the middle of the two-line area.
        if (extent.cx < client.right) shown = "\r\n" + m_strError;
    }
    CenterWindow();
    SetWindowText(LoadResString(ResInst, IDS_NET_WARNING_CAPTION));
    ::SetDlgItemTextA(m_hWnd, IDC_NET_WARNING_TEXT, shown.c_str());
    return true;
}

LRESULT CNetWarningDialog::OnPaint(WPARAM, LPARAM) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    RECT frame{};
    // Only the drawing depends on the icon. BeginPaint and EndPaint run regardless, since an area
    // left invalid would bring WM_PAINT again and again.
    if (HWND place = GetDlgItem(IDC_NET_WARNING_ICON); place && m_hWarningIcon) {
        ::GetWindowRect(place, &frame);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&frame), 2);
        ::DrawIcon(dc, frame.left, frame.top, m_hWarningIcon);
    }
    ::EndPaint(m_hWnd, &ps);
    return 0;
}

void CNetWarningDialog::OnPing() {
    RunPingDialog(m_strHost);
}

int RunNetWarningDialog(HWND parent, const std::string& errorText, const std::string& host) {
    CNetWarningDialog dialog(errorText, host, CWnd::FromHandlePermanent(parent));
    return static_cast<int>(dialog.DoModal());
}

bool RunAuthDialog(HWND parent, const std::string&, std::string& user, std::string& password) {
    // With no asking address OnOK stores nothing in a document. The two output strings are written
    // only after OK, so cancelling leaves the caller's values unchanged.
    CAuthDialog dialog(CWnd::FromHandlePermanent(parent), nullptr);
    if (dialog.DoModal() != IDOK) return false;
    user = dialog.m_strUserName;
    password = dialog.m_strPassword;
    return true;
}
