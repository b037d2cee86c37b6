#include "options/transfer_pages.h"

#include "options/options_ids.h"
#include "registry_key.h"
#include "utilities.h"

namespace {
constexpr char kSettings[] = "Settings";
// Return file-system folders only, and file-system ancestors only.
constexpr UINT kFolderFlags = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS;

constexpr HelpIdPair kNotificationHelpIds[] = {
    {IDC_NOTIFY_FLASH, 63010},
    {IDC_NOTIFY_RESTORE, 63011},
    {IDC_NOTIFY_SOUND, 63012},
    {IDC_NOTIFY_EACH, 63013},
    {IDC_NOTIFY_ALL, 63014},
    {IDC_DOWNLOAD_PATH, 63001},
    {0, 0},
};

constexpr HelpIdPair kTransfersHelpIds[] = {
    {IDC_DOWNLOAD_PATH, 63001},    {IDC_DOWNLOAD_BROWSE, 63001},  {IDC_CONFIRM_OVERWRITE, 63002},
    {IDC_SCAN_FILES, 63019},       {IDC_VIEW_INCREMENTAL, 63003}, {IDC_AUTO_LAUNCH, 63004},
    {IDC_TRANSFER_HISTORY, 63005}, {IDC_MINIMIZE_DIALOG, 63006},  {0, 0},
};

// The Transfers page's flags: value name in "General", its check box, and its field.
struct TransferFlag {
    const char* name;
    int control;
    int TransferValues::*field;
};
// In the order that apply writes them.
constexpr TransferFlag kTransferFlags[] = {
    {"ConfirmFileOverwrite", IDC_CONFIRM_OVERWRITE, &TransferValues::confirmOverwrite},
    {"ViewIncrementalImages", IDC_VIEW_INCREMENTAL, &TransferValues::viewIncremental},
    {"ScanFiles", IDC_SCAN_FILES, &TransferValues::scanFiles},
    {"AutoLaunchDownload", IDC_AUTO_LAUNCH, &TransferValues::autoLaunch},
    {"DisplayTransferHistory", IDC_TRANSFER_HISTORY, &TransferValues::transferHistory},
    {"MinimizeTransferDialog", IDC_MINIMIZE_DIALOG, &TransferValues::minimizeDialog},
};

CRegistryKey General() {
    return CRegistryKey(HKEY_CURRENT_USER, static_cast<int>(RegistrySection::General));
}
}  // namespace

// ---- folder browser

CFolderBrowser::CFolderBrowser(CWnd* parent, const std::string& initialPath, const std::string& title,
                               UINT flags)
    : m_title(title), m_initialPath(initialPath) {
    CWnd* owner = parent ? parent : GetActiveFrame();
    m_info.hwndOwner = owner ? owner->m_hWnd : nullptr;
    m_info.ulFlags = flags;
}

int CFolderBrowser::DoModal() {
    m_info.pidlRoot = nullptr;
    m_info.pszDisplayName = nullptr;
    m_info.lpszTitle = m_title.c_str();
    m_info.lpfn = Callback;
    m_info.lParam = reinterpret_cast<LPARAM>(this);
    LPITEMIDLIST chosen = ::SHBrowseForFolderA(&m_info);
    if (m_hWnd) Detach();
    if (!chosen) return kCancelled;
    char path[MAX_PATH] = {};
    const bool named = ::SHGetPathFromIDListA(chosen, path) != FALSE;
    ::CoTaskMemFree(chosen);
    // An item without a folder on disk (a printer, the network) is no answer.
    if (!named || !path[0]) return kCancelled;
    lstrcpynA(m_path, path, sizeof m_path);
    return kChosen;
}

int CALLBACK CFolderBrowser::Callback(HWND window, UINT message, LPARAM, LPARAM data) {
    auto* self = reinterpret_cast<CFolderBrowser*>(data);
    if (!self) return 1;
    try {
        if (!self->m_hWnd) self->Attach(window);
        if (message == BFFM_INITIALIZED) self->OnInitialized();
    } catch (...) {
    }
    return 1;
}

// ---- notification

