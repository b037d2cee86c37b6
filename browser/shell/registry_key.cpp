#include "registry_key.h"

#include <cstring>

#include "framework/docview.h"
#include "utilities.h"

std::string g_strCompanyName;
std::string g_strProductName;

namespace {

std::string Trimmed(const std::string& path) {
    size_t at = 0;
    while (at < path.size() && path[at] == '\\') ++at;
    return path.substr(at);
}

// Closes a key at the end of each operation.
class OpenedKey {
public:
    explicit OpenedKey(HKEY key) : m_key(key) {}
    ~OpenedKey() {
        if (m_key) ::RegCloseKey(m_key);
    }
    OpenedKey(const OpenedKey&) = delete;
    OpenedKey& operator=(const OpenedKey&) = delete;
    operator HKEY() const { return m_key; }
    explicit operator bool() const { return m_key != nullptr; }

private:
    HKEY m_key;
};

constexpr REGSAM kFullAccess = KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_ENUMERATE_SUB_KEYS;
constexpr REGSAM kReadAccess = KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS;

}  // namespace

std::string CRegistryKey::ProductPath() {
    return "SOFTWARE\\" + g_strCompanyName + "\\" + g_strProductName + "\\CurrentVersion\\";
}

CRegistryKey::CRegistryKey(HKEY root) : m_hRoot(root) {
    m_strBase = ProductPath() + (GetApp() ? GetApp()->m_strAppName : std::string());
    m_strCurrent = m_strBase;
}

CRegistryKey::CRegistryKey(HKEY root, const std::string& path)
    : m_strBase(path), m_strCurrent(path), m_hRoot(root) {}

CRegistryKey::CRegistryKey(HKEY root, int section, const std::string& name) : m_hRoot(root) {
    static const char* const kSections[] = {"General", "CLSID", "Schemes", "URLTypes"};
    m_strBase = ProductPath();
    if (section >= 0 && section < 4) {
        m_strBase += kSections[section];
    } else if (section == static_cast<int>(RegistrySection::Named)) {
        m_strBase += name;
    }
    m_strCurrent = m_strBase;
}

bool CRegistryKey::UserMirror(HKEY root, const std::string& path, HKEY& mirrorRoot, std::string& mirrorPath) {
    if (root == HKEY_CLASSES_ROOT) {
        mirrorRoot = HKEY_CURRENT_USER;
        mirrorPath = "Software\\Classes\\" + Trimmed(path);
        return true;
    }
    // Only the product's own machine keys have a user copy; system keys are the machine's alone.
    const std::string own = Trimmed(ProductPath());
    const std::string trimmed = Trimmed(path);
    if (root == HKEY_LOCAL_MACHINE && trimmed.size() >= own.size() - 1 &&
        ::CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, trimmed.c_str(), static_cast<int>(own.size() - 1),
                         own.c_str(), static_cast<int>(own.size() - 1)) == CSTR_EQUAL &&
        (trimmed.size() == own.size() - 1 || trimmed[own.size() - 1] == '\\')) {
        mirrorRoot = HKEY_CURRENT_USER;
        mirrorPath = Trimmed(path);
        return true;
    }
    return false;
}

HKEY CRegistryKey::OpenKey(bool forWriting) {
    const std::string path = Trimmed(m_strCurrent);
    HKEY mirrorRoot = nullptr;
    std::string mirrorPath;
    const bool machine = UserMirror(m_hRoot, path, mirrorRoot, mirrorPath);
    HKEY key = nullptr;
    // A user's own copy of one of the product's machine keys is read first; it exists when the
    // machine key could not be written. System keys are read from the machine alone.
    if (machine && ::RegOpenKeyExA(mirrorRoot, mirrorPath.c_str(), 0, kFullAccess, &key) == ERROR_SUCCESS)
        return key;
    if (::RegCreateKeyExA(m_hRoot, path.c_str(), 0, const_cast<char*>(""), REG_OPTION_NON_VOLATILE,
                          kFullAccess, nullptr, &key, nullptr) == ERROR_SUCCESS) {
        return key;
    }
    if (machine && forWriting &&
        ::RegCreateKeyExA(mirrorRoot, mirrorPath.c_str(), 0, const_cast<char*>(""), REG_OPTION_NON_VOLATILE,
                          kFullAccess, nullptr, &key, nullptr) == ERROR_SUCCESS) {
        return key;
    }
    if (::RegOpenKeyExA(m_hRoot, path.c_str(), 0, kReadAccess, &key) == ERROR_SUCCESS) return key;
    return nullptr;
}

