/*
 * Decodes a picture through the imaging library on a worker thread while its bytes arrive, and
 * lets the view paint the rows done so far. CImageLibViewer passes the transfer's body to its
 * CImageLibLoader; the worker, in Load, calls the library, which reads those bytes back through
 * the file callbacks and hands over rows that TakeRows puts into a bitmap. m_dataLock guards the
 * bytes and the abort flag, m_paintLock the size, the bitmap and the outcome. Start comes once,
 * after construction, and Stop must end the worker before the loader goes; TakeEnd then reports
 * the end to the transfer.
 */
#include "image_lib_viewer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>

#include "handles.h"
#include "net/transfer.h"
#include "shell/web_view.h"

namespace {

// A thread per image: a small stack keeps hundreds of them inside the address space.
constexpr SIZE_T kLoaderStack = 64 * 1024;
constexpr int kMaxLibraryBits = 8;
constexpr int kSeekSet = 0, kSeekCurrent = 1, kSeekEnd = 2;

// Only one picture at a time goes through the imaging library.
CMutexHandle g_imagingMutex;

// The loaders that the library's file callbacks may name, by token: a name that is not a live
// loader's finds nothing.
std::mutex g_loadersLock;
std::map<std::intptr_t, CImageLibLoader*> g_loaders;
// Tokens start at 1, so the 0 that OpenFile returns on failure never names a loader.
std::intptr_t g_nextToken = 1;

// The print factor is 16.16 fixed point: 100 pixels at 98304 (1.5) give 150. The product is taken
// in 64 bits so that it cannot overflow before the shift.
int PrintScaled(int value, int factor) {
    return g_bPrinting ? static_cast<int>((static_cast<long long>(value) * factor) >> 16) : value;
}

// BITMAPINFO declares room for one colour only; this has the same layout with the 256 that an
// 8-bit picture needs.
struct ColourBitmapInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
};

}  // namespace

// The abort event is manual-reset: once Stop sets it, it stays set, even if the worker begins to
// wait only later.
CImageLibLoader::CImageLibLoader(CHttpTransfer* owner, HWND view)
    : m_pOwner(owner), m_hViewWnd(view), m_hAbort(::CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    if (m_pOwner) {
        // Negative sizes count as absent.
        m_nRequestedWidth = std::max(m_pOwner->m_nWidth, 0);
        m_nRequestedHeight = std::max(m_pOwner->m_nHeight, 0);
        m_bBackground = m_pOwner->IsBackground();
    }
    std::lock_guard lock(g_loadersLock);
    m_token = g_nextToken++;
    g_loaders[m_token] = this;
}

CImageLibLoader::~CImageLibLoader() {
    // The worker uses the token, the bitmap and the event, so it must have ended before any of
    // them goes.
    Stop();
    {
        std::lock_guard lock(g_loadersLock);
        g_loaders.erase(m_token);
    }
    if (m_hBitmap) ::DeleteObject(m_hBitmap);
    if (m_hAbort) ::CloseHandle(m_hAbort);
}

void CImageLibLoader::Start(COLORREF background) {
    m_background = background;
    try {
        m_work = std::make_unique<Work>();
    } catch (const std::bad_alloc&) {
    }
    // Run waits on the abort event, so without one no thread is started.
    if (m_work && m_hAbort)
        m_hThread = ::CreateThread(nullptr, kLoaderStack, &CImageLibLoader::ThreadMain, this,
                                   STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!m_hThread) {
        // The picture stays empty; the page goes on.
        std::lock_guard lock(m_paintLock);
        // With no worker to report an end, it is set here; otherwise the viewer would report an
        // unknown size and never count the picture out.
        m_bEnded = true;
    }
}

