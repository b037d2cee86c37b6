/*
 * Turns file paths into shell item ID lists and uses those lists to show the shell's context menu
 * or run a default verb. The path-based functions parse a path and hand the list on. The list is
 * then split into a parent folder, which is bound, and a last item, which is asked for its
 * IContextMenu. The shell fills a popup menu, the menu is trimmed, and the chosen id goes back to
 * the same IContextMenu as an offset from the first id. COM pointers, lists and menus sit in small
 * scoped holders, so an early return releases what was acquired so far.
 */
#include "file_ui/shell_namespace.h"

#include <shlwapi.h>

#include <cstring>

#include "core/path_names.h"
#include "file_ui/core/shell_menu_rules.h"
#include "respack_ids.h"
#include "utilities.h"

namespace {

// Shell command ids run from 1, so that 0 stays "nothing chosen"; the shell's own are below
// kLastCommandId and the own entry comes right after them.
constexpr UINT kFirstCommandId = 1;
// The shell may use offsets 0 to 0x7FFE, so the own entry gets 0x8000 at most, which still fits
// the 16 bits of a menu command id.
constexpr UINT kLastCommandId = 0x7FFF;
constexpr std::size_t kWidePathChars = MAX_PATH;
constexpr UINT kVerbChars = 64;

// Owns one COM reference and releases it at scope end. Copying is deleted because two holders
// would release the same reference twice.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() {
        if (m_p) m_p->Release();
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    T* operator->() const { return m_p; }
    T* Get() const { return m_p; }
    // Hands out the raw slot without releasing what it holds, so use it once, on an empty holder;
    // a second fill would lose the first reference.
    T** Out() { return &m_p; }
    void** OutVoid() { return reinterpret_cast<void**>(&m_p); }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

// Owns a list allocated by the shell or by CopyBytes. CoTaskMemFree accepts null, so an unfilled
// holder needs no test. As with ComPtr, Out() frees nothing and belongs on an empty holder.
class ItemList {
public:
    ItemList() = default;
    ~ItemList() { ::CoTaskMemFree(m_p); }
    ItemList(const ItemList&) = delete;
    ItemList& operator=(const ItemList&) = delete;
    LPITEMIDLIST Get() const { return m_p; }
    LPITEMIDLIST* Out() { return &m_p; }

private:
    LPITEMIDLIST m_p = nullptr;
};

// Owns a popup menu. Creation can fail, so users test Get() before filling the menu.
class PopupMenu {
public:
    PopupMenu() : m_menu(::CreatePopupMenu()) {}
    ~PopupMenu() {
        if (m_menu) ::DestroyMenu(m_menu);
    }
    PopupMenu(const PopupMenu&) = delete;
    PopupMenu& operator=(const PopupMenu&) = delete;
    HMENU Get() const { return m_menu; }

private:
    HMENU m_menu;
};

const std::uint8_t* Bytes(LPCITEMIDLIST list) {
    return reinterpret_cast<const std::uint8_t*>(list);
}

// Converts to the wide, writable buffer that ParseDisplayName takes. The buffer includes the
// terminator, so 259 characters fit and 260 are refused. Invalid bytes make the conversion fail
// rather than turn into some other name.
bool ToWide(const std::string& text, wchar_t (&wide)[kWidePathChars]) {
    if (text.size() >= kWidePathChars) return false;
    const int got = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS | MB_USEGLYPHCHARS, text.c_str(), -1,
                                          wide, static_cast<int>(kWidePathChars));
    return got > 0;
}

// A copy of |size| bytes of |list| with three zero bytes after them.
LPITEMIDLIST CopyBytes(LPCITEMIDLIST first, UINT firstSize, LPCITEMIDLIST second, UINT secondSize) {
    // The first two of the extra bytes are the zero size field that ends an item list. Sizes of 20
    // and 14 give 37 bytes, with the terminator at offset 34. The sizes passed in must therefore
    // leave out the sources' own terminators.
    auto* copy = static_cast<std::uint8_t*>(::CoTaskMemAlloc(firstSize + secondSize + 3));
    if (!copy) return nullptr;
    // The size tests let a missing list come in as null with size 0, without passing null to
    // memcpy.
    if (firstSize) std::memcpy(copy, first, firstSize);
    if (secondSize) std::memcpy(copy + firstSize, second, secondSize);
    std::memset(copy + firstSize + secondSize, 0, 3);
    return reinterpret_cast<LPITEMIDLIST>(copy);
}

