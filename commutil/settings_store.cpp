// The settings store: registered tables, their key caches, and the typed calls over the registry.
#include <windows.h>

#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lkmutili.h"
#include "settings_table.h"

using lkmutili::HeaderString;
using lkmutili::IniItemType;
using lkmutili::SettingsTable;
namespace flags = lkmutili::table_flags;

namespace {

constexpr WORD kResourceType = 514;
constexpr DWORD kStringBufferSize = 65534;
constexpr size_t kLongNameLimit = 250;
constexpr size_t kLongNameCut = 200;
constexpr size_t kFolderNameCut = 125;
constexpr DWORD kMaxBinaryLength = 0xFFFF;

// One registered table: where it came from, its parsed view and its cache of open keys.
struct TableRecord {
    HINSTANCE module = nullptr;
    HGLOBAL resource = nullptr;
    SettingsTable table;
    std::map<std::string, HKEY> keyCache;  // by Cat text

    ~TableRecord() {
        for (auto& [cat, key] : keyCache) RegCloseKey(key);
        if (resource) FreeResource(resource);
    }
};

// Created on first use, never deleted: calls may come from static destructors of other modules.
CRITICAL_SECTION* StoreLock() {
    static CRITICAL_SECTION* section = [] {
        auto* created = new CRITICAL_SECTION;
        InitializeCriticalSection(created);
        return created;
    }();
    return section;
}

std::map<WORD, std::unique_ptr<TableRecord>>& Tables() {
    static auto* tables = new std::map<WORD, std::unique_ptr<TableRecord>>;
    return *tables;
}

HINSTANCE g_defaultModule = nullptr;

struct StoreShutdown {
    ~StoreShutdown() { duFreeAllIniResources(); }
} g_storeShutdown;

TableRecord* FindTable(WORD table) {
    auto& tables = Tables();
    const auto found = tables.find(table);
    return found == tables.end() ? nullptr : found->second.get();
}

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

enum class Family { Number, String, Binary, MultiString, Any };

// Everything one call needs to address its value, worked out under the lock.
struct Address {
    TableRecord* record = nullptr;
    std::optional<std::string> header;
    std::string name;       // the table's name string
    std::string tableName;  // name + Cat
    std::string keyPath;    // header + name + Cat
    std::string valueName;  // item name + suffix
    std::string cat;
    HKEY root = HKEY_CURRENT_USER;
    WORD selector = 0;

    bool Caches() const { return record && (record->table.Flags() & flags::kCacheKeys); }
};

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

// An open key and what must happen to it when the call is done with it.
class Key {
public:
    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() { Close(); }

    HKEY Get() const { return m_key; }
    bool Valid() const { return m_key != nullptr; }
    bool Created() const { return m_created; }

    void Set(HKEY key, bool created, bool fromCache) {
        m_key = key;
        m_created = created;
        m_fromCache = fromCache;
    }
    // Keeps the key in the table's cache when the table caches keys, else closes it.
    void Keep(const Address& a) {
        if (!m_key) return;
        if (!m_fromCache && a.Caches() && !a.record->keyCache.count(a.cat)) {
            a.record->keyCache[a.cat] = m_key;
            m_fromCache = true;
        }
        Close();
    }
    // Closes a key that this call created and removes it from the registry again.
    void CloseAndDelete(const Address& a) {
        if (!m_key) return;
        if (m_fromCache) {
            a.record->keyCache.erase(a.cat);
            m_fromCache = false;
        }
        RegCloseKey(m_key);
        m_key = nullptr;
        RegDeleteKeyA(a.root, a.keyPath.c_str());
    }
    void Close() {
        if (m_key && !m_fromCache) RegCloseKey(m_key);
        m_key = nullptr;
    }

private:
    HKEY m_key = nullptr;
    bool m_created = false;
    bool m_fromCache = false;
};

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

// Opens, read-only, the key that another hive's path names; null when none of them opens.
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

// ---- What each value family reads, writes and defaults to ----------------------------------

// The outcome of reading a stored value.
enum class Read { Taken, Missing, Refused };

struct Engine {
    virtual ~Engine() = default;
    virtual bool HasDefault(const SettingsTable& table, WORD item) = 0;
    virtual void TakeDefault(const SettingsTable& table, WORD item) = 0;
    virtual LSTATUS WriteDefault(HKEY key, const std::string& name) = 0;
    virtual Read Query(HKEY key, const std::string& name) = 0;
};

struct NumberEngine final : Engine {
    DWORD value = 0;
    std::optional<DWORD> fallback;
    bool HasDefault(const SettingsTable& table, WORD item) override {
        fallback = table.NumberDefault(item);
        return fallback.has_value();
    }
    void TakeDefault(const SettingsTable&, WORD) override { value = *fallback; }
    LSTATUS WriteDefault(HKEY key, const std::string& name) override {
        return RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*fallback),
                              sizeof(DWORD));
    }
    Read Query(HKEY key, const std::string& name) override {
        DWORD type = 0, stored = 0, size = sizeof(stored);
        if (RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&stored), &size) ==
                ERROR_SUCCESS &&
            type == REG_DWORD && size == sizeof(DWORD)) {
            value = stored;
            return Read::Taken;
        }
        return Read::Missing;
    }
};

