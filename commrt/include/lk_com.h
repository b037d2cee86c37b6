// The comm-port layer of LKUTIL: the Com handle, the device-library interface, sending and
// receiving, the session items of the port, the server-side Com requests, raw playback, the
// fax-manager link and the search for device libraries.
#pragma once

#include <windows.h>
#include <ddeml.h>

#include <cstddef>
#include <cstdint>

#include "lk_api.h"
#include "lk_circ_buffer.h"
#include "lkutil.h"

typedef int SF_HANDLE;

// ---------------------------------------------------------------------------------------------
// Results of the Com family (16-bit, 0 = success).

constexpr uint16_t kComOk = 0;
constexpr uint16_t kComNoMemory = 2;
constexpr uint16_t kComBuiltIn = 3;        // no device behind the slot; also "port not active"
constexpr uint16_t kComNotifyIgnored = 5;  // ComNotify 1239
constexpr uint16_t kComPortActive = 6;     // ComSetPortName on an open port; the port is busy
constexpr uint16_t kComNullArgument = 7;
constexpr uint16_t kComNoServer = 10;  // no request block, or the server is gone
constexpr uint16_t kComPushFailed = 12;
constexpr uint16_t kComNoLibrary = 13;   // no device bound, empty path, library does not load
constexpr uint16_t kComBadLibrary = 14;  // an entry point is missing, or the load failed
constexpr uint16_t kComBadVersion = 15;  // from DeviceInitialize
constexpr uint16_t kComDeviceFailed = 16;
constexpr uint16_t kComBusy = 18;  // device busy; private data: more to come
constexpr uint16_t kComNotSupported = 19;
constexpr uint16_t kComRefused = 21;        // PortPreconnect refused; bad search record
constexpr uint16_t kComNotFound = 22;       // no such library or device; text too long
constexpr uint16_t kComConfigRefused = 25;  // ComOverride puts the old word back
constexpr uint16_t kComBadWindows = 26;     // from DeviceInitialize

constexpr uint16_t kComInterfaceVersion = 10;

// Codes a device library passes to ComNotify.
constexpr uint16_t COMN_EVENT = 1234;     // carrier changed
constexpr uint16_t COMN_DATA = 1235;      // data arrived
constexpr uint16_t COMN_RCV_IDLE = 1236;  // RcvRefill ran dry
constexpr uint16_t COMN_NOTICE = 1237;
constexpr uint16_t COMN_PORT_CLOSED = 1238;

// Client notifications the comm-port layer sends.
constexpr uint32_t kNotifyDataReceived = 30029;
constexpr uint32_t kNotifyNotice = 30030;
constexpr uint32_t kNotifyReceiveIdle = 30036;
constexpr uint32_t kNotifyPortClosed = 30037;
constexpr uint32_t kNotifyConnectAccepted = 30040;
constexpr uint32_t kNotifyPlaybackEnded = 30047;

// Hold flags of SndBufrQuery that the send queue tests.
constexpr uint16_t kComHoldXoff = 0x01;
constexpr uint16_t kComHoldLines = 0x02 | 0x04 | 0x08;
constexpr uint16_t kComHoldDiscard = 0x40;

// Events of the send-status callback, and its answers.
constexpr uint16_t kSendStatusInstalled = 1;
constexpr uint16_t kSendStatusReplaced = 2;
constexpr uint16_t kSendStatusCharWaits = 3;
constexpr uint16_t kSendStatusPushHeld = 4;
constexpr uint16_t kSendAnswerFail = 1;
constexpr uint16_t kSendAnswerClearAndFail = 2;
constexpr uint16_t kSendAnswerByFlags = 3;

// ---------------------------------------------------------------------------------------------
// The Com handle. A device library sees the first three members; the rest belongs to the run time.

