// The rules of the shell helpers that need no Windows: which paths may be parsed, how item ID
// lists are measured, and how the shell's context menu is trimmed before it is shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A full drive ("C:\...") or UNC ("\\...") path without a '*' and without an element made only
// of dots.
bool IsItemPathAccepted(std::string_view path);

// An item ID list: items that each start with their 16-bit byte count, ended by a zero count.
// Bytes of the list without its terminator.
std::size_t ItemListBytes(const std::uint8_t* list);
// Offset of the last item (0 for an empty list).
std::size_t LastItemOffset(const std::uint8_t* list);

// One entry of a shell context menu as it was filled.
struct ShellMenuEntry {
    std::string verb;  // the shell's verb, empty when it has none
    bool separator = false;
    int submenuEntries = -1;  // -1: no submenu
};
// Stands for the own Rename entry in the trimmed menu.
inline constexpr int kOwnRenameEntry = -1;
// The trimmed menu, as indexes into |entries| in order, with kOwnRenameEntry where the own entry
// goes: "cut" and "copy" go, as do submenus of a single entry; the own entry stands before the
// second-to-last entry when asked for; no two separators stand together.
std::vector<int> TrimShellMenu(const std::vector<ShellMenuEntry>& entries, bool ownRename);
