// Shows an inline GIF. The file is decoded on a worker thread of its own while its bytes arrive;
// the worker publishes the rows decoded so far and only invalidates the view, holding no lock,
// and the UI thread paints them. A picture shown at its natural size goes to the image cache
// when its decode ends normally, and a later viewer of the same URL shows it with no thread.
#pragma once

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "gif_decoder.h"
#include "image_dc.h"
#include "image_scale.h"
#include "render/content_viewer.h"

class CGifViewer final : public CContentViewer {
public:
    explicit CGifViewer(CHttpTransfer* owner);
    ~CGifViewer() override;

    void OnData() override;
    void OnDataComplete() override;
    int Draw(HDC dc) override;
    void RealizePalette() override;
    void AdvancePosition(int& x, int& y) override;
    void GetBoundingRect(RECT& rect) override;
    int IsSizeUnknown() override;
    int QueryDone() override;

private:
    class Worker;
    static DWORD WINAPI ThreadMain(void* self);
    void Decode();
    // On the UI thread: the decode's end is counted once, and a finished picture is cached.
    void TakeEnd();
    // Any thread, once the decode has ended: asks the view to take the end.
    void ReportEnd();
    // Under the paint lock: makes the bitmaps and copies the published rows into them.
    bool UpdateBitmaps();
    void InvalidateImage(bool erase);
    // Under the paint lock, while printing to a device of one bit per pixel.
    int PrintMonochrome(HDC dc);
    // Under the paint lock: display rows [first, end) changed and must move into the bitmaps.
    void MarkDirty(int first, int end);

    // Set on the UI thread before the worker starts.
    int m_nRequestedWidth = 0;
    int m_nRequestedHeight = 0;
    bool m_bCacheable = false;
    HANDLE m_hThread = nullptr;

    // The bytes so far, copied from the transfer, for the worker.
    std::mutex m_dataLock;
    std::condition_variable m_dataArrived;
    std::vector<std::uint8_t> m_data;
    bool m_bDataComplete = false;
    bool m_bAbort = false;

    // What the worker publishes, under the paint lock.
    std::mutex m_paintLock;
    bool m_bSizeKnown = false;
    bool m_bEnded = false;
    bool m_bFinished = false;
    int m_nDirtyFirst = 0;  // display rows to copy into the bitmaps, half open
    int m_nDirtyEnd = 0;
    web::image::ImageSize m_display;
    int m_nRowsReady = 0;  // display rows that hold decoded pixels
    int m_nTransparent = -1;
    web::image::ColourTable m_colours{};
    std::vector<std::uint8_t> m_shown;   // display size, stride RowStride(width)
    std::vector<std::uint8_t> m_opaque;  // likewise, 1 = drawn

    // UI thread only.
    CImageDC m_imageDC;  // the bitmaps are selected into it only while they are painted
    HBITMAP m_hImage = nullptr;
    HBITMAP m_hMask = nullptr;
    void* m_pImageBits = nullptr;
    void* m_pMaskBits = nullptr;
    bool m_bFromCache = false;
    bool m_bCounted = false;
    bool m_bCube = false;  // the display has a palette: rows are reduced to the colour cube
    std::unique_ptr<web::image::CubeDitherer> m_pDitherer;
    int m_nDitheredRows = 0;
};