// The shell's verb of a command (offset from the first id), or empty.
std::string VerbOf(IContextMenu* menu, UINT offset) {
    char verb[kVerbChars] = {};
    if (FAILED(menu->GetCommandString(offset, GCS_VERBA, nullptr, verb, kVerbChars))) return {};
    // Ends the text even if a shell extension filled the whole buffer without a terminator.
    verb[kVerbChars - 1] = '\0';
    return verb;
}

std::string ParsingName(IShellFolder* folder, LPCITEMIDLIST item) {
    STRRET name{};
    if (FAILED(folder->GetDisplayNameOf(item, SHGDN_FORPARSING, &name))) return {};
    // Every form of the answer counts; NT answers in wide characters. StrRetToBuf frees them.
    char buffer[MAX_PATH + 1] = {};
    if (FAILED(::StrRetToBufA(&name, item, buffer, MAX_PATH))) return {};
    return buffer;
}

// Empty for a list that has no place in the file system, such as a virtual folder; callers use
// that as the sign to look elsewhere.
std::string PathOfList(LPCITEMIDLIST list) {
    char buffer[MAX_PATH + 1] = {};
    if (!::SHGetPathFromIDListA(list, buffer)) return {};
    return buffer;
}

// Takes the offset from the first id, not the menu id itself. The command's verb is sent when it
// has one, otherwise the offset packed into the pointer. The info block points into |verb| and
// |directory|, so both strings must live until InvokeCommand returns.
void InvokeCommand(HWND owner, IContextMenu* menu, UINT offset, const std::string& directory) {
    const std::string verb = VerbOf(menu, offset);
    CMINVOKECOMMANDINFO info{};
    info.cbSize = sizeof info;
    info.hwnd = owner;
    info.lpVerb = verb.empty() ? MAKEINTRESOURCEA(offset) : verb.c_str();
    info.lpDirectory = directory.empty() ? nullptr : directory.c_str();
    info.nShow = SW_SHOWNORMAL;
    menu->InvokeCommand(&info);
}

// Describes the menu as plain values for TrimShellMenu, one entry per position.
std::vector<ShellMenuEntry> ReadMenu(HMENU menu, IContextMenu* context) {
    std::vector<ShellMenuEntry> entries;
    const int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_SUBMENU;
        ShellMenuEntry entry;
        if (::GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info)) {
            entry.separator = (info.fType & MFT_SEPARATOR) != 0;
            if (info.hSubMenu) entry.submenuEntries = ::GetMenuItemCount(info.hSubMenu);
            // Separators and submenus have no command to ask about. The range test also keeps id 0
            // from wrapping round in the subtraction; id 1 gives offset 0.
            if (!entry.separator && !info.hSubMenu && info.wID >= kFirstCommandId &&
                info.wID <= kLastCommandId)
                entry.verb = VerbOf(context, info.wID - kFirstCommandId);
        }
        // Added even when the item could not be read, so that entries[i] stays the item at
        // position i; ApplyTrim deletes by these positions.
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Takes out what the trimmed menu leaves out and puts the own entry where it stands.
void ApplyTrim(HMENU menu, std::size_t count, const std::vector<int>& kept, UINT ownId) {
    // |kept| holds old menu positions in menu order, with kOwnRenameEntry marking the own entry.
    // With 5 items and kept = {0, own, 3}, items 4, 2 and 1 are deleted, and the own entry goes in
    // at position 1, between the old 0 and 3.
    std::vector<bool> keep(count, false);
    int ownAt = -1;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (kept[i] == kOwnRenameEntry) {
            ownAt = static_cast<int>(i);
        } else {
            keep[static_cast<std::size_t>(kept[i])] = true;
        }
    }
    // Runs from the end, because deleting an item moves the later ones up and would spoil
    // positions still to be visited.
    for (std::size_t i = count; i-- > 0;) {
        if (!keep[i]) ::DeleteMenu(menu, static_cast<UINT>(i), MF_BYPOSITION);
    }
    // Comes after the deletions: only then does an index in |kept| equal a position in the menu.
    if (ownAt >= 0) {
        const std::string text = LoadResString(ResInst, IDS_SHELL_MENU_RENAME);
        ::InsertMenuA(menu, static_cast<UINT>(ownAt), MF_BYPOSITION | MF_STRING, ownId, text.c_str());
    }
}

}  // namespace

// The size leaves out the terminator, which is what CopyBytes expects since it adds its own.
UINT GetItemIDListSize(LPCITEMIDLIST list) {
    return static_cast<UINT>(ItemListBytes(Bytes(list)));
}

bool ConcatItemIDLists(LPCITEMIDLIST first, LPCITEMIDLIST second, LPITEMIDLIST* out) {
    if (!out || (!first && !second)) return false;
    *out = CopyBytes(first, GetItemIDListSize(first), second, GetItemIDListSize(second));
    return *out != nullptr;
}

