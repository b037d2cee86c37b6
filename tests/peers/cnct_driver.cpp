// A scripted connection driver for the connection manager's tests. The same source makes
// LKXWTEST.DLL (link id 2, devices "Test Line A" and "Test Line B"), LKXWTWO.DLL (link id with
// bit 31, so it wants an instance before it lists "Other Line"), and LKXWMIN.DLL, which exports
// only cnctdrvInitialize and cnctdrvDestroy. The test reaches the script through
// cnctTestScript(): what every entry point answers, and a log of the calls, each line starting
// with "c:" or "s:" for the client or server-side instance. A server-side instance in another
// process than the test's is reached through the environment: with LK_TEST_DRIVER_REPORT set, its
// connect raises a custom report that names the variable's text.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cnct_test_script.h"
#include "lk_cnct.h"
#include "lkutil.h"

namespace {

#if LK_TEST_DRIVER == 2
constexpr uint32_t kLinkId = CNCT_LINK_NEEDS_INSTANCE | CNCT_LINK_TAPI;
const char* const kDevices[] = {"Other Line"};
#else
constexpr uint32_t kLinkId = CNCT_LINK_TELNET;
const char* const kDevices[] = {"Test Line A", "Test Line B"};
#endif

// Exchange fills bytes 0 to 7 with the class and the operation, and leaves bytes 8 to 11 alone.
// The server-side reader of the block has to use the same offset.
constexpr uint32_t kSettingsAt = 12;
// Run-time strings of the report: "&OK", and "Cannot load connection driver from %s."
constexpr uint32_t kOkText = 1045;
// The report raised in cnctdrvConnectSpecial uses this string, with the environment variable's
// text for its %s.
constexpr uint32_t kLoadFailedText = 1055;

// One script per loaded library, shared by its client and server-side instances in that process.
// All zeros means that the scripted results are success and that kLinkId is not overridden.
CnctTestScript g_script = {};

// What the opaque data pointer of the entry points leads to. cnctdrvInitialize allocates it and a
// successful cnctdrvDestroy frees it.
struct Instance {
    CNCT_HANDLE handle = nullptr;
    bool client = false;
    uint16_t status = CNCT_STATUS_IDLE;
    CnctTestSettings settings = {};
};

// Appends one line, with "-:" as the prefix when there is no instance to name. The prefix takes 2
// of the 320 bytes, so up to 317 characters of text fit before the terminator, and longer text is
// cut.
void Log(const Instance* inst, const char* format, ...) {
    // When 128 lines are stored, further calls are dropped without a sign. A test that makes many
    // calls has to set log_count back to 0 to go on recording.
    if (g_script.log_count >= kCnctTestLogLines) return;
    char* line = g_script.log[g_script.log_count++];
    const int n = std::snprintf(line, kCnctTestLogSize, "%s", inst ? (inst->client ? "c:" : "s:") : "-:");
    va_list args;
    va_start(args, format);
    std::vsnprintf(line + n, kCnctTestLogSize - n, format, args);
    va_end(args);
}

Instance* Of(void* data) {
    return static_cast<Instance*>(data);
}

// Cuts the text to fit and terminates it. A null or empty buffer is left alone, so callers may
// query without one.
void Copy(char* out, uint32_t size, const char* text) {
    if (!out || size == 0) return;
    std::snprintf(out, size, "%s", text);
}

// The client instance exchanges its settings with its server-side twin through the link.
uint16_t Exchange(Instance* inst, uint32_t op) {
    SESSION_RECORD* session = cnctGetSessionHdl(inst->handle);
    SERVER_LINK* link = session ? session->server_link : nullptr;
    // Once a block is obtained, the code below has no early return, so the release at the end is
    // reached whatever the call answers.
    auto* block = static_cast<uint8_t*>(serverGetRequestBlock(link));
    if (!block) return SERVER_RESULT_NO_BLOCK;
    const uint32_t head[2] = {SERVER_CLASS_CONNECTION, op};
    std::memcpy(block, head, sizeof head);
    // Operation 3 sends the settings out with the request, while operation 2 sends only the head
    // and takes the settings from the reply.
    if (op == 3) std::memcpy(block + kSettingsAt, &inst->settings, sizeof inst->settings);
    const uint16_t r = serverRPC(link, block, SERVER_BLOCK_SIZE, 0);
    // A failed pull leaves the instance with the settings it had.
    if (r == 0 && op == 2) std::memcpy(&inst->settings, block + kSettingsAt, sizeof inst->settings);
    // Released only after the reply has been copied out, since the reply comes back in the same
    // block.
    serverReleaseRequestBlock(link, block);
    return r;
}

}  // namespace

