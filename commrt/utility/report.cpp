// Error reports: the task-modal message box, the report dialog with custom buttons and a
// countdown, and the report deferred to the server window.
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "lk_shared_block.h"
#include "lkutil.h"
#include "module_state.h"

static_assert(sizeof(DEFERRED_REPORT) == 8, "the deferred report record is 8 bytes");

namespace {

constexpr size_t kTextBuffer = 352;
constexpr size_t kInternalErrorBuffer = 128;
constexpr size_t kAssertBuffer = 256;
constexpr size_t kDebugBuffer = 256;
constexpr uint16_t kKindMask = 0xF0;
constexpr uint16_t kButtonMask = 0x0F;
constexpr uint16_t kKindStop = 0x10;
constexpr uint16_t kKindQuestion = 0x20;
constexpr uint16_t kKindExclamation = 0x30;
constexpr uint16_t kKindInformation = 0x40;
constexpr uint16_t kKindCustom = 0x80;
constexpr int kButtonCount = 5;
constexpr int kMaxCountdown = 30;
constexpr UINT_PTR kCountdownTimer = 1;
constexpr UINT kCountdownMs = 1000;
constexpr int kButtonGap = 12;
constexpr int kButtonPadding = 8;
constexpr int kEditExtra = 6;

LONG g_dialog_count = 0;

uint16_t WithKind(uint32_t style) {
    auto s = static_cast<uint16_t>(style);
    if ((s & kKindMask) == 0) s |= kKindQuestion;
    return s;
}

std::string Format(const char* format, va_list args) {
    if (!format) return std::string();
    char buffer[kTextBuffer];
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (n < 0) return std::string();
    return buffer;
}

// The state of one open report dialog, kept with the dialog so that reports can nest.
struct DialogState {
    REPORT_PARAMS* params = nullptr;
    int seconds_left = -1;
    std::array<int, kButtonCount> results{-1, -1, -1, -1, -1};
};

struct ButtonSpec {
    int control;
    uint32_t text_id;
    int result;
};

struct ButtonSet {
    std::array<ButtonSpec, 3> buttons;
    int count;
};

constexpr ButtonSet kButtonSets[] = {
    /* 0 */ {{{{1674, lk::kStrOk, IDOK}}}, 1},
    /* 1 */ {{{{1673, lk::kStrOk, IDOK}, {1675, lk::kStrCancel, IDCANCEL}}}, 2},
    /* 2 */
    {{{{1672, lk::kStrAbort, IDABORT}, {1674, lk::kStrRetry, IDRETRY}, {1676, lk::kStrIgnore, IDIGNORE}}}, 3},
    /* 3 */ {{{{1672, lk::kStrYes, IDYES}, {1674, lk::kStrNo, IDNO}, {1676, lk::kStrCancel, IDCANCEL}}}, 3},
    /* 4 */ {{{{1673, lk::kStrYes, IDYES}, {1675, lk::kStrNo, IDNO}}}, 2},
    /* 5 */ {{{{1673, lk::kStrRetry, IDRETRY}, {1675, lk::kStrCancel, IDCANCEL}}}, 2},
};

constexpr int kCustomResults[3] = {IDYES, IDNO, IDCANCEL};

struct KindLook {
    uint16_t kind;
    uint32_t caption;
    WORD icon;
};

constexpr KindLook kDialogLooks[] = {
    {kKindStop, lk::kStrWarning, 32513},             // IDI_HAND
    {kKindExclamation, lk::kStrReminder, 32515},     // IDI_EXCLAMATION
    {kKindInformation, lk::kStrInformation, 32516},  // IDI_ASTERISK
};

uint32_t BoxCaption(uint16_t kind) {
    switch (kind) {
        case kKindStop: return lk::kStrError;
        case kKindExclamation: return lk::kStrReminder;
        case kKindInformation: return lk::kStrInformation;
        default: return lk::kStrWarning;
    }
}

SIZE ControlSize(HWND dialog, int id) {
    RECT r{};
    HWND control = GetDlgItem(dialog, id);
    if (!control) return SIZE{0, 0};
    GetWindowRect(control, &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

void Place(HWND dialog, int id, int x, int y, int w, int h) {
    if (HWND c = GetDlgItem(dialog, id)) SetWindowPos(c, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

int LineHeight(HDC dc) {
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    return tm.tmHeight > 0 ? tm.tmHeight : 1;
}

// Grows the text rectangle in even steps between its smallest and largest size until the text
// fits, then sizes the dialog around it.
void LayOut(HWND dialog, const char* text) {
    RECT units{0, 0, 4, 8};
    MapDialogRect(dialog, &units);
    const int bx = units.right, by = units.bottom;
    const int mx = 5 * bx / 4, my = 5 * by / 8;
    const SIZE icon = ControlSize(dialog, lk::kCtlIcon);
    const SIZE button = ControlSize(dialog, lk::kCtlButton1);
    SIZE edit = ControlSize(dialog, lk::kCtlEdit);
    if (GetDlgItem(dialog, lk::kCtlEdit)) edit.cy += kEditExtra;

    HDC dc = GetDC(dialog);
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
    HGDIOBJ old = SelectObject(dc, font);
    const int h = LineHeight(dc);
    SIZE extent{0, 0};
    GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &extent);
    // Lines break between words, so the text can need more lines than its extent suggests; the
    // height it takes at a width is what the text control will draw.
    const auto wrapped_height = [&](int width) {
        RECT r{0, 0, width, 0};
        DrawTextA(dc, text, -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        return static_cast<int>(r.bottom);
    };

    const int min_w = 110 * bx / 4, max_w = 55 * bx;
    const int min_h = icon.cy, max_h = std::max(8 * by, min_h);
    const int steps = (max_h - min_h) / h + 1;
    int w = min_w, th = min_h;
    for (int i = 0; i <= steps; ++i) {
        if (static_cast<long long>(th / h) * w >= extent.cx && wrapped_height(w) <= th) break;
        w += (max_w - min_w) / steps;
        th += (max_h - min_h) / steps;
    }
    w = std::clamp(w, min_w, max_w);
    th = std::clamp(std::max(th, wrapped_height(w)), min_h, max_h);
    SelectObject(dc, old);
    ReleaseDC(dialog, dc);

    const int W = 3 * mx + icon.cx + w;
    const int H = 3 * my + edit.cy + button.cy + th;
    RECT frame{0, 0, W, H};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrA(dialog, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrA(dialog, GWL_EXSTYLE)));
    SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    const int centres[kButtonCount] = {W / 4, W / 3, W / 2, 2 * (W / 3), 3 * (W / 4)};
    for (int i = 0; i < kButtonCount; ++i)
        Place(dialog, lk::kCtlButton1 + i, centres[i] - button.cx / 2, H - button.cy - my, button.cx,
              button.cy);
    Place(dialog, lk::kCtlIcon, mx, my, icon.cx, icon.cy);
    Place(dialog, lk::kCtlText, icon.cx + 2 * mx, my, w, th);
    Place(dialog, lk::kCtlCountdown, W - 2 * mx, H - 2 * my, 2 * mx, 2 * my);
    if (GetDlgItem(dialog, lk::kCtlEdit)) {
        const int e = edit.cy;
        Place(dialog, lk::kCtlEdit, icon.cx + 2 * mx, H - button.cy - my - e - 3, w, e - 3);
    }
    // Centre over the owner, or the screen.
    RECT self{}, over{};
    GetWindowRect(dialog, &self);
    HWND owner = GetWindow(dialog, GW_OWNER);
    if (!owner || !GetWindowRect(owner, &over)) SystemParametersInfoA(SPI_GETWORKAREA, 0, &over, 0);
    const int x = over.left + ((over.right - over.left) - (self.right - self.left)) / 2;
    const int y = over.top + ((over.bottom - over.top) - (self.bottom - self.top)) / 2;
    SetWindowPos(dialog, nullptr, std::max(0, x), std::max(0, y), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Custom buttons are as wide as their texts and sit in one centred row.
void LayOutCustomButtons(HWND dialog, const REPORT_PARAMS& params) {
    RECT client{};
    GetClientRect(dialog, &client);
    HDC dc = GetDC(dialog);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0)));
    const int h = LineHeight(dc);
    int widths[3] = {0, 0, 0};
    int total = 0, shown = 0;
    for (int i = 0; i < 3; ++i) {
        const char* text = params.button_text[i];
        if (!text) continue;
        SIZE extent{0, 0};
        GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &extent);
        widths[i] = extent.cx + kButtonPadding;
        total += widths[i];
        ++shown;
    }
    SelectObject(dc, old);
    ReleaseDC(dialog, dc);
    if (shown == 0) return;
    total += kButtonGap * (shown - 1);
    int x = (client.right - total) / 2;
    const int top = client.bottom - client.bottom / 4 - h / 2;
    for (int i = 0; i < 3; ++i) {
        if (!params.button_text[i]) continue;
        Place(dialog, lk::kCtlButton1 + i, x, top, widths[i], h + h / 2);
        x += widths[i] + kButtonGap;
    }
}

void ShowButton(HWND dialog, DialogState& state, int control, const char* text, int result) {
    HWND button = GetDlgItem(dialog, control);
    if (!button) return;
    SetWindowTextA(button, text);
    ShowWindow(button, SW_SHOW);
    state.results[control - lk::kCtlButton1] = result;
}

void SetCountdownText(HWND dialog, int seconds) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", seconds);
    SetDlgItemTextA(dialog, lk::kCtlCountdown, text);
}

void InitDialog(HWND dialog, REPORT_PARAMS* params) {
    auto* state = new DialogState;
    state->params = params;
    SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
    if (!params) return;
    const char* text = params->text ? params->text : "";
    LayOut(dialog, text);

    const uint16_t kind = params->style & kKindMask;
    std::string caption;
    HICON icon = nullptr;
    if (params->caption_override) {
        caption = params->caption_override;
        icon = LoadIconA(nullptr, IDI_QUESTION);
    } else if (kind == kKindCustom) {
        caption = params->custom_caption ? params->custom_caption : lk::LoadText(nullptr, lk::kStrWarning);
        icon = params->custom_icon ? params->custom_icon : LoadIconA(nullptr, IDI_QUESTION);
    } else {
        caption = lk::LoadText(nullptr, lk::kStrWarning);
        icon = LoadIconA(nullptr, IDI_QUESTION);
        for (const KindLook& look : kDialogLooks) {
            if (look.kind != kind) continue;
            caption = lk::LoadText(nullptr, look.caption);
            icon = LoadIconA(nullptr, MAKEINTRESOURCEA(look.icon));
        }
    }
    SetWindowTextA(dialog, caption.c_str());
    SendDlgItemMessageA(dialog, lk::kCtlIcon, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);

    for (int i = 0; i < kButtonCount; ++i) ShowWindow(GetDlgItem(dialog, lk::kCtlButton1 + i), SW_HIDE);
    const uint16_t set = params->style & kButtonMask;
    const bool any_custom = params->button_text[0] || params->button_text[1] || params->button_text[2];
    if (set >= 1 && set <= 5) {
        const ButtonSet& buttons = kButtonSets[set];
        for (int i = 0; i < buttons.count; ++i) {
            const ButtonSpec& b = buttons.buttons[i];
            ShowButton(dialog, *state, b.control, lk::LoadText(nullptr, b.text_id).c_str(), b.result);
        }
    } else if ((params->style & kKindCustom) && (any_custom || params->countdown > 0)) {
        for (int i = 0; i < 3; ++i)
            if (params->button_text[i])
                ShowButton(dialog, *state, lk::kCtlButton1 + i, params->button_text[i], kCustomResults[i]);
        LayOutCustomButtons(dialog, *params);
    } else {
        // Also a custom report without buttons or countdown, which could not be closed otherwise.
        ShowButton(dialog, *state, 1674, lk::LoadText(nullptr, lk::kStrOk).c_str(), IDOK);
    }
    SetDlgItemTextA(dialog, lk::kCtlText, text);
    if (params->countdown > 0) {
        state->seconds_left = std::min<int>(params->countdown, kMaxCountdown);
        SetTimer(dialog, kCountdownTimer, kCountdownMs, nullptr);
        SetCountdownText(dialog, state->seconds_left);
    }
}

void OnButton(HWND dialog, DialogState& state, int control) {
    const int result = state.results[control - lk::kCtlButton1];
    if (result < 0) return;
    if (state.seconds_left >= 0) KillTimer(dialog, kCountdownTimer);
    HWND edit = GetDlgItem(dialog, lk::kCtlEdit);
    if (edit && state.params) {
        const int length = GetWindowTextLengthA(edit);
        if (length > 0) {
            auto* text = static_cast<char*>(std::calloc(static_cast<size_t>(length) + 1, 1));
            if (text) {
                GetWindowTextA(edit, text, length + 1);
                state.params->edit_result = text;
            }
        }
    }
    EndDialog(dialog, result);
}

INT_PTR ReportDialog(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG: InitDialog(dialog, reinterpret_cast<REPORT_PARAMS*>(lparam)); return TRUE;
        case WM_COMMAND: {
            const int id = LOWORD(wparam);
            if (state && id >= lk::kCtlButton1 && id <= lk::kCtlButton5) OnButton(dialog, *state, id);
            return TRUE;
        }
        case WM_TIMER:
            if (state && wparam == kCountdownTimer && state->seconds_left > 0) {
                if (--state->seconds_left == 0) {
                    KillTimer(dialog, kCountdownTimer);
                    EndDialog(dialog, 0);
                } else {
                    SetCountdownText(dialog, state->seconds_left);
                }
            }
            return TRUE;
        case WM_NCDESTROY:
            SetWindowLongPtrA(dialog, DWLP_USER, 0);
            delete state;
            return FALSE;
        default: return FALSE;
    }
}

