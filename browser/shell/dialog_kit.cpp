#include "dialog_kit.h"

#include <algorithm>

#include "framework/docview.h"
#include "respack_ids.h"
#include "utilities.h"

namespace {

CPropSheet* g_pRunningSheet = nullptr;
constexpr HelpIdPair kEmptyHelpIds[] = {{0, 0}};
constexpr DWORD kWizardFlags = PSH_WIZARD | PSH_NOAPPLYNOW;
constexpr UINT kSetCurSelId = 0x472;  // PSM_SETCURSELID
constexpr UINT kSetWizButtons = 0x470;
constexpr UINT kChanged = 0x468, kUnchanged = 0x46D;
constexpr DWORD kCheckBoxStyle = 0x50030003, kStaticStyle = 0x50020000;
constexpr int kPanelUnitsWide = 80, kPanelUnitsHigh = 140;

bool IsListControl(HWND window) {
    char name[64] = {};
    ::GetClassNameA(window, name, sizeof name);
    return ::lstrcmpiA(name, WC_LISTVIEWA) == 0 || ::lstrcmpiA(name, "ListBox") == 0;
}

}  // namespace

// ---- context help

void CContextHelp::Attach(CWnd* owner) {
    m_pOwner = owner;
    if (!m_pHelpIds) m_pHelpIds = kEmptyHelpIds;
}

void CContextHelp::CallHelp(HWND control) {
    HWND active = ::GetActiveWindow();
    const std::string file = GetApp() ? GetApp()->m_strHelpFilePath : std::string();
    CallHelpSystem(control, file, HELP_WM_HELP,
                   reinterpret_cast<DWORD_PTR>(m_pHelpIds ? m_pHelpIds : kEmptyHelpIds));
    if (active) ::SetActiveWindow(active);
}

LRESULT CContextHelp::OnHelp(WPARAM, LPARAM lParam) {
    const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
    if (info) CallHelp(static_cast<HWND>(info->hItemHandle));
    return 0;
}

LRESULT CContextHelp::OnContextMenu(WPARAM wParam, LPARAM lParam) {
    if (!m_pOwner || !m_pOwner->m_hWnd) return 0;
    HWND window = reinterpret_cast<HWND>(wParam);
    POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    const bool fromKey = at.x == -1 && at.y == -1;
    HWND found = window;
    if (window == m_pOwner->m_hWnd) {
        found = nullptr;
        RECT best{};
        POINT probe = at;
        if (fromKey) ::GetCursorPos(&probe);
        for (HWND child = ::GetWindow(window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            if (!::IsWindowVisible(child)) continue;
            RECT rect;
            ::GetWindowRect(child, &rect);
            if (!::PtInRect(&rect, probe)) continue;
            // A control inside a group box wins over the box.
            if (!found || (rect.top > best.top && rect.bottom < best.bottom)) {
                found = child;
                best = rect;
            }
        }
    }
    if (!found || found == m_pOwner->m_hWnd || IsListControl(found)) return 0;
    if (fromKey) {
        RECT rect;
        ::GetWindowRect(found, &rect);
        at = POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    }
    m_hRemembered = found;
    HMENU menu = ::CreatePopupMenu();
    const std::string text = LoadResString(ResInst, IDS_WHATS_THIS);
    ::AppendMenuA(menu, MF_STRING, kWhatsThisCommand, text.c_str());
    ::TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, 0, m_pOwner->m_hWnd, nullptr);
    ::DestroyMenu(menu);
    return 0;
}

void CContextHelp::OnWhatsThis() {
    CallHelp(m_hRemembered);
}

// ---- plain dialogs

CHelpDialog::CHelpDialog() {
    Bind();
}

CHelpDialog::CHelpDialog(UINT templateId, CWnd* parent, HINSTANCE module)
    : CDialog(templateId, parent, module) {
    Bind();
}

