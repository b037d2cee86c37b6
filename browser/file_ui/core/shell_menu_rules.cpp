/*
 * Checks paths, measures item ID lists and trims a filled context menu, working on plain data
 * only. The functions keep no state and need no order of calls. The two list functions walk the
 * same chain of byte counts, and the menu is trimmed in two passes from its end, then turned
 * round.
 */
#include "shell_menu_rules.h"

#include <algorithm>
#include <cctype>

namespace {

std::uint16_t ReadCount(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

// Only |verb| is lowered, so |wanted| must be given in lower case.
bool IsVerb(const std::string& verb, std::string_view wanted) {
    if (verb.size() != wanted.size()) return false;
    for (std::size_t i = 0; i < verb.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(verb[i])) != wanted[i]) return false;
    }
    return true;
}

}  // namespace

bool IsItemPathAccepted(std::string_view path) {
    const bool unc = path.size() >= 2 && path[0] == '\\' && path[1] == '\\';
    const bool drive = path.size() >= 3 && path[1] == ':' && path[2] == '\\';
    if (!unc && !drive) return false;
    if (path.find('*') != std::string_view::npos) return false;
    std::size_t start = 0;
    // Empty elements pass, which lets through the leading backslashes of a UNC path and a trailing
    // one; C:\a\..\b stops at its second element.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('\\', start), path.size());
        const std::string_view element = path.substr(start, end - start);
        if (!element.empty() && element.find_first_not_of('.') == std::string_view::npos) return false;
        start = end + 1;
    }
    return true;
}

// The zero count is the only thing that ends the walk. Items of 4 and 6 bytes give 10 here and 4
// from LastItemOffset.
std::size_t ItemListBytes(const std::uint8_t* list) {
    if (!list) return 0;
    std::size_t size = 0;
    while (const std::uint16_t count = ReadCount(list + size)) size += count;
    return size;
}

std::size_t LastItemOffset(const std::uint8_t* list) {
    if (!list) return 0;
    std::size_t at = 0, last = 0;
    while (const std::uint16_t count = ReadCount(list + at)) {
        last = at;
        at += count;
    }
    return last;
}

std::vector<int> TrimShellMenu(const std::vector<ShellMenuEntry>& entries, bool ownRename) {
    const int count = static_cast<int>(entries.size());
    // Walked from the end, as deleting there leaves the earlier positions where they were.
    std::vector<int> reversed;
    for (int position = count; position >= 1; --position) {
        const ShellMenuEntry& entry = entries[position - 1];
        const bool clipboard = IsVerb(entry.verb, "cut") || IsVerb(entry.verb, "copy");
        if (!clipboard && entry.submenuEntries != 1) reversed.push_back(position - 1);
        // Added after the second-to-last entry in reversed order, so it ends up before it, even if
        // that entry was dropped. A menu of fewer than two entries gets none.
        if (ownRename && position == count - 1) reversed.push_back(kOwnRenameEntry);
    }
    std::vector<int> trimmed;
    bool lastWasSeparator = false;
    for (const int index : reversed) {
        const bool separator = index != kOwnRenameEntry && entries[index].separator;
        // Of separators brought together by a dropped entry, the one nearest the end stays.
        if (separator && lastWasSeparator) continue;
        lastWasSeparator = separator;
        trimmed.push_back(index);
    }
    std::reverse(trimmed.begin(), trimmed.end());
    return trimmed;
}
