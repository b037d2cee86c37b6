// The send queue of the Com handle, direct block sends, and the receive calls.
#include <windows.h>

#include <cstring>

#include "com_internal.h"

namespace lk {

namespace {

uint16_t LKAPI BuiltInSendStatus(uint16_t, uint16_t, uint32_t) {
    return 0;
}

enum class PushMode { Queueing, Pushing };

bool Busy(ComHandle* com) {
    return com->entries.snd_is_busy(com->data) != 0;
}

// Acts on the callback's answer to a hold; false when the push must fail.
bool ActOnAnswer(ComHandle* com, uint16_t answer, uint16_t holds) {
    switch (answer) {
        case kSendAnswerFail: return false;
        case kSendAnswerClearAndFail: ComSendClear(com); return false;
        case kSendAnswerByFlags:
            if (holds & kComHoldXoff) {
                ComSendXon(com);
            } else if (holds & kComHoldLines) {
            } else if (holds & kComHoldDiscard) {
                ComSendClear(com);
                return false;
            }
            return true;
        default: return true;
    }
}

uint16_t Push(ComHandle* com, PushMode mode) {
    if (Busy(com)) {
        uint16_t holds = 0;
        uint32_t value = 0;
        com->entries.snd_query(com->data, &holds, &value);
        if (holds) {
            const uint16_t event = mode == PushMode::Queueing ? kSendStatusCharWaits : kSendStatusPushHeld;
            const uint16_t answer = com->send_status(event, holds, value);
            com->busy_reported = true;
            if (!ActOnAnswer(com, answer, holds)) return kComPushFailed;
        } else if (com->busy_reported) {
            com->send_status(kSendStatusPushHeld, 0, 0);
            com->busy_reported = false;
        }
        return 0;
    }
    if (com->count) {
        const uint16_t r = ComSndBufrSend(com, com->send_current, com->count, 1);
        if (r == kComBusy) return 0;  // still queued; the next push tries again
        // Before the first activation there is only the inline buffer, so the queue stays on it.
        if (com->send_a && com->send_b && com->send_current != com->send_inline)
            com->send_current = com->send_current == com->send_a ? com->send_b : com->send_a;
        com->send_write = com->send_current;
        com->count = 0;
        if (r != 0) return kComPushFailed;
    }
    if (com->busy_reported) {
        com->send_status(kSendStatusPushHeld, 0, 0);
        com->busy_reported = false;
    }
    return 0;
}

uint16_t QueueChar(ComHandle* com, char c) {
    constexpr uint16_t kWaitUnits = 2;
    while (com->count >= com->capacity) {
        if (Push(com, PushMode::Queueing) != 0) return 0;
        if (com->count >= com->capacity) ComSndBufrWait(com, kWaitUnits);
    }
    *com->send_write++ = c;
    ++com->count;
    return 1;
}

}  // namespace

uint16_t ComQueuedCount(COM_HANDLE handle) {
    return handle ? Com(handle)->count : 0;
}

}  // namespace lk

using namespace lk;

