#include "dial_machine.h"

#include <algorithm>

namespace lk::modem {
namespace {

constexpr uint32_t kShortStepMs = 100;
constexpr uint32_t kProbeAnswerMs = 1000;
constexpr uint32_t kNextAttemptMs = 1000;
constexpr uint32_t kLastCountMs = 500;
constexpr uint32_t kCarrierLostStepMs = 200;
constexpr uint32_t kRestartAfterTimeoutMs = 1000;
constexpr uint32_t kConnectionWaitMs = 5000;
constexpr uint32_t kCommandAnswerS = 5;
constexpr uint32_t kDialTickS = 1;
constexpr uint32_t kLineEndTickS = 3;
constexpr uint32_t kQuickRetryLimitS = 3;
constexpr uint32_t kDefaultAttempts = 20;
constexpr uint32_t kDefaultCarrierWaitS = 60;
constexpr size_t kMaxDestination = 265;
constexpr size_t kMaxInitString = 60;

constexpr std::string_view kQueryModified = "Query MODIFIED";
constexpr std::string_view kSetModified = "Set MODIFIED=";

}  // namespace

uint16_t DialMachine::Connect(uint32_t flags, std::string destination, const DialSettings& settings) {
    m_flags = flags;
    m_without_dialing = (flags & kConnectWithoutDialing) != 0;
    m_answer = (flags & kConnectAnswer) != 0;
    m_wait_for_callback = (flags & kConnectWaitForCallBack) != 0;
    m_wait_for_call = (flags & kConnectWaitForCall) != 0 || m_wait_for_callback;
    destination.resize(std::min(destination.size(), kMaxDestination));
    m_destination = std::move(destination);
    m_settings = settings;
    m_saved_line_wait.reset();
    // A call back that was waited for is used up by the connect that waits for it.
    m_callback_pending = false;
    return Start();
}

uint16_t DialMachine::Start() {
    m_state = DialState::Begin;
    m_attempt = 0;
    m_cancelled = false;
    m_saved_speed = 0;
    m_probe_pending = false;
    m_port_failed = false;
    m_skipping_line = false;
    m_destinations.Assign({});
    m_first_try = true;
    // Seconds left from an earlier dial would stretch a command's wait.
    m_seconds_left = 0;
    m_result = ResultCode::None;
    return Step();
}

void DialMachine::StopWaits() {
    m_timers.StopStep();
    m_timers.StopResponse();
    m_line.StopConnectionWait();
    m_search.Stop();
}

void DialMachine::WaitForResult(std::span<const ResultPattern> table, std::optional<uint32_t> response_s) {
    m_result = ResultCode::None;
    m_search.Start(table);
    if (response_s) m_timers.StartResponse(*response_s * 1000);
}

void DialMachine::SendCommand(std::string_view text) {
    m_result = ResultCode::Preparing;
    m_line.Send(CommandLine(text, m_line.Baud(), m_str1) + "\r");
    WaitForResult(kResultTable, kCommandAnswerS);
    m_line.ShowStatus(kTextInitializing);
}

uint16_t DialMachine::Fail(uint16_t result, uint32_t last_attempt_text) {
    m_line.ShowStatus(kTextFailed);
    if (last_attempt_text) m_line.PostWindow(kWindowLastAttempt, last_attempt_text);
    return result;
}

void DialMachine::RestoreLineWait() {
    if (m_saved_line_wait) m_line.SetLineWait(*m_saved_line_wait);
    m_saved_line_wait.reset();
}

void DialMachine::EndProbe() {
    if (!m_probe_pending) return;
    m_probe_pending = false;
    m_line.SetBaud(m_saved_speed);
    m_line.ConfigurePort();
    m_line.PortCommand(std::string(kSetModified) + m_saved_modified);
}

void DialMachine::AbandonProbe() {
    if (!m_probe_pending) return;
    m_probe_pending = false;
    m_line.PortCommand(std::string(kSetModified) + m_saved_modified);
}

void DialMachine::RestoreOnHangUp() {
    EndProbe();
    RestoreLineWait();
}

void DialMachine::Cancel() {
    m_cancelled = true;
    StopWaits();
    RestoreOnHangUp();
    m_line.HangUp(true);
}

uint16_t DialMachine::Step() {
    if (m_cancelled) return 0;
    const uint16_t result = RunState();
    if (result == 0) return 0;
    const auto temporary = m_line.TemporaryAttempts();
    // A failure must not hang up into a new connect that fails again.
    m_redial = false;
    StopWaits();
    EndProbe();
    m_line.HangUp(false);
    if (temporary && result != kResultNoModem && !m_port_failed) m_line.CloseSession();
    RestoreLineWait();
    return result;
}

void DialMachine::Restart(uint32_t delay_ms) {
    StopWaits();
    EndProbe();
    m_line.ResumeDialing();
    m_line.SetStatus(ModemStatus::Idle);
    m_first_try = false;
    m_state = DialState::Begin;
    m_redial = true;  // the port is open already
    m_timers.StartStep(delay_ms);
}

uint32_t DialMachine::AttemptLimit() {
    if (const auto temporary = m_line.TemporaryAttempts()) return *temporary;
    if (m_settings.attempts == 0) {
        m_settings.attempts = kDefaultAttempts;
        m_line.SetAttempts(kDefaultAttempts);
    }
    if (m_settings.carrier_wait == 0) {
        m_settings.carrier_wait = kDefaultCarrierWaitS;
        m_line.SetCarrierWait(kDefaultCarrierWaitS);
    }
    return m_settings.attempts;
}

uint16_t DialMachine::ProbeNext() {
    const auto speed = m_speeds.Next([this](uint32_t baud) {
        if (!m_line.SetBaud(baud)) return SpeedTable::ProbeTry::Fail;
        return m_line.ConfigurePort() ? SpeedTable::ProbeTry::Set : SpeedTable::ProbeTry::Skip;
    });
    if (!speed) {
        m_line.ShowStatus(kTextFailed);
        m_line.PostWindow(kWindowLastAttempt, kTextNotResponding);
        m_probe_pending = false;
        m_line.SetBaud(m_saved_speed);
        m_line.PortCommand(std::string(kSetModified) + m_saved_modified);
        return kResultFailed;
    }
    m_state = DialState::ProbeAnswered;
    m_line.Send("AT\r");
    WaitForResult(kResultTable, std::nullopt);
    m_timers.StartStep(kProbeAnswerMs);
    return 0;
}

uint16_t DialMachine::DialAnswer() {
    switch (m_result) {
        case ResultCode::EndOfLine:
            // A status query may have seen the carrier first.
            if (m_line.Status() != ModemStatus::Connected) m_line.SetStatus(ModemStatus::Connected);
            m_line.PostWindow(kWindowLastAttempt, kTextConnect);
            m_line.PostWindow(kWindowShow, 0);
            m_line.PostWindow(kWindowEnable, 0);
            if (!m_wait_for_callback) m_callback_pending = m_settings.callback;
            RestoreLineWait();
            return 0;
        case ResultCode::Connect: WaitForResult(kEndOfLineTable, kLineEndTickS); return 0;
        case ResultCode::Busy:
        case ResultCode::NoAnswer:
        case ResultCode::NoCarrier: {
            const uint32_t text = m_result == ResultCode::Busy       ? kTextBusy
                                  : m_result == ResultCode::NoAnswer ? kTextNoAnswer
                                                                     : kTextNoCarrier;
            const uint32_t retry = std::max<uint32_t>(m_settings.retry_after, 1);
            if (retry <= kQuickRetryLimitS || m_attempt >= AttemptLimit()) {
                m_line.ShowStatus(text);
                m_line.PostWindow(kWindowLastAttempt, text);
                m_state = DialState::NextAttempt;
                m_timers.StartStep(kNextAttemptMs);
            } else if (m_countdown <= 1) {
                m_state = DialState::NextAttempt;
                m_timers.StartStep(kLastCountMs);
            } else {
                if (m_countdown == retry) {
                    m_line.ShowStatus(text);
                    m_line.PostWindow(kWindowLastAttempt, text);
                    m_line.ShowStatus(kTextWaitingNextAttempt);
                }
                --m_countdown;
                m_line.PostWindow(kWindowCountdown, m_countdown);
                m_timers.StartStep(kNextAttemptMs);
            }
            return 0;
        }
        case ResultCode::NoDialtone: return Fail(kResultFailed, kTextNoDialtone);
        default: return Fail(kResultFailed, kTextNotResponding);
    }
}

uint16_t DialMachine::RunState() {
    for (;;) {
        switch (m_state) {
            case DialState::Begin: {
                if (m_line.Status() == ModemStatus::Connected) {
                    m_redial = true;
                    m_line.HangUp(true);
                    return 0;
                }
                m_modem = m_line.FindModem();
                if (!m_modem) return kResultNoModem;
                for (auto& init : m_modem->init_strings) init.resize(std::min(init.size(), kMaxInitString));
                m_group = m_line.Group();
                m_line.PrepareLoop(m_settings.hide_commands);
                if (!m_saved_line_wait) m_saved_line_wait = m_line.LineWait();
                if (!m_redial) {
                    m_line.PortCommand(WaitingForCalls() ? "SET ANSWER=1" : "SET ANSWER=0");
                    if (const auto opened = m_line.ActivatePort()) {
                        m_port_failed = true;
                        return opened;
                    }
                }
                m_redial = false;
                m_state = DialState::FlowControl;
                if (m_without_dialing) {
                    m_line.SetStatus(ModemStatus::Connected);
                    RestoreLineWait();
                    return 0;
                }
                m_timers.StartStep(kShortStepMs);
                return 0;
            }
            case DialState::FlowControl: {
                const auto modified = m_line.PortCommand(kQueryModified);
                const char* level = m_modem->hardware_flow ? "1" : "0";
                m_line.PortCommand(std::string("Set HANDSHAKE_RCV_RTS=") + level);
                m_line.PortCommand(std::string("Set HANDSHAKE_SND_CTS=") + level);
                m_line.ConfigurePort();
                m_line.PortCommand(std::string(kSetModified) + modified);
                if (m_group == ModemGroup::DirectConnection) {
                    m_line.SetStatus(ModemStatus::Connected);
                    RestoreLineWait();
                    return 0;
                }
                m_line.InitializeLoop();
                if (m_saved_line_wait && *m_saved_line_wait != 0) m_line.SetLineWait(0);
                m_line.SetStatus(ModemStatus::Dialing);
                if (!WaitingForCalls()) {
                    m_line.PostWindow(kWindowEnable, 1);
                    m_line.PostWindow(kWindowShow, 5);
                }
                if (m_group == ModemGroup::SpeedDigit) {
                    m_str1 = SpeedDigit(m_line.Baud());
                } else if (m_group == ModemGroup::SpeedProbe) {
                    m_state = DialState::ProbeStart;
                    m_probe_pending = true;
                    m_line.ShowStatus(kTextInitializing);
                    continue;
                }
                m_state = DialState::FirstInit;
                continue;
            }
            case DialState::FirstInit:
                m_state = DialState::InitAnswered;
                m_init_index = 0;
                SendCommand(m_modem->init_strings[0]);
                return 0;
            case DialState::InitAnswered:
                if (m_result == ResultCode::Ok) {
                    EndProbe();
                    ++m_init_index;
                    if (m_init_index < m_modem->init_strings.size() &&
                        !m_modem->init_strings[m_init_index].empty()) {
                        SendCommand(m_modem->init_strings[m_init_index]);
                        return 0;
                    }
                    m_state = DialState::Speaker;
                    m_timers.StartStep(kShortStepMs);
                    return 0;
                }
                if (m_first_try) {
                    // The modem's first refusal often follows a reset; the connect starts over once.
                    m_line.HangUp(false);
                    Restart(kShortStepMs);
                    return 0;
                }
                return Fail(kResultFailed, kTextNotResponding);
            case DialState::DialAnswered: return DialAnswer();
            case DialState::NextAttempt: {
                if (m_attempt >= AttemptLimit()) return Fail(kResultFailed);
                if (m_destinations.Empty()) {
                    std::string text = !m_destination.empty()       ? m_destination
                                       : !m_settings.number.empty() ? m_settings.number
                                                                    : m_line.TemporaryDestination();
                    m_destinations.Assign(std::move(text));
                }
                // Without any number there is nothing to wait for.
                if (m_destinations.Empty()) return Fail(kResultFailed);
                m_state = DialState::DialAnswered;
                ++m_attempt;
                m_line.PostWindow(kWindowDialNowEnabled, 1);
                DialRequest request{m_destinations.Next(),
                                    m_settings.pulse,
                                    m_settings.area_code,
                                    m_settings.country,
                                    (m_flags & kConnectLongDistance) != 0,
                                    std::nullopt,
                                    std::nullopt};
                if (m_flags & kConnectLocation) m_line.ApplyLocation(request);
                const auto text = BuildDialString(request);
                m_countdown = std::max<uint32_t>(m_settings.retry_after, 1);
                m_line.Send(text.line + "\r");
                m_line.ShowNumber(text.display);
                m_seconds_left = m_settings.carrier_wait;
                WaitForResult(kResultTable, kDialTickS);
                m_line.StartConnectionWait(kConnectionWaitMs);
                m_line.PostWindow(kWindowNewAttempt, m_attempt);
                return 0;
            }
            case DialState::ExtraCommands:
                if (!m_settings.extra_commands.empty()) {
                    m_state = DialState::ExtraAnswered;
                    SendCommand(m_settings.extra_commands);
                    return 0;
                }
                m_state = WaitingForCalls() ? DialState::CallWaitReady : DialState::NextAttempt;
                m_timers.StartStep(kShortStepMs);
                return 0;
            case DialState::ExtraAnswered:
                if (m_result != ResultCode::Ok) return Fail(kResultFailed, kTextNotResponding);
                m_state = WaitingForCalls() ? DialState::CallWaitReady : DialState::NextAttempt;
                m_timers.StartStep(kShortStepMs);
                return 0;
            case DialState::ProbeStart:
                m_saved_modified = m_line.PortCommand(kQueryModified);
                m_saved_speed = m_line.Baud();
                m_speeds.Begin(m_saved_speed);
                return ProbeNext();
            case DialState::ProbeAnswered:
                if (m_result != ResultCode::Ok) return ProbeNext();
                m_str1 = m_speeds.CodeFor(m_saved_speed);
                m_state = DialState::FirstInit;
                continue;
            case DialState::Speaker:
                m_state = DialState::SpeakerAnswered;
                SendCommand(SpeakerCommand(
                    m_group, {m_modem->speaker_off, m_modem->volume, WaitingForCalls(), m_settings.rings}));
                return 0;
            case DialState::SpeakerAnswered:
                if (m_result != ResultCode::Ok) return Fail(kResultFailed, kTextNotResponding);
                m_state = DialState::ExtraCommands;
                m_timers.StartStep(kShortStepMs);
                return 0;
            case DialState::CallWaitReady:
                if (m_answer) m_line.SetStatus(ModemStatus::AnswerWait);
                if (m_wait_for_call) m_line.SetStatus(ModemStatus::CallWait);
                RestoreLineWait();
                m_state = DialState::CallWaiting;
                m_skipping_line = false;
                WaitForResult(kResultTable, std::nullopt);
                return 0;
            case DialState::CallWaiting:
                if (m_skipping_line) {
                    m_skipping_line = false;
                    WaitForResult(kResultTable, std::nullopt);
                } else if (m_result == ResultCode::Connect) {
                    m_state = DialState::DialAnswered;
                    WaitForResult(kEndOfLineTable, kLineEndTickS);
                } else {
                    // Any other result is read to its end, so that "NO CARRIER" is not taken for a carrier.
                    m_skipping_line = true;
                    WaitForResult(kEndOfLineTable, std::nullopt);
                }
                return 0;
            default: return kResultFailed;
        }
    }
}

void DialMachine::OnResponseTick(uint32_t elapsed_seconds) {
    m_seconds_left -= std::min(m_seconds_left, elapsed_seconds);
    m_line.PostWindow(kWindowSecondsLeft, m_seconds_left);
    if (m_seconds_left > 0) return;
    StopWaits();
    if (m_state == DialState::DialAnswered) {
        if (WaitingForCalls()) {
            // A CONNECT line that never ended: go on waiting for a call rather than dial out.
            m_state = DialState::CallWaitReady;
            Step();
            return;
        }
        m_line.Send("\r");
        m_result = ResultCode::NoCarrier;
        m_timers.StartStep(kCarrierLostStepMs);
        return;
    }
    m_line.PostWindow(kWindowFailed, 0);
    const bool was_dialing = m_line.Status() == ModemStatus::Dialing;
    RestoreOnHangUp();
    m_redial = false;
    m_line.HangUp(false);
    if (was_dialing && m_first_try) Restart(kRestartAfterTimeoutMs);
}

char DialMachine::OnCharacter(char c) {
    if (m_cancelled || !m_search.Active()) return c;
    if (const auto code = m_search.Feed(c)) {
        m_result = *code;
        StopWaits();
        Step();
    }
    return c;
}

uint16_t DialMachine::DialNow() {
    if (m_line.Status() == ModemStatus::HangingUp) {
        m_redial = true;
        return 0;
    }
    m_countdown = 0;
    StopWaits();
    m_line.Send("\r");
    if (m_line.Status() == ModemStatus::Idle) return Start();
    m_line.SetStatus(ModemStatus::Dialing);
    m_state = DialState::NextAttempt;
    m_timers.StartStep(kNextAttemptMs);
    return 0;
}

}  // namespace lk::modem
