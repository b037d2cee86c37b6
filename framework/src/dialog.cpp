/*
 * Runs modal and modeless dialogs and moves data between their controls and variables. On
 * WM_INITDIALOG, DialogProc finds the CDialog through the creation parameter and subclasses the
 * window, so later messages reach the object. UpdateData calls DoDataExchange with a CDataExchange
 * that tells the direction and is shared by the DDX and DDV functions. The first failure sets
 * m_bFailed, which turns the calls after it into no-ops, and OnOK then leaves the dialog open. The
 * system's Find dialog is wrapped here too.
 */
#include "framework/dialog.h"

#include <cstdlib>

#include "framework/docview.h"

namespace {
// The dialog that DoModal is starting on this thread; DialogProc falls back on it when lParam
// brings no object.
thread_local CDialog* t_pDialogInit = nullptr;
}

HWND CDataExchange::PrepareCtrl(int id) {
    // Fail and DDV_MaxChars act on this last control, so a DDV call has to come straight after the
    // DDX call for the same control.
    m_hLastControl = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
    return m_hLastControl;
}

void CDataExchange::Fail() {
    m_bFailed = true;
    if (m_hLastControl) {
        ::SetFocus(m_hLastControl);
        char cls[16] = {};
        ::GetClassNameA(m_hLastControl, cls, sizeof cls);
        if (::lstrcmpiA(cls, "Edit") == 0) ::SendMessageA(m_hLastControl, EM_SETSEL, 0, -1);
    }
}

void DDX_Text(CDataExchange* dx, int id, std::string& value) {
    if (dx->m_bFailed) return;
    HWND control = dx->PrepareCtrl(id);
    if (!control) return;
    if (dx->m_bSaveAndValidate) {
        const int length = ::GetWindowTextLengthA(control);
        // The extra character is room for the null that GetWindowText writes; the resize below
        // cuts the text to what was really copied.
        std::string text(static_cast<size_t>(length) + 1, '\0');
        const int got = ::GetWindowTextA(control, text.data(), length + 1);
        text.resize(static_cast<size_t>(got > 0 ? got : 0));
        value = text;
    } else {
        ::SetWindowTextA(control, value.c_str());
    }
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
    if (dx->m_bFailed) return;
    HWND control = dx->PrepareCtrl(id);
    if (!control) return;
    if (dx->m_bSaveAndValidate) {
        char text[64] = {};
        ::GetWindowTextA(control, text, sizeof text);
        char* end = nullptr;
        // Conversion stops at the first character that is no digit. Trailing blanks are then
        // skipped, so "42 " gives 42, while "4x" stops at the x and is refused.
        const long number = std::strtol(text, &end, 10);
        while (end && (*end == ' ' || *end == '\t')) ++end;
        if (text[0] == '\0' || !end || *end != '\0') {
            ::MessageBoxA(dx->m_pDlgWnd->m_hWnd, "Please enter a whole number.",
                          GetApp() ? GetApp()->m_strAppName.c_str() : "", MB_OK | MB_ICONEXCLAMATION);
            // A refused entry leaves value as it was.
            dx->Fail();
            return;
        }
        value = static_cast<int>(number);
    } else {
        ::SetWindowTextA(control, std::to_string(value).c_str());
    }
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
    if (dx->m_bFailed) return;
    HWND control = dx->PrepareCtrl(id);
    if (!control) return;
    if (dx->m_bSaveAndValidate) {
        // A three-state box can also give 2, for indeterminate, besides 0 and 1.
        value = static_cast<int>(::SendMessageA(control, BM_GETCHECK, 0, 0));
    } else {
        ::SendMessageA(control, BM_SETCHECK, static_cast<WPARAM>(value), 0);
    }
}