bool CRegistryKey::Create() {
    OpenedKey key(OpenKey(true));
    return static_cast<bool>(key);
}

void CRegistryKey::SetSubKey(const std::string& name) {
    if (!name.empty() && name[0] == '\\') {
        m_strCurrent = name == "\\" ? m_strBase : m_strBase + name;
    } else {
        m_strCurrent += "\\" + name;
    }
}

bool CRegistryKey::CreateSubKey(const std::string& name) {
    const std::string target =
        !name.empty() && name[0] == '\\' ? m_strBase + name : m_strCurrent + "\\" + name;
    const std::string saved = m_strCurrent;
    m_strCurrent = target;
    OpenedKey key(OpenKey(true));
    m_strCurrent = saved;
    SetSubKey(name);
    return static_cast<bool>(key);
}

bool CRegistryKey::KeyExists(const std::string& name) {
    OpenedKey key(OpenKey());
    if (!key) return false;
    HKEY sub = nullptr;
    if (::RegOpenKeyExA(key, Trimmed(name).c_str(), 0, KEY_QUERY_VALUE, &sub) != ERROR_SUCCESS) return false;
    ::RegCloseKey(sub);
    return true;
}

bool CRegistryKey::EnumKey(DWORD index, std::string& name) {
    OpenedKey key(OpenKey());
    if (!key) return false;
    char buffer[1024];
    DWORD size = sizeof buffer;
    if (::RegEnumKeyExA(key, index, buffer, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return false;
    name.assign(buffer, size);
    return true;
}

bool CRegistryKey::EnumValue(DWORD index, std::string& name) {
    OpenedKey key(OpenKey());
    if (!key) return false;
    char buffer[1024];
    DWORD size = sizeof buffer;
    if (::RegEnumValueA(key, index, buffer, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return false;
    name.assign(buffer, size);
    return true;
}

std::unique_ptr<BYTE[]> CRegistryKey::QueryValue(const char* name, DWORD* type, DWORD* size) {
    OpenedKey key(OpenKey());
    if (size) *size = 0;
    if (!key) return nullptr;
    DWORD kind = 0, length = 0;
    if (::RegQueryValueExA(key, name, nullptr, &kind, nullptr, &length) != ERROR_SUCCESS) return nullptr;
    // One spare zero so that text read as stored is always terminated.
    auto data = std::make_unique<BYTE[]>(length + 1);
    if (::RegQueryValueExA(key, name, nullptr, &kind, data.get(), &length) != ERROR_SUCCESS) return nullptr;
    data[length] = 0;
    if (type) *type = kind;
    if (size) *size = length;
    return data;
}

const std::string& CRegistryKey::GetString(const char* name) {
    m_strLast.clear();
    DWORD type = 0, size = 0;
    auto data = QueryValue(name, &type, &size);
    if (!data || (type != REG_SZ && type != REG_EXPAND_SZ)) return m_strLast;
    const auto* text = reinterpret_cast<const char*>(data.get());
    m_strLast.assign(text, strnlen(text, size));
    if (type == REG_EXPAND_SZ) {
        char expanded[2048];
        const DWORD length = ::ExpandEnvironmentStringsA(m_strLast.c_str(), expanded, sizeof expanded);
        if (length > 0 && length <= sizeof expanded) m_strLast = expanded;
    }
    return m_strLast;
}

const std::string& CRegistryKey::GetStringById(UINT id, HINSTANCE module) {
    const std::string name = LoadResString(module, id);
    return GetString(name.c_str());
}

DWORD CRegistryKey::GetInt(const char* name) {
    DWORD type = 0, size = 0;
    auto data = QueryValue(name, &type, &size);
    if (!data || type != REG_DWORD || size != sizeof(DWORD)) return 0;
    DWORD value = 0;
    std::memcpy(&value, data.get(), sizeof value);
    return value;
}

std::vector<BYTE> CRegistryKey::GetBinary(const char* name) {
    DWORD type = 0, size = 0;
    auto data = QueryValue(name, &type, &size);
    if (!data || type != REG_BINARY) return {};
    return std::vector<BYTE>(data.get(), data.get() + size);
}

bool CRegistryKey::ValueExists(const char* name) {
    OpenedKey key(OpenKey());
    return key && ::RegQueryValueExA(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

void CRegistryKey::SetValue(const char* name, DWORD type, const void* data, DWORD size) {
    OpenedKey key(OpenKey(true));
    if (!key) return;
    if (::RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS) return;
    // A machine key this user may not write: keep the value in the user's own copy.
    HKEY mirrorRoot = nullptr;
    std::string mirrorPath;
    if (!UserMirror(m_hRoot, m_strCurrent, mirrorRoot, mirrorPath)) return;
    HKEY mirror = nullptr;
    if (::RegCreateKeyExA(mirrorRoot, mirrorPath.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &mirror,
                          nullptr) == ERROR_SUCCESS) {
        ::RegSetValueExA(mirror, name, 0, type, static_cast<const BYTE*>(data), size);
        ::RegCloseKey(mirror);
    }
}

void CRegistryKey::SetString(const char* name, const std::string& text) {
    SetValue(name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

void CRegistryKey::SetInt(const char* name, DWORD value) {
    SetValue(name, REG_DWORD, &value, sizeof value);
}

void CRegistryKey::SetBinary(const char* name, const void* data, DWORD size) {
    SetValue(name, REG_BINARY, data, size);
}

bool CRegistryKey::DeleteValue(const char* name) {
    OpenedKey key(OpenKey());
    return key && ::RegDeleteValueA(key, name) == ERROR_SUCCESS;
}

bool CRegistryKey::DeleteKey(const std::string& name) {
    {
        OpenedKey key(OpenKey());
        if (!key) return false;
        if (::RegDeleteKeyA(key, Trimmed(name).c_str()) == ERROR_SUCCESS) return true;
    }
    return DeleteTree(m_hRoot, Trimmed(m_strCurrent) + "\\" + Trimmed(name));
}

bool CRegistryKey::DeleteTree(HKEY root, const std::string& path) {
    CRegistryKey walker(root, path);
    HKEY opened = nullptr;
    if (::RegOpenKeyExA(root, Trimmed(path).c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    ::RegCloseKey(opened);
    std::string name;
    while (walker.EnumKey(0, name)) {
        if (!walker.DeleteKey(name)) return false;
    }
    while (walker.EnumValue(0, name)) {
        if (!walker.DeleteValue(name.c_str())) return false;
    }
    const std::string trimmed = Trimmed(path);
    const size_t slash = trimmed.rfind('\\');
    HKEY parent = nullptr;
    const std::string parentPath = slash == std::string::npos ? std::string() : trimmed.substr(0, slash);
    const std::string leaf = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    if (::RegOpenKeyExA(root, parentPath.c_str(), 0, KEY_ALL_ACCESS, &parent) != ERROR_SUCCESS) return false;
    const bool ok = ::RegDeleteKeyA(parent, leaf.c_str()) == ERROR_SUCCESS;
    ::RegCloseKey(parent);
    return ok;
}
