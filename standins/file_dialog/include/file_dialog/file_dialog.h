// Open and save dialogs over the common dialog, with filters written "name|patterns|...".
#pragma once

#include <windows.h>
#include <commdlg.h>

#include <string>

class CWnd;

class CFileDialogEx {
public:
    CFileDialogEx(bool open, const char* defaultExtension, const char* fileName, DWORD flags,
                  const char* filter, CWnd* parent = nullptr);
    INT_PTR DoModal();
    std::string GetPathName() const { return m_file; }
    std::string GetFileName() const;
    void SetTitle(const std::string& title) { m_title = title; }
    // "HTML source|htm;html" becomes the pattern list "*.htm;*.html" when no pattern is given.
    static std::string BuildFilter(const std::string& filter);

    OPENFILENAMEA m_ofn{};

private:
    bool m_bOpen;
    std::string m_filter;
    std::string m_defaultExtension;
    std::string m_title;
    char m_file[MAX_PATH] = {};
};