struct StringEngine final : Engine {
    std::string value;
    std::optional<std::string> fallback;
    bool HasDefault(const SettingsTable& table, WORD item) override {
        fallback = table.StringDefault(item);
        return fallback.has_value();
    }
    void TakeDefault(const SettingsTable&, WORD) override { value = *fallback; }
    LSTATUS WriteDefault(HKEY key, const std::string& name) override {
        return RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(fallback->c_str()),
                              static_cast<DWORD>(fallback->size() + 1));
    }
    Read Query(HKEY key, const std::string& name) override {
        DWORD type = 0, size = 0;
        if (RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
            return Read::Missing;
        }
        if (type != REG_SZ || size == 0) return Read::Missing;
        // A text too long to read is still a stored text: it is not replaced by the default.
        if (size > kStringBufferSize) return Read::Refused;
        std::vector<char> buffer(kStringBufferSize + 1, 0);
        size = kStringBufferSize;
        if (RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                             &size) != ERROR_SUCCESS ||
            type != REG_SZ) {
            return Read::Refused;
        }
        buffer[size] = 0;
        value = buffer.data();
        return Read::Taken;
    }
};

struct BinaryEngine final : Engine {
    explicit BinaryEngine(WORD wanted) : length(wanted) {}
    WORD length;
    std::vector<BYTE> value;
    std::optional<std::vector<std::uint8_t>> fallback;
    bool HasDefault(const SettingsTable& table, WORD item) override {
        fallback = table.BinaryDefault(item, length);
        return fallback.has_value();
    }
    void TakeDefault(const SettingsTable&, WORD) override {
        value.assign(fallback->begin(), fallback->end());
    }
    LSTATUS WriteDefault(HKEY key, const std::string& name) override {
        return RegSetValueExA(key, name.c_str(), 0, REG_BINARY, fallback->data(), length);
    }
    Read Query(HKEY key, const std::string& name) override {
        DWORD type = 0, size = 0;
        if (RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
            type != REG_BINARY || size != length) {
            return Read::Missing;
        }
        value.assign(length, 0);
        if (length &&
            RegQueryValueExA(key, name.c_str(), nullptr, &type, value.data(), &size) != ERROR_SUCCESS) {
            return Read::Missing;
        }
        return Read::Taken;
    }
};

// A multi-string as the caller receives it: always closed by two zero bytes.
std::vector<BYTE> WithClosingZeros(std::vector<BYTE> list) {
    while (list.size() < 2 || list[list.size() - 1] != 0 || list[list.size() - 2] != 0) list.push_back(0);
    return list;
}

