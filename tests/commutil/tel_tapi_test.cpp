// The TAPI wrapper against the scripted telephony library, which the test makes Wine prefer to its
// own.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "../peers/tapi32_script.h"
#include "lkmutili_telephony.h"
#include "peer_library.h"

namespace {

class TelTapiTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(lktest::PreferPeerLibrary("tapi32")); }
    void TearDown() override { duTapiUnload(); }

    // The script of the loaded library; loads it through the wrapper.
    TapiScript& Script() {
        // EXPECT and not ASSERT, here and below, because a failed ASSERT returns without a value
        // and this function has to return a reference.
        EXPECT_EQ(duTapiLoad(), 1);
        HMODULE library = GetModuleHandleA("TAPI32.DLL");
        EXPECT_NE(library, nullptr);
        auto entry =
            reinterpret_cast<ScriptTapiFn>(reinterpret_cast<void*>(GetProcAddress(library, "ScriptTapi")));
        EXPECT_NE(entry, nullptr) << "the system's own telephony library was loaded";
        // Stands in when the export is missing, so that the failure is reported and the caller
        // still gets a valid reference; static because it must outlive this call.
        static TapiScript none{};
        return entry ? *entry() : none;
    }
};

// Only its address matters: it is offered in a second initialisation to see whether it replaces
// the first callback.
void CALLBACK OtherCallback(DWORD, DWORD, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}

TEST_F(TelTapiTest, InitialisesOnceAndShutsDown) {
    TapiScript& script = Script();
    script.deviceCount = 2;
    script.devices[1] = {0x2002, LINEBEARERMODE_DATA, LINEMEDIAMODE_DATAMODEM, "Second", 0, FALSE};
    CZrcTapi tapi;
    EXPECT_EQ(tapi.m_apiVersion, kTapiVersion14);
    ASSERT_EQ(tapi.lineInitialize(nullptr), 1);
    EXPECT_EQ(tapi.m_deviceCount, 2u);
    EXPECT_EQ(tapi.m_apiVersion, kTapiVersion14);
    // The second lineInitialize also answers 1, but it must keep this callback and leave the
    // library's initialize count at 1.
    const LINECALLBACK first = tapi.m_callback;
    EXPECT_EQ(tapi.lineInitialize(&OtherCallback), 1);
    EXPECT_EQ(tapi.m_callback, first);
    EXPECT_EQ(script.initializeCalls, 1);

    // LINE_CREATE announces a new device. Handed straight to the wrapper's handler, it raises the
    // count from 2 to 3 without another initialisation.
    tapi.DefLineCallbackFunc(0, LINE_CREATE, 0, 0, 0, 0);
    EXPECT_EQ(tapi.m_deviceCount, 3u);

    EXPECT_EQ(tapi.lineShutdown(), 1);
    EXPECT_EQ(tapi.m_lineApp, 0u);
    EXPECT_EQ(tapi.m_deviceCount, 0u);
    // Shutting down twice succeeds, but the second call must not reach the library, so
    // shutdownCalls stays at 1.
    EXPECT_EQ(tapi.lineShutdown(), 1);
    EXPECT_EQ(script.shutdownCalls, 1);
}

TEST_F(TelTapiTest, RetriesOnceAfterReinitialisation) {
    const struct {
        // How many initialisations in a row the library answers with a request to reinitialise.
        // With 1 the single retry succeeds; with 2 the retry is refused as well and the wrapper
        // gives up with 0.
        int reinitAnswers;
        int result;
    } cases[] = {{1, 1}, {2, 0}};
    for (const auto& c : cases) {
        TapiScript& script = Script();
        script.reinitAnswers = c.reinitAnswers;
        CZrcTapi tapi;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(tapi.lineInitialize(nullptr), c.result) << c.reinitAnswers;
        const auto waited = std::chrono::steady_clock::now() - start;
        // Both cases wait once before the retry, so this test takes nearly ten seconds by design.
        EXPECT_GE(waited, std::chrono::milliseconds(4900)) << c.reinitAnswers;
        script.reinitAnswers = 0;
        tapi.lineShutdown();
    }
}