void DDX_Radio(CDataExchange* dx, int id, int& value) {
    if (dx->m_bFailed) return;
    HWND control = dx->PrepareCtrl(id);
    if (!control) return;
    // Stays -1 if no button is checked. In the other direction -1 matches no index, so it clears
    // the whole group.
    if (dx->m_bSaveAndValidate) value = -1;
    int index = 0;
    // The group runs from the first button to the next control with the group style.
    do {
        if (dx->m_bSaveAndValidate) {
            if (::SendMessageA(control, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
        } else {
            ::SendMessageA(control, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
        }
        ++index;
        // The style is tested after the step, because the first button normally carries WS_GROUP
        // itself and would end the loop at once.
        control = ::GetWindow(control, GW_HWNDNEXT);
    } while (control && !(::GetWindowLongA(control, GWL_STYLE) & WS_GROUP));
}

void DDV_MinMaxInt(CDataExchange* dx, int value, int minimum, int maximum) {
    if (!dx->m_bSaveAndValidate || dx->m_bFailed) return;
    // Both bounds are allowed: for 1 to 10, 10 passes and 11 is refused.
    if (value >= minimum && value <= maximum) return;
    const std::string text =
        "Please enter a number from " + std::to_string(minimum) + " to " + std::to_string(maximum) + ".";
    ::MessageBoxA(dx->m_pDlgWnd->m_hWnd, text.c_str(), GetApp() ? GetApp()->m_strAppName.c_str() : "",
                  MB_OK | MB_ICONEXCLAMATION);
    dx->Fail();
}

void DDV_MaxChars(CDataExchange* dx, const std::string& value, size_t count) {
    if (dx->m_bFailed) return;
    if (!dx->m_bSaveAndValidate) {
        // On the way in, the edit control is told to stop typing at count characters. EM_LIMITTEXT
        // does not shorten text already there, so the length is still tested on the way out.
        if (dx->m_hLastControl) ::SendMessageA(dx->m_hLastControl, EM_LIMITTEXT, count, 0);
        return;
    }
    if (value.size() <= count) return;
    const std::string text = "Please enter no more than " + std::to_string(count) + " characters.";
    ::MessageBoxA(dx->m_pDlgWnd->m_hWnd, text.c_str(), GetApp() ? GetApp()->m_strAppName.c_str() : "",
                  MB_OK | MB_ICONEXCLAMATION);
    dx->Fail();
}

CDialog::CDialog(UINT templateId, CWnd* parent, HINSTANCE module)
    : m_nIDTemplate(templateId), m_hModule(module), m_pParentWnd(parent) {}

bool CDialog::InitModalIndirect(const DLGTEMPLATE* dialogTemplate, CWnd* parent) {
    // The pointer is used again in DoModal, so the template must stay alive until that returns.
    m_pTemplate = dialogTemplate;
    m_pParentWnd = parent;
    return dialogTemplate != nullptr;
}

INT_PTR CALLBACK CDialog::DialogProc(HWND window, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_INITDIALOG) return FALSE;
    CDialog* dialog = reinterpret_cast<CDialog*>(lParam);
    if (!dialog) dialog = t_pDialogInit;
    // Cleared before OnInitDialog runs, so that a dialog window made from there cannot pick up
    // this object.
    t_pDialogInit = nullptr;
    if (!dialog) return TRUE;
    // From here on every message goes through the object first and then to the dialog manager.
    dialog->SubclassWindow(window);
    // An exception must not pass through the system code that called this procedure. The dialog
    // then stays open, with the default focus.
    try {
        return dialog->OnInitDialog() ? TRUE : FALSE;
    } catch (...) {
        return TRUE;
    }
}

INT_PTR CDialog::DoModal() {
    m_bModal = true;
    HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : (GetApp() ? GetApp()->MessageBoxOwner() : nullptr);
    HINSTANCE module = m_hModule ? m_hModule : ::GetModuleHandleA(nullptr);
    t_pDialogInit = this;
    // Runs its own message loop and returns the value given to EndDialog, or -1 if the dialog
    // could not be made.
    const INT_PTR result = m_pTemplate ? ::DialogBoxIndirectParamA(module, m_pTemplate, owner, DialogProc,
                                                                   reinterpret_cast<LPARAM>(this))
                                       : ::DialogBoxParamA(module, MAKEINTRESOURCEA(m_nIDTemplate), owner,
                                                           DialogProc, reinterpret_cast<LPARAM>(this));
    t_pDialogInit = nullptr;
    m_bModal = false;
    return result;
}

bool CDialog::Create(UINT templateId, CWnd* parent, HINSTANCE module) {
    m_nIDTemplate = templateId;
    m_hModule = module;
    m_pParentWnd = parent;
    HWND owner =
        parent ? parent->m_hWnd : (GetApp() && GetApp()->m_pMainWnd ? GetApp()->m_pMainWnd->m_hWnd : nullptr);
    HWND window =
        ::CreateDialogParamA(m_hModule ? m_hModule : ::GetModuleHandleA(nullptr),
                             MAKEINTRESOURCEA(templateId), owner, DialogProc, reinterpret_cast<LPARAM>(this));
    return window != nullptr;
}

void CDialog::EndDialog(int result) {
    if (!m_hWnd) return;
    if (m_bModal) {
        ::EndDialog(m_hWnd, result);
    } else {
        // ::EndDialog is meant for windows made by the DialogBox functions; a modeless one has to
        // be destroyed.
        DestroyWindow();
    }
}

bool CDialog::UpdateData(bool saveAndValidate) {
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return !dx.m_bFailed;
}

bool CDialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

void CDialog::OnOK() {
    if (!UpdateData(true)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

bool CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    // lParam is 0 when no control sent the command, as with a menu or an accelerator.
    if ((id == IDOK || id == IDCANCEL) && (code == BN_CLICKED || lParam == 0)) {
        if (id == IDOK) {
            OnOK();
        } else {
            OnCancel();
        }
        return true;
    }
    return CWnd::OnCommand(wParam, lParam);
}

bool CDialog::PreTranslateMessage(MSG* msg) {
    // A modal dialog's own loop already handles Tab, Enter and Esc. For a modeless one this call
    // does it, and true means that the message has been dealt with and must not be dispatched
    // again.
    if (!m_bModal && m_hWnd && ::IsDialogMessageA(m_hWnd, msg)) return true;
    return false;
}

UINT CFindReplaceDialog::Message() {
    return RegisteredMessage(FINDMSGSTRINGA);
}

CFindReplaceDialog::CFindReplaceDialog() {
    m_fr.lStructSize = sizeof m_fr;
    m_fr.lpstrFindWhat = m_findWhat;
    m_fr.wFindWhatLen = sizeof m_findWhat;
    // Travels with the structure, so GetNotifier can get back to the object from the lParam of a
    // find notice.
    m_fr.lCustData = reinterpret_cast<LPARAM>(this);
}

bool CFindReplaceDialog::Create(bool, const std::string& findWhat, DWORD flags, CWnd* owner) {
    lstrcpynA(m_findWhat, findWhat.c_str(), sizeof m_findWhat);
    m_fr.Flags = flags;
    m_fr.hwndOwner = owner ? owner->m_hWnd : nullptr;
    // The system dialog goes on using m_fr and m_findWhat while it is open, so this object must
    // outlive the window.
    HWND window = ::FindTextA(&m_fr);
    if (!window) return false;
    SubclassWindow(window);
    return true;
}

CFindReplaceDialog* CFindReplaceDialog::GetNotifier(LPARAM lParam) {
    const auto* fr = reinterpret_cast<const FINDREPLACEA*>(lParam);
    return fr ? reinterpret_cast<CFindReplaceDialog*>(fr->lCustData) : nullptr;
}

bool CFindReplaceDialog::PreTranslateMessage(MSG* msg) {
    return m_hWnd && ::IsDialogMessageA(m_hWnd, msg);
}
