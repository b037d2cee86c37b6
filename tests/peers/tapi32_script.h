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
    char commPort[64];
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
};

// Offers an incoming data call to the open line, as its owner.
using ScriptOfferCallFn = void(WINAPI*)();
// The remote side of the last call hangs up normally ("ScriptRemoteHangUp").
using ScriptRemoteHangUpFn = void(WINAPI*)();

using ScriptTapiFn = TapiScript*(WINAPI*)();
