// The browser's dialog kit: context help, property sheets and pages over the system control,
// wizards with a picture panel and the "Wizard" preference, an Escape-as-Cancel control and an
// animation placed over a dialog item.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/dialog.h"

class CFrameWnd;
class CPropSheet;

// A control id and its help context, ending with {0, 0}.
struct HelpIdPair {
    DWORD control;
    DWORD context;
};

// Message half of context help, held by value in CHelpDialog and CPropPage, which forward their
// help messages to it. One implementation thus serves both window kinds, although they share no
// help base class.
class CContextHelp {
public:
    void Attach(CWnd* owner);
    // Keeps only the pointer, so the table has to outlive this object; a static array does. The
    // {0, 0} pair at its end is the sole mark of its length.
    void SetHelpIds(const HelpIdPair* table) { m_pHelpIds = table; }
    LRESULT OnHelp(WPARAM wParam, LPARAM lParam);
    LRESULT OnContextMenu(WPARAM wParam, LPARAM lParam);
    void OnWhatsThis();

private:
    void CallHelp(HWND control);
    HWND m_hRemembered = nullptr;
    CWnd* m_pOwner = nullptr;
    const HelpIdPair* m_pHelpIds = nullptr;
};

constexpr UINT kWhatsThisCommand = 40000;

class CHelpDialog : public CDialog {
public:
    CHelpDialog();
    CHelpDialog(UINT templateId, CWnd* parent, HINSTANCE module = nullptr);
    bool OnInitDialog() override;
    // Returned by reference so that a caller sets the help table on the dialog's own member;
    // storing the result in a plain variable would set it on a copy.
    CContextHelp& ContextHelp() { return m_help; }

protected:
    CContextHelp m_help;

private:
    void Bind();
    LRESULT OnHelpMessage(WPARAM w, LPARAM l) { return m_help.OnHelp(w, l); }
    LRESULT OnContextMenuMessage(WPARAM w, LPARAM l) { return m_help.OnContextMenu(w, l); }
    void OnWhatsThis() { m_help.OnWhatsThis(); }
};

// Turns Escape into the sheet's Cancel.
class CEscapeCancel : public CWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// One page of a sheet. The virtual handlers have do-nothing or agreeing defaults, so a page
// overrides just the notifications it has something to say about.
class CPropPage : public CWnd {
public:
    explicit CPropPage(UINT templateId, HINSTANCE module = nullptr);
    ~CPropPage() override;

    virtual bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    virtual void DoDataExchange(CDataExchange* dx);
    virtual bool OnInitDialog();
    virtual void OnApply() {}
    virtual void OnHelp() {}
    virtual void OnReset() {}
    virtual bool OnKillActive() { return true; }
    virtual bool OnSetActive() { return true; }
    virtual bool OnQueryCancel() { return true; }
    virtual HPROPSHEETPAGE CreatePage();

    bool UpdateData(bool saveAndValidate);
    void SetModified(bool changed);
    void SubclassCancelOnEscape(UINT controlId);
    CPropSheet* Sheet() const { return m_pSheet; }
    CContextHelp& ContextHelp() { return m_help; }

    // Static because the system calls a dialog procedure through a plain function pointer, with no
    // object behind it; the page has to be found from the arguments.
    static INT_PTR CALLBACK CPropPageDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    // Lets the sheet reach the protected members of a page, such as m_page and m_pSheet, without
    // public setters for them.
    friend class CPropSheet;
    // Replies to a sheet notification through the dialog result.
    void Reply(LRESULT value, LRESULT* result);

    CContextHelp m_help;
    // Owns its control wrappers, so they are destroyed with the page, after the body of its
    // destructor has run.
    std::vector<std::unique_ptr<CWnd>> m_ownedControls;
    PROPSHEETPAGEA m_page{};
    // Not owned, and null until it is set, so a caller of Sheet() has to allow for a page that has
    // no sheet.
    CPropSheet* m_pSheet = nullptr;
    // Has no default value, unlike its neighbours, so every constructor must set it.
    UINT m_nTemplateId;

private:
    LRESULT OnHelpMessage(WPARAM w, LPARAM l) { return m_help.OnHelp(w, l); }
    LRESULT OnContextMenuMessage(WPARAM w, LPARAM l) { return m_help.OnContextMenu(w, l); }
    void OnWhatsThis() { m_help.OnWhatsThis(); }
};

class CPropSheet : public CWnd {
public:
    // Also the length of m_pages, whose valid indexes are therefore 0 to 19. The array does not
    // grow, so a further page needs a higher limit here.
    static constexpr int kMaxPages = 20;
    static constexpr DWORD kOkOnlyFlag = 0x10;

