/*
 * Shows a GIF while it is still arriving: a worker thread decodes it as the view lays out and
 * paints. OnData copies new bytes into m_data under m_dataLock, and the worker sleeps in Read
 * until enough are there. Decoded rows are scaled into m_shown and m_opaque under m_paintLock and
 * marked dirty; UpdateBitmaps later moves the dirty rows into the bitmaps that Draw paints. When
 * the decode ends, the worker sets m_bEnded and posts a message, and TakeEnd settles the transfer
 * once and offers the bitmaps to the cache. The destructor has to stop the worker before the
 * members it uses go away.
 */
#include "gif_viewer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "image_cache.h"
#include "net/transfer.h"
#include "net/url.h"
#include "shell/web_view.h"

namespace {

// A thread per image: a small stack keeps hundreds of them inside the address space.
constexpr SIZE_T kWorkerStack = 64 * 1024;
// A repaint waits for a sixtieth of the height but for no fewer than 8 rows: 960 rows repaint
// every 16, while 300 rows repaint every 8, because 300 / 60 is only 5.
constexpr int kMinRowsPerPaint = 8;
constexpr int kPaintsPerImage = 60;

// When printing, factor is a scale with 16 fraction bits: 100 at 0x18000 gives 150. The product is
// formed in 64 bits, since it can exceed an int.
int PrintScaled(int value, int factor) {
    return g_bPrinting ? static_cast<int>((static_cast<long long>(value) * factor) >> 16) : value;
}

constexpr int kPaletteBits = 8;

int ScreenBits() {
    HDC screen = ::GetDC(nullptr);
    // Without a screen DC the answer is 32, so UpdateBitmaps keeps the picture's own colours.
    if (!screen) return 32;
    const int bits = ::GetDeviceCaps(screen, BITSPIXEL) * ::GetDeviceCaps(screen, PLANES);
    ::ReleaseDC(nullptr, screen);
    return bits;
}

// Bytes in a row of one bit per pixel, padded to 32 bits as a DIB wants: width 33 gives 64 / 32 *
// 4 = 8.
int MaskStride(int width) {
    return (width + 31) / 32 * 4;
}

// BITMAPINFO itself has room for one colour only; here the whole table follows the header, and GDI
// gets a cast pointer.
struct ColourBitmapInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
};

struct MaskBitmapInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colours[2];
};

}  // namespace

// The worker's view of the decode: bytes from the viewer's copy, rows back to the viewer.
class CGifViewer::Worker final : public web::image::GifByteSource, public web::image::GifProgress {
public:
    explicit Worker(CGifViewer& viewer) : m_viewer(viewer) {}

    // Blocks the decoder until n unread bytes are there, or until the end of the data or an abort
    // settles that they will not come. After the end, a request that the remaining bytes still
    // cover succeeds.
    bool Read(std::uint8_t* out, std::size_t n) override {
        std::unique_lock lock(m_viewer.m_dataLock);
        m_viewer.m_dataArrived.wait(lock, [&] {
            return m_viewer.m_bAbort || m_viewer.m_bDataComplete || m_viewer.m_data.size() - m_position >= n;
        });
        // An abort wins even over bytes that are present, so that the destructor need not wait for
        // the rest of the picture to be decoded.
        if (m_viewer.m_bAbort || m_viewer.m_data.size() - m_position < n) return false;
        std::memcpy(out, m_viewer.m_data.data() + m_position, n);
        m_position += n;
        return true;
    }

