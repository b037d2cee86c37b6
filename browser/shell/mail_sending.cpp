#include "mail_sending.h"

#include <objbase.h>

#include <algorithm>
#include <optional>

#include "base_app.h"
#include "ole_base_doc.h"
#include "page_record_file.h"
#include "respack_ids.h"
#include "utilities.h"

namespace {

constexpr char kMailLibrary[] = "MAPI32.DLL";
constexpr FLAGS kLogonFlags = MAPI_LOGON_UI | MAPI_NEW_SESSION;
constexpr FLAGS kLogoffFlags = 2;
constexpr ULONG kMailSuccess = SUCCESS_SUCCESS;
constexpr ULONG kPlacedByMailSystem = static_cast<ULONG>(-1);

// Results that say nothing to the user: the user cancelled, or chose not to sign on.
bool IsQuietResult(ULONG result) {
    return result == kMailSuccess || result == MAPI_USER_ABORT || result == MAPI_E_LOGIN_FAILURE;
}

template <class Fn>
Fn Entry(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

void ShowResMessage(HWND owner, UINT id, UINT type) {
    const std::string text = LoadResString(ResInst, id);
    const std::string caption = GetApp() ? GetApp()->m_strAppName : std::string();
    ::MessageBoxA(owner, text.c_str(), caption.c_str(), type);
}

}  // namespace

std::string MailLibraryPath() {
    return FindKnownProgram(kMailLibrary);
}

bool IsMailAvailable() {
    static std::optional<bool> available;
    if (!available) available = ::GetProfileIntA("MAIL", "MAPI", 0) != 0 && !MailLibraryPath().empty();
    return *available;
}

CMapiMailer::CMapiMailer(CFrameWnd* parent) : m_hParent(parent ? parent->m_hWnd : nullptr) {
    CBaseApp* app = GetBaseApp();
    HMODULE library = app ? app->m_hMailLibrary : nullptr;
    if (!library) {
        const std::string path = MailLibraryPath();
        library = path.empty() ? nullptr : ::LoadLibraryA(path.c_str());
        if (app) app->m_hMailLibrary = library;
    }
    if (!library) {
        ShowResMessage(m_hParent, IDS_MAIL_NO_LIBRARY, MB_OK);
        return;
    }
    m_pfnLogon = Entry<LPMAPILOGON>(library, "MAPILogon");
    m_pfnLogoff = Entry<LPMAPILOGOFF>(library, "MAPILogoff");
    m_pfnFreeBuffer = Entry<LPMAPIFREEBUFFER>(library, "MAPIFreeBuffer");
    m_pfnSendMail = Entry<LPMAPISENDMAIL>(library, "MAPISendMail");
    m_pfnAddress = Entry<LPMAPIADDRESS>(library, "MAPIAddress");
    if (!m_pfnSendMail || !m_pfnLogon || !m_pfnLogoff) {
        ShowResMessage(m_hParent, IDS_MAIL_NO_ENTRY_POINT, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    const ULONG result =
        m_pfnLogon(reinterpret_cast<ULONG_PTR>(m_hParent), nullptr, nullptr, kLogonFlags, 0, &m_hSession);
    if (!IsQuietResult(result)) ShowResMessage(m_hParent, IDS_MAIL_LOGON_FAILED, MB_OK | MB_ICONEXCLAMATION);
    m_bFailed = result == kMailSuccess ? 0 : 1;
}

CMapiMailer::~CMapiMailer() {
    if (!m_bFailed && m_pfnLogoff)
        m_pfnLogoff(m_hSession, reinterpret_cast<ULONG_PTR>(m_hParent), kLogoffFlags, 0);
}

void CMapiMailer::AddAttachment(const std::string& fileName, const std::string& path) {
    m_attachments.push_back(Attachment{path, fileName});
}

bool CMapiMailer::SendMail(const std::string& subject, const std::string& text, bool withDialog) {
    if (!m_pfnSendMail) return false;
    // The library takes writable texts; these copies live until the call returns.
    std::string subjectText = subject, noteText = text;
    std::vector<MapiRecipDesc> recipients;
    for (Recipient& recipient : m_recipients) {
        recipients.push_back(MapiRecipDesc{0, recipient.recipientClass, recipient.name.data(),
                                           recipient.address.data(), 0, nullptr});
    }
    std::vector<MapiFileDesc> files;
    for (Attachment& attachment : m_attachments) {
        files.push_back(MapiFileDesc{0, 0, kPlacedByMailSystem, attachment.path.data(),
                                     attachment.fileName.data(), nullptr});
    }
    MapiMessage message{};
    message.lpszSubject = subjectText.data();
    message.lpszNoteText = noteText.data();
    message.nRecipCount = static_cast<ULONG>(recipients.size());
    message.lpRecips = recipients.empty() ? nullptr : recipients.data();
    message.nFileCount = static_cast<ULONG>(files.size());
    message.lpFiles = files.empty() ? nullptr : files.data();

    // The mail dialog is modal to our window; whichever window was active before gets it back.
    HWND active = ::GetActiveWindow();
    const ULONG result = m_pfnSendMail(m_hSession, reinterpret_cast<ULONG_PTR>(m_hParent), &message,
                                       MAPI_LOGON_UI | (withDialog ? MAPI_DIALOG : 0), 0);
    if (active && ::IsWindow(active) && ::GetActiveWindow() != active) ::SetActiveWindow(active);
    if (!IsQuietResult(result)) ShowResMessage(nullptr, IDS_MAIL_SEND_FAILED, MB_OK | MB_ICONEXCLAMATION);
    return result == kMailSuccess;
}

void COleBaseDoc::BindMailCommands() {
    m_commands.On(ID_FILE_SEND_MAIL, this, &COleBaseDoc::OnFileSendMail)
        .Update(&COleBaseDoc::OnUpdateFileSendMail);
}

void COleBaseDoc::OnFileSendMail() {
    CWaitCursorScope wait(this);
    CMapiMailer mailer(GetActiveFrame());
    if (mailer.HasFailed()) return;

    PageRecord record;
    record.valueA = -1;
    record.valueB = 1;
    GetUrlText(record.url);
    GetUrlHost(record.host);
    GetPageTitle(record.title);
    CLSID clsid{};
    const std::wstring classId(kDocumentClassId,
                               kDocumentClassId + std::char_traits<char>::length(kDocumentClassId));
    const bool knownClass = SUCCEEDED(::CLSIDFromString(classId.c_str(), &clsid));
    const std::string attachment = knownClass ? WritePageRecordFile(clsid, record) : std::string();
    if (attachment.empty()) {
        // Nothing goes out without its attachment; the writer has left no file behind.
        ShowResMessage(nullptr, IDS_MAIL_SEND_FAILED, MB_OK | MB_ICONEXCLAMATION);
        return;
    }

    std::string newName, extension;
    if (CDocTemplate* docTemplate = GetDocTemplate()) {
        docTemplate->GetDocString(newName, CDocTemplate::fileNewName);
        docTemplate->GetDocString(extension, CDocTemplate::filterExt);
    }
    std::string name = newName + extension;
    std::erase(name, ' ');
    mailer.AddAttachment(name, attachment);
    mailer.SendMail(record.title, record.url + "\n\n", true);
    ::DeleteFileA(attachment.c_str());
}

void COleBaseDoc::OnUpdateFileSendMail(CCmdUI* ui) {
    const bool available = IsMailAvailable();
    if (available || !ui->m_hMenu) {
        ui->Enable(available && HasUrl());
        return;
    }
    // Without a mail system the item goes, and with it one of two separators it leaves adjacent.
    HMENU menu = ui->m_hMenu;
    const int at = static_cast<int>(ui->m_nIndex);
    ::RemoveMenu(menu, static_cast<UINT>(at), MF_BYPOSITION);
    auto isSeparator = [menu](int position) {
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE;
        return position >= 0 && ::GetMenuItemInfoA(menu, static_cast<UINT>(position), TRUE, &info) &&
               (info.fType & MFT_SEPARATOR);
    };
    const int count = ::GetMenuItemCount(menu);
    const bool above = at > 0 && isSeparator(at - 1);
    const bool below = at < count && isSeparator(at);
    if (above && below) ::RemoveMenu(menu, static_cast<UINT>(at - 1), MF_BYPOSITION);
}
