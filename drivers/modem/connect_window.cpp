// The "Connect" window of the client session: the modem's progress through the attempts of a
// dial, its Cancel, Dial Now and Show Commands buttons. The window is no dialog to the dialog
// manager: its messages share their numbers with the dialog manager's own.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "connect_window_base.h"
#include "lk_shared_block.h"
#include "modem_instance.h"

namespace lk::modem_driver {
namespace {

using WindowRecord = lk::drivers::ConnectWindowRecord<Instance>;

constexpr int kButtons[] = {IDCANCEL, IDC_DIAL_NOW, IDC_SHOW_COMMANDS};

WindowRecord* RecordOf(HWND window) {
    return lk::drivers::RecordOf<WindowRecord>(window);
}

std::string LoadText(UINT id) {
    char text[kTextSize] = {};
    if (LoadStringA(g_module, id, text, sizeof text) <= 0) return {};
    return text;
}

void SetItemFromResource(HWND window, int item, UINT id) {
    SetDlgItemTextA(window, item, LoadText(id).c_str());
}

void SetItemFormatted(HWND window, int item, UINT format, int a, int b = 0) {
    char text[kTextSize] = {};
    const std::string pattern = LoadText(format);
    std::snprintf(text, sizeof text, pattern.c_str(), a, b);
    SetDlgItemTextA(window, item, text);
}

std::string PortSettingsLine(COM_HANDLE com) {
    uint32_t baud = 0;
    uint16_t bits = 0, parity = 0, stop = 0;
    ComGetBaud(com, &baud);
    ComGetDataBits(com, &bits);
    ComGetParity(com, &parity);
    ComGetStopBits(com, &stop);
    constexpr char kParityLetters[] = "NOEMS";
    const char parity_letter = parity < 5 ? kParityLetters[parity] : '?';
    const char* stop_text = stop == 0 ? "1" : stop == 1 ? "1.5" : stop == 2 ? "2" : "?";
    return std::to_string(baud) + " bps, " + std::to_string(bits) + "-" + parity_letter + "-" + stop_text;
}

// The number line: the text is cut at its first "|", which starts a part not to be shown, and
// followed by a blank.
void ShowNumberLine(HWND window, Instance* instance, uint32_t token) {
    std::string text;
    if (token) {
        lk::SharedBlock block = lk::SharedBlock::Adopt(token);
        if (block) text = FromField(static_cast<const char*>(block.Data()), block.Size());
    } else if (instance) {
        text = instance->settings.number;
        if (text.empty()) {
            char temp[kNameSize] = {};
            cnctQueryTempDestination(instance->Connection(), temp, sizeof temp);
            text = FromField(temp, sizeof temp - 1);
        }
    }
    if (const auto bar = text.find('|'); bar != std::string::npos) text.resize(bar);
    std::replace(text.begin(), text.end(), lk::modem::DestinationList::kSeparator, ' ');
    text += ' ';
    SetDlgItemTextA(window, IDC_NUMBER, text.c_str());
}

void FillLines(HWND window, Instance* instance) {
    if (!instance) return;
    char text[kNameSize] = {};
    cnctQuerySystemName(instance->Connection(), text, sizeof text);
    SetDlgItemTextA(window, IDC_SYSTEM_NAME, text);
    SetDlgItemTextA(window, IDC_PORT_SETTINGS, PortSettingsLine(instance->com).c_str());
    char device[kComDeviceNameSize + 1] = {};
    uint16_t size = kComDeviceNameSize;
    ComGetDeviceName(instance->com, device, &size);
    char port[kNameSize + 1] = {};
    size = kNameSize;
    ComGetPortName(instance->com, port, &size);
    const std::string line = FromField(device, kComDeviceNameSize) + ", " + FromField(port, kNameSize);
    SetDlgItemTextA(window, IDC_DEVICE_PORT, line.c_str());
    SetDlgItemTextA(window, IDC_MODEM_NAME, instance->display_name.c_str());
    ShowNumberLine(window, instance, 0);
}

using lk::drivers::FocusTo;

constexpr lk::drivers::ConnectButtonMessages kButtonMessages{IDC_DIAL_NOW,  kWmTitle, kWmLastAttempt,
                                                             IDS_CANCELLED, kWmShow,  kWmEnable};

void CenterOnFrame(HWND window, Instance* instance) {
    HWND frame = GetActiveWindow();
    if (!frame || frame == window) frame = instance->session ? instance->session->owner_window : nullptr;
    if (frame && IsWindowVisible(frame)) {
        CenterWindowOnWindow(window, frame);
        return;
    }
    RECT self{};
    GetWindowRect(window, &self);
    SetWindowPos(window, nullptr, (GetSystemMetrics(SM_CXSCREEN) - (self.right - self.left)) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - (self.bottom - self.top)) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
}

void OnShowCommands(HWND window, Instance* instance) {
    if (!instance) return;
    const bool shown = IsDlgButtonChecked(window, IDC_SHOW_COMMANDS) == BST_CHECKED;
    instance->settings.hide_commands = shown ? 0 : 1;
    cnctUpdateWudge(instance->Connection());
    CLoopControl(instance->loop, shown ? 0 : 1, CLOOP_CONTROL_SILENT);
}

// The buttons' own keyboard handling: the window is not a dialog to the dialog manager.
LRESULT CALLBACK ButtonProc(HWND button, UINT message, WPARAM wparam, LPARAM lparam) {
    const HWND window = GetParent(button);
    WindowRecord* record = window ? RecordOf(window) : nullptr;
    const WNDPROC previous = record ? record->button_previous : nullptr;
    try {
        const int id = GetDlgCtrlID(button);
        if (record && message == WM_SETFOCUS) record->last_focus = button;
        if (record && message == WM_KEYDOWN) {
            if (wparam == VK_UP || wparam == VK_DOWN || wparam == VK_TAB) {
                const bool up = wparam == VK_UP;
                const int next = id == IDCANCEL       ? (up ? IDC_SHOW_COMMANDS : IDC_DIAL_NOW)
                                 : id == IDC_DIAL_NOW ? (up ? IDCANCEL : IDC_SHOW_COMMANDS)
                                                      : (up ? IDC_DIAL_NOW : IDCANCEL);
                FocusTo(window, next);
                return 0;
            }
            if (wparam == VK_RETURN) {
                lk::drivers::PostClick(window, id);
                return 0;
            }
            if (wparam == VK_ESCAPE) {
                lk::drivers::PostClick(window, IDCANCEL);
                return 0;
            }
        }
        if (record && message == WM_SYSKEYDOWN && (wparam == 'D' || wparam == 'S')) {
            const int target = wparam == 'D' ? IDC_DIAL_NOW : IDC_SHOW_COMMANDS;
            FocusTo(window, target);
            if (target == IDC_SHOW_COMMANDS)
                CheckDlgButton(
                    window, target,
                    IsDlgButtonChecked(window, target) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
            lk::drivers::PostClick(window, target);
            return 0;
        }
    } catch (...) {
    }
    return previous ? CallWindowProcA(previous, button, message, wparam, lparam)
                    : DefWindowProcA(button, message, wparam, lparam);
}

LRESULT ConnectWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    WindowRecord* record = RecordOf(window);
    Instance* instance = record ? record->instance : nullptr;
    if (LRESULT answer = 0; lk::drivers::CommonConnectWindowMessage(window, record, message, wparam, answer))
        return answer;
    switch (message) {
        case WM_CREATE: {
            if (!lk::drivers::AttachRecord(window, new (std::nothrow) WindowRecord())) return -1;
            PostMessageA(window, kWmSubclass, 0, 0);
            return 0;
        }
        case WM_DESTROY:
            if (record) {
                if (instance && instance->window == window) instance->window = nullptr;
                lk::drivers::DetachRecord(window, record);
                for (const int id : kButtons) {
                    const HWND button = GetDlgItem(window, id);
                    if (button && record->button_previous)
                        SetWindowLongPtrA(button, GWLP_WNDPROC,
                                          reinterpret_cast<LONG_PTR>(record->button_previous));
                }
                delete record;
            }
            return 0;
        case WM_SHOWWINDOW:
            if (instance && !instance->window_enabled && wparam) return 0;
            break;
        case WM_COMMAND:
            if (HIWORD(wparam) != BN_CLICKED) return 0;
            switch (LOWORD(wparam)) {
                case IDCANCEL: lk::drivers::InstanceCancelClicked(window, kButtonMessages, instance); break;
                case IDC_DIAL_NOW:
                    lk::drivers::InstanceDialNowClicked(window, kButtonMessages, instance);
                    break;
                case IDC_SHOW_COMMANDS: OnShowCommands(window, instance); break;
            }
            return 0;
        case kWmNewAttempt: {
            SetDlgItemTextA(window, IDC_TIME_NEXT, "");
            SetItemFromResource(window, IDC_CURRENT_STATUS, IDS_DIALING);
            if (!instance) return 0;
            // From the other process the attempt comes in the block; here it is the instance's.
            const auto* block = reinterpret_cast<const CNCT_MODEM_MESSAGE*>(lparam);
            const uint32_t attempt = block ? block->attempt : instance->dial.Attempts();
            uint32_t attempts = 0;
            if (cnctQueryTemporaryAttempts(instance->Connection(), &attempts) != CNCT_OK || attempts == 0)
                attempts = instance->settings.attempts;
            // No attempts stored means the default the dial uses; in a split session only the
            // port server's copy was told so.
            if (attempts == 0) attempts = kDefaultAttempts;
            SetItemFormatted(window, IDC_ATTEMPT, IDS_ATTEMPT_OF, static_cast<int>(attempt),
                             static_cast<int>(attempts));
            return 0;
        }
        case kWmStatus: SetItemFromResource(window, IDC_CURRENT_STATUS, static_cast<UINT>(wparam)); return 0;
        case kWmCountdown:
            EnableWindow(GetDlgItem(window, IDC_DIAL_NOW), wparam > 1);
            SetItemFormatted(window, IDC_TIME_NEXT, IDS_SECONDS, static_cast<int>(wparam));
            return 0;
        case kWmFocus: SetFocus(window); return 0;
        case kWmFailed:
            SetItemFromResource(window, IDC_CURRENT_STATUS, IDS_FAILED);
            SetItemFromResource(window, IDC_LAST_ATTEMPT, IDS_TIMED_OUT);
            return 0;
        case kWmTitle: SetWindowTextA(window, LoadText(IDS_TITLE).c_str()); return 0;
        case kWmDialNowEnabled: EnableWindow(GetDlgItem(window, IDC_DIAL_NOW), TRUE); return 0;
        case kWmBind:
            if (record && lparam) {
                record->instance = reinterpret_cast<Instance*>(lparam);
                FillLines(window, record->instance);
            }
            return 0;
        case kWmSubclass:
            if (record && !record->button_previous) {
                for (const int id : kButtons) {
                    const HWND button = GetDlgItem(window, id);
                    if (!button) continue;
                    const auto previous = reinterpret_cast<WNDPROC>(
                        SetWindowLongPtrA(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ButtonProc)));
                    if (!record->button_previous) record->button_previous = previous;
                }
                if (instance)
                    CheckDlgButton(window, IDC_SHOW_COMMANDS,
                                   instance->settings.hide_commands == 0 ? BST_CHECKED : BST_UNCHECKED);
            }
            return 0;
        case kWmShow:
            if (wparam == 0)
                ShowWindow(window, SW_HIDE);
            else if (instance && instance->window_enabled)
                ShowWindow(window, static_cast<int>(wparam));
            return 0;
        case kWmEnable:
            if (!instance) return 0;
            instance->window_enabled = wparam != 0;
            if (wparam) {
                SendMessageA(window, kWmBind, 0, reinterpret_cast<LPARAM>(instance));
                SendMessageA(window, kWmTitle, 0, 0);
                CheckDlgButton(window, IDC_SHOW_COMMANDS,
                               instance->settings.hide_commands == 0 ? BST_CHECKED : BST_UNCHECKED);
                CenterOnFrame(window, instance);
                FocusTo(window, IDCANCEL);
            }
            return 0;
        case kWmLastAttempt:
            SetItemFromResource(window, IDC_LAST_ATTEMPT, static_cast<UINT>(wparam));
            return 0;
        case kWmSecondsLeft:
            if (wparam == 0)
                SetDlgItemTextA(window, IDC_TIME_LEFT, "");
            else
                SetItemFormatted(window, IDC_TIME_LEFT, IDS_SECONDS, static_cast<int>(wparam));
            return 0;
        case kWmNumber: ShowNumberLine(window, instance, static_cast<uint32_t>(wparam)); return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

constexpr WNDPROC kProcedure = lk::drivers::GuardedProcedure<ConnectWindowMessage>;

}  // namespace

const lk::drivers::ConnectWindow<Instance> kConnectWindow{kProcedure, kWindowClass, &g_module, IDD_CONNECT,
                                                          kWmBind};

uint16_t ProcessWindowMessage(Instance* self, uint32_t token) {
    lk::SharedBlock block = lk::SharedBlock::Adopt(token);
    if (!block || block.Size() < sizeof(CNCT_MODEM_MESSAGE)) return 1;
    CNCT_MODEM_MESSAGE record;
    std::memcpy(&record, block.Data(), sizeof record);
    const HWND window = self ? self->window : nullptr;
    if (window && IsWindow(window))
        SendMessageA(window, record.message, record.wparam, reinterpret_cast<LPARAM>(&record));
    else if (record.message == kWmNumber && record.wparam)
        lk::SharedBlock::Adopt(record.wparam);  // nobody shows the number: its text goes too
    return CNCT_OK;
}

}  // namespace lk::modem_driver
