// The TAPI driver's connection machine over a scripted line: TAPI's replies and call states and
// the timers are fired by hand, and what the machine did is read from a log.
#include "connection_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace lk::tapi;

// Each override either returns a scripted value or records what the machine asked for. Nothing
// here runs by itself: requests stay unanswered and timers only set a flag until a test calls the
// machine's matching On method.
class ScriptedLine : public CallLine {
public:
    std::vector<std::string> log;
    std::vector<uint32_t> shown_texts;  // 1035 status texts, in order
    std::vector<std::string> calls;     // pieces given to lineMakeCall
    // The line can perform all three modifier groups by default, so a number is split at "?"
    // alone. Tests that need prompts for dial tone set this to 0.
    uint32_t device_caps = kDevCapDialBilling | kDevCapDialDialTone | kDevCapDialQuiet;
    uint32_t address_caps = kAddrCapPartialDial;
    // For open_result and handle_result 0 means success. For drop_result and dial_result 0 means
    // that the request is taken and gets a fresh id. Any other value is handed back to the machine
    // as it stands, which is how a refusal at once is scripted.
    int32_t open_result = 0, drop_result = 0, handle_result = 0, dial_result = 0;
    bool activate_ok = true;
    bool in_service = true;
    bool line_open = false, call_held = false;
    // SetStatus, ManagerSetStatus and ManagerStatus all share this one value, but only SetStatus
    // writes to the log.
    uint32_t status = kStatusIdle;
    // Request ids count up from here. Each request is numbered by pre-increment, so the first one
    // returns 101 and this field then holds the id issued last. The tests rely on that when they
    // pass next_request to OnReply. A request refused at once uses up no id.
    uint32_t next_request = 100;
    // There is one slot for both kinds of second timer, so starting one kind replaces the other.
    // An empty slot means that neither is running.
    std::optional<SecondTimer> second_timer;
    bool state_timer = false, continue_timer = false;

