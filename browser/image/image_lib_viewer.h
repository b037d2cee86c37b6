// Shows an inline picture of a kind that the imaging library decodes (JPEG, TIFF and the rest).
// A loader thread per picture runs the library's load and feeds it the transfer's bytes as they
// arrive through the library's file callbacks; one program-wide mutex lets a single picture at a
// time through the library. Decoded rows go straight into a bitmap of display size, scaled when
// the page asked for another size, and the viewer paints the rows written so far.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "image_dc.h"
#include "image_scale.h"
#include "imglib.h"
#include "render/content_viewer.h"

class CImageLibLoader {
public:
    CImageLibLoader(CHttpTransfer* owner, HWND view);
    ~CImageLibLoader();
    CImageLibLoader(const CImageLibLoader&) = delete;
    CImageLibLoader& operator=(const CImageLibLoader&) = delete;

    void Start(COLORREF background);
    // Wakes the thread with the abort and waits for it to end.
    void Stop();

    // UI thread: the transfer's bytes so far, and their end.
    void SetAvailable(const char* data, std::size_t length);
    void SetComplete();

    // What the viewer asks, under the paint lock.
    bool SizeKnown();
    bool Ended();
    bool Finished();
    web::image::ImageSize DisplaySize();
    int Draw(HDC dc, int x, int y);
    // Realises the view's palette in the bitmap's context once the bitmap exists.
    void RealizePalette();

private:
    struct Work {
        char name[kImgNameLength] = {};
        ImgFileInfo info{};
        ImgBitmap bitmap{};
    };

    static DWORD WINAPI ThreadMain(void* self);
    void Run();
    int Load();
    // Blocks until `position + count` bytes are there or the data is complete; false on abort.
    bool WaitForBytes(std::size_t count);
    int Read(void* buffer, int count);
    bool TakeRows(const ImgBitmap& bitmap, const std::uint8_t* rows, int count);
    bool MakeBitmap(const ImgBitmap& bitmap);
    void InvalidateView(bool erase);
    bool Aborted();

    static std::intptr_t WINAPI OpenFile(const char* name);
    static int WINAPI ReadFile(std::intptr_t file, void* buffer, int count);
    static int WINAPI WriteFile(std::intptr_t file, const void* buffer, int count);
    static long WINAPI SeekFile(std::intptr_t file, long offset, int origin);
    static int WINAPI CloseFile(std::intptr_t file);
    static int WINAPI RowsArrived(ImgBitmap* bitmap, const std::uint8_t* rows, int count, void* user);
    static CImageLibLoader* FromFile(std::intptr_t file);

    CHttpTransfer* m_pOwner;
    HWND m_hViewWnd;
    HANDLE m_hThread = nullptr;
    HANDLE m_hAbort = nullptr;  // manual reset; the thread waits for it or the imaging mutex
    bool m_bBackground = false;
    COLORREF m_background = 0;
    int m_nRequestedWidth = 0;
    int m_nRequestedHeight = 0;
    std::intptr_t m_token = 0;  // what the library's file callbacks know this loader by
    std::unique_ptr<Work> m_work;

    // The bytes so far, copied from the transfer.
    std::mutex m_dataLock;
    std::condition_variable m_dataArrived;
    std::vector<std::uint8_t> m_data;
    bool m_bDataComplete = false;
    bool m_bAbort = false;
    std::size_t m_position = 0;  // the callbacks' file position; loader thread only

    // Shared with the UI thread under the paint lock.
    std::mutex m_paintLock;
    bool m_bSizeKnown = false;
    bool m_bPaintable = false;
    bool m_bEnded = false;
    bool m_bFinished = false;
    web::image::ImageSize m_natural;
    web::image::ImageSize m_display;
    CImageDC m_imageDC;  // the bitmap is selected into it only while it is painted
    HBITMAP m_hBitmap = nullptr;
    std::uint8_t* m_pBits = nullptr;
    int m_nBitmapStride = 0;
    int m_nRowsWritten = 0;

    // Loader thread only.
    bool m_bScaled = false;
    int m_nSourceRows = 0;  // source rows delivered so far
    std::vector<std::uint8_t> m_expanded;
};

class CImageLibViewer final : public CContentViewer {
public:
    explicit CImageLibViewer(CHttpTransfer* owner);
    ~CImageLibViewer() override;

    void OnData() override;
    void OnDataComplete() override;
    int Draw(HDC dc) override;
    void RealizePalette() override;
    void AdvancePosition(int& x, int& y) override;
    void GetBoundingRect(RECT& rect) override;
    int IsSizeUnknown() override;
    int QueryDone() override;

private:
    // On the UI thread: the load's end is counted once.
    void TakeEnd();

    CImageLibLoader m_loader;
    bool m_bCounted = false;
};
