// The registered settings tables and the registry keys that their values live under, shared by
// the value calls, the deletes and the enumerations of the settings store. Everything here runs
// under StoreLock().
#pragma once

#include <windows.h>

#include <map>
#include <optional>
#include <string>

#include "settings_table.h"

namespace lkmutili::store {

// One registered table: where it came from, its parsed view and its cache of open keys.
struct TableRecord {
    HINSTANCE module = nullptr;
    HGLOBAL resource = nullptr;
    SettingsTable table;
    std::map<std::string, HKEY> keyCache;  // by Cat text

    TableRecord() = default;
    TableRecord(const TableRecord&) = delete;
    TableRecord& operator=(const TableRecord&) = delete;
    ~TableRecord();
};

// Created on first use, never deleted: calls may come from static destructors of other modules.
CRITICAL_SECTION* StoreLock();

// The registered table of that number, or null.
TableRecord* FindTable(WORD table);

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

    bool Caches() const { return record && (record->table.Flags() & table_flags::kCacheKeys); }
};

// `binary` lets a table that splits long names move the front of an overlong value name into
// subkeys.
Address Prepare(WORD selector, WORD table, WORD item, const char* cat, const char* suffix, bool binary);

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

    void Set(HKEY key, bool created, bool fromCache);
    // Keeps the key in the table's cache when the table caches keys, else closes it.
    void Keep(const Address& a);
    // Closes a key that this call created and removes it from the registry again.
    void CloseAndDelete(const Address& a);
    // Done without storing anything: a key this call created goes again, any other is kept.
    void Release(const Address& a);
    void Close();

private:
    HKEY m_key = nullptr;
    bool m_created = false;
    bool m_fromCache = false;
};

// Opens or creates the key of the address, from the cache when the table has it there.
void ObtainKey(const Address& a, Key& key);
// Opens the key of the address only if it exists.
void OpenKeyForDelete(const Address& a, Key& key);
// Opens, read-only, the key that another hive's path names; null when none of them opens.
HKEY OpenOtherHive(const Address& a);
bool HasOtherHive(const Address& a);

}  // namespace lkmutili::store
