#include "page_properties.h"

#include "locale_format.h"
#include "utilities.h"

namespace {
enum PropertiesControl : int {
    kUrlField = 1041,
    kTitleField = 1042,
    kTypeField = 1058,
    kSecurityField = 1089,
    kModifiedField = 1090,
};
constexpr UINT kUnknownTimeText = 61458;
constexpr UINT kSheetCaption = 142;

constexpr HelpIdPair kPropertiesHelpIds[] = {
    {kUrlField, 52138},      {kTypeField, 52139},     {kTitleField, 52140},
    {kSecurityField, 52157}, {kModifiedField, 52163}, {0, 0},
};
}  // namespace

CPagePropertiesPage::CPagePropertiesPage(const std::string& title, const std::string& url,
                                         const std::string& type, const std::string& security,
                                         std::time_t modified)
    : CPropPage(kPagePropertiesTemplate),
      m_strTitle(title),
      m_strUrl(url),
      m_strType(type),
      m_strSecurity(security) {
    if (modified == 0) {
        m_strModified = LoadAppString(kUnknownTimeText);
    } else {
        CLocaleFormat format;
        m_strModified = format.FormatDateTime(modified, false);
    }
    m_help.SetHelpIds(kPropertiesHelpIds);
}

void CPagePropertiesPage::DoDataExchange(CDataExchange* dx) {
    CPropPage::DoDataExchange(dx);
}

bool CPagePropertiesPage::OnInitDialog() {
    CPropPage::OnInitDialog();
    for (int id : {kUrlField, kTypeField, kTitleField, kSecurityField, kModifiedField})
        SubclassCancelOnEscape(static_cast<UINT>(id));
    ::SetDlgItemTextA(m_hWnd, kUrlField, m_strUrl.c_str());
    ::SetDlgItemTextA(m_hWnd, kTypeField, m_strType.c_str());
    ::SetDlgItemTextA(m_hWnd, kTitleField, m_strTitle.c_str());
    ::SetDlgItemTextA(m_hWnd, kSecurityField, m_strSecurity.c_str());
    ::SetDlgItemTextA(m_hWnd, kModifiedField, m_strModified.c_str());
    return true;
}

void RunPagePropertiesSheet(const std::string& title, const std::string& url, const std::string& type,
                            const std::string& security, std::time_t modified) {
    CPropSheet sheet(kSheetCaption, GetActiveFrame(), 0);
    sheet.SetFlags(PSH_NOAPPLYNOW);
    CPagePropertiesPage page(title, url, type, security, modified);
    sheet.AddPage(&page);
    sheet.DoModal();
}
