// Mailing the page shown through the system's Simple MAPI library: one mail session per Send.
#pragma once

#include <windows.h>
#include <mapi.h>

#include <string>
#include <vector>

class CFrameWnd;

// Whether win.ini names a mail system and its library is one of the system's own; decided once
// per run.
bool IsMailAvailable();
// The mail library's full path in the program's own, the Windows or the system folder; empty
// when none has it. The current folder, which may hold downloads, is never searched.
std::string MailLibraryPath();

class CMapiMailer {
public:
    explicit CMapiMailer(CFrameWnd* parent);
    ~CMapiMailer();
    CMapiMailer(const CMapiMailer&) = delete;
    CMapiMailer& operator=(const CMapiMailer&) = delete;

    bool HasFailed() const { return m_bFailed != 0; }
    void AddAttachment(const std::string& fileName, const std::string& path);
    // True only when the mail went; the user picks the recipients in the mail system's dialog.
    bool SendMail(const std::string& subject, const std::string& text, bool withDialog);

private:
    struct Recipient {
        ULONG recipientClass = MAPI_TO;
        std::string name, address;
    };
    struct Attachment {
        std::string path, fileName;
    };

    HWND m_hParent = nullptr;
    LHANDLE m_hSession = 0;
    int m_bFailed = 1;
    std::vector<Recipient> m_recipients;
    std::vector<Attachment> m_attachments;
    LPMAPILOGON m_pfnLogon = nullptr;
    LPMAPILOGOFF m_pfnLogoff = nullptr;
    LPMAPIFREEBUFFER m_pfnFreeBuffer = nullptr;
    LPMAPISENDMAIL m_pfnSendMail = nullptr;
    LPMAPIADDRESS m_pfnAddress = nullptr;
};
