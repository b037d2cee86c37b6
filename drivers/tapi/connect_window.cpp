// The "Connect" window of the client session: the line's progress through the attempts of a
// call, its Cancel, Dial Now and Continue buttons, and the messages the port server's side sends it.
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "connect_window_base.h"
#include "tapi_instance.h"

namespace lk::tapi_driver {
namespace {

using WindowRecord = lk::drivers::ConnectWindowRecord<Instance>;

constexpr int kSubclassed[] = {IDCANCEL, IDC_DIAL_NOW};

WindowRecord* RecordOf(HWND window) {
    return lk::drivers::RecordOf<WindowRecord>(window);
}

void SetItemFromResource(HWND window, int item, UINT id) {
    SetDlgItemTextA(window, item, LoadText(id).c_str());
}

void SetSeconds(HWND window, int item, uint32_t seconds, bool empty_for_zero) {
    if (empty_for_zero && seconds == 0) {
        SetDlgItemTextA(window, item, "");
        return;
    }
    char text[64] = {};
    std::snprintf(text, sizeof text, LoadText(IDS_SECONDS).c_str(), static_cast<int>(seconds));
    SetDlgItemTextA(window, item, text);
}

void ShowDialTextLine(HWND window, Instance* instance, std::string text) {
    if (text.empty() && instance) {
        text = instance->settings.number;
        if (text.empty()) {
            char temp[kNameSize] = {};
            cnctQueryTempDestination(instance->Connection(), temp, sizeof temp);
            text = FromField(temp, sizeof temp - 1);
        }
    }
    // What follows a '|' is not shown, nor the next numbers of the list.
    text = text.substr(0, text.find_first_of("|\xFF"));
    text += " ";
    SetDlgItemTextA(window, IDC_NUMBER, text.c_str());
}

void FillLines(HWND window, Instance* instance) {
    if (!instance) return;
    char name[256] = {};
    cnctQuerySystemName(instance->Connection(), name, sizeof name);
    SetDlgItemTextA(window, IDC_SYSTEM_NAME, name);
    SetItemFromResource(window, IDC_DEVICE_KIND, IDS_DEVICE_KIND);
    char device[41] = {};
    if (const LineEntry* entry = instance->SelectedEntry()) CopyText(device, sizeof device, entry->name);
    SetDlgItemTextA(window, IDC_DEVICE_NAME, device);
    ShowDialTextLine(window, instance, {});
}

using lk::drivers::FocusTo;

constexpr lk::drivers::ConnectButtonMessages kButtonMessages{IDC_DIAL_NOW,   kWmTitle,    kWindowLastAttempt,
                                                             kTextCancelled, kWindowShow, kWindowShowAllowed};

void CenterOnHost(HWND window, Instance* instance) {
    HWND host = instance && instance->session ? instance->session->owner_window : nullptr;
    RECT frame{}, own{};
    if (!host || !GetWindowRect(host, &frame)) {
        frame = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
    GetWindowRect(window, &own);
    const int w = own.right - own.left, h = own.bottom - own.top;
    SetWindowPos(window, nullptr, frame.left + (frame.right - frame.left - w) / 2,
                 frame.top + (frame.bottom - frame.top - h) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

using lk::drivers::PostClick;

LRESULT CALLBACK ButtonProc(HWND button, UINT message, WPARAM wparam, LPARAM lparam) {
    HWND window = GetParent(button);
    WindowRecord* record = window ? RecordOf(window) : nullptr;
    if (!record || !record->button_previous) return DefWindowProcA(button, message, wparam, lparam);
    const int id = GetDlgCtrlID(button);
    if (message == WM_SETFOCUS) record->last_focus = button;
    if (message == WM_KEYDOWN) {
        switch (wparam) {
            case VK_UP:
            case VK_DOWN:
            case VK_TAB: FocusTo(window, id == IDCANCEL ? IDC_DIAL_NOW : IDCANCEL); return 0;
            case VK_RETURN: PostClick(window, id); return 0;
            case VK_ESCAPE: PostClick(window, IDCANCEL); return 0;
            default: break;
        }
    }
    if (message == WM_SYSKEYDOWN && (wparam == 'D' || wparam == 'd')) {
        // Alt+D only while Dial Now can be used.
        if (IsWindowEnabled(GetDlgItem(window, IDC_DIAL_NOW))) {
            FocusTo(window, IDC_DIAL_NOW);
            PostClick(window, IDC_DIAL_NOW);
        }
        return 0;
    }
    return CallWindowProcA(record->button_previous, button, message, wparam, lparam);
}

LRESULT ConnectWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    WindowRecord* record = RecordOf(window);
    Instance* instance = record ? record->instance : nullptr;
    // A forwarded message carries the sender's block.
    const auto* block = reinterpret_cast<const TapiWindowMessage*>(lparam);
    switch (message) {
        case kWindowNewAttempt: {
            SetDlgItemTextA(window, IDC_TIME_NEXT, "");
            SetItemFromResource(window, IDC_CURRENT_STATUS, kTextDialing);
            // The machine runs where the call is: a forwarded block brings its attempt number,
            // while a window of the same process reads the instance's own counter.
            uint32_t attempt = instance ? instance->machine.Attempt() : 0;
            if (block) attempt = block->attempt;
            uint32_t total = instance ? instance->settings.attempts : 0;
            uint32_t temporary = 0;
            if (instance && cnctQueryTemporaryAttempts(instance->Connection(), &temporary) == CNCT_OK &&
                temporary)
                total = temporary;
            char text[64] = {};
            std::snprintf(text, sizeof text, LoadText(IDS_ATTEMPT_OF).c_str(), static_cast<int>(attempt),
                          static_cast<int>(total));
            SetDlgItemTextA(window, IDC_ATTEMPT, text);
            return 0;
        }
        case kWindowStatus:
            SetItemFromResource(window, IDC_CURRENT_STATUS, static_cast<UINT>(wparam));
            return 0;
        case kWindowPause:
            EnableWindow(GetDlgItem(window, IDC_DIAL_NOW), wparam > 1);
            SetSeconds(window, IDC_TIME_NEXT, static_cast<uint32_t>(wparam), false);
            return 0;
        case kWmFocus: SetForegroundWindow(window); return 0;
        case kWindowAttemptsFailed:
            SetItemFromResource(window, IDC_CURRENT_STATUS, kTextFailedToConnect);
            SetItemFromResource(window, IDC_LAST_ATTEMPT, IDS_NOT_RESPONDING);
            return 0;
        case kWmTitle: SetWindowTextA(window, LoadText(IDS_TITLE).c_str()); return 0;
        case kWindowDialNowEnabled: EnableWindow(GetDlgItem(window, IDC_DIAL_NOW), wparam != 0); return 0;
        case kWmBind:
            if (record && lparam) record->instance = reinterpret_cast<Instance*>(lparam);
            FillLines(window, record ? record->instance : nullptr);
            return 0;
        case kWmSubclass:
            for (const int id : kSubclassed) {
                HWND button = GetDlgItem(window, id);
                if (!button || !record) continue;
                const auto previous = reinterpret_cast<WNDPROC>(
                    SetWindowLongPtrA(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ButtonProc)));
                if (!record->button_previous) record->button_previous = previous;
            }
            return 0;
        case kWindowShow:
            if (wparam != 0 && !(instance && instance->show_allowed)) return 0;
            ShowWindow(window, static_cast<int>(wparam));
            return 0;
        case kWindowShowAllowed:
            if (instance) instance->show_allowed = wparam != 0;
            if (wparam) {
                FillLines(window, instance);
                SendMessageA(window, kWmTitle, 0, 0);
                CenterOnHost(window, instance);
                FocusTo(window, IDCANCEL);
            } else {
                EnableWindow(GetDlgItem(window, IDC_DIAL_NOW), FALSE);
            }
            return 0;
        case kWindowLastAttempt:
            SetItemFromResource(window, IDC_LAST_ATTEMPT, static_cast<UINT>(wparam));
            return 0;
        case kWindowSecondsLeft:
            SetSeconds(window, IDC_TIME_LEFT, static_cast<uint32_t>(wparam), true);
            return 0;
        case kWmDialText: {
            std::string text;
            if (wparam == kDialTextHeap && lparam) {
                std::unique_ptr<std::string> owned(reinterpret_cast<std::string*>(lparam));
                text = *owned;
            } else if (wparam == kDialTextInBlock && lparam) {
                text = FromField(reinterpret_cast<const char*>(lparam) + sizeof(TapiWindowMessage),
                                 kMaxTextBlock);
            }
            ShowDialTextLine(window, instance, text);
            return 0;
        }
        case kWindowContinueEnabled: EnableWindow(GetDlgItem(window, IDC_CONTINUE), wparam != 0); return 0;
        case kWindowContinuePrompt:
            SetItemFromResource(window, IDC_PROMPT, static_cast<UINT>(wparam));
            return 0;
        default: break;
    }
    if (LRESULT result = 0; lk::drivers::CommonConnectWindowMessage(window, record, message, wparam, result))
        return result;
    switch (message) {
        case WM_CREATE: {
            auto* fresh = new (std::nothrow) WindowRecord();
            if (!lk::drivers::AttachRecord(window, fresh)) return -1;
            PostMessageA(window, kWmSubclass, 0, 0);
            return 0;
        }
        case WM_COMMAND:
            if (HIWORD(wparam) != 0) break;
            switch (LOWORD(wparam)) {
                case IDCANCEL:
                    lk::drivers::InstanceCancelClicked(window, kButtonMessages, instance);
                    return 0;
                case IDC_CONTINUE:
                    EnableWindow(GetDlgItem(window, IDC_CONTINUE), FALSE);
                    SetDlgItemTextA(window, IDC_PROMPT, "");
                    FocusTo(window, IDCANCEL);
                    if (instance) cnctDoContinue(instance->Connection());
                    return 0;
                case IDC_DIAL_NOW:
                    lk::drivers::InstanceDialNowClicked(window, kButtonMessages, instance);
                    return 0;
                default: break;
            }
            break;

        case WM_SHOWWINDOW:
            if (wparam && !(instance && instance->show_allowed)) return 0;
            break;

        case WM_DESTROY:
            if (record) {
                if (record->instance) record->instance->window = nullptr;
                lk::drivers::DetachRecord(window, record);
                delete record;
            }
            return 0;
        default: break;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

constexpr WNDPROC kProcedure = lk::drivers::GuardedProcedure<ConnectWindowMessage>;

}  // namespace

const lk::drivers::ConnectWindow<Instance> kConnectWindow{kProcedure, kWindowClass, &g_module, IDD_CONNECT,
                                                          kWmBind};

}  // namespace lk::tapi_driver
