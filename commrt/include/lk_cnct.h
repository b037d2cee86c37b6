// The connection manager of the run time (LKUTIL.dll) and the interface of its connection drivers
// (the LKXW*.DLL plug-ins).
//
// A session owns one CNCT_HANDLE. The manager binds one driver by file name, looks up its
// cnctdrv* entry points in the fixed order of CnctDriverEntry, and answers with a built-in
// default for every optional entry point a driver lacks. All functions are __stdcall with
// undecorated names and return a 16-bit result, 0 for success.
#pragma once

#include <windows.h>

#include <time.h>

#include "lk_api.h"
#include "lk_country_data.h"
#include "lk_list.h"

#ifdef __cplusplus
extern "C" {
#endif

struct SESSION_RECORD;
typedef struct FH_HANDLE_TAG* FH_HANDLE;

// The record itself is private to the run time; both processes of a split session use the same
// layout, so that the server link can name a field by its byte position.
typedef struct CNCT_RECORD* CNCT_HANDLE;

// ---------------------------------------------------------------------------------------------
// Result codes shared by the manager and the drivers

constexpr uint16_t CNCT_OK = 0;
constexpr uint16_t CNCT_ERR_NULL = 1;           // null handle or argument
constexpr uint16_t CNCT_ERR_MEMORY = 2;         // no memory
constexpr uint16_t CNCT_ERR_NO_DEVICE = 3;      // device not found, or empty device name
constexpr uint16_t CNCT_ERR_LOAD = 4;           // the driver file cannot be loaded
constexpr uint16_t CNCT_ERR_NO_INIT = 5;        // the driver has no cnctdrvInitialize, or it failed
constexpr uint16_t CNCT_ERR_INIT = 6;           // driver initialisation failed; from a connect: port held
constexpr uint16_t CNCT_ERR_DIALOG = 7;         // a dialog failed
constexpr uint16_t CNCT_ERR_RELEASE = 8;        // a release failed (the destination history)
constexpr uint16_t CNCT_ERR_NOT_CLIENT = 9;     // only for client handles
constexpr uint16_t CNCT_ERR_ARGUMENT = 10;      // bad argument or index, not found, or no request block
constexpr uint16_t CNCT_ERR_NO_DRIVER = 11;     // no driver module bound
constexpr uint16_t CNCT_ERR_TOO_LONG = 12;      // text longer than its field
constexpr uint16_t CNCT_ERR_SAVE = 13;          // the session file could not be written in full
constexpr uint16_t CNCT_ERR_REFUSED = 14;       // the driver or the server copy refused
constexpr uint16_t CNCT_ERR_CONNECT = 15;       // connect failed
constexpr uint16_t CNCT_ERR_CANCELLED = 16;     // cancelled by the user
constexpr uint16_t CNCT_NO_DESTINATION = 17;    // the device needs no destination (direct connection)
constexpr uint16_t CNCT_STATUS_NO_DRIVER = 18;  // the status a manager without a driver reports
constexpr uint16_t CNCT_ERR_NO_ENTRY = 19;      // the driver lacks the entry point

// Connection status (cnctStatus).
constexpr uint16_t CNCT_STATUS_IDLE = 0;
constexpr uint16_t CNCT_STATUS_DIALING = 1;
constexpr uint16_t CNCT_STATUS_CONNECTED = 2;
constexpr uint16_t CNCT_STATUS_DISCONNECTING = 3;
constexpr uint16_t CNCT_STATUS_ANSWER_WAIT = 5;  // waiting for a call in answer mode
constexpr uint16_t CNCT_STATUS_CALL_WAIT = 6;    // waiting for a call outside answer mode
constexpr uint16_t CNCT_STATUS_ANSWER_SUSPENDED =
    7;  // answer mode suspended: the port was lent to another session

// Connect flags for cnctConnectSpecial and cnctdrvConnectSpecial.
constexpr uint32_t CNCT_CONNECT_NO_DIAL = 0x1;
constexpr uint32_t CNCT_CONNECT_ANSWER = 0x8;
constexpr uint32_t CNCT_CONNECT_WAIT_CALL = 0x10;
constexpr uint32_t CNCT_CONNECT_WAIT_CALLBACK = 0x20;
constexpr uint32_t CNCT_CONNECT_NO_DESTINATION = 0x40;
constexpr uint32_t CNCT_CONNECT_TRANSLATE_0 = 0x80;   // from bit 0 of the translation flags
constexpr uint32_t CNCT_CONNECT_TRANSLATE_2 = 0x100;  // from bit 2
constexpr uint32_t CNCT_CONNECT_TRANSLATE_1 = 0x200;  // from bit 1
constexpr uint32_t CNCT_CONNECT_TRANSLATE_3 = 0x400;  // from bit 3

// Disconnect flags for cnctDisconnect and cnctdrvDisconnect.
constexpr uint32_t CNCT_DISCONNECT_CLOSE_SESSION = 0x1;
constexpr uint32_t CNCT_DISCONNECT_PORT_TAKEN = 0x2;  // another session takes the port: end in status 7

// Link ids of cnctdrvQueryLinkId; 0 means the file is not a connection driver.
#define CNCT_LINK_MODEM 1u
#define CNCT_LINK_TELNET 2u
#define CNCT_LINK_TAPI 4u
#define CNCT_LINK_NEEDS_INSTANCE 0x80000000u  // initialise before listing devices

#define CNCT_SETTINGS_MAX 500      // largest driver settings block
#define CNCT_NAME_SIZE 80          // device, module, system name and destination fields
#define CNCT_DESTINATION_SIZE 266  // the temporary destination field
#define CNCT_DEVICE_ENTRY_SIZE 96  // one entry of the device-name table

// Client notifications sent by the manager.
#define NC_SESSION_CLOSED 30017
#define NC_CONNECT_WINDOW_MESSAGE 30024
#define NC_CONNECT_STARTED 30040

#define CNCT_STATUS_LINE_MESSAGE 1030  // posted to the status-line window each second

// Control ids of the connect-mode dialog that the host's template holds.
#define CNCT_IDC_MODE_CALLBACK 1383
#define CNCT_IDC_MODE_NORMAL 1384
#define CNCT_IDC_MODE_ANSWER 1385
#define CNCT_IDC_HELP 8

// The common head of a connect-window message that a server-side driver sends to its client
// instance (notification 30024, in a shared block, lk_shared_block.h). Drivers append words.
typedef struct CnctDlgMsgBlock {
    uint32_t message;
    uint32_t wparam;
    uint32_t lparam;
} CnctDlgMsgBlock;

// A device-name table entry: device name, then the driver's base file name.
typedef struct CNCT_DEVICE_ENTRY {
    char device[80];
    char module[16];
} CNCT_DEVICE_ENTRY;

// ---------------------------------------------------------------------------------------------
// Driver entry points (exported by each driver under these names)
//
// Every entry point but cnctdrvInitialize, cnctdrvDestroy, cnctdrvQueryLinkId,
// cnctdrvEnumDeviceNames and cnctdrvQueryDestinationLabels takes the driver data first.

typedef uint16_t(LKAPI* CNCTDRV_INITIALIZE)(void** data, CNCT_HANDLE handle);
typedef uint16_t(LKAPI* CNCTDRV_DESTROY)(void** data);

typedef uint16_t(LKAPI* CNCTDRV_SHOW_SETUP_DIALOG)(void* data, uintptr_t value);
typedef uint16_t(LKAPI* CNCTDRV_SET_DESTINATION)(void* data, const char* text);
typedef uint16_t(LKAPI* CNCTDRV_SET_DESTINATION_EX)(void* data, const char* number, const char* area,
                                                    CountryData* countries, uint32_t index);
typedef uint16_t(LKAPI* CNCTDRV_QUERY_DESTINATION)(void* data, char* buffer, uint32_t size);
// The driver allocates the two texts (malloc) and the array (new[]); the caller frees them.
typedef uint16_t(LKAPI* CNCTDRV_QUERY_DESTINATION_EX)(void* data, char** number, char** area,
                                                      CountryData** countries, uint32_t* index,
                                                      uint32_t flags);
typedef uint16_t(LKAPI* CNCTDRV_SET_DEVICE_NAME)(void* data, const char* name);
typedef uint16_t(LKAPI* CNCTDRV_QUERY_DEVICE_NAME)(void* data, char* buffer, uint32_t size);
typedef uint16_t(LKAPI* CNCTDRV_SET_U16)(void* data, uint16_t value);
typedef uint16_t(LKAPI* CNCTDRV_SET_U32)(void* data, uint32_t value);
typedef uint16_t(LKAPI* CNCTDRV_QUERY_U16)(void* data, uint16_t* value);
typedef uint16_t(LKAPI* CNCTDRV_QUERY_U32)(void* data, uint32_t* value);
typedef uint16_t(LKAPI* CNCTDRV_SET_TEXT)(void* data, const char* text);
typedef uint16_t(LKAPI* CNCTDRV_QUERY_TEXT)(void* data, char* buffer, uint32_t size);
typedef uint16_t(LKAPI* CNCTDRV_SHOW_WINDOW)(void* data, int32_t show_command);
typedef uint16_t(LKAPI* CNCTDRV_CONNECT_SPECIAL)(void* data, uint32_t flags, const char* destination);
typedef uint16_t(LKAPI* CNCTDRV_ACTION)(void* data);
typedef uint16_t(LKAPI* CNCTDRV_QUERY_TYPE)(void* data, const char* device, uint32_t* type);
typedef uint16_t(LKAPI* CNCTDRV_SETTINGS)(void* data, void* block);
// The block is the token of a shared block (lk::SharedBlock) that starts with a CnctDlgMsgBlock;
// the driver takes it over and frees it.
typedef uint16_t(LKAPI* CNCTDRV_PROCESS_DLG_MSG)(void* data, uint32_t block);
typedef uint16_t(LKAPI* CNCTDRV_CONFIG_LOCATION)(void* data, HWND owner, const char* number);
typedef uint32_t(LKAPI* CNCTDRV_QUERY_LINK_ID)(void);
typedef uint16_t(LKAPI* CNCTDRV_ENUM_DEVICE_NAMES)(uint32_t index, char* buffer, uint32_t size);
typedef uint16_t(LKAPI* CNCTDRV_QUERY_DESTINATION_LABELS)(char* labels, uint32_t* value);

// Slots of the entry-point table, in the order the manager looks them up after a successful
// cnctdrvInitialize. The default a missing entry point gets is given after each.
enum CnctDriverEntry {
    CNCTDRV_SHOW_SETUP_DIALOG_SLOT,       // cnctdrvShowSetupDialog: 16
    CNCTDRV_SET_DESTINATION_SLOT,         // cnctdrvSetDestination: 0
    CNCTDRV_SET_DESTINATION_EX_SLOT,      // cnctdrvSetDestinationEx: 14
    CNCTDRV_QUERY_DESTINATION_SLOT,       // cnctdrvQueryDestination: empty text, 10
    CNCTDRV_QUERY_DESTINATION_EX_SLOT,    // cnctdrvQueryDestinationEx: 10
    CNCTDRV_SET_DEVICE_NAME_SLOT,         // cnctdrvSetDeviceName: 14
    CNCTDRV_QUERY_DEVICE_NAME_SLOT,       // cnctdrvQueryDeviceName: empty text, 0
    CNCTDRV_QUERY_DEVICE_TRUE_NAME_SLOT,  // cnctdrvQueryDeviceTrueName: none (device name used)
    CNCTDRV_SET_CARRIER_WAIT_SLOT,        // cnctdrvSetCarrierWait: 0
    CNCTDRV_SET_ATTEMPTS_SLOT,            // cnctdrvSetAttempts: 0
    CNCTDRV_SET_RETRY_AFTER_SLOT,         // cnctdrvSetRetryAfter: 0
    CNCTDRV_SHOW_WINDOW_SLOT,             // cnctdrvShowWindow: 0
    CNCTDRV_QUERY_STATUS_SLOT,            // cnctdrvQueryStatus: status 18, 0
    CNCTDRV_SET_STATUS_SLOT,              // cnctdrvSetStatus: 0
    CNCTDRV_DISCONNECT_SLOT,              // cnctdrvDisconnect: 0
    CNCTDRV_SET_TONE_PULSE_SLOT,          // cnctdrvSetTonePulse: 0
    CNCTDRV_QUERY_TONE_PULSE_SLOT,        // cnctdrvQueryTonePulse: value 0, 0
    CNCTDRV_SET_XTRA_CMDS_SLOT,           // cnctdrvSetXtraCmds: 0
    CNCTDRV_QUERY_XTRA_CMDS_SLOT,         // cnctdrvQueryXtraCmds: buffer untouched, 0
    CNCTDRV_CONNECT_SPECIAL_SLOT,         // cnctdrvConnectSpecial: 15
    CNCTDRV_COM_EVENT_SLOT,               // cnctdrvComEvent: 0
    CNCTDRV_DESTINATION_DLG_SLOT,         // cnctdrvDestinationDlg: 16
    CNCTDRV_QUERY_CALLBACK_SLOT,          // cnctdrvQueryCallback: value 1, 0
    CNCTDRV_SET_CALLBACK_SLOT,            // cnctdrvSetCallback: 0
    CNCTDRV_WAIT_FOR_CALLBACK_SLOT,       // cnctdrvWaitForCallback: 0
    CNCTDRV_KILL_CALLBACK_SLOT,           // cnctdrvKillCallback: none (19)
    CNCTDRV_QUERY_TYPE_SLOT,              // cnctdrvQueryType: type 0, 0
    CNCTDRV_SET_SETTINGS_SLOT,            // cnctdrvSetSettings: 0
    CNCTDRV_GET_SETTINGS_SLOT,            // cnctdrvGetSettings: 0
    CNCTDRV_WRITE_SYS_FILE_SLOT,          // cnctdrvWriteSysFile: 0
    CNCTDRV_QUERY_RINGS_TO_ANSWER_SLOT,   // cnctdrvQueryRingsToAnswer: value untouched, 0
    CNCTDRV_SET_RINGS_TO_ANSWER_SLOT,     // cnctdrvSetRingsToAnswer: 0
    CNCTDRV_CHECK_SYS_FILE_SLOT,          // cnctdrvCheckSysFile: 0
    CNCTDRV_CLEAR_SYS_FILE_SLOT,          // cnctdrvClearSysFile: 0
    CNCTDRV_PROCESS_CNCT_DLG_MSG_SLOT,    // cnctdrvProcessCnctDlgMsg: 0
    CNCTDRV_DIAL_NOW_SLOT,                // cnctdrvDialNow: 0
    CNCTDRV_UPDATE_SYS_FILE_SLOT,         // cnctdrvUpdateSysFile: 0
    CNCTDRV_SET_TRANSLATION_SLOT,         // cnctdrvSetTranslation: none (call skipped)
    CNCTDRV_CONFIG_LOCATION_SLOT,         // cnctdrvConfigLocation: none (19)
    CNCTDRV_SERVER_STARTED_SLOT,          // cnctdrvServerStarted: none (19)
    CNCTDRV_SLOT_COUNT
};

// Entry points the driver may export (declared here so that drivers and manager agree).
uint16_t LKAPI cnctdrvInitialize(void** data, CNCT_HANDLE handle);
uint16_t LKAPI cnctdrvDestroy(void** data);
uint16_t LKAPI cnctdrvShowSetupDialog(void* data, uintptr_t value);
uint16_t LKAPI cnctdrvSetDestination(void* data, const char* text);
uint16_t LKAPI cnctdrvSetDestinationEx(void* data, const char* number, const char* area,
                                       CountryData* countries, uint32_t index);
uint16_t LKAPI cnctdrvQueryDestination(void* data, char* buffer, uint32_t size);
uint16_t LKAPI cnctdrvQueryDestinationEx(void* data, char** number, char** area, CountryData** countries,
                                         uint32_t* index, uint32_t flags);
uint16_t LKAPI cnctdrvSetDeviceName(void* data, const char* name);
uint16_t LKAPI cnctdrvQueryDeviceName(void* data, char* buffer, uint32_t size);
uint16_t LKAPI cnctdrvQueryDeviceTrueName(void* data, char* buffer, uint32_t size);
uint16_t LKAPI cnctdrvSetCarrierWait(void* data, uint16_t seconds);
uint16_t LKAPI cnctdrvSetAttempts(void* data, uint16_t count);
uint16_t LKAPI cnctdrvSetRetryAfter(void* data, uint16_t seconds);
uint16_t LKAPI cnctdrvShowWindow(void* data, int32_t show_command);
uint16_t LKAPI cnctdrvQueryStatus(void* data, uint16_t* status);
uint16_t LKAPI cnctdrvSetStatus(void* data, uint16_t status);
uint16_t LKAPI cnctdrvDisconnect(void* data, uint32_t flags);
uint16_t LKAPI cnctdrvSetTonePulse(void* data, uint16_t value);
uint16_t LKAPI cnctdrvQueryTonePulse(void* data, uint32_t* value);
uint16_t LKAPI cnctdrvSetXtraCmds(void* data, const char* text);
uint16_t LKAPI cnctdrvQueryXtraCmds(void* data, char* buffer, uint32_t size);
uint16_t LKAPI cnctdrvConnectSpecial(void* data, uint32_t flags, const char* destination);
uint16_t LKAPI cnctdrvComEvent(void* data);
uint16_t LKAPI cnctdrvDestinationDlg(void* data);
uint16_t LKAPI cnctdrvQueryCallback(void* data, uint16_t* value);
uint16_t LKAPI cnctdrvSetCallback(void* data, uint16_t value);
uint16_t LKAPI cnctdrvWaitForCallback(void* data);
uint16_t LKAPI cnctdrvKillCallback(void* data);
uint16_t LKAPI cnctdrvQueryType(void* data, const char* device, uint32_t* type);
uint16_t LKAPI cnctdrvSetSettings(void* data, void* block);
uint16_t LKAPI cnctdrvGetSettings(void* data, void* block);
uint16_t LKAPI cnctdrvWriteSysFile(void* data);
uint16_t LKAPI cnctdrvQueryRingsToAnswer(void* data, uint32_t* value);
uint16_t LKAPI cnctdrvSetRingsToAnswer(void* data, uint32_t value);
uint16_t LKAPI cnctdrvCheckSysFile(void* data);
uint16_t LKAPI cnctdrvClearSysFile(void* data);
uint16_t LKAPI cnctdrvProcessCnctDlgMsg(void* data, uint32_t block);
uint16_t LKAPI cnctdrvDialNow(void* data);
uint16_t LKAPI cnctdrvUpdateSysFile(void* data);
uint16_t LKAPI cnctdrvSetTranslation(void* data, uint32_t flags);
uint16_t LKAPI cnctdrvConfigLocation(void* data, HWND owner, const char* number);
uint16_t LKAPI cnctdrvServerStarted(void* data);
// Looked up when needed, not at binding.
uint16_t LKAPI cnctdrvReinit(void* data);
uint16_t LKAPI cnctdrvDoContinue(void* data);
uint32_t LKAPI cnctdrvQueryLinkId(void);
uint16_t LKAPI cnctdrvEnumDeviceNames(uint32_t index, char* buffer, uint32_t size);
uint16_t LKAPI cnctdrvQueryDestinationLabels(char* labels, uint32_t* value);

// ---------------------------------------------------------------------------------------------
// The manager (LKUTIL.dll)

// Handle, binding and devices.
uint16_t LKAPI cnctCreateHandle(CNCT_HANDLE* out, struct SESSION_RECORD* session, int32_t client);
uint16_t LKAPI cnctDestroyHandle(CNCT_HANDLE* handle);
uint16_t LKAPI cnctDuplicateHandle(CNCT_HANDLE handle, CNCT_HANDLE* out);
struct SESSION_RECORD* LKAPI cnctGetSessionHdl(CNCT_HANDLE handle);
uint16_t LKAPI cnctSetDeviceModule(CNCT_HANDLE handle, const char* device, const char* module);
uint16_t LKAPI cnctSetDevice(CNCT_HANDLE handle, const char* device);
uint16_t LKAPI cnctSetDeviceName(CNCT_HANDLE handle, const char* device);
uint16_t LKAPI cnctQueryModuleFromDevice(CNCT_HANDLE handle, const char* device, char* module, uint32_t size);
uint16_t LKAPI cnctLoadDeviceNames(CNCT_HANDLE handle, CNCT_DEVICE_ENTRY* table, uint32_t* count);
uint32_t LKAPI cnctQueryLinkId(const char* driver_file);
uint16_t LKAPI cnctQueryDestinationLabels(CNCT_HANDLE handle, char* labels, uint32_t* value);
uint16_t LKAPI cnctQueryModuleName(CNCT_HANDLE handle, char* buffer, uint32_t size);
uint16_t LKAPI cnctSetModuleName(CNCT_HANDLE handle, const char* name);

// The server-side copy of a client handle.
uint16_t LKAPI cnctLaunchWudge(CNCT_HANDLE handle);
uint16_t LKAPI cnctSetDeviceWudge(CNCT_HANDLE handle);
uint16_t LKAPI cnctSynchronizeWudge(CNCT_HANDLE handle);
uint16_t LKAPI cnctSynchronizeClient(CNCT_HANDLE handle);
uint16_t LKAPI cnctSetModuleData(CNCT_HANDLE handle);
uint16_t LKAPI cnctUpdateWudge(CNCT_HANDLE handle);
uint16_t LKAPI cnctSetUseWudgeFlag(CNCT_HANDLE handle, int32_t value);
// Serves a class 3 request block (SERVER_REQUEST layout) on the server-side handle.
uint16_t LKAPI cnctCallFunc(CNCT_HANDLE handle, void* block);

// Connect, disconnect, status.
uint16_t LKAPI cnctConnect(CNCT_HANDLE handle);
uint16_t LKAPI cnctConnectSpecial(CNCT_HANDLE handle, uint32_t flags, const char* destination);
uint16_t LKAPI cnctDisconnect(CNCT_HANDLE handle, uint32_t flags);
uint16_t LKAPI cnctQueryStatus(CNCT_HANDLE handle, uint16_t* status);
uint16_t LKAPI cnctSetStatus(CNCT_HANDLE handle, uint16_t status);
uint16_t LKAPI cnctComEvent(CNCT_HANDLE handle);
uint16_t LKAPI cnctDialNow(CNCT_HANDLE handle);
uint16_t LKAPI cnctDoContinue(CNCT_HANDLE handle);
uint16_t LKAPI cnctSetStartTime(CNCT_HANDLE handle);
uint16_t LKAPI cnctSetEndTime(CNCT_HANDLE handle);
uint16_t LKAPI cnctQueryStartTime(CNCT_HANDLE handle, time_t* time);
uint16_t LKAPI cnctQueryEndTime(CNCT_HANDLE handle, time_t* time);
uint16_t LKAPI cnctQueryTime(CNCT_HANDLE handle, uint32_t* seconds);
uint16_t LKAPI cnctCloseSession(CNCT_HANDLE handle);
uint16_t LKAPI cnctSetSessionList(CNCT_HANDLE handle, LIST_HANDLE sessions);
uint16_t LKAPI cnctBumpWaitingSession(CNCT_HANDLE handle);
uint16_t LKAPI cnctSwapOnDisconnect(CNCT_HANDLE handle);
void LKAPI cnctUpdateStatusLn(uintptr_t handle, uint32_t elapsed_ms);

// Settings held by the driver.
uint16_t LKAPI cnctSetDestination(CNCT_HANDLE handle, const char* text);
uint16_t LKAPI cnctQueryDestination(CNCT_HANDLE handle, char* buffer, uint32_t size);
uint16_t LKAPI cnctSetDestinationEx(CNCT_HANDLE handle, const char* number, const char* area,
                                    CountryData* countries, uint32_t index);
uint16_t LKAPI cnctQueryDestinationEx(CNCT_HANDLE handle, char** number, char** area, CountryData** countries,
                                      uint32_t* index, uint32_t flags);
uint16_t LKAPI cnctSetTonePulse(CNCT_HANDLE handle, uint16_t value);
uint16_t LKAPI cnctQueryTonePulse(CNCT_HANDLE handle, uint16_t* value);
uint16_t LKAPI cnctSetXtraCmds(CNCT_HANDLE handle, const char* text);
uint16_t LKAPI cnctQueryXtraCmds(CNCT_HANDLE handle, char* buffer, uint32_t size);
uint16_t LKAPI cnctSetCallback(CNCT_HANDLE handle, uint16_t value);
uint16_t LKAPI cnctQueryCallback(CNCT_HANDLE handle, uint16_t* value);
uint16_t LKAPI cnctSetRingsToAnswer(CNCT_HANDLE handle, uint32_t value);
uint16_t LKAPI cnctQueryRingsToAnswer(CNCT_HANDLE handle, uint32_t* value);
uint16_t LKAPI cnctQueryDeviceName(CNCT_HANDLE handle, char* buffer, uint32_t size);
uint16_t LKAPI cnctQueryDeviceTrueName(CNCT_HANDLE handle, char* buffer, uint32_t size);
uint16_t LKAPI cnctQueryType(CNCT_HANDLE handle, const char* device, uint32_t* type);

// Settings the manager keeps and passes to the driver.
uint16_t LKAPI cnctSetCarrierWait(CNCT_HANDLE handle, uint16_t seconds);
uint16_t LKAPI cnctQueryCarrierWait(CNCT_HANDLE handle, uint16_t* seconds);
uint16_t LKAPI cnctSetAttempts(CNCT_HANDLE handle, uint16_t count);
uint16_t LKAPI cnctQueryAttempts(CNCT_HANDLE handle, uint16_t* count);
uint16_t LKAPI cnctSetRetryAfter(CNCT_HANDLE handle, uint16_t seconds);
uint16_t LKAPI cnctQueryRetryAfter(CNCT_HANDLE handle, uint16_t* seconds);

// Settings the manager keeps alone.
uint16_t LKAPI cnctSetTranslation(CNCT_HANDLE handle, uint32_t flags);
uint16_t LKAPI cnctQueryTranslation(CNCT_HANDLE handle, uint32_t* flags);
uint16_t LKAPI cnctSetTemporaryAttempts(CNCT_HANDLE handle, uint32_t value);
uint16_t LKAPI cnctQueryTemporaryAttempts(CNCT_HANDLE handle, uint32_t* value);
uint16_t LKAPI cnctSetTempDestination(CNCT_HANDLE handle, const char* text);
uint16_t LKAPI cnctQueryTempDestination(CNCT_HANDLE handle, char* buffer, uint32_t size);
uint16_t LKAPI cnctQueryTempDestFH(CNCT_HANDLE handle, FH_HANDLE* history);
uint16_t LKAPI cnctSetSystemName(CNCT_HANDLE handle, const char* text);
uint16_t LKAPI cnctQuerySystemName(CNCT_HANDLE handle, char* buffer, uint32_t size);
uint16_t LKAPI cnctSetSessionOnlyDevice(CNCT_HANDLE handle, const char* device, const char* module,
                                        const char* third, const char* fourth);
uint16_t LKAPI cnctQuerySessionOnlyDevice(CNCT_HANDLE handle, char* device, char* module, char* third,
                                          char* fourth);

// Driver functions without stored values, dialogs and windows.
uint16_t LKAPI cnctConfigLocation(CNCT_HANDLE handle, HWND owner, const char* number);
uint16_t LKAPI cnctQueryTapiTranslateCaps(CNCT_HANDLE handle, int32_t* present);
uint16_t LKAPI cnctTapiServerStarted(CNCT_HANDLE handle);
uint16_t LKAPI cnctReinit(CNCT_HANDLE handle);
uint16_t LKAPI cnctShowSetupDialog(CNCT_HANDLE handle, uintptr_t value);
uint16_t LKAPI cnctShowWindow(CNCT_HANDLE handle, int32_t show_command);
uint16_t LKAPI cnctWaitForCallbackDlg(CNCT_HANDLE handle);
uint16_t LKAPI cnctKillCallbackDlg(CNCT_HANDLE handle);
uint16_t LKAPI cnctProcessCnctDlgMsg(CNCT_HANDLE handle, uint32_t block);
INT_PTR CALLBACK cnctConnectSpecialDlg(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// Session items and the destination history.
uint16_t LKAPI cnctReadSystemFile(CNCT_HANDLE handle);
uint16_t LKAPI cnctUpdateSystemFile(CNCT_HANDLE handle);
uint16_t LKAPI cnctWriteSystemFile(CNCT_HANDLE handle);
uint16_t LKAPI cnctCheckSystemFile(CNCT_HANDLE handle);
uint16_t LKAPI cnctClearSystemFile(CNCT_HANDLE handle);

#ifdef __cplusplus
}
#endif