void CHelpDialog::Bind() {
    m_messages.On(WM_HELP, this, &CHelpDialog::OnHelpMessage);
    m_messages.On(WM_CONTEXTMENU, this, &CHelpDialog::OnContextMenuMessage);
    m_commands.On(kWhatsThisCommand, this, &CHelpDialog::OnWhatsThis);
}

bool CHelpDialog::OnInitDialog() {
    m_help.Attach(this);
    ::SetWindowLongA(m_hWnd, GWL_EXSTYLE, ::GetWindowLongA(m_hWnd, GWL_EXSTYLE) | WS_EX_CONTEXTHELP);
    return CDialog::OnInitDialog();
}

// ---- escape as cancel

LRESULT CEscapeCancel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if ((message == WM_KEYDOWN || message == WM_KEYUP) && wParam == VK_ESCAPE) {
        ::PostMessageA(::GetParent(::GetParent(m_hWnd)), WM_COMMAND, IDCANCEL, 0);
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// ---- pages

CPropPage::CPropPage(UINT templateId, HINSTANCE module) : m_nTemplateId(templateId) {
    m_page.dwSize = PROPSHEETPAGEA_V1_SIZE;
    m_page.dwFlags = 0;
    m_page.hInstance = module ? module : ::GetModuleHandleA(nullptr);
    m_page.pszTemplate = MAKEINTRESOURCEA(templateId);
    m_page.pszTitle = MAKEINTRESOURCEA(templateId);
    m_page.pfnDlgProc = CPropPageDlgProc;
    m_page.lParam = reinterpret_cast<LPARAM>(this);
    m_messages.On(WM_HELP, this, &CPropPage::OnHelpMessage);
    m_messages.On(WM_CONTEXTMENU, this, &CPropPage::OnContextMenuMessage);
    m_commands.On(kWhatsThisCommand, this, &CPropPage::OnWhatsThis);
}

CPropPage::~CPropPage() {
    for (auto& control : m_ownedControls) {
        if (control->m_hWnd) control->UnsubclassWindow();
    }
    m_ownedControls.clear();
    Detach();
}

HPROPSHEETPAGE CPropPage::CreatePage() {
    return ::CreatePropertySheetPageA(&m_page);
}

void CPropPage::DoDataExchange(CDataExchange* dx) {
    if (dx->m_bSaveAndValidate && m_pSheet && m_pSheet->SheetWindow()) m_pSheet->SetDataSaved();
}

bool CPropPage::UpdateData(bool saveAndValidate) {
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return !dx.m_bFailed;
}

bool CPropPage::OnInitDialog() {
    m_help.Attach(this);
    UpdateData(false);
    return true;
}

void CPropPage::SetModified(bool changed) {
    if (m_pSheet && m_pSheet->SheetWindow()) {
        ::SendMessageA(m_pSheet->SheetWindow(), changed ? kChanged : kUnchanged,
                       reinterpret_cast<WPARAM>(m_hWnd), 0);
    }
}

void CPropPage::SubclassCancelOnEscape(UINT controlId) {
    auto control = std::make_unique<CEscapeCancel>();
    if (control->SubclassDlgItem(controlId, this)) m_ownedControls.push_back(std::move(control));
}

void CPropPage::Reply(LRESULT value, LRESULT* result) {
    ::SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, value);
    *result = value;
}

bool CPropPage::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (m_pSheet && !m_pSheet->SheetWindow()) m_pSheet->SetSheetWindow(header->hwndFrom);
    switch (header->code) {
        case PSN_SETACTIVE: Reply(OnSetActive() ? 0 : -1, result); return true;
        case PSN_KILLACTIVE: Reply(OnKillActive() ? 0 : PSNRET_INVALID, result); return true;
        case PSN_APPLY: {
            const bool ok = UpdateData(true);
            if (ok) OnApply();
            Reply(ok ? PSNRET_NOERROR : PSNRET_INVALID, result);
            return true;
        }
        case PSN_HELP: OnHelp(); return true;
        case PSN_RESET: OnReset(); return true;
        case PSN_QUERYCANCEL: Reply(OnQueryCancel() ? 0 : -1, result); return true;
        default: return false;
    }
}