    bool HasLine() override { return true; }
    bool LineOpenElsewhere() override { return false; }
    int32_t OpenLine(bool for_incoming) override {
        log.push_back(for_incoming ? "open incoming" : "open");
        // The line counts as open only when the open succeeded, so a failed open leaves nothing
        // for CloseLine to log.
        if (open_result == 0) line_open = true;
        return open_result;
    }
    bool InService() override { return in_service; }
    int32_t SetStatusMessages(uint32_t states) override {
        log.push_back("messages " + std::to_string(states));
        return 0;
    }
    int32_t SetNumRings(uint32_t) override { return 0; }
    uint32_t DeviceCapabilities() override { return device_caps; }
    uint32_t AddressCapabilities() override { return address_caps; }
    // Runs the real composer with no flags, location or translator, so a number that fits comes
    // back unchanged. A number over the length limit is refused here, before any call is made.
    ComposeResult Compose(const std::string& number) override {
        return ComposeDialStrings(0, {number, "", "", 0}, std::nullopt, nullptr);
    }
    int32_t MakeCall(const std::string& piece, const std::string&) override {
        log.push_back("makecall " + piece);
        calls.push_back(piece);
        // The call is held as soon as it is requested, not when the reply arrives. A reply with an
        // error therefore still leaves a call that has to be deallocated.
        call_held = true;
        return static_cast<int32_t>(++next_request);
    }
    int32_t Dial(const std::string& piece) override {
        // Logged before the refusal is looked at, so a refused piece shows up in the log as well
        // as the pieces that replace it.
        log.push_back("dial " + piece);
        // A refusal is scripted for the next lineDial only.
        if (const int32_t refusal = std::exchange(dial_result, 0); refusal != 0) return refusal;
        return static_cast<int32_t>(++next_request);
    }
    bool HasCall() override { return call_held; }
    uint32_t rings = 1;
    int32_t accept_result = 0;  // 0: the next request id
    HandOffResult hand_off = HandOffResult::NotHandedOff;
    std::vector<uint32_t> notified;
    bool AdoptCall(uint32_t call) override {
        log.push_back("adopt " + std::to_string(call));
        call_held = true;
        return true;
    }
    int32_t Accept() override {
        log.push_back("accept");
        return accept_result != 0 ? accept_result : static_cast<int32_t>(++next_request);
    }
    int32_t Answer() override {
        log.push_back("answer");
        return static_cast<int32_t>(++next_request);
    }
    uint32_t NumRings() override { return rings; }
    void SetDataMediaMode() override { log.push_back("data media"); }
    HandOffResult HandOff() override {
        log.push_back("hand off");
        return hand_off;
    }
    void Notify(uint32_t code) override { notified.push_back(code); }
    int32_t Drop() override {
        log.push_back("drop");
        return drop_result != 0 ? drop_result : static_cast<int32_t>(++next_request);
    }
    void DeallocateCall() override {
        // Logged only while a call is held, so a repeated deallocation adds no entry and the tests
        // can compare exact log sequences. CloseLine does the same for the line.
        if (call_held) log.push_back("deallocate");
        call_held = false;
    }
    void CloseLine() override {
        if (line_open) log.push_back("close");
        line_open = false;
    }
    int32_t CommHandle(uint32_t& handle) override {
        // The handle is filled in even when handle_result is an error, so a machine that ignored
        // the result would be caught by an "activate 7" entry.
        handle = 7;
        return handle_result;
    }
    void SetStatus(uint32_t value) override {
        status = value;
        log.push_back("status " + std::to_string(value));
    }
    uint32_t ManagerStatus() override { return status; }
    void ManagerSetStatus(uint32_t value) override { status = value; }
    bool ActivatePort(uint32_t handle) override {
        log.push_back("activate " + std::to_string(handle));
        return activate_ok;
    }
    void DeactivatePort() override { log.push_back("deactivate"); }
    std::optional<uint32_t> TemporaryAttempts() override { return std::nullopt; }
    void SetAttempts(uint32_t) override {}
    void CloseSession() override { log.push_back("close session"); }
    void PostWindow(uint32_t message, uint32_t value) override {
        // Window messages other than the status text and the continue prompt are ignored.
        if (message == kWindowStatus) shown_texts.push_back(value);
        if (message == kWindowContinuePrompt) log.push_back("prompt " + std::to_string(value));
    }
    void ShowDialText(const std::string&) override {}
    void StartSecondTimer(uint32_t, SecondTimer kind) override { second_timer = kind; }
    void StopSecondTimer() override { second_timer.reset(); }
    void StartStateTimer(uint32_t) override { state_timer = true; }
    void StopStateTimer() override { state_timer = false; }
    bool StartContinueTimer(uint32_t) override {
        continue_timer = true;
        return true;
    }

    bool Logged(const std::string& entry) const {
        return std::find(log.begin(), log.end(), entry) != log.end();
    }
    bool Shown(uint32_t text) const {
        return std::find(shown_texts.begin(), shown_texts.end(), text) != shown_texts.end();
    }
};

constexpr uint32_t kBusyMode = 0x20;

class TapiConnection : public ::testing::Test {
protected:
    // Declared before the machine, which is built on it: members are constructed in this order and
    // destroyed in reverse, so the line outlives the machine.
    ScriptedLine line;
    ConnectionMachine machine{line};

