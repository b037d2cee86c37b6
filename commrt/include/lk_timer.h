// Software timers multiplexed on one window timer of the session window.
#pragma once

#include "lk_api.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TIMER_MUX_TAG* TIMER_MUX;
typedef struct TIMER_HANDLE_TAG* TIMER_HANDLE;
typedef void(LKAPI* TIMER_CALLBACK)(uintptr_t user, uint32_t elapsed_ms);

enum {
    TIMER_OK = 0,
    TIMER_ERR_ARGUMENT = 1,
    TIMER_ERR_MEMORY = 2,
    TIMER_ERR_WINDOW_TIMER = 3,
};

uint16_t LKAPI TimerMuxCreate(void* window, uint32_t timer_id, TIMER_MUX* out);
uint16_t LKAPI TimerMuxDestroy(TIMER_MUX* mux);
uint16_t LKAPI TimerCreate(TIMER_MUX mux, TIMER_HANDLE* out, uint32_t period_ms, TIMER_CALLBACK callback,
                           uintptr_t user);
uint16_t LKAPI TimerDestroy(TIMER_HANDLE* timer);
TIMER_MUX LKAPI TimerMuxProc(TIMER_MUX mux);

#ifdef __cplusplus
}

namespace lk {

// The tick source and the window timer, so that the multiplexer can run on a test clock.
class TimerPlatform {
public:
    virtual ~TimerPlatform() = default;
    virtual uint32_t Now() = 0;
    virtual bool SetWindowTimer(void* window, uint32_t id, uint16_t interval_ms) = 0;
    virtual void KillWindowTimer(void* window, uint32_t id) = 0;
};

void SetTimerPlatform(TimerPlatform* platform);

// The interval the window timer was last armed with, 0 when it is not armed.
uint16_t TimerMuxInterval(TIMER_MUX mux);

}  // namespace lk
#endif
