#include "connect_window_base.h"

#include <cstring>

#include "lk_shared_block.h"

namespace lk::drivers {

bool RegisterConnectWindowClass(HINSTANCE module, const char* name, WNDPROC procedure) {
    WNDCLASSA wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = procedure;
    wc.cbWndExtra = kConnectRecordOffset + sizeof(void*);
    wc.hInstance = module;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = name;
    return RegisterClassA(&wc) != 0;
}

bool AttachRecord(HWND window, ConnectWindowLook* record) {
    if (!record) return false;
    record->brush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    SetWindowLongPtrA(window, kConnectRecordOffset, reinterpret_cast<LONG_PTR>(record));
    return true;
}

void FocusTo(HWND window, int item) {
    if (const HWND control = GetDlgItem(window, item)) SetFocus(control);
}

void DetachRecord(HWND window, ConnectWindowLook* record) {
    SetWindowLongPtrA(window, kConnectRecordOffset, 0);
    if (record && record->brush) DeleteObject(record->brush);
    if (record) record->brush = nullptr;
}

bool CommonConnectWindowMessage(HWND window, const ConnectWindowLook* look, UINT message, WPARAM wparam,
                                LRESULT& result) {
    switch (message) {
        case WM_SETFOCUS: {
            const HWND target =
                look && IsWindow(look->last_focus) ? look->last_focus : GetDlgItem(window, IDCANCEL);
            if (target) SetFocus(target);
            result = 0;
            return true;
        }
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN: {
            if (!look || !look->brush) return false;
            const auto dc = reinterpret_cast<HDC>(wparam);
            SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
            SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
            result = reinterpret_cast<LRESULT>(look->brush);
            return true;
        }
        case WM_DESTROY:
            // The dialog manager made the template's font, and only its own window procedure,
            // which these windows replace, would delete it again. The procedure goes on with
            // its own clean-up.
            if (const auto font =
                    reinterpret_cast<HFONT>(SendDlgItemMessageA(window, IDCANCEL, WM_GETFONT, 0, 0)))
                DeleteObject(font);
            return false;
        case WM_SYSCOMMAND:
            if ((wparam & 0xFFF0) != SC_CLOSE) return false;
            PostClick(window, IDCANCEL);
            result = 0;
            return true;
    }
    return false;
}

void PostClick(HWND window, int id) {
    PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
}

bool WindowOfThisProcess(HWND window) {
    DWORD pid = 0;
    return window && IsWindow(window) && GetWindowThreadProcessId(window, &pid) &&
           pid == GetCurrentProcessId();
}

bool SendToClient(SESSION_RECORD* session, const void* record, size_t size) {
    if (!session || !record) return false;
    lk::SharedBlock block = lk::SharedBlock::Create(static_cast<uint32_t>(size));
    if (!block) return false;
    std::memcpy(block.Data(), record, size);
    const HWND client = session->session_window;
    const uint32_t token = block.GiveTo(client);
    if (!token) return false;
    if (NotifyClientEx(session, kNcConnectWindow, token)) return true;
    lk::SharedBlock::Discard(client, token);
    return false;
}

}  // namespace lk::drivers
