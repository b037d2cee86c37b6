#include "site_folio.h"

#include <memory>
#include <type_traits>

#include "base_app.h"
#include "core/path_names.h"
#include "file_dialog/file_dialog.h"
#include "file_ui/file_icons.h"
#include "framework/docview.h"
#include "net/scheme_registry.h"
#include "ole_base_doc.h"
#include "registry_key.h"
#include "respack_ids.h"
#include "utilities.h"

namespace {

constexpr char kHandOffFile[] = "SiteFolio\\SavetoSitefolio";
constexpr char kUpdateMessage[] = "VORLANE_INCOMING_UPDATE";
// The bookmark folder as the shell shows it: its class and the name the file dialog gives it.
constexpr char kFolderClassId[] = "{7A2B3C4D-5E6F-11CF-9B8C-00A0C9E2F3A4}";
constexpr char kFolderDisplayName[] = "SiteFolio";
constexpr int kFolderIconIndex = 1;

struct IconDeleter {
    void operator()(HICON icon) const { ::DestroyIcon(icon); }
};
using IconOwner = std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter>;

// Registered with the program's other messages at start-up.
const UINT g_incomingUpdate = ::RegisterWindowMessageA(kUpdateMessage);

std::string GeneralValue(const char* name) {
    CRegistryKey general(HKEY_CURRENT_USER, static_cast<int>(RegistrySection::General));
    return general.GetString(name);
}

// A field of the tab-separated line: its own tabs and line breaks would start new fields or lines.
std::string Field(std::string text) {
    for (char& c : text) {
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    }
    return text;
}

// The program of a command line: the quoted part, or the whole line when it names a file, or
// the line up to its first blank.
std::string ProgramOfCommand(const std::string& command) {
    if (command.empty()) return {};
    if (command.front() == '"') {
        const size_t close = command.find('"', 1);
        return close == std::string::npos ? std::string() : command.substr(1, close - 1);
    }
    if (::GetFileAttributesA(command.c_str()) != INVALID_FILE_ATTRIBUTES) return command;
    return command.substr(0, command.find(' '));
}

}  // namespace

UINT IncomingUpdateMessage() {
    return g_incomingUpdate;
}

std::string SiteFolioHandOffPath() {
    const std::string extensions = GeneralValue("ExtensionPath");
    return extensions.empty() ? std::string() : JoinPath(extensions, kHandOffFile);
}

bool IsInSiteFolio(const std::string& path, std::string folder) {
    return CFileDialogEx::IsInsideFolder(path, std::move(folder));
}

void AppendToSiteFolio(std::string text) {
    const std::string path = SiteFolioHandOffPath();
    if (!path.empty()) {
        CreateDirectoryPath(path.substr(0, path.find_last_of('\\')));
        // The file is text: each line feed is stored as the system's line end. One write per line,
        // at the end, so that two browsers appending at once keep their lines whole.
        std::string stored;
        for (char c : text) {
            if (c == '\n') stored += '\r';
            stored += c;
        }
        HANDLE file = ::CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            ::WriteFile(file, stored.data(), static_cast<DWORD>(stored.size()), &written, nullptr);
            ::CloseHandle(file);
        }
    }
    // Not a sent broadcast: one hung window would hold up the browser.
    ::SendNotifyMessageA(HWND_BROADCAST, g_incomingUpdate, 0, 0);
}

void NotifySiteFolioOfSave(std::string path, COleBaseDoc* doc) {
    if (!doc || !IsInSiteFolio(path, GeneralValue("SitefolioPath"))) return;
    std::string url, host, title;
    doc->GetUrlText(url);
    doc->GetUrlHost(host);
    doc->GetPageTitle(title);
    AppendToSiteFolio(Field(path) + "\t" + Field(url) + "\t" + Field(host) + "\t" + Field(title) + "\t" +
                      kDocumentClassId + "\n");
}

void AppendPathToSiteFolio(const char* path) {
    if (path) AppendToSiteFolio(Field(path) + "\n");
}

bool PromptSaveFileName(std::string& fileName, UINT titleKind, DWORD flags, bool open, CDocTemplate*) {
    std::string filter;
    if (CWinApp* app = GetApp(); app && app->FirstDocTemplate()) {
        std::string filterName, filterExt;
        app->FirstDocTemplate()->GetDocString(filterName, CDocTemplate::filterName);
        app->FirstDocTemplate()->GetDocString(filterExt, CDocTemplate::filterExt);
        if (!filterName.empty()) filter = filterName + "|*" + filterExt + "|";
    }
    if (!open) filter += LoadResString(ResInst, IDS_ALL_FILES_FILTER);
    const SplitParts parts = SplitPath(fileName);
    const std::string start = parts.extension.empty() ? parts.name : parts.name + "." + parts.extension;
    // The common dialog takes the default extension without its full stop.
    const std::string defaultExtension = parts.extension;
    // A file that is there already is replaced only when the user agrees.
    if (!open) flags |= OFN_OVERWRITEPROMPT;
    // The bookmark folder is offered as a place when it is set and its program is registered.
    CSpecialFolder folder;
    IconOwner icon;
    const std::string program = ProgramOfCommand(GetSchemeServerCommand(kFolderClassId));
    folder.path = GeneralValue("SitefolioPath");
    const bool offerFolder = !folder.path.empty() && !program.empty();
    if (offerFolder) {
        icon.reset(ExtractFileIcon(program, kFolderIconIndex, false));
        folder.displayName = kFolderDisplayName;
        folder.largeIcon = icon.get();
        folder.smallIcon = icon.get();
    }
    CFileDialogEx dialog(open, defaultExtension.empty() ? nullptr : defaultExtension.c_str(), start.c_str(),
                         flags, filter.c_str(), nullptr, offerFolder ? &folder : nullptr,
                         &AppendPathToSiteFolio);
    dialog.m_ofn.hwndOwner = ::GetForegroundWindow();
    if (!parts.folder.empty()) dialog.m_ofn.lpstrInitialDir = parts.folder.c_str();
    dialog.SetTitle(LoadResString(ResInst, titleKind));
    if (dialog.DoModal() != IDOK) {
        fileName.clear();
        return false;
    }
    fileName = dialog.GetPathName();
    return true;
}
