#include "registration.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "base_app.h"
#include "registry_key.h"
#include "respack_ids.h"
#include "utilities.h"

namespace {

constexpr char kHtmlClass[] = "VorlaneHTMLFile";
// The class name that older releases wrote; an unregistration removes it as well.
constexpr char kOldHtmlClass[] = "WavefarerHTMLFile";
constexpr char kHtmlDescription[] = "HTML File";
constexpr char kHtmlExtensions[] = "htm;html";
constexpr int kHtmlIconIndex = 3;
constexpr char kHandCursorFile[] = "Web\\Hand.Cur";
constexpr char kCursorsKey[] = "Control Panel\\Cursors";
constexpr char kUpArrowValue[] = "UpArrow";
constexpr DWORD kSystemUpArrow = 32516;
// From this system version on, the shell takes quoted program paths.
constexpr DWORD kQuotedPathVersion = 0x0333;
constexpr size_t kMaxShellPath = 260;
constexpr size_t kMaxClassPath = 265;

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() &&
           ::CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, text.c_str(), static_cast<int>(prefix.size()),
                            prefix.c_str(), static_cast<int>(prefix.size())) == CSTR_EQUAL;
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && StartsWithIgnoringCase(a, b);
}

// ".htm" for "htm" and ".htm"; empty items of the list are skipped.
std::vector<std::string> SplitExtensions(const std::string& list) {
    std::vector<std::string> extensions;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        std::string item = list.substr(start, end - start);
        if (!item.empty()) extensions.push_back(item[0] == '.' ? item : "." + item);
        start = end + 1;
    }
    return extensions;
}

// A classes-root key as the system merges it, without creating it.
bool ClassKeyExists(const std::string& path) {
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    ::RegCloseKey(key);
    return true;
}

void SetClassDefault(const std::string& path, const std::string& value) {
    CRegistryKey(HKEY_CLASSES_ROOT, path).SetDefault(value);
}

DWORD CountSubKeys(HKEY root, const std::string& path) {
    CRegistryKey key(root, path);
    std::string name;
    DWORD count = 0;
    while (key.EnumKey(count, name)) ++count;
    return count;
}

// Deletes the subkeys of `section` for which `matches` holds. A subkey that cannot be deleted is
// stepped over, so that the walk always ends.
template <class Match>
void DeleteMatchingKeys(CRegistryKey& section, Match matches) {
    std::string name;
    for (DWORD index = 0; section.EnumKey(index, name);) {
        if (!matches(name) || !section.DeleteKey(name)) ++index;
    }
}

template <class Match>
void DeleteMatchingValues(CRegistryKey& section, Match matches) {
    std::string name;
    for (DWORD index = 0; section.EnumValue(index, name);) {
        const std::string data = section.GetString(name.c_str());
        if (!matches(data) || !section.DeleteValue(name.c_str())) ++index;
    }
}

// The cursor file comes with the resource library; a cursor already in its place is kept.
void ShipHandCursor(const std::string& path) {
    if (::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES || !ResInst) return;
    HRSRC found = ::FindResourceA(ResInst, MAKEINTRESOURCEA(IDR_HAND_CURSOR_FILE), RT_RCDATA);
    HGLOBAL loaded = found ? ::LoadResource(ResInst, found) : nullptr;
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    const DWORD size = found ? ::SizeofResource(ResInst, found) : 0;
    if (!bytes || size == 0) return;
    const size_t slash = path.find_last_of('\\');
    if (slash != std::string::npos) CreateDirectoryPath(path.substr(0, slash));
    HANDLE file =
        ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    const bool ok = ::WriteFile(file, bytes, size, &written, nullptr) && written == size;
    ::CloseHandle(file);
    if (!ok) ::DeleteFileA(path.c_str());
}

void InstallHandCursor() {
    CRegistryKey general(HKEY_CURRENT_USER, static_cast<int>(RegistrySection::General));
    const std::string folder = general.GetString("ExtensionPath");
    const std::string path = JoinPath(folder, kHandCursorFile);
    if (!folder.empty()) ShipHandCursor(path);
    CRegistryKey(HKEY_CURRENT_USER, kCursorsKey).SetString(kUpArrowValue, path);
    // The system takes the cursor over; without one the system's own up-arrow stays.
    if (HCURSOR cursor = ::LoadCursorFromFileA(path.c_str())) {
        if (!::SetSystemCursor(cursor, kSystemUpArrow)) ::DestroyCursor(cursor);
    }
}

