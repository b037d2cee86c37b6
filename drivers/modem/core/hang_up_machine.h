// Ending a modem connection, a dial in progress or a wait for calls: DTR is dropped first, the
// escape sequence and "ATH0" are sent only while the carrier is still up, auto-answer is turned
// off for sessions that answered, and the port is closed. Plain C++: the port, the data loop, the
// session and the timers come in through ModemLine and MachineTimers, so every time-out can be
// driven by a test.
#pragma once

#include "result_codes.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace lk::modem {

enum class ModemStatus : uint16_t {
    Idle = 0,
    Dialing = 1,
    Connected = 2,
    HangingUp = 3,
    Status4 = 4,  // set by nobody in this driver; closes at once like Idle
    AnswerWait = 5,
    CallWait = 6,
    AnswerSuspended = 7,
};

// What the machines do on the session: its status, the port, the data loop and the client.
class ModemLine {
public:
    virtual ~ModemLine() = default;
    virtual ModemStatus Status() = 0;
    virtual void SetStatus(ModemStatus status) = 0;
    // Sends modem text through the data loop, paced and translated like typed text.
    virtual void Send(std::string_view text) = 0;
    // After a command sent while the session counts as not connected: lets it leave anyway.
    virtual void ReleaseNotConnectedHold() = 0;
    // A port command; its answer (at most 10 bytes), empty when the port gave none.
    virtual std::string PortCommand(std::string_view command) = 0;
    virtual void FlushTerminal() = 0;
    // Gives the data loop back its control and translation.
    virtual void RestoreLoop() = 0;
    // Closes the port; true when it closed.
    virtual bool DeactivatePort() = 0;
    virtual void Notify(uint32_t code) = 0;
    virtual void CloseSession() = 0;
    // Text for the connect window (its status line).
    virtual void ShowStatus(uint32_t text_id) = 0;
    // Hands over to the dial machine: wait for the call back, or connect again.
    virtual void WaitForCallBack() = 0;
    virtual void Redial() = 0;
};

// The machine's two timers: the step timer runs the next step once; the response timer ends a
// wait for the modem's answer.
class MachineTimers {
public:
    virtual ~MachineTimers() = default;
    virtual void StartStep(uint32_t ms) = 0;
    virtual void StopStep() = 0;
    virtual void StartResponse(uint32_t ms) = 0;
    virtual void StopResponse() = 0;
};

enum class HangUpState : uint32_t {
    Begin = 0,
    DropDtr = 1,
    CheckCarrier = 2,
    Escape = 3,
    EscapeAnswered = 4,
    HangUpAnswered = 5,
    Close = 6,
    AutoAnswerOff = 7,
};

// What the rest of the driver knows about the session when it hangs up.
struct HangUpContext {
    bool direct_connection = false;  // the direct-connection device: no modem at all
    bool answering = false;          // answer flag
    bool wait_for_call = false;
    bool callback_word = false;  // the settings ask for a call back
    bool callback_pending = false;
    bool redial = false;  // connect again once the line is down
};

inline constexpr uint32_t kDisconnectCloseSession = 0x1;
inline constexpr uint32_t kDisconnectPortTaken = 0x2;

inline constexpr uint32_t kTextCancelled = 30272;
inline constexpr uint32_t kNotifyCallBack = 30021;
inline constexpr uint32_t kNotifyPortClosed = 30023;

class HangUpMachine {
public:
    HangUpMachine(ModemLine& line, MachineTimers& timers) : m_line(line), m_timers(timers) {}

    // Starts (or, while one runs, re-flags) a hang-up. A hang-up that a failure or a time-out
    // starts does not announce "Cancelled": the failure's own text stays.
    void Disconnect(uint32_t flags, const HangUpContext& context, bool announce = true);
    // Runs one step; restart runs only the closing step.
    void Step(bool restart = false);
    void OnStepTimer() { Step(); }
    // The response timer's first tick: the wait is over without an answer.
    void OnResponseTimer();
    // A received character; returns it unchanged (nothing is swallowed).
    char OnCharacter(char c);

    // Dial Now while the line goes down: the connect starts again once it is down.
    void RequestRedial() { m_context.redial = true; }

    HangUpState State() const { return m_state; }
    bool Running() const { return m_running; }
    bool CloseSessionFlag() const { return m_close_session; }
    ResultCode LastResult() const { return m_result; }

private:
    void StopWaits();
    void WaitFor(std::span<const ResultPattern> table, uint32_t response_ms);
    void Close();

    ModemLine& m_line;
    MachineTimers& m_timers;
    HangUpContext m_context;
    HangUpState m_state = HangUpState::Begin;
    ResultSearch m_search;
    ResultCode m_result = ResultCode::None;
    bool m_close_session = false;
    bool m_line_bumped = false;
    bool m_running = false;
};

}  // namespace lk::modem
