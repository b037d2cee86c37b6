/*
 * Ties Win32 windows to CWnd objects and routes each message a window receives to its object's
 * handlers. FrameworkWndProc looks the handle up in a shared map and calls Dispatch, which runs
 * WindowProc: the message table first, then command and notification routing, then the window's
 * previous procedure or the system default. A window enters the map through Attach, either during
 * creation or by subclassing, and leaves it through Detach, at the latest when WM_NCDESTROY
 * arrives. Both steps must keep the map and m_hWnd in agreement, since lookup relies on one and
 * the member calls on the other.
 */
#include "framework/wnd.h"

#include <map>
#include <unordered_map>

namespace {

// Windows and their objects; the framework's windows live on the user-interface thread.
std::unordered_map<HWND, CWnd*>& PermanentMap() {
    // Built on first use, so a CWnd constructed during static initialisation can already rely on
    // it.
    static std::unordered_map<HWND, CWnd*> map;
    return map;
}

// The object whose window is being created, claimed by the first message the window gets.
thread_local CWnd* t_pWndInit = nullptr;

}  // namespace

UINT RegisteredMessage(const char* name) {
    static std::map<std::string, UINT> cache;
    auto found = cache.find(name);
    if (found != cache.end()) return found->second;
    const UINT id = ::RegisterWindowMessageA(name);
    cache.emplace(name, id);
    return id;
}

bool MessageTable::Dispatch(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) const {
    // Later entries win, so that a derived class's handler replaces its base's; the derived
    // handler calls the base's member function itself when it wants the base behaviour.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        const Entry& entry = *it;
        // Message 0 never matches, even for an entry whose range starts at 0; it falls through to
        // default handling.
        if (message < entry.first || message > entry.last || message == 0) continue;
        result = entry.handler ? entry.handler(wParam, lParam) : entry.ranged(message, wParam, lParam);
        return true;
    }
    return false;
}

// The key doubles as the class name, so equal arguments share one registered class. The returned
// pointer stays valid because map nodes do not move and no entry is removed.
const char* FrameworkWindowClass(UINT classStyle, HBRUSH background, HICON icon) {
    static std::map<std::string, std::string> registered;
    char key[96];
    wsprintfA(key, "LkWnd:%X:%p:%p", classStyle, static_cast<void*>(background), static_cast<void*>(icon));
    auto found = registered.find(key);
    if (found != registered.end()) return found->second.c_str();
    std::string name = key;
    WNDCLASSA wc{};
    wc.style = classStyle;
    wc.lpfnWndProc = FrameworkWndProc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = background;
    wc.hIcon = icon;
    wc.lpszClassName = name.c_str();
    ::RegisterClassA(&wc);
    return registered.emplace(key, name).first->second.c_str();
}

CWnd::~CWnd() {
    if (m_hWnd) {
        // A window that outlives its object would reach freed memory: end it here.
        HWND window = m_hWnd;
        // Restoring the old procedure first keeps the messages sent during destruction away from
        // this half-destroyed object. It also clears m_hWnd, hence the local copy of the handle.
        if (m_pfnSuper) UnsubclassWindow();
        // For a window of a framework class this erase does the same job: FrameworkWndProc then
        // finds no object and falls back to the system default.
        PermanentMap().erase(window);
        m_hWnd = nullptr;
        if (::IsWindow(window)) ::DestroyWindow(window);
    }
}

CWnd* CWnd::FromHandlePermanent(HWND window) {
    auto found = PermanentMap().find(window);
    return found == PermanentMap().end() ? nullptr : found->second;
}

// One object holds at most one window: a null handle or a second window is refused and nothing
// changes.
bool CWnd::Attach(HWND window) {
    if (!window || m_hWnd) return false;
    m_hWnd = window;
    PermanentMap()[window] = this;
    return true;
}

HWND CWnd::Detach() {
    HWND window = m_hWnd;
    if (window) PermanentMap().erase(window);
    m_hWnd = nullptr;
    return window;
}

bool CWnd::SubclassWindow(HWND window) {
    // Attaching comes before the procedure is swapped, so the first message to reach
    // FrameworkWndProc already finds its object.
    if (!Attach(window)) return false;
    m_pfnSuper = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FrameworkWndProc)));
    // A window already on FrameworkWndProc has no other procedure to chain to; keeping this one
    // would make DefWindowProc call back into the framework without end.
    if (m_pfnSuper == FrameworkWndProc) m_pfnSuper = nullptr;
    return true;
}

bool CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    HWND control = ::GetDlgItem(parent->m_hWnd, static_cast<int>(id));
    return control && SubclassWindow(control);
}

HWND CWnd::UnsubclassWindow() {
    // Must run before Detach, which clears the handle used here.
    if (m_pfnSuper) ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    return Detach();
}

bool CWnd::CreateEx(DWORD exStyle, const char* className, const char* title, DWORD style, const RECT& rect,
                    HWND parent, HMENU menuOrId, void* param) {
    return CreateEx(exStyle, className, title, style, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, parent, menuOrId, param);
}

bool CWnd::CreateEx(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y,
                    int cx, int cy, HWND parent, HMENU menuOrId, void* param) {
    const bool ours = className == nullptr;
    if (ours) className = FrameworkWindowClass();
    WNDCLASSA info{};
    // Only a class that uses FrameworkWndProc can claim t_pWndInit. With a system class such as
    // BUTTON the pointer would stay set, and another framework window created meanwhile could take
    // this object.
    const bool frameworkClass = ours || (::GetClassInfoA(::GetModuleHandleA(nullptr), className, &info) &&
                                         info.lpfnWndProc == FrameworkWndProc);
    if (frameworkClass) t_pWndInit = this;
    HWND window = ::CreateWindowExA(exStyle, className, title, style, x, y, cx, cy, parent, menuOrId,
                                    ::GetModuleHandleA(nullptr), param);
    // Creation can fail before any message arrives, which would leave the pointer for the next
    // window to claim.
    t_pWndInit = nullptr;
    if (!window) {
        if (m_hWnd) Detach();
        return false;
    }
    // Other classes are hooked only now, so the object does not see the messages sent during
    // creation.
    if (!frameworkClass) SubclassWindow(window);
    return m_hWnd == window;
}

