// The browser's top-level frames: status bar, tool bars, the saved "Position", status prompts,
// tool tips, transfer notices from embedded pages and the hole-punching mode.
#pragma once

#include <windows.h>

#include <string>

#include "framework/docview.h"
#include "status_bar/status_bar.h"
#include "toolbars/tool_bar_array.h"

class CBaseFrame : public CFrameWnd {
public:
    CBaseFrame();
    ~CBaseFrame() override;

    bool PreCreateWindow(CREATESTRUCTA& cs) override;
    void GetMessageString(UINT id, std::string& text) const override;

    int AddToolBar(const UINT* ids, int count, const std::string& name, UINT dockBarId, const RECT* rect);
    int AddAniBar(const UINT* frames, int count, const std::string& name, UINT dockBarId, const RECT* rect);
    int AddComboBar(const std::string& label, const std::string& name, int width, UINT dockBarId,
                    const RECT* rect);

    CPXStatusBar& StatusBar() { return m_statusBar; }
    CToolBarArray& ToolBars() { return m_toolBars; }
    // Punches one hole; true when it was added.
    bool PunchHole();
    void ApplyHoles();

protected:
    LRESULT OnCreate(WPARAM, LPARAM);
    LRESULT OnDestroy(WPARAM, LPARAM);
    LRESULT OnClose(WPARAM, LPARAM);
    LRESULT OnSize(WPARAM, LPARAM);
    LRESULT OnTimer(WPARAM, LPARAM);
    LRESULT OnTransferNotice(WPARAM, LPARAM);
    bool GetToolTipText(UINT id, std::string& text) const override;

    CPXStatusBar m_statusBar;
    CRgn m_holes;
    int m_bHoleMode = 0;
    CToolBarArray m_toolBars;
    const UINT* m_pIndicators;
    int m_nPaneCount = 3;
};

class CWebFrame : public CBaseFrame {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// The receiving side of a transfer notice: reads the 288-byte block (all offsets bounds-checked).
struct TransferNotice {
    int kind = 0;
    std::string text;
    int values[4] = {};  // offsets 264, 268, 272, 276
    std::uint64_t event = 0;
};
TransferNotice ReadTransferNotice(const unsigned char* block);