INT_PTR CALLBACK CPropPage::CPropPageDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* page = reinterpret_cast<CPropPage*>(reinterpret_cast<const PROPSHEETPAGEA*>(lParam)->lParam);
        page->Attach(window);
        try {
            page->OnInitDialog();
        } catch (...) {
        }
        return TRUE;
    }
    auto* page = dynamic_cast<CPropPage*>(CWnd::FromHandlePermanent(window));
    if (!page) return FALSE;
    INT_PTR handled = FALSE;
    try {
        LRESULT result = 0;
        if (page->m_messages.Dispatch(message, wParam, lParam, result)) {
            handled = TRUE;
        } else if (message == WM_COMMAND) {
            handled = page->OnCommand(wParam, lParam) ? TRUE : FALSE;
        } else if (message == WM_NOTIFY) {
            // The reply is already in the dialog result; the system reads it there.
            handled = page->OnNotify(wParam, lParam, &result) ? TRUE : FALSE;
        }
    } catch (...) {
        handled = FALSE;
    }
    if (message == WM_SETCURSOR && LOWORD(lParam) == HTNOWHERE && HIWORD(lParam)) {
        // The cursor is over a disabled control: its clicks still reach the page's context help.
        POINT at;
        ::GetCursorPos(&at);
        ::ScreenToClient(window, &at);
        ::SendMessageA(window, HIWORD(lParam), 0, MAKELPARAM(at.x, at.y));
    }
    if (message == WM_RBUTTONUP && !handled) {
        POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        ::ClientToScreen(window, &at);
        page->m_help.OnContextMenu(reinterpret_cast<WPARAM>(window), MAKELPARAM(at.x, at.y));
    }
    if (message == WM_NCDESTROY) page->Detach();
    return handled;
}

// ---- sheets

CPropSheet::CPropSheet(UINT captionId, HINSTANCE module, CFrameWnd* parent, UINT startPage) {
    if (!parent) parent = GetActiveFrame();
    m_header.dwSize = PROPSHEETHEADERA_V1_SIZE;
    m_header.hwndParent = parent ? parent->m_hWnd : nullptr;
    m_header.hInstance = module ? module : ::GetModuleHandleA(nullptr);
    m_header.pszCaption = MAKEINTRESOURCEA(captionId);
    m_header.nStartPage = startPage;
    m_header.phpage = m_pages;
    m_messages.On(WM_SHOWWINDOW, this, &CPropSheet::OnShowWindow);
}

CPropSheet::CPropSheet(UINT captionId, CFrameWnd* parent, UINT startPage)
    : CPropSheet(captionId, nullptr, parent, startPage) {}

CPropSheet::~CPropSheet() {
    if (g_pRunningSheet == this) g_pRunningSheet = nullptr;
}

bool CPropSheet::AddPage(CPropPage* page) {
    if (!page || m_header.nPages >= kMaxPages) return false;
    page->m_pSheet = this;
    HPROPSHEETPAGE handle = page->CreatePage();
    if (!handle) return false;
    m_pages[m_header.nPages++] = handle;
    return true;
}

bool CPropSheet::AddPage(HPROPSHEETPAGE page) {
    if (!page || m_header.nPages >= kMaxPages) return false;
    m_pages[m_header.nPages++] = page;
    return true;
}

INT_PTR CPropSheet::DoModal() {
    if (m_header.dwFlags & kOkOnlyFlag) {
        m_header.dwFlags &= ~kOkOnlyFlag;
        m_bOkOnly = true;
    } else {
        m_bOkOnly = false;
    }
    m_header.dwFlags |= PSH_USECALLBACK;
    m_header.pfnCallback = InitCallback;
    m_header.dwSize = PROPSHEETHEADERA_V1_SIZE;
    g_pRunningSheet = this;
    const INT_PTR result = ::PropertySheetA(&m_header);
    if (m_hWnd) Detach();
    m_hSheet = nullptr;
    g_pRunningSheet = nullptr;
    return result;
}

