// The settings store's deletes and enumerations of values and subkeys.
#include <windows.h>

#include <cstring>
#include <vector>

#include "lkmutili.h"
#include "settings_keys.h"

using namespace lkmutili::store;

extern "C" {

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
