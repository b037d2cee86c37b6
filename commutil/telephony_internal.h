// What the telephony files of the library share among themselves.
#pragma once

#include <string>

#include "lkmutili.h"
#include "lkmutili_telephony.h"

namespace lkmutili {

// True once the telephony tables are registered in this process; the TAPI wrapper then hands TAPI
// this library's module handle.
bool TelephonyTablesRegistered();

}  // namespace lkmutili

namespace lkmutili::settings {

constexpr WORD kStore = DU_CURRENTUSER;

// The Cat part of an entry's key: its position in decimal.
struct Cat {
    explicit Cat(long n) : text(std::to_string(n)) {}
    operator const char*() const { return text.c_str(); }
    std::string text;
};

// Typed reads that leave the value as it was when nothing can be read. Members of the packed
// modem record are passed by value and assigned back.
inline long GetLong(WORD table, WORD item, const char* cat, long current, const char* suffix = nullptr) {
    long value = current;
    return duGetLongCat(&value, kStore, table, item, cat, suffix) ? value : current;
}
inline int GetInt(WORD table, WORD item, const char* cat, int current) {
    int value = current;
    return duGetIntCat(&value, kStore, table, item, cat, nullptr) ? value : current;
}
inline int GetBool(WORD table, WORD item, const char* cat, int current) {
    BOOL value = current;
    return duGetBoolCat(&value, kStore, table, item, cat, nullptr) ? value : current;
}
inline short GetShort(WORD table, WORD item, const char* cat, short current, const char* suffix = nullptr) {
    short value = current;
    return duGetShortCat(&value, kStore, table, item, cat, suffix) ? value : current;
}
inline unsigned char GetChar(WORD table, WORD item, const char* cat, unsigned char current) {
    char value = static_cast<char>(current);
    return duGetCharCat(&value, kStore, table, item, cat, nullptr) ? static_cast<unsigned char>(value)
                                                                   : current;
}
inline void GetText(WORD table, WORD item, const char* cat, DString& member) {
    duGetStringCat(member, kStore, table, item, cat, nullptr);
}

// The numbers that describe a whole record list (its count, the next and the current id), with
// the telephony tables registered first; `fallback` when nothing can be read.
inline long GetListNumber(WORD table, WORD item, long fallback) {
    duRegisterTelephonyTables();
    long value = fallback;
    return duGetLong(&value, kStore, table, item) ? value : fallback;
}
inline BOOL PutListNumber(WORD table, WORD item, long value) {
    duRegisterTelephonyTables();
    return duPutLong(kStore, table, item, value);
}

inline void PutLong(WORD table, WORD item, const char* cat, long value, const char* suffix = nullptr) {
    duPutLongCat(kStore, table, item, value, cat, suffix);
}
inline void PutInt(WORD table, WORD item, const char* cat, int value) {
    duPutIntCat(kStore, table, item, value, cat, nullptr);
}
inline void PutBool(WORD table, WORD item, const char* cat, int value) {
    duPutBoolCat(kStore, table, item, value, cat, nullptr);
}
inline void PutShort(WORD table, WORD item, const char* cat, short value, const char* suffix = nullptr) {
    duPutShortCat(kStore, table, item, value, cat, suffix);
}
inline void PutChar(WORD table, WORD item, const char* cat, unsigned char value) {
    duPutCharCat(kStore, table, item, static_cast<char>(value), cat, nullptr);
}
inline void PutText(WORD table, WORD item, const char* cat, const DString& value) {
    duPutStringCat(kStore, table, item, value, cat, nullptr);
}

}  // namespace lkmutili::settings
