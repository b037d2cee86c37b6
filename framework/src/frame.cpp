/*
 * Implements the frame window around a document's view: creation, command routing, menus, tool
 * tips, control bars and layout. LoadFrame leaves the creation context for OnCreate, which makes
 * the view while the window is being created, and InitialUpdateFrame later initialises the views
 * and shows the frame. Commands and requests for their state take one route through OnCmdMsg,
 * which also serves menus as they open. RecalcLayout hands out the client area from the edges
 * inward and gives the view what remains. A frame deletes itself in PostNcDestroy.
 */
#include <commctrl.h>

#include <algorithm>

#include "framework/docview.h"

namespace {

// A menu item's state as its update handler sets it.
class MenuCmdUI : public CCmdUI {
public:
    MenuCmdUI(HMENU menu, UINT position) : m_menu(menu), m_position(position) {
        // Menu and index are also set in the base object, so an update handler can reach the menu
        // itself, for instance to remove items.
        m_hMenu = menu;
        m_nIndex = position;
    }
    void Enable(bool on) override {
        CCmdUI::Enable(on);
        ::EnableMenuItem(m_menu, m_position, MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
    }
    void SetCheck(int check) override {
        CCmdUI::SetCheck(check);
        ::CheckMenuItem(m_menu, m_position, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
    }
    void SetText(const char* text) override {
        // The base call comes first, because m_strText is the text handed to the menu below.
        CCmdUI::SetText(text);
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        // With this mask just the text changes; the item keeps its id and state.
        info.fMask = MIIM_STRING;
        info.dwTypeData = const_cast<char*>(m_strText.c_str());
        ::SetMenuItemInfoA(m_menu, m_position, TRUE, &info);
    }

private:
    HMENU m_menu;
    UINT m_position;
};

}  // namespace

CFrameWnd::CFrameWnd() {
    m_messages.On(WM_CREATE, this, &CFrameWnd::OnCreate);
    m_messages.On(WM_DESTROY, this, &CFrameWnd::OnDestroy);
    m_messages.On(WM_CLOSE, this, &CFrameWnd::OnClose);
    m_messages.On(WM_SIZE, this, &CFrameWnd::OnSize);
    m_messages.On(WM_SETFOCUS, this, &CFrameWnd::OnSetFocus);
    m_messages.On(WM_ACTIVATE, this, &CFrameWnd::OnActivate);
    m_messages.On(WM_MENUSELECT, this, &CFrameWnd::OnMenuSelect);
    m_messages.On(WM_INITMENUPOPUP, this, &CFrameWnd::OnInitMenuPopup);
    m_messages.On(WM_EXITMENULOOP, this, &CFrameWnd::OnExitMenuLoop);
    m_messages.On(WM_ERASEBKGND, this, &CFrameWnd::OnEraseBkgnd);
    // The help commands are bound straight to the application object, so it has to exist before a
    // frame is made.
    CWinApp* app = GetApp();
    m_commands.On(ID_HELP_INDEX, app, &CWinApp::OnHelpIndex);
    m_commands.On(ID_DEFAULT_HELP, app, &CWinApp::OnHelpIndex);
    m_commands.On(ID_HELP_USING, app, &CWinApp::OnHelpUsing);
    m_commands.On(ID_CONTEXT_HELP, app, &CWinApp::OnContextHelp);
    m_commands.On(ID_HELP, app, &CWinApp::OnHelp);
}

CFrameWnd::~CFrameWnd() {
    if (m_hMenuDefault && m_hWnd && ::GetMenu(m_hWnd) == m_hMenuDefault) ::SetMenu(m_hWnd, nullptr);
}

bool CFrameWnd::PreCreateWindow(CREATESTRUCTA&) {
    return true;
}

bool CFrameWnd::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context) {
    HINSTANCE module = ::GetModuleHandleA(nullptr);
    m_nIDHelp = resourceId;
    std::string title;
    if (context && context->m_pNewDocTemplate)
        context->m_pNewDocTemplate->GetDocString(title, CDocTemplate::windowTitle);
    HICON icon = ::LoadIconA(module, MAKEINTRESOURCEA(resourceId));
    CREATESTRUCTA cs{};
    cs.style = style;
    cs.x = cs.y = cs.cx = cs.cy = CW_USEDEFAULT;
    cs.hwndParent = parent ? parent->m_hWnd : nullptr;
    cs.lpszName = title.c_str();
    // A derived frame can change the style, position or title here, before the window is made;
    // false cancels the creation.
    if (!PreCreateWindow(cs)) return false;
    // The template's menu is shared by its frames. The resource is loaded separately only if there
    // is no template or it has no menu; the accelerators below follow the same rule.
    m_hMenuDefault = context && context->m_pNewDocTemplate && context->m_pNewDocTemplate->m_hMenuShared
                         ? context->m_pNewDocTemplate->m_hMenuShared
                         : ::LoadMenuA(module, MAKEINTRESOURCEA(resourceId));
    m_hAccelTable = context && context->m_pNewDocTemplate && context->m_pNewDocTemplate->m_hAccelTable
                        ? context->m_pNewDocTemplate->m_hAccelTable
                        : ::LoadAcceleratorsA(module, MAKEINTRESOURCEA(resourceId));
    // OnCreate runs inside CreateEx and reads the context from this member. The context belongs to
    // the caller and may be gone after LoadFrame, so the member is cleared again below.
    m_pCreateContext = context;
    // A window class takes a system colour as its index plus one in place of a brush.
    const char* cls = FrameworkWindowClass(CS_DBLCLKS, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1), icon);
    const bool created = CreateEx(cs.dwExStyle, cls, cs.lpszName, cs.style, cs.x, cs.y, cs.cx, cs.cy,
                                  cs.hwndParent, m_hMenuDefault);
    m_pCreateContext = nullptr;
    return created;
}

