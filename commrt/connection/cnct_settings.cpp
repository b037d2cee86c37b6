// Connection settings: the driver's own, those the manager keeps and passes on, those it keeps
// alone; the driver's dialogs and windows; the connect-mode dialog.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "cnct_record.h"
#include "driver_defaults.h"
#include "driver_names.h"
#include "lk_shared_block.h"

namespace lk {

namespace {

constexpr size_t kCompareField = CNCT_NAME_SIZE;
constexpr size_t kDestinationLimit = 265;  // characters of a destination text
constexpr size_t kAreaCompare = 4;
constexpr uint32_t kTranslation03Mask = 0x9;
constexpr uint32_t kTranslation12Mask = 0x6;
constexpr size_t kSessionDeviceSize = 80;
constexpr size_t kSessionStringSize = 40;

constexpr UINT kHelpFrameMessage = 1426;
constexpr LPARAM kConnectModeHelp = 53264;
constexpr int kChoiceNormal = 2;
constexpr int kChoiceAnswer = 1;
constexpr int kChoiceCallback = 4;

// The dialog's choice; one connect-mode dialog is open at a time.
int* g_connect_choice = nullptr;

// Frees what cnctdrvQueryDestinationEx handed out.
struct DestinationCopies {
    char* number = nullptr;
    char* area = nullptr;
    CountryData* countries = nullptr;
    uint32_t index = 0;
    ~DestinationCopies() {
        std::free(number);
        std::free(area);
        delete[] countries;
    }
};

bool SameCountries(const CountryData* a, const CountryData* b) {
    if (!a || !b) return a == b;
    for (; a->isValid() && b->isValid(); ++a, ++b)
        if (*a != *b) return false;
    return true;
}

bool SamePrefix(const char* a, const char* b, size_t n) {
    if (!a || !b) return !a && !b;
    return std::strncmp(a, b, n) == 0;
}

// After a driver call that changed something: the server copy gets the new settings.
uint16_t Pushed(CNCT_RECORD* h) {
    return PushSettings(h) ? CNCT_ERR_REFUSED : CNCT_OK;
}

// A number the driver holds, read once the server copy's settings have come back.
template <typename Query, typename Value>
uint16_t QueryDriverNumber(CNCT_RECORD* h, CnctDriverEntry slot, Value* value) {
    if (!h || !value) return CNCT_ERR_NULL;
    *value = 0;
    if (PullSettings(h)) return CNCT_ERR_ARGUMENT;
    return Entry<Query>(h, slot)(h->driver_data, value);
}

// A number passed to the driver only when it differs from what the driver holds; the server
// copy follows a change.
template <typename Set, typename Value, typename Current>
uint16_t SetDriverNumber(CNCT_RECORD* h, CnctDriverEntry slot, Value value, Current current) {
    if (!h) return CNCT_ERR_NULL;
    Value held = 0;
    if (current(h, &held) == CNCT_OK && held == value) return CNCT_OK;
    const uint16_t r = Entry<Set>(h, slot)(h->driver_data, value);
    return r ? r : Pushed(h);
}

// A setting the manager keeps and passes to the driver.
uint16_t SetKept(CNCT_RECORD* h, uint16_t* field, uint16_t value, CnctDriverEntry slot, uint32_t flag) {
    if (*field == value) return CNCT_OK;
    const uint16_t r = Entry<CNCTDRV_SET_U16>(h, slot)(h->driver_data, value);
    if (r) return r;
    *field = value;
    h->changed |= flag;
    return Pushed(h);
}

// A text of the session-only device: a null pointer clears the value.
bool UpdateSessionText(char* field, size_t size, const char* text) {
    if (!text) {
        if (!field[0]) return false;
        std::memset(field, 0, size);
        return true;
    }
    if (std::strncmp(field, text, size - 1) == 0 && FieldLength(text, size) == std::strlen(field))
        return false;
    std::memset(field, 0, size);
    CopyText(field, size, text);
    return true;
}

void CopyOut(char* buffer, const char* field, size_t size) {
    if (buffer) CopyText(buffer, size, field);
}

HWND HelpFrame(HWND dialog) {
    HWND frame = GetAncestor(dialog, GA_ROOTOWNER);
    return frame ? frame : GetParent(dialog);
}

}  // namespace

}  // namespace lk

using namespace lk;
using lk::SharedBlock;

