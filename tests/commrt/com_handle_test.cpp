// The Com handle through the built library, with the scripted device libraries as the port.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../support/scripted_device.h"
#include "../support/temp_dir.h"
#include "lk_com.h"

namespace {

using lktest::ComSession;
using lktest::PeerPath;
using lktest::ScriptedDevice;
using lktest::TempDir;

// Binary mode keeps line-end bytes from being translated on Windows, so the file holds exactly the
// given bytes. The temporary stream is destroyed at the end of the statement, which flushes and
// closes the file before the function returns.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Pairs a scripted device library with a Com session. The member order matters: m_s is declared
// last and so destroyed first, which means the session goes away while m_device still exists.
class ComHandle : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so the tests can use the handle
    // and the device without checking them again.
    void SetUp() override {
        ASSERT_TRUE(m_device.Loaded());
        ASSERT_NE(m_s.Com(), nullptr);
    }
    COM_HANDLE Com() const { return m_s.Com(); }
    // The order is needed: without a bound device ComActivatePort answers kComNoLibrary. An ASSERT
    // that fails here leaves this helper but not the calling test, which would carry on with a
    // closed port.
    void BindAndOpen(const char* port = "TEST1") {
        ASSERT_EQ(ComSetDeviceFromFile(Com(), m_device.Path().c_str()), 0);
        ASSERT_EQ(ComSetPortName(Com(), port), 0);
        ASSERT_EQ(ComActivatePort(Com()), 0);
    }
    // The result code is ignored on purpose of the callers: the buffer starts zeroed, so a handle
    // with nothing bound reads as an empty string. The size goes in as the capacity and comes back
    // as the name's length.
    std::string DeviceName() {
        char name[64] = {};
        uint16_t size = sizeof name;
        ComGetDeviceName(Com(), name, &size);
        return name;
    }

    ScriptedDevice m_device;
    ComSession m_s;
};

TEST_F(ComHandle, BindsByFileOnceAndReadsItsItemsOnce) {
    ASSERT_EQ(ComSetDeviceFromFile(Com(), m_device.Path().c_str()), 0);
    EXPECT_EQ(DeviceName(), "Scripted Device");
    EXPECT_EQ(ComSetDeviceFromFile(Com(), m_device.Path().c_str()), 0);
    // Both counters stay at 1 after the second bind to the same path, so rebinding the bound
    // library neither initializes it nor reads its items again.
    EXPECT_EQ(m_device.Get("initialized"), 1);
    EXPECT_EQ(m_device.Get("reads"), 1);
    const char* driver = nullptr;
    EXPECT_EQ(ComDeviceGetModemDriver(Com(), &driver), 0);
    EXPECT_STREQ(driver, "LKXWTEST.DLL");
    EXPECT_EQ(ComDeviceIsPortDefined(Com()), 1);
    // The name's length comes back; a buffer one short gets nothing.
    char name[15] = "unchanged";
    // "Scripted Device" is 15 characters and needs 16 bytes with its terminator. With 15 bytes the
    // call still returns 0, so a caller has to compare the returned size with its capacity to
    // notice that nothing was copied.
    uint16_t size = sizeof name;
    EXPECT_EQ(ComGetDeviceName(Com(), name, &size), 0);
    EXPECT_EQ(size, 15);
    EXPECT_STREQ(name, "unchanged");
    // Binding nothing closes the device.
    EXPECT_EQ(ComSetDeviceFromName(Com(), ""), 0);
    EXPECT_EQ(m_device.Get("closes"), 1);
    EXPECT_EQ(DeviceName(), "");
}

TEST_F(ComHandle, OptionalEntryPointsGetDefaults) {
    // This library stands for one without the optional entry points. The handle then fills in its
    // own answers: LKXWSTD.DLL as the modem driver, 0 for a defined port and success for the
    // preconnect step.
    ScriptedDevice minimal("LKCWMIN.DLL");
    ASSERT_EQ(ComSetDeviceFromFile(Com(), minimal.Path().c_str()), 0);
    const char* driver = nullptr;
    EXPECT_EQ(ComDeviceGetModemDriver(Com(), &driver), 0);
    EXPECT_STREQ(driver, "LKXWSTD.DLL");
    EXPECT_EQ(ComDeviceIsPortDefined(Com()), 0);
    ComSetPortName(Com(), "REFUSE");
    EXPECT_EQ(ComPreconnect(Com()), 0);  // the built-in accepts any port
}