bool CFrameWnd::OnCreateClient(CREATESTRUCTA*, CCreateContext* context) {
    // A frame without a view factory is allowed; it simply has no view.
    if (!context || !context->m_createView) return true;
    CView* view = context->m_createView();
    if (!view) return false;
    if (!view->Create(this, context)) {
        delete view;
        return false;
    }
    m_pViewActive = view;
    return true;
}

LRESULT CFrameWnd::OnCreate(WPARAM, LPARAM lParam) {
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
    // Returning -1 makes Windows abandon the creation, so CreateEx and LoadFrame report failure.
    if (!OnCreateClient(cs, m_pCreateContext)) return -1;
    return 0;
}

LRESULT CFrameWnd::OnDestroy(WPARAM, LPARAM) {
    if (GetApp() && GetApp()->m_pMainWnd == this) {
        // The last main window ends the message loop; another open frame takes over first.
        CFrameWnd* next = nullptr;
        for (const auto& docTemplate : GetApp()->DocTemplates()) {
            for (CDocument* doc : docTemplate->Documents()) {
                for (CView* view : doc->Views()) {
                    auto* frame = dynamic_cast<CFrameWnd*>(view->GetParentFrame());
                    // This frame's own view can still be listed, since a parent gets WM_DESTROY
                    // before its children, so the frame must be left out of the search. The first
                    // other frame found is kept.
                    if (frame && frame != this && !next) next = frame;
                }
            }
        }
        GetApp()->m_pMainWnd = next;
        if (!next) ::PostQuitMessage(0);
    }
    return Default();
}

void CFrameWnd::PostNcDestroy() {
    // Runs once the window is gone. A frame must therefore come from new, and nobody else may
    // delete it after its window was made.
    delete this;
}

LRESULT CFrameWnd::OnClose(WPARAM, LPARAM) {
    CDocument* doc = GetActiveDocument();
    // Returning without destroying the window is how a close is refused.
    if (doc && !doc->CanCloseFrame(this)) return 0;
    if (doc && doc->Views().size() <= 1) {
        doc->OnCloseDocument();  // destroys this frame with the document's views
        return 0;
    }
    // Either other views still show the document or there is none, so just this window goes.
    DestroyWindow();
    return 0;
}

LRESULT CFrameWnd::OnSize(WPARAM wParam, LPARAM) {
    // A minimized frame has no client area to share out; a layout now would squeeze the view to
    // nothing.
    if (wParam != SIZE_MINIMIZED) RecalcLayout();
    return 0;
}

LRESULT CFrameWnd::OnEraseBkgnd(WPARAM, LPARAM) {
    // Flat tool bars show the frame's background through their gaps.
    return Default();
}

LRESULT CFrameWnd::OnSetFocus(WPARAM, LPARAM) {
    if (m_pViewActive && m_pViewActive->m_hWnd) {
        ::SetFocus(m_pViewActive->m_hWnd);
        return 0;
    }
    return Default();
}

LRESULT CFrameWnd::OnActivate(WPARAM wParam, LPARAM) {
    // The default handling gives the focus to the frame itself, so it has to run before the focus
    // is passed on to the view.
    const LRESULT result = Default();
    if (LOWORD(wParam) != WA_INACTIVE && GetApp()) {
        GetApp()->m_pMainWnd = this;
        // A non-zero high word means that the frame is minimized, and then the view gets no focus.
        if (m_pViewActive && m_pViewActive->m_hWnd && !HIWORD(wParam)) ::SetFocus(m_pViewActive->m_hWnd);
    }
    return result;
}

