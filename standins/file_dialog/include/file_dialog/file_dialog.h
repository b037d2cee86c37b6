// Open and save dialogs over the common dialog, with filters written "name|patterns|...".
#pragma once

#include <windows.h>
#include <commdlg.h>

#include <string>
#include <vector>

class CWnd;

// A folder the dialog offers as a place of its own: a button with the icon and the name that
// moves the dialog to the folder.
struct CSpecialFolder {
    std::string displayName;
    HICON largeIcon = nullptr;  // not owned
    HICON smallIcon = nullptr;  // not owned; shown on the button
    std::string path;
    DWORD reserved[3] = {};
};

// Told the path the user chose when the file is saved or opened inside the special folder.
using SpecialFolderCallback = void (*)(const char* path);

class CFileDialogEx {
public:
    CFileDialogEx(bool open, const char* defaultExtension, const char* fileName, DWORD flags,
                  const char* filter, CWnd* parent = nullptr, const CSpecialFolder* folder = nullptr,
                  SpecialFolderCallback callback = nullptr);
    INT_PTR DoModal();
    std::string GetPathName() const { return m_file; }
    std::string GetFileName() const;
    void SetTitle(const std::string& title) { m_title = title; }
    // "HTML source|htm;html" becomes the pattern list "*.htm;*.html" when no pattern is given.
    static std::string BuildFilter(const std::string& filter);
    // Whether the path lies inside the folder (below it, in any letter case).
    static bool IsInsideFolder(const std::string& path, std::string folder);

    OPENFILENAMEA m_ofn{};

    // The id of the place's button in the dialog.
    static constexpr int kPlaceButton = 0x5DC;

private:
    static UINT_PTR CALLBACK PlaceHook(HWND child, UINT message, WPARAM wParam, LPARAM lParam);
    void BuildPlaceTemplate();
    void GoToPlace(HWND child) const;
    void DrawPlace(const DRAWITEMSTRUCT& item) const;

    bool m_bOpen;
    std::string m_filter;
    std::string m_defaultExtension;
    std::string m_title;
    char m_file[MAX_PATH] = {};
    bool m_bHasPlace = false;
    CSpecialFolder m_place;
    SpecialFolderCallback m_callback = nullptr;
    std::vector<DWORD> m_placeTemplate;  // DWORD-aligned in-memory dialog template
};
