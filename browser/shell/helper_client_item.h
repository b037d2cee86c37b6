// The object of another application that shows a URL of a scheme the browser leaves to others.
// It covers the whole page view while it is active, and the frame's bars step aside for its own.
#pragma once

#include <windows.h>
#include <ole2.h>

#include <string>

#include "framework/ole_client.h"

class CWebDoc;
class CWebView;

class CHelperClientItem : public COleClientItem {
public:
    CHelperClientItem(CWebDoc* doc, CWebView* view);

    // The object from the hand-over file (which names its class), drawn as content.
    bool CreateFromFile(const std::string& path) {
        return COleClientItem::CreateFromFile(path, OLERENDER_DRAW);
    }
    // Runs the object's show verb in the page view.
    bool Show() { return DoVerb(OLEIVERB_SHOW); }
    bool IsInPlaceUiActive() const { return IsUIActive(); }
    HWND InPlaceWindow() const { return GetInPlaceWindow(); }

protected:
    ~CHelperClientItem() override = default;
    // The page view's client rectangle: the object covers the view.
    void OnGetItemPosition(RECT& position) override;
    void OnActivate() override;
    void OnDeactivate() override;
    bool OnUpdateFrameTitle() override;

private:
    CWebDoc* m_pWebDoc;
    CWebView* m_pWebView;
};
