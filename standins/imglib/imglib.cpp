// The imaging library over the system's imaging component. Every operation reads the whole "file"
// through the installed callbacks, so a caller streaming a download blocks in its read callback
// until the bytes are there; the component then decodes from memory.
#include "imglib.h"

#include <wincodec.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "colour_reduction.h"

namespace {

constexpr int kReadChunk = 64 * 1024;
constexpr int kRowsPerBatch = 16;
constexpr int kTrueColourBits = 24;
// Pictures above this many pixels are refused before anything is decoded: a few bytes can claim a
// picture whose decoding would hold the library (and every picture queued behind it) for minutes.
constexpr std::uint64_t kMaxPixels = 8192ull * 8192ull;

struct FileIo {
    ImgOpenProc open = nullptr;
    ImgReadProc read = nullptr;
    ImgWriteProc write = nullptr;
    ImgSeekProc seek = nullptr;
    ImgCloseProc close = nullptr;
};

// Guards g_io, which is replaced and copied only as a whole.
std::mutex g_ioLock;
FileIo g_io;

// Hands out a copy, so the lock is not held while callbacks run. A read callback may block for
// long, and holding the lock would stall ImgSetFileIo and every other operation meanwhile.
FileIo CurrentIo() {
    std::lock_guard lock(g_ioLock);
    return g_io;
}

// Releases a COM interface when the scope ends.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() {
        if (m_p) m_p->Release();
    }
    // A copy would release the same reference twice.
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    // For passing to a function that creates an interface. It does not release a pointer already
    // held, so use it on an empty ComPtr.
    T** Out() { return &m_p; }
    T* operator->() const { return m_p; }
    T* Get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

