// The hang-up machine against a recording line and timers that the test fires by hand, so every
// wait and time-out is taken without waiting.
#include "hang_up_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace lk::modem;
using Log = std::vector<std::string>;

// Plays both the line and the timers for one machine and writes its actions into a single log, so
// a test can compare their order across the whole hang-up. Timer starts and stops and reads of the
// status stay out of the log. The timers are kept as plain values in step and response, which
// Driver::Run reads to decide what to fire next.
class FakeLine : public ModemLine, public MachineTimers {
public:
    ModemStatus Status() override { return status; }
    // The stored value is what the machine reads back through Status(); the log gets its number,
    // so HangingUp appears as "status 3".
    void SetStatus(ModemStatus s) override {
        status = s;
        log.push_back("status " + std::to_string(static_cast<int>(s)));
    }
    void Send(std::string_view text) override { log.push_back("send " + Printable(text)); }
    void ReleaseNotConnectedHold() override { log.push_back("release hold"); }
    // A command with no entry in answers returns an empty text, as the "Set DTR_STATE" commands do
    // in these tests.
    std::string PortCommand(std::string_view command) override {
        log.push_back(std::string(command));
        const auto answer = answers.find(std::string(command));
        return answer == answers.end() ? std::string() : answer->second;
    }
    void FlushTerminal() override { log.push_back("flush"); }
    void RestoreLoop() override { log.push_back("restore loop"); }
    bool DeactivatePort() override {
        log.push_back("close port");
        return true;
    }
    void Notify(uint32_t code) override { log.push_back("notify " + std::to_string(code)); }
    void CloseSession() override { log.push_back("close session"); }
    void ShowStatus(uint32_t text) override { log.push_back("show " + std::to_string(text)); }
    void WaitForCallBack() override { log.push_back("wait for call back"); }
    void Redial() override { log.push_back("redial"); }

    // Starting a timer that already runs replaces its length, and an empty optional means that the
    // timer is stopped.
    void StartStep(uint32_t ms) override { step = ms; }
    void StopStep() override { step.reset(); }
    void StartResponse(uint32_t ms) override { response = ms; }
    void StopResponse() override { response.reset(); }

    // Control characters become visible names, so "ATH0\r" is logged as "send ATH0<CR>".
    static std::string Printable(std::string_view text) {
        std::string out;
        for (const char c : text)
            out += c == '\r' ? std::string("<CR>") : c == '\x1b' ? std::string("<ESC>") : std::string(1, c);
        return out;
    }

    ModemStatus status = ModemStatus::Connected;
    std::map<std::string, std::string> answers{{"Query DCD_STATUS", "1"}, {"Query DTR_LOW", "0"}};
    std::optional<uint32_t> step, response;
    Log log;
};

// Drives the machine until it stops waiting: fires the step timer, feeds the modem's answer to
// the escape and to ATH0 (or lets their response timers run out).
struct Driver {
    // Must stay declared before machine, whose initializer binds to it twice, as the line and as
    // the timers; members are constructed in declaration order.
    FakeLine line;
    HangUpMachine machine{line, line};
    // What the modem says to each wait in turn; an empty text lets that wait time out.
    std::vector<std::string> modem_answers = {"\r\nOK\r\n", "\r\nOK\r\n"};
    // Counts response waits, not accepted answers, so it moves on after a time-out too. Past the
    // end of modem_answers the modem stays silent.
    size_t next_answer = 0;
    // Lengths of the waits that ran out, in order. A response wait that the modem answered leaves
    // no entry.
    std::vector<uint32_t> waits;

    void Run() {
        // The limit of 20 passes ends the loop for a machine that never finishes; Running() is
        // then still true, which the callers can check.
        for (int guard = 0; guard < 20 && machine.Running(); ++guard) {
            if (line.response) {
                // A change of state is the sign that the answer was accepted.
                const auto before = machine.State();
                const auto answer =
                    next_answer < modem_answers.size() ? modem_answers[next_answer] : std::string();
                ++next_answer;
                for (const char c : answer) {
                    machine.OnCharacter(c);
                    // The rest of the answer is dropped once the state changes. With "\r\nOK\r\n"
                    // the K completes the result, so the trailing CR LF does not run into the next
                    // wait.
                    if (machine.State() != before) break;
                }
                // Reached by an empty answer and also by one that the machine does not recognise.
                // The length is noted first, because the machine may restart or stop the timer
                // inside the call.
                if (machine.State() == before) {
                    waits.push_back(*line.response);
                    machine.OnResponseTimer();
                }
            } else if (line.step) {
                waits.push_back(*line.step);
                // Cleared before the call, because OnStepTimer may start the next step; clearing
                // afterwards would wipe out that new wait.
                line.step.reset();
                machine.OnStepTimer();
            } else {
                // With no timer running, nothing here could move the machine on.
                break;
            }
        }
    }
};