int CALLBACK CPropSheet::InitCallback(HWND window, UINT message, LPARAM) {
    // The callback also arrives before the window exists; only the finished sheet counts.
    if (message != PSCB_INITIALIZED || !g_pRunningSheet) return 0;
    CPropSheet* sheet = g_pRunningSheet;
    sheet->m_hSheet = window;
    sheet->SubclassWindow(window);
    if (sheet->m_bOkOnly) {
        HWND cancel = ::GetDlgItem(window, IDCANCEL), ok = ::GetDlgItem(window, IDOK);
        RECT rect{};
        ::GetWindowRect(cancel, &rect);
        ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
        ::ShowWindow(cancel, SW_HIDE);
        ::SetWindowLongA(cancel, GWL_STYLE, ::GetWindowLongA(cancel, GWL_STYLE) & ~WS_TABSTOP);
        ::MoveWindow(ok, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
    }
    return 0;
}

LRESULT CPropSheet::OnShowWindow(WPARAM shown, LPARAM) {
    const LRESULT result = Default();
    if (!shown) return result;
    if (!::IsRectEmpty(&m_rcPlacement)) {
        ::MoveWindow(m_hWnd, m_rcPlacement.left, m_rcPlacement.top, m_rcPlacement.right - m_rcPlacement.left,
                     m_rcPlacement.bottom - m_rcPlacement.top, TRUE);
    } else if (m_x != -1 && m_y != -1) {
        ::SetWindowPos(m_hWnd, nullptr, m_x, m_y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    } else if (m_bCentre) {
        CenterWindow(::GetParent(m_hWnd));
    }
    return result;
}

// ---- wizards

DWORD WizardButtonsValue(bool back, bool notLast, bool last) {
    DWORD value = notLast ? (back ? PSWIZB_BACK | PSWIZB_NEXT : PSWIZB_NEXT) : (back ? PSWIZB_BACK : 0);
    if (last) value |= PSWIZB_FINISH;
    return value;
}

CWizardSheet::CWizardSheet(CFrameWnd* parent) : CWizardSheet(nullptr, parent) {}

CWizardSheet::CWizardSheet(HINSTANCE module, CFrameWnd* parent) : CPropSheet(0, module, parent, 0) {
    m_header.dwFlags = kWizardFlags;
    m_header.pszCaption = nullptr;
}

bool CWizardSheet::AddPage(CWizardPage* page) {
    if (!page) return false;
    if (!m_pLastPage) page->m_bFirstPage = true;
    m_pLastPage = page;
    return CPropSheet::AddPage(page);
}

INT_PTR CWizardSheet::DoModal() {
    if (m_pLastPage) m_pLastPage->m_bLastPage = true;
    return CPropSheet::DoModal();
}

CWizardPage::CWizardPage(UINT bitmapId, COLORREF panelColour, UINT templateId, HINSTANCE module)
    : CPropPage(templateId, module), m_panelColour(panelColour) {
    m_font.Reset(::CreateFontA(PointSizeToHeight(8), 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE,
                               DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY, 6,
                               "MS Sans Serif"));
    m_panel.Reset(static_cast<HBITMAP>(::LoadImageA(module ? module : ::GetModuleHandleA(nullptr),
                                                    MAKEINTRESOURCEA(bitmapId), IMAGE_BITMAP, 0, 0, 0)));
    const DWORD size = GetFontCharSize(m_font);
    m_nBaseX = LOWORD(size);
    m_nBaseY = HIWORD(size);
    m_nPanelWidth = (m_nBaseX * kPanelUnitsWide + 2) / 4;
    m_nPanelHeight = (m_nBaseY * kPanelUnitsHigh + 4) / 8;
    m_messages.On(WM_PAINT, this, &CWizardPage::OnPaint);
    m_commands.On(kCheckBoxId, this, &CWizardPage::OnCheckBox);
}

CWizardPage::~CWizardPage() = default;

CWizardSheet* CWizardPage::WizardSheet() const {
    return dynamic_cast<CWizardSheet*>(m_pSheet);
}

RECT CWizardPage::DialogUnits(int left, int top, int right, int bottom) const {
    auto x = [&](int units) { return (units * m_nBaseX + 2) / 4; };
    auto y = [&](int units) { return (units * m_nBaseY + 4) / 8; };
    return RECT{x(left), y(top), x(right), y(bottom)};
}

bool CWizardPage::OnInitDialog() {
    if (!m_bFirstPage) m_bHasCheckBox = false;
    if (m_bHasCheckBox && GetApp()) GetApp()->WriteProfileInt("Settings", "Wizard", 1);
    CPropPage::OnInitDialog();
    if (m_bHasCheckBox) {
        const RECT box = DialogUnits(92, 126, 276, 140);
        const std::string check = LoadResString(ResInst, IDS_WIZARD_CHECK);
        m_hCheckBox = ::CreateWindowExA(0, "BUTTON", check.c_str(), kCheckBoxStyle, box.left, box.top,
                                        box.right - box.left, box.bottom - box.top, m_hWnd,
                                        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kCheckBoxId)),
                                        ::GetModuleHandleA(nullptr), nullptr);
        const RECT note = DialogUnits(92, 98, 276, 126);
        const std::string text = LoadResString(ResInst, IDS_WIZARD_NOTE);
        m_hStatic = ::CreateWindowExA(0, "STATIC", text.c_str(), kStaticStyle, note.left, note.top,
                                      note.right - note.left, note.bottom - note.top, m_hWnd,
                                      reinterpret_cast<HMENU>(static_cast<UINT_PTR>(0xFFFF)),
                                      ::GetModuleHandleA(nullptr), nullptr);
        for (HWND control : {m_hCheckBox, m_hStatic}) {
            ::SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(m_font.Get()), TRUE);
        }
    }
    return true;
}

