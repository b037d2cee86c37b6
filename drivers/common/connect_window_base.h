// What the drivers' "Connect" windows share: the window class, the record each window keeps
// behind the dialog bytes, the look and keys every one of them has, and the way a message
// reaches the window when it lives in the other process of a split session.
//
// Use:
//   - DllMain registers the class with RegisterConnectWindowClass and unregisters it on detach.
//   - The driver's window record begins with a ConnectWindowLook; WM_CREATE makes it with
//     AttachRecord, WM_DESTROY takes it back with DetachRecord (and deletes it); RecordOf finds it.
//   - The window procedure first gives each message to CommonConnectWindowMessage, which answers
//     focus, colours and the close box (as a Cancel click) and says whether it did.
//   - A message for a window that may live in the other process goes through WindowOfThisProcess:
//     posted here, else SendToClient hands a copy of the record to the client's connection
//     manager (notification 30024), which gives it to the driver's cnctdrvProcessCnctDlgMsg.
//   - The procedure itself runs its body inside GuardedWindowMessage (GuardedProcedure); a
//     driver's ConnectWindow holds its class registration, making and closing in one place.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "lk_cnct.h"
#include "lkutil.h"

namespace lk::drivers {

// The notification that carries a connect-window message to the client process.
constexpr uint32_t kNcConnectWindow = 30024;
// The window record follows the bytes the dialog manager keeps in a dialog window.
constexpr int kConnectRecordOffset = DLGWINDOWEXTRA;

// What every connect window's record starts with.
struct ConnectWindowLook {
    HBRUSH brush = nullptr;     // the face colour behind the static texts and buttons
    HWND last_focus = nullptr;  // where the focus goes back to
};

// Registers the window class of the driver's connect windows, with room for the record.
bool RegisterConnectWindowClass(HINSTANCE module, const char* name, WNDPROC procedure);

// The window's record, null before WM_CREATE and after WM_DESTROY.
template <class Record>
Record* RecordOf(HWND window) {
    return reinterpret_cast<Record*>(GetWindowLongPtrA(window, kConnectRecordOffset));
}
// Stores a record made for the window (its brush made here); false when none could be made.
bool AttachRecord(HWND window, ConnectWindowLook* record);
// Takes the record from the window and frees its brush; the caller deletes it.
void DetachRecord(HWND window, ConnectWindowLook* record);

// Answers WM_SETFOCUS (back to the last focus, else Cancel), WM_CTLCOLORSTATIC/BTN (the face
// colour) and the close box (a posted Cancel click), and deletes the template's font on
// WM_DESTROY (not answered). True when the message was answered, with the answer in result.
bool CommonConnectWindowMessage(HWND window, const ConnectWindowLook* look, UINT message, WPARAM wparam,
                                LRESULT& result);

// The messages by which a connect window's Cancel and Dial Now buttons change the window.
struct ConnectButtonMessages {
    int dial_now;           // the Dial Now button
    UINT title;             // puts the window's title back
    UINT last_attempt;      // shows a text of the string table on the last-attempt line
    WPARAM cancelled_text;  // the text that says the attempt was cancelled
    UINT show;              // shows (wparam 1) or hides (0) the window
    UINT show_allowed;      // allows (1) or refuses (0) showing the window
};

// Puts the focus on the window's item.
void FocusTo(HWND window, int item);
// Marks a running attempt of the connection cancelled on the window's last-attempt line.
inline void MarkCancelledIfRunning(HWND window, const ConnectButtonMessages& messages,
                                   CNCT_HANDLE connection) {
    uint16_t status = 0;
    if (cnctQueryStatus(connection, &status) == CNCT_OK && status != CNCT_STATUS_IDLE)
        SendMessageA(window, messages.last_attempt, messages.cancelled_text, 0);
}

// A Cancel click of the instance on connection: a running attempt is marked cancelled, the
// connection disconnected, the window hidden and kept from showing again.
inline void CancelClicked(HWND window, const ConnectButtonMessages& messages, CNCT_HANDLE connection) {
    MarkCancelledIfRunning(window, messages, connection);
    cnctDisconnect(connection, 0);
    SendMessageA(window, messages.show, SW_HIDE, 0);
    SendMessageA(window, messages.show_allowed, 0, 0);
}

// A Dial Now click: the button is disabled and the title put back; with an instance on connection,
// a running attempt is marked cancelled and the next one dialed now.
inline void DialNowClicked(HWND window, const ConnectButtonMessages& messages, CNCT_HANDLE connection) {
    EnableWindow(GetDlgItem(window, messages.dial_now), FALSE);
    FocusTo(window, IDCANCEL);
    SendMessageA(window, messages.title, 0, 0);
    if (!connection) return;
    MarkCancelledIfRunning(window, messages, connection);
    cnctDialNow(connection);
}

// The Cancel and Dial Now clicks on the window of a telephone driver's instance (null when the
// window shows none): a Cancel also marks the instance cancelled.
template <class Instance>
void InstanceCancelClicked(HWND window, const ConnectButtonMessages& messages, Instance* instance) {
    if (!instance) return;
    instance->cancelled = true;
    CancelClicked(window, messages, instance->Connection());
}
template <class Instance>
void InstanceDialNowClicked(HWND window, const ConnectButtonMessages& messages, Instance* instance) {
    DialNowClicked(window, messages, instance ? instance->Connection() : nullptr);
}

// Posts a button's click to the window.
void PostClick(HWND window, int id);

// Whether the window exists and belongs to this process.
bool WindowOfThisProcess(HWND window);

// Hands size bytes of record to the client side of the session as a shared block announced with
// kNcConnectWindow; the block is discarded when it cannot be announced. True when announced.
bool SendToClient(SESSION_RECORD* session, const void* record, size_t size);

// Runs a window procedure's body; an exception answers 0.
template <class Body>
LRESULT GuardedWindowMessage(Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return 0;
    }
}

