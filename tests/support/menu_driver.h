// Waits for the popup menu that this process tracks, reads its entries, and picks one with the
// keyboard from a thread of its own, as a user would while the code under test waits in the menu.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "own_window.h"

namespace lktest {

struct MenuEntry {
    std::string text;  // without the mnemonic marker
    UINT id = 0;
    bool separator = false;
    bool submenu = false;
    bool isDefault = false;
};

inline HWND FindOwnPopupMenu() {
    return FindOwnTopWindow("#32768");
}

inline std::vector<MenuEntry> ReadMenu(HMENU menu) {
    std::vector<MenuEntry> entries;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        char text[256] = {};
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_SUBMENU | MIIM_STATE | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = sizeof text - 1;
        MenuEntry entry;
        if (GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info)) {
            entry.separator = (info.fType & MFT_SEPARATOR) != 0;
            entry.submenu = info.hSubMenu != nullptr;
            entry.isDefault = (info.fState & MFS_DEFAULT) != 0;
            entry.id = info.wID;
            for (const char* c = text; *c; ++c) {
                if (*c != '&') entry.text += *c;
            }
        }
        entries.push_back(entry);
    }
    return entries;
}

// |choose| sees the entries and returns the position to pick, or -1 to close the menu unpicked.
class MenuPicker {
public:
    explicit MenuPicker(std::function<int(const std::vector<MenuEntry>&)> choose) {
        m_thread = ActOnOwnWindow("#32768", [this, choose](HWND menuWindow) {
            auto menu = reinterpret_cast<HMENU>(SendMessageA(menuWindow, MN_GETHMENU, 0, 0));
            m_entries = ReadMenu(menu);
            m_seen = true;
            const int pick = choose(m_entries);
            if (pick < 0) {
                PostMessageA(menuWindow, WM_KEYDOWN, VK_ESCAPE, 0);
                return;
            }
            // The keyboard skips separators: one step down for each entry up to the pick.
            for (int p = 0; p <= pick && p < static_cast<int>(m_entries.size()); ++p) {
                if (!m_entries[static_cast<size_t>(p)].separator)
                    PostMessageA(menuWindow, WM_KEYDOWN, VK_DOWN, 0);
            }
            PostMessageA(menuWindow, WM_KEYDOWN, VK_RETURN, 0);
        });
    }
    ~MenuPicker() {
        if (m_thread.joinable()) m_thread.join();
    }
    MenuPicker(const MenuPicker&) = delete;
    MenuPicker& operator=(const MenuPicker&) = delete;
    // The entries the menu showed; waits for the picker to be done.
    const std::vector<MenuEntry>& Seen() {
        if (m_thread.joinable()) m_thread.join();
        return m_entries;
    }
    bool WasShown() {
        Seen();
        return m_seen;
    }

private:
    std::thread m_thread;
    std::vector<MenuEntry> m_entries;
    bool m_seen = false;
};

// The position of the first entry whose text is |text|, or -1.
inline int FindEntry(const std::vector<MenuEntry>& entries, const std::string& text) {
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].text == text) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace lktest