    // The carrier wait of 30 is the value the tests pass to OnAttemptTick to let an attempt run
    // out of time. The pause of 2 is short enough for RunOutPause to finish within its ten ticks.
    ConnectSettings Settings(std::string numbers, uint32_t attempts = 1) {
        ConnectSettings settings;
        settings.numbers = std::move(numbers);
        settings.attempts = attempts;
        settings.carrier_wait = 30;
        settings.retry_after = 2;
        return settings;
    }
    // Answers the request issued last, since next_request holds that id. A result of 0 reports
    // success; an error code makes the request fail after it had been accepted.
    void Reply(uint32_t result = 0) { machine.OnReply(line.next_request, result); }
    void Call(uint32_t state, uint32_t detail = 0) {
        // The first argument says that the message belongs to the machine's own call. Tests about
        // foreign or newly offered calls pass false and so call OnCallState directly.
        machine.OnCallState(true, state, detail, kPrivilegeNone);
    }
    void FireContinue() {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(line.continue_timer);
        // Cleared before the machine runs, because OnContinueTimer may start the timer again.
        // Clearing it afterwards would wipe out that new start.
        line.continue_timer = false;
        machine.OnContinueTimer();
    }
    // Takes a dropped call down: the drop's reply and the idle call.
    void FinishDrop() {
        // The order matters: the timer may have to run out before the drop is requested, and only
        // then is there a drop reply to give. Both steps are skipped when the machine is not
        // waiting for them, so the helper serves hang-ups with and without a message.
        if (line.continue_timer) FireContinue();
        if (machine.State() == MachineState::AwaitDropReply) Reply();
        Call(kCallIdle);
    }
    // Lets the pause between attempts run out.
    void RunOutPause() {
        // The limit of ten ticks keeps a pause that never ends from hanging the test; the checks
        // that follow would fail instead. An empty timer compares unequal to PauseTick, so nothing
        // happens when no pause is running.
        for (int tick = 0; tick < 10 && line.second_timer == SecondTimer::PauseTick; ++tick)
            machine.OnPauseTick();
    }
    void ExpectIdleAndClosed() {
        EXPECT_EQ(line.status, kStatusIdle);
        EXPECT_FALSE(line.line_open);
        EXPECT_FALSE(line.call_held);
        EXPECT_EQ(machine.State(), MachineState::Done);
    }
};

TEST_F(TapiConnection, ConnectedCallHandsItsHandleToThePortAndHangsUp) {
    EXPECT_EQ(machine.Connect(0, Settings("555")), kResultOk);
    EXPECT_EQ(line.calls, std::vector<std::string>{"555"});
    Reply();
    Call(kCallDialing);
    // The connected state makes the machine fetch the comm handle, which is 7 on the scripted
    // line, and give it to the port. The attempt timer must stop here, or it would later end a
    // call that is up.
    Call(kCallConnected);
    EXPECT_EQ(line.status, kStatusConnected);
    EXPECT_TRUE(line.Logged("activate 7"));
    EXPECT_FALSE(line.second_timer.has_value());

    EXPECT_EQ(machine.Disconnect(0), kResultOk);
    EXPECT_EQ(line.status, kStatusHangingUp);
    FinishDrop();
    // The last six entries fix the order of the hang-up: the port is let go before the call is
    // dropped, the call is deallocated before the line closes, and the idle status comes last,
    // when nothing is held any more.
    const std::vector<std::string> tail(line.log.end() - 6, line.log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"status 3", "deactivate", "drop", "deallocate", "close",
                                              "status 0"}));
    ExpectIdleAndClosed();
    // The line can be taken again.
    EXPECT_EQ(machine.Connect(0, Settings("555")), kResultOk);
    EXPECT_EQ(line.calls.size(), 2u);
}

TEST_F(TapiConnection, BusyNumbersAreRedialedInTurnUntilTheAttemptsRunOut) {
    // The byte FF separates the numbers. The literal is broken in two because a hex escape takes
    // in all hex digits that follow, and the B would otherwise become part of it.
    machine.Connect(0, Settings("A\xFF"
                                "B",
                                3));
    for (int attempt = 0; attempt < 3; ++attempt) {
        Reply();
        Call(kCallBusy);
        Call(kCallDisconnected, kBusyMode);
        // The drop is played to its end in each round. The pause, and with it the next call,
        // starts only after the old call has gone idle.
        FinishDrop();
        RunOutPause();
    }
    // Three attempts over two numbers go A, B and back to A. The attempts are counted over the
    // whole list, not for each number.
    EXPECT_EQ(line.calls, (std::vector<std::string>{"A", "B", "A"}));
    EXPECT_TRUE(line.Shown(kTextFailedToConnect));
    if (line.continue_timer) FireContinue();
    ExpectIdleAndClosed();
}

