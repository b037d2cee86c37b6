// Files through the shell namespace: item ID lists, the shell's own context menu for one or more
// files, and a file's default verb. Plain values in and out; nothing is kept between calls.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

// Byte size of a list without its terminator; 0 for none or an empty list.
UINT GetItemIDListSize(LPCITEMIDLIST list);
// A new list, first + second (either may be missing, not both); free it with CoTaskMemFree.
bool ConcatItemIDLists(LPCITEMIDLIST first, LPCITEMIDLIST second, LPITEMIDLIST* out);
// The last item of the list (the list itself when it is empty).
bool GetLastItemID(LPCITEMIDLIST list, LPCITEMIDLIST* out);
// A new copy of the list without its last item; false for an empty list.
bool CopyParentItemIDList(LPCITEMIDLIST list, LPITEMIDLIST* out);
// The list of a full drive or UNC path; false for a relative path, one with a '*' or with an
// element made only of dots, and for a path the shell cannot parse.
bool PathToItemIDList(HWND owner, const std::string& path, LPITEMIDLIST* out);
// The folder of a list (the desktop itself for an empty one); the caller releases it.
bool BindShellFolder(LPCITEMIDLIST list, IShellFolder** out);

// The shell's menu for items of one folder, shown at a screen point. |rename|, when given, asks
// for an own Rename entry on a single-item menu and says whether the user chose it. False when the
// menu could not be built.
bool TrackShellContextMenu(HWND owner, LPCITEMIDLIST parent, UINT count, LPCITEMIDLIST* items, int x, int y,
                           bool* rename);
bool ShowItemContextMenu(HWND owner, LPCITEMIDLIST item, int x, int y, bool* rename);
// |gone| says afterwards whether the file no longer exists (after Delete, say).
bool ShowShellContextMenu(HWND owner, const std::string& path, int x, int y, bool* gone, bool* rename);
// Names are relative to |folder|; |gone|, when given, gets one flag per name.
bool ShowShellContextMenuMulti(HWND owner, const std::string& folder, const std::vector<std::string>& names,
                               int x, int y, std::vector<bool>* gone);

// Runs the item's default verb, as a double click in the shell would.
bool InvokeItemDefaultVerb(HWND owner, LPCITEMIDLIST item);
bool InvokeShellDefaultVerb(HWND owner, const std::string& path);
