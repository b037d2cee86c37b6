// Draws a bitmap leaving out one colour, through monochrome masks.
#include <windows.h>

#include "lkmutili.h"

namespace {

class MemoryDC {
public:
    explicit MemoryDC(HDC compatible) : m_dc(CreateCompatibleDC(compatible)) {}
    ~MemoryDC() {
        if (m_previous) SelectObject(m_dc, m_previous);
        if (m_dc) DeleteDC(m_dc);
    }
    MemoryDC(const MemoryDC&) = delete;
    MemoryDC& operator=(const MemoryDC&) = delete;
    HDC Get() const { return m_dc; }
    void Select(HGDIOBJ object) {
        HGDIOBJ previous = SelectObject(m_dc, object);
        if (!m_previous) m_previous = previous;
    }

private:
    HDC m_dc;
    HGDIOBJ m_previous = nullptr;
};

class Bitmap {
public:
    explicit Bitmap(HBITMAP bitmap) : m_bitmap(bitmap) {}
    ~Bitmap() {
        if (m_bitmap) DeleteObject(m_bitmap);
    }
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    HBITMAP Get() const { return m_bitmap; }

private:
    HBITMAP m_bitmap;
};

constexpr COLORREF kCornerKey = static_cast<COLORREF>(-1);

}  // namespace

extern "C" void __stdcall duDrawTransparentBitmap(HDC dest, HBITMAP bitmap, int x, int y, COLORREF key,
                                                  BOOL merge) {
    if (!bitmap) return;
    // Contexts are declared before the bitmaps they hold, so the bitmaps are deselected first.
    MemoryDC source(dest), mask(dest), inverse(dest), work(dest), save(dest);
    source.Select(bitmap);
    SetMapMode(source.Get(), GetMapMode(dest));
    BITMAP info{};
    GetObjectA(bitmap, sizeof info, &info);
    POINT size{info.bmWidth, info.bmHeight};
    DPtoLP(source.Get(), &size, 1);
    const int w = size.x, h = size.y;

    Bitmap maskBits(CreateBitmap(w, h, 1, 1, nullptr));
    Bitmap inverseBits(CreateBitmap(w, h, 1, 1, nullptr));
    Bitmap workBits(CreateCompatibleBitmap(dest, w, h));
    Bitmap saveBits(CreateCompatibleBitmap(dest, w, h));
    if (!maskBits.Get() || !inverseBits.Get() || !workBits.Get() || !saveBits.Get()) return;
    mask.Select(maskBits.Get());
    inverse.Select(inverseBits.Get());
    work.Select(workBits.Get());
    save.Select(saveBits.Get());
    SetMapMode(mask.Get(), GetMapMode(dest));
    SetMapMode(inverse.Get(), GetMapMode(dest));
    SetMapMode(work.Get(), GetMapMode(dest));
    SetMapMode(save.Get(), GetMapMode(dest));

    BitBlt(save.Get(), 0, 0, w, h, source.Get(), 0, 0, SRCCOPY);
    if (key == kCornerKey) key = GetPixel(source.Get(), 0, 0);
    const COLORREF background = SetBkColor(source.Get(), key);
    BitBlt(mask.Get(), 0, 0, w, h, source.Get(), 0, 0, SRCCOPY);
    SetBkColor(source.Get(), background);
    BitBlt(inverse.Get(), 0, 0, w, h, mask.Get(), 0, 0, NOTSRCCOPY);
    BitBlt(work.Get(), 0, 0, w, h, dest, x, y, SRCCOPY);
    BitBlt(work.Get(), 0, 0, w, h, mask.Get(), 0, 0, SRCAND);
    BitBlt(source.Get(), 0, 0, w, h, inverse.Get(), 0, 0, SRCAND);
    BitBlt(work.Get(), 0, 0, w, h, source.Get(), 0, 0, merge ? MERGEPAINT : SRCPAINT);
    BitBlt(dest, x, y, w, h, work.Get(), 0, 0, SRCCOPY);
    BitBlt(source.Get(), 0, 0, w, h, save.Get(), 0, 0, SRCCOPY);
}