// The record of a driver's connect window: the look, the instance shown and the buttons' own
// procedure, which their subclass hands on to.
template <class Instance>
struct ConnectWindowRecord : ConnectWindowLook {
    Instance* instance = nullptr;
    WNDPROC button_previous = nullptr;
};

// A window procedure whose body, Message, runs inside GuardedWindowMessage.
template <LRESULT (*Message)(HWND, UINT, WPARAM, LPARAM)>
LRESULT CALLBACK GuardedProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return GuardedWindowMessage([&] { return Message(window, message, wparam, lparam); });
}

// A driver's connect window as DllMain and the instances use it: registering its window class,
// and making and closing the window of an instance from the module's dialog template.
template <class Instance>
struct ConnectWindow {
    using Record = ConnectWindowRecord<Instance>;

    WNDPROC procedure;
    const char* name;         // the window class
    const HINSTANCE* module;  // the driver's module, known once it is loaded
    int dialog;               // the dialog template
    UINT bind_message;        // binds the instance to a new window (lparam: the instance)

    bool Register(HINSTANCE instance) const { return RegisterConnectWindowClass(instance, name, procedure); }
    void Unregister(HINSTANCE instance) const { UnregisterClassA(name, instance); }
    // Makes the window of a client instance and binds the instance to it; false when it cannot be
    // made.
    bool Create(Instance& self) const {
        self.window =
            CreateDialogParamA(*module, MAKEINTRESOURCEA(dialog), self.session->owner_window, nullptr, 0);
        if (self.window) SendMessageA(self.window, bind_message, 0, reinterpret_cast<LPARAM>(&self));
        return self.window != nullptr;
    }
    // Closes the instance's window, whose record no longer reaches the instance first.
    void Destroy(Instance& self) const {
        const HWND window = self.window;
        if (!window || !IsWindow(window)) return;
        if (Record* record = RecordOf<Record>(window)) record->instance = nullptr;
        SendMessageA(window, WM_CLOSE, 0, 0);
        if (IsWindow(window)) DestroyWindow(window);
    }
};

}  // namespace lk::drivers