// The usual end of a hang-up when DTR_LOW answers "0". The last status is left out because it
// differs between cases, and "close session" may come before it.
const Log kClosing = {"flush",        "Query DTR_LOW", "Set DTR_STATE=1",
                      "restore loop", "close port",    "notify 30023"};

// Takes the first log by value, so the shared kClosing can be passed without being changed.
Log Join(Log a, const Log& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(ModemHangUp, ConnectedWithCarrierDropsDtrThenEscapesAndHangsUp) {
    Driver d;
    d.machine.Disconnect(0, {});
    d.Run();
    EXPECT_EQ(d.line.log, Join({"show 30272", "status 3", "Set DTR_STATE=0", "Query DCD_STATUS", "send +++",
                                "send ATH0<CR>", "status 0"},
                               Join(kClosing, {"status 0"})));
    // The answers to +++ and ATH0 arrive in time and leave no entry. The first three waits come
    // before the escape and the last 500 follows the accepted ATH0.
    EXPECT_EQ(d.waits, (std::vector<uint32_t>{500, 500, 50, 500}));
    EXPECT_FALSE(d.machine.Running());
    EXPECT_FALSE(d.line.step);
    EXPECT_FALSE(d.line.response);
}

TEST(ModemHangUp, Sequences) {
    struct Case {
        std::string_view name;
        ModemStatus status;
        uint32_t flags;
        HangUpContext context;
        std::map<std::string, std::string> answers;
        // An empty list makes each response wait time out, just as {""} does for the first one.
        std::vector<std::string> modem_answers;
        Log log;
        std::vector<uint32_t> waits;
    };
    // Both maps answer "0" to DTR_LOW, so DTR is raised again while closing. They differ in the
    // carrier: "1" leads on to +++ and ATH0, "0" goes to the closing steps without them.
    const std::map<std::string, std::string> carrier{{"Query DCD_STATUS", "1"}, {"Query DTR_LOW", "0"}};
    const std::map<std::string, std::string> no_carrier{{"Query DCD_STATUS", "0"}, {"Query DTR_LOW", "0"}};
    // The waits show which path was taken. A silent modem costs 1000 after +++ and ATH0 is never
    // sent, while a missing answer to ATH0 costs 5000 and is followed by the usual 500. A direct
    // connection neither queries the carrier nor waits the 50. Call back and redial leave the port
    // open: "close port" and "notify 30023" are absent from their logs, and the call back reports
    // 30021 instead.
    const Case cases[] = {
        {"carrier already gone",
         ModemStatus::Connected,
         0,
         {},
         no_carrier,
         {},
         Join({"show 30272", "status 3", "Set DTR_STATE=0", "Query DCD_STATUS"},
              Join(kClosing, {"status 0"})),
         {500, 500, 50, 500}},
        {"during a dial",
         ModemStatus::Dialing,
         0,
         {},
         no_carrier,
         {},
         Join({"show 30272", "status 3", "send <ESC><CR>", "Set DTR_STATE=0", "Query DCD_STATUS"},
              Join(kClosing, {"status 0"})),
         {500, 500, 50, 500}},
        {"answering, port taken",
         ModemStatus::AnswerWait,
         kDisconnectPortTaken,
         {.answering = true},
         carrier,
         {},
         Join({"show 30272"}, Join(kClosing, {"status 7"})),
         {}},
        {"answering",
         ModemStatus::AnswerWait,
         0,
         {.answering = true},
         carrier,
         {},
         Join({"show 30272", "send ATS0=0<CR>", "release hold"}, Join(kClosing, {"status 0"})),
         {3000}},
        {"direct connection",
         ModemStatus::Connected,
         0,
         {.direct_connection = true},
         carrier,
         {},
         Join({"show 30272", "status 3", "Set DTR_STATE=0"}, Join(kClosing, {"status 0"})),
         {500, 500}},
        {"modem silent",
         ModemStatus::Connected,
         0,
         {},
         carrier,
         {""},
         Join({"show 30272", "status 3", "Set DTR_STATE=0", "Query DCD_STATUS", "send +++", "status 0"},
              Join(kClosing, {"status 0"})),
         {500, 500, 50, 1000}},
        {"no answer to ATH0",
         ModemStatus::Connected,
         0,
         {},
         carrier,
         {"\r\nOK", ""},
         Join({"show 30272", "status 3", "Set DTR_STATE=0", "Query DCD_STATUS", "send +++", "send ATH0<CR>",
               "status 0", "status 0"},
              Join(kClosing, {"status 0"})),
         {500, 500, 50, 5000, 500}},
        {"close the session",
         ModemStatus::Idle,
         kDisconnectCloseSession,
         {},
         carrier,
         {},
         Join({"show 30272"}, Join(kClosing, {"close session", "status 0"})),
         {}},
        {"call back",
         ModemStatus::Connected,
         0,
         {.callback_word = true, .callback_pending = true},
         no_carrier,
         {},
         {"show 30272", "status 3", "Set DTR_STATE=0", "Query DCD_STATUS", "flush", "Query DTR_LOW",
          "Set DTR_STATE=1", "restore loop", "notify 30021", "wait for call back"},
         {500, 500, 50, 500}},
        {"redial",
         ModemStatus::Connected,
         0,
         {.redial = true},
         no_carrier,
         {},
         {"show 30272", "status 3", "Set DTR_STATE=0", "Query DCD_STATUS", "flush", "Query DTR_LOW",
          "Set DTR_STATE=1", "restore loop", "status 0", "redial"},
         {500, 500, 50, 500}},
        {"DTR meant to stay low",
         ModemStatus::Idle,
         0,
         {},
         {{"Query DTR_LOW", "1"}},
         {},
         {"show 30272", "flush", "Query DTR_LOW", "restore loop", "close port", "notify 30023", "status 0"},
         {}},
    };
    for (const auto& c : cases) {
        Driver d;
        // Set directly rather than through SetStatus, so that the starting status does not appear
        // in the log.
        d.line.status = c.status;
        d.line.answers = c.answers;
        d.modem_answers = c.modem_answers;
        d.machine.Disconnect(c.flags, c.context);
        d.Run();
        EXPECT_EQ(d.line.log, c.log) << c.name;
        EXPECT_EQ(d.waits, c.waits) << c.name;
        EXPECT_FALSE(d.machine.Running()) << c.name;
    }
}

// The second call arrives while the first step wait is still pending. It shows the text again and
// takes over the new flags, but must not restart the sequence.
TEST(ModemHangUp, SecondDisconnectOnlyChangesTheFlags) {
    Driver d;
    d.machine.Disconnect(0, {});
    ASSERT_EQ(d.line.status, ModemStatus::HangingUp);
    const auto state = d.machine.State();
    d.machine.Disconnect(kDisconnectCloseSession, {});
    EXPECT_EQ(d.machine.State(), state);
    EXPECT_TRUE(d.machine.CloseSessionFlag());
    EXPECT_EQ(std::count(d.line.log.begin(), d.line.log.end(), "show 30272"), 2);
    // DTR drops only after the first wait has run out, so nothing has been sent to the port yet.
    EXPECT_EQ(std::count(d.line.log.begin(), d.line.log.end(), "Set DTR_STATE=0"), 0);
    d.Run();
    // Exactly one drop shows that the two calls shared one sequence.
    EXPECT_EQ(std::count(d.line.log.begin(), d.line.log.end(), "Set DTR_STATE=0"), 1);
    EXPECT_EQ(d.line.log.back(), "status 0");
    // The flag came with the second call alone, yet it is honoured at the end, just before the
    // final status.
    EXPECT_EQ(d.line.log[d.line.log.size() - 2], "close session");
}

TEST(ModemHangUp, FailureHangUpKeepsItsTextAndReceivedDataPassesThrough) {
    Driver d;
    // The third argument, false, suppresses "show 30272", so a text already on display is not
    // replaced.
    d.machine.Disconnect(0, {}, false);
    EXPECT_EQ(std::count(d.line.log.begin(), d.line.log.end(), "show 30272"), 0);
    // OnCharacter hands back what it was given during the first wait, so data still arriving is
    // not swallowed.
    for (const char c : std::string_view("xyz")) EXPECT_EQ(d.machine.OnCharacter(c), c);
    d.Run();
    EXPECT_EQ(d.line.log.back(), "status 0");
}

}  // namespace