typedef struct COM_RECORD {
    CircBuffer* receive_buffer;    // installed by the device, read by its RcvRefill
    HANDLE receive_event;          // manual-reset, signalled while received data waits
    CRITICAL_SECTION device_lock;  // for the device library; the Com layer never takes it
} COM_RECORD;
typedef COM_RECORD* COM_HANDLE;

typedef void* DEVICE_DATA;

// Line settings exchanged with a device library (40 bytes).
enum : uint16_t {
    DEVICE_COMMON_BAUD = 0x01,
    DEVICE_COMMON_DATA_BITS = 0x02,
    DEVICE_COMMON_STOP_BITS = 0x04,
    DEVICE_COMMON_PARITY = 0x08,
    DEVICE_COMMON_FIFTH = 0x10,
    DEVICE_COMMON_SHORT_NAME = 0x20,
};
constexpr size_t kDeviceShortNameSize = 18;

typedef struct DEVICE_COMMON {
    uint16_t mask;
    uint16_t unused0;
    uint32_t baud;
    uint16_t data_bits;
    uint16_t stop_bits;
    uint16_t parity;
    uint16_t unused1;
    uint32_t fifth;
    uint16_t unused2;
    char short_name[kDeviceShortNameSize];
} DEVICE_COMMON;
static_assert(sizeof(DEVICE_COMMON) == 40);
static_assert(offsetof(DEVICE_COMMON, baud) == 4 && offsetof(DEVICE_COMMON, data_bits) == 8 &&
              offsetof(DEVICE_COMMON, stop_bits) == 10 && offsetof(DEVICE_COMMON, parity) == 12 &&
              offsetof(DEVICE_COMMON, fifth) == 16 && offsetof(DEVICE_COMMON, short_name) == 22);

constexpr size_t kComDevicePathSize = 256;
constexpr size_t kComPortNameSize = 120;
constexpr size_t kComDeviceNameSize = 40;
constexpr uint32_t kComPrivateChunk = 400;

// Search for device libraries (ComFindDevices).
enum : int16_t { COM_SEARCH_START = 0, COM_SEARCH_CONTINUE = 1, COM_SEARCH_END = 2 };

typedef struct COM_DEVICE_SEARCH {
    int16_t state;
    int16_t open;
    char device_name[kComDeviceNameSize];
    char file[MAX_PATH];
    int16_t device_type;
    char subtype[18];
    void* find_state;  // owned by the search while it is open
} COM_DEVICE_SEARCH;

// Search for ports of one library (ComFindPorts), shared with its DeviceFindPorts.
typedef struct COM_PORT_SEARCH {
    uint16_t state;  // bit 15 ignored
    uint8_t device_area[122];
    HMODULE instance;
} COM_PORT_SEARCH;

// ---------------------------------------------------------------------------------------------
// Entry points of a device library (all __stdcall, looked up by name).

