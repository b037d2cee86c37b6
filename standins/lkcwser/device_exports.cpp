// The entry points that the device libraries share; see device_exports.h.
#include "device_exports.h"

#include <new>

using lkdev::Of;

extern "C" {

// NewDevice picks the concrete device, and the pointer stored in *out is the DEVICE_DATA that the
// other exports turn back with Of. On a null argument or another interface version nothing is
// created and *out is left as it was.
short LKAPI DeviceInitialize(COM_HANDLE com, uint16_t version, DEVICE_DATA* out) {
    if (!com || !out) return kComNullArgument;
    if (version != kComInterfaceVersion) return kComBadVersion;
    // No exception may leave this export: a failed allocation, or one made by the
    // device's own members, is reported as lack of memory.
    try {
        *out = lkdev::NewDevice(com);
    } catch (...) {
        *out = nullptr;
    }
    return *out ? kComOk : kComNoMemory;
}

// Needs no DEVICE_DATA, so it can be asked before a device exists. The name is cut to size - 1
// characters.
short LKAPI DeviceGetInfo(uint16_t* version, char* name, uint16_t size) {
    if (version) *version = kComInterfaceVersion;
    lkdev::Answer(name, size, lkdev::kIdentity.name);
    return 0;
}

// The delete goes through the virtual destructor, so the concrete device ends its threads and
// closes its transport first.
short LKAPI DeviceClose(DEVICE_DATA data) {
    delete Of(data);
    return 0;
}

short LKAPI DeviceGetPrivate(DEVICE_DATA data, uint32_t* offset, uint32_t* length, void* buffer) {
    return Of(data)->GetPrivate(offset, length, buffer);
}

short LKAPI DeviceSetPrivate(DEVICE_DATA data, uint32_t offset, uint32_t length, const void* buffer) {
    return Of(data)->SetPrivate(offset, length, buffer);
}

// The saved copy starts empty, so a new device counts as changed until its settings are first read
// or saved.
short LKAPI DeviceCheckSysFile(DEVICE_DATA data) {
    return Of(data)->Changed() ? 1 : 0;
}

// Writes nothing: the present settings simply become the copy that DeviceCheckSysFile compares
// with.
short LKAPI DeviceClearSysFile(DEVICE_DATA data) {
    Of(data)->MarkSaved();
    return 1;
}

short LKAPI DeviceReadSysFile(DEVICE_DATA data, SF_HANDLE file) {
    return Of(data)->ReadItem(file, lkdev::kIdentity.settingsItem);
}

short LKAPI DeviceUpdateSysFile(DEVICE_DATA data, SF_HANDLE file) {
    return Of(data)->UpdateItem(file, lkdev::kIdentity.settingsItem);
}

short LKAPI PortActivate(COM_HANDLE com, DEVICE_DATA data, const char* port) {
    return Of(data)->Activate(com, port);
}

short LKAPI DeviceIsPortDefined() {
    return 1;
}

short LKAPI RcvRefill(DEVICE_DATA data, int16_t) {
    return Of(data)->Refill();
}

short LKAPI RcvClear(DEVICE_DATA data) {
    return Of(data)->ClearReceive();
}

// Returns once the bytes are queued, before they are on the line.
short LKAPI SndBufrSend(DEVICE_DATA data, const char* bytes, uint16_t count) {
    return Of(data)->Send(bytes, count);
}

short LKAPI SndBufrIsBusy(DEVICE_DATA data) {
    return Of(data)->IsBusy();
}

short LKAPI SndBufrClear(DEVICE_DATA data) {
    return Of(data)->ClearSend();
}

short LKAPI SndBufrQuery(DEVICE_DATA data, uint16_t* holds, uint32_t* value) {
    return Of(data)->Query(holds, value);
}

}  // extern "C"
