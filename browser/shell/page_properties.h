// The page of the Properties sheet: the URL, type, title, security and modification time of the
// page or of the object a context menu was opened on. It only displays.
#pragma once

#include <ctime>
#include <string>

#include "dialog_kit.h"

constexpr UINT kPagePropertiesTemplate = 142;

class CPagePropertiesPage : public CPropPage {
public:
    CPagePropertiesPage(const std::string& title, const std::string& url, const std::string& type,
                        const std::string& security, std::time_t modified);
    void DoDataExchange(CDataExchange* dx) override;
    bool OnInitDialog() override;

private:
    std::string m_strTitle, m_strUrl, m_strType, m_strSecurity, m_strModified;
};

// The sheet "Properties" with that one page, owned by the main window and run modally.
void RunPagePropertiesSheet(const std::string& title, const std::string& url, const std::string& type,
                            const std::string& security, std::time_t modified);
