// The transfer history: a small top-level window, owned by the main window, with one row per file
// that a transfer wrote, from which the user opens, renames, deletes or drags those files.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/docview.h"

class CWebDoc;
class CReportListCtrl;
class CFileIcons;
class CLocaleFormat;

class CSummaryWnd : public CFrameWnd {
public:
    // Commands of the window's menus and accelerators.
    enum : UINT { kCmdOpen = 40000, kCmdDelete = 40001, kCmdRename = 40002 };
    // Overlay marks of a row.
    enum : UINT { kOverlayIncomplete = 1, kOverlayInfected = 2 };

    CSummaryWnd();
    ~CSummaryWnd() override;

    // The summary window of |doc|: the one it keeps, or a new one opened and linked to it. Null
    // when the window cannot be opened.
    static CSummaryWnd* ForDocument(CWebDoc* doc);

    // Opens the window next to the main window, where the user last left it.
    bool Create();
    // One row for a file a transfer wrote: |infected| 1 when the scan reported a finding,
    // |completed| 0 for a transfer that failed. A file that does not exist gets no row.
    void AddEntry(const std::string& path, int infected, int completed);

    // The document that keeps this window. Either side that goes first clears the link.
    void SetDocument(CWebDoc* doc);
    void ForgetDocument() { m_pDocument = nullptr; }
    CWebDoc* Document() const { return m_pDocument; }

    // For tests and the window's own use.
    CReportListCtrl& List() { return *m_pList; }
    int RowCount() const;
    std::string RowPath(int row) const;

private:
    LRESULT OnCreate(WPARAM, LPARAM);
    LRESULT OnDestroy(WPARAM, LPARAM);
    LRESULT OnCloseMsg(WPARAM, LPARAM);
    LRESULT OnActivateMsg(WPARAM, LPARAM);
    LRESULT OnSize(WPARAM, LPARAM);
    LRESULT OnWinIniChange(WPARAM, LPARAM);
    LRESULT OnSysColorChange(WPARAM, LPARAM);
    LRESULT OnSetFocusMsg(WPARAM, LPARAM);
    LRESULT OnRButtonUp(WPARAM, LPARAM);
    LRESULT OnOwnerDraw(UINT, WPARAM, LPARAM);
    bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    bool PreTranslateMessage(MSG* msg) override;

    void OnOpen();
    void OnDelete();
    void OnRename();
    // The handler sets the label itself; false refuses the control's own update.
    bool OnEndLabelEdit(int row, const char* typed);
    void OnBeginDrag();
    void ShowContextMenu(POINT screen);
    void RefreshRows();
    // Removes the rows whose flag says their file is gone, from the last to the first.
    void RemoveGoneRows(const std::vector<int>& rows, const std::vector<bool>& gone);
    std::vector<std::string> PathsOf(const std::vector<int>& rows) const;

    std::string m_strClassName;
    std::unique_ptr<CReportListCtrl> m_pList;
    std::unique_ptr<CFileIcons> m_pIcons;
    std::unique_ptr<CLocaleFormat> m_pLocale;
    CWebDoc* m_pDocument = nullptr;
    bool m_bDragging = false;
};