struct MultiStringEngine final : Engine {
    explicit MultiStringEngine(WORD capacity) : room(capacity) {}
    WORD room;
    std::vector<BYTE> value;
    std::optional<std::vector<std::uint8_t>> fallback;
    // A default that the caller's buffer cannot hold counts as none, so that it is not written
    // back by a get that then fails.
    bool HasDefault(const SettingsTable& table, WORD item) override {
        fallback = table.MultiStringDefault(item);
        return fallback && WithClosingZeros({fallback->begin(), fallback->end()}).size() <= room;
    }
    void TakeDefault(const SettingsTable&, WORD) override {
        value.assign(fallback->begin(), fallback->end());
    }
    LSTATUS WriteDefault(HKEY key, const std::string& name) override {
        return RegSetValueExA(key, name.c_str(), 0, REG_MULTI_SZ, fallback->data(),
                              static_cast<DWORD>(fallback->size()));
    }
    Read Query(HKEY key, const std::string& name) override {
        DWORD type = 0, size = 0;
        if (RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
            return Read::Missing;
        }
        if (type != REG_MULTI_SZ || size == 0) return Read::Missing;
        // Too long for the caller: the stored list stays as it is.
        if (size > room) return Read::Refused;
        value.assign(size, 0);
        if (RegQueryValueExA(key, name.c_str(), nullptr, &type, value.data(), &size) != ERROR_SUCCESS) {
            return Read::Refused;
        }
        value.resize(size);
        return Read::Taken;
    }
};

// The default step: the item's default without touching the registry.
bool DefaultOnly(Engine& engine, const Address& a, WORD item) {
    if (!engine.HasDefault(a.record->table, item)) return false;
    engine.TakeDefault(a.record->table, item);
    return true;
}

// Reads through a key of another hive: no default is written back there.
bool ReadOtherHive(Engine& engine, const Address& a, WORD item, HKEY other) {
    const Read read = engine.Query(other, a.valueName);
    RegCloseKey(other);
    if (read == Read::Taken) return true;
    if (read == Read::Refused) return false;
    return DefaultOnly(engine, a, item);
}

bool RunGet(Engine& engine, WORD selector, WORD table, WORD item, const char* cat, const char* suffix,
            bool binary = false) {
    IniapiCritical guard(StoreLock());
    const Address a = Prepare(selector, table, item, cat, suffix, binary);
    if (!a.record) return false;
    if (!a.header) return DefaultOnly(engine, a, item);
    const bool noWriteBack = (a.record->table.Flags() & flags::kNoWriteBack) != 0;

    Key key;
    ObtainKey(a, key);
    if (!key.Valid() || (key.Created() && HasOtherHive(a))) {
        key.CloseAndDelete(a);
        if (HKEY other = OpenOtherHive(a)) return ReadOtherHive(engine, a, item, other);
        return DefaultOnly(engine, a, item);
    }

    if (!key.Created()) {
        const Read read = engine.Query(key.Get(), a.valueName);
        if (read == Read::Refused) {
            key.Keep(a);
            return false;
        }
        if (read == Read::Taken) {
            key.Keep(a);
            return true;
        }
    }
    const bool hasDefault = engine.HasDefault(a.record->table, item);
    if (noWriteBack) {
        if (key.Created()) {
            key.CloseAndDelete(a);
        } else {
            key.Keep(a);
        }
        if (hasDefault) engine.TakeDefault(a.record->table, item);
        return hasDefault;
    }
    if (hasDefault && engine.WriteDefault(key.Get(), a.valueName) == ERROR_SUCCESS) {
        engine.TakeDefault(a.record->table, item);
        key.Keep(a);
        return true;
    }
    if (key.Created()) {
        key.CloseAndDelete(a);
    } else {
        key.Keep(a);
    }
    return DefaultOnly(engine, a, item);
}

// Writes one value; `accepts` checks the item against what is written.
template <typename Accepts>
bool RunPut(WORD selector, WORD table, WORD item, const char* cat, const char* suffix, DWORD type,
            const BYTE* data, DWORD size, Accepts accepts, bool binary = false, bool* mirrored = nullptr) {
    IniapiCritical guard(StoreLock());
    const Address a = Prepare(selector, table, item, cat, suffix, binary);
    if (!a.record || !a.header) return false;
    Key key;
    ObtainKey(a, key);
    if (!key.Valid()) return false;
    if (!accepts(a.record->table.Find(item), key.Created())) {
        if (key.Created()) {
            key.CloseAndDelete(a);
        } else {
            key.Keep(a);
        }
        return false;
    }
    if (RegSetValueExA(key.Get(), a.valueName.c_str(), 0, type, data, size) != ERROR_SUCCESS) {
        if (key.Created()) {
            key.CloseAndDelete(a);
        } else {
            key.Keep(a);
        }
        return false;
    }
    key.Keep(a);
    if (mirrored) *mirrored = true;
    return true;
}