void CFrameWnd::SetActiveView(CView* view) {
    m_pViewActive = view;
    if (view && view->m_hWnd) ::SetFocus(view->m_hWnd);
}

CDocument* CFrameWnd::GetActiveDocument() const {
    return m_pViewActive ? m_pViewActive->GetDocument() : nullptr;
}

void CFrameWnd::ActivateFrame(int showCommand) {
    // -1 stands for no particular command: a minimized frame is restored, any other is shown as it
    // is.
    if (showCommand == -1) showCommand = ::IsIconic(m_hWnd) ? SW_RESTORE : SW_SHOW;
    ::ShowWindow(m_hWnd, showCommand);
    ::BringWindowToTop(m_hWnd);
}

void CFrameWnd::InitialUpdateFrame(CDocument* doc, bool makeVisible) {
    if (doc) {
        for (CView* view : doc->Views()) {
            // The document may have views in other frames too; those are not initialised again.
            if (view->GetParentFrame() == this) view->OnInitialUpdate();
        }
    }
    CWinApp* app = GetApp();
    if (app && !app->m_pMainWnd) app->m_pMainWnd = this;
    if (m_pViewActive) SetActiveView(m_pViewActive);
    OnUpdateFrameTitle();
    if (makeVisible) {
        int show = -1;
        if (app && app->m_pMainWnd == this && app->m_nCmdShow != -1) {
            show = app->m_nCmdShow;
            app->m_nCmdShow = -1;  // only the first frame takes the program's show command
        }
        ActivateFrame(show);
    }
}

void CFrameWnd::OnUpdateFrameTitle() {
    std::string appTitle;
    CDocument* doc = GetActiveDocument();
    if (doc && doc->GetDocTemplate())
        doc->GetDocTemplate()->GetDocString(appTitle, CDocTemplate::windowTitle);
    if (appTitle.empty() && GetApp()) appTitle = GetApp()->m_strAppName;
    std::string title = appTitle;
    // A document "plan.txt" under the window title "Editor" gives "plan.txt - Editor".
    if (doc && !doc->GetTitle().empty()) title = doc->GetTitle() + " - " + appTitle;
    // Compared first, because setting the same text again would redraw the caption for nothing.
    if (GetWindowText() != title) SetWindowText(title);
}

bool CFrameWnd::OnCmdMsg(UINT id, CCmdUI* update) {
    // View (which hands on to its document), then the frame, then the application.
    if (m_pViewActive && m_pViewActive->OnCmdMsg(id, update)) return true;
    if (CWnd::OnCmdMsg(id, update)) return true;
    return GetApp() && GetApp()->OnCmdMsg(id, update);
}

bool CFrameWnd::PreTranslateMessage(MSG* msg) {
    // Accelerators come from key messages alone. True tells the caller that the key became a
    // command and must not be dispatched as well.
    if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && m_hAccelTable) {
        return ::TranslateAcceleratorA(m_hWnd, m_hAccelTable, msg) != 0;
    }
    return false;
}

void CFrameWnd::GetMessageString(UINT id, std::string& text) const {
    text = LoadProgramString(id);
    // A command's string holds the status text, a newline and the tool tip: from "Save the
    // file\nSave" this method keeps "Save the file" and GetToolTipText keeps "Save".
    const auto newline = text.find('\n');
    if (newline != std::string::npos) text.erase(newline);
}

bool CFrameWnd::GetToolTipText(UINT id, std::string& text) const {
    text = LoadProgramString(id);
    const auto newline = text.find('\n');
    // Without a newline the string has no tool tip part, and the status text is not used in its
    // place.
    if (newline == std::string::npos) {
        text.clear();
        return false;
    }
    text.erase(0, newline + 1);
    return !text.empty();
}

