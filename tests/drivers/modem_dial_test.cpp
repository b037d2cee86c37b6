// The dial and answer machine against a scripted modem: the machine's sends are answered from a
// script, and its timers are fired by the test in the order they would run, without waiting.
#include "dial_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace lk::modem;

// Plays both the line and the timers for the machine. Send queues the script's answer in input and
// the Start calls merely note a duration, so nothing goes back into the machine until Harness::Run
// delivers it, and no call here re-enters the machine.
class ScriptedModem : public DialLine, public MachineTimers {
public:
    // What the modem answers to a line it got; empty: silence.
    std::function<std::string(const std::string&)> script = [](const std::string& line) {
        // The default modem answers OK to AT commands but stays silent on a dial, so a test that
        // needs an outcome for ATD sets its own script.
        return line.starts_with("AT") && !line.starts_with("ATD") ? std::string("\r\nOK\r\n") : std::string();
    };

    ModemStatus Status() override { return status; }
    // The history is kept as plain numbers so that a test can compare the whole path, including
    // states that were passed through and left again.
    void SetStatus(ModemStatus s) override {
        status = s;
        statuses.push_back(static_cast<int>(s));
    }
    // The text is recorded before the script runs, and the answer is appended to what is still
    // undelivered, so answers to two quick sends arrive in order.
    void Send(std::string_view text) override {
        sent.emplace_back(text);
        input.append(script(std::string(text)));
    }
    void ReleaseNotConnectedHold() override {}
    std::string PortCommand(std::string_view command) override {
        port_commands.emplace_back(command);
        // A query for the modified flag finds it set. A machine that saves the flag and later
        // gives it back therefore sends "Set MODIFIED=1", which the probe test looks for.
        return command == "Query MODIFIED" ? "1" : "";
    }
    void FlushTerminal() override {}
    void RestoreLoop() override {}
    bool DeactivatePort() override { return true; }
    void Notify(uint32_t) override {}
    void CloseSession() override { ++closed_sessions; }
    void ShowStatus(uint32_t text) override { texts.push_back(text); }
    void WaitForCallBack() override {}
    void Redial() override {}

    std::optional<ModemRecord> FindModem() override { return modem; }
    ModemGroup Group() override { return group; }
    void PrepareLoop(bool) override {}
    void InitializeLoop() override {}
    uint32_t LineWait() override { return line_wait; }
    void SetLineWait(uint32_t value) override { line_wait = value; }
    uint16_t ActivatePort() override {
        ++activations;
        return 0;
    }
    uint32_t Baud() override { return baud; }
    bool SetBaud(uint32_t b) override {
        baud = b;
        return true;
    }
    bool ConfigurePort() override { return true; }
    // No temporary attempts and no temporary destination are offered, so the count and the number
    // from DialSettings decide what is dialled.
    std::optional<uint32_t> TemporaryAttempts() override { return std::nullopt; }
    void SetAttempts(uint32_t) override {}
    void SetCarrierWait(uint32_t) override {}
    std::string TemporaryDestination() override { return {}; }
    void ApplyLocation(DialRequest&) override {}
    void PostWindow(uint32_t message, uint32_t value) override { window.emplace_back(message, value); }
    void ShowNumber(const std::string&) override {}
    // Keeps the announce flag for the tests and moves the status on. A second hang-up while one is
    // running leaves the status alone, so it adds nothing to the history.
    void HangUp(bool announce) override {
        hang_ups.push_back(announce);
        // The hang-up machine's first step from dialing.
        if (status == ModemStatus::Dialing)
            SetStatus(ModemStatus::HangingUp);
        else if (status != ModemStatus::HangingUp)
            SetStatus(ModemStatus::Idle);
    }
    void StartConnectionWait(uint32_t) override {}
    void StopConnectionWait() override {}
    void ResumeDialing() override {}

    // There is one slot for each timer: starting it again replaces the pending duration, and
    // stopping an idle one does nothing.
    void StartStep(uint32_t ms) override { step = ms; }
    void StopStep() override { step.reset(); }
    void StartResponse(uint32_t ms) override { response = ms; }
    void StopResponse() override { response.reset(); }

    // Filters the sends down to modem commands. A bare "\r" is left out, so a test that wants to
    // see it searches sent instead.
    std::vector<std::string> Commands() const {
        std::vector<std::string> lines;
        for (const auto& s : sent) {
            if (s.starts_with("AT") || s.starts_with("at")) lines.push_back(s);
        }
        return lines;
    }
    std::vector<uint32_t> WindowValues(uint32_t message) const {
        std::vector<uint32_t> values;
        for (const auto& [m, v] : window) {
            if (m == message) values.push_back(v);
        }
        return values;
    }

