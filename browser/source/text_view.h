// A terminal-style text view: logical lines with ANSI colours, wrapped into rows of a monospaced
// font, with block selection, Copy, dragging, Find and the handler programs of a word. The
// page-source window shows a page's bytes in one.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/dialog.h"
#include "framework/docview.h"
#include "text_view_model.h"

class CTextView : public CScrollView {
public:
    static constexpr int kDefaultWrapColumns = CTextViewModel::kDefaultWrapColumns;
    static constexpr int kAutomaticWrap = CTextViewModel::kAutomaticWrap;
    static constexpr BYTE kSystemColour = 255;  // the system's window text and window colours
    static constexpr COLORREF kPalette[16] = {
        0x000000, 0x0000A8, 0x00A800, 0x0054A8, 0xA80000, 0xA800A8, 0xA8A800, 0xA8A8A8,
        0x545454, 0x5454FF, 0x54FF54, 0x54FFFF, 0xFF5454, 0xFF54FF, 0xFFFF54, 0xFFFFFF,
    };

    CTextView();
    ~CTextView() override;

    bool Create(CWnd* parent, UINT id, const RECT& rect);

    // Before the window exists: the characters the line parser writes rather than drops.
    void SetShowOptions(bool highCharacters, bool controlCharacters);
    void SetFollowEnd(bool follow) { m_followEnd = follow; }

    void Clear();
    void SetWrapColumns(int columns);
    // Complete lines are added as they become complete.
    void Write(const std::string& text);
    void PutChar(char c) { Write(std::string(1, c)); }
    void PutString(const char* text) { Write(text ? text : ""); }
    void AddLine(const std::string& text);

    const CTextViewModel& Model() const { return m_model; }
    void SetSelection(CTextViewModel::Block block);
    SIZE CellSize() const { return m_cell; }
    void FindNext();

    void OnDraw(HDC dc) override;

private:
    LRESULT OnCreate(WPARAM, LPARAM);
    LRESULT OnSizeMessage(WPARAM, LPARAM);
    LRESULT OnKeyDown(WPARAM, LPARAM);
    LRESULT OnLButtonDown(WPARAM, LPARAM);
    LRESULT OnLButtonUp(WPARAM, LPARAM);
    LRESULT OnMouseMove(WPARAM, LPARAM);
    LRESULT OnTimer(WPARAM, LPARAM);
    LRESULT OnRButtonUp(WPARAM, LPARAM);
    LRESULT OnLButtonDblClk(WPARAM, LPARAM);
    LRESULT OnSetCursor(WPARAM, LPARAM);
    LRESULT OnEraseBkgnd(WPARAM, LPARAM);
    LRESULT OnContextMenu(WPARAM, LPARAM);
    LRESULT OnInitMenuPopup(WPARAM, LPARAM);
    LRESULT OnFindReplace(WPARAM, LPARAM);
    LRESULT OnPopupClosed(WPARAM, LPARAM);
    LRESULT OnCommandMessage(UINT, WPARAM, LPARAM);

    void OnSelectAll();
    void OnInvertSelection();
    void OnCopy();
    void OnFind();
    // The browser's own window, which is disabled while the find dialog is open.
    void EnableMainWindow(bool on);
    bool HasRows() const { return !m_model.Rows().empty(); }
    bool CanCopy() const { return m_model.HasSelection() || !m_heldWord.empty(); }
    bool CanFindNext() const { return HasRows() && !m_findText.empty(); }
    void UpdateInvertSelection(CCmdUI* ui);

    void UpdateScrollSizes();
    void AfterRowsAdded(std::size_t rowsBefore, bool endWasVisible);
    bool EndIsVisible() const;
    POINT CellAt(POINT client, bool roundColumn) const;
    RECT CellsToClient(const CTextViewModel::Block& block) const;
    void InvalidateBlockChange(const CTextViewModel::Block& before, const CTextViewModel::Block& after);
    bool InsideSelection(POINT cell) const;
    void ScrollToShow(std::size_t row, std::size_t column, std::size_t length);
    void DragSelectionTo(POINT client);
    // The word at a client point: the selected text inside the selection, else the word there,
    // shown as a word selection.
    std::string WordAtPoint(POINT client);
    void LookUpHandlers(const std::string& word);
    void EndCapture();
    COLORREF Foreground(int index) const;
    COLORREF Background(int index) const;

    CTextViewModel m_model;
    bool m_followEnd = true;
    int m_wrapColumns = kDefaultWrapColumns;
    HFONT m_font = nullptr;
    SIZE m_cell{8, 16};

    POINT m_anchor{0, 0};
    POINT m_lastMouse{-1, -1};
    POINT m_pressPoint{0, 0};
    bool m_capturing = false;
    bool m_timerRunning = false;

    std::string m_heldWord;
    std::vector<std::string> m_handlerCommands;
    std::vector<std::string> m_handlerNames;
    std::string m_handlerHost;
    bool m_hasDefaultHandler = false;
    CTextViewModel::Block m_savedBlock;
    std::optional<CTextViewModel::WordSelection> m_savedWord;

    std::string m_findText;
    CTextViewModel::FindOptions m_findOptions;
    CFindReplaceDialog* m_pFindDialog = nullptr;
};
