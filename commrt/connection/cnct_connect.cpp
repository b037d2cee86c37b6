// Connect and disconnect, the port held by another session or the fax manager, the status and
// the times of a connection, and the once-a-second status-line timer.
#include <windows.h>

#include <cstring>
#include <ctime>

#include "cnct_port.h"
#include "cnct_record.h"
#include "driver_names.h"
#include "lk_cnct_requests.h"

namespace lk {

namespace {

constexpr uint32_t kStatusPeriodMs = 1000;
constexpr uint32_t kNoDestinationQuery =
    CNCT_CONNECT_ANSWER | CNCT_CONNECT_WAIT_CALL | CNCT_CONNECT_NO_DESTINATION;
constexpr size_t kConnectFlagsAt = 80;
constexpr size_t kConnectDestinationAt = 84;
constexpr size_t kConnectDestinationRoom = SERVER_BLOCK_SIZE - SERVER_REQUEST_DATA - kConnectDestinationAt;
constexpr size_t kStatusReplyAt = SERVER_REQUEST_DATA;
constexpr int32_t kDaySeconds = 86400;
constexpr size_t kPortNameSize = 80;

void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

int32_t Now() {
    return static_cast<int32_t>(std::time(nullptr));
}

bool IsSessionConnection(const SESSION_RECORD* other, const SESSION_RECORD* self) {
    return other && other != self && other->cnct_handle;
}

// Another session of the program on the same port whose connection has the status wanted.
SESSION_RECORD* FindSessionOnPort(CNCT_RECORD* h, uint16_t wanted) {
    if (!h->sessions || !h->session) return nullptr;
    char own_port[kPortNameSize] = {};
    if (!PortName(h->session, own_port, sizeof own_port)) return nullptr;
    SESSION_RECORD* found = nullptr;
    uint16_t count = 0;
    ListGetListCount(h->sessions, &count);
    for (uint16_t i = 0; i < count && !found; ++i) {
        SESSION_RECORD* other = nullptr;
        void* buffer = &other;
        uint16_t length = sizeof other;
        if (ListGetItem(h->sessions, i == 0 ? LIST_FIRST : LIST_NEXT, &buffer, &length) != LIST_OK) break;
        if (!IsSessionConnection(other, h->session)) continue;
        char port[kPortNameSize] = {};
        if (!PortName(other, port, sizeof port) || std::strcmp(port, own_port) != 0) continue;
        uint16_t status = CNCT_STATUS_IDLE;
        if (cnctQueryStatus(static_cast<CNCT_HANDLE>(other->cnct_handle), &status) != CNCT_OK) continue;
        if (status == wanted) found = other;
    }
    return found;
}

uint16_t SendConnect(CNCT_RECORD* h, uint32_t flags, const char* destination, bool* sent) {
    uint8_t data[SERVER_BLOCK_SIZE - SERVER_REQUEST_DATA] = {};
    CopyText(reinterpret_cast<char*>(data), CNCT_NAME_SIZE, h->system_name);
    PutU32(data + kConnectFlagsAt, flags);
    CopyText(reinterpret_cast<char*>(data + kConnectDestinationAt), kConnectDestinationRoom, destination);
    return SendRequest(h, kCnctOpConnect, data, sizeof data, nullptr, 0, 0, sent);
}

// One connect request through the server copy, with the port-held handling. A request that is
// retried after a bump or after the fax manager let go goes through here once more, but never
// bumps or asks the fax manager again.
uint16_t ConnectThroughServer(CNCT_RECORD* h, uint32_t flags, const char* destination, bool may_retry) {
    uint16_t status = CNCT_STATUS_IDLE;
    cnctQueryStatus(h, &status);
    if (status == CNCT_STATUS_DIALING || status == CNCT_STATUS_DISCONNECTING) return CNCT_ERR_CONNECT;

    char text[CNCT_NAME_SIZE] = {};
    if (!(flags & kNoDestinationQuery)) {
        const uint16_t query = cnctQueryDestination(h, text, sizeof text);
        if (query != CNCT_OK && query != CNCT_NO_DESTINATION) return query;
        if (query != CNCT_NO_DESTINATION && !(flags & CNCT_CONNECT_NO_DIAL) && !text[0] &&
            !(destination && destination[0])) {
            if (!h->driver_data) return CNCT_ERR_ARGUMENT;
            if (Entry<CNCTDRV_ACTION>(h, CNCTDRV_DESTINATION_DLG_SLOT)(h->driver_data))
                return CNCT_ERR_CANCELLED;
        }
    }
    if (h->translation_03 & 0x1) flags |= CNCT_CONNECT_TRANSLATE_0;
    if (h->translation_03 & 0x8) flags |= CNCT_CONNECT_TRANSLATE_3;
    if (h->translation_12 & 0x4) flags |= CNCT_CONNECT_TRANSLATE_2;
    if (h->translation_12 & 0x2) flags |= CNCT_CONNECT_TRANSLATE_1;

    if (!PortPreconnect(h->session)) return CNCT_ERR_CONNECT;
    bool sent = false;
    uint16_t result = SendConnect(h, flags, destination, &sent);
    // A request that never left (no request block) started nothing: no notice, no status line.
    if (!sent) return result;
    if (result != CNCT_ERR_INIT) {
        NotifyClient(h->session, NC_CONNECT_STARTED, 0);
        CreateStatusTimer(h);
        return result;
    }
    if (!may_retry) return result;

    // The port is held: a session of ours that waits for calls gives it up, else the fax
    // manager is asked once.
    if (cnctBumpWaitingSession(h) == CNCT_OK) {
        result = ConnectThroughServer(h, flags, destination, false);
        if (result == CNCT_OK) return result;
    }
    char port[kPortNameSize] = {};
    PortName(h->session, port, sizeof port);
    if (!FaxManagerReleasesPort(h->session)) {
        const uint32_t text_id = FaxManagerBusy(h) ? kStrFaxManagerBusy : kStrPortUnavailable;
        utilReportError(h->session, kStyleStop, text_id, port);
        return CNCT_ERR_CONNECT;
    }
    return ConnectThroughServer(h, flags, destination, false);
}

}  // namespace

void DestroyStatusTimer(CNCT_RECORD* h) {
    if (h->status_timer) TimerDestroy(&h->status_timer);
    h->status_timer = nullptr;
}

void CreateStatusTimer(CNCT_RECORD* h) {
    if (h->status_timer || !h->session || !h->session->timer_mux) return;
    TIMER_CALLBACK callback = h->status_callback ? h->status_callback : cnctUpdateStatusLn;
    if (TimerCreate(h->session->timer_mux, &h->status_timer, kStatusPeriodMs, callback,
                    reinterpret_cast<uintptr_t>(h)) != TIMER_OK)
        h->status_timer = nullptr;
}

}  // namespace lk