bool CWnd::DestroyWindow() {
    return m_hWnd && ::DestroyWindow(m_hWnd);
}

// Returns the nearest ancestor that has a CWnd, without testing that it is a frame. For an owned
// popup, GetParent gives the owner, so the walk can cross from popup to owner.
CWnd* CWnd::GetParentFrame() const {
    HWND window = ::GetParent(m_hWnd);
    while (window) {
        if (CWnd* wnd = FromHandlePermanent(window)) return wnd;
        window = ::GetParent(window);
    }
    return nullptr;
}

std::string CWnd::GetWindowText() const {
    const int length = ::GetWindowTextLengthA(m_hWnd);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    const int got = ::GetWindowTextA(m_hWnd, text.data(), length + 1);
    // The reported length can exceed the real text, so the string is cut to what was copied, which
    // also drops the terminating zero.
    text.resize(static_cast<size_t>(got > 0 ? got : 0));
    return text;
}

void CWnd::CenterWindow(HWND alternateOwner) {
    HWND owner = alternateOwner ? alternateOwner : ::GetWindow(m_hWnd, GW_OWNER);
    if (!owner) owner = ::GetParent(m_hWnd);
    RECT area, own;
    if (owner) {
        ::GetWindowRect(owner, &area);
    } else {
        ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    }
    ::GetWindowRect(m_hWnd, &own);
    const int w = own.right - own.left, h = own.bottom - own.top;
    // With an area from 100 to 900 and a window 200 wide, x is 100 + (800 - 200) / 2 = 400.
    int x = area.left + (area.right - area.left - w) / 2, y = area.top + (area.bottom - area.top - h) / 2;
    // SetWindowPos takes a child's position in its parent's client coordinates, while the
    // rectangles above are in screen coordinates.
    if ((::GetWindowLongA(m_hWnd, GWL_STYLE) & WS_CHILD) && ::GetParent(m_hWnd)) {
        POINT at{x, y};
        ::ScreenToClient(::GetParent(m_hWnd), &at);
        x = at.x;
        y = at.y;
    }
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {
struct DescendantMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
BOOL CALLBACK SendToChild(HWND child, LPARAM p) {
    const auto* a = reinterpret_cast<const DescendantMessage*>(p);
    ::SendMessageA(child, a->message, a->wParam, a->lParam);
    return TRUE;
}
}  // namespace

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam) {
    DescendantMessage args{message, wParam, lParam};
    // EnumChildWindows already walks every level below the window.
    ::EnumChildWindows(m_hWnd, SendToChild, reinterpret_cast<LPARAM>(&args));
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_pfnSuper) return ::CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

// Passes on the message being handled with its original parameters. Nested messages stack up in
// m_current, so the last entry is the innermost; outside any message the result is 0.
LRESULT CWnd::Default() {
    if (m_current.empty()) return 0;
    const Current now = m_current.back();
    return DefWindowProc(now.message, now.wParam, now.lParam);
}

bool CWnd::PreTranslateMessage(MSG*) {
    return false;
}

bool CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    // A wParam of 0x00010064 gives id 100 and code 1. Sent by a control, that code is no click, so
    // the command goes unrouted.
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    HWND control = reinterpret_cast<HWND>(lParam);
    if (control) {
        if (CWnd* child = FromHandlePermanent(control)) {
            LRESULT ignored = 0;
            if (child->OnChildNotify(WM_COMMAND, wParam, lParam, &ignored)) return true;
        }
        // A control's notification is a command only when it is a click.
        if (code != BN_CLICKED) return false;
    }
    return OnCmdMsg(id, nullptr);
}

bool CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (!header) return false;
    if (CWnd* child = FromHandlePermanent(header->hwndFrom)) {
        if (child != this && child->OnChildNotify(WM_NOTIFY, wParam, lParam, result)) return true;
    }
    return false;
}

bool CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) {
    return false;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // The table comes first, so an entry for WM_COMMAND or WM_NOTIFY bypasses the routing below.
    if (m_messages.Dispatch(message, wParam, lParam, result)) return result;
    if (message == WM_COMMAND) {
        if (OnCommand(wParam, lParam)) return 0;
    } else if (message == WM_NOTIFY) {
        if (OnNotify(wParam, lParam, &result)) return result;
    }
    return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    m_current.push_back({message, wParam, lParam});
    LRESULT result = 0;
    try {
        result = WindowProc(message, wParam, lParam);
    } catch (...) {
        // Nothing may unwind through the system's window procedure.
        result = 0;
    }
    m_current.pop_back();
    if (message == WM_NCDESTROY) {
        if (m_pfnSuper) ::SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
        m_pfnSuper = nullptr;
        Detach();
        // Comes last, after the object has let go of the window, and only the local result is used
        // afterwards, so an override may delete the object.
        PostNcDestroy();
    }
    return result;
}

LRESULT CALLBACK FrameworkWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* wnd = CWnd::FromHandlePermanent(window);
    if (!wnd && t_pWndInit) {
        wnd = t_pWndInit;
        // Cleared before the message is handled, so that child windows created by a handler do not
        // claim the same object.
        t_pWndInit = nullptr;
        wnd->Attach(window);
    }
    if (!wnd) return ::DefWindowProcA(window, message, wParam, lParam);
    return wnd->Dispatch(window, message, wParam, lParam);
}
