#include "options/cache_network_pages.h"

#include <commctrl.h>

#include <cstdlib>

#include "net/net_services.h"
#include "ole_base_doc.h"
#include "options/options_ids.h"
#include "utilities.h"

namespace {
constexpr char kSettings[] = "Settings";
constexpr int kDaysMin = 1, kDaysMax = 999;
// The spinner reaches further than the days may go: the apply refuses what it cannot store.
constexpr int kSpinMax = 9999;
constexpr int kTrackMax = 100, kTrackMiddle = 50, kTrackTickStep = 5;
// A missing size means the disk cache's own default share of the drive.
constexpr int kDefaultCacheSize = 25;

constexpr HelpIdPair kCachingHelpIds[] = {
    {IDC_CACHE_NONE, 52120},        {IDC_CACHE_TEXT, 52121},
    {IDC_CACHE_TEXT_IMAGES, 52122}, {IDC_EXPIRY_NEVER, 52123},
    {IDC_EXPIRY_AFTER, 52124},      {IDC_EXPIRY_DAYS, 52125},
    {IDC_EXPIRY_SESSION, 52126},    {IDC_CLEAR_NOW, 52127},
    {IDC_CACHE_SIZE, 52128},        {IDC_CACHE_SIZE_LABEL, 52128},
    {IDC_VERIFY_ONCE, 52164},       {IDC_VERIFY_ALWAYS, 52165},
    {IDC_VERIFY_NEVER, 52166},      {0, 0},
};

constexpr HelpIdPair kNetworkHelpIds[] = {
    {IDC_PROXY_ENABLED, 52135}, {IDC_PROXY_HOST, 52136},     {IDC_PROXY_PORT, 52137},
    {IDC_START_HOME, 52129},    {IDC_START_LAST, 52130},     {IDC_START_BLANK, 52131},
    {IDC_START_URL, 52132},     {IDC_START_URL_TEXT, 52133}, {IDC_CURRENT_PAGE, 52134},
    {IDC_WARN_SENDS, 52161},    {IDC_WARN_RECEIVES, 52162},  {0, 0},
};

int ReadInt(const char* name, int fallback) {
    CWinApp* app = GetApp();
    return app ? app->GetProfileInt(kSettings, name, fallback) : fallback;
}

std::string ReadString(const char* name) {
    CWinApp* app = GetApp();
    return app ? app->GetProfileString(kSettings, name) : std::string();
}

void WriteInt(const char* name, int value) {
    if (CWinApp* app = GetApp()) app->WriteProfileInt(kSettings, name, value);
}

void WriteString(const char* name, const std::string& value) {
    if (CWinApp* app = GetApp()) app->WriteProfileString(kSettings, name, value);
}

bool IsChecked(HWND page, int id) {
    return ::IsDlgButtonChecked(page, id) == BST_CHECKED;
}

// The whole text of a control as a number, or nothing when it is not one.
bool ReadNumber(HWND control, int& value) {
    char text[32] = {};
    ::GetWindowTextA(control, text, sizeof text);
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    if (text[0] == '\0' || !end || *end != '\0') return false;
    value = static_cast<int>(number);
    return true;
}
}  // namespace

bool IsValidExpiryDays(int days) {
    return days >= kDaysMin && days <= kDaysMax;
}

// ---- caching

CCachingPage::CCachingPage() : CPropPage(IDD_CACHING_PAGE) {
    m_values.mode = ReadInt("Cache Mode", 0);
    m_values.size = ReadInt("Cache Size", kDefaultCacheSize);
    m_values.expiryTime = ReadInt("Cache Expiry Time", 0);
    m_values.expiry = ReadInt("Cache Expiry", 0);
    m_values.verification = ReadInt("Cache Verification", 0);
    m_help.SetHelpIds(kCachingHelpIds);
    m_messages.On(WM_HSCROLL, this, &CCachingPage::OnHScroll);
    m_commands.On(IDC_CLEAR_NOW, this, &CCachingPage::OnClearNow);
}

