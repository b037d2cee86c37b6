// The timer multiplexer on a test clock, across the wrap of the 32-bit tick counter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lk_timer.h"

namespace {

// Stands in for the system clock and the window timer. It only records what the multiplexer asks
// for; no timer message ever arrives, so the tests call TimerMuxProc themselves.
class FakeClock final : public lk::TimerPlatform {
public:
    uint32_t Now() override { return now; }
    bool SetWindowTimer(void*, uint32_t, uint16_t interval_ms) override {
        // Refused requests are recorded too.
        armed.push_back(interval_ms);
        return !refuse;
    }
    void KillWindowTimer(void*, uint32_t) override { ++kills; }

    uint32_t now = 0;
    bool refuse = false;
    std::vector<uint16_t> armed;
    int kills = 0;
};

struct Fired {
    std::string name;
    uint32_t elapsed;
    bool operator==(const Fired&) const = default;
};

// Tells OnTimer what to do besides logging. Timers hold its address as their user value, so a
// probe has to outlive any run that can fire its timer.
struct Probe {
    explicit Probe(std::string n) : name(std::move(n)) {}
    std::string name;
    std::vector<Fired>* log = nullptr;
    TIMER_HANDLE self = nullptr;
    bool destroy_self = false;
    TIMER_MUX* destroy_mux = nullptr;
    FakeClock* clock = nullptr;
    uint32_t runs_for = 0;
};

TIMER_MUX g_pumped_mux = nullptr;

void LKAPI OnTimer(uintptr_t user, uint32_t elapsed) {
    auto* p = reinterpret_cast<Probe*>(user);
    // A callback that pumps messages can meet WM_TIMER again; that nested run does nothing.
    if (g_pumped_mux) TimerMuxProc(g_pumped_mux);
    // Logs before the optional steps, so the entry is there even when the callback goes on to
    // destroy its own timer or the whole multiplexer.
    p->log->push_back({p->name, elapsed});
    if (p->clock) p->clock->now += p->runs_for;
    if (p->destroy_self) TimerDestroy(&p->self);
    if (p->destroy_mux) TimerMuxDestroy(p->destroy_mux);
}

class TimerMux : public ::testing::Test {
protected:
    void SetUp() override { lk::SetTimerPlatform(&m_clock); }
    void TearDown() override {
        // The multiplexer goes first, because destroying it kills the window timer through the
        // fake clock. The handle may already be null here, as after a test that destroyed it.
        TimerMuxDestroy(&m_mux);
        lk::SetTimerPlatform(nullptr);
    }
    void Start(uint32_t now) {
        m_clock.now = now;
        // The window handle is a dummy; the fake clock ignores it.
        ASSERT_EQ(TimerMuxCreate(reinterpret_cast<void*>(1), 7, &m_mux), TIMER_OK);
    }
    TIMER_HANDLE Add(Probe& probe, uint32_t period) {
        probe.log = &m_log;
        TIMER_HANDLE t = nullptr;
        EXPECT_EQ(TimerCreate(m_mux, &t, period, OnTimer, reinterpret_cast<uintptr_t>(&probe)), TIMER_OK);
        probe.self = t;
        return t;
    }
    void RunAt(uint32_t now) {
        m_clock.now = now;
        TimerMuxProc(m_mux);
    }