    ModemStatus status = ModemStatus::Idle;
    std::vector<int> statuses;
    std::vector<std::string> sent, port_commands;
    std::vector<uint32_t> texts;
    std::vector<std::pair<uint32_t, uint32_t>> window;
    std::vector<bool> hang_ups;
    std::string input;
    std::optional<uint32_t> step, response;
    // The first init string is sent behind "AT", so "Z" appears in the tests as "ATZ\r"; the empty
    // ones produce no command.
    std::optional<ModemRecord> modem = ModemRecord{{"Z", "", "", ""}, true, false, 1};
    ModemGroup group = ModemGroup::Plain;
    // The tests expect this same 7 after a connect, a failure or a cancel, which shows that the
    // machine gives back the line wait it found.
    uint32_t line_wait = 7;
    uint32_t baud = 19200;
    int activations = 0;
    int closed_sessions = 0;
};

// Drives the machine in place of a message loop. The modem is declared before the machine, so it
// is constructed first and destroyed last, and it is passed twice because it serves both
// interfaces.
struct Harness {
    ScriptedModem modem;
    DialMachine machine{modem, modem};
    std::vector<uint32_t> steps;

    // Delivers the modem's answers, then whatever timer is pending, until nothing is left.
    void Run(int limit = 400) {
        // One pass delivers one character or fires one timer, so Run(1) is a single step. The
        // limit ends the loop for a machine that keeps a timer running for good.
        for (int i = 0; i < limit; ++i) {
            if (!modem.input.empty()) {
                const char c = modem.input.front();
                // The character is taken out first, because OnCharacter may send a command whose
                // answer is appended to the same string.
                modem.input.erase(0, 1);
                EXPECT_EQ(machine.OnCharacter(c), c);
            } else if (modem.step) {
                steps.push_back(*modem.step);
                // The slot is emptied before the call, as OnStepTimer may arm the next step;
                // emptying it afterwards would lose that one.
                modem.step.reset();
                machine.OnStepTimer();
            } else if (modem.response) {
                // The response timer repeats: it stays pending until the machine stops it. The
                // tick carries seconds, so 1000 ms gives 1. It runs when neither input nor a step
                // is waiting.
                machine.OnResponseTick(*modem.response / 1000);
            } else {
                return;
            }
        }
    }
};

// By default three attempts with no pause between them. The two rings matter in answer mode, where
// they become S0=2.
DialSettings Settings(std::string number, uint32_t attempts = 3, uint32_t retry_after = 0) {
    DialSettings settings;
    settings.number = std::move(number);
    settings.attempts = attempts;
    settings.carrier_wait = 45;
    settings.retry_after = retry_after;
    settings.rings = 2;
    return settings;
}

TEST(ModemDial, InitialisesDialsAndConnects) {
    Harness h;
    h.modem.script = [](const std::string& line) {
        if (line.starts_with("ATD")) return std::string("\r\nCONNECT 14400\r\n");
        return std::string("\r\nOK\r\n");
    };
    EXPECT_EQ(h.machine.Connect(0, "", Settings("555-1234")), 0);
    h.Run();
    // The dash is dropped from the dialled number, and S0=0 keeps the modem from answering calls
    // by itself while it dials.
    EXPECT_EQ(h.modem.Commands(), (std::vector<std::string>{"ATZ\r", "ATM1L1S0=0\r", "ATDT5551234\r"}));
    // Status goes straight from 1 to 2; a restart would show as 3 and 0 in between.
    EXPECT_EQ(h.modem.statuses, (std::vector<int>{1, 2}));
    EXPECT_EQ(h.modem.line_wait, 7u);
    EXPECT_TRUE(h.modem.hang_ups.empty());
    EXPECT_EQ(h.modem.WindowValues(kWindowLastAttempt), (std::vector<uint32_t>{kTextConnect}));
    EXPECT_TRUE(std::ranges::count(h.modem.port_commands, "Set HANDSHAKE_RCV_RTS=1"));
    // The line is up: nothing is pending, and data passes untouched.
    EXPECT_FALSE(h.modem.step);
    EXPECT_FALSE(h.modem.response);
    EXPECT_EQ(h.machine.OnCharacter('N'), 'N');
}