INT_PTR DoDialog(HINSTANCE instance, uint32_t templ, HWND parent, DLGPROC procedure, LPARAM param) {
    InterlockedIncrement(&g_dialog_count);
    const INT_PTR result = DialogBoxParamA(instance, MAKEINTRESOURCEA(templ), parent, procedure, param);
    InterlockedDecrement(&g_dialog_count);
    if (result == -1) {
        char text[kInternalErrorBuffer];
        char name[16];
        std::snprintf(name, sizeof name, "%u", templ);
        std::snprintf(text, sizeof text, "Couldn't load %s. (%s, %d)", name, ".\\utility\\DODIALOG", 70);
        MessageBoxA(parent, text, "Internal Error", MB_OK | MB_ICONSTOP);
    }
    return result;
}

bool InSentMessage() {
    const DWORD how = InSendMessageEx(nullptr);
    return (how & (ISMEX_SEND | ISMEX_NOTIFY | ISMEX_CALLBACK)) != 0 && (how & ISMEX_REPLIED) == 0;
}

// Posts the text to the server window of the session's link; the receiver frees both blocks.
int Defer(SESSION_RECORD* session, int32_t owner_value, uint16_t style, const std::string& text) {
    HWND server = session->server_link ? session->server_link->server_window : nullptr;
    lk::SharedBlock text_block = lk::SharedBlock::Create(static_cast<uint32_t>(text.size() + 1));
    lk::SharedBlock record = lk::SharedBlock::Create(sizeof(DEFERRED_REPORT));
    if (!text_block || !record) return 16;
    std::memcpy(text_block.Data(), text.c_str(), text.size() + 1);
    const uint32_t text_token = text_block.GiveTo(server);
    const uint32_t record_token = record.GiveTo(server);
    const DEFERRED_REPORT report{style, 0, text_token};
    std::memcpy(record.Data(), &report, sizeof report);
    if (!text_token || !record_token ||
        !PostMessageA(server, WM_DEFERREDREPORT, static_cast<WPARAM>(owner_value),
                      static_cast<LPARAM>(record_token))) {
        lk::SharedBlock::Discard(server, text_token);
        lk::SharedBlock::Discard(server, record_token);
        return 16;
    }
    return 0;
}