TEST_F(ComHandle, BindingFailuresLeaveNothingBound) {
    TempDir dir;
    const std::string junk = dir / "LKCWJUNK.DLL";
    WriteFile(junk, "not a library");
    // The table covers an empty path, a missing file, a missing folder, a file that is no library,
    // a library without the device entry points and a name of 300 characters, which is longer than
    // MAX_PATH.
    struct Case {
        std::string path;
        uint16_t result;
    } cases[] = {
        {"", kComNoLibrary},
        {dir / "LKCWNONE.DLL", kComNotFound},
        {dir / "missing\\LKCWNONE.DLL", kComNotFound},
        {junk, kComBadLibrary},
        {PeerPath("ZRCDA32K.dll"), kComBadLibrary},  // a library, but no device entry points
        {std::string(300, 'a'), kComNotFound},
    };
    for (const Case& c : cases) {
        // A working device is bound before each case, so the checks below show that a failed bind
        // also removes the earlier device. Without this step the empty device name would prove
        // nothing after the first case.
        ASSERT_EQ(ComSetDeviceFromFile(Com(), m_device.Path().c_str()), 0);
        EXPECT_EQ(ComSetDeviceFromFile(Com(), c.path.c_str()), c.result) << c.path;
        EXPECT_EQ(DeviceName(), "") << c.path;
        EXPECT_EQ(ComActivatePort(Com()), kComNoLibrary) << c.path;
    }
}

TEST_F(ComHandle, UnknownDeviceNameUnbindsEveryTime) {
    ASSERT_EQ(ComSetDeviceFromFile(Com(), m_device.Path().c_str()), 0);
    EXPECT_EQ(ComSetDeviceFromName(Com(), "No Such Device"), kComNotFound);
    EXPECT_EQ(DeviceName(), "");
    // The first call already unbound the device, so this one starts from an empty handle and must
    // still report kComNotFound rather than success for having nothing to do.
    EXPECT_EQ(ComSetDeviceFromName(Com(), "No Such Device"), kComNotFound);
    EXPECT_EQ(ComSetDeviceFromName(Com(), std::string(40, 'n').c_str()), kComNotFound);
}

TEST_F(ComHandle, PortNameActivationAndDeactivation) {
    EXPECT_EQ(ComSetPortName(Com(), nullptr), kComNullArgument);
    // A name that is too long gets the same code as a null pointer, so the code alone does not
    // tell a caller which of the two went wrong.
    EXPECT_EQ(ComSetPortName(Com(), std::string(120, 'p').c_str()), kComNullArgument);
    EXPECT_EQ(ComActivatePort(Com()), kComNoLibrary);
    BindAndOpen();
    // ComIsActive answers like a status code, not like a boolean: 0 means the port is open, and
    // kComBuiltIn comes back once it is closed. Testing the result for truth would turn the
    // meaning round.
    EXPECT_EQ(ComIsActive(Com()), 0);
    // Activating an open port succeeds without going to the device again, which is why the
    // activate counter stays at 1 after two calls.
    EXPECT_EQ(ComActivatePort(Com()), 0);
    EXPECT_EQ(m_device.Get("activates"), 1);
    // On an open port a new name is stored for the next activation.
    EXPECT_EQ(ComSetPortName(Com(), "TEST2"), kComPortActive);
    char name[8];
    uint16_t size = sizeof name;
    EXPECT_EQ(ComGetPortName(Com(), name, &size), 0);
    EXPECT_STREQ(name, "TEST2");
    // "TEST2" needs 6 bytes with its terminator. Given 3, the call empties the buffer and reports
    // the length 5. ComGetDeviceName behaves differently: it leaves a short buffer as it was.
    size = 3;
    EXPECT_EQ(ComGetPortName(Com(), name, &size), 0);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(size, 5);

    // Notices from the activation are dropped first, because the check below compares the whole
    // list. It also fixes the order: receive idle comes before port closed.
    m_s.Notices().Clear();
    EXPECT_EQ(ComDeactivatePort(Com()), 0);
    EXPECT_EQ(ComIsActive(Com()), kComBuiltIn);
    EXPECT_EQ(m_s.Notices().Codes(), (std::vector<uint32_t>{kNotifyReceiveIdle, kNotifyPortClosed}));
    // The device's port slots are gone with the port.
    EXPECT_EQ(ComRcvBufrRefill(Com(), 1), -1);
    EXPECT_EQ(ComSndBufrSend(Com(), "x", 1, 0), kComBuiltIn);
}

TEST_F(ComHandle, RefusedActivationLeavesThePortClosed) {
    ASSERT_EQ(ComSetDeviceFromFile(Com(), m_device.Path().c_str()), 0);
    ASSERT_EQ(ComSetPortName(Com(), "NONE"), 0);
    EXPECT_EQ(ComActivatePort(Com()), kComNotFound);
    EXPECT_EQ(ComIsActive(Com()), kComBuiltIn);
    EXPECT_EQ(ComSndBufrSend(Com(), "x", 1, 0), kComBuiltIn);
    // The refused activation kept the device bound and the port closed, so the new name is
    // accepted with 0 instead of kComPortActive, and the next activation works without another
    // bind.
    ASSERT_EQ(ComSetPortName(Com(), "TEST1"), 0);
    EXPECT_EQ(ComActivatePort(Com()), 0);
}