std::string ProductUserPath() {
    return "Software\\" + g_strCompanyName + "\\" + g_strProductName + "\\CurrentVersion";
}

}  // namespace

std::string ProgramPath() {
    char path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::string(path, length) : std::string();
}

void CBaseApp::RegisterShellOpenCommand(CDocTemplate* docTemplate, const std::string& verb) {
    if (!docTemplate) return;
    std::string typeId, typeName, extension;
    docTemplate->GetDocString(typeId, CDocTemplate::regFileTypeId);
    docTemplate->GetDocString(typeName, CDocTemplate::regFileTypeName);
    docTemplate->GetDocString(extension, CDocTemplate::filterExt);

    std::string program = ProgramPath();
    if (program.size() > kMaxShellPath) program.resize(kMaxShellPath);
    const DWORD version = ::GetVersion();
    const DWORD majorMinor = (LOBYTE(LOWORD(version)) << 8) | HIBYTE(LOWORD(version));
    if (majorMinor >= kQuotedPathVersion) program = Quoted(program);
    const std::string command = program + " /" + LoadResString(ResInst, IDS_SWITCH_FILE) + " %1";

    if (!typeId.empty()) {
        SetClassDefault(typeId, typeName);
        SetClassDefault(typeId + "\\shell\\open", verb);
        SetClassDefault(typeId + "\\shell\\open\\command", command);
    }
    if (!extension.empty() && !typeId.empty()) SetClassDefault(extension, typeId);
    m_schemeBuilder.WriteToRegistry(typeId, kDocumentClassId, m_bKeepViewsInPlace != 0);
}

void RegisterServerClass(CDocTemplate* docTemplate, const std::string& verb, bool insertable) {
    CBaseApp* app = GetBaseApp();
    if (!docTemplate || !app) return;
    std::string typeId, shortName, typeName;
    docTemplate->GetDocString(typeId, CDocTemplate::regFileTypeId);
    docTemplate->GetDocString(shortName, CDocTemplate::fileNewName);
    docTemplate->GetDocString(typeName, CDocTemplate::regFileTypeName);
    if (typeId.empty()) return;
    const std::string clsid = kDocumentClassId;
    const std::string program = ProgramPath();
    const std::string classKey = "CLSID\\" + clsid;
    const struct {
        std::string key;
        std::string value;
    } kServerKeys[] = {
        {classKey + "\\Verb\\0", verb + ",0,2"},
        {typeId + "\\protocol\\StdFileEditing\\verb\\0", verb},
        {classKey, typeName},
        {classKey + "\\AuxUserType\\2", shortName},
        {classKey + "\\AuxUserType\\3", app->m_strAppName},
        {classKey + "\\DefaultIcon", program + ",1"},
        {classKey + "\\InProcHandler32", "ole32.dll"},
        {classKey + (insertable ? "\\Insertable" : "\\NotInsertable"), ""},
        // Unquoted: the scheme handlers that start the server add their own quotes.
        {classKey + "\\LocalServer32", program},
        {classKey + "\\MiscStatus", "32"},
        {classKey + "\\ProgID", typeId},
        {typeId, typeName},
        {typeId + "\\CLSID", clsid},
        {typeId + "\\DefaultIcon", program + ",1"},
        {typeId + "\\Insertable", ""},
        {typeId + "\\protocol\\StdFileEditing\\server", program},
    };
    for (const auto& entry : kServerKeys) SetClassDefault(entry.key, entry.value);
}