TEST_F(TapiConnection, CancelDuringThePauseDialsNoMore) {
    // After a busy call, and after an attempt that ran out of time without a carrier.
    for (const bool busy : {true, false}) {
        SCOPED_TRACE(busy ? "busy" : "no carrier");
        ScriptedLine fresh;
        ConnectionMachine m{fresh};
        m.Connect(0, Settings("555", 3));
        m.OnReply(fresh.next_request, 0);
        if (busy) {
            m.OnCallState(true, kCallDisconnected, kBusyMode, kPrivilegeNone);
        } else {
            // Settings gives a carrier wait of 30, so a tick reporting 30 ends the attempt. The
            // machine shows its text first and drops the call when the continue timer runs out.
            m.OnAttemptTick(30);
            EXPECT_TRUE(fresh.Shown(kTextNoCarrier));
            ASSERT_TRUE(fresh.continue_timer);
            m.OnContinueTimer();
        }
        m.OnReply(fresh.next_request, 0);
        m.OnCallState(true, kCallIdle, 0, kPrivilegeNone);
        ASSERT_EQ(fresh.second_timer, SecondTimer::PauseTick);
        // One tick of a pause of 2, so the cancel falls in the middle of the pause.
        m.OnPauseTick();
        EXPECT_EQ(m.Disconnect(0), kResultOk);
        if (fresh.continue_timer) m.OnContinueTimer();
        // Five ticks are more than the whole pause. If the cancel had left the pause or the
        // remaining attempts standing, a second call would be logged here.
        for (int tick = 0; tick < 5; ++tick) m.OnPauseTick();
        EXPECT_EQ(fresh.calls.size(), 1u);
        EXPECT_EQ(fresh.status, kStatusIdle);
        EXPECT_FALSE(fresh.line_open);
    }
}

TEST_F(TapiConnection, DialNowInThePauseStartsTheNextAttemptAtOnce) {
    machine.Connect(0, Settings("555", 3));
    Reply();
    Call(kCallDisconnected, kBusyMode);
    FinishDrop();
    ASSERT_EQ(line.second_timer, SecondTimer::PauseTick);
    // Two of the three attempts are still left. Dial Now gives up the rest of the pause and makes
    // the next call before it returns, without a tick.
    machine.DialNow();
    EXPECT_EQ(line.calls.size(), 2u);
    EXPECT_EQ(machine.Mode(), MachineMode::Connect);
    // While the call is being dialed, Dial Now changes nothing.
    machine.DialNow();
    EXPECT_EQ(line.calls.size(), 2u);
}

TEST_F(TapiConnection, PartialDialingPromptsAndContinues) {
    // With no modifier the line can perform, "9W555" is cut at the W. The first piece goes to
    // lineMakeCall as "9;", where the semicolon says that more digits follow, and the user is
    // asked to listen for the dial tone in place of the W.
    line.device_caps = 0;
    machine.Connect(0, Settings("9W555"));
    EXPECT_EQ(line.calls, std::vector<std::string>{"9;"});
    Reply();
    EXPECT_EQ(machine.State(), MachineState::AwaitContinue);
    EXPECT_TRUE(line.Logged("prompt " + std::to_string(kTextPromptDialTone)));
    // The user's go-ahead sends the rest by lineDial, on the same call.
    machine.Continue();
    EXPECT_TRUE(line.Logged("dial 555"));

    // Without partial dialing on the address the attempt fails and leaves nothing open.
    ScriptedLine plain;
    plain.device_caps = 0;
    plain.address_caps = 0;
    ConnectionMachine m{plain};
    // The missing support is noticed before lineMakeCall, so Connect itself reports the failure
    // and no reply is needed.
    EXPECT_EQ(m.Connect(0, Settings("9W555")), kResultConnectFailed);
    EXPECT_TRUE(plain.Shown(kTextPartialDialUnsupported));
    if (plain.continue_timer) m.OnContinueTimer();
    EXPECT_EQ(plain.status, kStatusIdle);
    EXPECT_FALSE(plain.line_open);
}

