// The communications run time's session record, server link and general utilities (LKUTIL.dll).
#pragma once

#include <windows.h>

#include "lk_api.h"
#include "lk_list.h"
#include "lk_strings.h"
#include "lk_strsrch.h"
#include "lk_timer.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SF_CONTEXT_TAG* SF_CONTEXT;
typedef struct STRLD_TAG* STRLD_HANDLE;
typedef struct FH_HANDLE_TAG* FH_HANDLE;
typedef struct NB_FILE_TAG NB_FILE;
struct SERVER_LINK;

// One per session, owned by the terminal program; the libraries read it and never free it.
typedef struct SESSION_RECORD {
    struct SERVER_LINK* server_link;  // present when the port runs in the port server
    void* com_handle;
    void* cloop_handle;
    TIMER_MUX timer_mux;
    void* cnct_handle;
    HWND session_window;  // target of the client notifications
    SF_CONTEXT settings;
    HMODULE driver_module;  // its folder holds the connection drivers
    HWND status_window;
    int32_t client_session;
    STRLD_HANDLE strings;
    int32_t report_mode;           // 0: utilReportError shows nothing
    int32_t system_modal_request;  // one-shot, cleared by the next report
    void* terminal;                // the terminal object of the session
    void* session_callback;        // the host's callback for the data loop
    HWND owner_window;             // owner of the drivers' windows
} SESSION_RECORD;

#define SERVER_LINK_BLOCKS 3
#define SERVER_BLOCK_SIZE 512

// A session's link to the port server. The request blocks are shared memory that the server
// maps for the time of one request.
typedef struct SERVER_LINK {
    SESSION_RECORD* session;
    HWND server_window;
    HANDLE block_mapping[SERVER_LINK_BLOCKS];
    void* block[SERVER_LINK_BLOCKS];
    volatile LONG owner[SERVER_LINK_BLOCKS];  // thread holding the block, 0 when free
    int32_t slot[SERVER_LINK_BLOCKS];         // machine-wide request slot the holder took
} SERVER_LINK;

// Layout of a request block, little-endian.
enum {
    SERVER_REQUEST_CLASS = 0,
    SERVER_REQUEST_OPERATION = 4,
    SERVER_REQUEST_DATA = 8,
};
enum { SERVER_CLASS_COM = 2, SERVER_CLASS_CONNECTION = 3, SERVER_CLASS_LOOP = 4 };

#define WM_SERVERREQUEST 0x787
#define WM_NOTIFYCLIENT 0x784
#define WM_NOTIFYCLIENTEX 0x785
#define WM_NOTIFYCLIENTNOWEX 0x786
#define WM_DEFERREDREPORT 0x58E
#define SERVER_RESULT_NO_BLOCK 10

void* LKAPI serverGetRequestBlock(SERVER_LINK* link);
uint16_t LKAPI serverRPC(SERVER_LINK* link, void* block, uint32_t size, uint32_t reserved);
uint16_t LKAPI serverReleaseRequestBlock(SERVER_LINK* link, void* block);

// Client notifications.
BOOL LKAPI NotifyClient(SESSION_RECORD* session, uint32_t code, uint32_t value);
LRESULT LKAPI NotifyClientNow(SESSION_RECORD* session, uint32_t code, uint32_t value);
BOOL LKAPI NotifyClientEx(SESSION_RECORD* session, uint32_t code, uint32_t data);
LRESULT LKAPI NotifyClientNowEx(SESSION_RECORD* session, uint32_t code, uint32_t data);
int LKAPI DoYield(uint32_t ignored);
int LKAPI msleep(uint32_t milliseconds);

// Error reports.
typedef struct REPORT_PARAMS {
    HWND owner;
    uint16_t style;
    int16_t countdown;
    const char* text;
    const char* caption_override;
    char* edit_result;
    const char* button_text[3];
    const char* custom_caption;
    HICON custom_icon;
} REPORT_PARAMS;

// The deferred report posted to the server window as a shared block; the text is a shared block
// of its own, named by its token. The receiver frees both (see lk::TakeDeferredReport).
typedef struct DEFERRED_REPORT {
    uint16_t style;
    uint16_t padding;
    uint32_t text_token;
} DEFERRED_REPORT;

int LKCDECL utilReportError(SESSION_RECORD* session, uint32_t style, uint32_t text_id, ...);
int LKCDECL utilReportZRError(SESSION_RECORD* session, int32_t owner_value, uint32_t style, uint32_t text_id,
                              ...);