    std::uint8_t OnStart(const web::image::GifImage& image) override {
        const auto display = web::image::DisplaySize({image.width, image.height}, m_viewer.m_nRequestedWidth,
                                                     m_viewer.m_nRequestedHeight);
        m_rowsPerPaint = std::max(kMinRowsPerPaint, image.height / kPaintsPerImage);
        {
            // Size, colours and buffers change under one lock, so a paint never sees a known size
            // without the buffers for it.
            std::lock_guard lock(m_viewer.m_paintLock);
            const std::size_t size =
                std::size_t(web::image::RowStride(display.width)) * std::size_t(display.height);
            // WIDTH and HEIGHT may ask for a picture far larger than its file.
            if (std::size_t(display.width) * std::size_t(display.height) > web::image::kMaxImagePixels) {
                // The decoder is not told of the failure and runs on to its end; Publish drops its
                // rows, and Decode then clears m_bSizeKnown.
                m_failed = true;
                return 0;
            }
            try {
                m_viewer.m_shown.assign(size, 0);
                if (image.HasTransparency()) m_viewer.m_opaque.assign(size, 0);
            } catch (const std::bad_alloc&) {
                m_viewer.m_shown = {};
                m_viewer.m_opaque = {};
                m_failed = true;
                return 0;
            }
            m_viewer.m_display = display;
            m_viewer.m_colours = image.colours;
            m_viewer.m_nTransparent = image.transparentIndex;
            m_viewer.m_bSizeKnown = true;
        }
        m_viewer.InvalidateImage(false);
        // The opaque bytes start as 0, and filling with the transparent index keeps the pixels of
        // rows yet to come in step with them.
        return image.HasTransparency() ? std::uint8_t(image.transparentIndex) : 0;
    }

    void OnRow(const web::image::GifImage& image, int row, int coveredTo, int pass) override {
        m_covered = image.interlaced ? (pass == 0 ? coveredTo : image.height) : row + 1;
        // The rows this one changed: itself, and in an interlaced pass the copies below it.
        m_dirtyTop = std::min(m_dirtyTop, row);
        m_dirtyBottom = std::max(m_dirtyBottom, std::min(std::max(coveredTo, row + 1), image.height));
        // Rows that do not fill a last batch are left to the closing Publish in Decode.
        if (++m_rowsSincePaint >= m_rowsPerPaint) Publish(image);
    }

    // Scales the rows decoded since the last time into the viewer's rows; the viewer's paint
    // copies those out.
    void Publish(const web::image::GifImage& image) {
        m_rowsSincePaint = 0;
        if (m_failed || image.pixels.empty() || m_dirtyBottom <= m_dirtyTop) return;
        {
            std::lock_guard lock(m_viewer.m_paintLock);
            const auto display = m_viewer.m_display;
            const int stride = web::image::RowStride(display.width);
            const web::image::ImageSize natural{image.width, image.height};
            const auto rows = web::image::ScaledRowsOf(m_dirtyTop, m_dirtyBottom, natural, display);
            web::image::ScalePixelRows(image.pixels, natural, image.stride, m_viewer.m_shown, display, stride,
                                       rows.first, rows.end);
            if (image.HasTransparency())
                web::image::ScalePixelRows(image.opaque, natural, image.stride, m_viewer.m_opaque, display,
                                           stride, rows.first, rows.end);
            // Rounded up, so that the first row of a shrunken picture counts: 1 of 100 rows at a
            // display height of 50 gives (50 + 99) / 100 = 1. 64-bit arithmetic keeps large sides
            // from overflowing.
            m_viewer.m_nRowsReady = int(std::min<long long>(
                display.height, (1LL * m_covered * display.height + image.height - 1) / image.height));
            m_viewer.MarkDirty(rows.first, rows.end);
        }
        // An empty span, set so that the min and max in OnRow take over the next row as it is.
        m_dirtyTop = image.height;
        m_dirtyBottom = 0;
        m_viewer.InvalidateImage(false);
    }

    bool Failed() const { return m_failed; }

private:
    CGifViewer& m_viewer;
    std::size_t m_position = 0;
    int m_rowsPerPaint = kMinRowsPerPaint;
    int m_rowsSincePaint = 0;
    int m_covered = 0;
    int m_dirtyTop = web::image::kMaxImageSide;
    int m_dirtyBottom = 0;
    bool m_failed = false;
};

