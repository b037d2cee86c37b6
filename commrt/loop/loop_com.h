// What the data loop asks of the session's Com handle.
#pragma once

#include <windows.h>

#include <cstdint>

#ifdef LK_LOOP_HAS_COM
#include "lk_com.h"
#endif

namespace lk {

// The members a Com handle begins with (they belong to the device interface).
struct ComDeviceView {
    void* receive_buffer;
    HANDLE receive_event;
};

inline HANDLE ComReceiveEvent(void* com) {
    return com ? static_cast<ComDeviceView*>(com)->receive_event : nullptr;
}

#ifdef LK_LOOP_HAS_COM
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
#else
inline int ComRefill(void*) {
    return -1;
}
inline void ComCharNow(void*, int) {}
inline void ComChar(void*, int) {}
inline void ComPush(void*) {}
inline void ComClear(void*) {}
inline uint32_t ComQueued(void*) {
    return 0;
}
#endif

}  // namespace lk