// COM for the calling thread, for the length of one operation.
class ComScope {
public:
    ComScope() : m_hr(::CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComScope() {
        // Only a successful initialisation is balanced, and that includes S_FALSE for a thread
        // that already had COM. On a thread set up as single-threaded apartment the call fails,
        // COM stays usable, and the thread's own initialisation must not be undone here.
        if (SUCCEEDED(m_hr)) ::CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    HRESULT m_hr;
};

// The file's bytes, read to their end through the callbacks.
bool ReadWholeFile(const char* name, std::vector<std::uint8_t>& bytes) {
    // One copy serves from open to close, so a handle is closed by the same set of callbacks that
    // opened it.
    const FileIo io = CurrentIo();
    if (!io.open || !io.read) return false;
    const std::intptr_t file = io.open(name);
    if (!file) return false;
    bool ok = true;
    // Running out of memory is caught here rather than in the exported function, so that the
    // handle still gets closed below.
    try {
        for (;;) {
            const std::size_t have = bytes.size();
            bytes.resize(have + kReadChunk);
            const int got = io.read(file, bytes.data() + have, kReadChunk);
            // Trims the buffer to what arrived. A short read does not end the loop; only zero or a
            // negative count does, and the bytes gathered before it are kept. A file of 100000
            // bytes may come as 65536, then 34464, then 0.
            bytes.resize(have + std::size_t(std::clamp(got, 0, kReadChunk)));
            if (got <= 0) break;
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (io.close) io.close(file);
    return ok && !bytes.empty();
}

// What one decoding holds. Members are destroyed in reverse order, so the frame goes before the
// decoder, the decoder before the stream and the factory last.
struct Decoded {
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    WICPixelFormatGUID format{};
    UINT width = 0, height = 0;
};

// Builds the chain from memory to first frame and reads its size and format, each step needing the
// one before. The stream refers to `bytes` without copying them, so the vector must stay alive and
// unchanged for as long as `d` is used.
bool Open(std::vector<std::uint8_t>& bytes, Decoded& d) {
    if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IWICImagingFactory, reinterpret_cast<void**>(d.factory.Out()))))
        return false;
    if (FAILED(d.factory->CreateStream(d.stream.Out())) ||
        FAILED(d.stream->InitializeFromMemory(bytes.data(), DWORD(bytes.size()))))
        return false;
    if (FAILED(d.factory->CreateDecoderFromStream(d.stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                                  d.decoder.Out())))
        return false;
    // Only the first frame is read, so a TIFF of several pages gives its first page.
    if (FAILED(d.decoder->GetFrame(0, d.frame.Out()))) return false;
    return SUCCEEDED(d.frame->GetSize(&d.width, &d.height)) && SUCCEEDED(d.frame->GetPixelFormat(&d.format));
}

// The depth the library reports: palette pictures keep theirs, all others are true colour.
int BitsOf(const WICPixelFormatGUID& format) {
    if (format == GUID_WICPixelFormat1bppIndexed || format == GUID_WICPixelFormatBlackWhite) return 1;
    if (format == GUID_WICPixelFormat4bppIndexed) return 4;
    if (format == GUID_WICPixelFormat8bppIndexed || format == GUID_WICPixelFormat8bppGray) return 8;
    // Formats not listed above land here and take the path through colour reduction in Pixels.
    return kTrueColourBits;
}

bool SideOk(UINT side) {
    return side >= 1 && side <= UINT(kImgMaxSide);
}

// The two limits work together: 32767 by 2048 is 67106816 pixels and passes, 32767 by 2049 is
// 67139583 and does not. At the limit a true-colour copy takes about 201 million bytes, which fits
// the int and UINT sizes used in Pixels.
bool SizeOk(UINT width, UINT height) {
    return SideOk(width) && SideOk(height) && std::uint64_t(width) * height <= kMaxPixels;
}

// The size a JPEG's frame header declares, found by walking the marker segments; the system's
// decoder decodes the whole picture as soon as it opens it, so the size is checked first.
bool JpegFrameSize(const std::vector<std::uint8_t>& bytes, UINT& width, UINT& height) {
    constexpr std::uint8_t kMarker = 0xFF, kStartOfImage = 0xD8;
    if (bytes.size() < 4 || bytes[0] != kMarker || bytes[1] != kStartOfImage) return false;
    std::size_t at = 2;
    // Each round needs a marker and its two length bytes. Running out of them ends the walk with
    // no size found.
    while (at + 4 <= bytes.size()) {
        if (bytes[at] != kMarker) return false;
        const std::uint8_t marker = bytes[at + 1];
        if (marker == kMarker) {
            ++at;  // fill byte
            continue;
        }
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2;  // markers without a segment
            continue;
        }
        // The length is big-endian and counts its own two bytes but not the marker.
        const std::size_t length = std::size_t(bytes[at + 2]) << 8 | bytes[at + 3];
        // C0 to CF are frame headers except C4, C8 and CC, which hold Huffman tables, a reserved
        // code and arithmetic coding conditions.
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // After the length come one byte of precision, then height, then width. FF C0 00 11 08
            // 02 58 03 20 gives height 0x0258 = 600 and width 0x0320 = 800.
            if (at + 9 > bytes.size()) return false;
            height = UINT(bytes[at + 5]) << 8 | bytes[at + 6];
            width = UINT(bytes[at + 7]) << 8 | bytes[at + 8];
            return true;
        }
        // A length below 2 cannot cover its own field, so the segment is malformed.
        if (length < 2) return false;
        at += 2 + length;
    }
    return false;
}

// A JPEG that declares a size out of bounds is refused unopened.
bool DeclaredSizeOk(const std::vector<std::uint8_t>& bytes) {
    UINT width = 0, height = 0;
    // Data that is not a JPEG, or shows no frame header, passes here; its size is checked after
    // Open. A declared height of 0 is refused.
    return !JpegFrameSize(bytes, width, height) || SizeOk(width, height);
}

int Stride(int width, int bits) {
    // Rounds the row up to whole 32-bit units: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32
    // = 8 units, 32 bytes. The product is 64-bit because ImgInitBitmap passes on sizes nobody has
    // checked.
    return int((std::int64_t(width) * bits + 31) / 32 * 4);
}