CGifViewer::CGifViewer(CHttpTransfer* owner) : CContentViewer(owner) {
    if (!m_pOwner) {
        // Without an owner no bytes will come; being ended already keeps IsSizeUnknown from
        // holding up the layout.
        m_bEnded = true;
        return;
    }
    // Negative sizes count as absent.
    m_nRequestedWidth = std::max(m_pOwner->m_nWidth, 0);
    m_nRequestedHeight = std::max(m_pOwner->m_nHeight, 0);
    // Only pictures at their natural size are shared: a hit must look as a fresh decode would.
    m_bCacheable = m_nRequestedWidth == 0 && m_nRequestedHeight == 0 && !m_pOwner->IsBackground() &&
                   m_pOwner->GetUrl() != nullptr;
    if (m_bCacheable) {
        HBITMAP mask = nullptr;
        HBITMAP image = g_imageCache.Lookup(*m_pOwner->GetUrl(), nullptr, &mask);
        BITMAP info{};
        // GetObject both proves the handle usable and supplies the size, which no decode will
        // deliver for a cached picture.
        if (image && ::GetObjectA(image, sizeof info, &info)) {
            m_hImage = image;
            m_hMask = mask;
            m_bFromCache = true;
            m_display = {info.bmWidth, info.bmHeight};
            m_nRowsReady = info.bmHeight;
            // A hit counts as a decode that has already finished, so TakeEnd can settle the
            // transfer at once and no thread is started.
            m_bSizeKnown = m_bEnded = m_bFinished = true;
            TakeEnd();
            return;
        }
        if (image) g_imageCache.Release(*m_pOwner->GetUrl(), image);
    }
    // The thread starts last, after the requested sizes that it reads are set. The flag makes
    // kWorkerStack the reserved size; without it the value would only be the initial commit, and
    // each thread would reserve the program's default stack.
    m_hThread = ::CreateThread(nullptr, kWorkerStack, &CGifViewer::ThreadMain, this,
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!m_hThread) {
        m_bEnded = true;  // the image stays empty; the page goes on
        ReportEnd();
    }
}

// The worker may be asleep in Read, so the abort is set under its lock, then it is woken and
// waited for. Only after that may bitmaps and members go, because the worker writes to this object
// through a reference.
CGifViewer::~CGifViewer() {
    if (m_pOwner) m_pOwner->SetVisible(false);
    {
        std::lock_guard lock(m_dataLock);
        m_bAbort = true;
    }
    m_dataArrived.notify_all();
    if (m_hThread) {
        ::WaitForSingleObject(m_hThread, INFINITE);
        ::CloseHandle(m_hThread);
    }
    // Bitmaps that came from the cache, or that it accepted in TakeEnd, are only released; all
    // others are deleted here, the mask included.
    if (m_bFromCache) {
        if (m_pOwner && m_pOwner->GetUrl()) g_imageCache.Release(*m_pOwner->GetUrl(), m_hImage);
    } else {
        if (m_hImage) ::DeleteObject(m_hImage);
        if (m_hMask) ::DeleteObject(m_hMask);
    }
}

// An exception that left the thread function would end the process. It is turned into an end
// without m_bFinished, which TakeEnd settles as a failure instead of leaving the page waiting.
DWORD WINAPI CGifViewer::ThreadMain(void* self) {
    try {
        static_cast<CGifViewer*>(self)->Decode();
    } catch (...) {
        auto* viewer = static_cast<CGifViewer*>(self);
        {
            std::lock_guard lock(viewer->m_paintLock);
            viewer->m_bEnded = true;
        }
        viewer->ReportEnd();
    }
    return 0;
}

void CGifViewer::Decode() {
    Worker worker(*this);
    web::image::GifImage image;
    const auto result = web::image::DecodeGif(worker, image, &worker);
    // Brings out the rows of the last, incomplete batch, also for a truncated or corrupt file. It
    // must come before m_bEnded is set: from then on TakeEnd may copy the rows and give the
    // bitmaps to the cache.
    if (!image.pixels.empty()) worker.Publish(image);
    {
        std::lock_guard lock(m_paintLock);
        if (result != web::image::GifResult::Complete || worker.Failed()) {
            // What arrived stays on show; a picture that never got its size shows nothing.
            if (image.pixels.empty() || worker.Failed()) m_bSizeKnown = false;
        } else {
            // The end code can come before the last row, so the full height is declared ready
            // here.
            m_nRowsReady = m_display.height;
            m_bFinished = true;
        }
        m_bEnded = true;
    }
    ReportEnd();
    // The size may have changed what the layout waits for.
    if (m_hViewWnd) ::InvalidateRect(m_hViewWnd, nullptr, FALSE);
}

// Posting returns at once. A sent message would wait for the view's thread, which may itself be
// waiting in the destructor for this worker, and neither would go on.
void CGifViewer::ReportEnd() {
    // The view takes the end on its own thread, painted or not.
    if (m_hViewWnd) ::PostMessageA(m_hViewWnd, RefreshStatusBarMessage(), 0, 0);
}

