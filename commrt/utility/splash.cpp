// The splash window shown while the host starts, and bitmap helpers.
#include <windows.h>

#include <cstring>
#include <memory>
#include <string>

#include "lkutil.h"
#include "module_state.h"

namespace {

// Shows one topmost splash window with a picture and three lines of text, and offers bitmap
// drawing, copying and scaling helpers that do not depend on it. The window's state lives in a
// single global Splash, which the draw call creates or updates, the window procedure reads while
// painting, and the destroy call frees. Nothing locks that state, and Windows lets only the
// creating thread destroy a window, so draw and destroy belong on the same thread.
constexpr char kSplashClass[] = "LkSplash";
constexpr int kSplashPoints = 8;
constexpr int kPointsPerInch = 72;

// Sole owner of one GDI handle. Copying is deleted because two owners would delete the same handle
// twice. The object must not be selected in a device context when it is replaced or destroyed,
// which is why PaintSplash selects the old objects back.
class GdiObject {
public:
    explicit GdiObject(HGDIOBJ object = nullptr) : m_object(object) {}
    ~GdiObject() {
        if (m_object) DeleteObject(m_object);
    }
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
    void Reset(HGDIOBJ object) {
        if (m_object) DeleteObject(m_object);
        m_object = object;
    }
    HGDIOBJ Get() const { return m_object; }

private:
    HGDIOBJ m_object;
};

HFONT MakeFont(const char* face, int points, bool bold) {
    HDC screen = GetDC(nullptr);
    // A negative height asks for the character height without internal leading. At 96 dots per
    // inch, 8 points give MulDiv(8, 96, 72) = 11, so the height passed is -11.
    const int height = -MulDiv(points, GetDeviceCaps(screen, LOGPIXELSY), kPointsPerInch);
    ReleaseDC(nullptr, screen);
    return CreateFontA(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face);
}

struct Splash {
    HWND window = nullptr;
    GdiObject bitmap;
    GdiObject font;
    std::string lines[3];
    int x = 0, y = 0;
    // The destructor body runs before the members are destroyed, so the window is gone before its
    // font and bitmap are deleted.
    ~Splash() {
        if (window) DestroyWindow(window);
    }
};

std::unique_ptr<Splash> g_splash;

void PaintSplash(HWND window, Splash& s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    BITMAP info{};
    if (s.bitmap.Get() && GetObjectA(s.bitmap.Get(), sizeof info, &info)) {
        HDC memory = CreateCompatibleDC(dc);
        // The bitmap itself is the drawing surface: the texts go into it first, and one BitBlt
        // then brings picture and text to the screen together.
        HGDIOBJ old_bitmap = SelectObject(memory, s.bitmap.Get());
        HGDIOBJ old_font = SelectObject(memory, s.font.Get());
        SetBkMode(memory, TRANSPARENT);
        int line_y = s.y;
        SIZE first{0, 0};
        GetTextExtentPoint32A(memory, s.lines[0].c_str(), static_cast<int>(s.lines[0].size()), &first);
        // An empty first line can measure zero high, which would put the other lines on top of
        // each other; the font's own height then serves as the line step.
        if (first.cy == 0) {
            TEXTMETRICA tm{};
            GetTextMetricsA(memory, &tm);
            first.cy = tm.tmHeight;
        }
        for (const std::string& line : s.lines) {
            TextOutA(memory, s.x, line_y, line.c_str(), static_cast<int>(line.size()));
            line_y += first.cy;
        }
        BitBlt(dc, 0, 0, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
        SelectObject(memory, old_font);
        SelectObject(memory, old_bitmap);
        DeleteDC(memory);
    }
    EndPaint(window, &ps);
}

LRESULT CALLBACK SplashProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_PAINT:
            // Messages also arrive while the window is being created, before its handle is stored,
            // and while it is destroyed, after g_splash has been cleared. Both cases fall through
            // to the default handling.
            if (g_splash && g_splash->window == window) {
                PaintSplash(window, *g_splash);
                return 0;
            }
            break;
        case WM_ACTIVATE:
        case WM_MOUSEACTIVATE:
        case WM_NCACTIVATE:
            // Activation is swallowed so that the splash never takes the focus.
            if (message == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
            if (message == WM_NCACTIVATE) return TRUE;
            return 0;
        default: break;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

void RegisterSplashClass() {
    // The static initialiser runs once, so later windows reuse the class instead of registering it
    // again.
    static const bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = SplashProc;
        wc.hInstance = lk::ThisModule();
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.lpszClassName = kSplashClass;
        return RegisterClassA(&wc) != 0;
    }();
    (void)registered;
}

}  // namespace

extern "C" {

void LKAPI utilDrawSplashScreen(const char* bitmap, int x, int y, const char* line1, const char* line2,
                                const char* line3) {
    // A second call while the window is shown replaces its picture and texts.
    if (!g_splash) {
        g_splash = std::make_unique<Splash>();
        g_splash->font.Reset(MakeFont("MS Sans Serif", kSplashPoints, false));
    }
    Splash& s = *g_splash;
    HINSTANCE app = GetModuleHandleA(nullptr);
    // The name is tried as a bitmap resource of the executable first, then as a file path. If
    // neither loads, the previous picture stays.
    HBITMAP picture = bitmap ? LoadBitmapA(app, bitmap) : nullptr;
    if (!picture && bitmap)
        picture = static_cast<HBITMAP>(LoadImageA(nullptr, bitmap, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    if (picture) s.bitmap.Reset(picture);
    s.lines[0] = line1 ? line1 : "";
    s.lines[1] = line2 ? line2 : "";
    s.lines[2] = line3 ? line3 : "";
    s.x = x;
    s.y = y;
    BITMAP info{};
    if (s.bitmap.Get()) GetObjectA(s.bitmap.Get(), sizeof info, &info);
    const int w = info.bmWidth, h = info.bmHeight;
    // Centres the window on the primary screen: a picture 800 wide on a screen 1920 wide starts at
    // 560. Without a picture the size is 0 by 0.
    const int left = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
    if (!s.window) {
        RegisterSplashClass();
        s.window = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kSplashClass, "", WS_POPUP, left, top, w,
                                   h, nullptr, nullptr, lk::ThisModule(), nullptr);
    } else {
        SetWindowPos(s.window, HWND_TOPMOST, left, top, w, h, SWP_NOACTIVATE);
        // Moving a window to the same place and size repaints nothing, so the new content has to
        // be invalidated explicitly.
        InvalidateRect(s.window, nullptr, FALSE);
    }
    if (!s.window) return;
    ShowWindow(s.window, SW_SHOWNOACTIVATE);
    // Sends WM_PAINT at once, so the splash appears even if the caller is busy and not yet running
    // a message loop.
    UpdateWindow(s.window);
}

void LKAPI utilDestroySplashScreen(void) {
    g_splash.reset();
}

void LKAPI utilDrawBitmap(HWND window, HDC dc, HBITMAP bitmap, int x, int y) {
    if (!bitmap) return;
    // A context passed in stays the caller's; one obtained here from the window is released at the
    // end.
    HDC target = dc ? dc : GetDC(window);
    if (!target) return;
    BITMAP info{};
    GetObjectA(bitmap, sizeof info, &info);
    HDC memory = CreateCompatibleDC(target);
    HGDIOBJ old = SelectObject(memory, bitmap);
    SetMapMode(memory, GetMapMode(target));
    // A size is the distance between two corners; converting it as one point would take the
    // target's origin off it.
    POINT corners[2] = {{0, 0}, {info.bmWidth, info.bmHeight}};
    DPtoLP(target, corners, 2);
    // The memory context shares the target's mapping mode but not its origin, so its top left
    // pixel is converted separately. If the target's origin is at 100, a bitmap 32 wide gives
    // corners 100 and 132, and the width is still 32.
    POINT origin{0, 0};
    DPtoLP(memory, &origin, 1);
    BitBlt(target, x, y, corners[1].x - corners[0].x, corners[1].y - corners[0].y, memory, origin.x, origin.y,
           SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    if (!dc) ReleaseDC(window, target);
}

HBITMAP LKAPI utilDuplicateBitmap(HBITMAP bitmap) {
    BITMAP info{};
    if (!bitmap || !GetObjectA(bitmap, sizeof info, &info)) return nullptr;
    // A stretch to the same size is a plain copy. The caller owns the new bitmap and must delete
    // it.
    return utilStretchBitmapToSize(bitmap, info.bmWidth, info.bmHeight);
}

}  // extern "C"

namespace {

// A new bitmap of the source's format that a screen-compatible context can select: a
// device-independent source gets a section of its own depth and colours, a monochrome one a
// monochrome bitmap, any other a bitmap of the screen (the depth of every other one that such a
// context takes).
HBITMAP NewBitmapLike(HBITMAP bitmap, const BITMAP& info, HDC screen, int width, int height) {
    DIBSECTION section{};
    // GetObject fills a whole DIBSECTION only for a bitmap made as a section; for a
    // device-dependent one it returns the smaller size of a BITMAP.
    if (GetObjectA(bitmap, sizeof section, &section) == sizeof section) {
        struct {
            BITMAPINFOHEADER header;
            RGBQUAD colours[256];
        } format{};
        format.header = section.dsBmih;
        format.header.biSize = sizeof format.header;
        format.header.biWidth = width;
        // A negative height marks rows stored from the top down, and the sign is carried over to
        // keep that order.
        format.header.biHeight = section.dsBmih.biHeight < 0 ? -height : height;
        format.header.biSizeImage = 0;
        if (format.header.biCompression != BI_BITFIELDS) format.header.biCompression = BI_RGB;
        // Up to 8 bits a pixel is an index into a colour table, which can be read only while the
        // bitmap is selected in a context.
        if (format.header.biBitCount <= 8) {
            HDC dc = CreateCompatibleDC(screen);
            HGDIOBJ old = SelectObject(dc, bitmap);
            format.header.biClrUsed = GetDIBColorTable(dc, 0, 256, format.colours);
            SelectObject(dc, old);
            DeleteDC(dc);
        } else if (format.header.biCompression == BI_BITFIELDS) {
            // With BI_BITFIELDS the three channel masks sit directly behind the header, where the
            // colour table would otherwise be.
            std::memcpy(format.colours, section.dsBitfields, sizeof section.dsBitfields);
        }
        void* bits = nullptr;
        // The pixel pointer is not kept: the memory belongs to the section and goes when the
        // bitmap is deleted.
        return CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&format), DIB_RGB_COLORS, &bits,
                                nullptr, 0);
    }
    // A device-dependent bitmap pads its rows to 16 bits.
    if (info.bmPlanes == 1 && info.bmBitsPixel == 1) return CreateBitmap(width, height, 1, 1, nullptr);
    return CreateCompatibleBitmap(screen, width, height);
}

}  // namespace

extern "C" {

HBITMAP LKAPI utilStretchBitmapToSize(HBITMAP bitmap, int width, int height) {
    BITMAP info{};
    if (!bitmap || width <= 0 || height <= 0 || !GetObjectA(bitmap, sizeof info, &info)) return nullptr;
    HDC screen = GetDC(nullptr);
    HDC source = CreateCompatibleDC(screen);
    HDC target = CreateCompatibleDC(screen);
    // This must come before the source is selected below, because NewBitmapLike may select it too
    // and a bitmap fits in only one context at a time.
    HBITMAP copy = NewBitmapLike(bitmap, info, screen, width, height);
    if (copy) {
        HGDIOBJ old_source = SelectObject(source, bitmap);
        HGDIOBJ old_target = SelectObject(target, copy);
        // Shrinking drops surplus rows and columns; the default mode would combine their bits with
        // those kept and distort colours.
        SetStretchBltMode(target, COLORONCOLOR);
        StretchBlt(target, 0, 0, width, height, source, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
        SelectObject(target, old_target);
        SelectObject(source, old_source);
    }
    DeleteDC(target);
    DeleteDC(source);
    ReleaseDC(nullptr, screen);
    return copy;
}

int LKAPI DrawFillText(HDC dc, const char* text, RECT* rect, uint16_t format, uint16_t extra_width,
                       uint16_t inset) {
    if (!dc || !rect) return 0;
    HBRUSH brush = CreateSolidBrush(GetBkColor(dc));
    RECT fill = *rect;
    fill.right += extra_width;
    FillRect(dc, &fill, brush);
    DeleteObject(brush);
    // Both rectangles are copies, so the caller's is never changed. For 10 to 110 with an extra
    // width of 20 the fill reaches 130, while the text keeps to 110, or to 106 with a frame of 4.
    RECT text_rect = *rect;
    if (inset) {
        const int frame = GetSystemMetrics(SM_CXFRAME);
        text_rect.left += frame;
        text_rect.right -= frame;
    }
    return DrawTextA(dc, text ? text : "", -1, &text_rect, format);
}

}  // extern "C"
