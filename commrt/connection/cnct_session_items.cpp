// The connection manager's items in the session file, and the destination history.
#include <windows.h>

#include <cstring>

#include "byte_order.h"
#include "cnct_record.h"

namespace lk {

namespace {

constexpr uint32_t kHistoryKindTexts = 3;
constexpr uint32_t kHistoryEntries = 6;

enum SessionItem : uint16_t {
    kItemRetryAfter = 787,
    kItemCarrierWait = 786,
    kItemAttempts = 785,
    kItemTranslation03 = 796,
    kItemTranslation12 = 797,
    kItemHistory = 816,
    kItemSessionDevice = 832,
    kItemSessionModule = 833,
    kItemSessionFourth = 834,
    kItemSessionThird = 835,
    kItemHostText = 836,
};

// Reads a text item into its field, terminated within the field whatever was stored.
void ReadText(SF_CONTEXT context, uint16_t item, char* field, size_t size) {
    char buffer[CNCT_NAME_SIZE] = {};
    uint32_t length = static_cast<uint32_t>(size);
    if (sfGetItem(context, item, &length, buffer) != SFC_OK) return;
    if (length > size) length = static_cast<uint32_t>(size);
    std::memset(field, 0, size);
    std::memcpy(field, buffer, length);
    field[size - 1] = '\0';
}

template <typename T>
void ReadNumber(SF_CONTEXT context, uint16_t item, T* field) {
    uint8_t buffer[sizeof(T)] = {};
    uint32_t length = sizeof buffer;
    if (sfGetItem(context, item, &length, buffer) != SFC_OK || length != sizeof buffer) return;
    if constexpr (sizeof(T) == 2)
        *field = ReadLe16(buffer);
    else
        *field = ReadLe32(buffer);
}

bool WriteText(SF_CONTEXT context, uint16_t item, const char* field, size_t size) {
    const size_t length = strnlen(field, size - 1);
    return sfPutItem(context, item, static_cast<uint32_t>(length + 1), field) == SFC_OK;
}

bool WriteU16(SF_CONTEXT context, uint16_t item, uint16_t value) {
    uint8_t buffer[2];
    WriteLe16(buffer, value);
    return sfPutItem(context, item, sizeof buffer, buffer) == SFC_OK;
}

bool WriteU32(SF_CONTEXT context, uint16_t item, uint32_t value) {
    uint8_t buffer[4];
    WriteLe32(buffer, value);
    return sfPutItem(context, item, sizeof buffer, buffer) == SFC_OK;
}

SF_CONTEXT Context(const CNCT_RECORD* h) {
    return h->session ? h->session->settings : nullptr;
}

}  // namespace

}  // namespace lk

using namespace lk;

