// Shows one piece of the run time's user interface so that it can be looked at:
//   lkutil_demo report   the custom report with three buttons and a countdown
//   lkutil_demo meter    three meters at 0%, 50% and 100%
//   lkutil_demo splash   the splash window over a generated picture
//   lkutil_demo box      the standard message box of a report
#include <windows.h>

#include <cstring>
#include <string>

#include "lkutil.h"

namespace {

void Pump(DWORD ms) {
    const DWORD end = GetTickCount() + ms;
    MSG msg;
    while (GetTickCount() < end) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        Sleep(10);
    }
}

// A picture drawn at run time stands in for the host's bitmap resource.
HBITMAP Picture() {
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 360, 200);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    for (int y = 0; y < 200; ++y) {
        HBRUSH brush = CreateSolidBrush(RGB(20, 60 + y / 2, 140 + y / 3));
        RECT row{0, y, 360, y + 1};
        FillRect(dc, &row, brush);
        DeleteObject(brush);
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return bitmap;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "report";
    SESSION_RECORD session{};
    session.report_mode = 1;
    if (what == "report") {
        return utilCustomMsgBox(&session, 25, 1047, 1048, 1046, 1039, nullptr, 578, "C:\\Sessions\\Remote");
    }
    if (what == "box") return utilReportError(&session, 0x34, 578, "C:\\Sessions\\Remote");
    if (what == "meter") {
        HWND frame = CreateWindowA("STATIC", "Meters", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 320, 180,
                                   nullptr, nullptr, nullptr, nullptr);
        const int positions[] = {0, 50, 100};
        for (int i = 0; i < 3; ++i) {
            HWND meter = CreateWindowA(METER_CLASS, "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10 + 40 * i,
                                       280, 28, frame, nullptr, nullptr, nullptr);
            SendMessageA(meter, MTR_SETPOS, 0, positions[i]);
        }
        Pump(20000);
        return 0;
    }
    if (what == "splash") {
        // Written to a file so that the splash loads it as the host's picture would be loaded.
        HBITMAP picture = Picture();
        char path[MAX_PATH];
        GetTempPathA(sizeof path, path);
        std::strcat(path, "lk_splash.bmp");
        BITMAP info{};
        GetObjectA(picture, sizeof info, &info);
        BITMAPINFOHEADER header{sizeof header, info.bmWidth, info.bmHeight, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        const DWORD row = ((info.bmWidth * 3 + 3) / 4) * 4;
        std::string pixels(row * info.bmHeight, '\0');
        HDC screen = GetDC(nullptr);
        GetDIBits(screen, picture, 0, info.bmHeight, pixels.data(), reinterpret_cast<BITMAPINFO*>(&header),
                  DIB_RGB_COLORS);
        ReleaseDC(nullptr, screen);
        BITMAPFILEHEADER file{0x4D42,
                              static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof header + pixels.size()), 0,
                              0, sizeof(BITMAPFILEHEADER) + sizeof header};
        HANDLE f = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(f, &file, sizeof file, &written, nullptr);
        WriteFile(f, &header, sizeof header, &written, nullptr);
        WriteFile(f, pixels.data(), static_cast<DWORD>(pixels.size()), &written, nullptr);
        CloseHandle(f);
        utilDrawSplashScreen(path, 16, 130, "Linkora 7.0", "Starting the communications run time",
                             "Please wait...");
        Pump(20000);
        utilDestroySplashScreen();
        return 0;
    }
    return 2;
}
