// The menus of another process as a user meets them: opened from the keyboard, read from inside
// that process by the menu_reader hook library of the peers (the menu functions cannot read
// another process's menus), and answered with keys.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "browser_process.h"

namespace lktest {

struct RemoteMenuItem {
    UINT id = 0;
    UINT state = 0;
    UINT type = 0;
    std::string text;  // as the menu holds it, with "\t" for the tab and '&' before the access key
    bool Separator() const { return (type & MFT_SEPARATOR) != 0; }
    bool Grayed() const { return (state & (MFS_GRAYED | MFS_DISABLED)) != 0; }
    bool Checked() const { return (state & MFS_CHECKED) != 0; }
    bool Default() const { return (state & MFS_DEFAULT) != 0; }
};

struct RemoteMenu {
    std::string owner;  // the class of the window that owns the menu
    std::vector<RemoteMenuItem> items;
};

class RemoteMenuReader {
public:
    static constexpr DWORD kBlockSize = 65536;

    RemoteMenuReader() {
        m_mapping = ::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kBlockSize,
                                         "LkTestMenuReader");
        if (m_mapping)
            m_block = static_cast<BYTE*>(::MapViewOfFile(m_mapping, FILE_MAP_READ, 0, 0, kBlockSize));
    }
    ~RemoteMenuReader() {
        if (m_hook) ::UnhookWindowsHookEx(m_hook);
        if (m_library) ::FreeLibrary(m_library);
        if (m_block) ::UnmapViewOfFile(m_block);
        if (m_mapping) ::CloseHandle(m_mapping);
    }
    RemoteMenuReader(const RemoteMenuReader&) = delete;
    RemoteMenuReader& operator=(const RemoteMenuReader&) = delete;

    // Hooks the thread that owns |window|; menus that open on it from then on are read.
    bool Attach(HWND window) {
        if (!m_block) return false;
        const std::string path = std::string(LK_PEER_DIR) + "\\menu_reader.dll";
        if (!m_library) m_library = ::LoadLibraryA(path.c_str());
        if (!m_library) return false;
        const auto hook = reinterpret_cast<HOOKPROC>(
            reinterpret_cast<void*>(::GetProcAddress(m_library, "MenuReaderHook")));
        if (!hook) return false;
        if (m_hook) ::UnhookWindowsHookEx(m_hook);
        m_hook = ::SetWindowsHookExA(WH_CALLWNDPROCRET, hook, m_library,
                                     ::GetWindowThreadProcessId(window, nullptr));
        return m_hook != nullptr;
    }

    DWORD Sequence() const {
        DWORD sequence = 0;
        if (m_block) std::memcpy(&sequence, m_block, 4);
        return sequence;
    }

    // The last menu read after the sequence number |after|; empty when none came in time.
    std::optional<RemoteMenu> WaitForMenu(DWORD after, int timeoutMs = 10000) const {
        if (!WaitFor([&] { return Sequence() != after; }, timeoutMs)) return std::nullopt;
        // A menu whose owner passes the opening on to its parents is read once for each; the last
        // reading is the one the menu shows.
        DWORD seen = 0;
        do {
            seen = Sequence();
            ::Sleep(150);
        } while (Sequence() != seen);
        DWORD length = 0;
        std::memcpy(&length, m_block + 4, 4);
        std::istringstream text(
            std::string(reinterpret_cast<const char*>(m_block + 8), std::min<DWORD>(length, kBlockSize - 8)));
        RemoteMenu menu;
        std::getline(text, menu.owner);
        for (std::string line; std::getline(text, line);) {
            RemoteMenuItem item;
            std::istringstream fields(line);
            std::string id, state, type;
            std::getline(fields, id, '\t');
            std::getline(fields, state, '\t');
            std::getline(fields, type, '\t');
            std::getline(fields, item.text);
            item.id = static_cast<UINT>(std::stoul(id, nullptr, 16));
            item.state = static_cast<UINT>(std::stoul(state, nullptr, 16));
            item.type = static_cast<UINT>(std::stoul(type, nullptr, 16));
            menu.items.push_back(item);
        }
        return menu;
    }

private:
    HANDLE m_mapping = nullptr;
    BYTE* m_block = nullptr;
    HMODULE m_library = nullptr;
    HHOOK m_hook = nullptr;
};

// The popup menu window that the process shows, if any.
inline HWND FindPopupMenuOf(DWORD process) {
    struct Search {
        DWORD process;
        HWND found;
    } search{process, nullptr};
    ::EnumWindows(
        [](HWND window, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            if (owner == s->process && ClassName(window) == "#32768" && ::IsWindowVisible(window)) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Keys for the menu loop of the thread that owns |window|: the loop reads the whole thread's
// queue, so any of its windows will do.
inline void PostKey(HWND window, UINT key) {
    ::PostMessageA(window, WM_KEYDOWN, key, 1);
    ::PostMessageA(window, WM_KEYUP, key, 0xC0000001);
}
inline void PostChar(HWND window, char c) {
    ::PostMessageA(window, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 1);
}

// Opens the menu of the menu bar whose access key is |key|, as Alt and the key would.
inline void OpenMenuBarItem(HWND frame, char key) {
    ::PostMessageA(frame, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(static_cast<unsigned char>(key)));
}

}  // namespace lktest