TEST(ModemDial, AlwaysBusyTriesEachNumberInTurnThenFails) {
    Harness h;
    h.modem.script = [](const std::string& line) {
        return std::string(line.starts_with("ATD") ? "\r\nBUSY\r\n" : "\r\nOK\r\n");
    };
    // The byte 0xFF separates the numbers. The literal is split after it because "\xFF222" would
    // be read as one long hex escape.
    h.machine.Connect(0, "",
                      Settings("111\xFF"
                               "222",
                               3, 2));
    h.Run();
    std::vector<std::string> dials;
    for (const auto& line : h.modem.Commands()) {
        if (line.starts_with("ATD")) dials.push_back(line);
    }
    // Attempts count dials, not rounds through the list: three attempts over two numbers give 111,
    // 222 and 111 again.
    EXPECT_EQ(dials, (std::vector<std::string>{"ATDT111\r", "ATDT222\r", "ATDT111\r"}));
    EXPECT_EQ(h.modem.texts.back(), kTextFailed);
    EXPECT_EQ(h.modem.hang_ups, (std::vector<bool>{false}));  // the failure's text is not overwritten
    EXPECT_EQ(h.modem.line_wait, 7u);
    EXPECT_EQ(h.modem.WindowValues(kWindowNewAttempt), (std::vector<uint32_t>{1, 2, 3}));
}

TEST(ModemDial, RetryCountdown) {
    Harness h;
    h.modem.script = [](const std::string& line) {
        return std::string(line.starts_with("ATD") ? "\r\nNO CARRIER\r\n" : "\r\nOK\r\n");
    };
    h.machine.Connect(0, "", Settings("1", 2, 10));
    h.Run();
    // The first NO CARRIER counts down; after the last attempt the connect fails at once.
    EXPECT_EQ(h.modem.WindowValues(kWindowCountdown), (std::vector<uint32_t>{9, 8, 7, 6, 5, 4, 3, 2, 1}));
    // The waiting text is shown once for the whole countdown, while the NO CARRIER text appears
    // for both dials.
    EXPECT_EQ(std::ranges::count(h.modem.texts, kTextWaitingNextAttempt), 1);
    EXPECT_EQ(std::ranges::count(h.modem.texts, kTextNoCarrier), 2);
    EXPECT_EQ(h.modem.texts.back(), kTextFailed);
    ASSERT_GE(h.steps.size(), 2u);
    EXPECT_EQ(std::ranges::count(h.steps, 500u), 1);
}

TEST(ModemDial, ResultsThatEndTheConnect) {
    // Two attempts are allowed in each case, so dials tells whether the result ended the connect
    // at once (1) or counted as a failed attempt (2).
    struct Case {
        std::string_view name;
        std::string dial_answer;
        uint32_t last_attempt_text;
        size_t dials;
    };
    const Case cases[] = {
        {"no dial tone", "\r\nNO DIALTONE\r\n", kTextNoDialtone, 1},
        {"error", "\r\nERROR\r\n", kTextNotResponding, 1},
        // A dial that runs out of carrier wait counts as NO CARRIER: both attempts are made.
        {"silence", "", kTextNoCarrier, 2},
    };
    for (const auto& c : cases) {
        Harness h;
        h.modem.script = [&](const std::string& line) {
            return line.starts_with("ATD") ? c.dial_answer : "\r\nOK\r\n";
        };
        EXPECT_EQ(h.machine.Connect(0, "", Settings("1", 2, 1)), 0);
        h.Run();
        const auto commands = h.modem.Commands();
        EXPECT_EQ(std::ranges::count_if(commands, [](const auto& l) { return l.starts_with("ATD"); }),
                  c.dials)
            << c.name;
        // The last value is compared because the silent case may post one for each of its two
        // attempts.
        EXPECT_EQ(h.modem.WindowValues(kWindowLastAttempt).back(), c.last_attempt_text) << c.name;
        EXPECT_EQ(h.modem.texts.back(), kTextFailed) << c.name;
        EXPECT_EQ(h.modem.hang_ups, (std::vector<bool>{false})) << c.name;
        EXPECT_EQ(h.modem.line_wait, 7u) << c.name;
        // When the carrier wait runs out the machine sends a bare carriage return, which makes a
        // Hayes modem give up the dial.
        if (c.dial_answer.empty()) {
            EXPECT_TRUE(std::ranges::count(h.modem.sent, "\r")) << c.name;
        }
    }
}

