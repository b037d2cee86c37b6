// The settings store's registered tables and the registry keys their values live under.
#include "settings_keys.h"

#include <memory>
#include <vector>

#include "lkmutili.h"

namespace lkmutili::store {

namespace flags = table_flags;

namespace {

constexpr WORD kResourceType = 514;
constexpr size_t kLongNameLimit = 250;
constexpr size_t kLongNameCut = 200;
constexpr size_t kFolderNameCut = 125;

std::map<WORD, std::unique_ptr<TableRecord>>& Tables() {
    static auto* tables = new std::map<WORD, std::unique_ptr<TableRecord>>;
    return *tables;
}

HINSTANCE g_defaultModule = nullptr;

struct StoreShutdown {
    ~StoreShutdown() { duFreeAllIniResources(); }
} g_storeShutdown;

HKEY RootFor(WORD selector) {
    if (selector == DU_LOCALMACHINE) return HKEY_LOCAL_MACHINE;
    if (selector == DU_USERS) return HKEY_USERS;
    return HKEY_CURRENT_USER;
}

// The header paths of the two other hives, tried when the selector's own key cannot be had.
std::vector<HeaderString> OtherHives(WORD selector) {
    if (selector == DU_LOCALMACHINE) return {HeaderString::CurrentUser, HeaderString::Users};
    if (selector == DU_USERS) return {HeaderString::CurrentUser, HeaderString::LocalMachine};
    return {HeaderString::LocalMachine, HeaderString::Users};
}

std::string Text(const char* text) {
    return text ? text : "";
}

bool KeyIsValid(HKEY key) {
    DWORD subkeys = 0;
    return RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

// A cached key that has gone bad (deleted by someone else, say) is dropped and the key reopened.
bool CachedKey(const Address& a, Key& key) {
    if (!a.Caches()) return false;
    const auto found = a.record->keyCache.find(a.cat);
    if (found == a.record->keyCache.end()) return false;
    if (KeyIsValid(found->second)) {
        key.Set(found->second, false, true);
        return true;
    }
    RegCloseKey(found->second);
    a.record->keyCache.erase(found);
    return false;
}

}  // namespace

TableRecord::~TableRecord() {
    for (auto& [cat, key] : keyCache) RegCloseKey(key);
    if (resource) FreeResource(resource);
}

CRITICAL_SECTION* StoreLock() {
    static CRITICAL_SECTION* section = [] {
        auto* created = new CRITICAL_SECTION;
        InitializeCriticalSection(created);
        return created;
    }();
    return section;
}

TableRecord* FindTable(WORD table) {
    auto& tables = Tables();
    const auto found = tables.find(table);
    return found == tables.end() ? nullptr : found->second.get();
}

Address Prepare(WORD selector, WORD table, WORD item, const char* cat, const char* suffix, bool binary) {
    Address a;
    duRegisterIniResource(nullptr, table);
    a.record = FindTable(table);
    if (!a.record) return a;
    a.selector = selector;
    a.cat = Text(cat);
    a.root = RootFor(selector);
    DString name;
    name.LoadStringA(a.record->module, table);
    a.name = std::string(name);
    a.tableName = a.name + a.cat;
    DString itemName;
    itemName.LoadStringA(a.record->module, item);
    a.valueName = std::string(itemName) + Text(suffix);
    a.header = a.record->table.HeaderForSelector(selector);
    if (a.header) a.keyPath = *a.header + a.tableName;
    if (binary && (a.record->table.Flags() & flags::kSplitLongNames)) {
        while (a.valueName.size() > kLongNameLimit) {
            const size_t cut = a.valueName.rfind("Folder|", 0) == 0 ? kFolderNameCut : kLongNameCut;
            a.keyPath += "\\" + a.valueName.substr(0, cut);
            a.valueName.erase(0, cut);
        }
    }
    return a;
}

void Key::Set(HKEY key, bool created, bool fromCache) {
    m_key = key;
    m_created = created;
    m_fromCache = fromCache;
}

void Key::Keep(const Address& a) {
    if (!m_key) return;
    if (!m_fromCache && a.Caches() && !a.record->keyCache.count(a.cat)) {
        a.record->keyCache[a.cat] = m_key;
        m_fromCache = true;
    }
    Close();
}

void Key::CloseAndDelete(const Address& a) {
    if (!m_key) return;
    if (m_fromCache) {
        a.record->keyCache.erase(a.cat);
        m_fromCache = false;
    }
    RegCloseKey(m_key);
    m_key = nullptr;
    RegDeleteKeyA(a.root, a.keyPath.c_str());
}

void Key::Release(const Address& a) {
    if (m_created) {
        CloseAndDelete(a);
    } else {
        Keep(a);
    }
}

void Key::Close() {
    if (m_key && !m_fromCache) RegCloseKey(m_key);
    m_key = nullptr;
}

void ObtainKey(const Address& a, Key& key) {
    if (CachedKey(a, key)) return;
    HKEY opened = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExA(a.root, a.keyPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened,
                        &disposition) == ERROR_SUCCESS) {
        key.Set(opened, disposition == REG_CREATED_NEW_KEY, false);
    }
}

void OpenKeyForDelete(const Address& a, Key& key) {
    if (CachedKey(a, key)) return;
    HKEY opened = nullptr;
    if (RegOpenKeyExA(a.root, a.keyPath.c_str(), 0, KEY_ALL_ACCESS, &opened) == ERROR_SUCCESS) {
        key.Set(opened, false, false);
    }
}

HKEY OpenOtherHive(const Address& a) {
    for (const auto which : OtherHives(a.selector)) {
        const auto& path = a.record->table.Header(which);
        if (path.empty()) continue;
        HKEY opened = nullptr;
        if (RegOpenKeyExA(a.root, (path + a.tableName).c_str(), 0, KEY_READ, &opened) == ERROR_SUCCESS) {
            return opened;
        }
    }
    return nullptr;
}

bool HasOtherHive(const Address& a) {
    for (const auto which : OtherHives(a.selector)) {
        if (!a.record->table.Header(which).empty()) return true;
    }
    return false;
}

}  // namespace lkmutili::store

