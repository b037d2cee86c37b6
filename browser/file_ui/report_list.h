// Report lists over the system list-view control: CReportListBase draws the rows itself in
// report view (whole-row selection, the alignment each column was given, bold marked rows, system
// colours, ellipsis) and hit-tests by the text of a cell; CReportListCtrl adds row and column
// operations and hands context menus to the parent window.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "framework/wnd.h"

class CReportListBase : public CWnd {
public:
    // The view types of SetViewStyle; kOwnerDrawnReport is the report view that draws itself.
    enum : DWORD {
        kIconView = 0,
        kReportView = 1,
        kSmallIconView = 2,
        kListView = 3,
        kOwnerDrawnReport = 1024
    };
    // The item state bits that mark a row to be drawn bold.
    static constexpr UINT kBoldStateBits = 0xF0;

    CReportListBase();
    ~CReportListBase() override;

    bool Create(DWORD style, const RECT& rect, CWnd* parent, UINT id, HIMAGELIST smallImages,
                HIMAGELIST normalImages, HIMAGELIST stateImages, bool clientEdge);
    // Takes over a dialog's list-view control; false for a control of another class.
    bool SubclassDlgItem(UINT id, DWORD style, CWnd* dialog, HIMAGELIST smallImages, HIMAGELIST normalImages,
                         HIMAGELIST stateImages);
    void Setup(DWORD style, HIMAGELIST smallImages, HIMAGELIST normalImages, HIMAGELIST stateImages);
    void SetViewStyle(DWORD type);
    bool IsOwnerDrawn() const;

    // The system's column record, with the format the column was inserted with.
    bool GetColumn(int index, LVCOLUMNA& column) const;
    int InsertColumn(int index, const LVCOLUMNA& column);
    bool IsBoldItem(int row) const;
    // The row under a client point, or -1; |flags| gets LVHT_ONITEMICON, LVHT_ONITEMLABEL or
    // LVHT_NOWHERE.
    int HitTestEx(POINT point, UINT* flags) const;
    // The text's width in the list's font plus the cell's insets.
    int GetTextWidth(const std::string& text, bool bold) const;
    virtual void DrawItem(const DRAWITEMSTRUCT& item);

protected:
    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    HWND NotifyTarget() const;

private:
    LRESULT OnLButtonDown(WPARAM, LPARAM);
    LRESULT OnRButton(UINT, WPARAM, LPARAM);
    LRESULT OnKillFocus(WPARAM, LPARAM);
    LRESULT OnSetFocus(WPARAM, LPARAM);
    LRESULT OnSettingsChange(UINT, WPARAM, LPARAM);
    void ReadColors();
    void MakeFonts();
    int ColumnCount() const;

    enum ColorIndex { kDisabledBack, kSelectedBack, kBack, kDisabledText, kSelectedText, kText, kColorCount };
    COLORREF m_colors[kColorCount] = {};
    CFont m_normalFont;
    CFont m_boldFont;
    int m_nSmallImageWidth = 0;
    std::vector<int> m_alignments;
    int m_nLostFocusItem = -1;
    bool m_bEllipsis = true;
    HWND m_hNotifyTarget = nullptr;
};

class CReportListCtrl : public CReportListBase {
public:
    CReportListCtrl();

    bool Create(DWORD style, const RECT& rect, CWnd* parent, UINT id, HIMAGELIST smallImages,
                HIMAGELIST normalImages, HIMAGELIST stateImages, bool clientEdge);
    bool SubclassDlgItem(UINT id, DWORD style, CWnd* dialog, HIMAGELIST smallImages, HIMAGELIST normalImages,
                         HIMAGELIST stateImages);

    // A text-only row at |index| (-1: after the last); the new index.
    int InsertItem(int index, const std::string& text);
    // A row with its image, data word and one text per column.
    int InsertRow(int index, int image, LPARAM data, const std::vector<std::string>& texts);
    LPARAM GetItemData(int row) const;
    bool SetItemData(int row, LPARAM value);
    bool SetItemImage(int row, int image);
    bool SetItemText(int row, int column, const std::string& text);
    std::string GetItemText(int row, int column) const;
    int GetItemCount() const;
    UINT GetItemState(int row, UINT mask) const;
    using CReportListBase::InsertColumn;
    // |width| -1: the client width less a vertical scroll bar.
    int InsertColumn(int index, const std::string& title, int format, int width, int subItem);
    void SetItemState(int row, UINT bits, bool takeFocus);
    void ClearItemState(int row, UINT bits, bool takeFocus);
    void ClearStateAll(UINT bits);
    HWND EditLabel(int row);
    // A non-empty text replaces column 0's; an empty one deletes the row and selects the next.
    void ReplaceRow(int row, const std::string& text);
    bool DeleteItem(int row);
    std::vector<int> SelectedRows() const;
    int FocusedRow() const;

protected:
    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    LRESULT OnContextMenu(WPARAM, LPARAM);
    void ChangeState(int row, UINT bits, UINT values, bool takeFocus);
};

// Hands WM_DRAWITEM and WM_MEASUREITEM of an owner-drawn control to the control's own object; a
// parent calls it from its handlers of the two messages. False when no such control claims it.
bool ReflectOwnerDraw(HWND parent, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