// Call with m_paintLock held. The dirty rows are one range with its end excluded, so separate
// batches merge with the gap between them: 0..8 and 24..32 become 0..32.
void CGifViewer::MarkDirty(int first, int end) {
    if (end <= first) return;
    if (m_nDirtyEnd <= m_nDirtyFirst) {
        m_nDirtyFirst = first;
        m_nDirtyEnd = end;
        return;
    }
    m_nDirtyFirst = std::min(m_nDirtyFirst, first);
    m_nDirtyEnd = std::max(m_nDirtyEnd, end);
}

void CGifViewer::InvalidateImage(bool erase) {
    if (!m_hViewWnd || !m_pOwner) return;
    ::InvalidateRect(m_hViewWnd, nullptr, erase ? TRUE : FALSE);
}

// Appends only what is new: with offset 200, length 1000 and 500 bytes held, bytes 700 to 999 are
// added. The worker reads this copy and never touches the transfer's buffer.
void CGifViewer::OnData() {
    if (m_bFromCache || !m_pOwner) return;
    const int offset = m_pOwner->BodyOffset();
    const int length = m_pOwner->Length();
    if (length <= offset) return;
    {
        std::lock_guard lock(m_dataLock);
        const std::size_t have = m_data.size();
        const std::size_t now = static_cast<std::size_t>(length - offset);
        if (now > have)
            m_data.insert(m_data.end(), m_pOwner->Buffer() + offset + have, m_pOwner->Buffer() + length);
    }
    m_dataArrived.notify_all();
}

void CGifViewer::OnDataComplete() {
    // The last bytes must be in before the flag is set; otherwise the worker could wake in between
    // and take the data as ended too early.
    OnData();
    {
        std::lock_guard lock(m_dataLock);
        m_bDataComplete = true;
    }
    m_dataArrived.notify_all();
}

// Does nothing until the worker has ended and acts only once after that, so Draw and the layout
// queries can call it freely and the transfer is counted out a single time.
void CGifViewer::TakeEnd() {
    if (m_bCounted) return;
    bool finished = false;
    {
        std::lock_guard lock(m_paintLock);
        if (!m_bEnded) return;
        finished = m_bFinished;
        // The bitmaps are completed even for a picture that was never painted, because the cache
        // takes the bitmaps and not the rows.
        if (finished && !m_bFromCache) UpdateBitmaps();
    }
    m_bCounted = true;
    m_bDone = finished ? 1 : 0;
    if (m_pOwner) {
        m_pOwner->CountOut();
        m_pOwner->SetStatus(TransferState::Done);
    }
    // Once Add accepts the bitmaps, m_bFromCache makes the destructor release them instead of
    // deleting them, and keeps Draw from updating them.
    if (finished && !m_bFromCache && m_bCacheable && m_hImage &&
        g_imageCache.Add(*m_pOwner->GetUrl(), m_hImage, m_hMask))
        m_bFromCache = true;
    if (m_hViewWnd) ::InvalidateRect(m_hViewWnd, nullptr, FALSE);
}