using namespace lkmutili::store;

// ---- Registration ---------------------------------------------------------------------------

IniapiCritical::IniapiCritical(CRITICAL_SECTION* section) : m_section(section) {
    EnterCriticalSection(m_section);
}
IniapiCritical::~IniapiCritical() {
    LeaveCriticalSection(m_section);
}

extern "C" {

BOOL __stdcall duRegisterIniResource(HINSTANCE module, WORD table) {
    IniapiCritical guard(StoreLock());
    if (FindTable(table)) return TRUE;
    if (!module) module = g_defaultModule;
    if (!module) module = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(table), MAKEINTRESOURCEA(kResourceType));
    if (!found) return FALSE;
    HGLOBAL loaded = LoadResource(module, found);
    if (!loaded) return FALSE;
    const auto* bytes = static_cast<const std::uint8_t*>(LockResource(loaded));
    const DWORD size = SizeofResource(module, found);
    if (!bytes) {
        FreeResource(loaded);
        return FALSE;
    }
    // A table that does not parse within its resource is not recorded at all.
    auto parsed = lkmutili::SettingsTable::Parse({bytes, size});
    if (!parsed) {
        FreeResource(loaded);
        return FALSE;
    }
    auto record = std::make_unique<TableRecord>();
    record->module = module;
    record->resource = loaded;
    record->table = std::move(*parsed);
    Tables()[table] = std::move(record);
    return TRUE;
}

void __stdcall duRegisterDefaultDLL(HINSTANCE module) {
    g_defaultModule = module;
}

BOOL __stdcall duFreeIniResource(WORD table) {
    IniapiCritical guard(StoreLock());
    return Tables().erase(table) ? TRUE : FALSE;
}

BOOL __stdcall duFreeAllIniResources() {
    IniapiCritical guard(StoreLock());
    Tables().clear();
    return TRUE;
}

}  // extern "C"
