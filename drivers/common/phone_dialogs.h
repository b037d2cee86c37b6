// The Telephone Number dialog and the callback dialog that the telephone drivers share. One source
// serves every driver; each driver links this library, gives its own resource ids and exports the
// two dialog procedures under its own names, which call DestinationDialogMessage and
// CallbackDialogMessage below.
//
// Use:
//   1. The driver's resource script defines PHONE_IDD_NUMBER, PHONE_IDC_NUMBER_COMBO,
//      PHONE_IDC_SAVE_NUMBER, PHONE_IDD_CALLBACK and PHONE_IDC_CALLBACK_ICON to its own ids and
//      includes "phone_dialogs.rc" (the two templates; the icon resource "ICONLINKORA" is the
//      driver's own).
//   2. The driver instance holds a PhoneDialogLink whose connection is the session's connection
//      handle; the link must outlive the dialogs, so the driver's destroy entry calls
//      KillCallbackDialog first.
//   3. The driver's entry points call RunDestinationDialog, RunCallbackDialog and
//      KillCallbackDialog; its exported dialog procedures call the two message functions.
//
// Results follow the connection-driver codes: 0 taken, 16 cancelled, 7 the dialog could not be
// made. Everything runs on the thread of the client session's windows.
#pragma once

#include <windows.h>

#include <cstdint>

#include "lk_cnct.h"

namespace lk::drivers {

// The driver's own resource ids of the two dialogs.
struct PhoneDialogIds {
    WORD number_dialog;
    WORD number_combo;
    WORD save_number;
    WORD callback_dialog;
};

// What the dialogs need of a driver instance: its connection, and where the open callback
// dialog is recorded. The callback dialog is the instance's; KillCallbackDialog closes it.
struct PhoneDialogLink {
    CNCT_HANDLE connection = nullptr;
    HWND callback_dialog = nullptr;
};

// The message that closes the callback dialog, with the marker that tells it from the dialog
// manager's own message of the same number.
constexpr UINT kCloseCallbackMessage = WM_USER;
constexpr WPARAM kCloseCallbackMarker = 0x4B434C42;

// The modal Telephone Number dialog, owned by the window that has the focus: 0 when a number was
// taken, 16 when cancelled, 7 when the dialog cannot be created.
uint16_t RunDestinationDialog(HINSTANCE module, const PhoneDialogIds& ids, DLGPROC procedure,
                              PhoneDialogLink* link);
// The modal callback dialog: 0 when it ends, 7 when it cannot be created.
uint16_t RunCallbackDialog(HINSTANCE module, const PhoneDialogIds& ids, DLGPROC procedure,
                           PhoneDialogLink* link);
// Closes the instance's callback dialog, if one is open, and forgets it; 0.
uint16_t KillCallbackDialog(PhoneDialogLink* link);

// The two dialog procedures' bodies; they never throw.
INT_PTR DestinationDialogMessage(const PhoneDialogIds& ids, HWND dialog, UINT message, WPARAM wparam,
                                 LPARAM lparam);
INT_PTR CallbackDialogMessage(const PhoneDialogIds& ids, HWND dialog, UINT message, WPARAM wparam,
                              LPARAM lparam);

}  // namespace lk::drivers
