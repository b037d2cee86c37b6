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
};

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
};

using ScriptTapiFn = TapiScript*(WINAPI*)();
