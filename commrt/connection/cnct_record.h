// The connection handle record and the helpers that the parts of the connection manager share.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lk_cnct.h"
#include "lkutil.h"

// Both processes of a split session use this layout: the server link names the fields that it
// transfers by their byte position, so members are only ever added at the end.
struct CNCT_RECORD {
    SESSION_RECORD* session = nullptr;
    int32_t client = 0;
    int32_t launched = 0;
    int32_t quiet = 0;
    int32_t sync = 1;
    int32_t bumped = 0;
    FH_HANDLE history = nullptr;
    LIST_HANDLE sessions = nullptr;
    HMODULE module = nullptr;
    void* driver_data = nullptr;
    char module_name[80] = {};
    char temp_destination[CNCT_DESTINATION_SIZE] = {};
    TIMER_HANDLE status_timer = nullptr;
    TIMER_CALLBACK status_callback = nullptr;
    int32_t start_time = 0;
    int32_t end_time = 0;
    uint16_t carrier_wait = 0;
    uint16_t retry_after = 0;
    uint16_t attempts = 0;
    uint32_t temp_attempts = 0;
    char system_name[80] = {};
    char so_device[80] = {};
    char so_module[40] = {};
    char so_third[40] = {};
    char so_fourth[40] = {};
    char host_text[80] = {};
    uint32_t translation_03 = 0;  // bits 0 and 3 of the translation flags
    uint32_t translation_12 = 0;  // bits 1 and 2
    std::vector<CNCT_DEVICE_ENTRY>* device_table = nullptr;
    uint32_t changed = 0;
    FARPROC slots[CNCTDRV_SLOT_COUNT] = {};
    CNCTDRV_DESTROY destroy = nullptr;  // looked up with cnctdrvInitialize
};

namespace lk {

// Byte positions of the fields that travel with connection requests 0 and 1.
constexpr uint16_t kFieldModuleName = offsetof(CNCT_RECORD, module_name);
constexpr uint16_t kFieldTempDestination = offsetof(CNCT_RECORD, temp_destination);
constexpr uint16_t kFieldStartTime = offsetof(CNCT_RECORD, start_time);
constexpr uint16_t kFieldEndTime = offsetof(CNCT_RECORD, end_time);
constexpr uint16_t kFieldTempAttempts = offsetof(CNCT_RECORD, temp_attempts);

// Changed flags of the session items.
enum CnctChanged : uint32_t {
    kChangedModuleName = 0x1,
    kChangedSessionDevice = 0x2,
    kChangedUnused = 0x4,
    kChangedTranslation12 = 0x8,
    kChangedTranslation03 = 0x10,
    kChangedCarrierWait = 0x20,
    kChangedRetryAfter = 0x40,
    kChangedAttempts = 0x80,
    kChangedAll = 0xFF,
    kChangedSaved = 0xFE,  // the flags that count as something to save
};

// Resource strings of the connection manager.
enum CnctStringId : uint32_t {
    kStrCannotLoadModule = 1053,
    kStrCannotLoadDriver = 1055,
    kStrPortUnavailable = 1066,
    kStrFaxManagerBusy = 1081,
    kStrDeviceNotFound = 5348,
};

constexpr uint32_t kStyleStop = 0x10;
constexpr uint32_t kStyleInformation = 0x40;

// Whether the handle sends its connection operations to a server copy.
inline bool IsClient(const CNCT_RECORD* h) {
    return h->client != 0;
}
inline bool LaunchedAndSynced(const CNCT_RECORD* h) {
    return h->client && h->launched && h->sync;
}

// The entry point of a slot, typed.
template <typename F>
F Entry(const CNCT_RECORD* h, CnctDriverEntry slot) {
    return reinterpret_cast<F>(h->slots[slot]);
}

// Puts the built-in defaults into every slot.
void InstallDefaults(CNCT_RECORD* h);

// Sends a connection request to the server copy: the data go to offset 8, and on success
// reply_size bytes from offset reply_at are copied to reply. 10 without a request block; sent,
// when given, tells whether a block was taken and the request went out.
uint16_t SendRequest(CNCT_RECORD* h, uint32_t op, const void* data, size_t size, void* reply = nullptr,
                     size_t reply_at = 0, size_t reply_size = 0, bool* sent = nullptr);
// Reads or writes a field of the server copy (requests 0 and 1).
uint16_t ReadServerField(CNCT_RECORD* h, uint16_t position, uint16_t length, void* out);
uint16_t WriteServerField(CNCT_RECORD* h, uint16_t position, uint16_t length, const void* data);

// Pulls the driver settings from the server copy on a launched, synchronised client.
uint16_t PullSettings(CNCT_RECORD* h);
// Pushes them; 14 when that fails.
uint16_t PushSettings(CNCT_RECORD* h);

// Copies a text into a field of size bytes, cut and terminated; nothing for size 0.
void CopyText(char* field, size_t size, const char* text);

// Binds the driver that a module name stands for.
uint16_t BindDriver(CNCT_RECORD* h, const char* module);

// The status-line timer.
void DestroyStatusTimer(CNCT_RECORD* h);
void CreateStatusTimer(CNCT_RECORD* h);

// The folder (with a trailing backslash) that holds the connection drivers of a session.
std::string DriverFolder(const SESSION_RECORD* session);

}  // namespace lk
