// The authorization and network warning dialogs in their plain form, laid out in memory.
#include "net_dialogs.h"

#include "framework/dialog_template.h"

namespace {
constexpr WORD kIdMessage = 1001;
constexpr WORD kIdUser = 1002;
constexpr WORD kIdPassword = 1003;
constexpr DWORD kDialogStyle = DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// The edit fields accept this many characters and the buffer in ItemText holds one more for the
// terminating zero, so both depend on this value.
constexpr int kTextLimit = 255;

// Handed to the dialog by pointer: host goes in, user and password come out on OK.
struct AuthAnswer {
    std::string host, user, password;
};

INT_PTR CALLBACK WarningProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        ::SetDlgItemTextA(dialog, kIdMessage, reinterpret_cast<const char*>(lParam));
        // TRUE lets the system give the focus to the first control that can take it.
        return TRUE;
    }
    // Escape and the close box arrive as IDCANCEL too. The id of the command becomes the result of
    // the dialog.
    if (message == WM_COMMAND && (LOWORD(wParam) == kNetWarningRetry || LOWORD(wParam) == IDCANCEL)) {
        ::EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

std::string ItemText(HWND dialog, int id) {
    // Zero-filled, so a failed read returns an empty string.
    char text[kTextLimit + 1] = {};
    ::GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

INT_PTR CALLBACK AuthProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG stores the pointer. Messages such as WM_SETFONT arrive before that,
    // which is why commands are handled only when it is set.
    auto* answer = reinterpret_cast<AuthAnswer*>(::GetWindowLongPtrA(dialog, DWLP_USER));
    if (message == WM_INITDIALOG) {
        ::SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        answer = reinterpret_cast<AuthAnswer*>(lParam);
        const std::string text = "Enter your user name and password for " + answer->host + ".";
        ::SetDlgItemTextA(dialog, kIdMessage, text.c_str());
        ::SendDlgItemMessageA(dialog, kIdUser, EM_LIMITTEXT, kTextLimit, 0);
        ::SendDlgItemMessageA(dialog, kIdPassword, EM_LIMITTEXT, kTextLimit, 0);
        return TRUE;
    }
    if (message == WM_COMMAND && answer) {
        if (LOWORD(wParam) == IDOK) {
            // The texts are read before the dialog ends, while the edit fields still exist. Cancel
            // skips this and leaves both answer fields empty.
            answer->user = ItemText(dialog, kIdUser);
            answer->password = ItemText(dialog, kIdPassword);
            ::EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            ::EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
    }
    return FALSE;
}
}  // namespace

int RunNetWarningDialog(HWND parent, const std::string& errorText, const std::string& host) {
    DialogTemplateBuilder layout(kDialogStyle, 0, 0, 230, 84, "Network Warning");
    layout.AddControl("STATIC", "", kIdMessage, kChild | SS_LEFT, 7, 7, 216, 48);
    layout.AddControl("BUTTON", "&Retry", kNetWarningRetry, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 112, 63,
                      50, 14);
    layout.AddControl("BUTTON", "Cancel", IDCANCEL, kChild | WS_TABSTOP | BS_PUSHBUTTON, 173, 63, 50, 14);
    // Has to be a named string, because the dialog gets only a raw pointer to its characters. The
    // call is modal, so the string outlives the box.
    const std::string text = host.empty() ? errorText : errorText + "\n\n" + host;
    return static_cast<int>(::DialogBoxIndirectParamA(::GetModuleHandleA(nullptr), layout.Get(), parent,
                                                      WarningProc, reinterpret_cast<LPARAM>(text.c_str())));
}

bool RunAuthDialog(HWND parent, const std::string& host, std::string& user, std::string& password) {
    DialogTemplateBuilder layout(kDialogStyle, 0, 0, 230, 100, "Authorization Required");
    layout.AddControl("STATIC", "", kIdMessage, kChild | SS_LEFT, 7, 7, 216, 18);
    // Each label comes directly before its edit field, so that its Alt key moves the focus to that
    // field. Both labels share the id 0xFFFF, as no code here addresses them.
    layout.AddControl("STATIC", "&User name:", 0xFFFF, kChild, 7, 31, 60, 9);
    layout.AddControl("EDIT", "", kIdUser, kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 70, 29, 153, 13);
    layout.AddControl("STATIC", "&Password:", 0xFFFF, kChild, 7, 51, 60, 9);
    layout.AddControl("EDIT", "", kIdPassword, kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | ES_PASSWORD,
                      70, 49, 153, 13);
    layout.AddControl("BUTTON", "OK", IDOK, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 112, 79, 50, 14);
    layout.AddControl("BUTTON", "Cancel", IDCANCEL, kChild | WS_TABSTOP | BS_PUSHBUTTON, 173, 79, 50, 14);
    AuthAnswer answer{host, {}, {}};
    const INT_PTR result = ::DialogBoxIndirectParamA(::GetModuleHandleA(nullptr), layout.Get(), parent,
                                                     AuthProc, reinterpret_cast<LPARAM>(&answer));
    // A dialog that could not be created ends here like a cancelled one, and |user| and |password|
    // keep what the caller had in them.
    if (result != IDOK) return false;
    user = answer.user;
    password = answer.password;
    // Must follow the copy above; clearing earlier would hand the caller zeros.
    SecureZeroMemory(answer.password.data(), answer.password.size());
    return true;
}