std::string WindowsIniPath(const std::string& file) {
    char folder[MAX_PATH] = {};
    GetWindowsDirectoryA(folder, MAX_PATH);
    return lkmutili::WithClosingSeparator(folder) + file;
}

bool PutString(WORD selector, WORD table, WORD item, const DString& value, const char* cat,
               const char* suffix) {
    IniapiCritical guard(StoreLock());
    const char* text = value;
    const bool written = RunPut(
        selector, table, item, cat, suffix, REG_SZ, reinterpret_cast<const BYTE*>(text),
        static_cast<DWORD>(std::strlen(text) + 1),
        [](const lkmutili::TableItem* found, bool) { return found && lkmutili::IsStringType(found->type); });
    if (!written) return false;
    TableRecord* record = FindTable(table);
    if (!record || !(record->table.Flags() & flags::kMirrorStrings)) return true;
    if (!(record->table.Flags() & flags::kIniFile)) return false;
    const Address a = Prepare(selector, table, item, cat, suffix, false);
    // The mirror is a courtesy to old readers; today it is often denied, so its result is not ours.
    WritePrivateProfileStringA(a.tableName.c_str(), a.valueName.c_str(), text,
                               WindowsIniPath(record->table.Header(HeaderString::IniFile)).c_str());
    return true;
}

bool GetNumber(DWORD& out, WORD selector, WORD table, WORD item, const char* cat, const char* suffix) {
    NumberEngine engine;
    const bool ok = RunGet(engine, selector, table, item, cat, suffix);
    out = ok ? engine.value : 0;
    return ok;
}

bool PutNumber(WORD selector, WORD table, WORD item, DWORD value, const char* cat, const char* suffix) {
    return RunPut(
        selector, table, item, cat, suffix, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value),
        [](const lkmutili::TableItem* found, bool) { return found && lkmutili::IsNumberType(found->type); });
}

bool GetString(DString& out, WORD selector, WORD table, WORD item, const char* cat, const char* suffix) {
    StringEngine engine;
    if (!RunGet(engine, selector, table, item, cat, suffix)) return false;
    out = engine.value.c_str();
    return true;
}

bool GetBinary(void* out, WORD selector, WORD table, WORD item, WORD length, const char* cat,
               const char* suffix) {
    BinaryEngine engine(length);
    if (!RunGet(engine, selector, table, item, cat, suffix, true)) return false;
    if (length) std::memcpy(out, engine.value.data(), length);
    return true;
}

bool PutBinary(WORD selector, WORD table, WORD item, const void* data, DWORD length, const char* cat,
               const char* suffix) {
    if (length > kMaxBinaryLength) return false;
    // A new key takes only a binary item; an existing key takes the bytes as they come.
    return RunPut(
        selector, table, item, cat, suffix, REG_BINARY, static_cast<const BYTE*>(data), length,
        [](const lkmutili::TableItem* found, bool created) {
            return !created || (found && found->type == IniItemType::Binary);
        },
        true);
}

bool GetMultiString(void* out, WORD selector, WORD table, WORD item, WORD length, const char* cat,
                    const char* suffix) {
    MultiStringEngine engine(length);
    if (!RunGet(engine, selector, table, item, cat, suffix)) return false;
    // The result always closes with two zero bytes, so it must fit with them.
    const std::vector<BYTE> result = WithClosingZeros(engine.value);
    if (result.size() > length) return false;
    std::memcpy(out, result.data(), result.size());
    return true;
}

bool PutMultiString(WORD selector, WORD table, WORD item, const void* data, WORD length, const char* cat,
                    const char* suffix) {
    return RunPut(selector, table, item, cat, suffix, REG_MULTI_SZ, static_cast<const BYTE*>(data), length,
                  [](const lkmutili::TableItem* found, bool) {
                      return found && found->type == IniItemType::MultiString;
                  });
}