extern "C" {
typedef short(LKAPI* DeviceInitializeFn)(COM_HANDLE com, uint16_t version, DEVICE_DATA* out);
typedef short(LKAPI* DeviceGetInfoFn)(uint16_t* version, char* name, uint16_t size);
typedef short(LKAPI* DeviceCloseFn)(DEVICE_DATA data);
typedef short(LKAPI* DeviceDialogFn)(DEVICE_DATA data, int32_t value);
typedef short(LKAPI* DeviceGetCommonFn)(DEVICE_DATA data, DEVICE_COMMON* common);
typedef short(LKAPI* DeviceSetCommonFn)(DEVICE_DATA data, DEVICE_COMMON* common);
// offset: where the chunk starts, left where the next starts; length: room in, bytes out.
typedef short(LKAPI* DeviceGetPrivateFn)(DEVICE_DATA data, uint32_t* offset, uint32_t* length, void* buffer);
typedef short(LKAPI* DeviceSetPrivateFn)(DEVICE_DATA data, uint32_t offset, uint32_t length,
                                         const void* buffer);
typedef short(LKAPI* DeviceCheckSysFileFn)(DEVICE_DATA data);
typedef short(LKAPI* DeviceClearSysFileFn)(DEVICE_DATA data);
typedef short(LKAPI* DeviceReadSysFileFn)(DEVICE_DATA data, SF_HANDLE file);
typedef short(LKAPI* DeviceUpdateSysFileFn)(DEVICE_DATA data, SF_HANDLE file);
typedef short(LKAPI* DeviceSpecialFn)(DEVICE_DATA data, const char* command, char* answer, uint16_t size);
typedef short(LKAPI* PortConfigureFn)(DEVICE_DATA data);
typedef short(LKAPI* PortPreconnectFn)(DEVICE_DATA data, const char* port, HWND frame);
typedef short(LKAPI* PortActivateFn)(COM_HANDLE com, DEVICE_DATA data, const char* port);
typedef short(LKAPI* DeviceGetModemDriverFn)(const char** driver);
typedef short(LKAPI* DeviceIsPortDefinedFn)(void);
typedef short(LKAPI* PortDeactivateFn)(DEVICE_DATA data);
typedef short(LKAPI* PortConnectedFn)(DEVICE_DATA data);
typedef short(LKAPI* RcvRefillFn)(DEVICE_DATA data, int16_t n);  // next byte 0-255, -1 = none
typedef short(LKAPI* RcvClearFn)(DEVICE_DATA data);
typedef short(LKAPI* SndBufrSendFn)(DEVICE_DATA data, const char* bytes, uint16_t count);
typedef short(LKAPI* SndBufrIsBusyFn)(DEVICE_DATA data);  // 18 = busy
typedef short(LKAPI* SndBufrClearFn)(DEVICE_DATA data);
typedef short(LKAPI* SndBufrQueryFn)(DEVICE_DATA data, uint16_t* holds, uint32_t* value);
typedef short(LKAPI* SendXonFn)(DEVICE_DATA data);
// Asked of a library loaded only for the question.
typedef short(LKAPI* DeviceGetTypeFn)(int16_t* type, char* subtype);  // subtype: 18 bytes
typedef short(LKAPI* DeviceFindPortsFn)(COM_PORT_SEARCH* search);
typedef short(LKAPI* DeviceGetLabelsFn)(char* a, char* b);
typedef short(LKAPI* DeviceGetCnctLinkIDFn)(uint32_t* id);

// Callbacks of the Com handle.
typedef uint16_t(LKAPI* COM_SEND_STATUS_FN)(uint16_t event, uint16_t holds, uint32_t value);
typedef void(LKAPI* COM_IDLE_FN)(COM_HANDLE com);
}

// The slots a Com handle calls a bound device through; each starts with a built-in (Part of the
// handle's contract: a slot is never null).
struct DEVICE_ENTRIES {
    DeviceCloseFn close;
    DeviceDialogFn dialog;
    DeviceGetCommonFn get_common;
    DeviceSetCommonFn set_common;
    DeviceGetPrivateFn get_private;
    DeviceSetPrivateFn set_private;
    DeviceCheckSysFileFn check_sys_file;
    DeviceClearSysFileFn clear_sys_file;
    DeviceReadSysFileFn read_sys_file;
    DeviceUpdateSysFileFn update_sys_file;
    DeviceSpecialFn special;
    PortConfigureFn configure;
    PortPreconnectFn preconnect;
    PortActivateFn activate;
    DeviceGetModemDriverFn get_modem_driver;
    DeviceIsPortDefinedFn is_port_defined;
    // Bound at port activation.
    PortDeactivateFn deactivate;
    PortConnectedFn connected;
    RcvRefillFn rcv_refill;
    RcvClearFn rcv_clear;
    SndBufrSendFn snd_send;
    SndBufrIsBusyFn snd_is_busy;
    SndBufrClearFn snd_clear;
    SndBufrQueryFn snd_query;
    SendXonFn send_xon;
};

