// The settings store's typed calls: numbers, texts, paths, binaries, multi-strings and buffers,
// each read with its table's default written back where the table asks for it.
#include <windows.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "lkmutili.h"
#include "settings_keys.h"

using lkmutili::IniItemType;
using lkmutili::SettingsTable;
using namespace lkmutili::store;
namespace flags = lkmutili::table_flags;
using lkmutili::HeaderString;

namespace {

constexpr DWORD kStringBufferSize = 65534;
constexpr DWORD kMaxBinaryLength = 0xFFFF;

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
        key.Release(a);
        if (hasDefault) engine.TakeDefault(a.record->table, item);
        return hasDefault;
    }
    if (hasDefault && engine.WriteDefault(key.Get(), a.valueName) == ERROR_SUCCESS) {
        engine.TakeDefault(a.record->table, item);
        key.Keep(a);
        return true;
    }
    key.Release(a);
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
        key.Release(a);
        return false;
    }
    if (RegSetValueExA(key.Get(), a.valueName.c_str(), 0, type, data, size) != ERROR_SUCCESS) {
        key.Release(a);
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

extern "C" {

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

}  // extern "C"