// Two signals are needed because the worker can block in two places: the condition variable in
// WaitForBytes, which looks at m_bAbort, and the wait for the library in Run, which looks at the
// event. A second call finds no thread and does no harm, so both the viewer's and the loader's
// destructor may call it.
void CImageLibLoader::Stop() {
    {
        std::lock_guard lock(m_dataLock);
        m_bAbort = true;
    }
    m_dataArrived.notify_all();
    if (m_hAbort) ::SetEvent(m_hAbort);
    if (m_hThread) {
        ::WaitForSingleObject(m_hThread, INFINITE);
        ::CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
}

// The data pointer is the start of the whole body, not of a new piece, and length is the total so
// far. With 1000 bytes held and a length of 1500, the last 500 are appended; a length that is not
// larger adds nothing.
void CImageLibLoader::SetAvailable(const char* data, std::size_t length) {
    {
        std::lock_guard lock(m_dataLock);
        if (length > m_data.size()) {
            try {
                m_data.insert(m_data.end(), data + m_data.size(), data + length);
            } catch (const std::bad_alloc&) {
                // What cannot be held ends the data here.
                m_bDataComplete = true;
            }
        }
    }
    m_dataArrived.notify_all();
}

void CImageLibLoader::SetComplete() {
    {
        std::lock_guard lock(m_dataLock);
        m_bDataComplete = true;
    }
    m_dataArrived.notify_all();
}

bool CImageLibLoader::Aborted() {
    std::lock_guard lock(m_dataLock);
    return m_bAbort;
}

bool CImageLibLoader::SizeKnown() {
    std::lock_guard lock(m_paintLock);
    return m_bSizeKnown;
}

bool CImageLibLoader::Ended() {
    std::lock_guard lock(m_paintLock);
    return m_bEnded;
}

bool CImageLibLoader::Finished() {
    std::lock_guard lock(m_paintLock);
    return m_bFinished;
}

// Gives an empty size until the real one is known, so callers can lay out with it at any time.
web::image::ImageSize CImageLibLoader::DisplaySize() {
    std::lock_guard lock(m_paintLock);
    return m_bSizeKnown ? m_display : web::image::ImageSize{};
}

DWORD WINAPI CImageLibLoader::ThreadMain(void* self) {
    auto* loader = static_cast<CImageLibLoader*>(self);
    // An exception that left the thread function would end the program, so each one stops here and
    // counts as a decode that ended without finishing.
    try {
        loader->Run();
    } catch (...) {
    }
    {
        std::lock_guard lock(loader->m_paintLock);
        loader->m_bEnded = true;
    }
    // The message is posted, not sent: the view's thread may be inside Stop waiting for this one,
    // and a send would then leave both waiting. The repaint that follows leads to Draw, where the
    // viewer takes the end.
    if (loader->m_hViewWnd) ::PostMessageA(loader->m_hViewWnd, RefreshStatusBarMessage(), 0, 0);
    // Whatever the outcome, the page stops waiting for this picture.
    loader->InvalidateView(loader->m_bBackground);
    return 0;
}

void CImageLibLoader::Run() {
    // Waiting for the library also gives way to the abort: a page that goes while another
    // picture holds the library (and waits for its data) must not wait for that one.
    const HANDLE waits[] = {m_hAbort, g_imagingMutex.Get()};
    const DWORD got = ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    // Index 1 is the mutex. An abandoned mutex, whose last owner's thread ended without releasing
    // it, still passes to this thread, so it counts as got. If both objects are signalled, the
    // lower index wins and the abort is obeyed.
    if (got != WAIT_OBJECT_0 + 1 && got != WAIT_ABANDONED_0 + 1) return;
    CHandleLock hold(&g_imagingMutex);
    if (!Aborted()) Load();
}

// Runs in two steps: the file's header gives the size, which is published for the layout, and then
// the library decodes into RowsArrived. Returns 1 only for a complete load that was not aborted;
// otherwise m_bFinished stays false.
int CImageLibLoader::Load() {
    // The library knows files by name, so the token in decimal serves as one; OpenFile turns it
    // back into the loader.
    std::snprintf(m_work->name, sizeof m_work->name, "%lld", static_cast<long long>(m_token));
    ImgSetFileIo(&OpenFile, &ReadFile, &WriteFile, &SeekFile, &CloseFile);
    ImgPrepareInfo(&m_work->info);
    if (ImgGetFileInfo(m_work->name, &m_work->info) != kImgSuccess) return 0;
    const web::image::ImageSize natural{m_work->info.width, m_work->info.height};
    // Sizes outside 1 to kImgMaxSide are refused before anything is computed from them. The size
    // then stays unknown, and the end set in ThreadMain lets the layout go on.
    if (natural.width < 1 || natural.width > kImgMaxSide || natural.height < 1 ||
        natural.height > kImgMaxSide)
        return 0;

    int screenBits = kMaxLibraryBits;
    if (HDC screen = ::GetDC(m_hViewWnd)) {
        screenBits =
            std::max(::GetDeviceCaps(screen, BITSPIXEL) * ::GetDeviceCaps(screen, PLANES), kMaxLibraryBits);
        ::ReleaseDC(m_hViewWnd, screen);
    }
    // The screen's depth was raised to at least 8 above, so this is the file's depth capped at 8:
    // a 24-bit picture is loaded at 8 bits, a 4-bit one stays at 4.
    const int bits = std::min({m_work->info.bitsPerPixel, screenBits, kMaxLibraryBits});
    ImgInitBitmap(&m_work->bitmap, natural.width, natural.height, bits);
    const auto display = web::image::DisplaySize(natural, m_nRequestedWidth, m_nRequestedHeight);
    // Only the worker uses this flag, so it needs no lock.
    m_bScaled = !(display == natural);
    {
        std::lock_guard lock(m_paintLock);
        m_natural = natural;
        m_display = display;
        m_bSizeKnown = true;
    }
    // The layout may go on past this picture now.
    InvalidateView(false);
    if (Aborted()) return 0;
    const int result = ImgLoadFile(m_work->name, &m_work->bitmap, bits, 0, 3, &RowsArrived, this);
    const bool aborted = Aborted();
    InvalidateView(m_bBackground);
    // The outcome is set under the paint lock, so Draw sees either the partial picture or the
    // final state.
    std::lock_guard lock(m_paintLock);
    if (result != kImgSuccess) {
        // A load that failed paints nothing; its place on the page stays.
        m_bPaintable = false;
        return 0;
    }
    if (aborted) return 0;
    m_bFinished = true;
    return 1;
}

// Also returns true when the data is complete but shorter than asked; the caller must then take
// what there is. False means abort only.
bool CImageLibLoader::WaitForBytes(std::size_t count) {
    std::unique_lock lock(m_dataLock);
    m_dataArrived.wait(lock, [&] { return m_bAbort || m_bDataComplete || m_data.size() >= count; });
    return !m_bAbort;
}

// Blocks until the whole request can be met, or the data ends. At position 900 a request for 200
// waits for 1100 bytes; if the data ends at 1000, it returns 100, and the next read returns 0. An
// abort also reads as the end of the file.
int CImageLibLoader::Read(void* buffer, int count) {
    if (count <= 0) return 0;
    if (!WaitForBytes(m_position + std::size_t(count))) return 0;
    // The lock was dropped after the wait, but m_data only grows, so the bytes waited for are
    // still there.
    std::lock_guard lock(m_dataLock);
    if (m_position >= m_data.size()) return 0;
    const std::size_t n = std::min(std::size_t(count), m_data.size() - m_position);
    std::memcpy(buffer, m_data.data() + m_position, n);
    m_position += n;
    return static_cast<int>(n);
}

CImageLibLoader* CImageLibLoader::FromFile(std::intptr_t file) {
    std::lock_guard lock(g_loadersLock);
    const auto found = g_loaders.find(file);
    return found == g_loaders.end() ? nullptr : found->second;
}

// The whole name must be a number: an empty one or one with trailing characters is refused, as is
// a token that no live loader has.
std::intptr_t WINAPI CImageLibLoader::OpenFile(const char* name) {
    if (!name) return 0;
    char* end = nullptr;
    const long long token = std::strtoll(name, &end, 10);
    if (end == name || *end) return 0;
    CImageLibLoader* loader = FromFile(static_cast<std::intptr_t>(token));
    if (!loader) return 0;
    // Each open starts again at the first byte; m_data keeps everything, so a second pass needs no
    // new transfer.
    loader->m_position = 0;
    return loader->m_token;
}

int WINAPI CImageLibLoader::ReadFile(std::intptr_t file, void* buffer, int count) {
    CImageLibLoader* loader = FromFile(file);
    return loader && buffer ? loader->Read(buffer, count) : 0;
}

int WINAPI CImageLibLoader::WriteFile(std::intptr_t, const void*, int) {
    return 1;
}

long WINAPI CImageLibLoader::SeekFile(std::intptr_t file, long offset, int origin) {
    CImageLibLoader* loader = FromFile(file);
    if (!loader) return 0;
    long long position = static_cast<long long>(loader->m_position);
    switch (origin) {
        case kSeekSet: position = offset; break;
        case kSeekCurrent: position += offset; break;
        // The length is not known while the data streams in.
        case kSeekEnd: position = 0; break;
        default: break;
    }
    // A seek before the start stops at 0: from position 100, an offset of -300 gives 0, not -200.
    // A seek past the data held is allowed, and the next read waits for the bytes or finds the
    // end.
    loader->m_position = static_cast<std::size_t>(std::max(position, 0LL));
    return static_cast<long>(loader->m_position);
}

int WINAPI CImageLibLoader::CloseFile(std::intptr_t) {
    return 0;
}

// Returns 0 on an abort, on rows that TakeRows refuses and on an exception, which must not pass
// through the library's frames; otherwise 1. The abort is checked again afterwards, as it may have
// come while the rows were copied.
int WINAPI CImageLibLoader::RowsArrived(ImgBitmap* bitmap, const std::uint8_t* rows, int count, void* user) {
    auto* loader = static_cast<CImageLibLoader*>(user);
    if (!loader || !bitmap || loader->Aborted()) return 0;
    try {
        if (!loader->TakeRows(*bitmap, rows, count)) return 0;
    } catch (...) {
        return 0;
    }
    return loader->Aborted() ? 0 : 1;
}

// Called for the first batch of rows, when the library's bitmap has its palette; the colours are
// copied once, here.
bool CImageLibLoader::MakeBitmap(const ImgBitmap& bitmap) {
    // A scaled picture is widened to a byte per pixel; one at its own size keeps its depth.
    const int bits = m_bScaled ? 8 : bitmap.bitsPerPixel;
    if (bits != 1 && bits != 4 && bits != 8) return false;
    // Unscaled rows are copied whole, so the library's line must be exactly as long as the
    // bitmap's. Lines are padded to 32 bits: 10 pixels at 4 bits are 40 bits, which makes 8 bytes.
    if (!m_bScaled && bitmap.bytesPerLine !=
                          static_cast<int>((static_cast<long long>(m_display.width) * bits + 31) / 32 * 4))
        return false;
    ColourBitmapInfo info{};
    info.header.biSize = sizeof info.header;
    info.header.biWidth = m_display.width;
    info.header.biHeight = -m_display.height;  // top-down
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<WORD>(bits);
    info.header.biCompression = BI_RGB;
    info.header.biClrUsed = 1u << bits;
    for (int i = 0; i < (1 << bits); ++i) {
        const ImgColour& c = bitmap.palette[i];
        info.colours[i] = RGBQUAD{c.blue, c.green, c.red, 0};
    }
    void* pixels = nullptr;
    HBITMAP made = ::CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &pixels,
                                      nullptr, 0);
    if (!made) return false;
    // Holds one source row at a byte per pixel, the form ScaleRow reads.
    m_expanded.assign(static_cast<std::size_t>(std::max(bitmap.width, 0)), 0);
    // The handle, the bits and the stride appear together under the lock, so Draw never meets a
    // half-made bitmap.
    std::lock_guard lock(m_paintLock);
    m_hBitmap = made;
    m_pBits = static_cast<std::uint8_t*>(pixels);
    m_nBitmapStride = static_cast<int>((static_cast<long long>(m_display.width) * bits + 31) / 32 * 4);
    m_bPaintable = true;
    return true;
}

