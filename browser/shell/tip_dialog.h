// The tip of the day: one short hint at start-up, the next one each time the program starts.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "framework/dialog.h"

// Any stored tip number outside the tips becomes the first tip.
int ClampTipIndex(int index, int count);
// The tip after |index|, and the one before it, going round.
int NextTipIndex(int index, int count);
int PreviousTipIndex(int index, int count);

bool IsTipOfTheDayOn();
void SetTipOfTheDay(bool on);

class CTipDialog : public CDialog {
public:
    // Tips from the program's strings from |firstId| on, up to the first missing or empty one.
    explicit CTipDialog(int firstId, CWnd* parent = nullptr);
    // Tips from string numbers ended by 0, stopping early at an empty one.
    CTipDialog(const UINT* ids, CWnd* parent = nullptr);
    // Tips given as texts, ended by a null pointer.
    CTipDialog(const char* const* texts, CWnd* parent = nullptr);

    // IDCANCEL without showing anything when there are no tips.
    INT_PTR ShowModal();
    bool OnInitDialog() override;
    void OnOK() override;
    // Escape closes the box as its Close button does.
    void OnCancel() override { OnOK(); }

    int Index() const { return m_nIndex; }
    int Count() const { return static_cast<int>(m_tips.size()); }

private:
    void ShowTip();
    void OnNextTip();
    void OnPreviousTip();
    LRESULT OnPaint(WPARAM, LPARAM);
    LRESULT OnClose(WPARAM, LPARAM);
    LRESULT OnCtlColorStatic(WPARAM, LPARAM);
    RECT ControlRect(int id) const;
    void Bind();

    std::vector<std::string> m_tips;
    int m_nIndex = 0;
    CFont m_headingFont;
    CFont m_textFont;
    CBrush m_panelBrush;
    HICON m_hIcon = nullptr;
};
