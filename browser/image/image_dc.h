// The memory context an image viewer paints its bitmaps from. It is made once, lives as long as
// its viewer and has the view's colour-cube palette selected, so that on a display with a
// palette the bitmaps' colours map through the same cube as the page around them.
#pragma once

#include <windows.h>

#include "shell/web_view.h"

class CImageDC {
public:
    CImageDC() = default;
    ~CImageDC() {
        if (!m_dc) return;
        // The cube belongs to the view: put back the palette it displaced before the context goes.
        if (m_hOldPalette) ::SelectPalette(m_dc, m_hOldPalette, FALSE);
        ::DeleteDC(m_dc);
    }
    CImageDC(const CImageDC&) = delete;
    CImageDC& operator=(const CImageDC&) = delete;

    // The context, made on first use with the cube palette selected and realised; null when
    // no context can be made.
    HDC Get() {
        if (!m_dc) Realize();
        return m_dc;
    }

    // Selects the view's cube palette (not as background) and realises it. Returns the number
    // of entries mapped into the system palette, or GDI_ERROR when there is no context or no
    // palette to realise.
    UINT Realize() {
        if (!m_dc) m_dc = ::CreateCompatibleDC(nullptr);
        if (!m_dc || !g_hCubePalette) return GDI_ERROR;
        HPALETTE old = ::SelectPalette(m_dc, g_hCubePalette, FALSE);
        if (!old) return GDI_ERROR;
        if (!m_hOldPalette) m_hOldPalette = old;
        return ::RealizePalette(m_dc);
    }

private:
    HDC m_dc = nullptr;
    HPALETTE m_hOldPalette = nullptr;  // the context's own palette, until the cube took its place
};
