// The two dialogs of the transfer path: the Basic-authorization prompt after a 401 reply, and the
// warning that a connection could not be made, with retry and ping.
#pragma once

#include <windows.h>

#include <string>

#include "dialog_kit.h"
#include "framework/dialog.h"
#include "net/net_dialogs.h"

class CUrl;

// Asks for a user name and password; OK hands them to the active document for the address that
// asked, so that no other address ever receives them.
class CAuthDialog : public CHelpDialog {
public:
    // Without an asking address the dialog only collects the fields; its caller stores them.
    CAuthDialog(CWnd* parent, const CUrl* asking);
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;

    std::string m_strPassword;
    std::string m_strUserName;

private:
    const CUrl* m_pAsking;
};

class CNetWarningDialog : public CDialog {
public:
    // The end codes beside Cancel.
    static constexpr int kClose = 1010;
    static constexpr int kRetry = kNetWarningRetry;

    CNetWarningDialog(const std::string& errorText, const std::string& host, CWnd* parent);
    bool OnInitDialog() override;

    const std::string& ErrorText() const { return m_strError; }

private:
    LRESULT OnPaint(WPARAM, LPARAM);
    void OnClose() { EndDialog(kClose); }
    void OnRetry() { EndDialog(kRetry); }
    void OnPing();

    std::string m_strError;
    std::string m_strHost;
    HICON m_hWarningIcon;
};