bool GetBinaryLength(WORD* out, WORD selector, WORD table, WORD item, const char* cat, const char* suffix,
                     BOOL storedOnly) {
    IniapiCritical guard(StoreLock());
    const Address a = Prepare(selector, table, item, cat, suffix, true);
    if (!a.record) return false;
    const auto fallback = a.record->table.BinaryLengthDefault(item);
    auto answer = [&](DWORD length, bool ok) {
        // A length that does not fit the 16-bit result is no answer at all.
        if (!ok || length > kMaxBinaryLength) return false;
        *out = static_cast<WORD>(length);
        return true;
    };
    if (!a.header) return storedOnly ? answer(0, false) : answer(fallback.value_or(0), fallback.has_value());
    Key key;
    ObtainKey(a, key);
    HKEY readFrom = key.Get();
    HKEY other = nullptr;
    if (!key.Valid() || (key.Created() && HasOtherHive(a))) {
        key.CloseAndDelete(a);
        other = OpenOtherHive(a);
        readFrom = other;
    }
    bool result = false;
    DWORD type = 0, size = 0;
    const bool stored = readFrom && RegQueryValueExA(readFrom, a.valueName.c_str(), nullptr, &type, nullptr,
                                                     &size) == ERROR_SUCCESS;
    if (storedOnly) {
        if (key.Valid() && key.Created()) {
            key.CloseAndDelete(a);
            result = answer(0, true);
        } else if (readFrom) {
            result = answer(stored ? size : 0, true);
        } else {
            answer(0, true);
            result = false;
        }
    } else if (stored && type == REG_BINARY) {
        result = answer(size, true);
    } else {
        result = answer(fallback.value_or(0), fallback.has_value());
        if (key.Created() && (a.record->table.Flags() & flags::kNoWriteBack)) key.CloseAndDelete(a);
    }
    if (other) RegCloseKey(other);
    key.Keep(a);
    return result;
}

bool GetBuffer(DBuffer& out, WORD selector, WORD table, WORD item, const char* cat, const char* suffix) {
    IniapiCritical guard(StoreLock());
    out.SetLength(0);
    WORD length = 0;
    // No length, as for a stored binary too long for 16 bits: a get of some other length would
    // count the stored value as missing and replace it.
    if (!GetBinaryLength(&length, selector, table, item, cat, suffix, FALSE)) return false;
    std::vector<BYTE> bytes(length ? length : 1);
    if (!GetBinary(bytes.data(), selector, table, item, length, cat, suffix)) return false;
    out.SetLength(length);
    if (length) std::memcpy(out.GetPointer(), bytes.data(), length);
    return true;
}

bool PutBuffer(WORD selector, WORD table, WORD item, const DBuffer& data, const char* cat,
               const char* suffix) {
    if (data.GetLength() < 0 || static_cast<DWORD>(data.GetLength()) > kMaxBinaryLength) return false;
    return PutBinary(selector, table, item, data.GetPointer(), static_cast<DWORD>(data.GetLength()), cat,
                     suffix);
}

}  // namespace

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
    auto parsed = SettingsTable::Parse({bytes, size});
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

// ---- Typed calls ----------------------------------------------------------------------------

BOOL __stdcall duGetBinary(void* out, WORD selector, WORD table, WORD item, WORD length) {
    return GetBinary(out, selector, table, item, length, nullptr, nullptr);
}
BOOL __stdcall duPutBinary(WORD selector, WORD table, WORD item, const void* data, WORD length) {
    return PutBinary(selector, table, item, data, length, nullptr, nullptr);
}
BOOL __stdcall duGetBinaryCat(void* out, WORD selector, WORD table, WORD item, WORD length, const char* cat,
                              const char* suffix) {
    return GetBinary(out, selector, table, item, length, cat, suffix);
}
BOOL __stdcall duPutBinaryCat(WORD selector, WORD table, WORD item, const void* data, WORD length,
                              const char* cat, const char* suffix) {
    return PutBinary(selector, table, item, data, length, cat, suffix);
}

