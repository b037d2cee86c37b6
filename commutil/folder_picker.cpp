// The folder picker: the shell's folder browser, or the save-file dialog with a folder-only template.
#include <windows.h>

#include <commdlg.h>
#include <shlobj.h>

#include <cstring>

#include "lkmutili.h"
#include "module.h"

#ifndef LK_PICKER_SHELL_LIBRARY
#define LK_PICKER_SHELL_LIBRARY "SHELL32.DLL"
#endif

namespace {

constexpr WORD kFolderTemplate = 8678;
constexpr int kFileNameEdit = 1152;
constexpr int kPickButton = 8487;
constexpr UINT kInvalidFolderText = 24930;
constexpr const char* kPlaceholderFile = "TEMPTMP.TMP";
constexpr int kPathSize = MAX_PATH;

using BrowseForFolder = PIDLIST_ABSOLUTE(WINAPI*)(LPBROWSEINFOA);
using PathFromIdList = BOOL(WINAPI*)(PCIDLIST_ABSOLUTE, LPSTR);
using SpecialFolderLocation = HRESULT(WINAPI*)(HWND, int, PIDLIST_ABSOLUTE*);

using lkmutili::Library;

// The template's own OK button stays hidden; the visible one accepts the folder shown, with the
// placeholder file name that the dialog needs before it will close.
UINT_PTR CALLBACK FolderHook(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        SetDlgItemTextA(dialog, kFileNameEdit, kPlaceholderFile);
    } else if (message == WM_COMMAND && LOWORD(wParam) == kPickButton && HIWORD(wParam) == 0) {
        PostMessageA(dialog, WM_COMMAND, IDOK, 1);
    }
    return 0;
}

int PickWithShell(const Library& shell, HWND owner, const char* title, char* result, bool& shown) {
    const auto browse = shell.Entry<BrowseForFolder>("SHBrowseForFolderA");
    const auto pathOf = shell.Entry<PathFromIdList>("SHGetPathFromIDListA");
    const auto special = shell.Entry<SpecialFolderLocation>("SHGetSpecialFolderLocation");
    if (!browse || !pathOf || !special) return 0;
    DBuffer displayName(kPathSize);
    if (!displayName.GetPointer()) return 0;
    PIDLIST_ABSOLUTE root = nullptr;
    if (FAILED(special(owner, CSIDL_DRIVES, &root))) return 0;
    shown = true;
    BROWSEINFOA info{};
    info.hwndOwner = owner;
    info.pidlRoot = root;
    info.pszDisplayName = displayName.GetPointer();
    info.lpszTitle = title;
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    PIDLIST_ABSOLUTE picked = browse(&info);
    int answer = 0;
    if (picked) {
        if (pathOf(picked, result)) {
            answer = 1;
        } else {
            DString text;
            text.LoadStringA(lkmutili::OwnModule(), kInvalidFolderText);
            MessageBoxA(owner, text, title, MB_OK);
        }
        CoTaskMemFree(picked);
    }
    CoTaskMemFree(root);
    return answer;
}

int PickWithSaveDialog(HWND owner, const char* startFolder, const char* title, DWORD extraFlags,
                       char* result) {
    char file[kPathSize] = {};
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.hInstance = lkmutili::OwnModule();
    dialog.lpstrFilter = "*.*\0*.*\0";
    dialog.lpstrFile = file;
    dialog.nMaxFile = kPathSize;
    dialog.lpstrInitialDir = startFolder;
    dialog.lpstrTitle = title;
    dialog.Flags = extraFlags | OFN_ENABLETEMPLATE | OFN_ENABLEHOOK | OFN_HIDEREADONLY;
    dialog.lpTemplateName = MAKEINTRESOURCEA(kFolderTemplate);
    dialog.lpfnHook = FolderHook;
    if (!duGetSaveFileName(&dialog)) return 0;
    // The folder is the path up to the separator before the file name; a root keeps only "D:".
    char* separator = std::strrchr(file, '\\');
    if (separator) *separator = 0;
    duStrCopy(result, file, kPathSize);
    return 1;
}

}  // namespace

extern "C" int __stdcall duPickDirectory(HWND owner, const char* startFolder, const char* title,
                                         DWORD extraFlags, char* result) {
    bool shown = false;
    int answer = 0;
    {
        const Library shell(LK_PICKER_SHELL_LIBRARY);
        answer = PickWithShell(shell, owner, title, result, shown);
    }
    // A cancelled folder browser is an answer; only a browser that could not be shown falls back.
    if (shown) return answer;
    return PickWithSaveDialog(owner, startFolder, title, extraFlags, result);
}