    CPropSheet(UINT captionId, HINSTANCE module, CFrameWnd* parent, UINT startPage);
    CPropSheet(UINT captionId, CFrameWnd* parent, UINT startPage);
    ~CPropSheet() override;

    bool AddPage(CPropPage* page);
    // A page that another module made and owns the procedure of.
    bool AddPage(HPROPSHEETPAGE page);
    virtual INT_PTR DoModal();
    void SetPosition(int x, int y) {
        m_x = x;
        m_y = y;
    }
    // Adds bits and never clears one: SetFlags(0x2) followed by SetFlags(0x8) leaves both set,
    // beside whatever dwFlags held before.
    void SetFlags(DWORD flags) { m_header.dwFlags |= flags; }
    void SetDataSaved() { m_bDataSaved = true; }
    HWND SheetWindow() const { return m_hSheet; }
    void SetSheetWindow(HWND window) { m_hSheet = window; }

    // Static to fit the callback type of the property sheet control. That interface hands over the
    // sheet's window and no object pointer.
    static int CALLBACK InitCallback(HWND window, UINT message, LPARAM lParam);

protected:
    LRESULT OnShowWindow(WPARAM, LPARAM);

    HWND m_hSheet = nullptr;
    PROPSHEETHEADERA m_header{};
    RECT m_rcPlacement{};
    int m_x = -1, m_y = -1;
    bool m_bCentre = true;
    bool m_bOkOnly = false;
    bool m_bDataSaved = false;
    HPROPSHEETPAGE m_pages[kMaxPages] = {};
};

class CWizardPage;

class CWizardSheet : public CPropSheet {
public:
    explicit CWizardSheet(CFrameWnd* parent);
    CWizardSheet(HINSTANCE module, CFrameWnd* parent);
    // Hides both CPropSheet::AddPage overloads, so passing an HPROPSHEETPAGE to a CWizardSheet
    // needs the base name spelled out. It is not virtual either: a call through a CPropSheet
    // pointer runs the base version, whereas DoModal reaches the override.
    bool AddPage(CWizardPage* page);
    INT_PTR DoModal() override;

    CWizardPage* m_pLastPage = nullptr;
    int m_nJumpOrigin = 0;  // template id of the page that jumped; 0 for Next, -1 for Back
};

class CWizardPage : public CPropPage {
public:
    static constexpr UINT kCheckBoxId = 666;

    CWizardPage(UINT bitmapId, COLORREF panelColour, UINT templateId, HINSTANCE module = nullptr);
    ~CWizardPage() override;

    // These three agree by default; a page overrides one to do its own work or to answer false.
    virtual bool OnWizardNext() { return true; }
    virtual bool OnWizardBack() { return true; }
    virtual bool OnWizardFinish() { return true; }
    bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    bool OnInitDialog() override;
    bool OnKillActive() override;
    bool OnSetActive() override;

    // Only records the template id; no page changes at this call. The field starts at 0, which
    // means no target has been set.
    void SetNextPage(UINT templateId) { m_nNextTarget = templateId; }
    void SetWizardButtons(bool back, bool notLast, bool last);
    CWizardSheet* WizardSheet() const;

    bool m_bFirstPage = false;
    bool m_bLastPage = false;
    // Starts true while the two flags above start false, so a page without the box has to clear
    // it.
    bool m_bHasCheckBox = true;

private:
    LRESULT OnPaint(WPARAM, LPARAM);
    void OnCheckBox();
    void StoreCheckBox();
    RECT DialogUnits(int left, int top, int right, int bottom) const;

    CFont m_font;
    CBitmap m_panel;
    HWND m_hCheckBox = nullptr;
    HWND m_hStatic = nullptr;
    UINT m_nBackTarget = 0;
    UINT m_nNextTarget = 0;
    // Has no default value; the constructor has to fill it from its colour argument.
    COLORREF m_panelColour;
    int m_nBaseX = 0, m_nBaseY = 0;
    int m_nPanelWidth = 0, m_nPanelHeight = 0;
};

// The wizard buttons value: back and next, back and finish, and so on.
DWORD WizardButtonsValue(bool back, bool notLast, bool last);

// Holds a bare window handle and declares no destructor, so the end of this object does not
// destroy the window. Window() is null until a handle has been stored.
class CAviControl {
public:
    bool Create(CWnd* dialog, DWORD style, UINT placeholderId, HINSTANCE module);
    void Play(UINT from, UINT to, UINT repeat);
    bool Open(UINT resource);
    void Stop();
    // A still frame is a range of one frame played once: Seek(7) becomes Play(7, 7, 1).
    void Seek(UINT frame) { Play(frame, frame, 1); }
    HWND Window() const { return m_hWnd; }

private:
    HWND m_hWnd = nullptr;
    DWORD m_state[2] = {};
};