TEST_F(TapiConnection, RefusedModifierPieceIsDialedAgainInSmallerPieces) {
    // Only Dial uses up this refusal. The first piece "1;" goes through MakeCall and is not
    // touched by it.
    line.dial_result = static_cast<int32_t>(kLineErrDialDialTone);
    // The line claims all three modifier groups, so at first only the "?" splits: "1;" and then
    // "2W3".
    machine.Connect(0, Settings("1?2W3"));
    Reply();
    machine.Continue();
    EXPECT_TRUE(line.Logged("dial 2W3"));
    // The refusal of "2W3" makes the machine split that piece at the W too. It sends "2;" at once
    // and waits at the new prompt with "3" still to dial.
    EXPECT_TRUE(line.Logged("dial 2;"));
    EXPECT_EQ(machine.State(), MachineState::AwaitContinue);
}

TEST_F(TapiConnection, ConnectedCallWithoutAUsablePortIsHungUp) {
    struct Case {
        const char* name;
        int32_t handle_result;
        bool activate_ok;
        uint32_t text;
    };
    const Case cases[] = {
        {"no comm handle", static_cast<int32_t>(kLineErrOperationFailed), true, kTextOperationFailed},
        {"port refuses the handle", 0, false, kTextOperationFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLine fresh;
        fresh.handle_result = c.handle_result;
        fresh.activate_ok = c.activate_ok;
        ConnectionMachine m{fresh};
        m.Connect(0, Settings("555"));
        m.OnReply(fresh.next_request, 0);
        m.OnCallState(true, kCallConnected, 0, kPrivilegeNone);
        EXPECT_TRUE(fresh.Shown(c.text));
        // The call itself is up, so it has to be taken down like any other; the connected status
        // must not remain when the port has nothing to work with.
        EXPECT_EQ(fresh.status, kStatusHangingUp);
        // The port is offered a handle only when fetching it succeeded, so the first case must not
        // log an activation and the second must.
        EXPECT_EQ(fresh.Logged("activate 7"), c.handle_result == 0);
    }
}

TEST_F(TapiConnection, ErrorsEndWithNothingOpenAndTheLineFreeAgain) {
    // A drop refused at once, and a drop whose reply never comes.
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "drop refused" : "drop reply missing");
        ScriptedLine fresh;
        if (refused) fresh.drop_result = static_cast<int32_t>(kLineErrOperationFailed);
        ConnectionMachine m{fresh};
        m.Connect(0, Settings("555"));
        m.OnReply(fresh.next_request, 0);
        m.OnCallState(true, kCallConnected, 0, kPrivilegeNone);
        m.Disconnect(0);
        // The drop is requested once this timer has run out. When it is refused at once there is
        // no reply to wait for, and the machine finishes in the same step.
        m.OnContinueTimer();
        if (!refused) {
            ASSERT_TRUE(fresh.state_timer);
            // With an accepted drop the state timer is the way out when TAPI stays silent. Without
            // it the line would stay taken for good.
            m.OnStateTimer();
        }
        EXPECT_EQ(fresh.status, kStatusIdle);
        EXPECT_FALSE(fresh.line_open);
        EXPECT_FALSE(fresh.call_held);
        // A new Connect succeeds only if the failed hang-up really gave up the line and the call.
        EXPECT_EQ(m.Connect(0, Settings("555")), kResultOk);
    }

    // A failed open, an asynchronous error while dialing, and a number that does not fit.
    line.open_result = static_cast<int32_t>(kLineErrResourceUnavail);
    // The three failures below run on the same machine, so each also shows that the one before
    // left it ready for use. Their texts differ because Shown searches everything shown so far.
    EXPECT_EQ(machine.Connect(0, Settings("555")), kResultConnectFailed);
    EXPECT_TRUE(line.Shown(kTextResourceUnavailable));
    if (line.continue_timer) FireContinue();
    ExpectIdleAndClosed();

    line.open_result = 0;
    machine.Connect(0, Settings("555"));
    // The call was accepted and then failed in its reply, so unlike a failed open there is still a
    // call to take down, which FinishDrop does.
    Reply(kLineErrCallUnavail);
    EXPECT_TRUE(line.Shown(kTextNoDialtone));
    FinishDrop();
    ExpectIdleAndClosed();

    // The scripted Compose runs the real length check, and 300 digits are over the limit. The
    // attempt ends before lineMakeCall.
    EXPECT_EQ(machine.Connect(0, Settings(std::string(300, '5'))), kResultConnectFailed);
    EXPECT_TRUE(line.Shown(kTextBadAddress));
    if (line.continue_timer) FireContinue();
    ExpectIdleAndClosed();
}