BOOL __stdcall duGetString(DString& out, WORD selector, WORD table, WORD item) {
    return GetString(out, selector, table, item, nullptr, nullptr);
}
BOOL __stdcall duPutString(WORD selector, WORD table, WORD item, const DString& value) {
    return PutString(selector, table, item, value, nullptr, nullptr);
}
BOOL __stdcall duGetStringCat(DString& out, WORD selector, WORD table, WORD item, const char* cat,
                              const char* suffix) {
    return GetString(out, selector, table, item, cat, suffix);
}
BOOL __stdcall duPutStringCat(WORD selector, WORD table, WORD item, const DString& value, const char* cat,
                              const char* suffix) {
    return PutString(selector, table, item, value, cat, suffix);
}

BOOL __stdcall duGetPathCat(DString& out, WORD selector, WORD table, WORD item, const char* cat,
                            const char* suffix) {
    const bool ok = GetString(out, selector, table, item, cat, suffix);
    const int length = out.GetLength();
    if (length == 0 || (out[length - 1] != '\\' && out[length - 1] != '/')) out += '\\';
    return ok;
}
BOOL __stdcall duGetPath(DString& out, WORD selector, WORD table, WORD item) {
    return duGetPathCat(out, selector, table, item, nullptr, nullptr);
}
BOOL __stdcall duPutPath(WORD selector, WORD table, WORD item, const DString& value) {
    return PutString(selector, table, item, value, nullptr, nullptr);
}
BOOL __stdcall duPutPathCat(WORD selector, WORD table, WORD item, const DString& value, const char* cat,
                            const char* suffix) {
    return PutString(selector, table, item, value, cat, suffix);
}

// The eight numeric groups differ only in the width of the caller's variable; a put of a narrow
// group stores its value zero-extended.
#define LK_DU_NUMBER_GROUP(Name, Type, Unsigned)                                                       \
    BOOL __stdcall duGet##Name##Cat(Type* out, WORD selector, WORD table, WORD item, const char* cat,  \
                                    const char* suffix) {                                              \
        DWORD value = 0;                                                                               \
        const bool ok = GetNumber(value, selector, table, item, cat, suffix);                          \
        *out = static_cast<Type>(static_cast<Unsigned>(value));                                        \
        return ok;                                                                                     \
    }                                                                                                  \
    BOOL __stdcall duGet##Name(Type* out, WORD selector, WORD table, WORD item) {                      \
        return duGet##Name##Cat(out, selector, table, item, nullptr, nullptr);                         \
    }                                                                                                  \
    BOOL __stdcall duPut##Name##Cat(WORD selector, WORD table, WORD item, Type value, const char* cat, \
                                    const char* suffix) {                                              \
        return PutNumber(selector, table, item, static_cast<DWORD>(static_cast<Unsigned>(value)), cat, \
                         suffix);                                                                      \
    }                                                                                                  \
    BOOL __stdcall duPut##Name(WORD selector, WORD table, WORD item, Type value) {                     \
        return duPut##Name##Cat(selector, table, item, value, nullptr, nullptr);                       \
    }
LK_DU_NUMBER_GROUP(Char, char, unsigned char)
LK_DU_NUMBER_GROUP(Short, short, unsigned short)
LK_DU_NUMBER_GROUP(Long, long, unsigned long)
LK_DU_NUMBER_GROUP(Byte, BYTE, BYTE)
LK_DU_NUMBER_GROUP(Word, WORD, WORD)
LK_DU_NUMBER_GROUP(DWord, DWORD, DWORD)
LK_DU_NUMBER_GROUP(Bool, BOOL, unsigned int)
LK_DU_NUMBER_GROUP(Int, int, unsigned int)
#undef LK_DU_NUMBER_GROUP

BOOL __stdcall duGetMultiString(void* out, WORD selector, WORD table, WORD item, WORD length) {
    return GetMultiString(out, selector, table, item, length, nullptr, nullptr);
}
BOOL __stdcall duPutMultiString(WORD selector, WORD table, WORD item, const void* data, WORD length) {
    return PutMultiString(selector, table, item, data, length, nullptr, nullptr);
}
BOOL __stdcall duGetMultiStringCat(void* out, WORD selector, WORD table, WORD item, WORD length,
                                   const char* cat, const char* suffix) {
    return GetMultiString(out, selector, table, item, length, cat, suffix);
}
BOOL __stdcall duPutMultiStringCat(WORD selector, WORD table, WORD item, const void* data, WORD length,
                                   const char* cat, const char* suffix) {
    return PutMultiString(selector, table, item, data, length, cat, suffix);
}

