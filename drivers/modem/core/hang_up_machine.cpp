#include "hang_up_machine.h"

namespace lk::modem {
namespace {

constexpr uint32_t kDropDtrDelayMs = 500;
constexpr uint32_t kCarrierCheckDelayMs = 50;
constexpr uint32_t kEscapeAnswerMs = 1000;
constexpr uint32_t kHangUpAnswerMs = 5000;
constexpr uint32_t kAutoAnswerOffWaitMs = 3000;
constexpr uint32_t kSettleMs = 500;

constexpr std::string_view kStopDial = "\x1b\r";
constexpr std::string_view kEscape = "+++";
constexpr std::string_view kHangUp = "ATH0\r";
constexpr std::string_view kAutoAnswerOff = "ATS0=0\r";

constexpr std::string_view kDropDtr = "Set DTR_STATE=0";
constexpr std::string_view kRaiseDtr = "Set DTR_STATE=1";
constexpr std::string_view kQueryCarrier = "Query DCD_STATUS";
constexpr std::string_view kQueryDtrLow = "Query DTR_LOW";

}  // namespace

void HangUpMachine::Disconnect(uint32_t flags, const HangUpContext& context, bool announce) {
    m_close_session = (flags & kDisconnectCloseSession) != 0;
    m_line_bumped = (flags & kDisconnectPortTaken) != 0;
    m_context = context;
    const auto status = m_line.Status();
    if (announce) m_line.ShowStatus(kTextCancelled);
    if (status == ModemStatus::HangingUp && m_running) return;  // the running one takes the new flags
    m_running = true;
    m_state = HangUpState::Begin;
    StopWaits();
    Step();
}

void HangUpMachine::StopWaits() {
    m_timers.StopStep();
    m_timers.StopResponse();
    m_search.Stop();
}

void HangUpMachine::WaitFor(std::span<const ResultPattern> table, uint32_t response_ms) {
    m_result = ResultCode::None;
    m_search.Start(table);
    m_timers.StartResponse(response_ms);
}

void HangUpMachine::OnResponseTimer() {
    if (!m_running) return;
    StopWaits();
    m_line.SetStatus(ModemStatus::Idle);
    Step();
}

char HangUpMachine::OnCharacter(char c) {
    if (!m_running || !m_search.Active()) return c;
    if (const auto code = m_search.Feed(c)) {
        m_result = *code;
        StopWaits();
        Step();
    }
    return c;
}

void HangUpMachine::Step(bool restart) {
    if (restart) m_state = HangUpState::Close;
    // Each case either waits (returns) or moves on at once (continues).
    for (;;) {
        switch (m_state) {
            case HangUpState::Begin:
                switch (m_line.Status()) {
                    case ModemStatus::Dialing:
                        m_line.SetStatus(ModemStatus::HangingUp);
                        m_line.Send(kStopDial);
                        m_state = HangUpState::DropDtr;
                        m_timers.StartStep(kDropDtrDelayMs);
                        return;
                    case ModemStatus::Idle:
                    case ModemStatus::Status4: m_state = HangUpState::Close; continue;
                    case ModemStatus::AnswerWait:
                        m_state = m_line_bumped ? HangUpState::Close : HangUpState::AutoAnswerOff;
                        continue;
                    default:
                        m_line.SetStatus(ModemStatus::HangingUp);
                        m_state = HangUpState::DropDtr;
                        m_timers.StartStep(kDropDtrDelayMs);
                        return;
                }
            case HangUpState::DropDtr:
                m_timers.StopStep();
                m_line.PortCommand(kDropDtr);
                m_state = m_context.direct_connection ? HangUpState::Close : HangUpState::CheckCarrier;
                m_timers.StartStep(kDropDtrDelayMs);
                return;
            case HangUpState::CheckCarrier:
                m_timers.StopStep();
                m_state = m_line.PortCommand(kQueryCarrier).starts_with('0') ? HangUpState::AutoAnswerOff
                                                                             : HangUpState::Escape;
                m_timers.StartStep(kCarrierCheckDelayMs);
                return;
            case HangUpState::Escape:
                m_timers.StopStep();
                m_state = HangUpState::EscapeAnswered;
                m_line.Send(kEscape);
                WaitFor(kHangUpTable, kEscapeAnswerMs);
                return;
            case HangUpState::EscapeAnswered:
                if (m_result != ResultCode::Ok) {
                    m_state = HangUpState::Close;
                    continue;
                }
                m_state = HangUpState::HangUpAnswered;
                m_line.Send(kHangUp);
                m_line.SetStatus(ModemStatus::Idle);
                WaitFor(kHangUpTable, kHangUpAnswerMs);
                return;
            case HangUpState::HangUpAnswered: m_state = HangUpState::AutoAnswerOff; continue;
            case HangUpState::AutoAnswerOff: {
                uint32_t wait = kSettleMs;
                if ((m_context.callback_word || m_context.answering || m_context.wait_for_call) &&
                    !m_context.callback_pending) {
                    m_line.Send(kAutoAnswerOff);
                    // The status is already idle here, and a not-connected session holds its sends.
                    m_line.ReleaseNotConnectedHold();
                    wait = kAutoAnswerOffWaitMs;
                }
                m_state = HangUpState::Close;
                m_timers.StartStep(wait);
                return;
            }
            case HangUpState::Close: Close(); return;
        }
    }
}

void HangUpMachine::Close() {
    m_line.FlushTerminal();
    StopWaits();
    if (m_line.PortCommand(kQueryDtrLow).starts_with('0')) m_line.PortCommand(kRaiseDtr);
    m_line.RestoreLoop();
    m_running = false;
    m_state = HangUpState::Begin;
    if (m_context.callback_pending) {
        m_line.Notify(kNotifyCallBack);
        m_context.callback_pending = false;
        m_line.WaitForCallBack();
        return;
    }
    if (m_context.redial) {
        m_context.redial = false;
        m_line.SetStatus(ModemStatus::Idle);
        m_line.Redial();
        return;
    }
    if (m_line.DeactivatePort()) m_line.Notify(kNotifyPortClosed);
    if (m_close_session) m_line.CloseSession();
    m_line.SetStatus(m_context.answering && m_line_bumped ? ModemStatus::AnswerSuspended : ModemStatus::Idle);
}

}  // namespace lk::modem
