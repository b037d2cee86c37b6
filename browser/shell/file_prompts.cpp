/*
 * Asks for a file to open or a place to save and hands the full path back in the caller's string.
 * The prompts taking string ids load their texts and pass them on to those taking strings; these
 * build the filter, start in the download folder kept in the registry and share one dialog
 * routine. A cancelled open leaves the caller's string as it was, while a save has already
 * replaced it with the cleaned name.
 */
#include "file_prompts.h"

#include "core/download_names.h"
#include "registry_key.h"
#include "respack_ids.h"
#include "utilities.h"

namespace {

constexpr int kNoText = -1;
// The system's own overwrite prompt is left out, because RunSaveFileDialog asks that question
// itself and only when the user's setting wants it.
constexpr DWORD kDialogFlags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST;

std::string TextOf(int id) {
    return id == kNoText ? std::string() : LoadAppString(static_cast<UINT>(id));
}

HWND OwnerOr(HWND owner) {
    if (owner) return owner;
    CWinApp* app = GetApp();
    CWnd* main = app ? app->m_pMainWnd : nullptr;
    return main ? main->m_hWnd : nullptr;
}

std::string DownloadFolder() {
    CRegistryKey general(HKEY_CURRENT_USER, static_cast<int>(RegistrySection::General));
    return general.GetString("DownloadPath");
}

bool ConfirmOverwrite() {
    CRegistryKey general(HKEY_CURRENT_USER, static_cast<int>(RegistrySection::General));
    return general.GetInt("ConfirmFileOverwrite") != 0;
}

// A folder of that name does not count, nor does a path whose attributes cannot be read.
bool FileExists(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Shows the dialog; on OK |path| is the dialog's full path.
bool RunDialog(bool open, std::string& path, const std::string& title, const std::string& filter,
               const std::string& defaultExtension, const std::string& folder, HWND owner) {
    CTransferFileDialog dialog(open, defaultExtension.empty() ? nullptr : defaultExtension.c_str(),
                               path.c_str(), kDialogFlags, filter.c_str());
    // The dialog structure holds bare pointers into the caller's strings, so these must live until
    // DoModal returns.
    dialog.m_ofn.hwndOwner = owner;
    dialog.m_ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.SetTitle(title);
    if (dialog.DoModal() != IDOK) return false;
    path = dialog.GetPathName();
    return true;
}

}  // namespace

void BuildFileDialogFilter(const std::string& fileTypes, std::string& filter, std::string& defaultExtension) {
    // Two arguments select the overload that returns both parts, so this is not a recursive call.
    const FileDialogFilter built =
        ::BuildFileDialogFilter(fileTypes, LoadResString(ResInst, IDS_ALL_FILES_FILTER));
    filter = built.filter;
    defaultExtension = built.defaultExtension;
}

int RunOpenFileDialog(std::string& path, const std::string& title, const std::string& fileTypes, HWND owner) {
    std::string filter, defaultExtension;
    BuildFileDialogFilter(fileTypes, filter, defaultExtension);
    std::string chosen = path;
    if (!RunDialog(true, chosen, title, filter, defaultExtension, DownloadFolder(), OwnerOr(owner))) return 0;
    path = chosen;
    return 1;
}

int RunSaveFileDialog(bool prompt, std::string& path, const std::string& title, const std::string& fileTypes,
                      HWND owner) {
    std::string filter, defaultExtension;
    BuildFileDialogFilter(fileTypes, filter, defaultExtension);
    owner = OwnerOr(owner);
    const std::string folder = DownloadFolder();
    // A name from a server may hold anything: it is cleaned before its extension is taken, and cut
    // to fit the download folder.
    path = FitDownloadName(folder, CleanDownloadName(path));
    if (!path.empty()) defaultExtension = SuggestedExtension(path);
    // Without a download folder a silent save would land in the drive's root: ask instead.
    bool chosenOnce = folder.empty();
    // A silent save is tried in the first round only. With folder C:\Down and name a.zip the
    // candidate is C:\Down\a.zip; if that exists and the user refuses to overwrite it, chosenOnce
    // sends the next round to the dialog. Without the flag the same question would return forever.
    for (;;) {
        std::string candidate;
        if (!prompt && !path.empty() && !chosenOnce) {
            candidate = JoinPath(folder, path);
        } else {
            // Each dialog starts again from the suggested name, not from the candidate that was
            // refused.
            candidate = path;
            if (!RunDialog(false, candidate, title, filter, defaultExtension, folder, owner)) return 0;
        }
        chosenOnce = true;
        // This also covers a file picked in the dialog.
        if (ConfirmOverwrite() && FileExists(candidate)) {
            const std::string question = candidate + LoadResString(ResInst, IDS_OVERWRITE_QUESTION);
            if (::MessageBoxA(owner, question.c_str(), title.c_str(),
                              MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) != IDYES)
                continue;
        }
        path = candidate;
        return 1;
    }
}

int PromptForOpenFile(std::string& path, int titleId, int fileTypesId, HWND owner) {
    return RunOpenFileDialog(path, TextOf(titleId), TextOf(fileTypesId), owner);
}

int PromptForSaveFile(bool prompt, std::string& path, int titleId, int fileTypesId, HWND owner) {
    return RunSaveFileDialog(prompt, path, TextOf(titleId), TextOf(fileTypesId), owner);
}
