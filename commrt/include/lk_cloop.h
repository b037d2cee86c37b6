// The data loop (LKUTIL.dll): the pump that moves characters between a session's port and its
// terminal, with its options, holds, remote-input chain, translation tables, output queue,
// upload progress and learn recording.
#pragma once

#include "lkutil.h"

#ifdef __cplusplus
extern "C" {
#endif

// One per session, owned by the session; created by CLoopCreateHandle, freed by
// CLoopDestroyHandle. The record itself is private to the run time.
typedef struct CLOOP_HANDLE CLOOP_HANDLE;

// A remote-input callback sees every received character after receive translation. It returns
// the character to pass on, or CLOOP_NO_CHAR to swallow it (later callbacks then do not see it).
typedef int16_t(LKAPI* RMT_INPUT_CALLBACK)(int16_t character, uintptr_t user);
typedef struct RMT_INPUT_NODE RMT_INPUT_NODE;

enum {
    RMT_INPUT_FRONT = 1,  // position: at the front of the chain
    RMT_INPUT_END = 2,    // any other position: at the end
};

#define CLOOP_NO_CHAR (-1)

// The terminal object the session record designates (SESSION_RECORD::terminal). The loop calls
// these with the object first; every slot must be set.
typedef struct LOOP_TERMINAL LOOP_TERMINAL;
struct LOOP_TERMINAL {
    // Sends one character (the host hands it to the Com send queue); reserved is 0.
    void(LKAPI* send)(LOOP_TERMINAL* terminal, uint16_t character, uint32_t reserved);
    // Shows one character in the terminal window.
    void(LKAPI* display)(LOOP_TERMINAL* terminal, uint16_t character);
    // Brings the shown characters to the screen.
    void(LKAPI* flush)(LOOP_TERMINAL* terminal);
    // One second passed after the input ran dry with nothing new shown.
    void(LKAPI* receive_quiet)(LOOP_TERMINAL* terminal);
    // The current column, for tab expansion.
    void(LKAPI* column)(LOOP_TERMINAL* terminal, int32_t* column);
    void* user;  // the host's own
};

// SESSION_RECORD::session_callback, called while control flag CLOOP_CONTROL_CALLBACK is set.
typedef void(LKAPI* CLOOP_SESSION_CALLBACK)(SESSION_RECORD* session);

// Control flags (CLoopControl).
enum {
    CLOOP_CONTROL_STOP = 0x0001,
    CLOOP_CONTROL_CALLBACK = 0x0002,
    CLOOP_CONTROL_OUTPUT_ENABLE = 0x0004,
    CLOOP_CONTROL_SILENT = 0x8000,
};

// Receive holds and the receive-event flag (CLoopRcvControl).
enum {
    CLOOP_RCV_EVENT = 0x0001,        // on 1 resets the Com handle's receive event, 0 signals it
    CLOOP_RCV_COUNTED = 0x0008,      // the counted hold
    CLOOP_RCV_LINKED_HOLD = 0x0200,  // the counted hold, on a handle with a server link only
};

// Send holds (CLoopSndControl).
enum {
    CLOOP_SND_OUTPUT = 0x0001,         // nothing queued
    CLOOP_SND_LINE_WAIT = 0x0008,      // waiting for WaitChar after a sent CR
    CLOOP_SND_DELAY = 0x0020,          // a character or line delay runs
    CLOOP_SND_NOT_CONNECTED = 0x0040,  // the connection is not up
};

// CLoopSend flags.
enum {
    CLOOP_SEND_WIDE = 0x0001,         // the data are 16-bit characters; count in characters
    CLOOP_SEND_TAKE_BLOCK = 0x0100,   // the data is a malloc'd block the loop takes over
    CLOOP_SEND_TAKE_GLOBAL = 0x0200,  // the data is an HGLOBAL the loop takes over
    CLOOP_SEND_FREE_GLOBAL = 0x0400,  // client only: the caller's HGLOBAL is freed once sent over
};

// Session items of the data loop.
enum {
    CLOOP_ITEM_LOCAL_ECHO = 320,
    CLOOP_ITEM_SEND_CRLF = 321,
    CLOOP_ITEM_EXPAND_BLANK_LINES = 322,
    CLOOP_ITEM_LINE_WAIT = 323,
    CLOOP_ITEM_WAIT_CHAR = 324,
    CLOOP_ITEM_LINE_DELAY = 325,
    CLOOP_ITEM_CHAR_DELAY = 326,
    CLOOP_ITEM_TAB_SIZE_OUT = 328,
    CLOOP_ITEM_ADD_LF = 329,
    CLOOP_ITEM_ASCII7 = 330,
    CLOOP_ITEM_ECHOPLEX = 331,
    CLOOP_ITEM_WRAP_LINES = 332,
    CLOOP_ITEM_SHOW_HEX = 333,
    CLOOP_ITEM_TAB_SIZE_IN = 334,
    CLOOP_ITEM_RECEIVE_TRANSLATION = 335,
    CLOOP_ITEM_SEND_TRANSLATION = 336,
    CLOOP_ITEM_TRANSLATION_FILE = 337,
    CLOOP_ITEM_EXPAND_TABS_OUT = 338,
    CLOOP_ITEM_PRIORITY = 339,
};

// Results of the calls that answer 1 for success.
enum { CLOOP_FAILED = 0, CLOOP_DONE = 1 };

// Data-loop requests (class 4) to the server copy: a 436-byte block.
enum {
    CLOOP_OP_SYNC = 0,
    CLOOP_OP_RCV_CONTROL = 1,
    CLOOP_OP_SND_CONTROL = 2,
    CLOOP_OP_CONTROL = 3,
    CLOOP_OP_GET_DATA = 4,
    CLOOP_OP_PUT_DATA = 5,
    CLOOP_OP_GET_STRING = 6,
    CLOOP_OP_PUT_STRING = 7,
    CLOOP_OP_SEND = 8,
    CLOOP_OP_SEND_TEXT_FILE = 9,
    CLOOP_OP_CLEAR_OUTPUT = 10,
    CLOOP_OP_TEXT_DISPLAY = 11,
    CLOOP_OP_LOAD_TABLES = 12,
    CLOOP_OP_PAUSE_TRANSLATION = 13,
    CLOOP_OP_RESUME_TRANSLATION = 14,
};
#define CLOOP_REQUEST_SIZE 436
#define CLOOP_REQUEST_PAYLOAD 400
#define CLOOP_RESULT_REFUSED 10  // bad request, or no request block

// Learn events: notification 30019 with the HGLOBAL of a 270-byte block; the receiver frees it.
#define NC_LEARN_EVENT 30019
#define LEARN_EVENT_SIZE 270
enum {
    LEARN_EVENT_STARTED = 1,
    LEARN_EVENT_ENDED = 2,
    LEARN_EVENT_PROMPT = 3,
    LEARN_EVENT_TYPED = 4,
    LEARN_EVENT_WAIT = 5,
    LEARN_EVENT_USER_RESPONSE = 6,
    LEARN_EVENT_VALUE = 7,
    LEARN_EVENT_BREAK = 8,
};

// Upload progress: WM_DDE_DATA with the HGLOBAL of a 660-byte block.
#define UPLOAD_PROGRESS_SIZE 660
enum {
    UPLOAD_FIELD_TOTAL = 0x40 | 0x100,
    UPLOAD_FIELD_SENT = 0x80 | 0x200,
    UPLOAD_FIELD_ELAPSED = 0x8000,
    UPLOAD_FIELD_REMAINING = 0x10000,
    UPLOAD_FIELD_RATE = 0x20000,
    UPLOAD_FIELD_NAME = 0x100000 | 0x200000,
};

// Handle, holds and controls.
CLOOP_HANDLE* LKAPI CLoopCreateHandle(SESSION_RECORD* session, int32_t local);
void LKAPI CLoopDestroyHandle(CLOOP_HANDLE** handle);
int LKAPI CLoopInitialize(CLOOP_HANDLE* handle);
void LKAPI CLoopRcvControl(CLOOP_HANDLE* handle, int32_t on, uint32_t flags);
void LKAPI CLoopOverrideControl(CLOOP_HANDLE* handle, int32_t on);
void LKAPI CLoopSndControl(CLOOP_HANDLE* handle, int32_t on, uint32_t flags);
void LKAPI CLoopControl(CLOOP_HANDLE* handle, int32_t on, uint32_t flags);
RMT_INPUT_NODE* LKAPI CLoopRegisterRmtInputChain(CLOOP_HANDLE* handle, RMT_INPUT_CALLBACK callback,
                                                 uintptr_t user, int32_t position);
void LKAPI CLoopUnregisterRmtInputChain(RMT_INPUT_NODE* node);
void LKAPI cloopPutback(CLOOP_HANDLE* handle, int16_t character);
int16_t LKAPI cloopGetPutback(CLOOP_HANDLE* handle);

// Options.
int32_t LKAPI CLoopGetPriority(CLOOP_HANDLE* handle);
void LKAPI CLoopSetPriority(CLOOP_HANDLE* handle, int32_t value);
int32_t LKAPI CLoopGetSendCRLF(CLOOP_HANDLE* handle);
void LKAPI CLoopSetSendCRLF(CLOOP_HANDLE* handle, int32_t value);
int32_t LKAPI CLoopGetExpandBlankLines(CLOOP_HANDLE* handle);
void LKAPI CLoopSetExpandBlankLines(CLOOP_HANDLE* handle, int32_t value);
int32_t LKAPI CLoopGetLocalEcho(CLOOP_HANDLE* handle);
void LKAPI CLoopSetLocalEcho(CLOOP_HANDLE* handle, int32_t value);
int32_t LKAPI CLoopGetLineWait(CLOOP_HANDLE* handle);
void LKAPI CLoopSetLineWait(CLOOP_HANDLE* handle, int32_t value);
int32_t LKAPI CLoopGetWaitChar(CLOOP_HANDLE* handle);
void LKAPI CLoopSetWaitChar(CLOOP_HANDLE* handle, int32_t value);
int32_t LKAPI CLoopGetExpandTabsOut(CLOOP_HANDLE* handle);
void LKAPI CLoopSetExpandTabsOut(CLOOP_HANDLE* handle, int32_t value);
int32_t LKAPI CLoopGetTabSizeOut(CLOOP_HANDLE* handle);
void LKAPI CLoopSetTabSizeOut(CLOOP_HANDLE* handle, int32_t value);
int32_t LKAPI CLoopGetLineDelay(CLOOP_HANDLE* handle);
void LKAPI CLoopSetLineDelay(CLOOP_HANDLE* handle, int32_t value);
int32_t LKAPI CLoopGetCharDelay(CLOOP_HANDLE* handle);
void LKAPI CLoopSetCharDelay(CLOOP_HANDLE* handle, int32_t value);
int32_t LKAPI CLoopGetAddLF(CLOOP_HANDLE* handle);
void LKAPI CLoopSetAddLF(CLOOP_HANDLE* handle, int32_t value);
int32_t LKAPI CLoopGetASCII7(CLOOP_HANDLE* handle);
void LKAPI CLoopSetASCII7(CLOOP_HANDLE* handle, int32_t value);
int32_t LKAPI CLoopGetEchoplex(CLOOP_HANDLE* handle);
void LKAPI CLoopSetEchoplex(CLOOP_HANDLE* handle, int32_t value);
int32_t LKAPI CLoopGetWrapLines(CLOOP_HANDLE* handle);
void LKAPI CLoopSetWrapLines(CLOOP_HANDLE* handle, int32_t value);
int32_t LKAPI CLoopGetShowHex(CLOOP_HANDLE* handle);
void LKAPI CLoopSetShowHex(CLOOP_HANDLE* handle, int32_t value);
int32_t LKAPI CLoopGetTabSizeIn(CLOOP_HANDLE* handle);
void LKAPI CLoopSetTabSizeIn(CLOOP_HANDLE* handle, int32_t value);

// Session items.
int LKAPI CLoopCheckSysFile(CLOOP_HANDLE* handle);
int LKAPI CLoopClearSysFile(CLOOP_HANDLE* handle);
int LKAPI CLoopReadSysFile(CLOOP_HANDLE* handle);
int LKAPI CLoopUpdateSysFile(CLOOP_HANDLE* handle);
int LKAPI CLoopWriteSysFile(CLOOP_HANDLE* handle);

// The pump.
void LKAPI CLoop(CLOOP_HANDLE* handle);
void LKAPI CLoopRcvDelayProc(uintptr_t user, uint32_t elapsed_ms);

// Translation tables: 256 int16 entries each; -1 drops the character.
int LKAPI CLoopReadTables(const char* path, int16_t* receive, int16_t* send);
int LKAPI CLoopSetTranslation(CLOOP_HANDLE* handle, int32_t receive, int32_t send, const char* name);
void LKAPI CLoopGetTranslation(CLOOP_HANDLE* handle, int32_t* receive, int32_t* send, uint32_t* size,
                               char* name);
int LKAPI CLoopLoadTransTables(CLOOP_HANDLE* handle);
void LKAPI CLoopPauseTranslation(CLOOP_HANDLE* handle);
void LKAPI CLoopResumeTranslation(CLOOP_HANDLE* handle);

// Output queue and upload progress.
int LKAPI CLoopSend(CLOOP_HANDLE* handle, const void* data, uint32_t count, uint32_t flags);
int LKAPI CLoopSendTextFile(CLOOP_HANDLE* handle, const char* name);
int LKAPI CLoopTextDisplay(CLOOP_HANDLE* handle, HWND window);
int LKAPI CLoopClearOutput(CLOOP_HANDLE* handle);
uint32_t LKAPI CLoopGetOutputCount(CLOOP_HANDLE* handle);
void LKAPI CLoopTextDspTimerProc(uintptr_t user, uint32_t elapsed_ms);

// Learn recording. The caller records of CLearnUserRsp and CLearnRtv hold their data from their
// ninth byte: two zero-terminated strings, or a 32-bit value.
int LKAPI CLearnStart(CLOOP_HANDLE* handle);
int LKAPI CLearnStop(CLOOP_HANDLE* handle);
int LKAPI CLearnAbort(CLOOP_HANDLE* handle);
int LKAPI CLearnTerminate(CLOOP_HANDLE* handle);
int LKAPI CLearnUserRsp(CLOOP_HANDLE* handle, const void* record);
int LKAPI CLearnRtv(CLOOP_HANDLE* handle, const void* record);

// The server copy. A client links with CLoopSyncWudge and then forwards; the port server serves
// class 4 blocks (at least CLOOP_REQUEST_SIZE bytes) with CLoopCallFunc.
int LKAPI CLoopSyncWudge(CLOOP_HANDLE* handle);
uint16_t LKAPI CLoopGetData(CLOOP_HANDLE* handle, int32_t position, int32_t length);
uint16_t LKAPI CLoopPutData(CLOOP_HANDLE* handle, int32_t position, int32_t length);
uint16_t LKAPI CLoopCallFunc(SESSION_RECORD* session, void* request);

#ifdef __cplusplus
}
#endif
