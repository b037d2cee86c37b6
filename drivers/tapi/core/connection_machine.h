// The TAPI driver's connection machine: opens the session's line, dials attempt after attempt
// (with pauses between them and partial dialing), hands the connected call's comm handle to the
// port and hangs up again. It never blocks: entry points, TAPI's line messages and timers advance
// it. Plain C++: TAPI, the session and the timers are reached through CallLine.
#pragma once

#include "dial_string.h"

#include <cstdint>
#include <optional>
#include <string>

#include "command_strings.h"

namespace lk::tapi {

enum class MachineState : uint32_t {
    Start = 0,
    AwaitReplyBeforeConnect = 1,
    OpenLine = 2,
    AwaitInService = 4,
    PrepareLine = 5,
    Dial = 6,
    AwaitContinue = 7,
    AwaitCall = 8,
    AwaitAcceptReply = 9,
    AwaitRings = 10,
    AnswerCall = 11,
    AwaitAnswerReply = 12,
    Answered = 13,
    AwaitReplyBeforeHangUp = 14,
    DropCall = 15,
    AwaitDropReply = 16,
    AwaitIdle = 17,
    DeallocateCall = 18,
    FinishHangUp = 19,
    Done = 20,
};

enum class MachineMode : uint32_t { Idle = 0, Connect = 1, HangUp = 2 };

// Connection status as the connection manager sees it.
enum ConnectionStatus : uint32_t {
    kStatusIdle = 0,
    kStatusConnecting = 1,
    kStatusConnected = 2,
    kStatusHangingUp = 3,
    kStatusWaitAnswer = 5,
    kStatusWaitCall = 6,
    kStatusLineLent = 7,
};

inline constexpr uint16_t kResultOk = 0;
inline constexpr uint16_t kResultHangUpFailed = 10;
inline constexpr uint16_t kResultBadStatus = 14;
inline constexpr uint16_t kResultConnectFailed = 15;

// Connect flags.
inline constexpr uint32_t kConnectWithoutDialing = 0x1;
inline constexpr uint32_t kConnectAnswer = 0x8;
inline constexpr uint32_t kConnectWaitForCall = 0x10;
inline constexpr uint32_t kConnectWaitForCallBack = 0x20;
// Disconnect flags.
inline constexpr uint32_t kDisconnectCloseSession = 0x1;
inline constexpr uint32_t kDisconnectLineLent = 0x2;

// Messages to the connect window.
enum WindowMessage : uint32_t {
    kWindowNewAttempt = 1034,
    kWindowStatus = 1035,
    kWindowPause = 1036,
    kWindowAttemptsFailed = 1038,
    kWindowDialNowEnabled = 1041,
    kWindowShow = 1044,
    kWindowShowAllowed = 1045,
    kWindowLastAttempt = 1046,
    kWindowSecondsLeft = 1047,
    kWindowContinueEnabled = 1049,
    kWindowContinuePrompt = 1050,
};
inline constexpr uint32_t kShowWindow = 5;
inline constexpr uint32_t kHideWindow = 0;

enum TextId : uint32_t {
    kTextNoDialtone = 30770,
    kTextIniCorrupt = 30772,
    kTextNoDevice = 30773,
    kTextNoDriver = 30774,
    kTextOutOfMemory = 30775,
    kTextNoMultipleInstance = 30776,
    kTextOperationFailed = 30777,
    kTextReinit = 30778,
    kTextResourceUnavailable = 30779,
    kTextUnknownError = 30780,
    kTextPartialDialUnsupported = 30781,
    kTextNoServiceProvider = 30782,
    kTextSessionFile = 30785,
    kTextBusy = 30789,
    kTextCancelled = 30791,
    kTextFailedToConnect = 30792,
    kTextConnect = 30794,
    kTextDialing = 30797,
    kTextDialTone = 30799,
    kTextBadAddress = 30800,
    kTextInitializing = 30818,
    kTextNoCarrier = 30822,
    kTextRemoteRinging = 30828,
    kTextWaitingNextAttempt = 30832,
    kTextWaitingForConnection = 30836,
};

// Client notifications the machine sends.
inline constexpr uint32_t kNotifyCallbackPending = 30021;

// Errors of the machine's own, beside TAPI's LINEERR_ codes.
enum MachineError : int32_t {
    kErrorNoMemory = 0,
    kErrorCancelled = 1,
    kErrorPartialDial = 2,
    kErrorSessionFile = 3,
    kErrorNoProvider = 4,
    kErrorSilent = 5,
    kErrorNumberTooLong = 6,
};

inline constexpr uint32_t kLineErrAllocated = 0x80000001;
inline constexpr uint32_t kLineErrCallUnavail = 0x80000005;
inline constexpr uint32_t kLineErrIniFileCorrupt = 0x8000000E;
inline constexpr uint32_t kLineErrInvalCallState = 0x8000001C;
inline constexpr uint32_t kLineErrNoDevice = 0x80000042;
inline constexpr uint32_t kLineErrNoDriver = 0x80000043;
inline constexpr uint32_t kLineErrNoMem = 0x80000044;
inline constexpr uint32_t kLineErrNoMultipleInstance = 0x80000056;
inline constexpr uint32_t kLineErrOperationFailed = 0x80000048;
inline constexpr uint32_t kLineErrReinit = 0x80000052;
inline constexpr uint32_t kLineErrResourceUnavail = 0x8000004B;

// The text shown for an error; 0 when it shows none.
uint32_t ErrorText(uint32_t error);

// Call states and line states that the machine reads.
enum CallState : uint32_t {
    kCallIdle = 0x1,
    kCallOffering = 0x2,
    kCallDialTone = 0x8,
    kCallDialing = 0x10,
    kCallRingBack = 0x20,
    kCallBusy = 0x40,
    kCallSpecialInfo = 0x80,
    kCallConnected = 0x100,
    kCallProceeding = 0x200,
    kCallDisconnected = 0x4000,
};
inline constexpr uint32_t kPrivilegeNone = 0;
inline constexpr uint32_t kPrivilegeMonitor = 0x2;
inline constexpr uint32_t kPrivilegeOwner = 0x4;
enum LineDevState : uint32_t {
    kLineRinging = 0x2,
    kLineConnected = 0x4,
    kLineDisconnected = 0x8,
    kLineInService = 0x40,
    kLineOutOfService = 0x80,
    kLineMaintenance = 0x100,
    kLineRemoved = 0x01000000,
};
// What the line reports while a connect waits for it to come into service.
inline constexpr uint32_t kWaitServiceMessages = 0x011401CF;
// What the prepared line reports.
inline constexpr uint32_t kLineMessages = 0x0114018F;
enum DisconnectMode : uint32_t { kDisconnectNormal = 0x1 };

inline constexpr uint32_t kDefaultAttempts = 20;
inline constexpr uint32_t kContinueMs = 100;
inline constexpr uint32_t kReplyGuardMs = 10000;
inline constexpr uint32_t kDropReplyMs = 30000;
inline constexpr uint32_t kIdleWaitMs = 10000;
inline constexpr uint32_t kTickMs = 1000;

struct ConnectSettings {
    std::string numbers;  // the numbers of the connect, separated by 0xFF
    Destination destination;
    uint32_t attempts = 0;
    uint32_t carrier_wait = 0;  // seconds
    uint32_t retry_after = 0;   // seconds
    uint32_t rings = 0;
    bool callback = false;  // wait for a call back after the remote side hangs up normally
};

// What handing an answered call that never connected to another application came to.
enum class HandOffResult { HandedOff, NotHandedOff, Failed };

// The second timer runs one of two callbacks.
enum class SecondTimer { AttemptTick, PauseTick };

// What the machine does on TAPI, the session and its timers.
class CallLine {
public:
    virtual ~CallLine() = default;
    // TAPI. A request answers its id (> 0), or a negative LINEERR_ code.
    virtual bool HasLine() = 0;
    virtual bool LineOpenElsewhere() = 0;
    // For dialing, or as the owner of incoming data calls (answering and waiting for calls).
    virtual int32_t OpenLine(bool for_incoming) = 0;
    virtual bool InService() = 0;
    virtual int32_t SetStatusMessages(uint32_t line_states) = 0;
    virtual int32_t SetNumRings(uint32_t rings) = 0;
    virtual uint32_t DeviceCapabilities() = 0;
    virtual uint32_t AddressCapabilities() = 0;
    virtual ComposeResult Compose(const std::string& number) = 0;
    virtual int32_t MakeCall(const std::string& piece, const std::string& displayable) = 0;
    virtual int32_t Dial(const std::string& piece) = 0;
    virtual bool HasCall() = 0;
    // An incoming call: becomes the current call (false when it cannot be taken).
    virtual bool AdoptCall(uint32_t call) = 0;
    virtual int32_t Accept() = 0;  // request id, 0 when nothing is pending, or LINEERR_
    virtual int32_t Answer() = 0;
    virtual uint32_t NumRings() = 0;  // rings the line waits before answering
    virtual void SetDataMediaMode() = 0;
    virtual HandOffResult HandOff() = 0;
    virtual int32_t Drop() = 0;
    virtual void DeallocateCall() = 0;
    virtual void CloseLine() = 0;
    // The comm handle of the connected call, or the LINEERR_ code.
    virtual int32_t CommHandle(uint32_t& handle) = 0;

