// Dialing locations, calling cards and modem records in the settings store, and the data init
// strings taken from the system's modem class keys.
#include <atomic>
#include <cstring>
#include <string>

#include "dial_rules.h"
#include "lkmutili_telephony.h"
#include "module.h"
#include "telephony_internal.h"

using namespace lkmutili::settings;

namespace {

enum : WORD {
    kLocationsTable = 25099,
    kItemLocationCount = 25100,
    kItemCurrentLocation = 25101,
    kItemNextLocationID = 25102,
    kCardsTable = 25104,
    kItemCardCount = 25105,
    kItemNextCardID = 25106,
    kCardTable = 25108,
    kLocationTable = 25130,
    kModemTable = 25131,
    kModemsTable = 25149,
    kItemModemCount = 25150,
    kItemNextModemID = 25152,
    kDebugTable = 25170,
};

constexpr WORD kTelephonyTables[] = {kLocationsTable, kLocationTable, kCardsTable, kCardTable,
                                     kModemsTable,    kModemTable,    kDebugTable};

std::atomic<bool> g_tablesRegistered{false};

// ---- locations ------------------------------------------------------------------------------

enum : WORD {
    kItemLocName = 25116,
    kItemLocPermID = 25117,
    kItemLocCountry = 25118,
    kItemLocArea = 25119,
    kItemLocLocal = 25120,
    kItemLocUsePrefix = 25121,
    kItemLocPrefix = 25122,
    kItemLocUseSuffix = 25123,
    kItemLocSuffix = 25124,
    kItemLocUseCard = 25125,
    kItemLocCardID = 25126,
    kItemLocUsePulse = 25127,
    kItemLocLongAccess = 25128,
    kItemLocIntlAccess = 25129,
    kItemLocModemID = 25153,
};

constexpr long kDefaultsEntry = -1;

// ---- cards -----------------------------------------------------------------------------------

enum : WORD {
    kItemCardName = 25109,
    kItemCardPermID = 25110,
    kItemCardNumber = 25111,
    kItemCardAccessNum = 25112,
    kItemCardLongAccessNum = 25113,
    kItemCardIntlAccessNum = 25114,
    kItemCardSequence = 25115,
};

constexpr const char* kSequenceSuffixes[kCardSequenceSteps] = {"0", "1", "2", "3", "4", "5", "6"};

bool ReadCardText(const char* cat, WORD item, DString& member) {
    return duGetStringCat(member, kStore, kCardTable, item, cat, nullptr) != FALSE;
}

}  // namespace

namespace lkmutili {
bool TelephonyTablesRegistered() {
    return g_tablesRegistered.load();
}
}  // namespace lkmutili