extern "C" {

// Hands out the live object, not a copy: the test writes answers into it and reads the log from it
// while the library stays loaded.
CnctTestScript* LKAPI cnctTestScript(void) {
    return &g_script;
}

uint16_t LKAPI cnctdrvInitialize(void** data, CNCT_HANDLE handle) {
    SESSION_RECORD* session = cnctGetSessionHdl(handle);
    // A temporary on the stack carries the side of the session, so that the log line gets its "c:"
    // or "s:" even when the script makes the call fail.
    Instance probe;
    probe.client = session && session->client_session;
    Log(&probe, "Initialize");
    // A scripted failure returns before anything is allocated and leaves *data as it was.
    if (g_script.init_result) return g_script.init_result;
    auto* inst = new Instance(probe);
    inst->handle = handle;
    *data = inst;
    return 0;
}

uint16_t LKAPI cnctdrvDestroy(void** data) {
    Log(data ? Of(*data) : nullptr, "Destroy");
    // A scripted failure keeps the instance alive and *data valid, so the caller can call Destroy
    // again after clearing the result.
    if (g_script.destroy_result) return g_script.destroy_result;
    delete Of(*data);
    *data = nullptr;
    return 0;
}

// Needs no instance, and an override of 0 counts as no override.
uint32_t LKAPI cnctdrvQueryLinkId(void) {
    return g_script.link_id_override ? g_script.link_id_override : kLinkId;
}

uint16_t LKAPI cnctdrvEnumDeviceNames(uint32_t index, char* buffer, uint32_t size) {
    Log(nullptr, "Enum %u", index);
    // The end of the list is told by the result 10: with two devices, indexes 0 and 1 give names
    // and index 2 gives 10.
    if (index >= sizeof kDevices / sizeof kDevices[0]) return 10;
    Copy(buffer, size, kDevices[index]);
    return 0;
}

uint16_t LKAPI cnctdrvSetDeviceName(void* data, const char* name) {
    Log(Of(data), "SetDeviceName %s", name);
    // The match is exact and case-sensitive. A name that is not in the list yields 14 and the
    // device chosen before stays.
    for (const char* device : kDevices)
        if (std::strcmp(device, name) == 0) {
            Copy(Of(data)->settings.device, sizeof Of(data)->settings.device, name);
            return 0;
        }
    return 14;
}

uint16_t LKAPI cnctdrvQueryDeviceName(void* data, char* buffer, uint32_t size) {
    Copy(buffer, size, Of(data)->settings.device);
    return 0;
}

uint16_t LKAPI cnctdrvSetDestination(void* data, const char* text) {
    Log(Of(data), "SetDestination %s", text);
    Copy(Of(data)->settings.destination, sizeof Of(data)->settings.destination, text);
    return 0;
}

uint16_t LKAPI cnctdrvQueryDestination(void* data, char* buffer, uint32_t size) {
    Copy(buffer, size, Of(data)->settings.destination);
    // The buffer is filled even if the script asks for a failure, so a test can see whether the
    // caller goes by the result or by the text.
    return g_script.destination_result;
}

uint16_t LKAPI cnctdrvSetDestinationEx(void* data, const char* number, const char* area,
                                       CountryData* countries, uint32_t index) {
    // A null number or area is logged as "-" but stored as an empty string, so the later query
    // returns "" for it.
    Log(Of(data), "SetDestinationEx %s %s %u", number ? number : "-", area ? area : "-", index);
    CnctTestSettings& s = Of(data)->settings;
    Copy(s.number, sizeof s.number, number ? number : "");
    Copy(s.area, sizeof s.area, area ? area : "");
    s.index = index;
    s.country_count = 0;
    // The caller's array has no count: it ends at the first entry that is not valid. At most four
    // entries are kept, and a null array gives a count of 0.
    for (; countries && countries->isValid() && s.country_count < kCnctTestCountries; ++countries) {
        s.country_code[s.country_count] = countries->getCode();
        s.country_id[s.country_count] = countries->getId();
        ++s.country_count;
    }
    return 0;
}

// Returns fresh copies: the two strings come from _strdup and the array from new[]. The driver
// keeps no pointer to them, so freeing them falls to the receiver.
uint16_t LKAPI cnctdrvQueryDestinationEx(void* data, char** number, char** area, CountryData** countries,
                                         uint32_t* index, uint32_t) {
    const CnctTestSettings& s = Of(data)->settings;
    *number = _strdup(s.number);
    *area = _strdup(s.area);
    *index = s.index;
    // One entry more than the count never gets init, as the end mark for a reader that loops on
    // isValid(). With no countries the array still has that one entry.
    auto* array = new CountryData[s.country_count + 1];
    for (uint32_t i = 0; i < s.country_count; ++i)
        array[i].init("Land", 4, s.country_code[i], s.country_id[i]);
    *countries = array;
    return 0;
}

// The three numeric setters only log their value and share setter_result, so one scripted value
// makes all of them fail together.
uint16_t LKAPI cnctdrvSetCarrierWait(void* data, uint16_t seconds) {
    Log(Of(data), "SetCarrierWait %u", seconds);
    return g_script.setter_result;
}

uint16_t LKAPI cnctdrvSetAttempts(void* data, uint16_t count) {
    Log(Of(data), "SetAttempts %u", count);
    return g_script.setter_result;
}

uint16_t LKAPI cnctdrvSetRetryAfter(void* data, uint16_t seconds) {
    Log(Of(data), "SetRetryAfter %u", seconds);
    return g_script.setter_result;
}

uint16_t LKAPI cnctdrvSetTonePulse(void* data, uint16_t value) {
    Log(Of(data), "SetTonePulse %u", value);
    Of(data)->settings.tone_pulse = value;
    return 0;
}

// With a stored setting of 1 the caller receives 0xABCD0001, which exposes a caller that uses all
// 32 bits.
uint16_t LKAPI cnctdrvQueryTonePulse(void* data, uint32_t* value) {
    *value = Of(data)->settings.tone_pulse | 0xABCD0000u;  // only the low half is the setting
    return 0;
}

uint16_t LKAPI cnctdrvSetXtraCmds(void* data, const char* text) {
    Log(Of(data), "SetXtraCmds %s", text);
    Copy(Of(data)->settings.xtra, sizeof Of(data)->settings.xtra, text);
    return 0;
}

uint16_t LKAPI cnctdrvQueryXtraCmds(void* data, char* buffer, uint32_t size) {
    // Like a driver without extra commands, it leaves the buffer alone when it has none.
    if (Of(data)->settings.xtra[0]) Copy(buffer, size, Of(data)->settings.xtra);
    return 0;
}

uint16_t LKAPI cnctdrvQueryStatus(void* data, uint16_t* status) {
    *status = Of(data)->status;
    return 0;
}

uint16_t LKAPI cnctdrvSetStatus(void* data, uint16_t status) {
    Log(Of(data), "SetStatus %u", status);
    Of(data)->status = status;
    return 0;
}

// The order of the steps matters to the tests: the call is logged first, then the report is
// raised, then a held port is played, then connect_result. A refused connect leaves the status
// unchanged.
uint16_t LKAPI cnctdrvConnectSpecial(void* data, uint32_t flags, const char* destination) {
    Log(Of(data), "Connect %#x %s", flags, destination ? destination : "(none)");
    // Only a server-side instance looks at the variable, so the client in the test's process
    // raises no report even if the variable is set there too.
    if (const char* text = Of(data)->client ? nullptr : std::getenv("LK_TEST_DRIVER_REPORT"))
        utilCustomMsgBox(cnctGetSessionHdl(Of(data)->handle), 0, kOkText, 0, 0, 0, nullptr, kLoadFailedText,
                         text);
    // Counts down per connect: with port_held at 2, two connects return CNCT_ERR_INIT and the
    // third goes on to connect_result.
    if (g_script.port_held > 0) {
        --g_script.port_held;
        return CNCT_ERR_INIT;
    }
    if (g_script.connect_result) return g_script.connect_result;
    Of(data)->status = (flags & CNCT_CONNECT_ANSWER) ? CNCT_STATUS_ANSWER_WAIT : CNCT_STATUS_CONNECTED;
    return 0;
}

uint16_t LKAPI cnctdrvDisconnect(void* data, uint32_t flags) {
    Log(Of(data), "Disconnect %u", flags);
    // The flag separates lending the port from hanging up: with it the instance is suspended and
    // may answer again, without it the instance is idle.
    Of(data)->status = (flags & CNCT_DISCONNECT_PORT_TAKEN) ? CNCT_STATUS_ANSWER_SUSPENDED : CNCT_STATUS_IDLE;
    return 0;
}

uint16_t LKAPI cnctdrvDestinationDlg(void* data) {
    Log(Of(data), "DestinationDlg");
    return g_script.dialog_result;
}

// Works in two ways. With a block it copies the settings out, unlogged; with null a client pulls
// them from its twin through Exchange, and a server-side instance has nothing to do.
uint16_t LKAPI cnctdrvGetSettings(void* data, void* block) {
    Instance* inst = Of(data);
    if (block) {
        std::memcpy(block, &inst->settings, sizeof inst->settings);
        return 0;
    }
    if (!inst->client) return 0;
    Log(inst, "Pull");
    return Exchange(inst, 2);
}

uint16_t LKAPI cnctdrvSetSettings(void* data, void* block) {
    Instance* inst = Of(data);
    if (block) {
        std::memcpy(&inst->settings, block, sizeof inst->settings);
        // The block comes from outside, so the last byte is set to zero to end a destination that
        // fills its whole field.
        inst->settings.destination[sizeof inst->settings.destination - 1] = '\0';
        return 0;
    }
    if (!inst->client) return 0;
    Log(inst, "Push");
    // On the other side this arrives as a call with a block, which ends in the copy above and not
    // in another exchange.
    return Exchange(inst, 3);
}

uint16_t LKAPI cnctdrvWriteSysFile(void* data) {
    Log(Of(data), "WriteSysFile");
    SESSION_RECORD* session = cnctGetSessionHdl(Of(data)->handle);
    // The item is written whatever write_result says, so a test can script a failing save and
    // still find the item. Without a session or settings nothing is written.
    if (session && session->settings) sfPutItem(session->settings, kCnctTestDriverItem, 2, "d");
    return g_script.write_result;
}

uint16_t LKAPI cnctdrvCheckSysFile(void* data) {
    Log(Of(data), "CheckSysFile");
    return g_script.check_result;
}

uint16_t LKAPI cnctdrvClearSysFile(void* data) {
    Log(Of(data), "ClearSysFile");
    return 0;
}

uint16_t LKAPI cnctdrvUpdateSysFile(void* data) {
    Log(Of(data), "UpdateSysFile");
    return 0;
}

uint16_t LKAPI cnctdrvSetTranslation(void* data, uint32_t flags) {
    Log(Of(data), "SetTranslation %u", flags);
    return 0;
}

uint16_t LKAPI cnctdrvConfigLocation(void* data, HWND, const char* number) {
    Log(Of(data), "ConfigLocation %s", number ? number : "-");
    return g_script.config_result;
}

uint16_t LKAPI cnctdrvComEvent(void* data) {
    Log(Of(data), "ComEvent");
    return 0;
}

uint16_t LKAPI cnctdrvDialNow(void* data) {
    Log(Of(data), "DialNow");
    return 0;
}

uint16_t LKAPI cnctdrvDoContinue(void* data) {
    Log(Of(data), "DoContinue");
    return 0;
}

// The caller's label buffer must hold at least 16 bytes, since no size is passed in.
uint16_t LKAPI cnctdrvQueryDestinationLabels(char* labels, uint32_t* value) {
    Copy(labels, 16, "Host");
    if (value) *value = 1;
    return 0;
}

}  // extern "C"
