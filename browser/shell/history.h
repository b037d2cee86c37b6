// The New Page dialog: a URL typed or chosen from the stored history list, or the Surf Wizard.
#pragma once

#include <string>

#include "dialog_kit.h"

class CNewPageDialog : public CHelpDialog {
public:
    explicit CNewPageDialog(CWnd* parent);
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;

    std::string m_strUrl;

private:
    void OnWizard();
};
