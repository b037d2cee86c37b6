// What the page view and a transfer know of the object that shows a fetched resource.
#pragma once

#include <windows.h>

#include <string>

class CHttpTransfer;
class CUrl;

struct FindRequest {
    int continueFromLast = 0;
    std::string text;
    int forward = 1;
    int matchCase = 0;
    int wholeWord = 0;
};

class CContentViewer {
public:
    explicit CContentViewer(CHttpTransfer* owner);
    virtual ~CContentViewer() = default;
    CContentViewer(const CContentViewer&) = delete;
    CContentViewer& operator=(const CContentViewer&) = delete;

    virtual void OnData() {}
    virtual void OnDataComplete() {}
    // Lays the content out afresh at the next paint and repaints the whole page view.
    virtual void Invalidate();
    virtual int Draw(HDC) { return 1; }
    virtual void RealizePalette() {}
    virtual std::string GetTitle() { return {}; }
    virtual void AdvancePosition(int&, int&) {}
    virtual void GetBoundingRect(RECT&) {}
    virtual int IsSizeUnknown() { return 0; }
    virtual void GotoAnchor(const std::string&) {}
    virtual void SetScrollY(int) {}
    virtual void OnControlCommand(UINT) {}
    virtual void OnIndexSubmit(UINT) {}
    virtual void OnMouseMove(int, int) {}
    virtual void OnLButtonDown(int, int) {}
    // A new URL record of the link at the point, or null; flag 1 only asks, flag 0 also clears
    // the selection.
    virtual CUrl* OnLButtonUp(int, int, int) { return nullptr; }
    virtual HCURSOR HitTestLink(int, int) { return nullptr; }
    virtual std::string GetTextAtPoint(int, int) { return {}; }
    virtual CHttpTransfer* InlineObjectFromPoint(int, int) { return nullptr; }
    virtual void SaveToDisk(int, int, int) {}
    virtual int DrawBackground(HDC) { return 0; }
    virtual int HasBackground() { return 0; }
    virtual void ReloadSettings() {}
    virtual int HasSelection() { return 0; }
    virtual void SelectAll() {}
    virtual void CopySelection() {}
    virtual void Find(FindRequest) {}
    virtual int QueryDone() { return m_bDone; }
    virtual void UncacheInlineObjects() {}
    virtual void StopInlineTransfers() {}
    virtual int ClearActiveLinks(int) { return 0; }
    virtual HWND GetFocusedControl() { return nullptr; }
    // A picture's worker has ended: the page takes the ends of the inline objects that are
    // finished and lays out as far as their sizes now allow. The page view runs it from a posted
    // message, so the page's state is right whether or not the page is painted, and the commands'
    // states are brought up to date once that message is handled.
    virtual void TakeFinishedObjects() {}

    CHttpTransfer* Owner() const { return m_pOwner; }
    void SetLaidOut(bool on) { m_bLaidOut = on ? 1 : 0; }
    void SetRelayout(bool on) { m_bRelayout = on ? 1 : 0; }

protected:
    CHttpTransfer* m_pOwner;
    int m_bInDraw = 0;
    int m_bDone = 0;
    HWND m_hViewWnd;
    int m_bLaidOut = 0;
    int m_bRelayout = 1;
};
