// The progress meter window class: a bar in the caption colours with the percentage centred.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "lkutil.h"
#include "module_state.h"

namespace {

constexpr int32_t kInitialRange = 100;
constexpr int32_t kInitialPosition = 50;
constexpr int kStateSlot = 0;
constexpr int kExtraBytes = 8;
constexpr LRESULT kStaticCode = 0x100;

struct MeterState {
    int32_t range = kInitialRange;
    int32_t position = kInitialPosition;
};

MeterState* StateOf(HWND window) {
    return reinterpret_cast<MeterState*>(GetWindowLongPtrA(window, kStateSlot));
}

// A range of 0 or less, or one below the position, or a negative position shows an empty bar.
void Proportions(const MeterState& s, int width, int* percent, int* done) {
    if (s.range <= 0 || s.range < s.position || s.position < 0) {
        *percent = 0;
        *done = 0;
        return;
    }
    *percent = static_cast<int>(static_cast<int64_t>(s.position) * 100 / s.range);
    *done = static_cast<int>(static_cast<int64_t>(width) * s.position / s.range);
}

void Paint(HWND window, const MeterState& s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    int percent = 0, done = 0;
    Proportions(s, client.right, &percent, &done);
    char text[16];
    std::snprintf(text, sizeof text, "%d%%", percent);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SIZE x_size{0, 0};
    GetTextExtentPoint32A(dc, "X", 1, &x_size);
    SIZE extent{0, 0};
    GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &extent);
    const int tx = (client.right - extent.cx) / 2;
    const int ty = (client.bottom - x_size.cy) / 2;
    const COLORREF bar = GetSysColor(COLOR_ACTIVECAPTION);
    const COLORREF ink = GetSysColor(COLOR_CAPTIONTEXT);
    RECT left{0, 0, done, client.bottom};
    RECT right{done, 0, client.right, client.bottom};
    SetBkColor(dc, bar);
    SetTextColor(dc, ink);
    ExtTextOutA(dc, tx, ty, ETO_OPAQUE | ETO_CLIPPED, &left, text, static_cast<UINT>(std::strlen(text)),
                nullptr);
    SetBkColor(dc, ink);
    SetTextColor(dc, bar);
    ExtTextOutA(dc, tx, ty, ETO_OPAQUE | ETO_CLIPPED, &right, text, static_cast<UINT>(std::strlen(text)),
                nullptr);
    SelectObject(dc, old);
    EndPaint(window, &ps);
}

void Repaint(HWND window) {
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
}

}  // namespace

namespace lk {

void RegisterMeterClass(HINSTANCE instance) {
    WNDCLASSA wc{};
    wc.style = CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = MeterWndFn;
    wc.cbWndExtra = kExtraBytes;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = METER_CLASS;
    RegisterClassA(&wc);
}

void UnregisterMeterClass(HINSTANCE instance) {
    UnregisterClassA(METER_CLASS, instance);
}

}  // namespace lk

extern "C" LRESULT LKAPI MeterWndFn(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    MeterState* s = StateOf(window);
    switch (message) {
        case WM_NCCREATE: {
            auto* state = new (std::nothrow) MeterState;
            if (!state) return FALSE;
            SetWindowLongPtrA(window, kStateSlot, reinterpret_cast<LONG_PTR>(state));
            break;
        }
        case WM_NCDESTROY:
            SetWindowLongPtrA(window, kStateSlot, 0);
            delete s;
            break;
        case MTR_SETRANGE:
            if (!s) return 0;
            s->range = static_cast<int32_t>(lparam);
            Repaint(window);
            return 0;
        case MTR_GETRANGE: return s ? s->range : 0;
        case MTR_SETPOS:
            if (!s) return 0;
            s->position = static_cast<int32_t>(lparam);
            if (s->position > s->range) s->position = s->range;
            Repaint(window);
            return 0;
        case MTR_GETPOS: return s ? s->position : 0;
        case WM_GETDLGCODE: return kStaticCode;
        case WM_ERASEBKGND: return 1;
        case WM_PAINT:
            if (s) {
                Paint(window, *s);
                return 0;
            }
            break;
        default: break;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}
