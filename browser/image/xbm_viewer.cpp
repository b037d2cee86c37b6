/*
 * Turns the text of an X bitmap into a Windows bitmap while it downloads, and draws it on the
 * page. When the constructor finds the URL in the image cache, the viewer is finished at once.
 * Otherwise OnData() parses the body, CreatePicture() makes the bitmap when the size turns up and
 * PaintPixels() refills it as pixels change. OnDataComplete() offers a finished bitmap to the
 * cache. m_bFromCache records who owns m_hBitmap, and End() tells the transfer once that the image
 * is over.
 */
#include "xbm_viewer.h"

#include <string_view>
#include <vector>

#include "image_cache.h"
#include "net/transfer.h"
#include "net/url.h"
#include "shell/web_view.h"

namespace {

int PrintScaled(int value, int factor) {
    // The factor is 16.16 fixed point: 100 with 98304 (1.5) gives 150. The product is taken in 64
    // bits because 40000 * 65536 already passes the int range.
    return g_bPrinting ? static_cast<int>((static_cast<long long>(value) * factor) >> 16) : value;
}

// A 1-bit picture with two colours: the button face for clear bits and black for set ones.
struct MonoBitmapInfo {
    BITMAPINFOHEADER header;
    // BITMAPINFO declares one colour entry, but a 1-bit image needs two right behind the header,
    // so this struct is passed in its place.
    RGBQUAD colours[2];
};

}  // namespace

CXbmViewer::CXbmViewer(CHttpTransfer* owner) : CContentViewer(owner) {
    if (!m_pOwner || !m_pOwner->GetUrl()) return;
    HBITMAP cached = g_imageCache.GetBitmap(*m_pOwner->GetUrl());
    BITMAP info{};
    if (!cached || !::GetObjectA(cached, sizeof info, &info)) {
        if (cached) g_imageCache.Release(*m_pOwner->GetUrl(), cached);
        return;
    }
    m_hBitmap = cached;
    m_bFromCache = true;
    m_bSizeKnown = true;
    m_nWidth = info.bmWidth;
    m_nHeight = info.bmHeight;
    End();
}

CXbmViewer::~CXbmViewer() {
    // A bitmap the cache holds is given back, not deleted; only one the viewer still owns is
    // deleted here.
    if (m_bFromCache) {
        if (m_pOwner && m_pOwner->GetUrl()) g_imageCache.Release(*m_pOwner->GetUrl(), m_hBitmap);
    } else if (m_hBitmap) {
        ::DeleteObject(m_hBitmap);
    }
}

void CXbmViewer::End() {
    if (m_bEnded) return;
    m_bEnded = true;
    m_bDone = 1;
    if (m_pOwner) {
        m_pOwner->CountOut();
        m_pOwner->SetStatus(TransferState::Done);
    }
    if (m_hViewWnd) ::InvalidateRect(m_hViewWnd, nullptr, FALSE);
}

void CXbmViewer::CreatePicture() {
    m_nWidth = m_parser.Width();
    m_nHeight = m_parser.Height();
    HDC screen = ::GetDC(m_hViewWnd);
    m_hBitmap = ::CreateCompatibleBitmap(screen, m_nWidth, m_nHeight);
    ::ReleaseDC(m_hViewWnd, screen);
    if (!m_hBitmap) {
        // No memory for it: the image stays empty, and the page need not wait for the rest.
        End();
        return;
    }
    // Set only once the bitmap exists, so after a failed creation the image takes no room although
    // m_nWidth is filled.
    m_bSizeKnown = true;
    if (m_hViewWnd) ::InvalidateRect(m_hViewWnd, nullptr, FALSE);
}

