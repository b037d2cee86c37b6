// The Types page of the options sheet: the type-mapping table as a report list with each row's
// program icon, and the Modify Mapping dialog that edits one row. Every accepted edit is saved to
// the registry at once; cancelling the sheet keeps it.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "dialog_kit.h"

class CTypeMappings;

// The icon of a program: its associated executable's first icon, or the system's generic icon.
// The caller destroys it.
HICON GetProgramIcon(const std::string& path);

class CModifyMappingDialog : public CHelpDialog {
public:
    CModifyMappingDialog(int row, CWnd* parent);
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;

    int m_nKind = 9;
    std::string m_strName, m_strCommand, m_strMimeTypes, m_strExtensions;
    int m_bInlineViewer = 0;
    int m_bAutoLaunch = 1;
    int m_bBuiltIn = 0;
    int m_nRow;

private:
    void OnFlagClicked();
    void OnBrowse();
};

class CTypesPage : public CPropPage {
public:
    CTypesPage();
    ~CTypesPage() override;
    bool OnInitDialog() override;
    bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    void OnNew();
    void OnModify();
    void OnDelete();

private:
    int SelectedRow() const;
    void SetRowTexts(int row, const std::string& name, const std::string& mimeTypes,
                     const std::string& extensions, bool insert);
    void SetRowImage(int row, int image);
    int AddIcon(const std::string& iconPath);
    std::string IconPathOf(const std::string& command, bool inlineViewer) const;
    void Save();

    HWND m_hList = nullptr;
    HIMAGELIST m_hImages = nullptr;
};