BOOL __stdcall duGetBuffer(DBuffer& out, WORD selector, WORD table, WORD item) {
    return GetBuffer(out, selector, table, item, nullptr, nullptr);
}
BOOL __stdcall duPutBuffer(WORD selector, WORD table, WORD item, const DBuffer& data) {
    return PutBuffer(selector, table, item, data, nullptr, nullptr);
}
BOOL __stdcall duGetBufferCat(DBuffer& out, WORD selector, WORD table, WORD item, const char* cat,
                              const char* suffix) {
    return GetBuffer(out, selector, table, item, cat, suffix);
}
BOOL __stdcall duPutBufferCat(WORD selector, WORD table, WORD item, const DBuffer& data, const char* cat,
                              const char* suffix) {
    return PutBuffer(selector, table, item, data, cat, suffix);
}

BOOL __stdcall duGetBinaryLen(WORD* length, WORD selector, WORD table, WORD item, BOOL storedOnly) {
    return GetBinaryLength(length, selector, table, item, nullptr, nullptr, storedOnly);
}
BOOL __stdcall duGetBinaryLenCat(WORD* length, WORD selector, WORD table, WORD item, const char* cat,
                                 const char* suffix, BOOL storedOnly) {
    return GetBinaryLength(length, selector, table, item, cat, suffix, storedOnly);
}

DString __stdcall duGetStringCatDirect(WORD selector, WORD table, WORD item, const char* cat,
                                       const char* suffix) {
    DString value;
    if (!GetString(value, selector, table, item, cat, suffix)) value.Empty();
    return value;
}
DString __stdcall duGetStringDirect(WORD selector, WORD table, WORD item) {
    return duGetStringCatDirect(selector, table, item, nullptr, nullptr);
}
DWORD __stdcall duGetDWordCatDirect(WORD selector, WORD table, WORD item, const char* cat,
                                    const char* suffix) {
    DWORD value = 0;
    return GetNumber(value, selector, table, item, cat, suffix) ? value : 0;
}
DWORD __stdcall duGetDWordDirect(WORD selector, WORD table, WORD item) {
    return duGetDWordCatDirect(selector, table, item, nullptr, nullptr);
}
int __stdcall duGetIntCatDirect(WORD selector, WORD table, WORD item, const char* cat, const char* suffix) {
    return static_cast<int>(duGetDWordCatDirect(selector, table, item, cat, suffix));
}
int __stdcall duGetIntDirect(WORD selector, WORD table, WORD item) {
    return duGetIntCatDirect(selector, table, item, nullptr, nullptr);
}

// ---- Deletes --------------------------------------------------------------------------------

BOOL __stdcall duRegDeleteValueCat(WORD selector, WORD table, WORD item, const char* cat,
                                   const char* suffix) {
    IniapiCritical guard(StoreLock());
    const Address a = Prepare(selector, table, item, cat, suffix, false);
    if (!a.record || !a.header) return FALSE;
    Key key;
    OpenKeyForDelete(a, key);
    if (!key.Valid()) return FALSE;
    const bool deleted = RegDeleteValueA(key.Get(), a.valueName.c_str()) == ERROR_SUCCESS;
    key.Keep(a);
    return deleted;
}
BOOL __stdcall duRegDeleteValue(WORD selector, WORD table, WORD item) {
    return duRegDeleteValueCat(selector, table, item, nullptr, nullptr);
}

BOOL __stdcall duRegDeleteSectionCat(WORD selector, WORD table, const char* cat) {
    IniapiCritical guard(StoreLock());
    const Address a = Prepare(selector, table, 0, cat, nullptr, false);
    if (!a.record || !a.header) return FALSE;
    // Without a name the path would be the parent of every table's key, whatever the Cat adds.
    if (a.name.empty()) return FALSE;
    {
        Key key;
        OpenKeyForDelete(a, key);
        if (!key.Valid()) return FALSE;
    }
    const auto cached = a.record->keyCache.find(a.cat);
    if (cached != a.record->keyCache.end()) {
        RegCloseKey(cached->second);
        a.record->keyCache.erase(cached);
    }
    // Per-record keys hang below list keys, so the whole tree goes.
    return RegDeleteTreeA(a.root, a.keyPath.c_str()) == ERROR_SUCCESS;
}
BOOL __stdcall duRegDeleteSection(WORD selector, WORD table) {
    return duRegDeleteSectionCat(selector, table, "");
}