TEST_F(TelTapiTest, QuitDuringTheReinitialisationWaitIsKept) {
    TapiScript& script = Script();
    script.reinitAnswers = 1;
    // Posted before the call, so the wait for the retry finds it in the queue. The retry would
    // have succeeded, as one refusal does above, but the quit makes lineInitialize return 0.
    PostQuitMessage(3);
    CZrcTapi tapi;
    EXPECT_EQ(tapi.lineInitialize(nullptr), 0);
    MSG msg;
    // The quit must still be there with its exit code 3, for the message loop that it is meant
    // for. PM_REMOVE also keeps it from reaching later code on this thread.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(TelTapiTest, CapabilitiesGrowUntilTheyFit) {
    TapiScript& script = Script();
    script.devices[0].extraSize = 3000;
    CZrcTapi tapi;
    ASSERT_EQ(tapi.lineInitialize(nullptr), 1);
    // Leaves any queries made during initialisation out of the count. The two calls expected below
    // are one that finds the block too small for the 3000 extra bytes and one with a larger block.
    script.devCapsCalls = 0;
    LINEDEVCAPS* caps = tapi.lineGetDevCaps(0, kTapiVersion14);
    ASSERT_NE(caps, nullptr);
    EXPECT_EQ(script.devCapsCalls, 2);
    EXPECT_GT(caps->dwTotalSize, 1264u);
    EXPECT_EQ(caps->dwUsedSize, caps->dwNeededSize);
    // The last of the 3000 extra bytes, at index 2999, shows that the data itself arrived and not
    // just the sizes.
    EXPECT_EQ(reinterpret_cast<BYTE*>(caps)[caps->dwDevSpecificOffset + 2999], 0x5A);
    // The caller owns the result, a locked global memory block, and must unlock and free it
    // through its handle.
    HGLOBAL handle = GlobalHandle(caps);
    GlobalUnlock(handle);
    GlobalFree(handle);
    EXPECT_EQ(tapi.lineGetDevCaps(5, kTapiVersion14), nullptr);
}

TEST_F(TelTapiTest, TranslatesByPermanentLineId) {
    TapiScript& script = Script();
    CZrcTapi tapi;
    ASSERT_EQ(tapi.lineInitialize(nullptr), 1);
    // Both start as "x", so an empty string later on proves that the wrapper cleared the buffer.
    char dial[32] = "x", display[32] = "x";
    EXPECT_EQ(tapi.DeviceIDFromPermLineID(0x1001), 0u);
    EXPECT_TRUE(tapi.lineTranslateAddress(0x1001, "5551234", 0, dial, sizeof dial, display, sizeof display));
    EXPECT_STREQ(dial, "T5551234");
    EXPECT_STREQ(display, "555-1234");
    // Either buffer may be missing.
    EXPECT_TRUE(tapi.lineTranslateAddress(0x1001, "5551234", 0, dial, sizeof dial, nullptr, 0));
    std::strcpy(display, "x");
    EXPECT_TRUE(tapi.lineTranslateAddress(0x1001, "5551234", 0, nullptr, 0, display, sizeof display));
    EXPECT_STREQ(display, "555-1234");
    // Too small for the dialable string.
    EXPECT_FALSE(tapi.lineTranslateAddress(0x1001, "5551234", 0, dial, 4, display, sizeof display));
    // "T5551234" takes 9 bytes with its terminator and only 4 were offered. The failure empties
    // both buffers, even the display buffer, which was large enough.
    EXPECT_STREQ(dial, "");
    EXPECT_STREQ(display, "");

    // An unknown line cannot be reported as 0, since 0 is a valid device number.
    EXPECT_EQ(tapi.DeviceIDFromPermLineID(0x7777), 0xFFFFFFFFu);
    std::strcpy(dial, "x");
    EXPECT_FALSE(tapi.lineTranslateAddress(0x7777, "5551234", 0, dial, sizeof dial, display, sizeof display));
    EXPECT_STREQ(dial, "");

    // A displayable string that claims to run past its block is not copied.
    script.badTranslateOffsets = TRUE;
    // The call still succeeds, because the dialable string is intact; only the display buffer
    // comes back empty.
    EXPECT_TRUE(tapi.lineTranslateAddress(0x1001, "5551234", 0, dial, sizeof dial, display, sizeof display));
    EXPECT_STREQ(dial, "T5551234");
    EXPECT_STREQ(display, "");
}