// The picture as rows of palette indices at `bits`, with its palette.
int Pixels(Decoded& d, int bits, std::vector<std::uint8_t>& rows, int& stride, imglib::Palette& palette,
           int& used) {
    const int width = int(d.width), height = int(d.height);
    const int own = BitsOf(d.format);
    try {
        // A palette picture wanted at its own depth is copied as it is, so its indices and palette
        // order survive.
        if (own <= 8 && own == bits) {
            stride = Stride(width, bits);
            rows.assign(std::size_t(stride) * std::size_t(height), 0);
            if (FAILED(d.frame->CopyPixels(nullptr, UINT(stride), UINT(rows.size()), rows.data())))
                return kImgFailure;
            // Black-and-white and grey formats carry no palette, so the one their values imply is
            // written out.
            if (d.format == GUID_WICPixelFormatBlackWhite) {
                palette[0] = {0, 0, 0};
                palette[1] = {255, 255, 255};
                used = 2;
            } else if (d.format == GUID_WICPixelFormat8bppGray) {
                for (int i = 0; i < 256; ++i)
                    palette[std::size_t(i)] = {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};
                used = 256;
            } else {
                ComPtr<IWICPalette> table;
                WICColor colours[256] = {};
                UINT count = 0;
                if (FAILED(d.factory->CreatePalette(table.Out())) ||
                    FAILED(d.frame->CopyPalette(table.Get())) ||
                    FAILED(table->GetColors(256, colours, &count)))
                    return kImgFailure;
                used = int(std::min<UINT>(count, 256));
                for (int i = 0; i < used; ++i) {
                    // A WICColor is 0xAARRGGBB; the alpha is dropped, so 0xFF102030 becomes red
                    // 0x10, green 0x20, blue 0x30.
                    const WICColor c = colours[i];
                    palette[std::size_t(i)] = {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c)};
                }
            }
            return kImgSuccess;
        }
        // Anything else goes through true colour and the library's own colour reduction.
        ComPtr<IWICFormatConverter> converter;
        // The target format stores blue, green, red, the byte order ReduceColours reads.
        if (FAILED(d.factory->CreateFormatConverter(converter.Out())) ||
            FAILED(converter->Initialize(d.frame.Get(), GUID_WICPixelFormat24bppBGR, WICBitmapDitherTypeNone,
                                         nullptr, 0.0, WICBitmapPaletteTypeCustom)))
            return kImgFailure;
        const int bgrStride = Stride(width, kTrueColourBits);
        std::vector<std::uint8_t> bgr(std::size_t(bgrStride) * std::size_t(height));
        if (FAILED(converter->CopyPixels(nullptr, UINT(bgrStride), UINT(bgr.size()), bgr.data())))
            return kImgFailure;
        // ReduceColours writes one byte per pixel, so the rows are laid out for 8 bits.
        stride = Stride(width, 8);
        rows.assign(std::size_t(stride) * std::size_t(height), 0);
        used = imglib::ReduceColours(bgr, {width, height, std::size_t(bgrStride)}, rows, std::size_t(stride),
                                     palette);
        // Zero entries means that ReduceColours refused the buffers.
        return used ? kImgSuccess : kImgFailure;
    } catch (const std::bad_alloc&) {
        return kImgNoMemory;
    }
}

}  // namespace