bool CImageLibLoader::TakeRows(const ImgBitmap& bitmap, const std::uint8_t* rows, int count) {
    if (!rows || count <= 0) return true;
    // The buffers and the scaling were laid out for the size found in Load, so rows of another
    // size are refused.
    if (bitmap.width != m_natural.width || bitmap.height != m_natural.height || bitmap.bytesPerLine <= 0)
        return false;
    if (!m_hBitmap && !MakeBitmap(bitmap)) return false;
    const std::size_t line = static_cast<std::size_t>(bitmap.bytesPerLine);
    // The batch holds source rows from first up to, but not including, the new m_nSourceRows.
    const int first = m_nSourceRows;
    m_nSourceRows += count;
    // Held while pixels are written, so that a paint sees whole rows only.
    std::lock_guard lock(m_paintLock);
    if (!m_bScaled) {
        // Surplus rows are dropped: with 96 of 100 rows written, a batch of 8 gives only 4.
        const int take = std::min(count, m_display.height - m_nRowsWritten);
        for (int i = 0; i < take; ++i)
            std::memcpy(m_pBits + static_cast<std::size_t>(m_nRowsWritten + i) *
                                      static_cast<std::size_t>(m_nBitmapStride),
                        rows + static_cast<std::size_t>(i) * line, static_cast<std::size_t>(m_nBitmapStride));
        m_nRowsWritten += std::max(take, 0);
    } else {
        // Each display row takes its source row once that row has arrived.
        while (m_nRowsWritten < m_display.height) {
            const int source = web::image::SourceRowOf(m_nRowsWritten, m_natural, m_display);
            // The source row is still to come; the next batch resumes at this same display row.
            if (source >= m_nSourceRows) break;
            if (source < first) {
                ++m_nRowsWritten;  // cannot happen while rows come in order
                continue;
            }
            // With first at 40, source row 43 starts three lines into the batch.
            const std::span<const std::uint8_t> in(rows + static_cast<std::size_t>(source - first) * line,
                                                   line);
            if (!web::image::ExpandRow(in, bitmap.bitsPerPixel, m_natural.width, m_expanded.data()))
                return false;
            web::image::ScaleRow(m_expanded.data(), m_natural.width,
                                 m_pBits + static_cast<std::size_t>(m_nRowsWritten) *
                                               static_cast<std::size_t>(m_nBitmapStride),
                                 m_display.width, m_nBitmapStride);
            ++m_nRowsWritten;
        }
    }
    ::GdiFlush();
    // The view paints the rows written so far at its next repaint.
    if (m_hViewWnd) ::InvalidateRect(m_hViewWnd, nullptr, FALSE);
    return true;
}