using namespace lk;

extern "C" {

uint16_t LKAPI cnctConnect(CNCT_HANDLE handle) {
    return cnctConnectSpecial(handle, 0, nullptr);
}

uint16_t LKAPI cnctConnectSpecial(CNCT_HANDLE handle, uint32_t flags, const char* destination) {
    if (!handle) return CNCT_ERR_NULL;
    if (destination && std::strlen(destination) > CNCT_DESTINATION_SIZE - 1) return CNCT_ERR_TOO_LONG;
    if (!IsClient(handle))
        return Entry<CNCTDRV_CONNECT_SPECIAL>(handle, CNCTDRV_CONNECT_SPECIAL_SLOT)(handle->driver_data,
                                                                                    flags, destination);
    if (!handle->launched) return CNCT_ERR_CONNECT;
    return ConnectThroughServer(handle, flags, destination, true);
}

uint16_t LKAPI cnctDisconnect(CNCT_HANDLE handle, uint32_t flags) {
    if (!handle) return CNCT_ERR_NULL;
    if (!IsClient(handle))
        return Entry<CNCTDRV_SET_U32>(handle, CNCTDRV_DISCONNECT_SLOT)(handle->driver_data, flags);
    if (!handle->launched) return CNCT_ERR_CONNECT;
    uint8_t data[4];
    PutU32(data, flags);
    return SendRequest(handle, kCnctOpDisconnect, data, sizeof data);
}

uint16_t LKAPI cnctQueryStatus(CNCT_HANDLE handle, uint16_t* status) {
    if (!handle || !status) return CNCT_ERR_NULL;
    *status = CNCT_STATUS_IDLE;
    if (!IsClient(handle) || !handle->session) {
        *status = CNCT_STATUS_DIALING;
        if (handle->driver_data && handle->slots[CNCTDRV_QUERY_STATUS_SLOT])
            return Entry<CNCTDRV_QUERY_U16>(handle, CNCTDRV_QUERY_STATUS_SLOT)(handle->driver_data, status);
        *status = CNCT_STATUS_IDLE;
        return CNCT_OK;
    }
    if (!handle->launched) return CNCT_OK;
    uint8_t reply[2] = {};
    const uint16_t r =
        SendRequest(handle, kCnctOpQueryStatus, nullptr, 0, reply, kStatusReplyAt, sizeof reply);
    if (r == CNCT_OK) *status = static_cast<uint16_t>(reply[0] | reply[1] << 8);
    return r;
}

uint16_t LKAPI cnctSetStatus(CNCT_HANDLE handle, uint16_t status) {
    if (!handle) return CNCT_ERR_NULL;
    if (!IsClient(handle))
        return Entry<CNCTDRV_SET_U16>(handle, CNCTDRV_SET_STATUS_SLOT)(handle->driver_data, status);
    const uint8_t data[2] = {static_cast<uint8_t>(status), static_cast<uint8_t>(status >> 8)};
    return SendRequest(handle, kCnctOpSetStatus, data, sizeof data);
}

uint16_t LKAPI cnctComEvent(CNCT_HANDLE handle) {
    if (!handle) return CNCT_ERR_NULL;
    if (IsClient(handle) && handle->launched) return SendRequest(handle, kCnctOpComEvent, nullptr, 0);
    return Entry<CNCTDRV_ACTION>(handle, CNCTDRV_COM_EVENT_SLOT)(handle->driver_data);
}

uint16_t LKAPI cnctDialNow(CNCT_HANDLE handle) {
    if (!handle) return CNCT_ERR_NULL;
    if (IsClient(handle)) return SendRequest(handle, kCnctOpDialNow, nullptr, 0);
    return Entry<CNCTDRV_ACTION>(handle, CNCTDRV_DIAL_NOW_SLOT)(handle->driver_data);
}

uint16_t LKAPI cnctDoContinue(CNCT_HANDLE handle) {
    if (!handle) return CNCT_ERR_NULL;
    if (IsClient(handle)) return SendRequest(handle, kCnctOpDoContinue, nullptr, 0);
    // A driver whose initialisation failed has no instance to continue with: it answers as if it
    // lacked the entry point, like every other entry point after such a binding.
    const auto proceed =
        handle->module && handle->driver_data
            ? reinterpret_cast<CNCTDRV_ACTION>(GetProcAddress(handle->module, "cnctdrvDoContinue"))
            : nullptr;
    return proceed ? proceed(handle->driver_data) : CNCT_ERR_NO_ENTRY;
}

uint16_t LKAPI cnctSetStartTime(CNCT_HANDLE handle) {
    if (!handle) return CNCT_ERR_NULL;
    if (IsClient(handle)) return SendRequest(handle, kCnctOpSetStartTime, nullptr, 0);
    handle->start_time = Now();
    handle->end_time = 0;
    return CNCT_OK;
}

uint16_t LKAPI cnctSetEndTime(CNCT_HANDLE handle) {
    if (!handle) return CNCT_ERR_NULL;
    handle->end_time = Now();
    return CNCT_OK;
}

uint16_t LKAPI cnctQueryStartTime(CNCT_HANDLE handle, time_t* time) {
    if (!handle || !time) return CNCT_ERR_NULL;
    if (LaunchedAndSynced(handle) &&
        ReadServerField(handle, kFieldStartTime, sizeof handle->start_time, &handle->start_time) != CNCT_OK)
        return CNCT_ERR_ARGUMENT;
    *time = handle->start_time;
    return CNCT_OK;
}

uint16_t LKAPI cnctQueryEndTime(CNCT_HANDLE handle, time_t* time) {
    if (!handle || !time) return CNCT_ERR_NULL;
    if (LaunchedAndSynced(handle) &&
        ReadServerField(handle, kFieldEndTime, sizeof handle->end_time, &handle->end_time) != CNCT_OK)
        return CNCT_ERR_ARGUMENT;
    *time = handle->end_time;
    return CNCT_OK;
}

uint16_t LKAPI cnctQueryTime(CNCT_HANDLE handle, uint32_t* seconds) {
    if (!seconds) return CNCT_OK;
    *seconds = 0;
    if (!handle) return CNCT_OK;
    uint16_t status = CNCT_STATUS_IDLE;
    cnctQueryStatus(handle, &status);
    if (status != CNCT_STATUS_CONNECTED) return CNCT_OK;
    time_t start = 0;
    cnctQueryStartTime(handle, &start);
    const int64_t elapsed = static_cast<int64_t>(Now()) - static_cast<int64_t>(start);
    if (elapsed < 0 || elapsed >= kDaySeconds) {
        cnctSetStartTime(handle);
        return CNCT_OK;
    }
    *seconds = static_cast<uint32_t>(elapsed);
    return CNCT_OK;
}

uint16_t LKAPI cnctCloseSession(CNCT_HANDLE handle) {
    if (!handle) return CNCT_ERR_NULL;
    DestroyStatusTimer(handle);
    NotifyClient(handle->session, NC_SESSION_CLOSED, 0);
    return CNCT_OK;
}

uint16_t LKAPI cnctSetSessionList(CNCT_HANDLE handle, LIST_HANDLE sessions) {
    if (!handle) return CNCT_ERR_NULL;
    handle->sessions = sessions;
    return CNCT_OK;
}

uint16_t LKAPI cnctBumpWaitingSession(CNCT_HANDLE handle) {
    if (!handle) return CNCT_ERR_NULL;
    if (!IsClient(handle)) return CNCT_ERR_NOT_CLIENT;
    SESSION_RECORD* waiting = FindSessionOnPort(handle, CNCT_STATUS_ANSWER_WAIT);
    if (!waiting) return CNCT_ERR_CONNECT;
    handle->bumped = 1;
    cnctDisconnect(static_cast<CNCT_HANDLE>(waiting->cnct_handle), CNCT_DISCONNECT_PORT_TAKEN);
    return CNCT_OK;
}

uint16_t LKAPI cnctSwapOnDisconnect(CNCT_HANDLE handle) {
    if (!handle) return CNCT_ERR_NULL;
    if (!IsClient(handle)) return CNCT_ERR_NOT_CLIENT;
    if (!handle->bumped) return CNCT_OK;
    SESSION_RECORD* suspended = FindSessionOnPort(handle, CNCT_STATUS_ANSWER_SUSPENDED);
    if (!suspended) return CNCT_ERR_CONNECT;
    handle->bumped = 0;
    cnctConnectSpecial(static_cast<CNCT_HANDLE>(suspended->cnct_handle), CNCT_CONNECT_ANSWER, nullptr);
    return CNCT_OK;
}

void LKAPI cnctUpdateStatusLn(uintptr_t handle, uint32_t) {
    const auto* h = reinterpret_cast<const CNCT_RECORD*>(handle);
    if (h && h->session && h->session->status_window)
        PostMessageA(h->session->status_window, CNCT_STATUS_LINE_MESSAGE, 0, 0);
}

}  // extern "C"
