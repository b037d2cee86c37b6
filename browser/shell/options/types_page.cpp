#include "options/types_page.h"

#include <shellapi.h>

#include "file_prompts.h"
#include "net/net_services.h"
#include "net/type_mappings_registry.h"
#include "options/options_ids.h"
#include "registry_key.h"
#include "resource_ids.h"
#include "utilities.h"

namespace {
constexpr int kIconSize = 16;
// The system answers at most 32 when it finds no program for a file.
constexpr INT_PTR kFoundExecutableAbove = 32;
// ExtractIcon's answer for a file that holds no icons.
constexpr INT_PTR kNotAnIconFile = 1;
// A name the module's folder does not hold: the system then answers its generic icon.
constexpr char kMissingFile[] = "ZozarEro";
constexpr char kProgramFile[] = "web.exe";

struct Column {
    UINT titleId;
    int width;
};
constexpr Column kColumns[] = {
    {IDS_APPLICATION_COLUMN, 120},
    {IDS_MIME_TYPES_COLUMN, 98},
    {IDS_EXTENSIONS_COLUMN, 70},
};

constexpr HelpIdPair kTypesHelpIds[] = {
    {IDC_TYPES_LIST, 52146},
    {IDC_TYPES_NEW, 52147},
    {IDC_TYPES_MODIFY, 52148},
    {IDC_TYPES_DELETE, 52149},
    {0, 0},
};

constexpr HelpIdPair kMappingHelpIds[] = {
    {IDC_MAPPING_TYPE, 52150},        {IDC_MAPPING_COMMAND, 52151},
    {IDC_MAPPING_BROWSE, 52152},      {IDC_MAPPING_MIME, 52153},
    {IDC_MAPPING_EXTENSIONS, 52154},  {IDC_MAPPING_INLINE, 52155},
    {IDC_MAPPING_AUTO_LAUNCH, 52156}, {0, 0},
};

// The controls of the application group: usable only without the inline viewer.
constexpr int kApplicationControls[] = {IDC_MAPPING_AUTO_LAUNCH, IDC_MAPPING_BROWSE, IDC_MAPPING_COMMAND,
                                        IDC_MAPPING_LAUNCH_LABEL, IDC_MAPPING_GROUP};

bool Checked(HWND dialog, int id) {
    return ::IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

std::string ModuleFolder() {
    char path[MAX_PATH] = {};
    const DWORD got = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, got < MAX_PATH ? got : 0);
    const size_t slash = folder.find_last_of('\\');
    return slash == std::string::npos ? std::string() : folder.substr(0, slash);
}
}  // namespace

HICON GetProgramIcon(const std::string& path) {
    std::string program = path;
    char executable[MAX_PATH] = {};
    if (!path.empty() && reinterpret_cast<INT_PTR>(::FindExecutableA(path.c_str(), nullptr, executable)) >
                             kFoundExecutableAbove)
        program = executable;
    HICON icon = program.empty() ? nullptr : ::ExtractIconA(::GetModuleHandleA(nullptr), program.c_str(), 0);
    if (icon && reinterpret_cast<INT_PTR>(icon) != kNotAnIconFile) return icon;
    // ExtractAssociatedIcon writes the path of the icon it found into its argument.
    char missing[MAX_PATH] = {};
    lstrcpynA(missing, JoinPath(ModuleFolder(), kMissingFile).c_str(), MAX_PATH);
    WORD index = 0;
    icon = ::ExtractAssociatedIconA(::GetModuleHandleA(nullptr), missing, &index);
    // The system's own application icon, copied so that the caller may destroy it like the others.
    if (!icon) icon = ::CopyIcon(::LoadIconA(nullptr, IDI_APPLICATION));
    return icon;
}

// ---- modify mapping

CModifyMappingDialog::CModifyMappingDialog(int row, CWnd* parent)
    : CHelpDialog(IDD_MODIFY_MAPPING, parent), m_nRow(row) {
    const CTypeMappings& table = TypeMappings();
    if (row >= 0 && row < table.GetCount()) {
        const CTypeMapping& mapping = table.GetAt(row);
        m_nKind = mapping.kind;
        m_strName = mapping.name;
        m_strCommand = mapping.command;
        m_strMimeTypes = mapping.mimeTypes;
        m_strExtensions = mapping.extensions;
        m_bBuiltIn = (mapping.flags & kMappingBuiltIn) ? 1 : 0;
        m_bInlineViewer = (mapping.flags & kMappingInlineViewer) ? 1 : 0;
        m_bAutoLaunch = (mapping.flags & kMappingAutoLaunch) ? 1 : 0;
    }
    m_help.SetHelpIds(kMappingHelpIds);
    m_commands.On(IDC_MAPPING_AUTO_LAUNCH, this, &CModifyMappingDialog::OnFlagClicked);
    m_commands.On(IDC_MAPPING_INLINE, this, &CModifyMappingDialog::OnFlagClicked);
    m_commands.On(IDC_MAPPING_BROWSE, this, &CModifyMappingDialog::OnBrowse);
}

