// Windows: attach, subclass, typed message tables with ranges, registered messages, reflection.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/cmd.h"

// A message number registered by name once per process.
UINT RegisteredMessage(const char* name);

// Message handlers of one window. A handler returns the message result; it may call
// CWnd::Default() to run the default handling first or last.
class MessageTable {
public:
    using Handler = std::function<LRESULT(WPARAM, LPARAM)>;

    template <class T>
    void On(UINT message, T* self, LRESULT (T::*handler)(WPARAM, LPARAM)) {
        Add(message, message, [self, handler](WPARAM w, LPARAM l) { return (self->*handler)(w, l); });
    }
    template <class T>
    void OnRange(UINT first, UINT last, T* self, LRESULT (T::*handler)(UINT, WPARAM, LPARAM)) {
        m_entries.push_back({first, last, nullptr, [self, handler](UINT m, WPARAM w, LPARAM l) {
                                 return (self->*handler)(m, w, l);
                             }});
    }
    void Add(UINT first, UINT last, Handler handler) {
        m_entries.push_back({first, last, std::move(handler), {}});
    }

    bool Dispatch(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) const;

private:
    struct Entry {
        UINT first, last;
        Handler handler;
        std::function<LRESULT(UINT, WPARAM, LPARAM)> ranged;
    };
    std::vector<Entry> m_entries;
};

class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // The object that owns a window, or nullptr for a window the framework does not know.
    static CWnd* FromHandlePermanent(HWND window);

    bool Attach(HWND window);
    HWND Detach();
    // Routes the window's messages through this object; the old procedure becomes the default.
    bool SubclassWindow(HWND window);
    bool SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow();

    // Creates a window of a framework class (or of a system class, subclassed after creation).
    bool CreateEx(DWORD exStyle, const char* className, const char* title, DWORD style, const RECT& rect,
                  HWND parent, HMENU menuOrId, void* param = nullptr);
    bool CreateEx(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y, int cx,
                  int cy, HWND parent, HMENU menuOrId, void* param = nullptr);
    bool DestroyWindow();

    operator HWND() const { return m_hWnd; }
    CWnd* GetParentFrame() const;
    HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
    std::string GetWindowText() const;
    void SetWindowText(const std::string& text) { ::SetWindowTextA(m_hWnd, text.c_str()); }
    LRESULT SendMessage(UINT m, WPARAM w = 0, LPARAM l = 0) const { return ::SendMessageA(m_hWnd, m, w, l); }
    bool PostMessage(UINT m, WPARAM w = 0, LPARAM l = 0) const { return ::PostMessageA(m_hWnd, m, w, l); }
    bool IsWindowVisible() const { return m_hWnd && ::IsWindowVisible(m_hWnd); }
    void CenterWindow(HWND alternateOwner = nullptr);
    // Sends a message to every descendant window, deep.
    void SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam);

    // The procedure for every message; runs the table, then the default handling.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Default handling of the message being processed.
    LRESULT Default();
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    virtual bool PreTranslateMessage(MSG* msg);
    virtual bool OnCommand(WPARAM wParam, LPARAM lParam);
    virtual bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
    // A control's own chance at the WM_COMMAND or WM_NOTIFY that it sent to its parent.
    virtual bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Called after WM_NCDESTROY, when the handle is already detached.
    virtual void PostNcDestroy() {}

    HWND m_hWnd = nullptr;

protected:
    MessageTable m_messages;

private:
    friend LRESULT CALLBACK FrameworkWndProc(HWND, UINT, WPARAM, LPARAM);
    friend class CDialog;
    LRESULT Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    WNDPROC m_pfnSuper = nullptr;
    struct Current {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Current> m_current;
};

LRESULT CALLBACK FrameworkWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The window class that framework windows are made of, registered on first use.
const char* FrameworkWindowClass(UINT classStyle = CS_DBLCLKS, HBRUSH background = nullptr,
                                 HICON icon = nullptr);

// Owner of any GDI object: deleted with the owner.
template <class Handle>
class GdiObject {
public:
    GdiObject() = default;
    explicit GdiObject(Handle handle) : m_handle(handle) {}
    ~GdiObject() { Reset(); }
    GdiObject(GdiObject&& other) noexcept : m_handle(other.Release()) {}
    GdiObject& operator=(GdiObject&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

    Handle Get() const { return m_handle; }
    operator Handle() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }
    Handle Release() {
        Handle handle = m_handle;
        m_handle = nullptr;
        return handle;
    }
    void Reset(Handle handle = nullptr) {
        if (m_handle) ::DeleteObject(m_handle);
        m_handle = handle;
    }

private:
    Handle m_handle = nullptr;
};
using CFont = GdiObject<HFONT>;
using CBitmap = GdiObject<HBITMAP>;
using CBrush = GdiObject<HBRUSH>;
using CPen = GdiObject<HPEN>;
using CRgn = GdiObject<HRGN>;
using CPalette = GdiObject<HPALETTE>;

// Selects an object into a context for one scope.
class SelectScope {
public:
    SelectScope(HDC dc, HGDIOBJ object) : m_dc(dc), m_old(object ? ::SelectObject(dc, object) : nullptr) {}
    ~SelectScope() {
        if (m_old) ::SelectObject(m_dc, m_old);
    }
    SelectScope(const SelectScope&) = delete;
    SelectScope& operator=(const SelectScope&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_old;
};

// A memory context owned for one scope.
class MemoryDC {
public:
    explicit MemoryDC(HDC compatible = nullptr) : m_dc(::CreateCompatibleDC(compatible)) {}
    ~MemoryDC() {
        if (m_dc) ::DeleteDC(m_dc);
    }
    MemoryDC(const MemoryDC&) = delete;
    MemoryDC& operator=(const MemoryDC&) = delete;
    operator HDC() const { return m_dc; }

private:
    HDC m_dc;
};

// The screen context of a window (or the whole screen) for one scope.
class WindowDC {
public:
    explicit WindowDC(HWND window = nullptr) : m_window(window), m_dc(::GetDC(window)) {}
    ~WindowDC() {
        if (m_dc) ::ReleaseDC(m_window, m_dc);
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    operator HDC() const { return m_dc; }

private:
    HWND m_window;
    HDC m_dc;
};

// Owner of a kernel handle.
class CHandle {
public:
    CHandle() = default;
    explicit CHandle(HANDLE handle) : m_handle(handle) {}
    ~CHandle() { Reset(); }
    CHandle(CHandle&& other) noexcept : m_handle(other.Release()) {}
    CHandle& operator=(CHandle&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    CHandle(const CHandle&) = delete;
    CHandle& operator=(const CHandle&) = delete;
    HANDLE Get() const { return m_handle; }
    HANDLE Release() {
        HANDLE handle = m_handle;
        m_handle = nullptr;
        return handle;
    }
    void Reset(HANDLE handle = nullptr) {
        if (m_handle && m_handle != INVALID_HANDLE_VALUE) ::CloseHandle(m_handle);
        m_handle = handle;
    }

private:
    HANDLE m_handle = nullptr;
};