void CFrameWnd::SetMessageText(const std::string& text) {
    if (HWND bar = GetMessageBar())
        ::SendMessageA(bar, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void CFrameWnd::SetMessageText(UINT id) {
    std::string text;
    GetMessageString(id, text);
    SetMessageText(text);
}

LRESULT CFrameWnd::OnMenuSelect(WPARAM wParam, LPARAM lParam) {
    const UINT item = LOWORD(wParam), flags = HIWORD(wParam);
    // These two values together mean that the menu has been closed, so the idle text comes back.
    if (flags == 0xFFFF && lParam == 0) {
        m_nMenuId = kIdleMessageId;
    } else if (flags & (MF_SEPARATOR | MF_POPUP)) {
        // For a sub-menu the low word is a position and not an id, so it must not be looked up as
        // a string; the status text is emptied.
        m_nMenuId = 0;
    } else {
        m_nMenuId = item;
    }
    if (m_nMenuId == 0) {
        SetMessageText(std::string());
    } else {
        SetMessageText(m_nMenuId);
    }
    return 0;
}

LRESULT CFrameWnd::OnExitMenuLoop(WPARAM, LPARAM) {
    m_nMenuId = 0;
    SetMessageText(kIdleMessageId);
    return 0;
}

void CFrameWnd::UpdateMenuPopup(HMENU popup) {
    int count = ::GetMenuItemCount(popup);
    for (int i = 0; i < count; ++i) {
        const UINT id = ::GetMenuItemID(popup, i);
        if (id == 0 || id == static_cast<UINT>(-1)) continue;  // separators and sub-menus
        MenuCmdUI ui(popup, static_cast<UINT>(i));
        ui.m_nID = id;
        // An item that nothing on the route answers is greyed, unless m_bAutoMenuEnable is off.
        if (!OnCmdMsg(id, &ui) && m_bAutoMenuEnable) ui.Enable(false);
        // A handler that removed items (its own and a separator before it) leaves the next one
        // where it stood.
        const int now = ::GetMenuItemCount(popup);
        if (now < count) {
            // If the handler at 5 removes its own item and the separator at 4, i becomes 3 and the
            // loop's step makes it 4, where the item after them now stands.
            i -= count - now;
            count = now;
        }
    }
}

LRESULT CFrameWnd::OnInitMenuPopup(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(lParam)) return Default();  // the system menu
    UpdateMenuPopup(reinterpret_cast<HMENU>(wParam));
    return 0;
}

bool CFrameWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // The base class gets the first chance; tool tip requests are answered here only if it did not
    // handle the notice.
    if (CWnd::OnNotify(wParam, lParam, result)) return true;
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header->code == TTN_NEEDTEXTW) {
        auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
        UINT id = static_cast<UINT>(header->idFrom);
        // With this flag idFrom holds the tool's window handle, so the id has to be asked of that
        // window.
        if (info->uFlags & TTF_IDISHWND)
            id = static_cast<UINT>(::GetDlgCtrlID(reinterpret_cast<HWND>(header->idFrom)));
        *result = 0;
        std::string text;
        if (id == 0 || !GetToolTipText(id, text)) return false;
        // The tool tip reads the text after this method has returned, so it is kept in a member; a
        // local string would be gone by then. Each call replaces the text of the one before.
        m_wstrToolTip.assign(text.size() + 1, L'\0');
        ::MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, m_wstrToolTip.data(),
                              static_cast<int>(m_wstrToolTip.size()));
        info->lpszText = m_wstrToolTip.data();
        // A null instance tells the control that lpszText points to text and is not a resource id.
        info->hinst = nullptr;
        return true;
    }
    if (header->code == TTN_NEEDTEXTA) {
        auto* info = reinterpret_cast<NMTTDISPINFOA*>(lParam);
        UINT id = static_cast<UINT>(header->idFrom);
        if (info->uFlags & TTF_IDISHWND)
            id = static_cast<UINT>(::GetDlgCtrlID(reinterpret_cast<HWND>(header->idFrom)));
        *result = 0;
        if (id == 0) return false;
        std::string text;
        if (!GetToolTipText(id, text)) return false;
        // Kept in a member for the same reason as the wide text above.
        m_strToolTip = text;
        info->lpszText = const_cast<char*>(m_strToolTip.c_str());
        info->hinst = nullptr;
        return true;
    }
    return false;
}

LRESULT CFrameWnd::OnNotifyToolTip(WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    OnNotify(wParam, lParam, &result);
    return result;
}

// The list holds plain pointers and does not own the bars, so a bar must be taken out with
// RemoveControlBar before it is deleted. A bar added twice is listed once.
void CFrameWnd::AddControlBar(CControlBar* bar) {
    if (std::find(m_controlBars.begin(), m_controlBars.end(), bar) == m_controlBars.end())
        m_controlBars.push_back(bar);
}

void CFrameWnd::RemoveControlBar(CControlBar* bar) {
    m_controlBars.erase(std::remove(m_controlBars.begin(), m_controlBars.end(), bar), m_controlBars.end());
}