CNotificationPage::CNotificationPage() : CPropPage(IDD_NOTIFICATION_PAGE) {
    CRegistryKey general = General();
    m_nGroupMode = general.GetInt("NotifyAfterEach") == 0 ? 1 : 0;
    m_nFlash = static_cast<int>(general.GetInt("NotifyFlashIcon"));
    m_nSound = static_cast<int>(general.GetInt("NotifyPlaySound"));
    m_nRestore = static_cast<int>(general.GetInt("NotifyRestoreApp"));
    m_help.SetHelpIds(kNotificationHelpIds);
}

void CNotificationPage::DoDataExchange(CDataExchange* dx) {
    CPropPage::DoDataExchange(dx);
    DDX_Radio(dx, IDC_NOTIFY_EACH, m_nGroupMode);
    DDX_Check(dx, IDC_NOTIFY_FLASH, m_nFlash);
    DDX_Check(dx, IDC_NOTIFY_SOUND, m_nSound);
    DDX_Check(dx, IDC_NOTIFY_RESTORE, m_nRestore);
}

bool CNotificationPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED && id >= IDC_NOTIFY_FLASH && id <= IDC_NOTIFY_ALL) {
        SetModified(true);
        return true;
    }
    return CPropPage::OnCommand(wParam, lParam);
}

void CNotificationPage::OnApply() {
    CRegistryKey general = General();
    general.SetInt("NotifyAfterEach", m_nGroupMode == 0 ? 1 : 0);
    general.SetInt("NotifyFlashIcon", static_cast<DWORD>(m_nFlash));
    general.SetInt("NotifyPlaySound", static_cast<DWORD>(m_nSound));
    general.SetInt("NotifyRestoreApp", static_cast<DWORD>(m_nRestore));
    SetModified(false);
}

// ---- transfers

CTransfersPage::CTransfersPage() : CPropPage(IDD_TRANSFERS_PAGE) {
    CRegistryKey general = General();
    m_values.downloadPath = general.GetString("DownloadPath");
    for (const TransferFlag& flag : kTransferFlags)
        m_values.*flag.field = static_cast<int>(general.GetInt(flag.name));
    if (CWinApp* app = GetApp())
        m_values.confirmFileName = app->GetProfileInt(kSettings, "Confirm Filename", 1);
    m_help.SetHelpIds(kTransfersHelpIds);
    m_commands.On(IDC_DOWNLOAD_BROWSE, this, &CTransfersPage::OnBrowse);
}

void CTransfersPage::DoDataExchange(CDataExchange* dx) {
    CPropPage::DoDataExchange(dx);
    DDX_Text(dx, IDC_DOWNLOAD_PATH, m_values.downloadPath);
    for (const TransferFlag& flag : kTransferFlags) DDX_Check(dx, flag.control, m_values.*flag.field);
    DDX_Check(dx, IDC_CONFIRM_FILENAME, m_values.confirmFileName);
}

bool CTransfersPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    const bool flag = id == IDC_CONFIRM_FILENAME || id == IDC_SCAN_FILES ||
                      (id >= IDC_CONFIRM_OVERWRITE && id <= IDC_TRANSFER_HISTORY);
    if ((id == IDC_DOWNLOAD_PATH && code == EN_CHANGE) || (flag && code == BN_CLICKED)) {
        SetModified(true);
        return true;
    }
    return CPropPage::OnCommand(wParam, lParam);
}

void CTransfersPage::OnBrowse() {
    CFolderBrowser browser(nullptr, std::string(), std::string(), kFolderFlags);
    if (browser.DoModal() != CFolderBrowser::kChosen) return;
    m_values.downloadPath = browser.GetPath();
    ::SetDlgItemTextA(m_hWnd, IDC_DOWNLOAD_PATH, m_values.downloadPath.c_str());
    SetModified(true);
}

void CTransfersPage::OnApply() {
    CRegistryKey general = General();
    for (const TransferFlag& flag : kTransferFlags)
        general.SetInt(flag.name, static_cast<DWORD>(m_values.*flag.field));
    general.SetString("DownloadPath", m_values.downloadPath);
    // A folder that cannot be made stays the setting; the download reports it when it is used.
    if (!m_values.downloadPath.empty()) CreateDirectoryPath(m_values.downloadPath);
    if (CWinApp* app = GetApp())
        app->WriteProfileInt(kSettings, "Confirm Filename", m_values.confirmFileName);
    SetModified(false);
}