// ---- Enumeration ----------------------------------------------------------------------------

namespace {

HKEY OpenForEnumeration(const Address& a) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(a.root, a.keyPath.c_str(), 0, KEY_READ, &opened) == ERROR_SUCCESS) return opened;
    return OpenOtherHive(a);
}

}  // namespace

BOOL __stdcall duEnumStart(WORD selector, WORD table, WORD, DUREGENUM* state) {
    IniapiCritical guard(StoreLock());
    std::memset(state, 0, sizeof(*state));
    const Address a = Prepare(selector, table, 0, nullptr, nullptr, false);
    if (!a.record || !a.header) return FALSE;
    HKEY key = OpenForEnumeration(a);
    if (!key) return FALSE;
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &state->valueCount,
                         &state->maxNameLength, &state->maxDataLength, nullptr, nullptr) != ERROR_SUCCESS) {
        RegCloseKey(key);
        return FALSE;
    }
    state->key = key;
    return TRUE;
}

BOOL __stdcall duEnumNextBinary(DUREGENUM* state, DString& name, DBuffer& data) {
    IniapiCritical guard(StoreLock());
    if (!state->key) return FALSE;
    std::vector<char> nameBuffer(state->maxNameLength + 1, 0);
    std::vector<BYTE> dataBuffer(state->maxDataLength ? state->maxDataLength : 1, 0);
    DWORD nameSize = static_cast<DWORD>(nameBuffer.size());
    DWORD dataSize = state->maxDataLength;
    DWORD type = 0;
    const LSTATUS status = RegEnumValueA(state->key, state->nextIndex++, nameBuffer.data(), &nameSize,
                                         nullptr, &type, dataBuffer.data(), &dataSize);
    if (status != ERROR_SUCCESS) return FALSE;
    name = nameBuffer.data();
    data.SetLength(static_cast<int>(dataSize));
    if (dataSize) std::memcpy(data.GetPointer(), dataBuffer.data(), dataSize);
    return TRUE;
}

BOOL __stdcall duEnumNextString(DUREGENUM*, DString&, DString&) {
    return FALSE;
}

BOOL __stdcall duEnumEnd(DUREGENUM* state) {
    IniapiCritical guard(StoreLock());
    if (state->key) RegCloseKey(state->key);
    state->key = nullptr;
    return TRUE;
}

BOOL __stdcall duEnumSubKeyStart(WORD selector, WORD table, const char* cat, DUREGSUBKEYENUM* state) {
    IniapiCritical guard(StoreLock());
    state->key = nullptr;
    state->nextIndex = 0;
    const Address a = Prepare(selector, table, 0, cat, nullptr, false);
    if (!a.record || !a.header) return FALSE;
    state->key = OpenForEnumeration(a);
    return state->key ? TRUE : FALSE;
}

BOOL __stdcall duEnumSubKeyNext(DUREGSUBKEYENUM* state, DString& name, DString& className) {
    IniapiCritical guard(StoreLock());
    if (!state->key) return FALSE;
    constexpr DWORD kNameSize = 260;
    char nameBuffer[kNameSize] = {};
    char classBuffer[kNameSize] = {};
    DWORD nameSize = kNameSize, classSize = kNameSize;
    const LSTATUS status = RegEnumKeyExA(state->key, state->nextIndex++, nameBuffer, &nameSize, nullptr,
                                         classBuffer, &classSize, &state->lastWriteTime);
    if (status != ERROR_SUCCESS) return FALSE;
    name = nameBuffer;
    className = classBuffer;
    return TRUE;
}

BOOL __stdcall duEnumSubKeyEnd(DUREGSUBKEYENUM* state) {
    IniapiCritical guard(StoreLock());
    if (!state->key) return FALSE;
    const bool closed = RegCloseKey(state->key) == ERROR_SUCCESS;
    state->key = nullptr;
    return closed;
}

}  // extern "C"
