/*
 * Finds the icon, display name and type name of files, and opens and deletes them. A file is
 * described by the shell first and by the registry if that fails; both ways put their icons into a
 * small and a large image list through ImageForKey and hand back one index for both. For a bare
 * name, an empty scratch file with that name stands in while the system is asked. Opening and
 * deleting have one path for the newer shell and one for the older.
 */
#include "file_ui/file_icons.h"

#include <shellapi.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/download_names.h"
#include "core/path_names.h"
#include "file_ui/shell_version.h"
#include "file_ui/shell_namespace.h"
#include "respack_ids.h"
#include "utilities.h"

namespace {

constexpr int kSmallSize = 16;
constexpr int kLargeSize = 32;
constexpr int kInitialImages = 5;
constexpr int kGrowImages = 5;
constexpr UINT kListFlags = ILC_COLOR32 | ILC_MASK;
// ShellExecute and FindExecutable answer an error with a value of 32 or less.
constexpr INT_PTR kShellSuccess = 32;

// Owns one icon handle, which may be null. The image lists keep copies of what is added, so the
// handle can go as soon as ImageForKey returns.
class IconOwner {
public:
    explicit IconOwner(HICON icon = nullptr) : m_icon(icon) {}
    ~IconOwner() {
        if (m_icon) ::DestroyIcon(m_icon);
    }
    IconOwner(const IconOwner&) = delete;
    IconOwner& operator=(const IconOwner&) = delete;
    HICON Get() const { return m_icon; }

private:
    HICON m_icon;
};

// The file name after the last '\'.
std::string LastElement(const std::string& path) {
    const auto slash = path.rfind('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The default value of a key of HKEY_CLASSES_ROOT; false when the key does not exist.
bool ReadClassDefault(const std::string& key, std::string& value) {
    HKEY handle = nullptr;
    if (::RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS)
        return false;
    char buffer[MAX_PATH + 1] = {};
    DWORD size = MAX_PATH, type = 0;
    if (::RegQueryValueExA(handle, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ) {
        // Registry text need not end in a NUL, so the length is bounded by the size read.
        value.assign(buffer, strnlen(buffer, size));
    } else {
        value.clear();
    }
    ::RegCloseKey(handle);
    return true;
}

// An empty file that exists while the object lives.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& path) : m_path(path) {
        if (path.empty()) return;
        HANDLE file =
            ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        // With m_made still false, the destructor leaves alone a file that could not be opened
        // here.
        if (file == INVALID_HANDLE_VALUE) return;
        ::CloseHandle(file);
        m_made = true;
    }
    ~ScratchFile() {
        if (m_made) ::DeleteFileA(m_path.c_str());
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

private:
    std::string m_path;
    bool m_made = false;
};

// Goes through the application's message box when there is an application object, otherwise
// straight to the system's.
int ShowDeleteFailure(UINT id) {
    const std::string text = LoadResString(ResInst, id);
    if (CWinApp* app = GetApp()) return app->DoMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    return ::MessageBoxA(GetMessageBoxParent(), text.c_str(), nullptr, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

CFileIcons::CFileIcons()
    : m_hSmall(ImageList_Create(kSmallSize, kSmallSize, kListFlags, kInitialImages, kGrowImages)),
      m_hLarge(ImageList_Create(kLargeSize, kLargeSize, kListFlags, kInitialImages, kGrowImages)),
      m_pTemp(std::make_unique<CTempDirectory>()) {}

CFileIcons::~CFileIcons() {
    if (m_hSmall) ImageList_Destroy(m_hSmall);
    if (m_hLarge) ImageList_Destroy(m_hLarge);
}

// Returns the index shared by both lists, or -1 if the icons could not be added. The position of a
// key in m_keys is that index, so each image added must add exactly one key. The icons stay the
// caller's.
int CFileIcons::ImageForKey(const std::string& key, HICON smallIcon, HICON largeIcon) {
    // Images added without a key (the row marks) are never taken for a file type.
    if (!key.empty()) {
        const auto found = std::find(m_keys.begin(), m_keys.end(), key);
        if (found != m_keys.end()) return static_cast<int>(found - m_keys.begin());
    }
    const int large = ImageList_AddIcon(m_hLarge, largeIcon);
    // Nothing has been added yet at this point, so there is nothing to take back.
    if (large < 0) return -1;
    const int small = ImageList_AddIcon(m_hSmall, smallIcon);
    if (small != large) {
        // The two lists must keep one index per type.
        ImageList_Remove(m_hLarge, large);
        if (small >= 0) ImageList_Remove(m_hSmall, small);
        return -1;
    }
    // Empty keys are stored as well; without them the keys after a row mark would point to the
    // wrong images.
    m_keys.push_back(key);
    return large;
}

int CFileIcons::AddIcons(HICON smallIcon, HICON largeIcon) {
    return ImageForKey(std::string(), smallIcon, largeIcon);
}

// False only when the shell gives no names. Missing icons still count as success, with |image| at
// -1, so GetFileIcon then does not turn to the registry.
bool CFileIcons::DescribeByShell(const std::string& path, std::string& displayName, std::string& typeName,
                                 int& image) {
    SHFILEINFOA names{};
    if (!::SHGetFileInfoA(path.c_str(), 0, &names, sizeof names, SHGFI_DISPLAYNAME | SHGFI_TYPENAME))
        return false;
    displayName = names.szDisplayName;
    typeName = names.szTypeName;
    SHFILEINFOA large{}, small{};
    ::SHGetFileInfoA(path.c_str(), 0, &large, sizeof large, SHGFI_ICON | SHGFI_LARGEICON);
    ::SHGetFileInfoA(path.c_str(), 0, &small, sizeof small, SHGFI_ICON | SHGFI_SMALLICON);
    // Both handles get their owners before the test, so an icon that came without its partner is
    // destroyed too.
    const IconOwner largeIcon(large.hIcon), smallIcon(small.hIcon);
    if (!largeIcon.Get() || !smallIcon.Get()) {
        image = -1;
        return true;
    }
    // Two numbers of eight hex digits, a colon and the NUL make 18. Files with the same pair of
    // system icon indexes share one image: 3 and 3 give 00000003:00000003.
    char key[2 * 8 + 2];
    std::snprintf(key, sizeof key, "%08X:%08X", static_cast<unsigned>(large.iIcon),
                  static_cast<unsigned>(small.iIcon));
    image = ImageForKey(key, smallIcon.Get(), largeIcon.Get());
    return true;
}

// The result tells whether the extension is registered; |typeName| is filled in either way, if
// need be with a text made from the extension.
bool CFileIcons::DescribeByRegistry(const std::string& path, std::string& typeName, int& image) {
    const std::string name = LastElement(path);
    // Searched in the last element only, so a dot in a folder's name is not taken for an
    // extension.
    const auto dot = name.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    bool known = false;
    typeName.clear();
    std::string className;
    if (ReadClassDefault("." + extension, className)) {
        known = true;
        // Two steps: the extension's key names a class, and that class's key holds the type name.
        if (!className.empty()) ReadClassDefault(className, typeName);
    }
    if (typeName.empty()) {
        typeName = extension.empty() ? LoadResString(ResInst, IDS_FILE_TYPE_PLAIN)
                                     : FormatResMessage(ResInst, IDS_FILE_TYPE_OF, Upper(extension).c_str());
    }
    char buffer[MAX_PATH + 1] = {};
    // ExtractAssociatedIconA may write to its buffer, hence the copy. At most MAX_PATH characters
    // go in, and the zeroed byte after them ends the string.
    path.copy(buffer, std::min<std::size_t>(path.size(), MAX_PATH));
    WORD index = 0;
    HICON icon = ::ExtractAssociatedIconA(::GetModuleHandleA(nullptr), buffer, &index);
    if (!icon && ResInst) {
        icon = static_cast<HICON>(
            ::LoadImageA(ResInst, MAKEINTRESOURCEA(IDI_GENERIC_FILE), IMAGE_ICON, 0, 0, 0));
    }
    if (!icon) {
        image = -1;
        return known;
    }
    const IconOwner owner(icon);
    // One icon serves both sizes. The type name is the key, so files of one type get the icon of
    // the first one seen.
    image = ImageForKey(typeName, icon, icon);
    return known;
}

bool CFileIcons::GetFileIcon(const std::string& path, std::string& displayName, std::string& typeName,
                             int& image) {
    image = -1;
    if (DescribeByShell(path, displayName, typeName, image)) return true;
    // The registry supplies no display name, so |displayName| keeps what the caller put there.
    return DescribeByRegistry(path, typeName, image);
}

std::string CFileIcons::TemporaryPathFor(const std::string& name) const {
    // A page supplies the name: it may name a device, hold characters no file name can, or be
    // too long for the folder. It is made safe as a download's name is.
    const std::string folder = m_pTemp->GetPath();
    const std::string clean = FitDownloadName(folder, CleanDownloadName(LastElement(name)));
    // An empty result tells the callers to create no file.
    if (clean.empty() || folder.empty()) return {};
    return JoinPath(folder, clean);
}

bool CFileIcons::GetIconForName(const std::string& name, std::string& displayName, std::string& typeName,
                                int& image) {
    const std::string path = TemporaryPathFor(name);
    if (path.empty()) {
        // Nothing of the name is usable: the type is that of a name without an extension.
        image = -1;
        return DescribeByRegistry(std::string(), typeName, image);
    }
    // Must exist during the query, since the shell looks at the file itself. It is deleted on
    // return, when the image lists already hold their copies. If it could not be made, the
    // registry can still judge by the name.
    const ScratchFile scratch(path);
    return GetFileIcon(path, displayName, typeName, image);
}

// FindExecutableA needs an existing file, hence the scratch file. Only success counts; the
// program's path is not used.
bool CFileIcons::HasAssociatedProgram(const std::string& name) {
    const std::string path = TemporaryPathFor(name);
    if (path.empty()) return false;
    const ScratchFile scratch(path);
    char program[MAX_PATH + 1] = {};
    const auto result = reinterpret_cast<INT_PTR>(::FindExecutableA(path.c_str(), nullptr, program));
    return result > kShellSuccess;
}

void CFileIcons::OpenFile(const std::string& path) {
    HWND owner = GetMessageBoxParent();
    // The namespace call is tried only with the newer shell, and its failure falls through to the
    // execute call.
    if (HasNewShell() && InvokeShellDefaultVerb(owner, path)) return;
    // The older shell, or a path the namespace does not know: the shell's execute call.
    const std::string folder = SplitPath(path).folder;
    ::ShellExecuteA(owner, nullptr, path.c_str(), nullptr, folder.empty() ? nullptr : folder.c_str(),
                    SW_SHOW);
}

// Gives one flag per path, in the order of |paths|, true if the file is no longer there.
std::vector<bool> CFileIcons::DeleteFiles(const std::vector<std::string>& paths) {
    std::vector<bool> gone(paths.size(), false);
    if (paths.empty()) return gone;
    const auto exists = [](const std::string& path) {
        return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    };
    if (HasNewShell()) {
        std::string list;
        // The shell expects a NUL after each path and one more after the last.
        for (const std::string& path : paths) {
            list += path;
            list += '\0';
        }
        list += '\0';
        SHFILEOPSTRUCTA operation{};
        operation.hwnd = GetMessageBoxParent();
        operation.wFunc = FO_DELETE;
        operation.pFrom = list.c_str();
        ::SHFileOperationA(&operation);
        // Checked file by file, as the shell's single result does not tell which files remain
        // after a cancelled or partly failed delete.
        for (std::size_t i = 0; i < paths.size(); ++i) gone[i] = !exists(paths[i]);
        return gone;
    }
    std::size_t failed = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // A file that was already missing counts as gone, not as a failure.
        gone[i] = ::DeleteFileA(paths[i].c_str()) || !exists(paths[i]);
        if (!gone[i]) ++failed;
    }
    if (failed) {
        // One message for the whole batch: of three files, three failures give the ALL text, one
        // or two the SOME text. A batch of one has its own.
        ShowDeleteFailure(paths.size() == 1        ? IDS_DELETE_FAILED_ONE
                          : failed == paths.size() ? IDS_DELETE_FAILED_ALL
                                                   : IDS_DELETE_FAILED_SOME);
    }
    return gone;
}

// Asks for one size only by passing null for the other. Returns null if there is no such icon;
// otherwise the caller must destroy it.
HICON ExtractFileIcon(const std::string& file, int index, bool large) {
    HICON icon = nullptr;
    ::ExtractIconExA(file.c_str(), index, large ? &icon : nullptr, large ? nullptr : &icon, 1);
    return icon;
}