void CCachingPage::DoDataExchange(CDataExchange* dx) {
    CPropPage::DoDataExchange(dx);
    DDX_Radio(dx, IDC_CACHE_NONE, m_values.mode);
    DDX_Radio(dx, IDC_VERIFY_ONCE, m_values.verification);
    DDX_Radio(dx, IDC_EXPIRY_NEVER, m_values.expiry);
    // The days matter only under "After": there a bad number is refused; otherwise the stored
    // value stays whenever the text is not a valid number of days.
    if (!dx->m_bSaveAndValidate || m_values.expiry == static_cast<int>(CacheExpiryChoice::After)) {
        DDX_Text(dx, IDC_EXPIRY_DAYS, m_values.expiryTime);
        DDV_MinMaxInt(dx, m_values.expiryTime, kDaysMin, kDaysMax);
    } else if (!dx->m_bFailed) {
        int typed = 0;
        if (ReadNumber(GetDlgItem(IDC_EXPIRY_DAYS), typed) && IsValidExpiryDays(typed))
            m_values.expiryTime = typed;
    }
}

bool CCachingPage::OnInitDialog() {
    CPropPage::OnInitDialog();
    EnableDays(m_values.expiry == static_cast<int>(CacheExpiryChoice::After));
    HWND track = GetDlgItem(IDC_CACHE_SIZE);
    ::SendMessageA(track, TBM_SETRANGE, FALSE, MAKELPARAM(0, kTrackMax));
    ::SendMessageA(track, TBM_SETTICFREQ, kTrackTickStep, 0);
    ::SendMessageA(track, TBM_SETTIC, 0, kTrackMiddle);
    ::SendMessageA(track, TBM_SETPOS, TRUE, m_values.size);
    ShowSize();
    ::SendMessageA(GetDlgItem(IDC_EXPIRY_SPIN), UDM_SETRANGE32, 0, kSpinMax);
    SetModified(false);
    return true;
}

void CCachingPage::ShowSize() {
    ::SetDlgItemTextA(m_hWnd, IDC_CACHE_SIZE_LABEL, (std::to_string(m_values.size) + "%").c_str());
}

void CCachingPage::EnableDays(bool on) {
    ::EnableWindow(GetDlgItem(IDC_EXPIRY_DAYS), on);
}

LRESULT CCachingPage::OnHScroll(WPARAM, LPARAM lParam) {
    const LRESULT result = Default();
    if (reinterpret_cast<HWND>(lParam) != GetDlgItem(IDC_CACHE_SIZE)) return result;
    SetModified(true);
    m_values.size = static_cast<int>(::SendMessageA(GetDlgItem(IDC_CACHE_SIZE), TBM_GETPOS, 0, 0));
    ShowSize();
    return result;
}

bool CCachingPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (id == IDC_EXPIRY_DAYS && code == EN_CHANGE) {
        SetModified(true);
        return true;
    }
    if (code == BN_CLICKED) {
        switch (id) {
            case IDC_EXPIRY_NEVER:
            case IDC_EXPIRY_SESSION:
                EnableDays(false);
                SetModified(true);
                return true;
            case IDC_EXPIRY_AFTER:
                EnableDays(true);
                SetModified(true);
                return true;
            case IDC_CACHE_NONE:
            case IDC_CACHE_TEXT:
            case IDC_CACHE_TEXT_IMAGES:
            case IDC_VERIFY_ONCE:
            case IDC_VERIFY_ALWAYS:
            case IDC_VERIFY_NEVER: SetModified(true); return true;
            default: break;
        }
    }
    return CPropPage::OnCommand(wParam, lParam);
}

