// Shows an inline X bitmap: the text is parsed on the UI thread as it arrives, the picture is
// drawn as soon as its size is known, and the finished bitmap goes to the image cache.
#pragma once

#include <windows.h>

#include "render/content_viewer.h"
#include "xbm_parser.h"

class CXbmViewer final : public CContentViewer {
public:
    explicit CXbmViewer(CHttpTransfer* owner);
    ~CXbmViewer() override;

    void OnData() override;
    void OnDataComplete() override;
    int Draw(HDC dc) override;
    void AdvancePosition(int& x, int& y) override;
    void GetBoundingRect(RECT& rect) override;
    int IsSizeUnknown() override;

private:
    void CreatePicture();
    void PaintPixels();
    // The parse is over, ended or not: the page stops waiting for this image, once.
    void End();

    web::image::XbmParser m_parser;
    bool m_bSizeKnown = false;
    bool m_bEnded = false;
    int m_nWidth = -1;
    int m_nHeight = -1;
    HBITMAP m_hBitmap = nullptr;
    bool m_bFromCache = false;
};
