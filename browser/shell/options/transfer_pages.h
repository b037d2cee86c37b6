// The Notification and Transfers pages of the options sheet, and the folder browser over the
// system's folder-selection dialog that the Transfers page offers.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <string>

#include "dialog_kit.h"

class CFolderBrowser : public CWnd {
public:
    static constexpr int kChosen = 1, kCancelled = 2;

    CFolderBrowser(CWnd* parent, const std::string& initialPath, const std::string& title, UINT flags);
    // kChosen with a file-system folder; kCancelled when cancelled or when the chosen item has no
    // file-system path.
    int DoModal();
    std::string GetPath() const { return m_path; }

protected:
    virtual void OnInitialized() {}

private:
    static int CALLBACK Callback(HWND window, UINT message, LPARAM lParam, LPARAM data);

    BROWSEINFOA m_info{};
    std::string m_title;
    std::string m_initialPath;
    char m_path[MAX_PATH] = {};
};

class CNotificationPage : public CPropPage {
public:
    CNotificationPage();
    void DoDataExchange(CDataExchange* dx) override;
    void OnApply() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    int m_nGroupMode = 0;
    int m_nFlash = 0, m_nSound = 0, m_nRestore = 0;
};

struct TransferValues {
    std::string downloadPath;
    int scanFiles = 0;
    int autoLaunch = 0;
    int transferHistory = 0;
    int minimizeDialog = 0;
    int confirmOverwrite = 0;
    int viewIncremental = 0;
    int confirmFileName = 1;
};

class CTransfersPage : public CPropPage {
public:
    CTransfersPage();
    void DoDataExchange(CDataExchange* dx) override;
    void OnApply() override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void OnBrowse();

    TransferValues m_values;
};