int ShowMessage(SESSION_RECORD* session, uint32_t b1, uint32_t b2, uint32_t b3, uint32_t caption_id,
                HICON icon, int32_t owner_value, uint32_t style_in, uint32_t text_id, va_list args) {
    const uint16_t style = WithKind(style_in);
    // Each text is copied as it is fetched, so later loads through the cache cannot free it.
    const std::string format = lk::LoadText(session, text_id);
    std::string buttons[3];
    const uint32_t ids[3] = {b1, b2, b3};
    for (int i = 0; i < 3; ++i)
        if (ids[i]) buttons[i] = lk::LoadText(session, ids[i]);
    const std::string caption = caption_id ? lk::LoadText(session, caption_id) : std::string();
    const std::string text = Format(format.c_str(), args);

    if (!b1 && !b2 && !b3 && !caption_id && !icon) {
        HWND focus = GetFocus();
        const std::string box_caption = lk::LoadText(session, BoxCaption(style & kKindMask));
        const int result =
            MessageBoxA(nullptr, text.c_str(), box_caption.c_str(), style | MB_TASKMODAL | MB_SETFOREGROUND);
        if (session) session->system_modal_request = 0;
        if (focus && IsWindow(focus)) SetForegroundWindow(focus);
        return result;
    }
    // A local session has no server window to defer to; its report is shown here.
    if (session && !session->client_session && session->server_link && InSentMessage())
        return Defer(session, owner_value, style, text);

    HWND focus = GetFocus();
    const int32_t system_modal = session ? session->system_modal_request : 0;
    const int result =
        udllReportError(session ? session->owner_window : nullptr, system_modal, owner_value, style,
                        text.c_str(), b1 ? buttons[0].c_str() : nullptr, b2 ? buttons[1].c_str() : nullptr,
                        b3 ? buttons[2].c_str() : nullptr, caption_id ? caption.c_str() : nullptr, icon);
    if (session) session->system_modal_request = 0;
    if (focus && IsWindow(focus)) SetFocus(focus);
    return result;
}

}  // namespace

