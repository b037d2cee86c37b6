// A status bar with a text pane, a progress pane and an animation pane.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/wnd.h"

// Animation modes of the animation pane.
enum class StatusAnimation { Still = 0, Running = 1, Secure = 2, Idle = 3 };

class CPXStatusBar : public CWnd {
public:
    CPXStatusBar();
    ~CPXStatusBar() override;

    bool Create(CWnd* parent, DWORD style, UINT id);
    // One pane per entry; the first stretches, the others keep their widths.
    bool SetIndicators(const UINT* ids, int count);
    void SetProgIndex(int pane) {
        m_nProgPane = pane;
        Layout();
    }
    void SetAVIIndex(int pane) {
        m_nAviPane = pane;
        Layout();
    }
    void SetText(const std::string& text);
    std::string GetText() const;
    void SetRange(int lower, int upper);
    void SetPos(int position);
    void SetAnimation(int mode, int argument);
    // The small icon drawn over the animation pane while it is still; 0 hides it.
    void SetAVIOverlayIcon(HICON icon);
    void ShowAVIOverlayIcon(int number);

private:
    LRESULT OnSize(WPARAM, LPARAM);
    LRESULT OnTimer(WPARAM, LPARAM);
    LRESULT OnSetText(WPARAM, LPARAM);
    void Layout();
    void PaintAnimation(HDC dc, const RECT& pane);

    class CAnimationPane;
    std::unique_ptr<CAnimationPane> m_pane;
    HWND m_progress = nullptr;
    std::vector<UINT> m_indicators;
    int m_nProgPane = -1;
    int m_nAviPane = -1;
    int m_nPos = 0;
    int m_nUpper = 0;
    int m_nAnimation = 0;
    int m_nFrame = 0;
    int m_nOverlay = 0;
    HICON m_hOverlay = nullptr;
    CBitmap m_strip;
    int m_nFrameCount = 1;
};