// The result points into |list| and is not a copy: do not free it, and do not use it after the
// list is freed.
bool GetLastItemID(LPCITEMIDLIST list, LPCITEMIDLIST* out) {
    if (!list || !out) return false;
    *out = reinterpret_cast<LPCITEMIDLIST>(Bytes(list) + LastItemOffset(Bytes(list)));
    return true;
}

// A list of one item gives an empty list, which BindShellFolder takes as the desktop, so items
// directly on the desktop work like any others.
bool CopyParentItemIDList(LPCITEMIDLIST list, LPITEMIDLIST* out) {
    if (!out || GetItemIDListSize(list) == 0) return false;
    *out = CopyBytes(list, static_cast<UINT>(LastItemOffset(Bytes(list))), nullptr, 0);
    return *out != nullptr;
}

// Succeeds only if the shell can parse the path at this moment, which is why the menu functions
// call it again afterwards to learn whether a file is gone. The caller frees the result with
// CoTaskMemFree.
bool PathToItemIDList(HWND owner, const std::string& path, LPITEMIDLIST* out) {
    if (!out || !IsItemPathAccepted(path)) return false;
    wchar_t wide[kWidePathChars];
    if (!ToWide(path, wide)) return false;
    ComPtr<IShellFolder> desktop;
    if (FAILED(::SHGetDesktopFolder(desktop.Out()))) return false;
    ItemList parsed;
    if (FAILED(desktop->ParseDisplayName(owner, nullptr, wide, nullptr, parsed.Out(), nullptr)) ||
        !parsed.Get())
        return false;
    *out = CopyBytes(parsed.Get(), GetItemIDListSize(parsed.Get()), nullptr, 0);
    return *out != nullptr;
}

bool BindShellFolder(LPCITEMIDLIST list, IShellFolder** out) {
    if (!out) return false;
    *out = nullptr;
    ComPtr<IShellFolder> desktop;
    if (FAILED(::SHGetDesktopFolder(desktop.Out()))) return false;
    // The desktop is the root and has no list to bind with. The holder drops its own reference on
    // return, so the caller needs one of its own.
    if (GetItemIDListSize(list) == 0) {
        *out = desktop.Get();
        (*out)->AddRef();
        return true;
    }
    return SUCCEEDED(desktop->BindToObject(list, nullptr, IID_IShellFolder, reinterpret_cast<void**>(out))) &&
           *out;
}

// The order matters: the shell fills the menu first, then the entries are read and trimmed, and
// only then is the menu shown. |parent| must be the folder of all |items|, whose lists are
// relative to it. True means that the menu was shown, even if the user chose nothing.
bool TrackShellContextMenu(HWND owner, LPCITEMIDLIST parent, UINT count, LPCITEMIDLIST* items, int x, int y,
                           bool* rename) {
    if (rename) *rename = false;
    if (!count || !items) return false;
    ComPtr<IShellFolder> folder;
    if (!BindShellFolder(parent, folder.Out())) return false;
    ComPtr<IContextMenu> context;
    if (FAILED(folder->GetUIObjectOf(owner, count, items, IID_IContextMenu, nullptr, context.OutVoid())) ||
        !context)
        return false;
    PopupMenu menu;
    if (!menu.Get()) return false;
    const HRESULT filled =
        context->QueryContextMenu(menu.Get(), 0, kFirstCommandId, kLastCommandId, CMF_NORMAL);
    if (FAILED(filled)) return false;
    // On success the code part is the highest offset used plus one. Offsets 0 to 41 give 42; the
    // shell's ids are then 1 to 42, and the own id is 43.
    const UINT ownId = kFirstCommandId + HRESULT_CODE(filled);
    const auto entries = ReadMenu(menu.Get(), context.Get());
    // The own entry is asked for only with a single item and a caller that can be told of the
    // choice.
    ApplyTrim(menu.Get(), entries.size(), TrimShellMenu(entries, count == 1 && rename), ownId);

    // TPM_RETURNCMD returns the chosen id here instead of sending WM_COMMAND to the owner, whose
    // own command ids could clash with the shell's.
    const UINT chosen = static_cast<UINT>(::TrackPopupMenu(
        menu.Get(), TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN, x, y, 0, owner, nullptr));
    if (chosen == 0) return true;
    if (chosen == ownId) {
        if (rename) *rename = true;
        return true;
    }
    // The folder the command runs in: the items' own folder.
    std::string directory = PathOfList(parent);
    // Used when the parent has no file system path of its own, although the item's parsing name
    // may still contain a folder.
    if (directory.empty() && count == 1) directory = SplitPath(ParsingName(folder.Get(), items[0])).folder;
    InvokeCommand(owner, context.Get(), chosen - kFirstCommandId, directory);
    return true;
}