struct Notice {
    DWORD message;
    DWORD_PTR param1, param2;
};
// Filled while the test's own thread dispatches messages, so no lock guards it.
std::vector<Notice> g_notices;
void CALLBACK RecordingCallback(DWORD, DWORD message, DWORD_PTR, DWORD_PTR param1, DWORD_PTR param2,
                                DWORD_PTR) {
    g_notices.push_back({message, param1, param2});
}

TEST_F(TelTapiTest, AsynchronousRequestsAnswerLaterThroughTheCallback) {
    Script();
    CZrcTapi tapi;
    ASSERT_EQ(tapi.lineInitialize(&RecordingCallback), 1);
    HMODULE library = GetModuleHandleA("TAPI32.DLL");
    using OpenFn =
        LONG(WINAPI*)(HLINEAPP, DWORD, HLINE*, DWORD, DWORD, DWORD_PTR, DWORD, DWORD, LINECALLPARAMS*);
    using MakeCallFn = LONG(WINAPI*)(HLINE, HCALL*, LPCSTR, DWORD, LINECALLPARAMS*);
    auto open = reinterpret_cast<OpenFn>(reinterpret_cast<void*>(GetProcAddress(library, "lineOpen")));
    auto makeCall =
        reinterpret_cast<MakeCallFn>(reinterpret_cast<void*>(GetProcAddress(library, "lineMakeCall")));
    ASSERT_TRUE(open && makeCall);
    HLINE line = 0;
    ASSERT_EQ(open(tapi.m_lineApp, 0, &line, kTapiVersion14, 0, 0, LINECALLPRIVILEGE_NONE,
                   LINEMEDIAMODE_DATAMODEM, nullptr),
              0);
    HCALL call = 0;
    const LONG request = makeCall(line, &call, "5551234", 0, nullptr);
    // A positive result is the number of a request still under way; its outcome comes later in a
    // LINE_REPLY with that number in param1 and 0 in param2 for success.
    ASSERT_GT(request, 0);
    EXPECT_TRUE(g_notices.empty());  // nothing arrives before the thread's messages are dispatched
    const DWORD start = GetTickCount();
    // The unsigned difference of tick counts stays right when the counter wraps past zero.
    while (g_notices.size() < 2 && GetTickCount() - start < 5000) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        // Sleeps until a message arrives, but at most 50 ms, so that the five second limit is
        // checked even if none comes.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    ASSERT_EQ(g_notices.size(), 2u);
    EXPECT_EQ(g_notices[0].message, static_cast<DWORD>(LINE_REPLY));
    EXPECT_EQ(g_notices[0].param1, static_cast<DWORD_PTR>(request));
    EXPECT_EQ(g_notices[0].param2, 0u);
    EXPECT_EQ(g_notices[1].message, static_cast<DWORD>(LINE_CALLSTATE));
    EXPECT_EQ(g_notices[1].param1, static_cast<DWORD_PTR>(LINECALLSTATE_CONNECTED));
}

TEST(TelTapiDisabledTest, DisableTapiHoldsForTheProcess) {
    duRegisterTelephonyTables();
    ASSERT_TRUE(duPutBool(DU_CURRENTUSER, 25170, 25171, TRUE));
    EXPECT_EQ(duTapiLoad(), 0);
    // Clearing the setting does not bring telephony back: the refusal above is remembered, and the
    // next load must answer 0 too.
    ASSERT_TRUE(duPutBool(DU_CURRENTUSER, 25170, 25171, FALSE));
    EXPECT_EQ(duTapiLoad(), 0);
    CZrcTapi tapi;
    // With no library behind it, each call reports failure in its own way: 0, a null pointer or
    // kTapiErrorUnavailable.
    EXPECT_EQ(tapi.lineInitialize(nullptr), 0);
    EXPECT_EQ(tapi.lineGetDevCaps(0, kTapiVersion14), nullptr);
    EXPECT_EQ(tapi.lineSetTollList(0, "555", 0), kTapiErrorUnavailable);
    EXPECT_EQ(tapi.lineConfigDialog(0, nullptr, "comm"), 0);
}

}  // namespace
