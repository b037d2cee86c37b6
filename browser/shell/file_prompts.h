// Where the browser asks for a file to read or to write: the shared file-type lists, the start in
// the download folder and the rule for a download's destination name.
#pragma once

#include <windows.h>

#include <string>

#include "file_dialog/file_dialog.h"

// The platform's file dialog, one on the stack for one question.
class CTransferFileDialog : public CFileDialogEx {
public:
    using CFileDialogEx::CFileDialogEx;
};

// Title and file-type list are ids of the program's string table; -1 stands for an empty text.
// Without an owner the main window owns the dialog.
int PromptForOpenFile(std::string& path, int titleId, int fileTypesId, HWND owner = nullptr);
// |prompt| 0 saves a suggested name silently in the download folder; the result is 1 with the full
// path in |path|, 0 when the user cancelled.
int PromptForSaveFile(bool prompt, std::string& path, int titleId, int fileTypesId, HWND owner = nullptr);

void BuildFileDialogFilter(const std::string& fileTypes, std::string& filter, std::string& defaultExtension);
int RunOpenFileDialog(std::string& path, const std::string& title, const std::string& fileTypes, HWND owner);
int RunSaveFileDialog(bool prompt, std::string& path, const std::string& title, const std::string& fileTypes,
                      HWND owner);