void CWizardPage::SetWizardButtons(bool back, bool notLast, bool last) {
    if (m_pSheet && m_pSheet->SheetWindow()) {
        ::PostMessageA(m_pSheet->SheetWindow(), kSetWizButtons, 0, WizardButtonsValue(back, notLast, last));
    }
}

bool CWizardPage::OnSetActive() {
    if (CWizardSheet* sheet = WizardSheet(); sheet && sheet->m_nJumpOrigin != -1) {
        m_nBackTarget = static_cast<UINT>(sheet->m_nJumpOrigin);
    }
    if (m_hCheckBox && GetApp()) {
        ::SendMessageA(m_hCheckBox, BM_SETCHECK, GetApp()->GetProfileInt("Settings", "Wizard", 1) == 0, 0);
    }
    SetWizardButtons(!m_bFirstPage, !m_bLastPage, m_bLastPage);
    return true;
}

void CWizardPage::StoreCheckBox() {
    if (!m_hCheckBox || !GetApp()) return;
    const bool checked = ::SendMessageA(m_hCheckBox, BM_GETCHECK, 0, 0) == BST_CHECKED;
    GetApp()->WriteProfileInt("Settings", "Wizard", checked ? 0 : 1);
}

bool CWizardPage::OnKillActive() {
    StoreCheckBox();
    return true;
}

void CWizardPage::OnCheckBox() {
    const bool checked = m_hCheckBox && ::SendMessageA(m_hCheckBox, BM_GETCHECK, 0, 0) == BST_CHECKED;
    if (m_bLastPage || checked) {
        SetWizardButtons(!m_bFirstPage, false, true);
    } else {
        SetWizardButtons(!m_bFirstPage, true, false);
    }
}

