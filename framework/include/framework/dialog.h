// Dialogs with data exchange and validation, and the modeless find dialog.
#pragma once

#include <windows.h>
#include <commdlg.h>

#include <string>

#include "framework/wnd.h"

class CDialog;

// One pass of data exchange between a dialog's controls and its members.
class CDataExchange {
public:
    CDataExchange(CWnd* dialog, bool saveAndValidate)
        : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
    // The control's window, remembered for the focus when a later validation fails.
    HWND PrepareCtrl(int id);
    // Marks the exchange failed and puts the focus on the last prepared control.
    void Fail();

    CWnd* m_pDlgWnd;
    bool m_bSaveAndValidate;
    bool m_bFailed = false;
    HWND m_hLastControl = nullptr;
};

void DDX_Text(CDataExchange* dx, int id, std::string& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
// A radio group from its first button: the value is the index of the checked button, or -1.
void DDX_Radio(CDataExchange* dx, int id, int& value);
void DDV_MinMaxInt(CDataExchange* dx, int value, int minimum, int maximum);
void DDV_MaxChars(CDataExchange* dx, const std::string& value, size_t count);

class CDialog : public CWnd {
public:
    CDialog() = default;
    explicit CDialog(UINT templateId, CWnd* parent = nullptr, HINSTANCE module = nullptr);
    // A dialog from a template in memory (for example one copied out of another module).
    bool InitModalIndirect(const DLGTEMPLATE* dialogTemplate, CWnd* parent = nullptr);

    virtual INT_PTR DoModal();
    bool Create(UINT templateId, CWnd* parent = nullptr, HINSTANCE module = nullptr);
    void EndDialog(int result);
    bool UpdateData(bool saveAndValidate = true);

    virtual bool OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange*) {}
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool PreTranslateMessage(MSG* msg) override;

    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    UINT m_nIDTemplate = 0;
    HINSTANCE m_hModule = nullptr;
    const DLGTEMPLATE* m_pTemplate = nullptr;
    CWnd* m_pParentWnd = nullptr;
    bool m_bModal = false;
};

// The system's modeless find dialog. It tells its owner through the "commdlg_FindReplace" message.
class CFindReplaceDialog : public CWnd {
public:
    CFindReplaceDialog();
    static UINT Message();
    // The heap object deletes itself once its window is gone.
    bool Create(bool findOnly, const std::string& findWhat, DWORD flags, CWnd* owner);
    static CFindReplaceDialog* GetNotifier(LPARAM lParam);

    bool IsTerminating() const { return (m_fr.Flags & FR_DIALOGTERM) != 0; }
    bool FindNext() const { return (m_fr.Flags & FR_FINDNEXT) != 0; }
    bool SearchDown() const { return (m_fr.Flags & FR_DOWN) != 0; }
    bool MatchCase() const { return (m_fr.Flags & FR_MATCHCASE) != 0; }
    bool MatchWholeWord() const { return (m_fr.Flags & FR_WHOLEWORD) != 0; }
    std::string GetFindString() const { return m_findWhat; }
    bool PreTranslateMessage(MSG* msg) override;

    FINDREPLACEA m_fr{};

protected:
    void PostNcDestroy() override { delete this; }

private:
    char m_findWhat[256] = {};
};