    // The session.
    virtual void SetStatus(uint32_t status) = 0;  // notifications and port commands of the status
    virtual uint32_t ManagerStatus() = 0;
    virtual void ManagerSetStatus(uint32_t status) = 0;
    virtual bool ActivatePort(uint32_t comm_handle) = 0;  // "SET COM_HANDLE=n" and activation
    virtual void DeactivatePort() = 0;
    virtual std::optional<uint32_t> TemporaryAttempts() = 0;
    virtual void SetAttempts(uint32_t attempts) = 0;
    virtual void CloseSession() = 0;
    virtual void Notify(uint32_t code) = 0;
    virtual void PostWindow(uint32_t message, uint32_t value) = 0;
    virtual void ShowDialText(const std::string& displayable) = 0;

    // Timers; a started timer replaces a running one of the same kind.
    virtual void StartSecondTimer(uint32_t ms, SecondTimer kind) = 0;
    virtual void StopSecondTimer() = 0;
    virtual void StartStateTimer(uint32_t ms) = 0;
    virtual void StopStateTimer() = 0;
    virtual bool StartContinueTimer(uint32_t ms) = 0;
};

class ConnectionMachine {
public:
    explicit ConnectionMachine(CallLine& line) : m_line(line) {}

    uint16_t Connect(uint32_t flags, const ConnectSettings& settings);
    // A disconnect from outside: a pending redial is called off.
    uint16_t Disconnect(uint32_t flags);
    uint16_t DialNow();
    uint16_t Continue();
    // The connect window's Cancel: the connect does nothing further, its hang-up still runs.
    void Cancel() { m_cancelled = true; }
    uint16_t SetStatus(uint32_t status);