bool CWizardPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (m_pSheet && !m_pSheet->SheetWindow()) m_pSheet->SetSheetWindow(header->hwndFrom);
    CWizardSheet* sheet = WizardSheet();
    switch (header->code) {
        case PSN_WIZBACK: {
            if (!UpdateData(true)) {
                Reply(-1, result);
                return true;
            }
            if (sheet) sheet->m_nJumpOrigin = -1;
            const bool ok = OnWizardBack();
            if (ok && m_nBackTarget) {
                ::SendMessageA(m_pSheet->SheetWindow(), kSetCurSelId, 0, static_cast<LPARAM>(m_nBackTarget));
                Reply(-1, result);
            } else {
                Reply(ok ? 0 : -1, result);
            }
            return true;
        }
        case PSN_WIZNEXT: {
            if (!UpdateData(true)) {
                Reply(-1, result);
                return true;
            }
            if (sheet) sheet->m_nJumpOrigin = 0;
            m_nNextTarget = 0;
            const bool ok = OnWizardNext();
            if (ok && m_nNextTarget) {
                if (sheet) sheet->m_nJumpOrigin = static_cast<int>(m_nTemplateId);
                ::SendMessageA(m_pSheet->SheetWindow(), kSetCurSelId, 0, static_cast<LPARAM>(m_nNextTarget));
                Reply(-1, result);
            } else {
                Reply(ok ? 0 : -1, result);
            }
            return true;
        }
        case PSN_WIZFINISH:
            StoreCheckBox();
            Reply(UpdateData(true) && OnWizardFinish() ? 0 : -1, result);
            return true;
        default: return CPropPage::OnNotify(wParam, lParam, result);
    }
}

LRESULT CWizardPage::OnPaint(WPARAM, LPARAM) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (m_panel) {
        BITMAP info{};
        ::GetObjectA(m_panel, sizeof info, &info);
        const RECT panel{0, 0, m_nPanelWidth, m_nPanelHeight};
        if (info.bmWidth < m_nPanelWidth - 2 || info.bmHeight < m_nPanelHeight - 2) {
            CBrush brush(::CreateSolidBrush(m_panelColour));
            const RECT inner{1, 1, m_nPanelWidth - 2, m_nPanelHeight - 2};
            ::FillRect(dc, &inner, brush);
        }
        MemoryDC source(dc);
        SelectScope select(source, m_panel);
        ::BitBlt(dc, (m_nPanelWidth - info.bmWidth) / 2, (m_nPanelHeight - info.bmHeight) / 2, info.bmWidth,
                 info.bmHeight, source, 0, 0, SRCCOPY);
        Draw3dEdge(dc, panel, 2);
    }
    ::EndPaint(m_hWnd, &ps);
    return 0;
}

// ---- animation over a placeholder

bool CAviControl::Create(CWnd* dialog, DWORD style, UINT placeholderId, HINSTANCE module) {
    HWND placeholder = ::GetDlgItem(dialog->m_hWnd, static_cast<int>(placeholderId));
    RECT rect{};
    if (placeholder) {
        ::GetWindowRect(placeholder, &rect);
        ::MapWindowPoints(nullptr, dialog->m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
    }
    const DWORD exStyle = (style & WS_BORDER) ? WS_EX_CLIENTEDGE : 0;
    m_hWnd = ::CreateWindowExA(exStyle, ANIMATE_CLASSA, "", (style & ~WS_BORDER) | WS_CHILD | WS_VISIBLE,
                               rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                               dialog->m_hWnd, nullptr, module, nullptr);
    if (m_hWnd) {
        ::SetWindowPos(m_hWnd, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (placeholder)
        ::SetWindowPos(placeholder, nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    return m_hWnd != nullptr;
}

void CAviControl::Play(UINT from, UINT to, UINT repeat) {
    ::SendMessageA(m_hWnd, ACM_PLAY, repeat, MAKELPARAM(from, to));
}

bool CAviControl::Open(UINT resource) {
    m_state[0] = m_state[1] = 0;
    return ::SendMessageA(m_hWnd, ACM_OPENA, 0, reinterpret_cast<LPARAM>(MAKEINTRESOURCEA(resource))) != 0;
}

void CAviControl::Stop() {
    ::SendMessageA(m_hWnd, ACM_STOP, 0, 0);
}