TEST_F(TapiConnection, MessagesForOtherRequestsAndCallsChangeNothing) {
    machine.Connect(0, Settings("555"));
    const uint32_t pending = machine.PendingRequest();
    ASSERT_NE(pending, 0u);
    // This id was never issued. The error must not be charged to the request that is still
    // pending, or a late reply could end a healthy attempt.
    machine.OnReply(pending + 50, kLineErrOperationFailed);
    EXPECT_EQ(machine.PendingRequest(), pending);
    // A busy disconnect of the machine's own call would start a redial. With false as the first
    // argument it concerns some other call on the line.
    machine.OnCallState(false, kCallDisconnected, kBusyMode, kPrivilegeNone);
    EXPECT_EQ(machine.Mode(), MachineMode::Connect);
    EXPECT_EQ(line.status, kStatusConnecting);
}

TEST_F(TapiConnection, LineOutOfServiceWaitsForServiceWithTheServiceMessagesOn) {
    line.in_service = false;
    machine.Connect(0, Settings("555"));
    EXPECT_EQ(machine.State(), MachineState::AwaitInService);
    EXPECT_TRUE(line.Logged("messages " + std::to_string(kWaitServiceMessages)));
    EXPECT_TRUE(line.calls.empty());
    // The script still reports the line as out of service here, so it is the message itself that
    // lets the machine go on and dial.
    machine.OnLineState(kLineInService);
    EXPECT_EQ(line.calls, std::vector<std::string>{"555"});
}

TEST_F(TapiConnection, UnknownStatusIsRecordedAndRefused) {
    // The error code does not mean that nothing changed: the value is stored all the same, and
    // Status returns it afterwards.
    EXPECT_EQ(machine.SetStatus(4), kResultBadStatus);
    EXPECT_EQ(machine.Status(), 4u);
}

// The value has no meaning beyond telling calls apart. It appears in the log in decimal, as "adopt
// 119".
constexpr uint32_t kOfferedCall = 0x77;

// Takes an incoming call up to the answer: offered, accepted, rung.
void OfferAndAccept(ConnectionMachine& m, ScriptedLine& l, uint32_t call = kOfferedCall) {
    // The first argument is false because an offered call is not yet the machine's own. It becomes
    // so when the machine adopts it.
    m.OnCallState(false, kCallOffering, 0, kPrivilegeOwner, call);
    // Answers the accept request. When one ring is enough the machine asks for the answer during
    // this very call, so next_request then holds the id of the answer, and the next OnReply from
    // the test confirms that.
    m.OnReply(l.next_request, 0);
}

