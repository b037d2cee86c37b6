// What the data loop asks of the session's Com handle.
#pragma once

#include <windows.h>

#include <cstdint>

#include "lk_com.h"

namespace lk {

inline HANDLE ComReceiveEvent(void* com) {
    return com ? static_cast<COM_HANDLE>(com)->receive_event : nullptr;
}

inline int ComRefill(void* com) {
    return ComRcvBufrRefill(static_cast<COM_HANDLE>(com), 1);
}
inline void ComCharNow(void* com, int c) {
    ComSendCharNow(static_cast<COM_HANDLE>(com), static_cast<char>(c));
}
inline void ComChar(void* com, int c) {
    ComSendChar(static_cast<COM_HANDLE>(com), static_cast<char>(c));
}
inline void ComPush(void* com) {
    ComSendPush(static_cast<COM_HANDLE>(com));
}
inline void ComClear(void* com) {
    ComSendClear(static_cast<COM_HANDLE>(com));
}
inline uint32_t ComQueued(void* com) {
    return ComQueuedCount(static_cast<COM_HANDLE>(com));
}
// True when one more character would make the send queue wait for a busy device.
inline bool ComWouldWait(void* com) {
    constexpr uint32_t kQueueRoom = 127;  // an open port's queue holds 128
    return com && ComQueued(com) >= kQueueRoom && ComSndBufrBusy(static_cast<COM_HANDLE>(com)) != 0;
}

}  // namespace lk
