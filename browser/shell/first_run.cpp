// Settings and folders that the rest of the browser reads, written when they are missing.
#include <winsock2.h>

#include <shlobj.h>

#include <algorithm>
#include <cctype>

#include "base_app.h"
#include "net/sound_events.h"
#include "registry_key.h"
#include "resource_ids.h"
#include "respack_ids.h"
#include "utilities.h"

namespace {

// A yes/no setting with the value it gets while the registry has none.
struct FlagDefault {
    const char* name;
    DWORD value;
};
constexpr FlagDefault kFlagDefaults[] = {
    {"ConfirmFileOverwrite", 1},
    {"ViewIncrementalImages", 1},
    {"ScanFiles", 1},
    {"AutoLaunchDownload", 0},
    {"DisplayTransferHistory", 1},
    {"MinimizeTransferDialog", 0},
    {"NotifyFlashIcon", 1},
    {"NotifyRestoreApp", 1},
    {"NotifyPlaySound", 1},
    {"NotifyAfterEach", 0},
    {"TipOfTheDay", 1},
};

struct SoundEvent {
    const char* name;
    UINT labelId;
};
constexpr SoundEvent kSoundEvents[] = {
    {"DownloadComplete", IDS_LABEL_DOWNLOAD_COMPLETE},
    {"UploadComplete", IDS_LABEL_UPLOAD_COMPLETE},
    {"TransferFailed", IDS_LABEL_TRANSFER_FAILED},
};

constexpr int kNameBuffer = 1024;

// "Windows" when the machine has that subkey, else "Windows NT"; NT keeps the owner values in
// "Windows NT" even where "Windows" exists, so an empty value is looked up there too.
std::string WindowsValue(const char* name) {
    CRegistryKey microsoft(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft");
    const bool has9x = microsoft.KeyExists("Windows");
    std::string value;
    if (has9x)
        value =
            CRegistryKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion").GetString(name);
    if (value.empty()) {
        value = CRegistryKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion")
                    .GetString(name);
    }
    return value;
}

// The account name in lower case, or empty when the system gives none. The lambda takes unsigned
// char because tolower is undefined for negative values, which letters beyond ASCII would give as
// plain char.
std::string LoginName() {
    char name[kNameBuffer] = {};
    DWORD size = sizeof name;
    if (!::GetUserNameA(name, &size)) return {};
    std::string text = name;
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Makes the part of a mail address after the login: host pc1.example.com gives "@example.com", and
// a name without a dot stays whole, so pc1 gives "@pc1". Winsock must already be started;
// otherwise gethostname fails and the result is empty.
std::string HostDomainPart() {
    char host[kNameBuffer] = {};
    if (::gethostname(host, sizeof host) != 0) return {};
    const hostent* entry = ::gethostbyname(host);
    if (!entry || !entry->h_name) return {};
    std::string name = entry->h_name;
    const size_t dot = name.find('.');
    if (dot != std::string::npos) name.erase(0, dot + 1);
    return "@" + name;
}

// Falls back in steps when the registry names no program folder. A PathName of D:\WINNT gives
// drive D:, while an empty or relative one gives C:, and the folder name then comes from the
// string table.
std::string DefaultHomePath() {
    std::string base = WindowsValue("ProgramFilesDir");
    if (base.empty()) {
        const std::string pathName = WindowsValue("PathName");
        const std::string drive = pathName.size() > 2 && pathName[1] == ':' ? pathName.substr(0, 2) : "C:";
        base = JoinPath(drive, LoadResString(ResInst, IDS_PROGRAM_FILES));
    }
    return JoinPath(base, LoadResString(ResInst, IDS_APPLICATION_LABEL));
}

bool FolderExists(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A standard user cannot create folders under Program Files: the data goes to the user's own
// application data folder instead.
std::string CreateHomeFolder(const std::string& wanted, bool isDefault) {
    // Success is judged by whether the folder exists afterwards. A path the user configured is
    // returned even if it could not be made; only the default may be swapped for the fallback, and
    // only when the fallback exists.
    CreateDirectoryPath(wanted);
    if (FolderExists(wanted) || !isDefault) return wanted;
    char local[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, 0, local)))
        return wanted;
    const std::string fallback = JoinPath(local, LoadResString(ResInst, IDS_APPLICATION_LABEL));
    CreateDirectoryPath(fallback);
    return FolderExists(fallback) ? fallback : wanted;
}

}  // namespace

// Can run again without undoing the user's choices, since texts, paths and flags are filled in
// only where missing. The order matters: the home folder must be settled before the folders
// beneath it, and the extension folder before the sound folder inside it.
void CBaseApp::WriteFirstRunDefaults() {
    CRegistryKey general(HKEY_CURRENT_USER, static_cast<int>(RegistrySection::General));

    if (general.GetString("EmailAddress").empty()) {
        const std::string login = LoginName();
        if (!login.empty()) general.SetString("EmailAddress", login + HostDomainPart());
    }
    if (general.GetString("UserName").empty()) general.SetString("UserName", WindowsValue("RegisteredOwner"));
    if (general.GetString("CompanyName").empty()) {
        general.SetString("CompanyName", WindowsValue("RegisteredOrganization"));
    }

    std::string home = general.GetString("HomePath");
    // Noted before the default is filled in, because afterwards a configured path and a default
    // one look alike.
    const bool homeIsDefault = home.empty();
    if (homeIsDefault) home = DefaultHomePath();
    home = CreateHomeFolder(home, homeIsDefault);
    // Stores the folder really chosen, so after a fallback later runs find it as a configured
    // path.
    general.SetString("HomePath", home);

    const struct {
        const char* name;
        UINT folderId;
    } folders[] = {{"ExtensionPath", IDS_EXTENSION_FOLDER},
                   {"DownloadPath", IDS_DOWNLOAD_FOLDER},
                   {"CommonPath", IDS_COMMON_FOLDER}};
    for (const auto& folder : folders) {
        std::string path = general.GetString(folder.name);
        if (path.empty()) path = JoinPath(home, LoadResString(ResInst, folder.folderId));
        // Done for stored paths too, which brings back a folder deleted since the last run.
        CreateDirectoryPath(path);
        general.SetString(folder.name, path);
    }
    // The path is read back because the user may have placed the extension folder outside the home
    // folder.
    CreateDirectoryPath(
        JoinPath(general.GetString("ExtensionPath"), LoadResString(ResInst, IDS_SOUND_FOLDER)));

    for (const auto& flag : kFlagDefaults) {
        // Tests for presence, not for zero: a stored ConfirmFileOverwrite of 0 is a choice and
        // must not turn back into 1.
        if (!general.ValueExists(flag.name)) general.SetInt(flag.name, flag.value);
    }
    for (const auto& event : kSoundEvents)
        RegisterSoundEvent(event.name, event.labelId, std::string(), nullptr);

    CRegistryKey settings(HKEY_CURRENT_USER);
    settings.SetSubKey("Settings");
    // While this is 1, DoNewPage starts with the wizard instead of the dialog.
    if (!settings.ValueExists("Wizard")) settings.SetInt("Wizard", 1);
}