extern "C" {

uint16_t LKAPI cnctReadSystemFile(CNCT_HANDLE handle) {
    if (!handle) return CNCT_ERR_NULL;
    SF_CONTEXT context = Context(handle);
    if (!context) return CNCT_OK;
    ReadText(context, kItemSessionDevice, handle->so_device, sizeof handle->so_device);
    ReadText(context, kItemSessionModule, handle->so_module, sizeof handle->so_module);
    ReadText(context, kItemSessionThird, handle->so_third, sizeof handle->so_third);
    ReadText(context, kItemSessionFourth, handle->so_fourth, sizeof handle->so_fourth);
    ReadText(context, kItemHostText, handle->host_text, sizeof handle->host_text);
    ReadNumber(context, kItemTranslation12, &handle->translation_12);
    ReadNumber(context, kItemTranslation03, &handle->translation_03);
    ReadNumber(context, kItemCarrierWait, &handle->carrier_wait);
    ReadNumber(context, kItemAttempts, &handle->attempts);
    ReadNumber(context, kItemRetryAfter, &handle->retry_after);
    handle->translation_12 &= 0x6;
    handle->translation_03 &= 0x9;

    // A module or device that cannot be had does not stop the session from opening.
    if (BindDriver(handle, handle->so_module) == CNCT_OK) cnctSetDevice(handle, handle->so_device);

    if (handle->history) fhDestroyHandle(handle->history);
    handle->history = nullptr;
    if (!fhCreateHandle(context, kItemHistory, kHistoryEntries, kHistoryKindTexts, &handle->history)) {
        handle->history = nullptr;
        return CNCT_ERR_MEMORY;
    }
    // What was just read counts as saved. The driver's own state is left alone: it may have
    // corrected its values while it read them, and those corrections are to be saved.
    handle->changed = 0;
    fhSetHandleChanged(handle->history, 0);
    return CNCT_OK;
}

uint16_t LKAPI cnctUpdateSystemFile(CNCT_HANDLE handle) {
    if (!handle) return CNCT_ERR_NULL;
    bool complete =
        Entry<CNCTDRV_ACTION>(handle, CNCTDRV_WRITE_SYS_FILE_SLOT)(handle->driver_data) == CNCT_OK;
    SF_CONTEXT context = Context(handle);
    if (!context) return complete ? CNCT_OK : CNCT_ERR_SAVE;
    if (handle->history && fhHasHandleChanged(handle->history) &&
        !fhSaveHandle(context, kItemHistory, handle->history))
        return CNCT_ERR_SAVE;
    complete &= WriteText(context, kItemHostText, handle->host_text, sizeof handle->host_text);
    const uint32_t changed = handle->changed;
    if (changed & kChangedSessionDevice) {
        complete &= WriteText(context, kItemSessionDevice, handle->so_device, sizeof handle->so_device);
        complete &= WriteText(context, kItemSessionModule, handle->so_module, sizeof handle->so_module);
        complete &= WriteText(context, kItemSessionThird, handle->so_third, sizeof handle->so_third);
        complete &= WriteText(context, kItemSessionFourth, handle->so_fourth, sizeof handle->so_fourth);
    }
    if (changed & kChangedTranslation12)
        complete &= WriteU32(context, kItemTranslation12, handle->translation_12);
    if (changed & kChangedTranslation03)
        complete &= WriteU32(context, kItemTranslation03, handle->translation_03);
    if (changed & kChangedCarrierWait) complete &= WriteU16(context, kItemCarrierWait, handle->carrier_wait);
    if (changed & kChangedAttempts) complete &= WriteU16(context, kItemAttempts, handle->attempts);
    if (changed & kChangedRetryAfter) complete &= WriteU16(context, kItemRetryAfter, handle->retry_after);
    return complete ? CNCT_OK : CNCT_ERR_SAVE;
}

uint16_t LKAPI cnctWriteSystemFile(CNCT_HANDLE handle) {
    if (!handle) return CNCT_ERR_NULL;
    handle->changed |= kChangedAll;
    if (handle->history) fhSetHandleChanged(handle->history, 1);
    Entry<CNCTDRV_ACTION>(handle, CNCTDRV_UPDATE_SYS_FILE_SLOT)(handle->driver_data);
    return cnctUpdateSystemFile(handle);
}

uint16_t LKAPI cnctCheckSystemFile(CNCT_HANDLE handle) {
    if (!handle) return 0;
    const uint16_t driver = Entry<CNCTDRV_ACTION>(handle, CNCTDRV_CHECK_SYS_FILE_SLOT)(handle->driver_data);
    return static_cast<uint16_t>(driver | ((handle->changed & kChangedSaved) ? 1 : 0));
}

uint16_t LKAPI cnctClearSystemFile(CNCT_HANDLE handle) {
    if (!handle) return CNCT_ERR_NULL;
    handle->changed &= ~static_cast<uint32_t>(kChangedAll);
    Entry<CNCTDRV_ACTION>(handle, CNCTDRV_CLEAR_SYS_FILE_SLOT)(handle->driver_data);
    if (handle->history) fhSetHandleChanged(handle->history, 0);
    return CNCT_OK;
}

}  // extern "C"
