// IMGLIB.dll: the imaging library that decodes the pictures the browser does not read itself
// (JPEG, TIFF and the rest). It reads a "file" through input/output callbacks that the caller
// installs, so the file can be a buffer that is still growing, and hands the decoded picture back
// top-down, a batch of rows at a time, at 1, 4 or 8 bits per pixel with a palette. The five
// operations are exported by ordinal only.
#pragma once

#include <windows.h>

#include <cstdint>

extern "C" {

// The result of an operation that succeeded; failures are negative.
inline constexpr int kImgSuccess = 1;
inline constexpr int kImgFailure = -1;      // not a picture the library reads, or its data ended
inline constexpr int kImgNoMemory = -2;     // the picture is too large to hold
inline constexpr int kImgBadSize = -3;      // a side outside 1..kImgMaxSide
inline constexpr int kImgAborted = -4;      // the row callback asked to stop
inline constexpr int kImgNoCallbacks = -5;  // no file input/output installed
inline constexpr int kImgMaxSide = 32767;
inline constexpr int kImgNameLength = 256;

// The "file" callbacks. Open gets the name the caller gave and returns a handle (0 = failure);
// read returns the bytes copied (0 at the end or when it gave up); seek's origin is 0 from the
// start, 1 from the current position, 2 from the end, and it returns the new position.
using ImgOpenProc = std::intptr_t(WINAPI*)(const char* name);
using ImgReadProc = int(WINAPI*)(std::intptr_t file, void* buffer, int count);
using ImgWriteProc = int(WINAPI*)(std::intptr_t file, const void* buffer, int count);
using ImgSeekProc = long(WINAPI*)(std::intptr_t file, long offset, int origin);
using ImgCloseProc = int(WINAPI*)(std::intptr_t file);

struct ImgFileInfo {
    std::int32_t size;  // sizeof(ImgFileInfo), set by ImgPrepareInfo
    std::int32_t width;
    std::int32_t height;
    std::int32_t bitsPerPixel;  // 1, 4 or 8 for palette pictures, 24 for the others
    std::int32_t reserved[12];
};
static_assert(sizeof(ImgFileInfo) == 64);

struct ImgColour {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
    std::uint8_t unused;
};

struct ImgBitmap {
    std::int32_t width;
    std::int32_t height;
    std::int32_t bitsPerPixel;  // of the rows handed to the row callback
    std::int32_t bytesPerLine;  // rows are padded to 4 bytes, as device-independent bitmaps are
    std::int32_t coloursUsed;   // entries of `palette` that the picture uses
    std::int32_t reserved[3];
    ImgColour palette[256];
};
static_assert(sizeof(ImgBitmap) == 32 + 4 * 256);

// Called with each batch of decoded rows, top-down; `rows` holds `count` rows of
// bitmap->bytesPerLine bytes. Returning 0 stops the load.
using ImgRowProc = int(WINAPI*)(ImgBitmap* bitmap, const std::uint8_t* rows, int count, void* user);

// Ordinal 71: installs the file callbacks for every later call.
void WINAPI ImgSetFileIo(ImgOpenProc open, ImgReadProc read, ImgWriteProc write, ImgSeekProc seek,
                         ImgCloseProc close);
// Ordinal 123: makes a record ready for ImgGetFileInfo.
void WINAPI ImgPrepareInfo(ImgFileInfo* info);
// Ordinal 13: reads the file's picture information; kImgSuccess or a failure.
int WINAPI ImgGetFileInfo(const char* name, ImgFileInfo* info);
// Ordinal 2: makes a bitmap record for a picture of that size.
void WINAPI ImgInitBitmap(ImgBitmap* bitmap, int width, int height, int bitsPerPixel);
// Ordinal 163: decodes the file at `bitsPerPixel` (at most 8; the picture's own depth when it is
// smaller), filling the bitmap record's palette before the first row. `flags` and `order` are
// kept for the callers that pass them (0 and 3).
int WINAPI ImgLoadFile(const char* name, ImgBitmap* bitmap, int bitsPerPixel, int flags, int order,
                       ImgRowProc rows, void* user);
}