extern "C" {

uint16_t LKAPI ComSendSetStatusFunction(COM_HANDLE handle, COM_SEND_STATUS_FN callback,
                                        COM_SEND_STATUS_FN* previous) {
    if (!handle) return kComNullArgument;
    ComHandle* com = Com(handle);
    if (!callback) callback = BuiltInSendStatus;
    COM_SEND_STATUS_FN old = com->send_status;
    if (previous) *previous = old;
    if (callback != old) {
        uint16_t holds = 0;
        uint32_t value = 0;
        com->entries.snd_query(com->data, &holds, &value);
        if (old) old(kSendStatusReplaced, holds, value);
        com->send_status = callback;
        callback(kSendStatusInstalled, holds, value);
    }
    return 0;
}

uint16_t LKAPI ComSendChar(COM_HANDLE handle, char c) {
    if (!handle) return 0;
    return QueueChar(Com(handle), c);
}

uint16_t LKAPI ComSendCharNow(COM_HANDLE handle, char c) {
    constexpr uint16_t kWaitUnits = 2;
    if (!handle) return 0;
    ComHandle* com = Com(handle);
    if (!QueueChar(com, c)) return 0;
    while (com->count) {
        if (Push(com, PushMode::Queueing) != 0) return 0;
        if (com->count) ComSndBufrWait(com, kWaitUnits);
    }
    return 1;
}

uint16_t LKAPI ComSendPush(COM_HANDLE handle) {
    if (!handle) return kComNullArgument;
    return Push(Com(handle), PushMode::Pushing);
}

uint16_t LKAPI ComSendWait(COM_HANDLE handle) {
    constexpr uint16_t kWaitUnits = 2;
    if (!handle) return kComNullArgument;
    ComHandle* com = Com(handle);
    for (;;) {
        if (com->count == 0 && ComSndBufrWait(com, kWaitUnits) == 0) return 0;
        if (Push(com, PushMode::Pushing) != 0) return kComPushFailed;
    }
}

uint16_t LKAPI ComSendClear(COM_HANDLE handle) {
    if (!handle) return kComNullArgument;
    ComHandle* com = Com(handle);
    com->entries.snd_clear(com->data);
    com->send_write = com->send_current;
    com->count = 0;
    return 0;
}

uint16_t LKAPI ComSendXon(COM_HANDLE handle) {
    if (!handle) return kComNullArgument;
    ComHandle* com = Com(handle);
    return static_cast<uint16_t>(com->entries.send_xon(com->data));
}

uint16_t LKAPI ComSndBufrSend(COM_HANDLE handle, const char* bytes, uint16_t count, uint16_t wait_units) {
    if (!handle) return kComNullArgument;
    if (count == 0) return 0;
    ComHandle* com = Com(handle);
    if (com->entries.snd_is_busy(com->data) != kComBusy ||
        (wait_units > 0 && ComSndBufrWait(com, wait_units) == 0))
        return static_cast<uint16_t>(com->entries.snd_send(com->data, bytes, count));
    return kComBusy;
}

uint16_t LKAPI ComSndBufrBusy(COM_HANDLE handle) {
    if (!handle) return kComNullArgument;
    ComHandle* com = Com(handle);
    return static_cast<uint16_t>(com->entries.snd_is_busy(com->data));
}

uint16_t LKAPI ComSndBufrWait(COM_HANDLE handle, uint16_t wait_units) {
    constexpr DWORD kUnitMs = 100;
    if (!handle) return kComNullArgument;
    ComHandle* com = Com(handle);
    const uint16_t busy = static_cast<uint16_t>(com->entries.snd_is_busy(com->data));
    if (busy == 0 || wait_units == 0) return busy;
    const DWORD start = GetTickCount();
    while ((GetTickCount() - start) / kUnitMs < wait_units) {
        ComIdle(com);
        if (com->entries.snd_is_busy(com->data) == 0) return 0;
    }
    return busy;
}

uint16_t LKAPI ComSndBufrClear(COM_HANDLE handle) {
    if (!handle) return kComNullArgument;
    ComHandle* com = Com(handle);
    return static_cast<uint16_t>(com->entries.snd_clear(com->data));
}

uint16_t LKAPI ComSndBufrQuery(COM_HANDLE handle, uint16_t* holds, uint32_t* value) {
    if (!handle) return kComNullArgument;
    ComHandle* com = Com(handle);
    uint16_t h = 0;
    uint32_t v = 0;
    const short r = com->entries.snd_query(com->data, &h, &v);
    if (holds) *holds = h;
    if (value) *value = v;
    return static_cast<uint16_t>(r);
}

int16_t LKAPI ComRcvBufrRefill(COM_HANDLE handle, int16_t n) {
    if (!handle) return -1;
    ComHandle* com = Com(handle);
    return com->entries.rcv_refill(com->data, n);
}

uint16_t LKAPI ComRcvBufrClear(COM_HANDLE handle) {
    if (!handle) return kComNullArgument;
    ComHandle* com = Com(handle);
    return static_cast<uint16_t>(com->entries.rcv_clear(com->data));
}

uint16_t LKAPI ComRcvBufrPutback(COM_HANDLE handle, char c) {
    if (!handle || !handle->receive_buffer) return 0;
    if (handle->receive_buffer->putBack(c) != 0) return 0;
    return ComNotify(handle, COMN_DATA, 0, 0);
}

uint16_t LKAPI ComRcvBufrPutbackEx(COM_HANDLE handle, const char* bytes, uint16_t count) {
    if (!handle || !handle->receive_buffer || !bytes) return 0;
    if (handle->receive_buffer->putBack(const_cast<char*>(bytes), count) != 0) return 0;
    return ComNotify(handle, COMN_DATA, 0, 0);
}

}  // extern "C"
