// The window of the Page Source command: every byte that the page's transfer received, response
// header first, in a text view.
#pragma once

#include <windows.h>

#include "framework/docview.h"

class CHttpTransfer;
class CTextView;

class SourceWindow : public CFrameWnd {
public:
    SourceWindow();

    // Loads the frame titled after the transfer and fills its view; false when the frame or its
    // view could not be made (the object then deletes itself with its window).
    bool CreateForDocument(CHttpTransfer* transfer);
    void Fill();
    CTextView* View() const { return m_pView; }

private:
    LRESULT OnSizeMessage(WPARAM, LPARAM);
    LRESULT OnCloseMessage(WPARAM, LPARAM);
    void OnCloseCommand();

    CHttpTransfer* m_pTransfer = nullptr;
    CTextView* m_pView = nullptr;
};

// Opens a source window for the transfer; null when it could not be made.
SourceWindow* OpenSourceWindow(CHttpTransfer* transfer);
