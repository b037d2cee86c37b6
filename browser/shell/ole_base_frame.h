// The browser's frame while a page is active in place in another program's document, and the item
// through which the container stores and draws an embedded page.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "framework/ole.h"
#include "toolbars/tool_bar_array.h"

class CWebDoc;
class COleBaseDoc;
class CPXStatusBar;

class COleBaseFrame : public COleIPFrameWnd {
public:
    COleBaseFrame();
    ~COleBaseFrame() override;

    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;
    void GetMessageString(UINT id, std::string& text) const override;
    bool OnCreateClient(CREATESTRUCTA* cs, CCreateContext* context) override;
    bool OnCreateControlBars(CFrameWnd* containerFrame, CFrameWnd* containerDocFrame) override;

    // A bar of the array docked in the given frame; its index, or -1.
    int AddExtraToolBar(const std::string& name, const UINT* ids, int count, CFrameWnd* frame,
                        UINT dockBarId);
    CToolBarArray& ToolBars() { return m_toolBars; }

protected:
    LRESULT OnCreate(WPARAM, LPARAM);
    LRESULT OnDestroy(WPARAM, LPARAM);
    LRESULT OnCloseFrame(WPARAM, LPARAM);
    LRESULT OnSize(WPARAM, LPARAM);
    LRESULT OnShowWindow(WPARAM, LPARAM);

private:
    void ShowDocumentViews(bool show);
    void RestoreFrames();

    int m_nHiddenViews = 0;
    CToolBarArray m_toolBars;
    CWebDoc* m_pDoc = nullptr;
    COleResizeBar m_resizeBar;
    COleDropTarget m_dropTarget;
    // The array owns these bars; the frame only docks them.
    std::vector<CBarBase*> m_extraBars;
    // The application's bar frames before this frame took them, given back when it goes.
    struct SavedFrames {
        CFrameWnd* host;
        CFrameWnd* inPlaceHost;
        CToolBarArray* bars;
        CPXStatusBar* statusBar;
    };
    std::vector<SavedFrames> m_savedFrames;
};

class COleBaseSrvrItem : public COleServerItem {
public:
    explicit COleBaseSrvrItem(COleBaseDoc* doc);
    void Serialize(CArchive& archive) override;
    bool OnDraw(HDC dc, SIZE& size) override;
    bool OnGetExtent(DVASPECT aspect, SIZE& size) override;
    void OnOpen() override;

private:
    COleBaseDoc* BaseDocument() const;
};