void CModifyMappingDialog::DoDataExchange(CDataExchange* dx) {
    DDX_Text(dx, IDC_MAPPING_TYPE, m_strName);
    DDX_Text(dx, IDC_MAPPING_COMMAND, m_strCommand);
    DDX_Text(dx, IDC_MAPPING_MIME, m_strMimeTypes);
    DDX_Text(dx, IDC_MAPPING_EXTENSIONS, m_strExtensions);
}

bool CModifyMappingDialog::OnInitDialog() {
    CHelpDialog::OnInitDialog();
    ::CheckDlgButton(m_hWnd, IDC_MAPPING_AUTO_LAUNCH, m_bAutoLaunch ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, IDC_MAPPING_INLINE, m_bInlineViewer ? BST_CHECKED : BST_UNCHECKED);
    if (m_bBuiltIn) {
        for (int id : {IDC_MAPPING_TYPE, IDC_MAPPING_MIME, IDC_MAPPING_EXTENSIONS})
            ::SendMessageA(GetDlgItem(id), EM_SETREADONLY, TRUE, 0);
    } else {
        // Only the built-in kinds have a viewer of their own.
        ::EnableWindow(GetDlgItem(IDC_MAPPING_INLINE), FALSE);
    }
    OnFlagClicked();
    if (m_nRow < 0) SetWindowText(LoadAppString(IDS_NEW_MAPPING_CAPTION));
    return true;
}

void CModifyMappingDialog::OnFlagClicked() {
    m_bAutoLaunch = Checked(m_hWnd, IDC_MAPPING_AUTO_LAUNCH) ? 1 : 0;
    m_bInlineViewer = Checked(m_hWnd, IDC_MAPPING_INLINE) ? 1 : 0;
    for (int id : kApplicationControls) ::EnableWindow(GetDlgItem(id), !m_bInlineViewer);
}

void CModifyMappingDialog::OnBrowse() {
    std::string path;
    if (PromptForOpenFile(path, IDS_BROWSE_TITLE, IDS_PROGRAMS_FILTER, m_hWnd) != 1) return;
    m_strCommand = path;
    ::SetDlgItemTextA(m_hWnd, IDC_MAPPING_COMMAND, path.c_str());
}

void CModifyMappingDialog::OnOK() {
    if (!UpdateData(true)) return;
    // The table is stored by name: an empty or repeated one would lose a row when it is saved.
    if (!IsMappingNameFree(TypeMappings(), m_strName, m_nRow)) {
        const UINT text = m_strName.find_first_not_of(" \t") == std::string::npos ? IDS_MAPPING_NAME_EMPTY
                                                                                  : IDS_MAPPING_NAME_TAKEN;
        const std::string caption = GetApp() ? GetApp()->m_strAppName : std::string();
        ::MessageBoxA(m_hWnd, LoadAppString(text).c_str(), caption.c_str(), MB_OK | MB_ICONEXCLAMATION);
        ::SetFocus(GetDlgItem(IDC_MAPPING_TYPE));
        return;
    }
    EndDialog(IDOK);
}

// ---- types page

CTypesPage::CTypesPage() : CPropPage(IDD_TYPES_PAGE) {
    m_help.SetHelpIds(kTypesHelpIds);
    m_commands.On(IDC_TYPES_NEW, this, &CTypesPage::OnNew);
    m_commands.On(IDC_TYPES_MODIFY, this, &CTypesPage::OnModify);
    m_commands.On(IDC_TYPES_DELETE, this, &CTypesPage::OnDelete);
}

CTypesPage::~CTypesPage() {
    // The list shares the image list, so the page destroys it.
    if (m_hImages) ::ImageList_Destroy(m_hImages);
}

std::string CTypesPage::IconPathOf(const std::string& command, bool inlineViewer) const {
    if (!command.empty() && !inlineViewer) return command;
    CRegistryKey general(HKEY_CURRENT_USER, static_cast<int>(RegistrySection::General));
    return JoinPath(general.GetString("HomePath"), kProgramFile);
}

int CTypesPage::AddIcon(const std::string& iconPath) {
    HICON icon = GetProgramIcon(iconPath);
    const int image = icon ? ::ImageList_AddIcon(m_hImages, icon) : -1;
    if (icon) ::DestroyIcon(icon);
    return image;
}