void CXbmViewer::PaintPixels() {
    if (!m_hBitmap) return;
    const int width = m_nWidth, height = m_nHeight;
    // DIB rows are padded to 4 bytes: a width of 33 gives 64 / 32 * 4 = 8.
    const std::size_t rowBytes = static_cast<std::size_t>((width + 31) / 32 * 4);
    std::vector<BYTE> bits(rowBytes * static_cast<std::size_t>(height));
    const auto& pixels = m_parser.Pixels();
    // The leftmost pixel is the highest bit: x = 10 sets 0x80 >> 2 = 0x20 in byte 1 of its row.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                       static_cast<std::size_t>(x)])
                bits[static_cast<std::size_t>(y) * rowBytes + static_cast<std::size_t>(x / 8)] |=
                    static_cast<BYTE>(0x80 >> (x % 8));
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    MonoBitmapInfo info{};
    info.header.biSize = sizeof info.header;
    info.header.biWidth = width;
    info.header.biHeight = -height;  // top-down
    info.header.biPlanes = 1;
    info.header.biBitCount = 1;
    info.header.biCompression = BI_RGB;
    info.colours[0] = RGBQUAD{GetBValue(face), GetGValue(face), GetRValue(face), 0};
    info.colours[1] = RGBQUAD{0, 0, 0, 0};
    HDC screen = ::GetDC(m_hViewWnd);
    ::SetDIBits(screen, m_hBitmap, 0, static_cast<UINT>(height), bits.data(),
                reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    ::ReleaseDC(m_hViewWnd, screen);
}

void CXbmViewer::OnData() {
    if (m_bFromCache || m_bEnded || !m_pOwner) return;
    const int offset = m_pOwner->BodyOffset();
    const int length = m_pOwner->Length();
    if (length < offset) return;
    const std::string_view text(m_pOwner->Buffer() + offset, static_cast<std::size_t>(length - offset));
    const auto step = m_parser.Parse(text);
    if (step.sizeBecameKnown) CreatePicture();
    // A new bitmap has undefined contents, so it is painted as soon as it exists, even if no pixel
    // has changed yet.
    if (step.sizeBecameKnown || step.pixelsChanged) PaintPixels();
    if (step.pixelsChanged && m_pOwner->IsVisible() && m_hViewWnd)
        ::InvalidateRect(m_hViewWnd, nullptr, FALSE);
    if (m_parser.Done()) End();
}

void CXbmViewer::OnDataComplete() {
    OnData();
    // Only a picture whose array ended is complete enough to be shown again from the cache.
    const bool finished = m_parser.Done() && m_parser.SizeKnown() && m_bSizeKnown;
    // When Add() succeeds the cache holds the bitmap, and the flag makes the destructor release it
    // instead of deleting it.
    if (!m_bFromCache && finished && m_hBitmap && m_pOwner && m_pOwner->GetUrl() &&
        g_imageCache.Add(*m_pOwner->GetUrl(), m_hBitmap, nullptr))
        m_bFromCache = true;
    End();
}

int CXbmViewer::Draw(HDC dc) {
    if (!m_bSizeKnown || !m_hBitmap || !dc || !m_pOwner || !m_pOwner->IsVisible()) return 0;
    HDC memory = ::CreateCompatibleDC(dc);
    if (!memory) return 0;
    // The old object goes back before the DC is deleted, since SetDIBits() needs a bitmap that is
    // selected into no DC.
    HGDIOBJ old = ::SelectObject(memory, m_hBitmap);
    const int x = m_pOwner->m_x, y = m_pOwner->m_y;
    if (g_bPrinting) {
        ::StretchBlt(dc, x, y, PrintScaled(m_nWidth, g_nPrintScaleX), PrintScaled(m_nHeight, g_nPrintScaleY),
                     memory, 0, 0, m_nWidth, m_nHeight, SRCCOPY);
    } else {
        ::BitBlt(dc, x, y, m_nWidth, m_nHeight, memory, 0, 0, SRCCOPY);
    }
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
    return 1;
}

void CXbmViewer::AdvancePosition(int& x, int&) {
    if (m_bSizeKnown) x += PrintScaled(m_nWidth, g_nPrintScaleX);
}

void CXbmViewer::GetBoundingRect(RECT& rect) {
    const int x = m_pOwner ? m_pOwner->m_x : 0, y = m_pOwner ? m_pOwner->m_y : 0;
    rect = RECT{x, y, x, y};
    if (m_bSizeKnown) {
        rect.right = x + PrintScaled(m_nWidth, g_nPrintScaleX);
        rect.bottom = y + PrintScaled(m_nHeight, g_nPrintScaleY);
    }
}

// An image that ended without a size no longer counts as unknown; it keeps an empty rectangle.
int CXbmViewer::IsSizeUnknown() {
    return !m_bEnded && !m_bSizeKnown;
}