TEST_F(TapiConnection, AnsweringTakesTheOfferedCallAfterItsRings) {
    // With one ring the call is answered at once; with three the line's ring reports count.
    for (const uint32_t rings : {1u, 3u}) {
        SCOPED_TRACE(rings);
        ScriptedLine fresh;
        fresh.rings = rings;
        ConnectionMachine m{fresh};
        EXPECT_EQ(m.Connect(kConnectAnswer, Settings("")), kResultOk);
        EXPECT_TRUE(fresh.Logged("open incoming"));
        EXPECT_EQ(fresh.status, kStatusWaitAnswer);
        EXPECT_EQ(m.State(), MachineState::AwaitCall);
        EXPECT_TRUE(fresh.calls.empty());

        OfferAndAccept(m, fresh);
        EXPECT_TRUE(fresh.Logged("adopt " + std::to_string(kOfferedCall)));
        EXPECT_TRUE(fresh.Logged("accept"));
        if (rings > 1) {
            EXPECT_EQ(m.State(), MachineState::AwaitRings);
            // Two rings out of three must not answer yet; the third does. The count comes from the
            // message, so a skipped or repeated report does not matter.
            m.OnLineState(kLineRinging, rings - 1);
            EXPECT_FALSE(fresh.Logged("answer"));
            m.OnLineState(kLineRinging, rings);
        }
        EXPECT_TRUE(fresh.Logged("answer"));
        // The wait for a carrier starts with the answer, not with the offer, so slow ringing does
        // not use it up. It stops once the call is connected.
        EXPECT_EQ(fresh.second_timer, SecondTimer::AttemptTick);
        m.OnReply(fresh.next_request, 0);
        EXPECT_EQ(m.State(), MachineState::Answered);
        m.OnCallState(true, kCallConnected, 0, kPrivilegeNone);
        EXPECT_EQ(fresh.status, kStatusConnected);
        EXPECT_TRUE(fresh.Logged("data media"));
        EXPECT_TRUE(fresh.Logged("activate 7"));
        EXPECT_FALSE(fresh.second_timer.has_value());
    }
}