extern "C" {

// ---- Settings held by the driver ------------------------------------------------------------

uint16_t LKAPI cnctQueryDestination(CNCT_HANDLE handle, char* buffer, uint32_t size) {
    if (!handle) return CNCT_ERR_NULL;
    if (buffer && size) buffer[0] = '\0';
    if (PullSettings(handle)) return CNCT_ERR_ARGUMENT;
    const uint16_t r =
        Entry<CNCTDRV_QUERY_TEXT>(handle, CNCTDRV_QUERY_DESTINATION_SLOT)(handle->driver_data, buffer, size);
    if (buffer && size) buffer[size - 1] = '\0';
    return r;
}

uint16_t LKAPI cnctSetDestination(CNCT_HANDLE handle, const char* text) {
    if (!handle || !text) return CNCT_ERR_NULL;
    if (std::strlen(text) > kDestinationLimit) return CNCT_ERR_TOO_LONG;
    char current[kDestinationLimit + 1] = {};
    const uint16_t query = cnctQueryDestination(handle, current, sizeof current);
    if (query == CNCT_ERR_ARGUMENT) return CNCT_ERR_REFUSED;
    // The whole text counts: two destinations that differ past character 80 are different.
    if (query == CNCT_OK && std::strcmp(current, text) == 0) return CNCT_OK;
    const uint16_t r =
        Entry<CNCTDRV_SET_TEXT>(handle, CNCTDRV_SET_DESTINATION_SLOT)(handle->driver_data, text);
    if (r) return r;
    Entry<CNCTDRV_ACTION>(handle, CNCTDRV_UPDATE_SYS_FILE_SLOT)(handle->driver_data);
    return Pushed(handle);
}

uint16_t LKAPI cnctQueryDestinationEx(CNCT_HANDLE handle, char** number, char** area, CountryData** countries,
                                      uint32_t* index, uint32_t flags) {
    if (!handle) return CNCT_ERR_NULL;
    if (number) *number = nullptr;
    if (area) *area = nullptr;
    if (countries) *countries = nullptr;
    if (index) *index = 0;
    if (PullSettings(handle)) return CNCT_ERR_ARGUMENT;
    return Entry<CNCTDRV_QUERY_DESTINATION_EX>(handle, CNCTDRV_QUERY_DESTINATION_EX_SLOT)(
        handle->driver_data, number, area, countries, index, flags);
}

uint16_t LKAPI cnctSetDestinationEx(CNCT_HANDLE handle, const char* number, const char* area,
                                    CountryData* countries, uint32_t index) {
    if (!handle) return CNCT_ERR_NULL;
    DestinationCopies current;
    if (cnctQueryDestinationEx(handle, &current.number, &current.area, &current.countries, &current.index,
                               1) == CNCT_ERR_ARGUMENT)
        return CNCT_ERR_REFUSED;
    const bool unchanged = handle->translation_12 != 0 && current.number && number &&
                           SamePrefix(current.number, number, kCompareField) &&
                           SamePrefix(current.area, area, kAreaCompare) && current.index == index &&
                           SameCountries(current.countries, countries);
    if (unchanged) return CNCT_OK;
    const uint16_t r = Entry<CNCTDRV_SET_DESTINATION_EX>(handle, CNCTDRV_SET_DESTINATION_EX_SLOT)(
        handle->driver_data, number, area, countries, index);
    if (r) return r;
    Entry<CNCTDRV_ACTION>(handle, CNCTDRV_UPDATE_SYS_FILE_SLOT)(handle->driver_data);
    return Pushed(handle);
}

uint16_t LKAPI cnctQueryTonePulse(CNCT_HANDLE handle, uint16_t* value) {
    if (!handle || !value) return CNCT_ERR_NULL;
    *value = 0;
    if (PullSettings(handle)) return CNCT_ERR_ARGUMENT;
    uint32_t wide = 0;
    const uint16_t r =
        Entry<CNCTDRV_QUERY_U32>(handle, CNCTDRV_QUERY_TONE_PULSE_SLOT)(handle->driver_data, &wide);
    *value = static_cast<uint16_t>(wide);
    return r;
}

uint16_t LKAPI cnctSetTonePulse(CNCT_HANDLE handle, uint16_t value) {
    return SetDriverNumber<CNCTDRV_SET_U16>(handle, CNCTDRV_SET_TONE_PULSE_SLOT, value, cnctQueryTonePulse);
}

uint16_t LKAPI cnctQueryXtraCmds(CNCT_HANDLE handle, char* buffer, uint32_t size) {
    if (!handle) return CNCT_ERR_NULL;
    if (PullSettings(handle)) return CNCT_ERR_ARGUMENT;
    const uint16_t r =
        Entry<CNCTDRV_QUERY_TEXT>(handle, CNCTDRV_QUERY_XTRA_CMDS_SLOT)(handle->driver_data, buffer, size);
    if (buffer && size) buffer[size - 1] = '\0';
    return r;
}

uint16_t LKAPI cnctSetXtraCmds(CNCT_HANDLE handle, const char* text) {
    if (!handle || !text) return CNCT_ERR_NULL;
    // A driver that leaves the buffer alone must not make a stale text look current.
    char current[kCompareField] = {};
    if (cnctQueryXtraCmds(handle, current, sizeof current) == CNCT_OK &&
        std::strncmp(current, text, kCompareField) == 0)
        return CNCT_OK;
    const uint16_t r = Entry<CNCTDRV_SET_TEXT>(handle, CNCTDRV_SET_XTRA_CMDS_SLOT)(handle->driver_data, text);
    return r ? r : Pushed(handle);
}

uint16_t LKAPI cnctQueryCallback(CNCT_HANDLE handle, uint16_t* value) {
    return QueryDriverNumber<CNCTDRV_QUERY_U16>(handle, CNCTDRV_QUERY_CALLBACK_SLOT, value);
}

uint16_t LKAPI cnctSetCallback(CNCT_HANDLE handle, uint16_t value) {
    return SetDriverNumber<CNCTDRV_SET_U16>(handle, CNCTDRV_SET_CALLBACK_SLOT, value, cnctQueryCallback);
}

uint16_t LKAPI cnctQueryRingsToAnswer(CNCT_HANDLE handle, uint32_t* value) {
    return QueryDriverNumber<CNCTDRV_QUERY_U32>(handle, CNCTDRV_QUERY_RINGS_TO_ANSWER_SLOT, value);
}

uint16_t LKAPI cnctSetRingsToAnswer(CNCT_HANDLE handle, uint32_t value) {
    return SetDriverNumber<CNCTDRV_SET_U32>(handle, CNCTDRV_SET_RINGS_TO_ANSWER_SLOT, value,
                                            cnctQueryRingsToAnswer);
}

uint16_t LKAPI cnctQueryDeviceName(CNCT_HANDLE handle, char* buffer, uint32_t size) {
    if (!handle) return CNCT_ERR_NULL;
    if (buffer && size) buffer[0] = '\0';
    if (const uint16_t pulled = PullSettings(handle)) return pulled;
    const uint16_t r = Entry<CNCTDRV_QUERY_DEVICE_NAME>(handle, CNCTDRV_QUERY_DEVICE_NAME_SLOT)(
        handle->driver_data, buffer, size);
    if (buffer && size) buffer[size - 1] = '\0';
    return r;
}

uint16_t LKAPI cnctQueryDeviceTrueName(CNCT_HANDLE handle, char* buffer, uint32_t size) {
    if (!handle) return CNCT_ERR_NULL;
    if (!handle->slots[CNCTDRV_QUERY_DEVICE_TRUE_NAME_SLOT]) return cnctQueryDeviceName(handle, buffer, size);
    if (buffer && size) buffer[0] = '\0';
    if (const uint16_t pulled = PullSettings(handle)) return pulled;
    const uint16_t r = Entry<CNCTDRV_QUERY_DEVICE_NAME>(handle, CNCTDRV_QUERY_DEVICE_TRUE_NAME_SLOT)(
        handle->driver_data, buffer, size);
    if (buffer && size) buffer[size - 1] = '\0';
    return r;
}

uint16_t LKAPI cnctQueryType(CNCT_HANDLE handle, const char* device, uint32_t* type) {
    if (!handle) return CNCT_ERR_NULL;
    return Entry<CNCTDRV_QUERY_TYPE>(handle, CNCTDRV_QUERY_TYPE_SLOT)(handle->driver_data, device, type);
}

// ---- Settings the manager keeps and passes to the driver ------------------------------------

uint16_t LKAPI cnctSetCarrierWait(CNCT_HANDLE handle, uint16_t seconds) {
    if (!handle) return CNCT_ERR_NULL;
    return SetKept(handle, &handle->carrier_wait, seconds, CNCTDRV_SET_CARRIER_WAIT_SLOT,
                   kChangedCarrierWait);
}

uint16_t LKAPI cnctSetAttempts(CNCT_HANDLE handle, uint16_t count) {
    if (!handle) return CNCT_ERR_NULL;
    return SetKept(handle, &handle->attempts, count, CNCTDRV_SET_ATTEMPTS_SLOT, kChangedAttempts);
}

uint16_t LKAPI cnctSetRetryAfter(CNCT_HANDLE handle, uint16_t seconds) {
    if (!handle) return CNCT_ERR_NULL;
    return SetKept(handle, &handle->retry_after, seconds, CNCTDRV_SET_RETRY_AFTER_SLOT, kChangedRetryAfter);
}

uint16_t LKAPI cnctQueryCarrierWait(CNCT_HANDLE handle, uint16_t* seconds) {
    if (!handle || !seconds) return CNCT_ERR_NULL;
    *seconds = handle->carrier_wait;
    return CNCT_OK;
}

uint16_t LKAPI cnctQueryAttempts(CNCT_HANDLE handle, uint16_t* count) {
    if (!handle || !count) return CNCT_ERR_NULL;
    *count = handle->attempts;
    return CNCT_OK;
}

uint16_t LKAPI cnctQueryRetryAfter(CNCT_HANDLE handle, uint16_t* seconds) {
    if (!handle || !seconds) return CNCT_ERR_NULL;
    *seconds = handle->retry_after;
    return CNCT_OK;
}

// ---- Values the manager keeps alone ---------------------------------------------------------

uint16_t LKAPI cnctSetTranslation(CNCT_HANDLE handle, uint32_t flags) {
    if (!handle) return CNCT_ERR_NULL;
    const uint32_t bits03 = flags & kTranslation03Mask;
    const uint32_t bits12 = flags & kTranslation12Mask;
    if (bits03 != handle->translation_03) handle->changed |= kChangedTranslation03;
    if (bits12 != handle->translation_12) handle->changed |= kChangedTranslation12;
    handle->translation_03 = bits03;
    handle->translation_12 = bits12;
    const auto translate = Entry<CNCTDRV_SET_U32>(handle, CNCTDRV_SET_TRANSLATION_SLOT);
    if (!translate) return CNCT_OK;
    const uint16_t r = translate(handle->driver_data, flags);
    return r ? r : Pushed(handle);
}

uint16_t LKAPI cnctQueryTranslation(CNCT_HANDLE handle, uint32_t* flags) {
    if (!handle || !flags) return CNCT_ERR_NULL;
    *flags = handle->translation_03 | handle->translation_12;
    return CNCT_OK;
}

uint16_t LKAPI cnctSetTemporaryAttempts(CNCT_HANDLE handle, uint32_t value) {
    if (!handle) return CNCT_ERR_NULL;
    handle->temp_attempts = value;
    if (LaunchedAndSynced(handle))
        WriteServerField(handle, kFieldTempAttempts, sizeof handle->temp_attempts, &handle->temp_attempts);
    return Pushed(handle);
}

uint16_t LKAPI cnctQueryTemporaryAttempts(CNCT_HANDLE handle, uint32_t* value) {
    if (!handle || !value) return CNCT_ERR_NULL;
    *value = handle->temp_attempts;
    return CNCT_OK;
}

uint16_t LKAPI cnctSetTempDestination(CNCT_HANDLE handle, const char* text) {
    if (!handle || !text) return CNCT_ERR_NULL;
    if (std::strlen(text) >= kCompareField) return CNCT_ERR_TOO_LONG;
    if (std::strcmp(handle->temp_destination, text) == 0) return CNCT_OK;
    std::memset(handle->temp_destination, 0, sizeof handle->temp_destination);
    CopyText(handle->temp_destination, kCompareField, text);
    if (LaunchedAndSynced(handle))
        return WriteServerField(handle, kFieldTempDestination, sizeof handle->temp_destination,
                                handle->temp_destination);
    return CNCT_OK;
}

uint16_t LKAPI cnctQueryTempDestination(CNCT_HANDLE handle, char* buffer, uint32_t size) {
    if (!handle) return CNCT_ERR_NULL;
    if (LaunchedAndSynced(handle)) {
        const uint16_t r = ReadServerField(handle, kFieldTempDestination, sizeof handle->temp_destination,
                                           handle->temp_destination);
        handle->temp_destination[kCompareField - 1] = '\0';
        if (r) return r;
    }
    CopyText(buffer, std::min<uint32_t>(size, kCompareField), handle->temp_destination);
    return CNCT_OK;
}

uint16_t LKAPI cnctQueryTempDestFH(CNCT_HANDLE handle, FH_HANDLE* history) {
    if (!handle || !history) return CNCT_ERR_NULL;
    *history = handle->history;
    return CNCT_OK;
}

uint16_t LKAPI cnctSetSystemName(CNCT_HANDLE handle, const char* text) {
    if (!handle) return CNCT_ERR_NULL;
    if (text) CopyText(handle->system_name, sizeof handle->system_name, text);
    return CNCT_OK;
}

uint16_t LKAPI cnctQuerySystemName(CNCT_HANDLE handle, char* buffer, uint32_t size) {
    if (!handle) return CNCT_ERR_NULL;
    CopyText(buffer, size, handle->system_name);
    return CNCT_OK;
}

uint16_t LKAPI cnctSetSessionOnlyDevice(CNCT_HANDLE handle, const char* device, const char* module,
                                        const char* third, const char* fourth) {
    if (!handle) return CNCT_ERR_NULL;
    if ((device && std::strlen(device) >= kSessionDeviceSize) ||
        (module && std::strlen(module) >= kSessionStringSize) ||
        (third && std::strlen(third) >= kSessionStringSize) ||
        (fourth && std::strlen(fourth) >= kSessionStringSize))
        return CNCT_ERR_TOO_LONG;
    bool changed = UpdateSessionText(handle->so_device, sizeof handle->so_device, device);
    changed |= UpdateSessionText(handle->so_module, sizeof handle->so_module, module);
    changed |= UpdateSessionText(handle->so_third, sizeof handle->so_third, third);
    changed |= UpdateSessionText(handle->so_fourth, sizeof handle->so_fourth, fourth);
    if (changed) handle->changed |= kChangedSessionDevice;
    return CNCT_OK;
}

uint16_t LKAPI cnctQuerySessionOnlyDevice(CNCT_HANDLE handle, char* device, char* module, char* third,
                                          char* fourth) {
    if (!handle) return CNCT_ERR_NULL;
    CopyOut(device, handle->so_device, sizeof handle->so_device);
    CopyOut(module, handle->so_module, sizeof handle->so_module);
    CopyOut(third, handle->so_third, sizeof handle->so_third);
    CopyOut(fourth, handle->so_fourth, sizeof handle->so_fourth);
    return CNCT_OK;
}

// ---- Driver functions without stored values -------------------------------------------------

uint16_t LKAPI cnctConfigLocation(CNCT_HANDLE handle, HWND owner, const char* number) {
    if (!handle) return CNCT_ERR_NULL;
    const auto configure = Entry<CNCTDRV_CONFIG_LOCATION>(handle, CNCTDRV_CONFIG_LOCATION_SLOT);
    if (!configure) return CNCT_ERR_NO_ENTRY;
    return configure(handle->driver_data, owner, number) ? 1 : 0;
}

uint16_t LKAPI cnctQueryTapiTranslateCaps(CNCT_HANDLE handle, int32_t* present) {
    if (!handle || !present) return CNCT_ERR_NULL;
    *present = handle->slots[CNCTDRV_CONFIG_LOCATION_SLOT] ? 1 : 0;
    return CNCT_OK;
}

uint16_t LKAPI cnctTapiServerStarted(CNCT_HANDLE handle) {
    if (!handle) return CNCT_ERR_NULL;
    const auto started = Entry<CNCTDRV_ACTION>(handle, CNCTDRV_SERVER_STARTED_SLOT);
    if (!started) return CNCT_ERR_NO_ENTRY;
    started(handle->driver_data);
    return CNCT_OK;
}

uint16_t LKAPI cnctReinit(CNCT_HANDLE handle) {
    if (!handle) return CNCT_ERR_NULL;
    if (!handle->driver_data) return CNCT_ERR_ARGUMENT;
    const auto reinit =
        handle->module ? reinterpret_cast<CNCTDRV_ACTION>(GetProcAddress(handle->module, "cnctdrvReinit"))
                       : nullptr;
    if (!reinit) return CNCT_ERR_NO_ENTRY;
    const uint16_t r = reinit(handle->driver_data);
    return r ? r : Pushed(handle);
}

// ---- Dialogs and windows --------------------------------------------------------------------

uint16_t LKAPI cnctShowSetupDialog(CNCT_HANDLE handle, uintptr_t value) {
    if (!handle) return CNCT_ERR_NULL;
    if (!handle->module) return CNCT_ERR_NO_DRIVER;
    return Entry<CNCTDRV_SHOW_SETUP_DIALOG>(handle, CNCTDRV_SHOW_SETUP_DIALOG_SLOT)(handle->driver_data,
                                                                                    value);
}

uint16_t LKAPI cnctShowWindow(CNCT_HANDLE handle, int32_t show_command) {
    if (!handle) return CNCT_ERR_NULL;
    if (!IsClient(handle)) return CNCT_ERR_NOT_CLIENT;
    // Without an instance the slot holds the built-in answer, which is what the caller gets.
    if (!handle->driver_data && !IsDefault(handle, CNCTDRV_SHOW_WINDOW_SLOT)) return CNCT_OK;
    return Entry<CNCTDRV_SHOW_WINDOW>(handle, CNCTDRV_SHOW_WINDOW_SLOT)(handle->driver_data, show_command);
}

uint16_t LKAPI cnctWaitForCallbackDlg(CNCT_HANDLE handle) {
    if (!handle) return CNCT_ERR_NULL;
    if (!IsClient(handle)) return CNCT_OK;
    if (!handle->driver_data) return CNCT_ERR_ARGUMENT;
    return Entry<CNCTDRV_ACTION>(handle, CNCTDRV_WAIT_FOR_CALLBACK_SLOT)(handle->driver_data);
}

uint16_t LKAPI cnctKillCallbackDlg(CNCT_HANDLE handle) {
    if (!handle) return CNCT_ERR_NULL;
    if (!IsClient(handle)) return CNCT_OK;
    if (!handle->driver_data) return CNCT_ERR_ARGUMENT;
    const auto kill = Entry<CNCTDRV_ACTION>(handle, CNCTDRV_KILL_CALLBACK_SLOT);
    return kill ? kill(handle->driver_data) : CNCT_ERR_NO_ENTRY;
}

uint16_t LKAPI cnctProcessCnctDlgMsg(CNCT_HANDLE handle, uint32_t block) {
    if (handle && IsClient(handle) && handle->driver_data &&
        !IsDefault(handle, CNCTDRV_PROCESS_CNCT_DLG_MSG_SLOT))
        return Entry<CNCTDRV_PROCESS_DLG_MSG>(handle, CNCTDRV_PROCESS_CNCT_DLG_MSG_SLOT)(handle->driver_data,
                                                                                         block);
    // Nobody takes the block: it is freed here, or every such message would leave one behind.
    SharedBlock::Adopt(block);
    return CNCT_OK;
}

INT_PTR CALLBACK cnctConnectSpecialDlg(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_INITDIALOG:
            g_connect_choice = reinterpret_cast<int*>(lparam);
            if (g_connect_choice) *g_connect_choice = 0;
            CheckRadioButton(dialog, CNCT_IDC_MODE_CALLBACK, CNCT_IDC_MODE_ANSWER, CNCT_IDC_MODE_NORMAL);
            PostMessageA(HelpFrame(dialog), kHelpFrameMessage, 0, kConnectModeHelp);
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wparam)) {
                case IDOK:
                    if (g_connect_choice) {
                        if (IsDlgButtonChecked(dialog, CNCT_IDC_MODE_NORMAL) == BST_CHECKED)
                            *g_connect_choice = kChoiceNormal;
                        else if (IsDlgButtonChecked(dialog, CNCT_IDC_MODE_ANSWER) == BST_CHECKED)
                            *g_connect_choice = kChoiceAnswer;
                        else if (IsDlgButtonChecked(dialog, CNCT_IDC_MODE_CALLBACK) == BST_CHECKED)
                            *g_connect_choice = kChoiceCallback;
                    }
                    g_connect_choice = nullptr;
                    EndDialog(dialog, 0);
                    return TRUE;
                case IDCANCEL:
                    g_connect_choice = nullptr;
                    EndDialog(dialog, CNCT_ERR_CANCELLED);
                    return TRUE;
                case CNCT_IDC_HELP: {
                    // The system refuses to post a help request (its lParam is a pointer there),
                    // so it is sent; the frame owns the dialog and runs on its thread, where the
                    // number arrives as it is.
                    const HWND frame = HelpFrame(dialog);
                    if (frame && GetWindowThreadProcessId(frame, nullptr) == GetCurrentThreadId())
                        SendMessageA(frame, WM_HELP, 0, kConnectModeHelp);
                    return TRUE;
                }
                default: return FALSE;
            }
        default: return FALSE;
    }
}

}  // extern "C"
