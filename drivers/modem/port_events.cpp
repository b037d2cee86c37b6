// What reaches the instance from the session besides the entry points: its timers, the
// received characters the result search looks at, and the port's line changes.
#include <algorithm>
#include <cstring>

#include "modem_instance.h"

namespace lk::modem_driver {

void LKAPI OnTimer(uintptr_t user, uint32_t elapsed_ms) {
    auto* self = reinterpret_cast<Instance*>(user);
    try {
        if (self->slot_kind == TimerKind::Step) {
            TimerDestroy(&self->slot);
            self->slot_kind = TimerKind::None;
            if (self->mode == Mode::Dialing)
                self->dial.OnStepTimer();
            else
                self->hang.OnStepTimer();
        } else if (self->slot_kind == TimerKind::Response) {
            if (self->mode == Mode::Dialing)
                self->dial.OnResponseTick(std::max<uint32_t>(1, (elapsed_ms + 500) / 1000));
            else
                self->hang.OnResponseTimer();
        }
    } catch (...) {
    }
}

void LKAPI OnConnectionWait(uintptr_t user, uint32_t) {
    auto* self = reinterpret_cast<Instance*>(user);
    TimerDestroy(&self->connection_wait);
    self->ToWindow(kWmStatus, IDS_WAITING_CONNECTION);
}

int16_t LKAPI OnInput(int16_t character, uintptr_t user) {
    auto* self = reinterpret_cast<Instance*>(user);
    try {
        const char c = static_cast<char>(character);
        if (self->mode == Mode::Dialing)
            self->dial.OnCharacter(c);
        else
            self->hang.OnCharacter(c);
    } catch (...) {
    }
    return character;
}

uint16_t OnPortEvent(Instance& self) {
    char answer[8] = {};
    if (ComDriverSpecial(self.com, "Query DSR_STATUS", answer, 5) == kComOk)
        NotifyClient(self.session, answer[0] == '0' ? kNcModemReadyOff : kNcModemReadyOn, 0);
    // The carrier drop that a hang-up causes is the hang-up's own business.
    if (self.hang.Running() && self.mode == Mode::HangingUp) return CNCT_OK;
    std::memset(answer, 0, sizeof answer);
    const uint16_t result = ComDriverSpecial(self.com, "Query DCD_STATUS", answer, 5);
    if (result == kComOk && answer[0] == '0' && self.carrier_watch) {
        if (self.dial.AnswerMode())
            self.ApplyStatus(CNCT_STATUS_ANSWER_WAIT);
        else if (self.dial.WaitForCall())
            self.ApplyStatus(CNCT_STATUS_CALL_WAIT);
        self.Disconnect(0, true, false);
    }
    return result;
}

}  // namespace lk::modem_driver
