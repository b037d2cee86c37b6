// The page view: paints the current transfer's viewer through one off-screen bitmap, passes the
// mouse, keys, find and context menu to it, and prints the page with a header and a footer.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "framework/dialog.h"
#include "framework/docview.h"
#include "handles.h"

class CWebDoc;
class CContentViewer;
class CWebView;

extern CWebView* g_pWebView;
extern HDC g_hPageDC;
extern HBITMAP g_hPageBitmap;
extern RECT g_rcPage;
extern bool g_bPrinting;
extern bool g_bInDraw;
extern int g_nPrintScaleX;
extern int g_nPrintScaleY;
extern int g_nPrintHeaderHeight;
extern HPALETTE g_hCubePalette;
extern RGBQUAD g_rgbCube[256];
extern CMutexHandle* g_screenMutex;

// Registered messages of the view, numbered once at start-up.
UINT FindReplaceMessage();
UINT PopupClosedMessage();
UINT RefreshStatusBarMessage();
UINT WebColorChangeMessage();
// Registers the messages and makes the screen mutex; the program's entry calls it first.
void RegisterViewGlobals();
void DestroyViewGlobals();

// 16.16 factor from screen to printer units; a screen resolution of 0 gives 1.0.
int PrintScale(int printerDpi, int screenDpi);
// A coordinate scaled by a 16.16 factor without overflow.
int ScaleByFactor(int value, int factor);
// Whether another page follows: page 1 always prints; after it, content must go beyond the pages
// printed so far, and an empty print area ends the job.
bool PrintContinues(int contentHeight, int areaHeight, int page);

class CWebView : public CScrollView {
public:
    CWebView();
    ~CWebView() override;

    CWebDoc* GetDocument() const;
    void SetScrollSizes(int mapMode, SIZE total, SIZE page = {0, 0}, SIZE line = {0, 0});
    int GetScrollTop() const;
    void StartDragScrollTimer();

    void OnDraw(HDC dc) override;
    void OnInitialUpdate() override;
    bool OnScrollBy(SIZE size, bool doScroll = true) override;
    void OnPrepareDC(HDC dc, CPrintInfo* info) override;
    bool OnPreparePrinting(CPrintInfo* info) override;
    void OnBeginPrinting(HDC dc, CPrintInfo* info) override;
    void OnPrint(HDC dc, CPrintInfo* info) override;
    void OnEndPrinting(HDC dc, CPrintInfo* info) override;
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;

    // Commands and their rules.
    void OnFind();
    void OnFindNext();
    void OnOpenPageSource();
    void OnSavePageSource();
    void OnStop();
    void OnConnect();
    void OnSeparateConnect();
    void OnSaveLinkedPage();
    void OnSaveImage();
    void OnSaveBackground();
    bool HasViewer() const;
    bool CanFindNext() const;
    bool CanStop() const;
    bool IsPageComplete() const;

    CFindReplaceDialog* FindDialog() const { return m_pFindDialog; }

private:
    CContentViewer* Viewer() const;
    POINT PagePoint(LPARAM lParam) const;
    void ShowContextMenu(int x, int y);
    void UpdateCursor();

    LRESULT OnMouseMove(WPARAM, LPARAM);
    LRESULT OnLButtonDown(WPARAM, LPARAM);
    LRESULT OnLButtonUp(WPARAM, LPARAM);
    LRESULT OnRButtonUp(WPARAM, LPARAM);
    LRESULT OnContextMenu(WPARAM, LPARAM);
    LRESULT OnKeyDown(WPARAM, LPARAM);
    LRESULT OnSize(WPARAM, LPARAM);
    LRESULT OnSetFocus(WPARAM, LPARAM);
    LRESULT OnEraseBkgnd(WPARAM, LPARAM);
    LRESULT OnSetCursor(WPARAM, LPARAM);
    LRESULT OnInitMenuPopup(WPARAM, LPARAM);
    LRESULT OnTimer(WPARAM, LPARAM);
    LRESULT OnPaletteChange(WPARAM, LPARAM);
    LRESULT OnFindReplace(WPARAM, LPARAM);
    LRESULT OnPopupClosed(WPARAM, LPARAM);
    LRESULT OnRefreshStatusBar(WPARAM, LPARAM);
    LRESULT OnColorChange(WPARAM, LPARAM);
    LRESULT OnControlCommand(UINT, WPARAM, LPARAM);

    RECT m_rcPrintArea{};
    int m_nPrintPage = 1;
    POINT m_ptClick{};
    CFindReplaceDialog* m_pFindDialog = nullptr;
    int m_bSearchDown = 1;
    int m_bMatchCase = 0;
    int m_bWholeWord = 0;
    std::string m_strFindText;
    std::string m_strPingHost;
    std::vector<std::string> m_helperCommands;
    std::string m_strCursorWord;
    UINT m_nTimerId = 0;
    CPalette m_palette;
    HBITMAP m_hOldBitmap = nullptr;
};