// ---------------------------------------------------------------------------------------------
// Exports.

extern "C" {

// Handle.
uint16_t LKAPI ComCreateHandle(SESSION_RECORD* session, uint32_t value, COM_HANDLE* out);
uint16_t LKAPI ComDestroyHandle(COM_HANDLE* handle);
uint16_t LKAPI ComGetSession(COM_HANDLE com, SESSION_RECORD** out);
uint16_t LKAPI ComValidHandle(COM_HANDLE com);
uint16_t LKAPI ComSetIdleFunction(COM_HANDLE com, COM_IDLE_FN function);
uint16_t LKAPI ComIdle(COM_HANDLE com);
uint16_t LKAPI ComGetStatusMessage(COM_HANDLE com, char* buffer, uint16_t size);
uint16_t LKAPI ComGetDataMask(uint16_t kind);

// Binding.
uint16_t LKAPI ComSetDeviceFromName(COM_HANDLE com, const char* name);
uint16_t LKAPI ComSetDeviceFromFile(COM_HANDLE com, const char* path);
uint16_t LKAPI ComGetDeviceName(COM_HANDLE com, char* buffer, uint16_t* size);
uint16_t LKAPI ComDeviceGetModemDriver(COM_HANDLE com, const char** driver);
uint16_t LKAPI ComDeviceIsPortDefined(COM_HANDLE com);
uint16_t LKAPI ComDeviceDialog(COM_HANDLE com, int32_t value);

// Port.
uint16_t LKAPI ComSetPortName(COM_HANDLE com, const char* name);
uint16_t LKAPI ComGetPortName(COM_HANDLE com, char* buffer, uint16_t* size);
uint16_t LKAPI ComIsActive(COM_HANDLE com);  // 0 = active, 3 = not
uint16_t LKAPI ComPreconnect(COM_HANDLE com);
uint16_t LKAPI ComActivatePort(COM_HANDLE com);
uint16_t LKAPI ComDeactivatePort(COM_HANDLE com);
uint16_t LKAPI ComConfigurePort(COM_HANDLE com);
uint16_t LKAPI ComOverride(COM_HANDLE com, uint32_t word, uint32_t* old_word);
uint16_t LKAPI ComQueryOverride(COM_HANDLE com, uint32_t* word);
uint16_t LKAPI ComDriverSpecial(COM_HANDLE com, const char* command, char* answer, uint16_t size);
uint16_t LKAPI ComGetBaud(COM_HANDLE com, uint32_t* baud);
uint16_t LKAPI ComSetBaud(COM_HANDLE com, uint32_t baud);
uint16_t LKAPI ComGetDataBits(COM_HANDLE com, uint16_t* bits);
uint16_t LKAPI ComSetDataBits(COM_HANDLE com, uint16_t bits);
uint16_t LKAPI ComGetStopBits(COM_HANDLE com, uint16_t* bits);
uint16_t LKAPI ComSetStopBits(COM_HANDLE com, uint16_t bits);
uint16_t LKAPI ComGetParity(COM_HANDLE com, uint16_t* parity);
uint16_t LKAPI ComSetParity(COM_HANDLE com, uint16_t parity);
uint16_t LKAPI ComGetShortName(COM_HANDLE com, char* buffer, uint16_t size);

// Device callbacks and errors.
uint16_t LKAPI ComNotify(COM_HANDLE com, uint16_t code, uint32_t unused1, uint32_t unused2);
uint16_t LKAPI ComReportError(COM_HANDLE com, uint32_t string_id, const char* argument, int32_t once);
uint16_t LKAPI ComSetErrorReported(COM_HANDLE com, int32_t flag);

// Sending and receiving.
uint16_t LKAPI ComSendSetStatusFunction(COM_HANDLE com, COM_SEND_STATUS_FN callback,
                                        COM_SEND_STATUS_FN* previous);
uint16_t LKAPI ComSendChar(COM_HANDLE com, char c);     // 1 queued, 0 a push failed
uint16_t LKAPI ComSendCharNow(COM_HANDLE com, char c);  // 1 or 0
uint16_t LKAPI ComSendPush(COM_HANDLE com);
uint16_t LKAPI ComSendWait(COM_HANDLE com);
uint16_t LKAPI ComSendClear(COM_HANDLE com);
uint16_t LKAPI ComSendXon(COM_HANDLE com);
uint16_t LKAPI ComSndBufrSend(COM_HANDLE com, const char* bytes, uint16_t count, uint16_t wait_units);
uint16_t LKAPI ComSndBufrBusy(COM_HANDLE com);
uint16_t LKAPI ComSndBufrWait(COM_HANDLE com, uint16_t wait_units);
uint16_t LKAPI ComSndBufrClear(COM_HANDLE com);
uint16_t LKAPI ComSndBufrQuery(COM_HANDLE com, uint16_t* holds, uint32_t* value);
int16_t LKAPI ComRcvBufrRefill(COM_HANDLE com, int16_t n);  // next byte 0-255, -1 = none
uint16_t LKAPI ComRcvBufrClear(COM_HANDLE com);
// 0 without notifying when the byte does not fit or no receive buffer is installed.
uint16_t LKAPI ComRcvBufrPutback(COM_HANDLE com, char c);
uint16_t LKAPI ComRcvBufrPutbackEx(COM_HANDLE com, const char* bytes, uint16_t count);

// Session items.
uint16_t LKAPI ComReadSysFile(COM_HANDLE com);
uint16_t LKAPI ComWriteSysFile(COM_HANDLE com);
uint16_t LKAPI ComCheckSysFile(COM_HANDLE com);
uint16_t LKAPI ComClearSysFile(COM_HANDLE com);
uint16_t LKAPI ComUpdateSysFile(COM_HANDLE com);

// The server side.
uint16_t LKAPI ComStartWudge(COM_HANDLE com);
uint16_t LKAPI ComCreateWudgeHandle(SESSION_RECORD* server_session, uint32_t value, COM_HANDLE* handle);
// block: a class-2 request of at least kComRequestSize bytes.
uint16_t LKAPI ComCallFunc(SESSION_RECORD* server_session, void* block);

// Raw playback.
uint16_t LKAPI ComRawPlayback(COM_HANDLE com, const char* file);
uint16_t LKAPI ComIsRawPlayback(COM_HANDLE com);
uint16_t LKAPI ComEventPlaybackDone(COM_HANDLE com);

// Fax-manager link.
int16_t LKAPI ComTelvioDown(SESSION_RECORD* session, uint32_t unused);
HDDEDATA CALLBACK DdeCallback(UINT type, UINT format, HCONV conversation, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                              ULONG_PTR data1, ULONG_PTR data2);

// Device-library discovery.
uint16_t LKAPI ComFindDevices(COM_DEVICE_SEARCH* search);
uint16_t LKAPI ComGetFileNameFromDeviceName(const char* name, char* buffer, uint16_t size);
uint16_t LKAPI ComFindPorts(COM_PORT_SEARCH* search, const char* file, HMODULE instance);
uint16_t LKAPI ComGetPortLabels(const char* file, char* a, char* b);
uint16_t LKAPI ComGetConnectionLabels(const char* file, char* a, char* b);
uint16_t LKAPI ComGetCnctLinkID(const char* file, uint32_t* id);

}  // extern "C"

// ---------------------------------------------------------------------------------------------
// For the rest of LKUTIL (not exported).

namespace lk {
// Characters waiting in the send queue; 0 for a null handle.
uint16_t ComQueuedCount(COM_HANDLE com);
}  // namespace lk

// Asked by the connection manager when the fax manager keeps the port: 1 when it reports "BUSY".
extern "C" uint16_t LKAPI cnctIsFaxManagerBusy(void* connection, uint32_t unused);