// Call with m_paintLock held. The first call makes the bitmaps, and later ones only move dirty
// rows. A failure leaves no handle behind, so the next paint tries again.
bool CGifViewer::UpdateBitmaps() {
    if (!m_bSizeKnown || m_shown.empty()) return m_hImage != nullptr;
    const int width = m_display.width, height = m_display.height;
    const bool masked = !m_opaque.empty();
    if (!m_hImage) {
        ColourBitmapInfo info{};
        info.header.biSize = sizeof info.header;
        info.header.biWidth = width;
        info.header.biHeight = -height;  // top-down
        info.header.biPlanes = 1;
        info.header.biBitCount = 8;
        info.header.biCompression = BI_RGB;
        info.header.biClrUsed = 256;
        // A display of 256 colours or fewer shows the view's colour cube, dithered.
        m_bCube = ScreenBits() <= kPaletteBits;
        for (int i = 0; i < 256; ++i) {
            const auto& c = m_colours[static_cast<std::size_t>(i)];
            info.colours[i] = m_bCube ? g_rgbCube[i] : RGBQUAD{c.blue, c.green, c.red, 0};
        }
        // Under the mask, transparent pixels are black so that the page shows through.
        if (masked)
            info.colours[m_bCube ? web::image::kCubeTransparent : m_nTransparent] = RGBQUAD{0, 0, 0, 0};
        if (m_bCube) m_pDitherer = std::make_unique<web::image::CubeDitherer>(width);
        m_hImage = ::CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS,
                                      &m_pImageBits, nullptr, 0);
        if (!m_hImage) return false;
        if (masked) {
            MaskBitmapInfo mask{};
            mask.header = info.header;
            mask.header.biBitCount = 1;
            mask.header.biClrUsed = 2;
            mask.colours[0] = RGBQUAD{0, 0, 0, 0};        // drawn
            mask.colours[1] = RGBQUAD{255, 255, 255, 0};  // the page shows
            m_hMask = ::CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&mask), DIB_RGB_COLORS,
                                         &m_pMaskBits, nullptr, 0);
            // Without its mask the image would paint its transparent pixels black, so the image
            // goes too.
            if (!m_hMask) {
                ::DeleteObject(m_hImage);
                m_hImage = nullptr;
                return false;
            }
        }
        // The new bitmaps hold none of the rows yet, so all of them are marked and not just the
        // latest batch.
        MarkDirty(0, height);
    }
    if (m_nDirtyEnd > m_nDirtyFirst) {
        // Only the rows that changed since the last paint move into the bitmaps.
        const std::size_t stride = static_cast<std::size_t>(web::image::RowStride(width));
        const std::size_t first = static_cast<std::size_t>(m_nDirtyFirst),
                          end = static_cast<std::size_t>(m_nDirtyEnd);
        auto* image = static_cast<std::uint8_t*>(m_pImageBits);
        // Both sides have the same stride and both start at the top row, so the rows move as one
        // block.
        std::memcpy(image + first * stride, m_shown.data() + first * stride, stride * (end - first));
        if (m_bCube) {
            for (std::size_t y = first; y < end; ++y) {
                std::uint8_t* row = image + y * stride;
                const std::uint8_t* opaque = masked ? m_opaque.data() + y * stride : nullptr;
                // Rows that come in order are dithered; rows filled again (interlace) are mapped.
                if (static_cast<int>(y) == m_nDitheredRows && m_pDitherer) {
                    m_pDitherer->DitherRow(m_shown.data() + y * stride, m_colours, m_nTransparent, opaque,
                                           row, static_cast<int>(y) == height - 1);
                    ++m_nDitheredRows;
                } else {
                    web::image::MapRowToCube(std::span(row, static_cast<std::size_t>(width)), m_colours,
                                             opaque);
                }
            }
        }
        if (masked) {
            auto* bits = static_cast<std::uint8_t*>(m_pMaskBits);
            const std::size_t maskStride = static_cast<std::size_t>(MaskStride(width));
            // The loop below only sets bits, so a row that is filled again has to be cleared
            // first. Pixel 10 is bit 0x80 >> 2 = 0x20 of byte 1.
            std::memset(bits + first * maskStride, 0, maskStride * (end - first));
            for (std::size_t y = first; y < end; ++y)
                for (int x = 0; x < width; ++x)
                    if (!m_opaque[y * stride + static_cast<std::size_t>(x)])
                        bits[y * maskStride + static_cast<std::size_t>(x / 8)] |=
                            static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
        ::GdiFlush();
        m_nDirtyFirst = m_nDirtyEnd = 0;
    }
    return true;
}

