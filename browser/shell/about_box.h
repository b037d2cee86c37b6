// The About box: product text, the user's name and company, and the product picture.
#pragma once

#include <string>

#include "framework/dialog.h"

class CAboutBox : public CDialog {
public:
    CAboutBox();
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    LRESULT OnPaint(WPARAM, LPARAM);
    std::string m_strTitle;
    std::string m_strEmpty;
    std::string m_strProduct;
};