TEST(ModemDial, InitErrorRestartsOnceThenFails) {
    Harness h;
    h.modem.script = [](const std::string& line) {
        return std::string(line == "ATZ\r" ? "\r\nERROR\r\n" : "\r\nOK\r\n");
    };
    h.machine.Connect(0, "", Settings("1"));
    h.Run();
    EXPECT_EQ(h.modem.Commands(), (std::vector<std::string>{"ATZ\r", "ATZ\r"}));
    // The first round goes to 1 and is hung up (3), the restart passes through 0, and the second
    // round ends at 3. HangUp never leaves 3 for 0 by itself, so the 0 is set by the machine.
    EXPECT_EQ(h.modem.statuses, (std::vector<int>{1, 3, 0, 1, 3}));
    EXPECT_EQ(h.modem.activations, 1);  // the port stayed open over the restart
    EXPECT_EQ(h.modem.WindowValues(kWindowLastAttempt).back(), kTextNotResponding);
}

TEST(ModemDial, SilentModemTimesOutRestartsOnceAndEndsIdle) {
    Harness h;
    h.modem.script = [](const std::string&) { return std::string(); };
    h.machine.Connect(0, "", Settings("1"));
    h.Run();
    EXPECT_EQ(h.modem.Commands(), (std::vector<std::string>{"ATZ\r", "ATZ\r"}));
    // Both rounds, the first and the restart, post one failure and hang up once.
    EXPECT_EQ(h.modem.WindowValues(kWindowFailed).size(), 2u);
    EXPECT_EQ(h.modem.hang_ups.size(), 2u);
    EXPECT_FALSE(h.modem.step);
}

TEST(ModemDial, AnswerModeWaitsAndOnlyConnectConnects) {
    Harness h;
    // Answer mode needs no number; S0=2 in the second command comes from the rings in Settings.
    h.machine.Connect(kConnectAnswer, "", Settings(""));
    h.Run();
    EXPECT_EQ(h.modem.Commands(), (std::vector<std::string>{"ATZ\r", "ATM1L1S0=2\r"}));
    EXPECT_EQ(h.modem.status, ModemStatus::AnswerWait);
    EXPECT_EQ(h.modem.line_wait, 7u);
    EXPECT_TRUE(std::ranges::count(h.modem.port_commands, "SET ANSWER=1"));
    // Text is put straight into input, as a modem speaks here without having been sent a command.
    h.modem.input = "\r\nRING\r\n\r\nNO CARRIER\r\n";
    h.Run();
    EXPECT_EQ(h.modem.status, ModemStatus::AnswerWait);
    // A CONNECT whose line never ends goes back to waiting rather than dialling out.
    h.modem.input = "\r\nCONNECT";
    // The unfinished line leaves no more input, so Run goes on to fire the pending timers until
    // the machine gives the line up.
    h.Run();
    EXPECT_EQ(h.modem.status, ModemStatus::AnswerWait);
    EXPECT_EQ(std::ranges::count_if(h.modem.Commands(), [](const auto& l) { return l.starts_with("ATD"); }),
              0);
    h.modem.input = "\r\nRING\r\nCONNECT 2400\r\n";
    h.Run();
    EXPECT_EQ(h.modem.status, ModemStatus::Connected);
    // Neither the NO CARRIER nor the unfinished CONNECT may have hung up the line on the way.
    EXPECT_TRUE(h.modem.hang_ups.empty());
}

TEST(ModemDial, CancelStopsEveryLaterStep) {
    Harness h;
    h.machine.Connect(0, "", Settings("1"));
    h.machine.Cancel();
    // Counted after Cancel, so what Cancel itself sends is not held against the later steps.
    const auto sent = h.modem.sent.size();
    h.modem.input = "\r\nOK\r\n";
    // Set by hand, past StartStep, like a timer that was already due when Cancel stopped it.
    // Together with the late OK it must cause no send.
    h.modem.step = 100;
    h.Run();
    EXPECT_EQ(h.modem.sent.size(), sent);
    // A cancel by the user announces itself (true), unlike the hang-up after a failed connect
    // (false).
    EXPECT_EQ(h.modem.hang_ups, (std::vector<bool>{true}));
    EXPECT_EQ(h.modem.line_wait, 7u);
}