    FakeClock m_clock;
    TIMER_MUX m_mux = nullptr;
    std::vector<Fired> m_log;
};

TEST_F(TimerMux, SameTickOrderAndPeriodAcrossTheWrap) {
    // The second start lies 1024 ticks before the wrap, so the first firing at +1001 comes before
    // it and the second at +2002 after it.
    for (uint32_t start : {1000u, 0xFFFFFC00u}) {
        m_log.clear();
        Start(start);
        Probe a("a"), b("b"), c("c");
        Add(a, 1000);
        Add(b, 1000);
        Add(c, 1000);
        RunAt(start + 1000);  // due, but not yet below now
        EXPECT_TRUE(m_log.empty()) << start;
        RunAt(start + 1001);
        // Among timers due on the same tick, the first one added stays first, and the third comes
        // before the second.
        EXPECT_EQ(m_log, (std::vector<Fired>{{"a", 1001}, {"c", 1001}, {"b", 1001}})) << start;
        m_log.clear();
        RunAt(start + 1500);
        EXPECT_TRUE(m_log.empty()) << start;  // re-armed from the moment each one fired
        // Each fired at +1001 and is due again at +2001, which has to be passed before it runs.
        RunAt(start + 2002);
        EXPECT_EQ(m_log.size(), 3u) << start;
        // Done inside the loop, so that the next Start does not overwrite a live handle.
        TimerMuxDestroy(&m_mux);
    }
}

TEST_F(TimerMux, WindowTimerFollowsTheEarliestTimer) {
    Start(0xFFFFFF00u);
    EXPECT_EQ(lk::TimerMuxInterval(m_mux), 65000);
    Probe a("a");
    TIMER_HANDLE t = Add(a, 300);  // due after the wrap
    EXPECT_EQ(lk::TimerMuxInterval(m_mux), 300);
    RunAt(0xFFFFFF00u + 100);
    // 100 of the 300 ms have passed, so the window timer is set for the remaining 200.
    EXPECT_EQ(lk::TimerMuxInterval(m_mux), 200);
    RunAt(0xFFFFFF00u + 301);
    EXPECT_EQ(m_log.size(), 1u);
    EXPECT_EQ(lk::TimerMuxInterval(m_mux), 300);
    // A long period is reached through several shorter window-timer intervals.
    Probe slow("slow");
    TimerDestroy(&t);
    EXPECT_EQ(t, nullptr);
    Add(slow, 200000);
    RunAt(m_clock.now);
    // The window-timer interval has 16 bits, so 200000 ms is cut to the largest value that fits.
    EXPECT_EQ(lk::TimerMuxInterval(m_mux), 65535);
}

TEST_F(TimerMux, DueTimerFiresOncePerRunEvenWhenLate) {
    Start(5);
    Probe a("a");
    Add(a, 10);
    RunAt(5 + 1000);
    // About a hundred periods were missed, yet there is one call, carrying the whole time since
    // the timer was created: 1005 - 5.
    EXPECT_EQ(m_log, (std::vector<Fired>{{"a", 1000}}));
}

TEST_F(TimerMux, TimerThatDestroysItselfIsNotRearmed) {
    Start(0);
    Probe a("a"), b("b");
    a.destroy_self = true;
    Add(a, 10);
    Add(b, 10);
    RunAt(11);
    EXPECT_EQ(a.self, nullptr);
    RunAt(30);
    // The second entry of "b" counts from its firing at 11, so 30 - 11 = 19.
    EXPECT_EQ(m_log, (std::vector<Fired>{{"a", 11}, {"b", 11}, {"b", 19}}));
}

TEST_F(TimerMux, CallbackThatDestroysTheMultiplexerEndsTheRun) {
    Start(0);
    Probe closer("closer"), later("later");
    closer.destroy_mux = &m_mux;
    Add(closer, 10);
    Add(later, 10);
    // Read after both timers are added, so that only what the run itself does is compared.
    const int kills = m_clock.kills;
    const size_t armed = m_clock.armed.size();
    m_clock.now = 11;
    EXPECT_EQ(TimerMuxProc(m_mux), nullptr);
    EXPECT_EQ(m_mux, nullptr);
    EXPECT_EQ(m_log, (std::vector<Fired>{{"closer", 11}})) << "no timer runs after its multiplexer is gone";
    EXPECT_EQ(m_clock.kills, kills + 1);
    EXPECT_EQ(m_clock.armed.size(), armed) << "and the window timer is not armed again";
}

TEST_F(TimerMux, PeriodCountsFromTheEndOfTheCallback) {
    Start(0);
    Probe a("a");
    a.clock = &m_clock;
    a.runs_for = 7;  // the callback takes 7 ms; the next period counts from its end
    Add(a, 10);
    RunAt(11);
    // The callback ends at 11 + 7 = 18, which makes the timer due at 28; it fires at 29 with 29 -
    // 18 = 11 elapsed.
    RunAt(28);
    EXPECT_EQ(m_log.size(), 1u);
    RunAt(29);
    EXPECT_EQ(m_log, (std::vector<Fired>{{"a", 11}, {"a", 11}}));
}

TEST_F(TimerMux, NestedRunFromACallbackRunsNothingTwice) {
    Start(0);
    Probe a("a"), b("b");
    Add(a, 10);
    Add(b, 10);
    // Makes OnTimer call TimerMuxProc from inside the run, before it logs. A nested run that did
    // any work would add entries or change their order.
    g_pumped_mux = m_mux;
    RunAt(11);
    g_pumped_mux = nullptr;
    EXPECT_EQ(m_log, (std::vector<Fired>{{"a", 11}, {"b", 11}}));
}

TEST_F(TimerMux, ArgumentsAndFailures) {
    TIMER_MUX mux = nullptr;
    EXPECT_EQ(TimerMuxCreate(nullptr, 1, &mux), TIMER_ERR_ARGUMENT);
    m_clock.refuse = true;
    EXPECT_EQ(TimerMuxCreate(reinterpret_cast<void*>(1), 1, &mux), TIMER_ERR_WINDOW_TIMER);
    EXPECT_EQ(mux, nullptr);
    m_clock.refuse = false;
    Start(0);
    TIMER_HANDLE t = nullptr;
    EXPECT_EQ(TimerCreate(m_mux, &t, 10, nullptr, 0), TIMER_ERR_ARGUMENT);
    m_clock.refuse = true;  // the window timer cannot be re-armed for the new earliest timer
    Probe refused("refused");
    // A 5000 ms timer is earlier than the idle interval and so needs the window timer set again.
    // When that is refused, the new timer is withdrawn, and the log below shows it never fires.
    EXPECT_EQ(TimerCreate(m_mux, &t, 5000, OnTimer, reinterpret_cast<uintptr_t>(&refused)),
              TIMER_ERR_WINDOW_TIMER);
    EXPECT_EQ(t, nullptr);
    m_clock.refuse = false;
    Probe zero("zero");
    Add(zero, 0);  // a period of 0 is 1 ms
    // Due at 1, so 2 is the first tick at which it can fire.
    RunAt(2);
    EXPECT_EQ(m_log, (std::vector<Fired>{{"zero", 2}}));
    TIMER_HANDLE none = nullptr;
    EXPECT_EQ(TimerDestroy(&none), TIMER_OK);
}

}  // namespace
