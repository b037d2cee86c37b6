// What a window shows on the screen, and saving it as a BMP file when the environment names a
// folder for them (LK_SHOT_DIR), so that a person can look at the windows that a test has driven.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace lktest {

// The window's client area as the screen shows it now, 0x00RRGGBB, row by row from the top.
// Nothing is raised or repainted for it; another process's window can only be read this way.
inline std::vector<std::uint32_t> ScreenPixels(HWND window, int& width, int& height) {
    RECT rect{};
    ::GetClientRect(window, &rect);
    width = rect.right;
    height = rect.bottom;
    std::vector<std::uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    if (pixels.empty()) return pixels;
    POINT origin{0, 0};
    ::ClientToScreen(window, &origin);
    HDC source = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(source);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, source, origin.x, origin.y, SRCCOPY);
    ::GdiFlush();
    const auto* data = static_cast<const std::uint32_t*>(bits);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = data[i] & 0x00FFFFFF;
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, source);
    return pixels;
}

// `pixels` are 0x00RRGGBB, row by row from the top, as BrowserProcess::Pixels gives them.
inline void SaveShot(const std::string& name, const std::vector<std::uint32_t>& pixels, int width,
                     int height) {
    const char* folder = std::getenv("LK_SHOT_DIR");
    if (!folder || !*folder || width <= 0 || height <= 0) return;
    const std::string path = std::string(folder) + "\\" + name + ".bmp";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return;
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = -height;
    info.biPlanes = 1;
    info.biBitCount = 32;
    const DWORD bytes = static_cast<DWORD>(pixels.size() * sizeof(std::uint32_t));
    BITMAPFILEHEADER header{};
    header.bfType = 0x4D42;
    header.bfOffBits = sizeof header + sizeof info;
    header.bfSize = header.bfOffBits + bytes;
    std::fwrite(&header, sizeof header, 1, file);
    std::fwrite(&info, sizeof info, 1, file);
    std::fwrite(pixels.data(), 1, bytes, file);
    std::fclose(file);
}

}  // namespace lktest