extern "C" {

int __stdcall duRegisterTelephonyTables() {
    // A second thread's first call waits here until every table is in, and the flag that the TAPI
    // wrapper reads is set only after that.
    static const bool registered = [] {
        for (const WORD table : kTelephonyTables) duRegisterIniResource(lkmutili::OwnModule(), table);
        g_tablesRegistered = true;
        return true;
    }();
    return registered ? 1 : 0;
}

long __stdcall duGetLocationCount() {
    return GetListNumber(kLocationsTable, kItemLocationCount, 0);
}

BOOL __stdcall duSetLocationCount(long count) {
    return PutListNumber(kLocationsTable, kItemLocationCount, count);
}

long __stdcall duGetCurrentLocationID() {
    return GetListNumber(kLocationsTable, kItemCurrentLocation, 0);
}

void __stdcall duSetCurrentLocationID(long id) {
    if (duGetCurrentLocationID() == id) return;
    duPutLong(kStore, kLocationsTable, kItemCurrentLocation, id);
    PostMessageA(HWND_BROADCAST, lkmutili::LocationChangeMessage(), 0, 0);
}

long __stdcall duGetNextLocationID() {
    return GetListNumber(kLocationsTable, kItemNextLocationID, 1);
}

BOOL __stdcall duSetNextLocationID(long id) {
    return PutListNumber(kLocationsTable, kItemNextLocationID, id);
}

BOOL __stdcall duReadLocation(long n, CLocationData* location) {
    if (!location) return FALSE;
    duRegisterTelephonyTables();
    if (n != kDefaultsEntry && (n < 0 || n >= duGetLocationCount())) return FALSE;
    const Cat cat(n);
    auto& l = *location;
    GetText(kLocationTable, kItemLocName, cat, l.Name);
    l.PermID = GetLong(kLocationTable, kItemLocPermID, cat, l.PermID);
    GetText(kLocationTable, kItemLocCountry, cat, l.Country);
    GetText(kLocationTable, kItemLocArea, cat, l.Area);
    GetText(kLocationTable, kItemLocLocal, cat, l.Local);
    l.UsePrefix = GetBool(kLocationTable, kItemLocUsePrefix, cat, l.UsePrefix);
    GetText(kLocationTable, kItemLocPrefix, cat, l.Prefix);
    l.UseSuffix = GetBool(kLocationTable, kItemLocUseSuffix, cat, l.UseSuffix);
    GetText(kLocationTable, kItemLocSuffix, cat, l.Suffix);
    l.UseCard = GetBool(kLocationTable, kItemLocUseCard, cat, l.UseCard);
    l.CardID = GetLong(kLocationTable, kItemLocCardID, cat, l.CardID);
    l.UsePulse = GetBool(kLocationTable, kItemLocUsePulse, cat, l.UsePulse);
    GetText(kLocationTable, kItemLocLongAccess, cat, l.LongAccess);
    GetText(kLocationTable, kItemLocIntlAccess, cat, l.IntlAccess);
    l.ModemID = GetLong(kLocationTable, kItemLocModemID, cat, l.ModemID);
    if (n == kDefaultsEntry) duDeleteLocation(kDefaultsEntry);
    return TRUE;
}

void __stdcall duWriteLocation(long n, const CLocationData* location) {
    if (!location) return;
    duRegisterTelephonyTables();
    const Cat cat(n);
    const auto& l = *location;
    PutText(kLocationTable, kItemLocName, cat, l.Name);
    PutLong(kLocationTable, kItemLocPermID, cat, l.PermID);
    PutText(kLocationTable, kItemLocCountry, cat, l.Country);
    PutText(kLocationTable, kItemLocArea, cat, l.Area);
    PutText(kLocationTable, kItemLocLocal, cat, l.Local);
    PutBool(kLocationTable, kItemLocUsePrefix, cat, l.UsePrefix);
    PutText(kLocationTable, kItemLocPrefix, cat, l.Prefix);
    PutBool(kLocationTable, kItemLocUseSuffix, cat, l.UseSuffix);
    PutText(kLocationTable, kItemLocSuffix, cat, l.Suffix);
    PutBool(kLocationTable, kItemLocUseCard, cat, l.UseCard);
    PutLong(kLocationTable, kItemLocCardID, cat, l.CardID);
    PutBool(kLocationTable, kItemLocUsePulse, cat, l.UsePulse);
    PutText(kLocationTable, kItemLocLongAccess, cat, l.LongAccess);
    PutText(kLocationTable, kItemLocIntlAccess, cat, l.IntlAccess);
    PutLong(kLocationTable, kItemLocModemID, cat, l.ModemID);
}

BOOL __stdcall duFindLocation(long id, CLocationData* location) {
    const long count = duGetLocationCount();
    for (long i = 0; i < count; ++i) {
        const Cat cat(i);
        long permId = 0;
        if (duGetLongCat(&permId, kStore, kLocationTable, kItemLocPermID, cat, nullptr) && permId == id)
            return duReadLocation(i, location);
    }
    return FALSE;
}

BOOL __stdcall duGetCurrentLocation(CLocationData* location) {
    return duFindLocation(duGetCurrentLocationID(), location);
}

BOOL __stdcall duDeleteLocation(long n) {
    duRegisterTelephonyTables();
    return duRegDeleteSectionCat(kStore, kLocationTable, Cat(n));
}

long __stdcall duGetCardCount() {
    return GetListNumber(kCardsTable, kItemCardCount, 0);
}

BOOL __stdcall duSetCardCount(long count) {
    return PutListNumber(kCardsTable, kItemCardCount, count);
}

long __stdcall duGetNextCardID() {
    return GetListNumber(kCardsTable, kItemNextCardID, 1);
}

BOOL __stdcall duSetNextCardID(long id) {
    return PutListNumber(kCardsTable, kItemNextCardID, id);
}

BOOL __stdcall duReadCard(long n, CCardData* card) {
    if (!card) return FALSE;
    duRegisterTelephonyTables();
    if (n < 0 || n >= duGetCardCount()) return FALSE;
    const Cat cat(n);
    auto& c = *card;
    if (!ReadCardText(cat, kItemCardName, c.Name)) return FALSE;
    long permId = c.PermID;
    if (!duGetLongCat(&permId, kStore, kCardTable, kItemCardPermID, cat, nullptr)) return FALSE;
    c.PermID = permId;
    if (!ReadCardText(cat, kItemCardNumber, c.CardNumber)) return FALSE;
    std::string number(static_cast<const char*>(c.CardNumber));
    lkmutili::UnscrambleCardNumber(number);
    c.CardNumber = number.c_str();
    if (!ReadCardText(cat, kItemCardAccessNum, c.AccessNum)) return FALSE;
    if (!ReadCardText(cat, kItemCardLongAccessNum, c.LongAccessNum)) return FALSE;
    if (!ReadCardText(cat, kItemCardIntlAccessNum, c.IntlAccessNum)) return FALSE;
    for (int step = 0; step < kCardSequenceSteps; ++step) {
        short value = c.Sequence[step];
        if (!duGetShortCat(&value, kStore, kCardTable, kItemCardSequence, cat, kSequenceSuffixes[step]))
            return FALSE;
        c.Sequence[step] = value;
    }
    return TRUE;
}

void __stdcall duWriteCard(long n, const CCardData* card) {
    if (!card) return;
    duRegisterTelephonyTables();
    const Cat cat(n);
    const auto& c = *card;
    PutText(kCardTable, kItemCardName, cat, c.Name);
    PutLong(kCardTable, kItemCardPermID, cat, c.PermID);
    std::string scrambled(static_cast<const char*>(c.CardNumber));
    lkmutili::ScrambleCardNumber(scrambled);
    PutText(kCardTable, kItemCardNumber, cat, DString(scrambled.c_str()));
    PutText(kCardTable, kItemCardAccessNum, cat, c.AccessNum);
    PutText(kCardTable, kItemCardLongAccessNum, cat, c.LongAccessNum);
    PutText(kCardTable, kItemCardIntlAccessNum, cat, c.IntlAccessNum);
    for (int step = 0; step < kCardSequenceSteps; ++step)
        PutShort(kCardTable, kItemCardSequence, cat, c.Sequence[step], kSequenceSuffixes[step]);
}

BOOL __stdcall duFindCard(long id, CCardData* card) {
    if (!card) return FALSE;
    const long count = duGetCardCount();
    CCardData found;
    for (long i = 0; i < count; ++i) {
        if (duReadCard(i, &found) && found.PermID == id) {
            *card = found;
            return TRUE;
        }
    }
    return FALSE;
}

BOOL __stdcall duDeleteCard(long n) {
    duRegisterTelephonyTables();
    return duRegDeleteSectionCat(kStore, kCardTable, Cat(n));
}

}  // extern "C"