void UnregisterServerClass(CDocTemplate* docTemplate) {
    CBaseApp* app = GetBaseApp();
    if (!docTemplate || !app) return;
    std::string typeId, extension;
    docTemplate->GetDocString(typeId, CDocTemplate::regFileTypeId);
    docTemplate->GetDocString(extension, CDocTemplate::filterExt);
    const std::string clsid = kDocumentClassId;

    for (const std::string& key : {typeId, extension, "CLSID\\" + clsid}) {
        if (!key.empty()) CRegistryKey::DeleteTree(HKEY_CLASSES_ROOT, key);
    }

    // The user's profile: the program's own key, then the product and company keys once empty.
    const std::string product = ProductUserPath();
    if (!app->m_strAppName.empty())
        CRegistryKey::DeleteTree(HKEY_CURRENT_USER, product + "\\" + app->m_strAppName);
    if (CountSubKeys(HKEY_CURRENT_USER, product) < 2) {
        CRegistryKey::DeleteTree(HKEY_CURRENT_USER,
                                 "Software\\" + g_strCompanyName + "\\" + g_strProductName);
        const std::string company = "Software\\" + g_strCompanyName;
        if (CountSubKeys(HKEY_CURRENT_USER, company) == 0)
            CRegistryKey::DeleteTree(HKEY_CURRENT_USER, company);
    }

    CRegistryKey schemes(HKEY_LOCAL_MACHINE, static_cast<int>(RegistrySection::Schemes));
    DeleteMatchingKeys(schemes, [&](const std::string& name) {
        return name.size() > typeId.size() && StartsWithIgnoringCase(name, typeId);
    });
    CRegistryKey urlTypes(HKEY_LOCAL_MACHINE, static_cast<int>(RegistrySection::UrlTypes));
    DeleteMatchingValues(urlTypes, [&](const std::string& data) {
        return !data.empty() && EqualIgnoringCase(data.substr(1), clsid);
    });

    CRegistryKey classes(HKEY_LOCAL_MACHINE, static_cast<int>(RegistrySection::Clsid));
    classes.DeleteValue(clsid.c_str());
    std::string remaining;
    if (classes.EnumValue(0, remaining)) return;
    const std::string company = "SOFTWARE\\" + g_strCompanyName;
    CRegistryKey::DeleteTree(HKEY_LOCAL_MACHINE, company + "\\" + g_strProductName);
    if (CountSubKeys(HKEY_LOCAL_MACHINE, company) == 0) CRegistryKey::DeleteTree(HKEY_LOCAL_MACHINE, company);
}

void RegisterFileType(const std::string& className, const std::string& description,
                      const std::string& extensions, int iconIndex, bool overwrite, bool registerClass) {
    std::string program = ProgramPath();
    if (program.size() > kMaxClassPath) program.resize(kMaxClassPath);
    const std::string quoted = Quoted(program);
    if (registerClass) {
        SetClassDefault(className, description);
        SetClassDefault(className + "\\DefaultIcon", quoted + "," + std::to_string(iconIndex));
        SetClassDefault(className + "\\shell\\open\\command", quoted + " %1");
    }
    for (const std::string& extension : SplitExtensions(extensions)) {
        CRegistryKey key(HKEY_CLASSES_ROOT, extension);
        if (overwrite || key.GetDefault().empty()) key.SetDefault(className);
    }
}

void UnregisterFileType(const std::string& className, const std::string& extensions) {
    CRegistryKey::DeleteTree(HKEY_CLASSES_ROOT, className);
    for (const std::string& extension : SplitExtensions(extensions)) {
        if (!ClassKeyExists(extension)) continue;
        CRegistryKey key(HKEY_CLASSES_ROOT, extension);
        if (key.GetDefault() != className) continue;
        key.DeleteValue("");
        // Other programs' values (a content type, an open-with list) keep the key.
        std::string name;
        if (!key.EnumKey(0, name) && !key.EnumValue(0, name))
            CRegistryKey::DeleteTree(HKEY_CLASSES_ROOT, extension);
    }
}

void RegisterBrowserFileTypes() {
    RegisterFileType(kHtmlClass, kHtmlDescription, kHtmlExtensions, kHtmlIconIndex, true, true);
    InstallHandCursor();
}

void UnregisterBrowserFileTypes() {
    UnregisterFileType(kHtmlClass, kHtmlExtensions);
    UnregisterFileType(kOldHtmlClass, kHtmlExtensions);
    // The system's cursor changes back at the next sign-in.
    CRegistryKey(HKEY_CURRENT_USER, kCursorsKey).SetString(kUpArrowValue, "");
}
