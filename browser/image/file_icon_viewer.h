// Shows an inline object that is not a picture as the large icon of the program that the system
// associates with its file name, in a 31 x 31 place on the page.
#pragma once

#include <windows.h>

#include "render/content_viewer.h"

class CFileIconViewer final : public CContentViewer {
public:
    explicit CFileIconViewer(CHttpTransfer* owner);
    ~CFileIconViewer() override;

    int Draw(HDC dc) override;
    void AdvancePosition(int& x, int& y) override;
    void GetBoundingRect(RECT& rect) override;
    int IsSizeUnknown() override { return 0; }

private:
    RECT m_rcIcon{0, 0, 31, 31};
    HICON m_hIcon = nullptr;
};