extern "C" {

int LKCDECL utilReportError(SESSION_RECORD* session, uint32_t style, uint32_t text_id, ...) {
    if (!session || session->report_mode == 0) return 0;
    va_list args;
    va_start(args, text_id);
    const int32_t owner = session->report_mode < 0 ? -1 : session->report_mode;
    const int result = ShowMessage(session, 0, 0, 0, 0, nullptr, owner, style, text_id, args);
    va_end(args);
    return result;
}

int LKCDECL utilReportZRError(SESSION_RECORD* session, int32_t owner_value, uint32_t style, uint32_t text_id,
                              ...) {
    va_list args;
    va_start(args, text_id);
    const int result =
        ShowMessage(session, 0, 0, 0, 0, nullptr, static_cast<int16_t>(owner_value), style, text_id, args);
    va_end(args);
    return result;
}

int LKCDECL utilCustomMsgBox(SESSION_RECORD* session, int32_t owner_value, uint32_t button1_id,
                             uint32_t button2_id, uint32_t button3_id, uint32_t caption_id, HICON icon,
                             uint32_t text_id, ...) {
    va_list args;
    va_start(args, text_id);
    const int result = ShowMessage(session, button1_id, button2_id, button3_id, caption_id, icon, owner_value,
                                   kKindCustom, text_id, args);
    va_end(args);
    return result;
}

int LKAPI udllReportError(HWND owner, int32_t system_modal, int32_t countdown, uint32_t style,
                          const char* text, const char* button1, const char* button2, const char* button3,
                          const char* caption, HICON icon) {
    if (!owner) owner = GetFocus();
    if (!owner) owner = GetActiveWindow();
    if (!owner) owner = GetDesktopWindow();
    if (!owner) {
        MessageBeep(MB_OK);
        return 0;
    }
    REPORT_PARAMS params{};
    params.owner = owner;
    params.style = WithKind(style);
    params.countdown = static_cast<int16_t>(countdown);
    params.text = text;
    params.button_text[0] = button1;
    params.button_text[1] = button2;
    params.button_text[2] = button3;
    params.custom_caption = caption;
    params.custom_icon = icon;
    const uint32_t templ = system_modal ? lk::kDlgReportSystemModal : lk::kDlgReport;
    const INT_PTR result = DoDialog(lk::ThisModule(), templ, owner == GetDesktopWindow() ? nullptr : owner,
                                    udllReportZRErrorDlg, reinterpret_cast<LPARAM>(&params));
    if (params.edit_result) std::free(params.edit_result);
    return static_cast<int>(result);
}

INT_PTR LKAPI udllReportZRErrorDlg(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    try {
        return ReportDialog(window, message, wparam, lparam);
    } catch (...) {
        return FALSE;
    }
}

int32_t LKAPI GetDialogCount(void) {
    return g_dialog_count;
}
void LKAPI SetDialogCount(int32_t count) {
    g_dialog_count = count;
}

int LKAPI DoAssertDebug(const char* file, int line) {
    char text[kAssertBuffer];
    std::snprintf(
        text, sizeof text,
        "Assert error in file %s on line %d.\nPress YES to continue, NO to call CVW, CANCEL to exit.\n",
        file ? file : "", line);
    const int answer = MessageBoxA(nullptr, text, "Assert", MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL) {
        MessageBeep(MB_OK);
        ExitProcess(1);
    }
    if (answer == IDNO) DebugBreak();
    return answer;
}

void LKCDECL DoDbgOutStr(const char* format, ...) {
    if (!format) return;
    char text[kDebugBuffer];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    OutputDebugStringA(text);
}

}  // extern "C"