void CCachingPage::OnClearNow() {
    const std::string question = LoadAppString(IDS_CLEAR_CACHE_QUESTION);
    const std::string caption = GetApp() ? GetApp()->m_strAppName : std::string();
    if (::MessageBoxA(m_hWnd, question.c_str(), caption.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES)
        DiskCache().ClearAll();
    // One clearing per opening of the sheet, whichever way the question was answered.
    ::EnableWindow(GetDlgItem(IDC_CLEAR_NOW), FALSE);
}

void CCachingPage::OnApply() {
    WriteInt("Cache Mode", m_values.mode);
    WriteInt("Cache Size", m_values.size);
    WriteInt("Cache Expiry Time", m_values.expiryTime);
    WriteInt("Cache Expiry", m_values.expiry);
    WriteInt("Cache Verification", m_values.verification);
    DiskCache().ReloadSettings();
    SetModified(false);
    CPropPage::OnApply();
}

// ---- network

CNetworkPage::CNetworkPage() : CPropPage(IDD_NETWORK_PAGE) {
    m_values.proxyServer = ReadString("Proxy Server");
    m_values.proxyPort = ReadInt("Proxy Port", 0);
    m_values.startingMethod = ReadInt("Starting Method", 0);
    m_values.startingUrl = ReadString("Starting URL");
    m_values.warnSends = ReadInt("Warn Insecure Sends", 1);
    m_values.warnReceives = ReadInt("Warn Insecure Receives", 0);
    m_help.SetHelpIds(kNetworkHelpIds);
    m_commands.On(IDC_PROXY_ENABLED, this, &CNetworkPage::OnProxyEnabled);
    m_commands.On(IDC_CURRENT_PAGE, this, &CNetworkPage::OnCurrentPage);
}

void CNetworkPage::DoDataExchange(CDataExchange* dx) {
    CPropPage::DoDataExchange(dx);
    DDX_Text(dx, IDC_PROXY_HOST, m_values.proxyServer);
    DDX_Text(dx, IDC_PROXY_PORT, m_values.proxyPort);
    DDV_MinMaxInt(dx, m_values.proxyPort, 0, 65535);
    DDX_Radio(dx, IDC_START_HOME, m_values.startingMethod);
    DDX_Text(dx, IDC_START_URL_TEXT, m_values.startingUrl);
    DDX_Check(dx, IDC_WARN_SENDS, m_values.warnSends);
    DDX_Check(dx, IDC_WARN_RECEIVES, m_values.warnReceives);
}

bool CNetworkPage::OnInitDialog() {
    CPropPage::OnInitDialog();
    m_nProxyEnabled = ReadInt("Proxy Enabled", 0);
    ::CheckDlgButton(m_hWnd, IDC_PROXY_ENABLED, m_nProxyEnabled ? BST_CHECKED : BST_UNCHECKED);
    SetProxyEditsReadOnly(m_nProxyEnabled == 0);
    const bool url = m_values.startingMethod == static_cast<int>(StartingMethodChoice::Url);
    ::SendMessageA(GetDlgItem(IDC_START_URL_TEXT), EM_SETREADONLY, !url, 0);
    ::EnableWindow(GetDlgItem(IDC_CURRENT_PAGE), url);
    SetModified(false);
    return true;
}

void CNetworkPage::SetProxyEditsReadOnly(bool readOnly) {
    for (int id : {IDC_PROXY_HOST, IDC_PROXY_PORT})
        ::SendMessageA(GetDlgItem(id), EM_SETREADONLY, readOnly, 0);
}

void CNetworkPage::OnProxyEnabled() {
    SetModified(true);
    SetProxyEditsReadOnly(!IsChecked(m_hWnd, IDC_PROXY_ENABLED));
}

void CNetworkPage::OnStartingMethod() {
    const bool url = IsChecked(m_hWnd, IDC_START_URL);
    ::SendMessageA(GetDlgItem(IDC_START_URL_TEXT), EM_SETREADONLY, !url, 0);
    ::EnableWindow(GetDlgItem(IDC_CURRENT_PAGE), url);
    SetModified(true);
}

void CNetworkPage::OnCurrentPage() {
    SetModified(true);
    CFrameWnd* frame = GetActiveFrame();
    auto* doc = frame ? dynamic_cast<COleBaseDoc*>(frame->GetActiveDocument()) : nullptr;
    if (!doc) return;
    std::string url;
    doc->GetUrlText(url);
    if (!url.empty()) ::SetDlgItemTextA(m_hWnd, IDC_START_URL_TEXT, url.c_str());
}

bool CNetworkPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (code == EN_CHANGE && (id == IDC_PROXY_HOST || id == IDC_PROXY_PORT || id == IDC_START_URL_TEXT)) {
        SetModified(true);
        return true;
    }
    if (code == BN_CLICKED) {
        switch (id) {
            case IDC_START_HOME:
            case IDC_START_LAST:
            case IDC_START_BLANK:
            case IDC_START_URL: OnStartingMethod(); return true;
            case IDC_WARN_SENDS:
            case IDC_WARN_RECEIVES: SetModified(true); return true;
            default: break;
        }
    }
    return CPropPage::OnCommand(wParam, lParam);
}

void CNetworkPage::OnApply() {
    WriteString("Proxy Server", m_values.proxyServer);
    WriteInt("Proxy Port", m_values.proxyPort);
    WriteInt("Proxy Enabled", IsChecked(m_hWnd, IDC_PROXY_ENABLED) ? 1 : 0);
    WriteInt("Starting Method", m_values.startingMethod);
    WriteString("Starting URL", m_values.startingUrl);
    WriteInt("Warn Insecure Sends", m_values.warnSends);
    WriteInt("Warn Insecure Receives", m_values.warnReceives);
    SetModified(false);
    CPropPage::OnApply();
}