void CTypesPage::SetRowTexts(int row, const std::string& name, const std::string& mimeTypes,
                             const std::string& extensions, bool insert) {
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.pszText = const_cast<char*>(name.c_str());
    if (insert) {
        ::SendMessageA(m_hList, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    } else {
        ::SendMessageA(m_hList, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }
    const std::string* columns[] = {&mimeTypes, &extensions};
    for (int column = 1; column <= 2; ++column) {
        item.iSubItem = column;
        item.pszText = const_cast<char*>(columns[column - 1]->c_str());
        ::SendMessageA(m_hList, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }
}

void CTypesPage::SetRowImage(int row, int image) {
    LVITEMA item{};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    item.iImage = image;
    ::SendMessageA(m_hList, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

bool CTypesPage::OnInitDialog() {
    CPropPage::OnInitDialog();
    const CTypeMappings& table = TypeMappings();
    m_hImages = ::ImageList_Create(kIconSize, kIconSize, ILC_COLOR32 | ILC_MASK, table.GetCount(), 4);
    ::ImageList_SetBkColor(m_hImages, ::GetSysColor(COLOR_WINDOW));
    m_hList = GetDlgItem(IDC_TYPES_LIST);
    ::SendMessageA(m_hList, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    ::SendMessageA(m_hList, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(m_hImages));
    for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i) {
        const std::string title = LoadAppString(kColumns[i].titleId);
        LVCOLUMNA column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.pszText = const_cast<char*>(title.c_str());
        column.cx = kColumns[i].width;
        column.iSubItem = i;
        ::SendMessageA(m_hList, LVM_INSERTCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
    }
    for (int i = 0; i < table.GetCount(); ++i) {
        const CTypeMapping& mapping = table.GetAt(i);
        SetRowTexts(i, mapping.name, mapping.mimeTypes, mapping.extensions, true);
        SetRowImage(i, AddIcon(IconPathOf(mapping.command, (mapping.flags & kMappingInlineViewer) != 0)));
    }
    LVITEMA first{};
    first.stateMask = first.state = LVIS_SELECTED | LVIS_FOCUSED;
    ::SendMessageA(m_hList, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&first));
    return true;
}

int CTypesPage::SelectedRow() const {
    return static_cast<int>(::SendMessageA(m_hList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

bool CTypesPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->hwndFrom == m_hList && m_hList) {
        if (header->code == NM_DBLCLK) {
            OnModify();
        } else if (header->code == LVN_ITEMCHANGED) {
            const int row = SelectedRow();
            const CTypeMappings& table = TypeMappings();
            if (row >= 0 && row < table.GetCount())
                ::EnableWindow(GetDlgItem(IDC_TYPES_DELETE), !(table.GetAt(row).flags & kMappingBuiltIn));
        }
    }
    return CPropPage::OnNotify(wParam, lParam, result);
}

void CTypesPage::Save() {
    CWinApp* app = GetApp();
    if (!app) return;
    HKEY key = nullptr;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, app->GetAppKeyPath().c_str(), 0, nullptr, 0,
                          KEY_READ | KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    SaveTypeMappings(key, TypeMappings());
    ::RegCloseKey(key);
}

void CTypesPage::OnNew() {
    CModifyMappingDialog dialog(-1, this);
    if (dialog.DoModal() != IDOK) return;
    const int row = static_cast<int>(::SendMessageA(m_hList, LVM_GETITEMCOUNT, 0, 0));
    SetRowTexts(row, dialog.m_strName, dialog.m_strMimeTypes, dialog.m_strExtensions, true);
    SetRowImage(row, AddIcon(IconPathOf(dialog.m_strCommand, dialog.m_bInlineViewer != 0)));
    TypeMappings().Add(dialog.m_nKind, dialog.m_strName, dialog.m_strCommand, dialog.m_strMimeTypes,
                       dialog.m_strExtensions, dialog.m_bBuiltIn, dialog.m_bInlineViewer,
                       dialog.m_bAutoLaunch);
    Save();
}

void CTypesPage::OnModify() {
    const int row = SelectedRow();
    if (row < 0 || row >= TypeMappings().GetCount()) return;
    CModifyMappingDialog dialog(row, this);
    if (dialog.DoModal() != IDOK) return;
    HICON icon = GetProgramIcon(IconPathOf(dialog.m_strCommand, dialog.m_bInlineViewer != 0));
    if (icon) {
        ::ImageList_ReplaceIcon(m_hImages, row, icon);
        ::DestroyIcon(icon);
    }
    SetRowTexts(row, dialog.m_strName, dialog.m_strMimeTypes, dialog.m_strExtensions, false);
    TypeMappings().SetAt(row, dialog.m_nKind, dialog.m_strName, dialog.m_strCommand, dialog.m_strMimeTypes,
                         dialog.m_strExtensions, dialog.m_bBuiltIn, dialog.m_bInlineViewer,
                         dialog.m_bAutoLaunch);
    Save();
}

void CTypesPage::OnDelete() {
    const int row = SelectedRow();
    // Built-in rows stay: the transfer needs them to show pages at all.
    if (row < 0 || row >= TypeMappings().GetCount() || (TypeMappings().GetAt(row).flags & kMappingBuiltIn)) {
        ::MessageBeep(0);
        return;
    }
    ::SendMessageA(m_hList, LVM_DELETEITEM, static_cast<WPARAM>(row), 0);
    TypeMappings().RemoveAt(row);
    ::ImageList_Remove(m_hImages, row);
    const int count = static_cast<int>(::SendMessageA(m_hList, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) SetRowImage(i, i);
    Save();
}