TEST_F(ComHandle, PortThatFailsToCloseKeepsItsSlots) {
    BindAndOpen();
    // The device now refuses to close. Its code 5 reaches the caller unchanged, and the port
    // counts as open and goes on sending until a later deactivation succeeds.
    m_device.Set("deactivate", 5);
    EXPECT_EQ(ComDeactivatePort(Com()), 5);
    EXPECT_EQ(ComIsActive(Com()), 0);
    EXPECT_EQ(ComSndBufrSend(Com(), "still", 5, 0), 0);
    EXPECT_EQ(m_device.TakeSent(), "still");
    m_device.Set("deactivate", 0);
    EXPECT_EQ(ComDeactivatePort(Com()), 0);
    EXPECT_EQ(ComIsActive(Com()), kComBuiltIn);
}

TEST_F(ComHandle, ConfigurationAndOverride) {
    ASSERT_EQ(ComSetDeviceFromFile(Com(), m_device.Path().c_str()), 0);
    EXPECT_EQ(ComConfigurePort(Com()), 0);  // closed port: the device is not asked
    EXPECT_EQ(m_device.Get("configures"), 0);
    ASSERT_EQ(ComSetPortName(Com(), "TEST1"), 0);
    ASSERT_EQ(ComActivatePort(Com()), 0);
    // The start value 99 differs from the expected 0, so the check shows that ComOverride really
    // wrote the previous override.
    uint32_t old = 99;
    EXPECT_EQ(ComOverride(Com(), 7, &old), 0);
    EXPECT_EQ(old, 0u);
    // A refused configuration rolls the override back. The call with 8 fails, reports 7 as the old
    // value, and the query afterwards still finds 7.
    m_device.Set("configure", kComConfigRefused);
    EXPECT_EQ(ComOverride(Com(), 8, &old), kComConfigRefused);
    EXPECT_EQ(old, 7u);
    uint32_t now = 0;
    ComQueryOverride(Com(), &now);
    EXPECT_EQ(now, 7u);
    // The two calls of ComOverride on the open port account for both configurations. The call on
    // the closed port, the activation and the query add none.
    EXPECT_EQ(m_device.Get("configures"), 2);
}