void CImageLibLoader::InvalidateView(bool erase) {
    if (m_hViewWnd) ::InvalidateRect(m_hViewWnd, nullptr, erase ? TRUE : FALSE);
}

int CImageLibLoader::Draw(HDC dc, int x, int y) {
    std::lock_guard lock(m_paintLock);
    // A load that failed has cleared m_bPaintable, so it shows nothing even though rows were
    // written.
    if (!m_bPaintable || !m_hBitmap || m_nRowsWritten <= 0) return 0;
    HDC memory = m_imageDC.Get();
    if (!memory) return 0;
    HGDIOBJ old = ::SelectObject(memory, m_hBitmap);
    // Only the rows written so far are painted; those below them still hold no decoded pixels.
    const int width = m_display.width, rows = m_nRowsWritten;
    if (g_bPrinting)
        ::StretchBlt(dc, x, y, PrintScaled(width, g_nPrintScaleX), PrintScaled(rows, g_nPrintScaleY), memory,
                     0, 0, width, rows, SRCCOPY);
    else
        ::BitBlt(dc, x, y, width, rows, memory, 0, 0, SRCCOPY);
    ::SelectObject(memory, old);
    return 1;
}

void CImageLibLoader::RealizePalette() {
    std::lock_guard lock(m_paintLock);
    if (m_bPaintable && m_hBitmap) m_imageDC.Realize();
}

