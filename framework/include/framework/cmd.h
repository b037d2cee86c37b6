// Command targets: typed handler tables for commands and their update handlers.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The state a command's update handler reports: for a menu item, a tool-bar button or a probe.
class CCmdUI {
public:
    virtual ~CCmdUI() = default;
    virtual void Enable(bool on = true) { m_bEnabled = on; }
    virtual void SetCheck(int check = 1) { m_nCheck = check; }
    virtual void SetText(const char* text) { m_strText = text ? text : ""; }

    UINT m_nID = 0;
    bool m_bEnabled = true;
    int m_nCheck = 0;
    std::string m_strText;
    // The menu and position of the item when the update concerns a menu item; a handler may
    // remove the item.
    HMENU m_hMenu = nullptr;
    UINT m_nIndex = 0;
};

// One table per command target; entries are bound by ordinary typed code:
//   m_commands.On(kCmdStop, this, &CWebView::OnStop).EnabledIf(&CWebView::IsLoading);
class CommandTable {
public:
    struct Entry {
        UINT first = 0, last = 0;
        std::function<void(UINT)> execute;
        std::function<void(CCmdUI*)> update;
    };

    template <class T>
    class Binding {
    public:
        Binding(Entry& entry, T* self) : m_entry(entry), m_self(self) {}
        template <class U>
        Binding& EnabledIf(bool (U::*predicate)() const) {
            T* self = m_self;
            m_entry.update = [self, predicate](CCmdUI* ui) { ui->Enable((self->*predicate)()); };
            return *this;
        }
        template <class U>
        Binding& Update(void (U::*handler)(CCmdUI*)) {
            T* self = m_self;
            m_entry.update = [self, handler](CCmdUI* ui) { (self->*handler)(ui); };
            return *this;
        }

    private:
        Entry& m_entry;
        T* m_self;
    };

    template <class T, class U>
    Binding<T> On(UINT id, T* self, void (U::*handler)()) {
        Entry& entry = Add(id, id);
        entry.execute = [self, handler](UINT) { (self->*handler)(); };
        return Binding<T>(entry, self);
    }
    template <class T, class U>
    Binding<T> OnRange(UINT first, UINT last, T* self, void (U::*handler)(UINT)) {
        Entry& entry = Add(first, last);
        entry.execute = [self, handler](UINT id) { (self->*handler)(id); };
        return Binding<T>(entry, self);
    }
    // An update handler alone, for a command that a later target in the route carries out.
    template <class T, class U>
    void OnUpdate(UINT id, T* self, void (U::*handler)(CCmdUI*)) {
        Entry& entry = Add(id, id);
        entry.update = [self, handler](CCmdUI* ui) { (self->*handler)(ui); };
    }

    // Runs the command (update == nullptr) or its update handler. False when no entry matches.
    bool Dispatch(UINT id, CCmdUI* update) const;

private:
    Entry& Add(UINT first, UINT last);
    std::vector<std::unique_ptr<Entry>> m_entries;
};

class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;
    // The command route: a target tries its own table and then hands on along the route.
    virtual bool OnCmdMsg(UINT id, CCmdUI* update) { return m_commands.Dispatch(id, update); }

    void BeginWaitCursor();
    void EndWaitCursor();

protected:
    CommandTable m_commands;

private:
    HCURSOR m_hOldCursor = nullptr;
};

// Whether the route enables the command; a command that no target handles is disabled.
bool IsCommandEnabled(CCmdTarget* route, UINT id);
