// The script of the test telephony library: what its line devices report and how it answers.
// The test loads the library through the code under test and then calls "ScriptTapi" in it.
#pragma once

#include <windows.h>

constexpr int kScriptMaxDevices = 4;

struct ScriptDevice {
    DWORD permanentLineId;
    DWORD bearerModes;
    DWORD mediaModes;
    char lineName[64];
    // Extra bytes of device-specific data, so that the capabilities outgrow the first block.
    DWORD extraSize;
    BOOL failNegotiation;
    // What the line reports of itself (LINEDEVCAPFLAGS_, LINEADDRCAPFLAGS_, LINEDEVSTATUSFLAGS_).
    DWORD devCapFlags = 0;
    DWORD addrCapFlags = 0;
    DWORD devStatusFlags = 0;
    // The capabilities need more room at every call, as if the device grew between two of them.
    BOOL capsGrow = FALSE;
};

// What the remote side does with a call that lineMakeCall starts.
enum ScriptOutcome { kOutcomeConnect = 0, kOutcomeBusy = 1, kOutcomeSilent = 2 };
constexpr int kScriptMaxCalls = 8;

struct TapiScript {
    int deviceCount;
    ScriptDevice devices[kScriptMaxDevices];
    // lineInitialize answers LINEERR_REINIT this many times before succeeding.
    int reinitAnswers;
    char dialable[64];
    char displayable[64];
    // When set, the translate output claims a string that lies past the end of its block.
    BOOL badTranslateOffsets;
    // The result that asynchronous requests report in their LINE_REPLY.
    LONG replyResult;
    // What the library has seen.
    int initializeCalls;
    int shutdownCalls;
    int devCapsCalls;

    // Calls. A connected call's comm handle is the port named here, opened for the driver.
    int callOutcome;
    LONG makeCallResult;  // a synchronous refusal of lineMakeCall, 0 for none
    // Empty at first: the library then takes the port named by LK_TAPI_COMM_PORT, so that a
    // program started by the test dials through the test's line.
    char commPort[128];
    DWORD lastCommHandle;                 // the handle lineGetID gave last
    char madeCalls[kScriptMaxCalls][64];  // numbers given to lineMakeCall ("" for none)
    int makeCallCount;
    char dialed[kScriptMaxCalls][64];  // pieces given to lineDial
    int dialCount;
    DWORD lastBearerMode;
    int openLines;  // lines open now
    int liveCalls;  // calls not yet deallocated
    DWORD lastPrivileges;
    DWORD statusMessages;
    DWORD numRings;
    int answerCalls;
    // Device configuration: what lineGetDevConfig gives, and what lineSetDevConfig got.
    char devConfig[32];
    char lastSetDevConfig[64];
    DWORD lastSetDevConfigSize;
    int setDevConfigCalls;

    // The two dialogs of the telephony service: what they were opened for and how often. Their
    // OK takes the text of their one field as the line's configuration (lineConfigDialog) or as
    // what the current location makes of a number (lineTranslateDialog, the dialable string).
    int configDialogCalls;
    int translateDialogCalls;
    DWORD configDialogDevice;
    char translateDialogNumber[64];
    HWND lastDialogOwner;

    // An incoming call: its media mode, and whether answering connects it.
    DWORD offeredMediaMode;
    BOOL answerStaysSilent;
    // Hand-offs: the result lineHandoff gives, and what it was asked.
    LONG handoffResult;
    int handoffCalls;
    DWORD handoffModes[4];
};

// Offers an incoming data call to the open line, as its owner.
using ScriptOfferCallFn = void(WINAPI*)();
// The remote side of the last call hangs up normally ("ScriptRemoteHangUp").
using ScriptRemoteHangUpFn = void(WINAPI*)();

// A line device that comes up while the application runs: a copy of device 0 with the given
// permanent id and name, announced with LINE_CREATE ("ScriptNewLine").
using ScriptNewLineFn = void(WINAPI*)(DWORD permanentLineId, const char* name);
// The telephony service tells its applications to initialise anew ("ScriptReinit").
using ScriptReinitFn = void(WINAPI*)();

using ScriptTapiFn = TapiScript*(WINAPI*)();