int LKCDECL utilCustomMsgBox(SESSION_RECORD* session, int32_t owner_value, uint32_t button1_id,
                             uint32_t button2_id, uint32_t button3_id, uint32_t caption_id, HICON icon,
                             uint32_t text_id, ...);
int LKAPI udllReportError(HWND owner, int32_t system_modal, int32_t countdown, uint32_t style,
                          const char* text, const char* button1, const char* button2, const char* button3,
                          const char* caption, HICON icon);
INT_PTR LKAPI udllReportZRErrorDlg(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
int32_t LKAPI GetDialogCount(void);
void LKAPI SetDialogCount(int32_t count);
int LKAPI DoAssertDebug(const char* file, int line);
void LKCDECL DoDbgOutStr(const char* format, ...);

// Resource string cache.
uint16_t LKAPI strldCreate(STRLD_HANDLE* out, HMODULE module);
uint16_t LKAPI strldDestroy(STRLD_HANDLE* handle);
const char* LKAPI strldGet(STRLD_HANDLE handle, uint32_t id);
const char* LKAPI strldGetMonth(STRLD_HANDLE handle, uint32_t n);
const char* LKAPI strldGetDay(STRLD_HANDLE handle, uint32_t n);
uint16_t LKAPI strldTableLoad(STRLD_HANDLE handle, uint16_t id, const void** data, uint32_t* size);
uint16_t LKAPI strldTableFree(STRLD_HANDLE handle, uint16_t id);

// Buffered named files.
enum {
    NB_WRITE = 0x0001,
    NB_READWRITE = 0x0002,
    NB_APPEND = 0x0008,
    NB_MAKE_FOLDER = 0x0100,
    NB_TEXT = 0x4000,
};
NB_FILE* LKAPI nb_open(SESSION_RECORD* session, const char* name, uint32_t flags, uint32_t, uint32_t,
                       uint32_t, uint32_t);
int LKAPI nb_close(NB_FILE* stream);
uint16_t LKAPI nb_read(void* buffer, uint16_t element_size, uint32_t count, NB_FILE* stream);
uint16_t LKAPI nb_write(const void* buffer, uint16_t element_size, uint32_t count, NB_FILE* stream);
long LKAPI nb_tell(NB_FILE* stream);
int LKAPI nb_seek(NB_FILE* stream, long offset, uint16_t origin);
char* LKAPI nb_gets(char* buffer, int size, NB_FILE* stream);
int LKAPI nb_puts(const char* text, NB_FILE* stream);
int LKAPI nb_flush(NB_FILE* stream);
int LKAPI nb_fileno(NB_FILE* stream);
int LKAPI nb_errclr(NB_FILE* stream);
int LKAPI nb_error(NB_FILE* stream);
const char* LKAPI nb_name(NB_FILE* stream);
int LKAPI nb_filbuf(NB_FILE* stream);
int LKAPI nb_flsbuf(int character, NB_FILE* stream);
int LKAPI nb_fgetc(NB_FILE* stream);
int LKAPI nb_fputc(int character, NB_FILE* stream);
int LKAPI nb_fungetc(int character, NB_FILE* stream);
int LKAPI nb_purgefile(uint32_t, uint32_t);

// Settings over session files.
enum {
    SFC_OK = 0,
    SFC_NOT_PRESENT = 401,
    SFC_IO = 402,
    SFC_MEMORY = 405,
    SFC_NULL_CONTEXT = 406,
    SFC_OPEN = 407,
    SFC_FAILED = 408,
};
int LKAPI sfInitialize(uint32_t, uint32_t, const char* path, SF_CONTEXT* out);
int LKAPI sfGetItem(SF_CONTEXT context, uint16_t item, uint32_t* size, void* buffer);
int LKAPI sfPutItem(SF_CONTEXT context, uint16_t item, uint32_t size, const void* data);
int LKAPI sfRelease(SF_CONTEXT context);
int LKAPI sfFlush(SF_CONTEXT context);
int LKAPI sfWriteIndex(uint32_t);
int LKAPI sfGetSF_HANDLE(SF_CONTEXT context);
int LKAPI sfGetList(SF_CONTEXT context, uint16_t first_item, LIST_HANDLE* out);
int LKAPI sfPutList(SF_CONTEXT context, uint16_t first_item, LIST_HANDLE list);

// File-name history.
enum { FH_KIND_FILES = 1, FH_KIND_FOLDERS = 2 };
int LKAPI fhCreateHandle(SF_CONTEXT context, uint16_t item, uint32_t maximum, uint32_t kind, FH_HANDLE* out);
int LKAPI fhCreateEmptyHandle(uint32_t maximum, uint32_t kind, FH_HANDLE* out);
int LKAPI fhCreateHandleFromMem(const void* image, uint32_t maximum, uint32_t kind, FH_HANDLE* out);
int LKAPI fhDestroyHandle(FH_HANDLE handle);
int LKAPI fhSaveHandle(SF_CONTEXT context, uint16_t item, FH_HANDLE handle);
int LKAPI fhSaveToMem(void* buffer, uint32_t* size, FH_HANDLE handle);
int LKAPI fhLoadCombo(HWND combo, FH_HANDLE handle);
int LKAPI fhUnloadCombo(HWND combo, FH_HANDLE handle);
int LKAPI fhPurgeList(FH_HANDLE handle);
const char* LKAPI fhGetDefaultString(FH_HANDLE handle);
int LKAPI fhGetSfDefaultString(SF_CONTEXT context, uint16_t item, char* destination);
int LKAPI fhSetDefaultString(FH_HANDLE handle, const char* text);
int LKAPI fhHasHandleChanged(FH_HANDLE handle);
int LKAPI fhSetHandleChanged(FH_HANDLE handle, int value);
int LKAPI fhDuplicateHandle(FH_HANDLE* out, FH_HANDLE handle);

// Files, folders and paths.
int LKAPI utilCheckDir(SESSION_RECORD* session, const char* path);
int LKAPI utilConfirmDir(SESSION_RECORD* session, const char* path);
int LKAPI utilCreateDir(SESSION_RECORD* session, const char* path);
int LKAPI GetModulePath(HMODULE module, char* buffer, uint32_t size);
int LKAPI GetDroppedFiles(SESSION_RECORD* session, HDROP drop, LIST_HANDLE* out);

// Module cache.
BOOL LKAPI CacheDLLInit(void);
BOOL LKAPI CacheDLL(HMODULE module);
BOOL LKAPI CacheDLLFreeDLL(HMODULE module);
BOOL LKAPI CacheDLLDetachNotify(HMODULE module);
BOOL LKAPI CacheDLLFreeAll(void);

// Meter, splash window and bitmaps.
#define METER_CLASS "ZR_Meter32"
#define MTR_SETRANGE 0x400
#define MTR_GETRANGE 0x401
#define MTR_SETPOS 0x402
#define MTR_GETPOS 0x403
LRESULT LKAPI MeterWndFn(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
void LKAPI utilDrawSplashScreen(const char* bitmap, int x, int y, const char* line1, const char* line2,
                                const char* line3);
void LKAPI utilDestroySplashScreen(void);
void LKAPI utilDrawBitmap(HWND window, HDC dc, HBITMAP bitmap, int x, int y);
HBITMAP LKAPI utilDuplicateBitmap(HBITMAP bitmap);
HBITMAP LKAPI utilStretchBitmapToSize(HBITMAP bitmap, int width, int height);
int LKAPI DrawFillText(HDC dc, const char* text, RECT* rect, uint16_t format, uint16_t extra_width,
                       uint16_t inset);

// Small utilities.
int LKAPI far_chdir(const char* path);
int LKAPI far_unlink(const char* path);
int LKAPI far_rename(const char* old_name, const char* new_name);
int32_t LKAPI far_time(int32_t* out);
int LKAPI far_stat(const char* path, void* status);
int LKAPI far_chmod(const char* path, int mode);
int LKAPI far_utime(const char* path, void* times);
int32_t LKAPI far_filetime(const char* path);
void LKAPI CenterWindowOnWindow(HWND window, HWND other);
void LKAPI SetDlgItemIcon(HWND dialog, int control, HICON icon);
HWND LKAPI HLPGetFrameHwnd(HWND window);
const GUID* LKAPI GetZeroGuid(void);
int LKAPI CreateGuid(GUID* out);
int LKAPI StrFromGuid(const GUID* guid, char* buffer, int size);
HINSTANCE LKAPI GetIniResourceHInst(void);

#ifdef __cplusplus
}
#endif
