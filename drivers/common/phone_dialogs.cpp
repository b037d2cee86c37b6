#include "phone_dialogs.h"

#include <cstring>

#include "lkmutili.h"
#include "lkutil.h"

namespace lk::drivers {
namespace {

constexpr size_t kNumberChars = 79;
constexpr size_t kHelpFileSize = 80;
constexpr WORD kHelpTable = 5200;
constexpr WORD kHelpFileItem = 5366;
constexpr WORD kStorageRegistry = 2;
constexpr UINT kHelpFrameMessage = 1426;
constexpr LPARAM kNumberDialogTopic = 53310;

// Each procedure reads the help file's name once per module, at its first message.
struct HelpFile {
    char name[kHelpFileSize] = {};
    bool asked = false;

    const char* Get() {
        if (!asked && !name[0]) {
            asked = true;
            duRegisterIniResource(GetIniResourceHInst(), kHelpTable);
            DString text;
            if (duGetString(text, kStorageRegistry, kHelpTable, kHelpFileItem)) {
                const char* value = static_cast<const char*>(text);
                if (value && value[0]) {
                    const size_t n = strnlen(value, sizeof name - 1);
                    std::memcpy(name, value, n);
                    name[n] = '\0';
                }
            }
        }
        return name;
    }
};

HelpFile g_number_help, g_callback_help;

PhoneDialogLink* LinkOf(HWND dialog) {
    return reinterpret_cast<PhoneDialogLink*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

void AddContextHelp(HWND dialog) {
    SetWindowLongPtrA(dialog, GWL_EXSTYLE, GetWindowLongPtrA(dialog, GWL_EXSTYLE) | WS_EX_CONTEXTHELP);
}

// The host program's main window: the top of the owner chain the dialog was given.
void CenterOnHost(HWND dialog) {
    const HWND owner = GetWindow(dialog, GW_OWNER);
    const HWND main = owner ? GetAncestor(owner, GA_ROOTOWNER) : nullptr;
    if (main && IsWindowVisible(main)) {
        CenterWindowOnWindow(dialog, main);
        return;
    }
    RECT self{};
    GetWindowRect(dialog, &self);
    const int width = self.right - self.left, height = self.bottom - self.top;
    SetWindowPos(dialog, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

bool OnlySpaces(const char* text) {
    for (; *text; ++text) {
        if (*text != ' ') return false;
    }
    return true;
}

INT_PTR HelpMessage(HelpFile& help, HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_HELP)
        DefOnCommandHelp(dialog, static_cast<UINT>(wparam), lparam, help.Get(), nullptr);
    else
        DefOnCommandContextMenu(dialog, static_cast<UINT>(wparam), lparam, help.Get(), nullptr);
    return TRUE;
}

void TakeNumber(const PhoneDialogIds& ids, HWND dialog) {
    PhoneDialogLink* link = LinkOf(dialog);
    const HWND combo = GetDlgItem(dialog, ids.number_combo);
    char text[kNumberChars + 1] = {};
    GetWindowTextA(combo, text, sizeof text);
    if (!text[0] || !link) {
        MessageBeep(MB_OK);
        return;
    }
    if (OnlySpaces(text)) {
        MessageBeep(MB_OK);
        SetWindowTextA(combo, "");
        return;
    }
    const bool save = IsDlgButtonChecked(dialog, ids.save_number) == BST_CHECKED;
    const uint16_t result =
        save ? cnctSetDestination(link->connection, text) : cnctSetTempDestination(link->connection, text);
    if (result != CNCT_OK) return;
    FH_HANDLE history = nullptr;
    if (cnctQueryTempDestFH(link->connection, &history) == CNCT_OK && history) fhUnloadCombo(combo, history);
    EndDialog(dialog, CNCT_OK);
}

}  // namespace

uint16_t RunDestinationDialog(HINSTANCE module, const PhoneDialogIds& ids, DLGPROC procedure,
                              PhoneDialogLink* link) {
    if (!link) return CNCT_ERR_NULL;
    const INT_PTR result = DialogBoxParamA(module, MAKEINTRESOURCEA(ids.number_dialog), GetFocus(), procedure,
                                           reinterpret_cast<LPARAM>(link));
    if (result == -1) return CNCT_ERR_DIALOG;
    return result == CNCT_OK ? CNCT_OK : CNCT_ERR_CANCELLED;
}

uint16_t RunCallbackDialog(HINSTANCE module, const PhoneDialogIds& ids, DLGPROC procedure,
                           PhoneDialogLink* link) {
    if (!link) return CNCT_ERR_NULL;
    const INT_PTR result = DialogBoxParamA(module, MAKEINTRESOURCEA(ids.callback_dialog), GetFocus(),
                                           procedure, reinterpret_cast<LPARAM>(link));
    return result == -1 ? CNCT_ERR_DIALOG : CNCT_OK;
}

uint16_t KillCallbackDialog(PhoneDialogLink* link) {
    if (!link || !link->callback_dialog) return CNCT_OK;
    const HWND dialog = link->callback_dialog;
    // The dialog forgets its instance at once: the instance may be freed before the dialog's
    // own destruction runs.
    link->callback_dialog = nullptr;
    if (IsWindow(dialog)) {
        SetWindowLongPtrA(dialog, DWLP_USER, 0);
        SendMessageA(dialog, kCloseCallbackMessage, kCloseCallbackMarker, 0);
    }
    return CNCT_OK;
}

INT_PTR DestinationDialogMessage(const PhoneDialogIds& ids, HWND dialog, UINT message, WPARAM wparam,
                                 LPARAM lparam) {
    try {
        g_number_help.Get();
        switch (message) {
            case WM_INITDIALOG: {
                AddContextHelp(dialog);
                SetWindowLongPtrA(dialog, DWLP_USER, lparam);
                auto* link = reinterpret_cast<PhoneDialogLink*>(lparam);
                const HWND combo = GetDlgItem(dialog, ids.number_combo);
                SendMessageA(combo, CB_LIMITTEXT, kNumberChars, 0);
                FH_HANDLE history = nullptr;
                if (link && cnctQueryTempDestFH(link->connection, &history) == CNCT_OK && history)
                    fhLoadCombo(combo, history);
                CenterOnHost(dialog);
                return TRUE;
            }
            case WM_COMMAND:
                switch (LOWORD(wparam)) {
                    case IDOK: TakeNumber(ids, dialog); return TRUE;
                    case IDCANCEL: EndDialog(dialog, CNCT_ERR_CANCELLED); return TRUE;
                }
                return FALSE;
            case WM_HELP:
            case WM_CONTEXTMENU: return HelpMessage(g_number_help, dialog, message, wparam, lparam);
            case WM_ACTIVATE:
            case WM_NCACTIVATE: {
                const HWND frame = HLPGetFrameHwnd(dialog);
                if (frame && IsWindow(frame)) PostMessageA(frame, kHelpFrameMessage, 0, kNumberDialogTopic);
                return FALSE;
            }
        }
    } catch (...) {
    }
    return FALSE;
}

INT_PTR CallbackDialogMessage(const PhoneDialogIds&, HWND dialog, UINT message, WPARAM wparam,
                              LPARAM lparam) {
    try {
        g_callback_help.Get();
        switch (message) {
            case WM_INITDIALOG: {
                AddContextHelp(dialog);
                SetWindowLongPtrA(dialog, DWLP_USER, lparam);
                if (auto* link = reinterpret_cast<PhoneDialogLink*>(lparam)) link->callback_dialog = dialog;
                CenterOnHost(dialog);
                return TRUE;
            }
            case WM_COMMAND:
                if (LOWORD(wparam) != IDCANCEL) return FALSE;
                if (PhoneDialogLink* link = LinkOf(dialog)) {
                    // Cancel gives up the wait: the line is hung up, which ends in status 0.
                    SetWindowLongPtrA(dialog, DWLP_USER, 0);
                    link->callback_dialog = nullptr;
                    cnctDisconnect(link->connection, 0);
                }
                EndDialog(dialog, CNCT_OK);
                return TRUE;
            case kCloseCallbackMessage:
                // The dialog manager sends this number itself (DM_GETDEFID): only ours ends it.
                if (wparam != kCloseCallbackMarker) return FALSE;
                EndDialog(dialog, CNCT_OK);
                return TRUE;
            case WM_DESTROY:
                if (PhoneDialogLink* link = LinkOf(dialog)) {
                    if (link->callback_dialog == dialog) link->callback_dialog = nullptr;
                    SetWindowLongPtrA(dialog, DWLP_USER, 0);
                }
                return FALSE;
            case WM_HELP:
            case WM_CONTEXTMENU: return HelpMessage(g_callback_help, dialog, message, wparam, lparam);
        }
    } catch (...) {
    }
    return FALSE;
}

}  // namespace lk::drivers