    void OnReply(uint32_t request, uint32_t result);
    // `call` is the call's handle, which an incoming call is adopted by.
    void OnCallState(bool own_call, uint32_t state, uint32_t detail, uint32_t privilege, uint32_t call = 0);
    void OnLineState(uint32_t states, uint32_t rings = 0);
    void OnLineClose() { HangUp(0); }
    void OnAttemptTick(uint32_t elapsed_seconds);
    void OnPauseTick();
    void OnStateTimer();
    void OnContinueTimer() { Run(); }

    MachineState State() const { return m_state; }
    MachineMode Mode() const { return m_mode; }
    uint32_t Status() const { return m_status; }
    uint32_t Attempt() const { return m_attempt; }
    bool Redial() const { return m_redial; }
    uint32_t PendingRequest() const { return m_pending; }
    bool CallbackPending() const { return m_callback_pending; }

private:
    uint16_t Run();
    bool Act();  // the current state's action; true to run on
    bool ActStart();
    bool ActOpenLine();
    bool ActPrepareLine();
    bool ActDial();
    bool ActDropCall();
    bool ActFinishHangUp();
    bool ActAwaitCall();
    bool ActAnswer();
    bool Incoming() const { return m_answer || m_wait_for_call; }
    void SetWaitingStatus() { SetStatus(m_answer ? kStatusWaitAnswer : kStatusWaitCall); }
    bool NewAttempt();
    bool DialPiece();
    uint16_t HangUp(uint32_t flags);
    void Goto(MachineState state);
    void StartStateTimer(uint32_t ms, MachineState target);
    void ShowError(uint32_t error);
    void Fail(uint32_t error) { m_failure = error; }
    void CallConnected();
    uint32_t AttemptLimit();

    CallLine& m_line;
    ConnectSettings m_settings;
    lk::modem::DestinationList m_numbers;
    PieceDialer m_dialer;
    MachineState m_state = MachineState::Done;
    MachineState m_state_timer_target = MachineState::Done;
    MachineMode m_mode = MachineMode::Idle;
    uint32_t m_status = kStatusIdle;
    uint32_t m_flags = 0;
    uint32_t m_pending = 0;
    bool m_pending_is_dial = false;
    std::optional<uint32_t> m_last_call_state;
    uint32_t m_attempt = 0;
    uint32_t m_seconds_left = 0;
    uint32_t m_pause = 0;
    char m_split = 0;
    bool m_redial = false, m_new_attempt = false, m_hang_up_started = false, m_close_after = false;
    bool m_line_lent = false, m_cancelled = false, m_line_ready = false, m_without_dialing = false;
    bool m_answer = false, m_wait_for_call = false, m_waiting_for_callback = false;
    bool m_callback_pending = false, m_call_adopted = false;
    uint32_t m_rings_before_answer = 0;
    std::optional<uint32_t> m_failure;
    std::string m_displayable;
    bool m_state_timer_running = false;
};

}  // namespace lk::tapi
