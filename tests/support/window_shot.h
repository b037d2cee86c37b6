// Saves what a window shows as a BMP file when the environment names a folder for them
// (LK_SHOT_DIR), so that a person can look at the windows that a test has driven.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace lktest {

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