TEST_F(TapiConnection, AnsweredCallThatNeverConnectsLeavesTheLineWaiting) {
    struct Case {
        const char* name;
        HandOffResult hand_off;
        bool dropped;
    };
    const Case cases[] = {
        {"not for another application", HandOffResult::NotHandedOff, true},
        {"hand-off refused", HandOffResult::Failed, true},
        {"handed off", HandOffResult::HandedOff, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLine fresh;
        fresh.hand_off = c.hand_off;
        ConnectionMachine m{fresh};
        m.Connect(kConnectAnswer, Settings(""));
        OfferAndAccept(m, fresh);
        m.OnReply(fresh.next_request, 0);
        // The carrier wait of 30 is over, and the call is offered to other applications before the
        // machine decides to drop it.
        m.OnAttemptTick(30);
        EXPECT_TRUE(fresh.Logged("hand off"));
        if (fresh.continue_timer) m.OnContinueTimer();
        if (m.State() == MachineState::AwaitDropReply) m.OnReply(fresh.next_request, 0);
        m.OnCallState(true, kCallIdle, 0, kPrivilegeNone);
        EXPECT_EQ(fresh.Logged("drop"), c.dropped);
        EXPECT_FALSE(fresh.call_held);
        // Unlike a failed outgoing attempt, this one keeps the line open, so the next caller can
        // be answered without a new Connect.
        EXPECT_TRUE(fresh.line_open);
        EXPECT_EQ(m.State(), MachineState::AwaitCall);
        EXPECT_EQ(fresh.status, kStatusWaitAnswer);

        // The next call is taken, and a disconnect still ends the wait with the line closed.
        fresh.log.clear();
        OfferAndAccept(m, fresh, kOfferedCall + 1);
        EXPECT_TRUE(fresh.Logged("answer"));
        m.Disconnect(0);
        if (fresh.continue_timer) m.OnContinueTimer();
        // The answer to the second call has had no reply yet, so the hang-up may have to wait for
        // that request first. A tick moves the machine on without it, and the drop then follows as
        // usual.
        if (m.State() == MachineState::AwaitReplyBeforeHangUp) m.OnPauseTick();
        if (fresh.continue_timer) m.OnContinueTimer();
        if (m.State() == MachineState::AwaitDropReply) m.OnReply(fresh.next_request, 0);
        m.OnCallState(true, kCallIdle, 0, kPrivilegeNone);
        EXPECT_EQ(fresh.status, kStatusIdle);
        EXPECT_FALSE(fresh.line_open);
        EXPECT_FALSE(fresh.call_held);
    }
}

TEST_F(TapiConnection, WaitingLineTakesOnlyCallsOfferedToItsOwner) {
    machine.Connect(kConnectWaitForCall, Settings(""));
    EXPECT_EQ(line.status, kStatusWaitCall);
    // Three messages that must not take the call: an offer seen only as a monitor, another state
    // seen as a monitor, and a state other than offering seen as owner. Both the offering state
    // and owner privilege are required.
    machine.OnCallState(false, kCallOffering, 0, kPrivilegeMonitor, kOfferedCall);
    machine.OnCallState(false, kCallDisconnected, 0, kPrivilegeMonitor, kOfferedCall);
    machine.OnCallState(false, kCallBusy, 0, kPrivilegeOwner, kOfferedCall);
    EXPECT_FALSE(line.Logged("adopt " + std::to_string(kOfferedCall)));
    EXPECT_EQ(machine.State(), MachineState::AwaitCall);
    EXPECT_EQ(line.status, kStatusWaitCall);
    // A refused accept ends the wait with nothing open.
    line.accept_result = static_cast<int32_t>(kLineErrOperationFailed);
    machine.OnCallState(false, kCallOffering, 0, kPrivilegeOwner, kOfferedCall);
    EXPECT_TRUE(line.Shown(kTextOperationFailed));
    FinishDrop();
    ExpectIdleAndClosed();
}

TEST_F(TapiConnection, RemoteHangUpWithCallbackSetWaitsForTheCallBack) {
    auto settings = Settings("555");
    settings.callback = true;
    machine.Connect(0, settings);
    Reply();
    Call(kCallConnected);
    // The call was connected and the other side ended it normally, which is what makes the machine
    // wait for a call back instead of finishing.
    Call(kCallDisconnected, kDisconnectNormal);
    FinishDrop();
    EXPECT_EQ(line.notified, std::vector<uint32_t>{kNotifyCallbackPending});
    // The outgoing call logged plain "open". This entry shows that the line was opened anew to
    // take calls.
    EXPECT_TRUE(line.Logged("open incoming"));
    EXPECT_EQ(line.status, kStatusWaitCall);
    EXPECT_EQ(machine.State(), MachineState::AwaitCall);

    // The call back connects; when it ends normally no further call back is awaited.
    OfferAndAccept(machine, line);
    machine.OnReply(line.next_request, 0);
    Call(kCallConnected);
    EXPECT_EQ(line.status, kStatusConnected);
    Call(kCallDisconnected, kDisconnectNormal);
    FinishDrop();
    // The callback setting is used up by the first hang-up. If it were applied again, the two
    // sides could go on waiting for each other after every call.
    EXPECT_EQ(line.notified.size(), 1u);
    ExpectIdleAndClosed();
}

TEST_F(TapiConnection, AnswerModeEndsInStatusSevenWhenTheLineIsLent) {
    machine.Connect(kConnectAnswer, Settings(""));
    // No call has come in, so there is nothing to drop. The reason given here decides the final
    // status, which is the lent one instead of idle, while the line is closed as usual.
    machine.Disconnect(kDisconnectLineLent);
    if (line.continue_timer) FireContinue();
    EXPECT_EQ(line.status, kStatusLineLent);
    EXPECT_FALSE(line.line_open);
}

}  // namespace