// The loader takes the window handle from the base class, which is built first.
CImageLibViewer::CImageLibViewer(CHttpTransfer* owner) : CContentViewer(owner), m_loader(owner, m_hViewWnd) {
    m_loader.Start(owner ? owner->GetBackgroundColor() : 0);
}

CImageLibViewer::~CImageLibViewer() {
    if (m_pOwner) m_pOwner->SetVisible(false);
    // The worker is stopped first, while everything it uses is still there.
    m_loader.Stop();
}

void CImageLibViewer::OnData() {
    if (!m_pOwner) return;
    const int offset = m_pOwner->BodyOffset(), length = m_pOwner->Length();
    // The loader is given the body from its first byte each time and picks out what is new.
    if (length > offset)
        m_loader.SetAvailable(m_pOwner->Buffer() + offset, static_cast<std::size_t>(length - offset));
}

void CImageLibViewer::OnDataComplete() {
    // The last bytes go in before the end is marked; the other way round, the worker could take
    // the data as ended without them.
    OnData();
    m_loader.SetComplete();
}

// Counts the picture out once, whether it loaded or failed, since the transfer is finished with
// either way; only m_bDone tells the two apart. Draw, IsSizeUnknown and QueryDone all call it, so
// whichever runs first after the end does the work.
void CImageLibViewer::TakeEnd() {
    if (m_bCounted || !m_loader.Ended()) return;
    m_bCounted = true;
    m_bDone = m_loader.Finished() ? 1 : 0;
    if (m_pOwner) {
        m_pOwner->CountOut();
        m_pOwner->SetStatus(TransferState::Done);
    }
}

