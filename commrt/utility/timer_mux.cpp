// Timers kept sorted by due tick, with one window timer armed for the earliest of them. Ticks
// wrap every 49.7 days, so they are compared by their signed 32-bit difference.
#include "lk_timer.h"

#include <mutex>
#include <new>
#include <unordered_set>

namespace {

constexpr uint16_t kIdleInterval = 65000;

lk::TimerPlatform* g_platform = nullptr;

bool Before(uint32_t a, uint32_t b) {
    return static_cast<int32_t>(a - b) < 0;
}

}  // namespace

struct TIMER_HANDLE_TAG {
    TIMER_HANDLE next = nullptr;
    TIMER_MUX mux = nullptr;
    uint32_t period = 1;
    uint32_t last = 0;
    uint32_t due = 0;
    uintptr_t user = 0;
    TIMER_CALLBACK callback = nullptr;
};

struct TIMER_MUX_TAG {
    void* window = nullptr;
    uint32_t id = 0;
    uint16_t armed = 0;
    uint16_t interval = 0;
    TIMER_HANDLE first = nullptr;
    TIMER_HANDLE running = nullptr;
    bool busy = false;
    bool destroyed = false;  // destroyed from inside a callback: freed once the callback returns
};

namespace {

std::mutex g_live_lock;
std::unordered_set<TIMER_HANDLE>& LiveTimers() {
    static auto* set = new std::unordered_set<TIMER_HANDLE>;
    return *set;
}

bool Live(TIMER_HANDLE t) {
    std::lock_guard lock(g_live_lock);
    return LiveTimers().count(t) != 0;
}

void SetLive(TIMER_HANDLE t, bool live) {
    std::lock_guard lock(g_live_lock);
    if (live)
        LiveTimers().insert(t);
    else
        LiveTimers().erase(t);
}

void TimerInsertSorted(TIMER_MUX mux, TIMER_HANDLE t) {
    if (!mux->first || Before(t->due, mux->first->due)) {
        t->next = mux->first;
        mux->first = t;
        return;
    }
    TIMER_HANDLE at = mux->first;
    while (at->next && Before(at->next->due, t->due)) at = at->next;
    t->next = at->next;
    at->next = t;
}

bool Unlink(TIMER_MUX mux, TIMER_HANDLE t) {
    for (TIMER_HANDLE* at = &mux->first; *at; at = &(*at)->next) {
        if (*at == t) {
            *at = t->next;
            t->next = nullptr;
            return true;
        }
    }
    return false;
}

uint16_t TimerMuxRearm(TIMER_MUX mux) {
    uint16_t interval = kIdleInterval;
    if (mux->first) {
        const int32_t wait = static_cast<int32_t>(mux->first->due - g_platform->Now());
        interval = wait > 0 ? static_cast<uint16_t>(wait > 0xFFFF ? 0xFFFF : wait) : 1;
    }
    if (mux->armed && mux->interval == interval) return TIMER_OK;
    if (mux->armed) g_platform->KillWindowTimer(mux->window, mux->id);
    mux->armed = g_platform->SetWindowTimer(mux->window, mux->id, interval) ? 1 : 0;
    mux->interval = mux->armed ? interval : 0;
    return mux->armed ? TIMER_OK : TIMER_ERR_WINDOW_TIMER;
}

}  // namespace

namespace lk {

void SetTimerPlatform(TimerPlatform* platform) {
    g_platform = platform;
}

uint16_t TimerMuxInterval(TIMER_MUX mux) {
    return mux && mux->armed ? mux->interval : 0;
}

}  // namespace lk

extern "C" {

uint16_t LKAPI TimerMuxCreate(void* window, uint32_t timer_id, TIMER_MUX* out) {
    if (!window || !out) return TIMER_ERR_ARGUMENT;
    *out = nullptr;
    auto* mux = new (std::nothrow) TIMER_MUX_TAG;
    if (!mux) return TIMER_ERR_MEMORY;
    mux->window = window;
    mux->id = timer_id;
    if (!g_platform || TimerMuxRearm(mux) != TIMER_OK) {
        delete mux;
        return TIMER_ERR_WINDOW_TIMER;
    }
    *out = mux;
    return TIMER_OK;
}

uint16_t LKAPI TimerMuxDestroy(TIMER_MUX* pmux) {
    if (!pmux || !*pmux) return TIMER_OK;
    TIMER_MUX mux = *pmux;
    while (mux->first) {
        TIMER_HANDLE t = mux->first;
        mux->first = t->next;
        SetLive(t, false);
        delete t;
    }
    if (mux->running) {
        SetLive(mux->running, false);
        delete mux->running;
        mux->running = nullptr;
    }
    if (mux->armed) g_platform->KillWindowTimer(mux->window, mux->id);
    mux->armed = 0;
    *pmux = nullptr;
    // A callback that destroys its own multiplexer returns into TimerMuxProc, which still uses it.
    if (mux->busy)
        mux->destroyed = true;
    else
        delete mux;
    return TIMER_OK;
}

uint16_t LKAPI TimerCreate(TIMER_MUX mux, TIMER_HANDLE* out, uint32_t period_ms, TIMER_CALLBACK callback,
                           uintptr_t user) {
    if (out) *out = nullptr;
    if (!mux || !callback) return TIMER_ERR_ARGUMENT;
    auto* t = new (std::nothrow) TIMER_HANDLE_TAG;
    if (!t) return TIMER_ERR_MEMORY;
    t->mux = mux;
    t->period = period_ms ? period_ms : 1;
    t->last = g_platform->Now();
    t->due = t->last + t->period;
    t->user = user;
    t->callback = callback;
    TimerInsertSorted(mux, t);
    SetLive(t, true);
    if (TimerMuxRearm(mux) != TIMER_OK) {
        Unlink(mux, t);
        SetLive(t, false);
        delete t;
        return TIMER_ERR_WINDOW_TIMER;
    }
    if (out) *out = t;
    return TIMER_OK;
}

uint16_t LKAPI TimerDestroy(TIMER_HANDLE* pt) {
    if (!pt || !*pt) return TIMER_OK;
    TIMER_HANDLE t = *pt;
    if (!Live(t)) return TIMER_ERR_ARGUMENT;
    TIMER_MUX mux = t->mux;
    if (mux->running == t) {
        mux->running = nullptr;
    } else if (!Unlink(mux, t)) {
        return TIMER_ERR_ARGUMENT;
    }
    SetLive(t, false);
    delete t;
    *pt = nullptr;
    return TIMER_OK;
}

TIMER_MUX LKAPI TimerMuxProc(TIMER_MUX mux) {
    if (!mux || mux->busy) return mux;
    mux->busy = true;
    uint32_t now = g_platform->Now();
    while (mux->first && Before(mux->first->due, now)) {
        TIMER_HANDLE t = mux->first;
        mux->first = t->next;
        t->next = nullptr;
        mux->running = t;
        t->callback(t->user, now - t->last);
        if (mux->destroyed) {
            delete mux;
            return nullptr;
        }
        now = g_platform->Now();
        if (mux->running == t) {
            t->last = now;
            t->due = now + t->period;
            TimerInsertSorted(mux, t);
            mux->running = nullptr;
        }
    }
    TimerMuxRearm(mux);
    mux->busy = false;
    return mux;
}

}  // extern "C"