TEST_F(ComHandle, LineSettingsFollowTheDevicesFieldMask) {
    ASSERT_EQ(ComSetDeviceFromFile(Com(), m_device.Path().c_str()), 0);
    EXPECT_EQ(ComSetBaud(Com(), 9600), 0);
    uint32_t baud = 0;
    EXPECT_EQ(ComGetBaud(Com(), &baud), 0);
    EXPECT_EQ(baud, 9600u);
    EXPECT_EQ(ComSetParity(Com(), 2), 0);
    uint16_t parity = 0;
    EXPECT_EQ(ComGetParity(Com(), &parity), 0);
    EXPECT_EQ(parity, 2);
    char short_name[8];
    // "TESTDEV" and its terminator fill the 8 bytes exactly.
    EXPECT_EQ(ComGetShortName(Com(), short_name, sizeof short_name), 0);
    EXPECT_STREQ(short_name, "TESTDEV");
    // With a size of 3 the name is cut to "TES" and no terminator is written. The '#' in the
    // fourth byte shows that the call stays within its size, and also that a caller with a short
    // buffer must terminate the text itself.
    char cut[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(ComGetShortName(Com(), cut, 3), 0);
    EXPECT_EQ(std::string(cut, 4), "TES#");

    // From here on the device declares parity alone, so baud can be neither read nor set. The
    // set_common counter is compared with its earlier value to show that the refused change never
    // got to the device.
    m_device.Set("mask", DEVICE_COMMON_PARITY);
    const int sets = m_device.Get("set_common");
    EXPECT_EQ(ComGetBaud(Com(), &baud), kComNotSupported);
    EXPECT_EQ(ComSetBaud(Com(), 1200), kComNotSupported);
    EXPECT_EQ(m_device.Get("set_common"), sets);
    // No device: the built-in supports nothing.
    ComSetDeviceFromName(Com(), "");
    EXPECT_EQ(ComGetBaud(Com(), &baud), kComNotSupported);
}

TEST_F(ComHandle, DriverPortCommandsReachTheDevice) {
    // A null handle is answered with kComNotSupported, the same code as a handle that has no
    // device bound.
    EXPECT_EQ(ComDriverSpecial(nullptr, "Query DCD_STATUS", nullptr, 0), kComNotSupported);
    char answer[20] = {};
    EXPECT_EQ(ComDriverSpecial(Com(), "Query DCD_STATUS", answer, sizeof answer), kComNotSupported);
    ASSERT_EQ(ComSetDeviceFromFile(Com(), m_device.Path().c_str()), 0);
    m_device.Set("dcd", 1);
    EXPECT_EQ(ComDriverSpecial(Com(), "Query DCD_STATUS", answer, sizeof answer), 0);
    EXPECT_STREQ(answer, "1");
    // A command that brings back no text may pass a null buffer with size 0. Answers to queries
    // arrive as text, "1" or "0", not as numbers.
    EXPECT_EQ(ComDriverSpecial(Com(), "Set DTR_STATE=0", nullptr, 0), 0);
    EXPECT_EQ(ComDriverSpecial(Com(), "Query DTR_LOW", answer, sizeof answer), 0);
    EXPECT_STREQ(answer, "0");
}

TEST_F(ComHandle, NotificationsOfTheDevice) {
    ASSERT_EQ(ComSetDeviceFromFile(Com(), m_device.Path().c_str()), 0);
    HANDLE received = Com()->receive_event;
    // Neither of these codes posts a notice. The first has an explicit result for being ignored,
    // while the unknown 4242 is handed back as its own result. The codes in the table below return
    // 1 instead.
    EXPECT_EQ(ComNotify(Com(), 1239, 0, 0), kComNotifyIgnored);
    EXPECT_EQ(ComNotify(Com(), 4242, 0, 0), 4242);
    EXPECT_TRUE(m_s.Notices().Codes().empty());
    struct Case {
        uint16_t code;
        uint32_t notice;
        bool signalled;
    } cases[] = {
        {COMN_DATA, kNotifyDataReceived, true},
        {COMN_NOTICE, kNotifyNotice, true},
        {COMN_RCV_IDLE, kNotifyReceiveIdle, false},
        {COMN_PORT_CLOSED, kNotifyPortClosed, false},
    };
    for (const Case& c : cases) {
        m_s.Notices().Clear();
        EXPECT_EQ(ComNotify(Com(), c.code, 0, 0), 1) << c.code;
        EXPECT_EQ(m_s.Notices().Codes(), std::vector<uint32_t>{c.notice}) << c.code;
        // A wait of 0 ms just polls the event. The two signalling codes come first in the table,
        // so the later cases also show that no signal is left over from them.
        EXPECT_EQ(WaitForSingleObject(received, 0) == WAIT_OBJECT_0, c.signalled) << c.code;
    }
}

// ---------------------------------------------------------------------------------------------
// Sending

struct StatusLog {
    // The callback type has no context argument, so the log and the scripted answer have to be
    // static. They outlive a test, and a test that uses them must reset both before it installs a
    // callback.
    static std::vector<std::vector<uint32_t>> calls;
    static uint16_t answer;
    static uint16_t LKAPI Record(uint16_t event, uint16_t holds, uint32_t value) {
        calls.push_back({event, holds, value});
        return answer;
    }
    // Adding 100 to the event marks calls that came through this second function, so one shared
    // log shows both who was called and in which order.
    static uint16_t LKAPI Other(uint16_t event, uint16_t holds, uint32_t value) {
        calls.push_back({100u + event, holds, value});
        return 0;
    }
};
std::vector<std::vector<uint32_t>> StatusLog::calls;
uint16_t StatusLog::answer = 0;

TEST_F(ComHandle, NeverActivatedQueueHoldsFiveCharacters) {
    ASSERT_EQ(ComSetDeviceFromFile(Com(), m_device.Path().c_str()), 0);
    // ComSendChar returns 1 for a character it took and 0 for one it refused, the reverse of the
    // status codes used by most calls around it.
    for (char c : std::string("12345")) EXPECT_EQ(ComSendChar(Com(), c), 1);
    EXPECT_EQ(m_device.Get("sends"), 0);
    // The sixth needs a push, which the closed port refuses; the queue is dropped.
    EXPECT_EQ(ComSendChar(Com(), '6'), 0);
    EXPECT_EQ(ComSendPush(Com()), 0);
    EXPECT_EQ(m_device.Get("sends"), 0);
}

TEST_F(ComHandle, PushHandsTheDeviceWholeBuffers) {
    BindAndOpen();
    const std::string text(300, 'q');
    for (char c : text) ASSERT_EQ(ComSendChar(Com(), c), 1);
    EXPECT_EQ(ComSendPush(Com()), 0);
    EXPECT_EQ(m_device.TakeSent(), text);
    // The queue reaches the device in pieces of at most 128 bytes, so 300 characters make three
    // sends: 128 + 128 = 256, and 300 - 256 = 44 remain.
    EXPECT_EQ(m_device.Get("sends"), 3);  // 128 + 128 + 44
    EXPECT_EQ(ComSendCharNow(Com(), 'n'), 1);
    EXPECT_EQ(m_device.TakeSent(), "n");
    EXPECT_EQ(ComSendWait(Com()), 0);
    EXPECT_EQ(ComSndBufrSend(Com(), "", 0, 0), 0);
    // The counter runs on from 3. ComSendCharNow adds one send, while ComSendWait on an empty
    // queue and a send of length 0 add none.
    EXPECT_EQ(m_device.Get("sends"), 4);
    EXPECT_EQ(ComSendXon(Com()), kComBuiltIn);
}

TEST_F(ComHandle, RefusedSendKeepsOrDropsTheQueueByItsCode) {
    BindAndOpen();
    m_device.Set("send_result", kComBusy);
    for (char c : std::string("keep")) ComSendChar(Com(), c);
    // A busy device does not make the push fail: it returns 0 although nothing was sent, and the
    // text waits for the next push. So 0 does not mean that the queue is empty.
    EXPECT_EQ(ComSendPush(Com()), 0);
    m_device.Set("send_result", 0);
    EXPECT_EQ(ComSendPush(Com()), 0);
    EXPECT_EQ(m_device.TakeSent(), "keep");
    m_device.Set("send_result", 5);
    for (char c : std::string("lost")) ComSendChar(Com(), c);
    // Any code but busy is not assumed here; with 5 the push reports kComPushFailed and drops the
    // text, so the push after it succeeds with nothing to send.
    EXPECT_EQ(ComSendPush(Com()), kComPushFailed);
    m_device.Set("send_result", 0);
    EXPECT_EQ(ComSendPush(Com()), 0);
    EXPECT_EQ(m_device.TakeSent(), "");
}

TEST_F(ComHandle, HeldOutputIsReportedToTheStatusCallback) {
    BindAndOpen();
    StatusLog::calls.clear();
    StatusLog::answer = 0;
    // The scripted value 2 is what the callback receives as its second argument, both at
    // installation and when a push is held.
    m_device.Set("holds", 0x02);
    COM_SEND_STATUS_FN previous = nullptr;
    ASSERT_EQ(ComSendSetStatusFunction(Com(), StatusLog::Record, &previous), 0);
    EXPECT_EQ(StatusLog::calls, (std::vector<std::vector<uint32_t>>{{kSendStatusInstalled, 2, 0}}));
    // On a change the outgoing function hears kSendStatusReplaced before the incoming one hears
    // kSendStatusInstalled. Two changes therefore add four events, in which the entries above 100
    // belong to Other. The pointer for the previous function may be null.
    ComSendSetStatusFunction(Com(), StatusLog::Other, nullptr);
    ComSendSetStatusFunction(Com(), StatusLog::Record, nullptr);
    std::vector<uint32_t> events;
    for (const auto& call : StatusLog::calls) events.push_back(call[0]);
    EXPECT_EQ(events,
              (std::vector<uint32_t>{kSendStatusInstalled, kSendStatusReplaced, 100u + kSendStatusInstalled,
                                     100u + kSendStatusReplaced, kSendStatusInstalled}));

    StatusLog::calls.clear();
    m_device.Set("busy", 1);
    // With a limit of 0 the wait returns at once. It does not call the status function either: the
    // log checked below holds just the held push and the later event 4.
    EXPECT_EQ(ComSndBufrWait(Com(), 0), kComBusy);
    ComSendChar(Com(), 'a');
    EXPECT_EQ(ComSendPush(Com()), 0);
    EXPECT_EQ(m_device.TakeSent(), "");
    m_device.Set("busy", 0);
    EXPECT_EQ(ComSendPush(Com()), 0);
    EXPECT_EQ(m_device.TakeSent(), "a");
    EXPECT_EQ(StatusLog::calls, (std::vector<std::vector<uint32_t>>{{kSendStatusPushHeld, 2, 0}, {4, 0, 0}}));

    // An answer of 2 empties queue and device and fails the push.
    StatusLog::answer = kSendAnswerClearAndFail;
    m_device.Set("busy", 1);
    // The character is queued while the device is busy, so the push has to ask the callback, whose
    // answer now decides its fate. The last push, with the device ready again, shows that 'b' is
    // gone and not merely delayed.
    ComSendChar(Com(), 'b');
    EXPECT_EQ(ComSendPush(Com()), kComPushFailed);
    EXPECT_EQ(m_device.Get("send_clears"), 1);
    m_device.Set("busy", 0);
    ComSendPush(Com());
    EXPECT_EQ(m_device.TakeSent(), "");
    ComSendSetStatusFunction(Com(), nullptr, nullptr);
}

TEST_F(ComHandle, WaitingForTheDeviceKeepsTheRequestToQuit) {
    BindAndOpen();
    m_device.Set("busy", 1);
    // The quit request is posted before the wait, so the message pump inside ComSndBufrWait is
    // bound to meet it. If the pump simply swallowed WM_QUIT, the program's main loop would never
    // end.
    PostQuitMessage(3);
    // The limit counts in tenths of a second: 2 gives the 200 ms.
    EXPECT_EQ(ComSndBufrWait(Com(), 2), kComBusy);  // pumps messages for 200 ms
    MSG msg;
    // Removing the message here also keeps it from reaching later tests on the same thread. The
    // exit code 3 must have survived the wait.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3u);
}

// ---------------------------------------------------------------------------------------------
// Receiving

TEST_F(ComHandle, ReceivedBytesAndPutBack) {
    BindAndOpen();
    ASSERT_TRUE(m_device.Receive(std::string("AB\xFF", 3)));
    EXPECT_EQ(WaitForSingleObject(Com()->receive_event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(ComRcvBufrRefill(Com(), 1), 'A');
    // Bytes put back are read next, in the order given. After 'A' is taken, "B\xFF" remains; "xy"
    // makes it "xyB\xFF", and 'w' goes in front of that.
    EXPECT_EQ(ComRcvBufrPutbackEx(Com(), "xy", 2), 1);
    EXPECT_EQ(ComRcvBufrPutback(Com(), 'w'), 1);
    std::string got;
    // The result is a 16-bit value so that the byte 0xFF comes back as 255 and stays apart from
    // -1, which means empty. Narrowing it to char before the test would end the loop early.
    for (int16_t c; (c = ComRcvBufrRefill(Com(), 1)) >= 0;) got += static_cast<char>(c);
    EXPECT_EQ(got, std::string("wxyB\xFF", 5));
    EXPECT_EQ(WaitForSingleObject(Com()->receive_event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    // A full buffer takes nothing back and tells nobody.
    ASSERT_TRUE(m_device.Receive(std::string(4095, 'f')));
    m_s.Notices().Clear();
    EXPECT_EQ(ComRcvBufrPutback(Com(), 'z'), 0);
    EXPECT_TRUE(m_s.Notices().Codes().empty());
    // Clearing discards the 4095 waiting bytes, so the next read finds nothing and returns -1.
    EXPECT_EQ(ComRcvBufrClear(Com()), 0);
    EXPECT_EQ(ComRcvBufrRefill(Com(), 1), -1);
    // Without a device there is no buffer to put back into.
    ComSetDeviceFromName(Com(), "");
    EXPECT_EQ(ComRcvBufrPutback(Com(), 'z'), 0);
}

// ---------------------------------------------------------------------------------------------
// Raw playback

std::string Collect(COM_HANDLE com, lktest::NoticeWindow& notices, DWORD ms = 20000) {
    std::string got;
    const DWORD start = GetTickCount();
    // The unsigned subtraction stays right when the tick counter wraps to 0. On a timeout the
    // bytes gathered so far are returned, so a playback that hangs makes the caller's checks fail
    // instead of blocking the run.
    while (GetTickCount() - start < ms) {
        for (int16_t c; (c = ComRcvBufrRefill(com, 1)) >= 0;) got += static_cast<char>(c);
        if (notices.Count(kNotifyPlaybackEnded) > 0) break;
        // Data wakes the loop early. The limit of 20 ms is needed because the end of a playback is
        // seen through its notice, which need not come with a signal on this event.
        WaitForSingleObject(com->receive_event, 20);
    }
    return got;
}

TEST_F(ComHandle, PlaybackFeedsTheFileThroughTheReceivePath) {
    BindAndOpen();
    TempDir dir;
    std::string content(5000, '\0');
    // Multiplying by 31 runs through 256 different byte values before repeating, and i / 256
    // shifts each such block by one: index 0 gives 0, index 256 gives 7937, whose low byte is 1. A
    // lost, doubled or swapped block is therefore noticed.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 31 + i / 256);
    WriteFile(dir / "capture.bin", content);
    m_s.Notices().Clear();
    ASSERT_EQ(ComRawPlayback(Com(), (dir / "capture.bin").c_str()), 0);
    EXPECT_EQ(ComIsRawPlayback(Com()), 1);
    const std::string got = Collect(Com(), m_s.Notices());
    EXPECT_EQ(got.size(), content.size());
    // The comparison yields the position of the first differing byte, so a failure prints one
    // index instead of 5000 bytes of binary data.
    EXPECT_EQ(std::mismatch(got.begin(), got.end(), content.begin(), content.end()).first - got.begin(),
              static_cast<std::ptrdiff_t>(content.size()));
    EXPECT_EQ(m_s.Notices().Count(kNotifyPlaybackEnded), 1);
    // 5000 bytes in pieces of at most 512 need at least 10 pieces, since 9 * 512 = 4608 is too
    // few.
    EXPECT_GE(m_s.Notices().Count(kNotifyDataReceived), 10);  // pieces of at most 512 bytes
    EXPECT_EQ(ComIsRawPlayback(Com()), 0);
    // The device's own buffer is back in place.
    ASSERT_TRUE(m_device.Receive("Z"));
    EXPECT_EQ(ComRcvBufrRefill(Com(), 1), 'Z');
}

TEST_F(ComHandle, PlaybackOfNothingEndsAtOnce) {
    BindAndOpen();
    TempDir dir;
    WriteFile(dir / "empty.bin", "");
    // An absent file is treated like an empty one. ComRawPlayback returns 0 for both, so a caller
    // learns of the end from the notice and gets no error for a missing file.
    for (const std::string& file : {dir / "empty.bin", dir / "absent.bin"}) {
        m_s.Notices().Clear();
        ASSERT_EQ(ComRawPlayback(Com(), file.c_str()), 0);
        EXPECT_EQ(Collect(Com(), m_s.Notices()), "");
        EXPECT_EQ(m_s.Notices().Count(kNotifyPlaybackEnded), 1);
    }
}

TEST_F(ComHandle, ClosingThePortStopsAPlaybackOnce) {
    BindAndOpen();
    TempDir dir;
    WriteFile(dir / "long.bin", std::string(100000, 'L'));
    m_s.Notices().Clear();
    ASSERT_EQ(ComRawPlayback(Com(), (dir / "long.bin").c_str()), 0);
    // Waiting for the first data makes sure that the playback is under way before it is replaced.
    ASSERT_TRUE(m_s.Notices().WaitFor(kNotifyDataReceived, 1));
    // A second playback replaces the first.
    ASSERT_EQ(ComRawPlayback(Com(), (dir / "long.bin").c_str()), 0);
    EXPECT_TRUE(m_s.Notices().WaitFor(kNotifyPlaybackEnded, 1));
    // The notice of the replaced playback is cleared so that the count below covers just the
    // second one, which the deactivation stops.
    m_s.Notices().Clear();
    EXPECT_EQ(ComDeactivatePort(Com()), 0);
    EXPECT_TRUE(m_s.Notices().WaitFor(kNotifyPlaybackEnded, 1));
    // A surplus end notice could arrive late, so the test gives it 100 ms before it counts.
    Sleep(100);
    EXPECT_EQ(m_s.Notices().Count(kNotifyPlaybackEnded), 1);
    EXPECT_EQ(ComIsRawPlayback(Com()), 0);
}

// ---------------------------------------------------------------------------------------------
// Session items

std::string FileBytes(const std::string& path) {
    // Binary mode is needed because the tests look for exact byte sequences. A file that cannot be
    // opened gives an empty string, in which no sequence is found.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Adds a settings file to the fixture. The context belongs to this class and the session just
// points to it, so Open and Close change both pointers together. TearDown closes the context
// before m_dir and the base class's session are destroyed.
class ComItems : public ComHandle {
protected:
    void Open(const std::string& path) {
        Close();
        ASSERT_EQ(sfInitialize(0, 0, path.c_str(), &m_context), SFC_OK);
        m_s.Session()->settings = m_context;
    }
    // Flushing before the release puts the items on disk, where FileBytes can read them. Clearing
    // the pointers makes a second call do nothing, which matters because TearDown calls Close
    // again after a test that has already done so.
    void Close() {
        if (!m_context) return;
        sfFlush(m_context);
        sfRelease(m_context);
        m_context = nullptr;
        m_s.Session()->settings = nullptr;
    }
    void TearDown() override { Close(); }
    SF_CONTEXT m_context = nullptr;
    TempDir m_dir;
};

TEST_F(ComItems, LineSettingsAndPortAreStoredAsItems) {
    Open(m_dir / "session.lks");
    ASSERT_EQ(ComSetDeviceFromFile(Com(), m_device.Path().c_str()), 0);
    ASSERT_EQ(ComSetPortName(Com(), "COM1"), 0);
    ASSERT_EQ(ComSetBaud(Com(), 9600), 0);
    // The result 1 means that the handle's settings differ from the stored items; after the update
    // it is 0.
    EXPECT_EQ(ComCheckSysFile(Com()), 1);
    EXPECT_EQ(ComUpdateSysFile(Com()), 0);
    EXPECT_EQ(ComCheckSysFile(Com()), 0);
    EXPECT_EQ(m_device.Get("updates"), 1);
    Close();
    const std::string bytes = FileBytes(m_dir / "session.lks");
    // An item starts with a two-byte number and a two-byte length, low byte first. Here the length
    // is 4 and the value 0x00002580, which is 9600. The port item below has number 0x1A, that is
    // 26, and length 5 for "COM1" with its terminator.
    EXPECT_NE(bytes.find(std::string("\x16\x00\x04\x00\x80\x25\x00\x00", 8)), std::string::npos);
    EXPECT_NE(bytes.find(std::string("\x1A\x00\x05\x00\x43\x4F\x4D\x31\x00", 9)), std::string::npos);
}

TEST_F(ComItems, UnsupportedFieldsAreStoredAsDefaults) {
    Open(m_dir / "session.lks");
    ASSERT_EQ(ComSetDeviceFromFile(Com(), m_device.Path().c_str()), 0);
    // The device now supports baud alone. The other fields must still be written, with default
    // values, rather than left out of the file.
    m_device.Set("mask", DEVICE_COMMON_BAUD);
    EXPECT_EQ(ComWriteSysFile(Com()), 0);
    Close();
    const std::string bytes = FileBytes(m_dir / "session.lks");
    EXPECT_NE(bytes.find(std::string("\x12\x00\x02\x00\x08\x00", 6)), std::string::npos);  // data bits 8
    EXPECT_NE(bytes.find(std::string("\x13\x00\x02\x00\x00\x00", 6)), std::string::npos);  // parity 0
    EXPECT_NE(bytes.find(std::string("\x14\x00\x02\x00\x00\x00", 6)), std::string::npos);  // stop bits 0
}

TEST_F(ComItems, AnItemNamingALibraryOutsideTheLibrariesFolderLoadsNothing) {
    const std::string foreign = m_dir / "foreign.dll";
    // The copy is a working library under a name used nowhere else. It could be loaded, so its
    // absence from the process shows that the handle turned the path down.
    ASSERT_TRUE(CopyFileA(m_device.Path().c_str(), foreign.c_str(), FALSE));
    for (const std::string& named : {foreign, m_device.Path(), std::string("..\\peers\\LKCWTEST.DLL")}) {
        Open(m_dir / "session.lks");
        sfPutItem(m_context, 4096, static_cast<uint32_t>(named.size() + 1), named.c_str());
        sfPutItem(m_context, 26, 5, "COM1");
        // Reading still returns 0 when the named library is turned down, so the result does not
        // tell whether a device was bound.
        EXPECT_EQ(ComReadSysFile(Com()), 0) << named;
        EXPECT_EQ(DeviceName(), "") << named;
        EXPECT_EQ(GetModuleHandleA("foreign.dll"), nullptr);
        // This counter covers the cases that name the scripted library itself, where looking for
        // foreign.dll in the process would show nothing.
        EXPECT_EQ(m_device.Get("initialized"), 0) << named;
    }
    // An unterminated device name item is cut to its field.
    Open(m_dir / "session2.lks");
    const std::string long_name(300, 'd');
    // The length leaves out the terminator, so the stored item has none and the reader must stop
    // at the item's end by itself. A fresh file keeps the library item of the loop above out of
    // this case.
    sfPutItem(m_context, 25, static_cast<uint32_t>(long_name.size()), long_name.data());
    EXPECT_EQ(ComReadSysFile(Com()), 0);
    EXPECT_EQ(DeviceName(), "");
}

// ---------------------------------------------------------------------------------------------
// Device-library discovery

TEST(ComDiscovery, LibrariesAnswerWhileLoadedForTheQuestion) {
    ScriptedDevice device;
    ScriptedDevice minimal("LKCWMIN.DLL");
    uint32_t id = 0;
    EXPECT_EQ(ComGetCnctLinkID(device.Path().c_str(), &id), 0);
    EXPECT_EQ(id, 0x51u);
    EXPECT_EQ(ComGetCnctLinkID(minimal.Path().c_str(), &id), 0);
    // The minimal library gets the default ID 1.
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(ComGetCnctLinkID(nullptr, &id), kComRefused);
    // A missing file gives kComNoLibrary here, whereas binding a handle to one gives kComNotFound.
    // The label query further down answers kComNotFound for a library without device entry points.
    EXPECT_EQ(ComGetCnctLinkID(PeerPath("LKCWNONE.DLL").c_str(), &id), kComNoLibrary);
    char a[32] = {}, b[32] = {};
    EXPECT_EQ(ComGetPortLabels(device.Path().c_str(), a, b), 0);
    EXPECT_STREQ(a, "Port");
    EXPECT_EQ(ComGetConnectionLabels(device.Path().c_str(), a, b), 0);
    EXPECT_STREQ(b, "Host");
    EXPECT_EQ(ComGetPortLabels(PeerPath("ZRCDA32K.dll").c_str(), a, b), kComNotFound);

    COM_PORT_SEARCH ports{};
    std::vector<std::string> found;
    // A port was found when the call returns 0 and the state is 1. Both are tested because the
    // search finishes by moving the state to 2; the instance is then null again.
    for (uint16_t r; (r = ComFindPorts(&ports, device.Path().c_str(), nullptr)) == 0 && ports.state == 1;)
        found.push_back(reinterpret_cast<char*>(ports.device_area));
    EXPECT_EQ(found, (std::vector<std::string>{"TEST1", "TEST2"}));
    EXPECT_EQ(ports.state, 2);
    EXPECT_EQ(ports.instance, nullptr);
    EXPECT_EQ(ComFindPorts(&ports, nullptr, nullptr), kComRefused);
}

TEST(ComDiscovery, SearchEndsOnceAndRefusesBadRecords) {
    EXPECT_EQ(ComFindDevices(nullptr), kComRefused);
    COM_DEVICE_SEARCH search{};
    search.state = 7;
    EXPECT_EQ(ComFindDevices(&search), kComRefused);
    // Continuing is refused on a record whose search was never started.
    search.state = COM_SEARCH_CONTINUE;
    EXPECT_EQ(ComFindDevices(&search), kComRefused);
    search.state = COM_SEARCH_START;
    std::vector<std::string> files;
    while (ComFindDevices(&search) == 0) {
        // While a match is being reported the record is marked open, and the final call that finds
        // nothing more resets the mark. The number of matches is not checked, since it depends on
        // the installed libraries.
        EXPECT_EQ(search.open, 1);
        files.push_back(search.file);
    }
    EXPECT_EQ(search.state, COM_SEARCH_END);
    EXPECT_EQ(search.open, 0);
    EXPECT_EQ(ComFindDevices(&search), kComRefused);  // already ended
    for (const std::string& f : files) EXPECT_EQ(f.find('\\'), std::string::npos) << f;
    char buffer[MAX_PATH];
    EXPECT_EQ(ComGetFileNameFromDeviceName("No Such Device", buffer, sizeof buffer), kComNotFound);
    // An empty name is refused as an argument, while an unknown one is looked up and not found.
    EXPECT_EQ(ComGetFileNameFromDeviceName("", buffer, sizeof buffer), kComRefused);
}

}  // namespace
