// The modem driver's connect procedure: the port is opened and set up, the modem's speed found
// where it needs probing, its initialisation strings, the speaker and auto-answer command and the
// extra commands sent, and then the destination dialled attempt after attempt, or a call awaited.
// Plain C++: everything the steps do on the session goes through DialLine and MachineTimers.
#pragma once

#include "command_strings.h"
#include "hang_up_machine.h"
#include "result_codes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace lk::modem {

enum class DialState : uint32_t {
    Begin = 0,
    FlowControl = 1,
    FirstInit = 2,
    InitAnswered = 3,
    DialAnswered = 4,
    NextAttempt = 5,
    ExtraCommands = 8,
    ExtraAnswered = 9,
    ProbeStart = 10,
    ProbeAnswered = 11,
    Speaker = 12,
    SpeakerAnswered = 13,
    CallWaitReady = 14,
    CallWaiting = 15,
};

// The modem record that the device name selects.
struct ModemRecord {
    std::array<std::string, 4> init_strings;
    bool hardware_flow = false;
    bool speaker_off = false;
    uint32_t volume = 0;
};

// The connection settings that the connect reads.
struct DialSettings {
    std::string number;
    uint32_t attempts = 0;
    uint32_t carrier_wait = 0;  // seconds
    uint32_t retry_after = 0;   // seconds
    bool pulse = false;
    std::string extra_commands;
    bool hide_commands = false;
    bool callback = false;
    uint32_t rings = 0;
    std::string area_code, country;
};

inline constexpr uint32_t kConnectWithoutDialing = 0x1;
inline constexpr uint32_t kConnectAnswer = 0x8;
inline constexpr uint32_t kConnectWaitForCall = 0x10;
inline constexpr uint32_t kConnectWaitForCallBack = 0x20;
inline constexpr uint32_t kConnectLocation = 0x300;
inline constexpr uint32_t kConnectLongDistance = 0x400;

// Window messages and texts of the connect window.
enum WindowMessage : uint32_t {
    kWindowNewAttempt = 1024,
    kWindowStatus = 1025,
    kWindowCountdown = 1026,
    kWindowFailed = 1028,
    kWindowDialNowEnabled = 1031,
    kWindowShow = 1034,
    kWindowEnable = 1035,
    kWindowLastAttempt = 1036,
    kWindowSecondsLeft = 1037,
};

enum TextId : uint32_t {
    kTextBusy = 30270,
    kTextFailed = 30273,
    kTextConnect = 30275,
    kTextInitializing = 30283,
    kTextNotResponding = 30284,
    kTextNoAnswer = 30286,
    kTextNoCarrier = 30288,
    kTextNoDialtone = 30290,
    kTextWaitingNextAttempt = 30296,
    kTextWaitingConnection = 30297,
};

// The result codes of the connect.
inline constexpr uint16_t kResultNoModem = 5;
inline constexpr uint16_t kResultFailed = 15;

class DialLine : public ModemLine {
public:
    virtual std::optional<ModemRecord> FindModem() = 0;
    virtual ModemGroup Group() = 0;
    // The data loop before the dialogue: silent when asked, controlled by us, untranslated.
    virtual void PrepareLoop(bool silent) = 0;
    virtual void InitializeLoop() = 0;
    virtual uint32_t LineWait() = 0;
    virtual void SetLineWait(uint32_t value) = 0;
    // Opens the port; 0, or the port's error.
    virtual uint16_t ActivatePort() = 0;
    virtual uint32_t Baud() = 0;
    virtual bool SetBaud(uint32_t baud) = 0;
    virtual bool ConfigurePort() = 0;
    virtual std::optional<uint32_t> TemporaryAttempts() = 0;
    virtual void SetAttempts(uint32_t attempts) = 0;
    virtual void SetCarrierWait(uint32_t seconds) = 0;
    virtual std::string TemporaryDestination() = 0;
    // Adds the dialing location and its card when the connect asks for location dialing.
    virtual void ApplyLocation(DialRequest& request) = 0;
    virtual void PostWindow(uint32_t message, uint32_t value) = 0;
    virtual void ShowNumber(const std::string& display) = 0;
    // Starts the hang-up machine; a hang-up after a failure does not announce "Cancelled".
    virtual void HangUp(bool announce) = 0;
    virtual void StartConnectionWait(uint32_t ms) = 0;
    virtual void StopConnectionWait() = 0;
    // Gives the timers and received data back to the dial machine after a hang-up it abandoned.
    virtual void ResumeDialing() = 0;
};

class DialMachine {
public:
    DialMachine(DialLine& line, MachineTimers& timers) : m_line(line), m_timers(timers) {}

    uint16_t Connect(uint32_t flags, std::string destination, const DialSettings& settings);
    uint16_t DialNow();
    // The connect again after a hang-up that was asked to redial: the port is still open.
    uint16_t Reconnect() { return Start(); }
    // The user cancelled: every later step does nothing until the next connect.
    void Cancel();

    uint16_t OnStepTimer() { return Step(); }
    // A tick of the response timer, with the whole seconds since the last one.
    void OnResponseTick(uint32_t elapsed_seconds);
    char OnCharacter(char c);

    DialState State() const { return m_state; }
    ResultCode LastResult() const { return m_result; }
    uint32_t Attempts() const { return m_attempt; }
    bool Redial() const { return m_redial; }
    bool CallbackPending() const { return m_callback_pending; }
    bool AnswerMode() const { return m_answer; }
    bool WaitForCall() const { return m_wait_for_call; }
    bool WithoutDialing() const { return m_without_dialing; }
    // The speed and line-wait to give back when a hang-up ends this connect early.
    void RestoreOnHangUp();
    // The instance goes while a speed probe runs: the port's modified flag is given back, so that
    // the probe's speed changes do not count as the user's.
    void AbandonProbe();

private:
    uint16_t Start();
    uint16_t Step();
    uint16_t RunState();
    uint16_t Fail(uint16_t result, uint32_t last_attempt_text = 0);
    void StopWaits();
    void SendCommand(std::string_view text);
    void WaitForResult(std::span<const ResultPattern> table, std::optional<uint32_t> response_s);
    uint16_t ProbeNext();
    void EndProbe();
    void RestoreLineWait();
    uint16_t DialAnswer();
    uint32_t AttemptLimit();
    void Restart(uint32_t delay_ms);
    bool WaitingForCalls() const { return m_answer || m_wait_for_call; }

    DialLine& m_line;
    MachineTimers& m_timers;
    DialSettings m_settings;
    std::optional<ModemRecord> m_modem;
    ModemGroup m_group = ModemGroup::Plain;
    DialState m_state = DialState::Begin;
    ResultSearch m_search;
    ResultCode m_result = ResultCode::None;
    SpeedTable m_speeds;
    std::string m_str1;
    DestinationList m_destinations;
    std::string m_destination;
    uint32_t m_flags = 0;
    bool m_without_dialing = false, m_answer = false, m_wait_for_call = false, m_wait_for_callback = false;
    uint32_t m_attempt = 0;
    uint32_t m_init_index = 0;
    uint32_t m_seconds_left = 0;
    uint32_t m_countdown = 0;
    bool m_first_try = true;
    bool m_cancelled = false;
    bool m_redial = false;
    bool m_callback_pending = false;
    bool m_probe_pending = false;
    bool m_port_failed = false;
    // Set while a result other than CONNECT is read to its end when waiting for a call.
    bool m_skipping_line = false;
    uint32_t m_saved_speed = 0;
    std::string m_saved_modified;
    std::optional<uint32_t> m_saved_line_wait;
};

}  // namespace lk::modem
