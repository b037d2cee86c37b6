/*
 * Keeps the type table in the registry as string values under one key, with the row's name as
 * value name and the text of FormatMappingValue as data. Loading replaces the table in memory, and
 * saving replaces the whole key. TypeMappingsNeedDefaults tells whether the built-in rows have yet
 * to be written, WriteDefaultTypeMappings writes them, and LoadTypeMappings reads them like any
 * other row.
 */
#include "type_mappings_registry.h"

#include <vector>

#include "win_handle.h"

namespace {

// Owns one open key and closes it on every way out. It cannot be copied, as two owners would close
// the same handle twice. Out() is meant for an object that holds no key yet, because a handle
// written over is not closed.
class CRegKey {
public:
    CRegKey() = default;
    ~CRegKey() {
        if (m_key) RegCloseKey(m_key);
    }
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;
    HKEY* Out() { return &m_key; }
    HKEY Get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

// The caller may supply its own names for the built-in rows; an empty function or an empty answer
// falls back to the name in the table. Writing and checking the defaults need the same rowName, or
// the check looks for a name that was not written.
std::string RowName(const std::function<std::string(int)>& rowName, const BuiltInMapping& m) {
    std::string name = rowName ? rowName(m.stringId) : std::string();
    return name.empty() ? std::string(m.name) : name;
}

// The length includes the terminating null, which the registry expects to be counted for REG_SZ.
bool SetString(HKEY key, const std::string& name, const std::string& value) {
    return RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}

// Deletes a key with everything below it.
void DeleteTree(HKEY parent, const char* name) {
    {
        // The inner block closes this handle before the key itself is deleted below.
        CRegKey key;
        if (RegOpenKeyExA(parent, name, 0, KEY_ALL_ACCESS, key.Out()) != ERROR_SUCCESS) return;
        char child[256];
        for (;;) {
            // Reset on each pass because the call overwrites it with the length of the name found.
            // The index stays 0 since deleting a child moves the next one into its place.
            DWORD length = sizeof child;
            if (RegEnumKeyExA(key.Get(), 0, child, &length, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                break;
            DeleteTree(key.Get(), child);
        }
    }
    // RegDeleteKeyA refuses a key that still has subkeys, so the children have to go first.
    RegDeleteKeyA(parent, name);
}

}  // namespace

// Without a stored key the table is left empty; no defaults are filled in here.
void LoadTypeMappings(HKEY appKey, CTypeMappings& table) {
    table.RemoveAll();
    CRegKey key;
    if (RegOpenKeyExA(appKey, kTypeMappingsKey, 0, KEY_READ, key.Out()) != ERROR_SUCCESS) return;
    DWORD nameMax = 0, dataMax = 0;
    if (RegQueryInfoKeyA(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &nameMax,
                         &dataMax, nullptr, nullptr) != ERROR_SUCCESS) {
        return;
    }
    std::vector<char> name(nameMax + 2), data(dataMax + 2);
    for (DWORD index = 0;; ++index) {
        // Both lengths are overwritten by the call and must be set again for each value. One byte
        // of data is held back for the null added below.
        DWORD nameLength = static_cast<DWORD>(name.size()), dataLength = static_cast<DWORD>(data.size() - 1),
              type = 0;
        const LONG r = RegEnumValueA(key.Get(), index, name.data(), &nameLength, nullptr, &type,
                                     reinterpret_cast<BYTE*>(data.data()), &dataLength);
        if (r != ERROR_SUCCESS) break;
        if (type != REG_SZ && type != REG_EXPAND_SZ) continue;
        // A registry string may be stored without its terminating null, so one is put after the
        // bytes received.
        data[std::min<std::size_t>(dataLength, data.size() - 1)] = '\0';
        table.AddStored(std::string(name.data(), nameLength), data.data());
    }
}

bool SaveTypeMappings(HKEY appKey, const CTypeMappings& table) {
    // Removing the old key first gets rid of values whose rows were deleted or renamed.
    DeleteTree(appKey, kTypeMappingsKey);
    CRegKey key;
    if (RegCreateKeyExA(appKey, kTypeMappingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Out(),
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    // Each write stands before the && so that it runs even after an earlier one failed; the result
    // is true only if all succeeded.
    bool ok = true;
    for (const CTypeMapping& row : table.Rows())
        ok = SetString(key.Get(), row.name, FormatMappingValue(row)) && ok;
    return ok;
}

// Adds the built-in rows without clearing the key, so values under other names stay. The rows have
// no command.
bool WriteDefaultTypeMappings(HKEY appKey, const std::function<std::string(int)>& rowName) {
    CRegKey key;
    if (RegCreateKeyExA(appKey, kTypeMappingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Out(),
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    bool ok = true;
    for (const BuiltInMapping& m : kBuiltInMappings) {
        CTypeMapping row;
        row.kind = static_cast<int>(m.kind);
        row.mimeTypes = m.mimeTypes;
        row.extensions = m.extensions;
        row.flags = kBuiltInFlags;
        ok = SetString(key.Get(), RowName(rowName, m), FormatMappingValue(row)) && ok;
    }
    return ok;
}

bool TypeMappingsNeedDefaults(HKEY appKey, const std::function<std::string(int)>& rowName) {
    CRegKey key;
    if (RegOpenKeyExA(appKey, kTypeMappingsKey, 0, KEY_READ, key.Out()) != ERROR_SUCCESS) return true;
    char data[512];
    DWORD length = sizeof data, type = 0;
    const std::string name = RowName(rowName, kBuiltInMappings[0]);
    const LONG r =
        RegQueryValueExA(key.Get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data), &length);
    // A value too long for the buffer does exist, so no defaults are needed.
    if (r == ERROR_MORE_DATA) return false;
    // A length of 1 is the terminating null alone, so an empty value counts as missing.
    return r != ERROR_SUCCESS || length <= 1;
}