void CFrameWnd::DockControlBar(CControlBar* bar, UINT, const RECT*) {
    // Bars dock on the first side that both the frame and the bar allow: top, bottom, left, right.
    const DWORD allowed = bar->m_dwDockStyle & (m_dwDockStyle ? m_dwDockStyle : CBRS_ALIGN_ANY);
    // If neither of these two sides is allowed, the bar keeps the alignment it had.
    for (DWORD side : {static_cast<DWORD>(CBRS_ALIGN_TOP), static_cast<DWORD>(CBRS_ALIGN_BOTTOM)}) {
        if (allowed & side) {
            bar->m_dwAlign = side;
            break;
        }
    }
    AddControlBar(bar);
    RecalcLayout();
}

void CFrameWnd::RecalcLayout() {
    if (!m_hWnd) return;
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    const int width = client.right - client.left;
    // The status bar lies at the very bottom; docked bars take rows from the top and the bottom.
    if (HWND status = GetMessageBar()) {
        if (::IsWindowVisible(status)) {
            RECT bar;
            ::GetWindowRect(status, &bar);
            const int height = bar.bottom - bar.top;
            ::MoveWindow(status, 0, client.bottom - height, width, height, TRUE);
            client.bottom -= height;
        }
    }
    for (DWORD side : {static_cast<DWORD>(CBRS_ALIGN_TOP), static_cast<DWORD>(CBRS_ALIGN_BOTTOM)}) {
        std::vector<CControlBar*> bars;
        for (CControlBar* bar : m_controlBars) {
            if (bar->m_hWnd && bar->m_bVisible && bar->m_dwAlign == side) bars.push_back(bar);
        }
        // A stable sort keeps bars with the same row number in the order in which they were added.
        std::stable_sort(bars.begin(), bars.end(),
                         [](CControlBar* a, CControlBar* b) { return a->m_nRow < b->m_nRow; });
        size_t i = 0;
        while (i < bars.size()) {
            const int row = bars[i]->m_nRow;
            size_t end = i;
            while (end < bars.size() && bars[end]->m_nRow == row) ++end;
            // Fixed bars keep their width; the others share what is left of the row.
            int fixedTotal = 0, stretching = 0;
            for (size_t k = i; k < end; ++k) {
                if (const int fixed = bars[k]->FixedWidth()) {
                    fixedTotal += fixed;
                } else {
                    ++stretching;
                }
            }
            // In a row 600 wide with one fixed bar of 200 and two stretching bars, each of these
            // gets (600 - 200) / 2 = 200. If the fixed bars overfill the row, the share is 0.
            const int share = stretching ? std::max(0, width - fixedTotal) / stretching : 0;
            int height = 0;
            for (size_t k = i; k < end; ++k) {
                const int fixed = bars[k]->FixedWidth();
                // The tallest bar sets the height of the whole row, since every bar in it is moved
                // to that height.
                height = std::max(height, bars[k]->CalcHeight(fixed ? fixed : share));
            }
            const int y = side == CBRS_ALIGN_TOP ? client.top : client.bottom - height;
            int x = 0;
            for (size_t k = i; k < end; ++k) {
                const int fixed = bars[k]->FixedWidth();
                int w = fixed ? fixed : share;
                // The last bar also takes the pixels lost in the division, even if it is a fixed
                // one: three stretching bars in a width of 100 get 33, 33 and 34.
                if (k + 1 == end) w = std::max(w, width - x);
                ::MoveWindow(bars[k]->m_hWnd, x, y, w, height, TRUE);
                x += w;
            }
            // Each row shrinks the free area, so the next one lies further inside. At the bottom,
            // too, the lowest row number is nearest the edge.
            if (side == CBRS_ALIGN_TOP) {
                client.top += height;
            } else {
                client.bottom -= height;
            }
            i = end;
        }
    }
    // m_rectBorderSpace holds a margin for each side and not a position. The two std::max calls
    // keep the area from turning negative when the margins exceed the space left.
    client.left += m_rectBorderSpace.left;
    client.top += m_rectBorderSpace.top;
    client.right = std::max(client.left, client.right - m_rectBorderSpace.right);
    client.bottom = std::max(client.top, client.bottom - m_rectBorderSpace.bottom);
    // The view is found by its child id, so a main child window must carry kFirstPaneId to be
    // sized here.
    if (HWND view = ::GetDlgItem(m_hWnd, kFirstPaneId)) {
        ::MoveWindow(view, client.left, client.top, client.right - client.left,
                     std::max<LONG>(client.bottom - client.top, 0), TRUE);
    }
}

void CFrameWnd::OnIdleUpdateCmdUI() {
    if (!m_hWnd || !::IsWindowVisible(m_hWnd)) return;
    for (CControlBar* bar : m_controlBars) {
        // Passing the frame lets a bar ask about its commands along the same route that the menus
        // use.
        if (bar->m_hWnd) bar->OnUpdateCmdUI(this);
    }
}