TEST(ModemDial, SpeedProbeFindsTheModemAndGivesBackTheSessionSpeed) {
    Harness h;
    h.modem.group = ModemGroup::SpeedProbe;
    // The part /(STR1) is replaced before the string is sent: "&F/(STR1)" goes out as "AT&F5\r".
    h.modem.modem->init_strings = {"&F/(STR1)", "", "", ""};
    std::vector<uint32_t> at_speeds;
    h.modem.script = [&](const std::string& line) {
        // The exact match picks out the bare probe, so at_speeds holds the speed of each probe and
        // no other command.
        if (line == "AT\r") {
            at_speeds.push_back(h.modem.baud);
            return std::string(h.modem.baud == 9600 ? "\r\nOK\r\n" : "");
        }
        // This result ends with a carriage return and no line feed, which must be enough to
        // connect.
        if (line.starts_with("ATD")) return std::string("\r\nCONNECT\r");
        return std::string("\r\nOK\r\n");
    };
    h.machine.Connect(0, "", Settings("1"));
    h.Run();
    // The session's speed is tried twice before the probe moves to 9600, where the modem answers.
    EXPECT_EQ(at_speeds, (std::vector<uint32_t>{19200, 19200, 9600}));
    // Index 3 is the first command after the three probes.
    EXPECT_EQ(h.modem.Commands()[3], "AT&F5\r");
    EXPECT_EQ(h.modem.baud, 19200u);
    EXPECT_EQ(h.modem.status, ModemStatus::Connected);
}

// Cancel gives back the session's speed and the port's modified flag; an instance that goes
// gives back the flag. Either happens once, and only while a probe is pending.
TEST(ModemDial, CancelOrAnInstanceGoneDuringASpeedProbeGivesBackWhatTheProbeChanged) {
    enum class End { Cancel, Gone };
    const struct {
        ModemGroup group;
        End end;
        std::vector<std::string> commands;
        // Zero stands for the speed the probe had reached: an instance that goes does not set the
        // speed back.
        uint32_t baud_after;
    } cases[] = {
        {ModemGroup::SpeedProbe, End::Cancel, {"Set MODIFIED=1"}, 19200},
        {ModemGroup::SpeedProbe, End::Gone, {"Set MODIFIED=1"}, 0},
        {ModemGroup::Plain, End::Gone, {}, 19200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.group) * 10 + static_cast<int>(c.end));
        Harness h;
        h.modem.group = c.group;
        h.modem.script = [](const std::string&) { return std::string(); };  // the modem stays silent
        h.machine.Connect(0, "", Settings("1"));
        // Into the probe, at a speed other than the session's; a plain modem to its first command.
        for (int i = 0; i < 200; ++i) {
            // The loop moves one event at a time and stops in the middle of the probe; a full Run
            // would play it to its end.
            const bool there =
                c.group == ModemGroup::SpeedProbe ? h.modem.baud != 19200 : !h.modem.Commands().empty();
            if (there) break;
            h.Run(1);
        }
        const uint32_t probed = h.modem.baud;
        // Commands sent while getting here are skipped, so the comparison sees what ending the
        // probe adds.
        const size_t before = h.modem.port_commands.size();
        if (c.end == End::Cancel) {
            h.machine.Cancel();
            h.machine.AbandonProbe();
        } else {
            h.machine.AbandonProbe();
            // The second call must add nothing: the flag is given back once, just as AbandonProbe
            // after Cancel finds nothing left to do.
            h.machine.AbandonProbe();
        }
        EXPECT_EQ(
            std::vector<std::string>(h.modem.port_commands.begin() + before, h.modem.port_commands.end()),
            c.commands);
        EXPECT_EQ(h.modem.baud, c.baud_after ? c.baud_after : probed);
        if (c.group == ModemGroup::SpeedProbe) {
            // Shows that the loop reached a foreign speed and did not simply use up its 200 steps.
            EXPECT_NE(probed, 19200u);
        }
    }
}

TEST(ModemDial, DirectConnectionSendsNoModemCommands) {
    Harness h;
    h.modem.group = ModemGroup::DirectConnection;
    h.machine.Connect(0, "", Settings("1"));
    h.Run();
    EXPECT_TRUE(h.modem.Commands().empty());
    // The status goes directly to 2, without the dialing state before it.
    EXPECT_EQ(h.modem.statuses, (std::vector<int>{2}));
    EXPECT_TRUE(std::ranges::count(h.modem.port_commands, "SET ANSWER=0"));
}

TEST(ModemDial, NoModemRecordFailsWithoutOpeningThePort) {
    Harness h;
    h.modem.modem.reset();
    // The failure is the return value of Connect itself, so no Run is needed, and the session is
    // left open.
    EXPECT_EQ(h.machine.Connect(0, "", Settings("1")), kResultNoModem);
    EXPECT_EQ(h.modem.activations, 0);
    EXPECT_EQ(h.modem.closed_sessions, 0);
}

}  // namespace
