// The manager's built-in answers for the optional driver entry points that a driver lacks, and
// the names under which the entry points are looked up.
#include "driver_defaults.h"

#include <cstring>

namespace lk {

namespace {

uint16_t LKAPI DefaultCancelled(void*, uintptr_t) {
    return CNCT_ERR_CANCELLED;
}
uint16_t LKAPI DefaultTextOk(void*, const char*) {
    return CNCT_OK;
}
uint16_t LKAPI DefaultSetDestinationEx(void*, const char*, const char*, CountryData*, uint32_t) {
    return CNCT_ERR_REFUSED;
}
uint16_t LKAPI DefaultQueryDestination(void*, char* buffer, uint32_t size) {
    if (buffer && size) buffer[0] = '\0';
    return CNCT_ERR_ARGUMENT;
}
uint16_t LKAPI DefaultQueryDestinationEx(void*, char**, char**, CountryData**, uint32_t*, uint32_t) {
    return CNCT_ERR_ARGUMENT;
}
uint16_t LKAPI DefaultTextRefused(void*, const char*) {
    return CNCT_ERR_REFUSED;
}
uint16_t LKAPI DefaultQueryDeviceName(void*, char* buffer, uint32_t size) {
    if (buffer && size) buffer[0] = '\0';
    return CNCT_OK;
}
uint16_t LKAPI DefaultU16Ok(void*, uint16_t) {
    return CNCT_OK;
}
uint16_t LKAPI DefaultU32Ok(void*, uint32_t) {
    return CNCT_OK;
}
uint16_t LKAPI DefaultShowWindow(void*, int32_t) {
    return CNCT_OK;
}
uint16_t LKAPI DefaultQueryStatus(void*, uint16_t* status) {
    if (status) *status = CNCT_STATUS_NO_DRIVER;
    return CNCT_OK;
}
uint16_t LKAPI DefaultQueryTonePulse(void*, uint32_t* value) {
    if (value) *value = 0;
    return CNCT_OK;
}
uint16_t LKAPI DefaultQueryTextUntouched(void*, char*, uint32_t) {
    return CNCT_OK;
}
uint16_t LKAPI DefaultConnect(void*, uint32_t, const char*) {
    return CNCT_ERR_CONNECT;
}
uint16_t LKAPI DefaultActionOk(void*) {
    return CNCT_OK;
}
uint16_t LKAPI DefaultActionCancelled(void*) {
    return CNCT_ERR_CANCELLED;
}
uint16_t LKAPI DefaultQueryCallback(void*, uint16_t* value) {
    if (value) *value = 1;
    return CNCT_OK;
}
uint16_t LKAPI DefaultQueryType(void*, const char*, uint32_t* type) {
    if (type) *type = 0;
    return CNCT_OK;
}
uint16_t LKAPI DefaultSettings(void*, void*) {
    return CNCT_OK;
}
uint16_t LKAPI DefaultQueryU32Untouched(void*, uint32_t*) {
    return CNCT_OK;
}
uint16_t LKAPI DefaultDialogMessage(void*, uint32_t) {
    return CNCT_OK;
}

template <typename F>
FARPROC Slot(F f) {
    return reinterpret_cast<FARPROC>(f);
}

struct SlotEntry {
    const char* name;
    FARPROC fallback;  // null: the entry point has no default
};

// In lookup order; the position is the slot number.
const SlotEntry kSlotTable[CNCTDRV_SLOT_COUNT] = {
    {"cnctdrvShowSetupDialog", Slot(&DefaultCancelled)},
    {"cnctdrvSetDestination", Slot(&DefaultTextOk)},
    {"cnctdrvSetDestinationEx", Slot(&DefaultSetDestinationEx)},
    {"cnctdrvQueryDestination", Slot(&DefaultQueryDestination)},
    {"cnctdrvQueryDestinationEx", Slot(&DefaultQueryDestinationEx)},
    {"cnctdrvSetDeviceName", Slot(&DefaultTextRefused)},
    {"cnctdrvQueryDeviceName", Slot(&DefaultQueryDeviceName)},
    {"cnctdrvQueryDeviceTrueName", nullptr},
    {"cnctdrvSetCarrierWait", Slot(&DefaultU16Ok)},
    {"cnctdrvSetAttempts", Slot(&DefaultU16Ok)},
    {"cnctdrvSetRetryAfter", Slot(&DefaultU16Ok)},
    {"cnctdrvShowWindow", Slot(&DefaultShowWindow)},
    {"cnctdrvQueryStatus", Slot(&DefaultQueryStatus)},
    {"cnctdrvSetStatus", Slot(&DefaultU16Ok)},
    {"cnctdrvDisconnect", Slot(&DefaultU32Ok)},
    {"cnctdrvSetTonePulse", Slot(&DefaultU16Ok)},
    {"cnctdrvQueryTonePulse", Slot(&DefaultQueryTonePulse)},
    {"cnctdrvSetXtraCmds", Slot(&DefaultTextOk)},
    {"cnctdrvQueryXtraCmds", Slot(&DefaultQueryTextUntouched)},
    {"cnctdrvConnectSpecial", Slot(&DefaultConnect)},
    {"cnctdrvComEvent", Slot(&DefaultActionOk)},
    {"cnctdrvDestinationDlg", Slot(&DefaultActionCancelled)},
    {"cnctdrvQueryCallback", Slot(&DefaultQueryCallback)},
    {"cnctdrvSetCallback", Slot(&DefaultU16Ok)},
    {"cnctdrvWaitForCallback", Slot(&DefaultActionOk)},
    {"cnctdrvKillCallback", nullptr},
    {"cnctdrvQueryType", Slot(&DefaultQueryType)},
    {"cnctdrvSetSettings", Slot(&DefaultSettings)},
    {"cnctdrvGetSettings", Slot(&DefaultSettings)},
    {"cnctdrvWriteSysFile", Slot(&DefaultActionOk)},
    {"cnctdrvQueryRingsToAnswer", Slot(&DefaultQueryU32Untouched)},
    {"cnctdrvSetRingsToAnswer", Slot(&DefaultU32Ok)},
    {"cnctdrvCheckSysFile", Slot(&DefaultActionOk)},
    {"cnctdrvClearSysFile", Slot(&DefaultActionOk)},
    {"cnctdrvProcessCnctDlgMsg", Slot(&DefaultDialogMessage)},
    {"cnctdrvDialNow", Slot(&DefaultActionOk)},
    {"cnctdrvUpdateSysFile", Slot(&DefaultActionOk)},
    {"cnctdrvSetTranslation", nullptr},
    {"cnctdrvConfigLocation", nullptr},
    {"cnctdrvServerStarted", nullptr},
};

}  // namespace

void InstallDefaults(CNCT_RECORD* h) {
    for (size_t i = 0; i < CNCTDRV_SLOT_COUNT; ++i) h->slots[i] = kSlotTable[i].fallback;
}

void LookUpEntries(CNCT_RECORD* h, HMODULE module) {
    for (size_t i = 0; i < CNCTDRV_SLOT_COUNT; ++i) {
        FARPROC found = GetProcAddress(module, kSlotTable[i].name);
        if (found || !kSlotTable[i].fallback) h->slots[i] = found;
    }
}

bool IsDefault(const CNCT_RECORD* h, CnctDriverEntry slot) {
    return h->slots[slot] == kSlotTable[slot].fallback;
}

}  // namespace lk