int CGifViewer::Draw(HDC dc) {
    // This comes before the lock below because TakeEnd takes m_paintLock itself.
    TakeEnd();
    if (!dc || !m_pOwner || !m_pOwner->IsVisible()) return 0;
    std::lock_guard lock(m_paintLock);
    if (!m_bFromCache && !UpdateBitmaps()) return 0;
    if (!m_hImage) return 0;
    // Only the ready rows are painted, which leaves the page as it is below them.
    const int width = m_display.width, rows = m_nRowsReady;
    if (rows <= 0) return 0;
    // A cached picture has bitmaps but no m_shown, so it takes the ordinary path on such a printer
    // too.
    if (g_bPrinting && !m_shown.empty() && ::GetDeviceCaps(dc, BITSPIXEL) * ::GetDeviceCaps(dc, PLANES) == 1)
        return PrintMonochrome(dc);
    HDC memory = m_imageDC.Get();
    if (!memory) return 0;
    const int x = m_pOwner->m_x, y = m_pOwner->m_y;
    const int shownWidth = PrintScaled(width, g_nPrintScaleX), shownRows = PrintScaled(rows, g_nPrintScaleY);
    const auto copy = [&](HBITMAP bitmap, DWORD rop) {
        // The old bitmap is put back after each copy, because a bitmap still selected into a DC
        // cannot be deleted.
        HGDIOBJ old = ::SelectObject(memory, bitmap);
        if (g_bPrinting)
            ::StretchBlt(dc, x, y, shownWidth, shownRows, memory, 0, 0, width, rows, rop);
        else
            ::BitBlt(dc, x, y, width, rows, memory, 0, 0, rop);
        ::SelectObject(memory, old);
    };
    if (m_hMask) {
        const COLORREF oldBack = ::SetBkColor(dc, RGB(255, 255, 255));
        const COLORREF oldText = ::SetTextColor(dc, RGB(0, 0, 0));
        // The mask is white where the page shows and black where the picture is drawn. ANDing it
        // keeps the page or blackens it; ORing the image then fills the black part, and its own
        // black transparent pixels change nothing.
        copy(m_hMask, SRCAND);
        copy(m_hImage, SRCPAINT);
        ::SetBkColor(dc, oldBack);
        ::SetTextColor(dc, oldText);
    } else {
        copy(m_hImage, SRCCOPY);
    }
    return 1;
}

void CGifViewer::RealizePalette() {
    std::lock_guard lock(m_paintLock);
    if (m_hImage) m_imageDC.Realize();
}

// Draw calls this with m_paintLock held, since it reads m_shown, m_opaque and m_colours directly.
int CGifViewer::PrintMonochrome(HDC dc) {
    // A printer without greys gets the picture diffused to black and white at its print size.
    const web::image::ImageSize to{PrintScaled(m_display.width, g_nPrintScaleX),
                                   PrintScaled(m_display.height, g_nPrintScaleY)};
    // A reducing scale can round a small side down to 0, as for 1 pixel with a factor below
    // 0x10000.
    if (to.width < 1 || to.height < 1) return 0;
    const auto bits = web::image::ToMonochrome(m_shown, m_display, web::image::RowStride(m_display.width),
                                               m_colours, m_opaque.empty() ? nullptr : m_opaque.data(), to);
    if (bits.empty()) return 0;
    MaskBitmapInfo info{};
    info.header.biSize = sizeof info.header;
    info.header.biWidth = to.width;
    info.header.biHeight = -to.height;  // top-down
    info.header.biPlanes = 1;
    info.header.biBitCount = 1;
    info.header.biCompression = BI_RGB;
    info.header.biClrUsed = 2;
    info.colours[0] = RGBQUAD{0, 0, 0, 0};
    info.colours[1] = RGBQUAD{255, 255, 255, 0};
    ::StretchDIBits(dc, m_pOwner->m_x, m_pOwner->m_y, to.width, to.height, 0, 0, to.width, to.height,
                    bits.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, SRCCOPY);
    return 1;
}

void CGifViewer::AdvancePosition(int& x, int&) {
    std::lock_guard lock(m_paintLock);
    // A picture takes no room in the line until its size is known.
    if (m_bSizeKnown) x += PrintScaled(m_display.width, g_nPrintScaleX);
}

void CGifViewer::GetBoundingRect(RECT& rect) {
    const int x = m_pOwner ? m_pOwner->m_x : 0, y = m_pOwner ? m_pOwner->m_y : 0;
    std::lock_guard lock(m_paintLock);
    // Until the size is known the rectangle is empty and lies at the owner's position.
    rect = RECT{x, y, x, y};
    if (m_bSizeKnown) {
        rect.right = x + PrintScaled(m_display.width, g_nPrintScaleX);
        rect.bottom = y + PrintScaled(m_display.height, g_nPrintScaleY);
    }
}

int CGifViewer::IsSizeUnknown() {
    TakeEnd();
    std::lock_guard lock(m_paintLock);
    // An ended decode without a size also answers 0, so the layout does not wait for a failed
    // picture.
    return !m_bSizeKnown && !m_bEnded;
}

int CGifViewer::QueryDone() {
    // Asking is enough to settle a picture that has ended, even if it was never painted; one that
    // failed then gives 0.
    TakeEnd();
    return m_bDone;
}