extern "C" {

void WINAPI ImgSetFileIo(ImgOpenProc open, ImgReadProc read, ImgWriteProc write, ImgSeekProc seek,
                         ImgCloseProc close) {
    // All five change under one lock, so an operation never sees a mix of old and new callbacks.
    std::lock_guard lock(g_ioLock);
    g_io = FileIo{open, read, write, seek, close};
}

void WINAPI ImgPrepareInfo(ImgFileInfo* info) {
    if (!info) return;
    std::memset(info, 0, sizeof *info);
    info->size = sizeof *info;
}

int WINAPI ImgGetFileInfo(const char* name, ImgFileInfo* info) {
    try {
        if (!name || !info) return kImgFailure;
        // Tested ahead of ReadWholeFile, which would also fail but could not tell the caller why.
        if (!CurrentIo().read) return kImgNoCallbacks;
        std::vector<std::uint8_t> bytes;
        if (!ReadWholeFile(name, bytes)) return kImgFailure;
        if (!DeclaredSizeOk(bytes)) return kImgBadSize;
        // Declared before `d` so that it is destroyed after it: the interfaces must be released
        // before COM is shut down for the thread.
        ComScope com;
        Decoded d;
        if (!Open(bytes, d)) return kImgFailure;
        if (!SizeOk(d.width, d.height)) return kImgBadSize;
        // The record is written only once everything has succeeded; after a failure it holds what
        // it held before.
        info->width = std::int32_t(d.width);
        info->height = std::int32_t(d.height);
        info->bitsPerPixel = BitsOf(d.format);
        return kImgSuccess;
    } catch (...) {
        // No exception may cross the C interface, so whatever was thrown becomes this one code.
        return kImgNoMemory;
    }
}

void WINAPI ImgInitBitmap(ImgBitmap* bitmap, int width, int height, int bitsPerPixel) {
    if (!bitmap) return;
    std::memset(bitmap, 0, sizeof *bitmap);
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bitsPerPixel = bitsPerPixel;
    // A width or depth of zero or less gives a line length of 0. A picture 100 wide at 4 bits gets
    // (400 + 31) / 32 * 4 = 52 bytes.
    bitmap->bytesPerLine = width > 0 && bitsPerPixel > 0 ? Stride(width, bitsPerPixel) : 0;
}

// Reads and decodes the whole picture first, then passes the rows on from memory, so no row
// arrives while the file is still being read. The record's size, depth and palette are replaced by
// those of the decoded picture, whatever ImgInitBitmap put there; if decoding fails, the record is
// left untouched. The two unnamed arguments have no effect.
int WINAPI ImgLoadFile(const char* name, ImgBitmap* bitmap, int bitsPerPixel, int, int, ImgRowProc rowProc,
                       void* user) {
    try {
        if (!name || !bitmap || !rowProc) return kImgFailure;
        if (!CurrentIo().read) return kImgNoCallbacks;
        std::vector<std::uint8_t> bytes;
        if (!ReadWholeFile(name, bytes)) return kImgFailure;
        if (!DeclaredSizeOk(bytes)) return kImgBadSize;
        ComScope com;
        Decoded d;
        if (!Open(bytes, d)) return kImgFailure;
        if (!SizeOk(d.width, d.height)) return kImgBadSize;
        // Only the depths a device-independent bitmap takes; the picture's own when it is smaller.
        int bits = std::min(BitsOf(d.format), std::clamp(bitsPerPixel, 1, 8));
        // Rounds up to a depth that exists: 2 and 3 become 4, and 5 to 7 become 8.
        bits = bits <= 1 ? 1 : bits <= 4 ? 4 : 8;
        // A true-colour picture comes out at 8 bits even if fewer were asked for, as its indices
        // are whole bytes.
        if (BitsOf(d.format) > 8) bits = 8;
        std::vector<std::uint8_t> rows;
        int stride = 0, used = 0;
        imglib::Palette palette{};
        if (const int result = Pixels(d, bits, rows, stride, palette, used); result != kImgSuccess)
            return result;
        bitmap->width = std::int32_t(d.width);
        bitmap->height = std::int32_t(d.height);
        bitmap->bitsPerPixel = bits;
        bitmap->bytesPerLine = stride;
        bitmap->coloursUsed = used;
        for (int i = 0; i < 256; ++i) {
            const imglib::Colour& c = palette[std::size_t(i)];
            bitmap->palette[i] = ImgColour{c.red, c.green, c.blue, 0};
        }
        // The last batch takes what is left: 40 rows go out as 16, 16 and 8.
        for (int y = 0; y < int(d.height); y += kRowsPerBatch) {
            const int count = std::min(kRowsPerBatch, int(d.height) - y);
            // The rows belong to this call and are freed when it returns, so the callback must
            // copy what it wants to keep.
            if (!rowProc(bitmap, rows.data() + std::size_t(y) * std::size_t(stride), count, user))
                return kImgAborted;
        }
        return kImgSuccess;
    } catch (...) {
        return kImgNoMemory;
    }
}
}