void CImageLibViewer::RealizePalette() {
    m_loader.RealizePalette();
}

int CImageLibViewer::Draw(HDC dc) {
    // Comes before the visibility test, so a picture that is not shown is still counted out.
    TakeEnd();
    if (!dc || !m_pOwner || !m_pOwner->IsVisible()) return 0;
    return m_loader.Draw(dc, m_pOwner->m_x, m_pOwner->m_y);
}

void CImageLibViewer::AdvancePosition(int& x, int&) {
    // Adds nothing while the size is unknown.
    x += PrintScaled(m_loader.DisplaySize().width, g_nPrintScaleX);
}

void CImageLibViewer::GetBoundingRect(RECT& rect) {
    const int x = m_pOwner ? m_pOwner->m_x : 0, y = m_pOwner ? m_pOwner->m_y : 0;
    const auto size = m_loader.DisplaySize();
    // Until the size is known this is an empty rectangle at the picture's position. When printing,
    // only the size is scaled here; the position is used as it stands.
    rect =
        RECT{x, y, x + PrintScaled(size.width, g_nPrintScaleX), y + PrintScaled(size.height, g_nPrintScaleY)};
}

int CImageLibViewer::IsSizeUnknown() {
    TakeEnd();
    // A picture that ended without a size no longer counts as unknown; it takes up no room, and
    // the layout need not wait for it.
    return !m_loader.SizeKnown() && !m_loader.Ended();
}

int CImageLibViewer::QueryDone() {
    TakeEnd();
    return m_bDone;
}