// |last| points into |item|, while the parent is a separate copy freed on return.
bool ShowItemContextMenu(HWND owner, LPCITEMIDLIST item, int x, int y, bool* rename) {
    ItemList parent;
    LPCITEMIDLIST last = nullptr;
    if (!CopyParentItemIDList(item, parent.Out()) || !GetLastItemID(item, &last)) return false;
    return TrackShellContextMenu(owner, parent.Get(), 1, &last, x, y, rename);
}

bool ShowShellContextMenu(HWND owner, const std::string& path, int x, int y, bool* gone, bool* rename) {
    if (gone) *gone = false;
    if (rename) *rename = false;
    ItemList list;
    if (!PathToItemIDList(owner, path, list.Out())) return false;
    const bool shown = ShowItemContextMenu(owner, list.Get(), x, y, rename);
    // Parsed anew after the menu has closed, whatever was chosen, so a file that was moved or
    // renamed away counts as gone as well as a deleted one.
    if (gone) {
        ItemList again;
        *gone = !PathToItemIDList(owner, path, again.Out());
    }
    return shown;
}

// Returns early, leaving |gone| untouched, when the folder itself cannot be opened; the caller
// must cope with fewer flags than names.
bool ShowShellContextMenuMulti(HWND owner, const std::string& folderPath,
                               const std::vector<std::string>& names, int x, int y, std::vector<bool>* gone) {
    ItemList folderList;
    if (!PathToItemIDList(owner, folderPath, folderList.Out())) return false;
    ComPtr<IShellFolder> folder;
    if (!BindShellFolder(folderList.Get(), folder.Out())) return false;
    // Sized once and kept until the menu is done: |items| holds pointers owned by these holders.
    std::vector<ItemList> parsed(names.size());
    std::vector<LPCITEMIDLIST> items;
    for (std::size_t i = 0; i < names.size(); ++i) {
        wchar_t wide[kWidePathChars];
        // A name that cannot be converted or parsed is left out of the menu but still gets its
        // flag below. If no name is left, the count is 0 and no menu is shown.
        if (!ToWide(names[i], wide)) continue;
        if (SUCCEEDED(folder->ParseDisplayName(owner, nullptr, wide, nullptr, parsed[i].Out(), nullptr)) &&
            parsed[i].Get())
            items.push_back(parsed[i].Get());
    }
    const bool shown = TrackShellContextMenu(owner, folderList.Get(), static_cast<UINT>(items.size()),
                                             items.data(), x, y, nullptr);
    if (gone) {
        gone->assign(names.size(), false);
        for (std::size_t i = 0; i < names.size(); ++i) {
            ItemList again;
            (*gone)[i] = !PathToItemIDList(owner, JoinPath(folderPath, names[i]), again.Out());
        }
    }
    return shown;
}

// Finds the default command without showing a menu: the shell fills a hidden one, and its marked
// entry is invoked. True means that the command was handed to the shell.
bool InvokeItemDefaultVerb(HWND owner, LPCITEMIDLIST item) {
    ItemList parent;
    LPCITEMIDLIST last = nullptr;
    if (!CopyParentItemIDList(item, parent.Out()) || !GetLastItemID(item, &last)) return false;
    ComPtr<IShellFolder> folder;
    if (!BindShellFolder(parent.Get(), folder.Out())) return false;
    ComPtr<IContextMenu> context;
    if (FAILED(folder->GetUIObjectOf(owner, 1, &last, IID_IContextMenu, nullptr, context.OutVoid())) ||
        !context)
        return false;
    PopupMenu menu;
    if (!menu.Get() ||
        FAILED(context->QueryContextMenu(menu.Get(), 0, kFirstCommandId, kLastCommandId, CMF_DEFAULTONLY)))
        return false;
    // The shell marks its default entry; it need not be the first one.
    const UINT id = ::GetMenuDefaultItem(menu.Get(), FALSE, 0);
    // GetMenuDefaultItem answers -1 when no entry is marked; nothing is run then.
    if (id == static_cast<UINT>(-1) || id < kFirstCommandId) return false;
    InvokeCommand(owner, context.Get(), id - kFirstCommandId, SplitPath(PathOfList(item)).folder);
    return true;
}

bool InvokeShellDefaultVerb(HWND owner, const std::string& path) {
    ItemList list;
    if (!PathToItemIDList(owner, path, list.Out())) return false;
    return InvokeItemDefaultVerb(owner, list.Get());
}
