#include "connection_machine.h"

#include <algorithm>

namespace lk::tapi {
namespace {

struct ErrorRow {
    uint32_t error;
    uint32_t text;  // 0: nothing is shown
};

constexpr ErrorRow kErrorTexts[] = {
    {kErrorNoMemory, kTextOutOfMemory},
    {kLineErrNoMem, kTextOutOfMemory},
    {kErrorCancelled, kTextCancelled},
    {kErrorPartialDial, kTextPartialDialUnsupported},
    {kErrorSessionFile, kTextSessionFile},
    {kErrorNoProvider, kTextNoServiceProvider},
    {kErrorSilent, 0},
    {kErrorNumberTooLong, kTextBadAddress},
    {kLineErrCallUnavail, kTextNoDialtone},
    {kLineErrIniFileCorrupt, kTextIniCorrupt},
    {kLineErrInvalCallState, 0},
    {kLineErrNoDevice, kTextNoDevice},
    {kLineErrNoDriver, kTextNoDriver},
    {kLineErrOperationFailed, kTextOperationFailed},
    {kLineErrResourceUnavail, kTextResourceUnavailable},
    {kLineErrReinit, kTextReinit},
    {kLineErrNoMultipleInstance, kTextNoMultipleInstance},
};

struct DisconnectText {
    uint32_t mode;  // LINEDISCONNECTMODE_*
    uint32_t text;
};

constexpr DisconnectText kDisconnectTexts[] = {
    {0x1, 0},         // normal
    {0x2, 30812},     // unknown
    {0x4, 30810},     // rejected
    {0x8, 30809},     // picked up
    {0x10, 30804},    // forwarded
    {0x20, 30801},    // busy
    {0x40, 30806},    // no answer
    {0x80, 30800},    // bad address
    {0x100, 30813},   // unreachable
    {0x200, 30802},   // congestion
    {0x400, 30805},   // incompatible
    {0x800, 30811},   // unavailable
    {0x1000, 30807},  // no dial tone
};
constexpr uint32_t kTextDisconnectedOther = 30803;

uint32_t DisconnectTextOf(uint32_t mode) {
    for (const auto& row : kDisconnectTexts) {
        if (row.mode == mode) return row.text;
    }
    return kTextDisconnectedOther;
}

uint32_t AsError(int32_t answer) {
    return static_cast<uint32_t>(answer);
}

}  // namespace

uint32_t ErrorText(uint32_t error) {
    for (const auto& row : kErrorTexts) {
        if (row.error == error) return row.text;
    }
    return kTextUnknownError;
}

uint16_t ConnectionMachine::Connect(uint32_t flags, const ConnectSettings& settings) {
    m_flags = flags;
    m_settings = settings;
    // The connect works on a copy of its own: the caller's list stays whole.
    m_numbers = {};
    m_numbers.Assign(settings.numbers);
    m_without_dialing = (flags & kConnectWithoutDialing) != 0;
    m_answer = (flags & kConnectAnswer) != 0;
    m_waiting_for_callback = (flags & kConnectWaitForCallBack) != 0;
    m_wait_for_call = (flags & kConnectWaitForCall) != 0 || m_waiting_for_callback;
    m_call_adopted = false;
    m_pause = 0;
    m_mode = MachineMode::Connect;
    m_attempt = 0;
    m_cancelled = false;
    m_redial = false;
    m_close_after = m_line_lent = false;
    m_state = MachineState::Start;
    return Run();
}

uint16_t ConnectionMachine::Disconnect(uint32_t flags) {
    // Whoever asks from outside wants the line down, also during the pause before a redial.
    m_redial = false;
    return HangUp(flags);
}

uint16_t ConnectionMachine::HangUp(uint32_t flags) {
    const bool pausing = m_state == MachineState::FinishHangUp && m_mode == MachineMode::HangUp;
    m_mode = MachineMode::HangUp;
    m_close_after = (flags & kDisconnectCloseSession) != 0;
    m_line_lent = (flags & kDisconnectLineLent) != 0;
    m_line.StopSecondTimer();
    // In the pause before a redial the hang-up has only to end (or, keeping its redial, to go on
    // pausing); any other hang-up that is already running keeps its state and timers.
    if (pausing) return Run();
    if (m_status == kStatusHangingUp) return kResultOk;
    if (m_state == MachineState::AwaitReplyBeforeHangUp || m_state == MachineState::AwaitDropReply)
        return kResultOk;
    if (m_state == MachineState::AwaitReplyBeforeConnect) {
        // The reply must not go on to open the line: the hang-up waits for it instead.
        Goto(MachineState::AwaitReplyBeforeHangUp);
        m_line.StartSecondTimer(kReplyGuardMs, SecondTimer::PauseTick);
        return kResultOk;
    }
    m_state = MachineState::Start;
    return Run();
}

uint16_t ConnectionMachine::DialNow() {
    const bool pausing = m_mode == MachineMode::HangUp && m_redial && m_state == MachineState::FinishHangUp;
    if (pausing) {
        m_pause = 0;
        m_line.StopSecondTimer();
        m_mode = MachineMode::Connect;
        Goto(MachineState::Dial);
        Run();
    } else if (m_status == kStatusIdle && m_mode != MachineMode::HangUp) {
        Connect(m_flags, m_settings);
    }
    return kResultOk;
}

uint16_t ConnectionMachine::Continue() {
    if (m_state != MachineState::AwaitContinue) return kResultOk;
    m_line.PostWindow(kWindowContinueEnabled, 0);
    Goto(MachineState::Dial);
    Run();
    return kResultOk;
}

uint16_t ConnectionMachine::SetStatus(uint32_t status) {
    m_status = status;
    switch (status) {
        case kStatusIdle:
        case kStatusConnecting:
        case kStatusConnected:
        case kStatusHangingUp:
        case kStatusWaitAnswer:
        case kStatusWaitCall:
        case kStatusLineLent: m_line.SetStatus(status); return kResultOk;
        default: return kResultBadStatus;
    }
}

void ConnectionMachine::Goto(MachineState state) {
    m_state = state;
    if (m_state_timer_running) {
        m_line.StopStateTimer();
        m_state_timer_running = false;
    }
}

void ConnectionMachine::StartStateTimer(uint32_t ms, MachineState target) {
    m_state_timer_target = target;
    m_state_timer_running = true;
    m_line.StartStateTimer(ms);
}

void ConnectionMachine::ShowError(uint32_t error) {
    const uint32_t text = ErrorText(error);
    if (text == 0) return;
    m_line.PostWindow(kWindowShowAllowed, 1);
    m_line.PostWindow(kWindowShow, kShowWindow);
    m_line.PostWindow(kWindowStatus, text);
}

uint16_t ConnectionMachine::Run() {
    // A cancelled connect goes no further; its hang-up still has to run.
    if (m_cancelled && m_mode == MachineMode::Connect) return kResultOk;
    m_failure.reset();
    while (Act() && !m_failure) {
    }
    if (!m_failure) return kResultOk;
    const uint32_t error = *m_failure;
    m_failure.reset();
    ShowError(error);
    const auto temporary = m_line.TemporaryAttempts();
    HangUp(0);
    if (temporary) m_line.CloseSession();
    return kResultConnectFailed;
}

bool ConnectionMachine::Act() {
    switch (m_state) {
        case MachineState::Start: return ActStart();
        case MachineState::OpenLine: return ActOpenLine();
        case MachineState::PrepareLine: return ActPrepareLine();
        case MachineState::Dial: return ActDial();
        case MachineState::AwaitContinue:
            if (m_split != 0) {
                if (const auto* modifier = FindDialModifier(m_split))
                    m_line.PostWindow(kWindowContinuePrompt, modifier->prompt);
                m_line.PostWindow(kWindowContinueEnabled, 1);
            }
            return false;
        case MachineState::AwaitCall: return ActAwaitCall();
        case MachineState::AwaitRings:
            if (m_rings_before_answer >= 2) return false;  // the line's ringing reports go on
            Goto(MachineState::AnswerCall);
            return true;
        case MachineState::AnswerCall: return ActAnswer();
        case MachineState::DropCall: return ActDropCall();
        case MachineState::AwaitIdle:
            if (m_last_call_state == kCallIdle) {
                Goto(MachineState::DeallocateCall);
                return true;
            }
            if (!m_state_timer_running) StartStateTimer(kIdleWaitMs, MachineState::DeallocateCall);
            return false;
        case MachineState::DeallocateCall:
            if (m_mode != MachineMode::HangUp) return false;
            m_line.DeallocateCall();
            Goto(MachineState::FinishHangUp);
            return true;
        case MachineState::FinishHangUp: return ActFinishHangUp();
        default: return false;  // waiting for a reply, a message or a timer
    }
}

bool ConnectionMachine::ActStart() {
    m_line.PostWindow(kWindowDialNowEnabled, 0);
    if (m_mode == MachineMode::HangUp) {
        SetStatus(kStatusHangingUp);
        if (m_hang_up_started) return false;
        m_hang_up_started = true;
        m_line.DeactivatePort();
        if (m_pending != 0) {
            Goto(MachineState::AwaitReplyBeforeHangUp);
            m_line.StartSecondTimer(kReplyGuardMs, SecondTimer::PauseTick);
            return false;
        }
        Goto(MachineState::DropCall);
        return !m_line.StartContinueTimer(kContinueMs);
    }
    if (m_pending != 0) {
        m_state = MachineState::AwaitReplyBeforeConnect;
        return false;
    }
    Goto(MachineState::OpenLine);
    return true;
}

bool ConnectionMachine::ActOpenLine() {
    if (!m_line.HasLine()) {
        Fail(kLineErrNoDevice);
        return false;
    }
    if (m_line.LineOpenElsewhere()) {
        Fail(kLineErrResourceUnavail);
        return false;
    }
    if (!m_without_dialing && !Incoming()) {
        m_line.PostWindow(kWindowShowAllowed, 1);
        m_line.PostWindow(kWindowShow, kShowWindow);
        m_line.PostWindow(kWindowStatus, kTextInitializing);
    }
    if (const int32_t opened = m_line.OpenLine(Incoming()); opened < 0) {
        Fail(AsError(opened));
        return false;
    }
    SetStatus(kStatusConnecting);
    if (m_line.InService()) {
        Goto(MachineState::PrepareLine);
        return true;
    }
    // Coming into service is reported only when asked for.
    if (const int32_t set = m_line.SetStatusMessages(kWaitServiceMessages); set < 0) {
        Fail(AsError(set));
        return false;
    }
    Goto(MachineState::AwaitInService);
    return false;
}

bool ConnectionMachine::ActPrepareLine() {
    if (const int32_t set = m_line.SetStatusMessages(kLineMessages); set < 0) {
        Fail(AsError(set));
        return false;
    }
    if (const int32_t set = m_line.SetNumRings(m_settings.rings); set < 0) {
        Fail(AsError(set));
        return false;
    }
    m_line_ready = true;
    if (Incoming()) {
        Goto(MachineState::AwaitCall);
        SetWaitingStatus();
        return false;
    }
    Goto(MachineState::Dial);
    m_new_attempt = true;
    return true;
}

bool ConnectionMachine::ActAwaitCall() {
    // Runs once a call offered to the line has been taken.
    if (!m_call_adopted) return false;
    m_call_adopted = false;
    Goto(MachineState::AwaitAcceptReply);
    const int32_t request = m_line.Accept();
    if (request < 0) {
        Fail(AsError(request));
        return false;
    }
    m_pending = static_cast<uint32_t>(request);
    m_pending_is_dial = false;
    m_rings_before_answer = m_line.NumRings();
    if (request != 0) return false;
    Goto(MachineState::AwaitRings);
    return true;
}

bool ConnectionMachine::ActAnswer() {
    Goto(MachineState::AwaitAnswerReply);
    const int32_t request = m_line.Answer();
    if (request < 0) {
        Fail(AsError(request));
        return false;
    }
    m_pending = static_cast<uint32_t>(request);
    m_pending_is_dial = false;
    if (request == 0) Goto(MachineState::Answered);
    // The call has the carrier wait to connect.
    m_seconds_left = m_settings.carrier_wait;
    m_line.StartSecondTimer(m_settings.carrier_wait * kTickMs, SecondTimer::AttemptTick);
    return false;
}

uint32_t ConnectionMachine::AttemptLimit() {
    if (const auto temporary = m_line.TemporaryAttempts()) return *temporary;
    if (m_settings.attempts != 0) return m_settings.attempts;
    m_settings.attempts = kDefaultAttempts;
    m_line.SetAttempts(kDefaultAttempts);
    return kDefaultAttempts;
}

bool ConnectionMachine::ActDial() {
    if (!m_line_ready) return false;
    if (m_without_dialing) {
        if (!m_new_attempt) {
            Goto(MachineState::Done);
            return false;
        }
        const int32_t request = m_line.MakeCall({}, {});
        m_new_attempt = false;
        if (request < 0) {
            Fail(AsError(request));
            return false;
        }
        m_pending = static_cast<uint32_t>(request);
        m_pending_is_dial = false;
        return false;
    }
    if (m_redial) {
        SetStatus(kStatusConnecting);
        m_redial = false;
        m_new_attempt = true;
    }
    if (m_new_attempt && !NewAttempt()) return false;
    return DialPiece();
}

bool ConnectionMachine::NewAttempt() {
    if (m_attempt >= AttemptLimit()) {
        m_attempt = 0;
        m_line.PostWindow(kWindowStatus, kTextFailedToConnect);
        Fail(kErrorSilent);
        return false;
    }
    ++m_attempt;
    const std::string number = m_numbers.Next();
    m_pause = m_settings.retry_after;
    m_line.PostWindow(kWindowNewAttempt, m_attempt);
    m_seconds_left = m_settings.carrier_wait;
    m_line.StartSecondTimer(kTickMs, SecondTimer::AttemptTick);
    const auto composed = m_line.Compose(number);
    if (composed.status == ComposeStatus::TooLong) {
        Fail(kErrorNumberTooLong);
        return false;
    }
    if (composed.status == ComposeStatus::TapiError) {
        Fail(static_cast<uint32_t>(composed.tapi_error));
        return false;
    }
    m_new_attempt = false;
    m_last_call_state.reset();
    m_split = 0;
    m_displayable = composed.strings.displayable;
    m_line.ShowDialText(m_displayable);
    m_dialer.Begin(composed.strings.dialable, SplitSetFor(m_line.DeviceCapabilities()));
    return true;
}

bool ConnectionMachine::DialPiece() {
    PieceDialer::Piece piece;
    const auto status = m_dialer.Next((m_line.AddressCapabilities() & kAddrCapPartialDial) != 0, piece);
    if (status == PieceDialer::Status::Finished) {
        Goto(MachineState::Done);
        return true;
    }
    if (status == PieceDialer::Status::PartialDialUnsupported) {
        Fail(kErrorPartialDial);
        return false;
    }
    m_split = piece.split;
    if (piece.split != 0) Goto(MachineState::AwaitContinue);
    const int32_t request =
        piece.first ? m_line.MakeCall(piece.text, m_displayable) : m_line.Dial(piece.text);
    if (request < 0) {
        if (!piece.first && m_dialer.Refused(AsError(request))) {
            Goto(MachineState::Dial);
            return true;
        }
        Fail(AsError(request));
        return false;
    }
    m_pending = static_cast<uint32_t>(request);
    m_pending_is_dial = !piece.first;
    return false;
}

bool ConnectionMachine::ActDropCall() {
    m_line.StopSecondTimer();
    // Every way out of here deallocates the call and closes the line.
    if (!m_line.HasCall() || m_last_call_state == kCallIdle) {
        Goto(MachineState::DeallocateCall);
        return true;
    }
    Goto(MachineState::AwaitDropReply);
    const int32_t request = m_line.Drop();
    if (request < 0) {
        Goto(MachineState::DeallocateCall);
        return true;
    }
    m_pending = static_cast<uint32_t>(request);
    m_pending_is_dial = false;
    StartStateTimer(kDropReplyMs, MachineState::DeallocateCall);
    return false;
}

bool ConnectionMachine::ActFinishHangUp() {
    if (m_state_timer_running) {
        m_line.StopStateTimer();
        m_state_timer_running = false;
    }
    if (m_mode != MachineMode::HangUp) return false;
    m_hang_up_started = false;
    if (m_redial) {
        if (Incoming()) {
            // The call that failed is gone; the line waits for the next one.
            m_mode = MachineMode::Connect;
            m_redial = false;
            Goto(MachineState::AwaitCall);
            SetWaitingStatus();
            return false;
        }
        if (m_pause == 0 || m_attempt >= AttemptLimit()) {
            m_mode = MachineMode::Connect;
            Goto(MachineState::Dial);
            return true;
        }
        if (m_pause == m_settings.retry_after) m_line.PostWindow(kWindowStatus, kTextWaitingNextAttempt);
        m_line.PostWindow(kWindowPause, m_pause);
        --m_pause;
        m_line.StartSecondTimer(kTickMs, SecondTimer::PauseTick);
        return false;
    }
    m_line.CloseLine();
    m_line_ready = false;
    if (m_callback_pending) {
        // The remote side hung up to call back: wait for its call.
        m_line.Notify(kNotifyCallbackPending);
        m_callback_pending = false;
        Connect(kConnectWaitForCallBack, m_settings);
        return false;
    }
    if (m_close_after) m_line.CloseSession();
    SetStatus(m_answer && m_line_lent ? kStatusLineLent : kStatusIdle);
    m_line.PostWindow(kWindowDialNowEnabled, 1);
    Goto(MachineState::Done);
    m_mode = MachineMode::Idle;
    return false;
}

void ConnectionMachine::OnReply(uint32_t request, uint32_t result) {
    // A reply to a request that is no longer awaited changes nothing.
    if (request == 0 || request != m_pending) return;
    m_pending = 0;
    if (result != 0) {
        if (m_state == MachineState::AwaitReplyBeforeHangUp) {
            Goto(MachineState::DropCall);
            Run();
        } else if (m_state == MachineState::AwaitReplyBeforeConnect) {
            Goto(MachineState::OpenLine);
            Run();
        } else if (m_pending_is_dial && m_mode == MachineMode::Connect && m_dialer.Refused(result)) {
            Goto(MachineState::Dial);
            Run();
        } else if (m_state == MachineState::AwaitDropReply) {
            Goto(MachineState::DeallocateCall);
            Run();
        } else {
            ShowError(result);
            HangUp(0);
        }
        return;
    }
    m_line_ready = true;
    switch (m_state) {
        case MachineState::AwaitReplyBeforeConnect: Goto(MachineState::OpenLine); break;
        case MachineState::AwaitReplyBeforeHangUp: Goto(MachineState::DropCall); break;
        case MachineState::AwaitDropReply: Goto(MachineState::AwaitIdle); break;
        case MachineState::AwaitAcceptReply: Goto(MachineState::AwaitRings); break;
        case MachineState::AwaitAnswerReply: Goto(MachineState::Answered); break;
        default: break;
    }
    if (m_state_timer_running) {
        m_line.StopStateTimer();
        m_state_timer_running = false;
    }
    Run();
}

void ConnectionMachine::CallConnected() {
    m_line.StopSecondTimer();
    SetStatus(kStatusConnected);
    m_line.PostWindow(kWindowLastAttempt, kTextConnect);
    m_line.PostWindow(kWindowShow, kHideWindow);
    m_line.PostWindow(kWindowShowAllowed, 0);
    if (m_state == MachineState::Answered) m_line.SetDataMediaMode();
    uint32_t handle = 0;
    if (const int32_t got = m_line.CommHandle(handle); got < 0) {
        ShowError(AsError(got));
        HangUp(0);
        return;
    }
    if (!m_line.ActivatePort(handle)) {
        ShowError(kLineErrOperationFailed);
        HangUp(0);
    }
}

void ConnectionMachine::OnCallState(bool own_call, uint32_t state, uint32_t detail, uint32_t privilege,
                                    uint32_t call) {
    if (!own_call) {
        // While the line waits, a call offered to it as its owner (or one already connected) is
        // taken; any other call is someone else's.
        const bool offered = state == kCallOffering || state == kCallConnected;
        if (m_state != MachineState::AwaitCall || m_mode != MachineMode::Connect || !offered ||
            privilege != kPrivilegeOwner || !m_line.AdoptCall(call))
            return;
        m_last_call_state = state;
        if (state == kCallOffering) {
            m_call_adopted = true;
            Run();
            return;
        }
        CallConnected();
        return;
    }
    m_last_call_state = state;
    // Privilege 0 means unchanged; anything but ownership means the call is no longer ours.
    if (privilege != kPrivilegeNone && privilege != kPrivilegeOwner) {
        HangUp(0);
        return;
    }
    const bool connecting = m_status == kStatusConnecting;
    switch (state) {
        case kCallIdle:
            if (m_state == MachineState::AwaitIdle && m_pending == 0) {
                Goto(MachineState::DeallocateCall);
                Run();
            }
            break;
        case kCallDialTone:
            if (connecting) m_line.PostWindow(kWindowStatus, kTextDialTone);
            break;
        case kCallDialing:
            if (connecting) m_line.PostWindow(kWindowStatus, kTextDialing);
            break;
        case kCallRingBack: m_line.PostWindow(kWindowStatus, kTextRemoteRinging); break;
        case kCallBusy: m_line.PostWindow(kWindowStatus, kTextBusy); break;
        case kCallSpecialInfo: HangUp(0); break;
        case kCallProceeding:
            if (connecting) m_line.PostWindow(kWindowStatus, kTextWaitingForConnection);
            break;
        case kCallConnected: CallConnected(); break;
        case kCallDisconnected: {
            // The hang-up that is running already takes the call down.
            if (m_mode == MachineMode::HangUp) break;
            const uint32_t text = DisconnectTextOf(detail);
            // A connection the remote side ended normally may be one that calls back.
            if (detail == kDisconnectNormal && m_status == kStatusConnected && !m_waiting_for_callback)
                m_callback_pending = m_settings.callback;
            if (connecting && !m_cancelled) {
                if (text != 0) {
                    m_line.PostWindow(kWindowStatus, text);
                    m_line.PostWindow(kWindowLastAttempt, text);
                }
                m_redial = true;
                m_pause = m_settings.retry_after;
                m_pending = 0;
                m_mode = MachineMode::HangUp;
                Goto(MachineState::DropCall);
                Run();
                break;
            }
            HangUp(0);
            break;
        }
        default: break;
    }
}

void ConnectionMachine::OnLineState(uint32_t states, uint32_t rings) {
    if ((states & (kLineConnected | kLineInService)) && m_state == MachineState::AwaitInService) {
        Goto(MachineState::PrepareLine);
        Run();
        return;
    }
    if ((states & kLineRinging) && m_state == MachineState::AwaitRings && rings >= m_rings_before_answer) {
        Goto(MachineState::AnswerCall);
        Run();
        return;
    }
    if (states & (kLineDisconnected | kLineOutOfService | kLineMaintenance | kLineRemoved)) HangUp(0);
}

void ConnectionMachine::OnAttemptTick(uint32_t elapsed_seconds) {
    if (m_mode != MachineMode::Connect) {
        m_line.StopSecondTimer();
        return;
    }
    m_seconds_left -= std::min(m_seconds_left, elapsed_seconds);
    m_line.PostWindow(kWindowSecondsLeft, m_seconds_left);
    if (m_seconds_left != 0) return;
    m_line.StopSecondTimer();
    if (m_state == MachineState::Done) {
        m_line.PostWindow(kWindowStatus, kTextNoCarrier);
        m_line.PostWindow(kWindowLastAttempt, kTextNoCarrier);
        m_pause = m_settings.retry_after;
        m_redial = true;
    } else if (m_state == MachineState::Answered) {
        // Answered, never connected: perhaps a call for another application.
        if (m_line.HandOff() == HandOffResult::HandedOff) {
            m_line.DeallocateCall();
            m_last_call_state.reset();
            Goto(MachineState::AwaitCall);
            SetWaitingStatus();
            return;
        }
        m_redial = true;  // the call is dropped and the line waits for the next
    } else {
        m_line.PostWindow(kWindowAttemptsFailed, 0);
    }
    HangUp(0);
}

void ConnectionMachine::OnPauseTick() {
    m_line.StopSecondTimer();
    if (m_state == MachineState::AwaitReplyBeforeHangUp) {
        Goto(MachineState::DropCall);
        m_pending = 0;
    }
    Run();
}

void ConnectionMachine::OnStateTimer() {
    if (!m_state_timer_running) return;
    m_state_timer_running = false;
    m_state = m_state_timer_target;
    if (m_state == MachineState::DeallocateCall) m_pending = 0;
    Run();
}

}  // namespace lk::tapi
