// LK_AUTO.dll: drives the terminal program from a script program over a DDE conversation.
// Every call takes the handle that ZRINITIALIZE returned. Results: 0 or the value asked for, else
// one of the LKAUTO_ERR codes (sign-extended for calls that return 32 bits).
#pragma once

#include <windows.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t LKAUTO;  // a small positive token; never a negative code
typedef int16_t(__stdcall* LKAUTO_IDLEPROC)(void);

#define LKAUTO_ERR_FAILED (-1)       // bad argument, refused, busy server or no answer in time
#define LKAUTO_ERR_NO_SERVER (-2)    // no server, no window, or a zero text argument
#define LKAUTO_ERR_BAD_HANDLE (-3)   // invalid handle or a request that could not be made
#define LKAUTO_ERR_IN_PROGRESS (-7)  // another request or sleep of this handle is waiting
#define LKAUTO_ERR_TOO_SMALL (-9)    // the buffer cannot hold the text reply

// The conversation.
LKAUTO __stdcall ZRINITIALIZE(HWND owner, HINSTANCE caller, int16_t reserved, const char* command_line);
int16_t __stdcall ZRTERMINATE(LKAUTO h, int16_t reserved);
HWND __stdcall ZRGETHWND(LKAUTO h);
int16_t __stdcall SCRIDLEPROC(LKAUTO h, LKAUTO_IDLEPROC idle);
int16_t __stdcall ZRSETIDLEPROC(LKAUTO h, LKAUTO_IDLEPROC idle);
int16_t __stdcall ZRSLEEP(LKAUTO h, int32_t milliseconds);
LRESULT __stdcall SCRWNDPROC(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Acknowledgement only.
int16_t __stdcall ZRBLOCKREMOTEINPUT(LKAUTO h);
int16_t __stdcall ZRCLEAROUTPUTBUFFER(LKAUTO h);
int16_t __stdcall ZRCLEARXFERDROPLIST(LKAUTO h);
int16_t __stdcall ZRCLEARXFERSENDLIST(LKAUTO h);
int16_t __stdcall ZRCLOSESESSION(LKAUTO h);
int16_t __stdcall ZRDISCONNECTSESSION(LKAUTO h);
int16_t __stdcall ZRRELEASEREMOTEINPUT(LKAUTO h);
int16_t __stdcall ZRRELOADPHONEBOOK(LKAUTO h);
int16_t __stdcall ZRSAVEPHONEBOOK(LKAUTO h);
int16_t __stdcall ZRSKIPCONNECTION(LKAUTO h);

int16_t __stdcall ZRCAPTURECONTROL(LKAUTO h, int16_t value);
int16_t __stdcall ZRCAPTURETOPRINTERCONTROL(LKAUTO h, int16_t value);
int16_t __stdcall ZRCONNECTSESSION(LKAUTO h, int16_t value);
int16_t __stdcall ZRHIDEINPUT(LKAUTO h, int16_t value);
int16_t __stdcall ZRSELECTDIALINGPREFIX(LKAUTO h, int16_t value);
int16_t __stdcall ZRSETADLOVERRIDE(LKAUTO h, int16_t value);
int16_t __stdcall ZRSETDISPLAY(LKAUTO h, int16_t value);
int16_t __stdcall ZRSETECHO(LKAUTO h, int16_t value);
int16_t __stdcall ZRSETLOCALECHO(LKAUTO h, int16_t value);
int16_t __stdcall ZRSETMESSAGETIMER(LKAUTO h, int16_t value);
int16_t __stdcall ZRSETPORTMODE(LKAUTO h, int16_t value);
int16_t __stdcall ZRSETPULSETONE(LKAUTO h, int16_t value);
int16_t __stdcall ZRSETRINGSFORANSWER(LKAUTO h, int16_t value);
int16_t __stdcall ZRSIZELINKORA(LKAUTO h, int16_t value);
int16_t __stdcall ZRSIZEPHONEBOOK(LKAUTO h, int16_t value);
int16_t __stdcall ZRSIZESESSION(LKAUTO h, int16_t value);
int16_t __stdcall ZRSETSTRIPTO7BITS(LKAUTO h, int16_t value);
int16_t __stdcall ZRXFERDROPSEND(LKAUTO h, int16_t value);
int16_t __stdcall ZRSETLOCALDISPLAY(LKAUTO h, int16_t value);

int16_t __stdcall ZRCOMDRIVERSPECIAL(LKAUTO h, const char* text);
int16_t __stdcall ZRMENUSTRING(LKAUTO h, const char* text);
int16_t __stdcall ZRSETCAPTUREFILENAME(LKAUTO h, const char* text);
int16_t __stdcall ZRSETEMULATOR(LKAUTO h, const char* text);
int16_t __stdcall ZRSETLOGFILENAME(LKAUTO h, const char* text);
int16_t __stdcall ZRSETLOGONTASK(LKAUTO h, const char* text);
int16_t __stdcall ZRSETPORTNAME(LKAUTO h, const char* text);
int16_t __stdcall ZRSETPORTTYPE(LKAUTO h, const char* text);
int16_t __stdcall ZRTEXTSEND(LKAUTO h, const char* text);
int16_t __stdcall ZRWRITELOGENTRY(LKAUTO h, const char* text);
int16_t __stdcall ZRXFERADDTOSENDLIST(LKAUTO h, const char* text);
int16_t __stdcall ZRTYPETEXT(LKAUTO h, int16_t unused, const char* text);
int16_t __stdcall ZRTYPELOCALTEXT(LKAUTO h, int16_t unused, const char* text);

int16_t __stdcall ZRPAUSE(LKAUTO h, int32_t value);
int16_t __stdcall ZRSETBAUDRATE(LKAUTO h, int32_t value);
int16_t __stdcall ZRSETSESSION(LKAUTO h, int32_t session);
int16_t __stdcall ZRSETXFERPARAMETERS(LKAUTO h, int32_t value);
int16_t __stdcall ZRXFERSENDFROMLIST(LKAUTO h, int16_t value);
int16_t __stdcall ZRXFERABORT(LKAUTO h, int16_t value);

int16_t __stdcall ZRCAPTUREBEGIN(LKAUTO h, int16_t a, int16_t b);
int16_t __stdcall ZRCAPTURETOPRINTERBEGIN(LKAUTO h, int16_t a, int16_t b);
int16_t __stdcall ZRSETXFERPROTOCOL(LKAUTO h, int16_t a, int16_t b);
int16_t __stdcall ZRCONNECTANDDIAL(LKAUTO h, int16_t value, const char* text);
int16_t __stdcall ZRSETDIALINGPREFIX(LKAUTO h, int16_t value, const char* text);
int16_t __stdcall ZRSETSESSIONDATASTRING(LKAUTO h, int16_t value, const char* text);
int16_t __stdcall ZRSETXFERDIRECTORY(LKAUTO h, int16_t value, const char* text);
int16_t __stdcall ZRSETPORTPREFS(LKAUTO h, const char* type, const char* name, const char* device);
int16_t __stdcall ZRSETASCIISETTINGS(LKAUTO h, int16_t count, const int16_t* values);
int16_t __stdcall ZRXFERRECEIVE(LKAUTO h, const char* file_name, int16_t wait);

int16_t __stdcall ZRXFERSEND(LKAUTO h, const char* file_name, int16_t wait);
int16_t __stdcall ZRXFERSENDLIST(LKAUTO h, const char* const* file_names, int16_t wait);
int16_t __stdcall ZRXFERSENDBATCH(LKAUTO h, const char* list_file, int16_t wait);

// 16-bit value replies.
int16_t __stdcall ZRGETDISPLAY(LKAUTO h);
int16_t __stdcall ZRGETPORTMODE(LKAUTO h);
int16_t __stdcall ZRGETRINGSFORANSWER(LKAUTO h);
int16_t __stdcall ZRGETWINDOWSTATEBITS(LKAUTO h);
int16_t __stdcall ZRGETXFERFINALSTATUS(LKAUTO h);
int16_t __stdcall ZRGETXFERSTATUS(LKAUTO h);
int16_t __stdcall ZRGETXFERPROTOCOL(LKAUTO h, int16_t value);
int16_t __stdcall ZRGETCONNECTIONSTATUS(LKAUTO h);

// 32-bit value replies.
int32_t __stdcall ZRGETBAUDRATE(LKAUTO h);
int32_t __stdcall ZRGETCONNECTTIME(LKAUTO h);
int32_t __stdcall ZRGETSESSION(LKAUTO h);
int32_t __stdcall ZRGETXFERPARAMETERS(LKAUTO h);
int32_t __stdcall ZRGETOPENSESSION(LKAUTO h, int16_t value);
int32_t __stdcall ZROPENSESSION(LKAUTO h, const char* session_file);

// Text replies: the buffer's size, then the buffer.
int16_t __stdcall ZRGETCAPTUREFILENAME(LKAUTO h, uint16_t size, char* buffer);
int16_t __stdcall ZRGETEMULATOR(LKAUTO h, uint16_t size, char* buffer);
int16_t __stdcall ZRGETLOGFILENAME(LKAUTO h, uint16_t size, char* buffer);
int16_t __stdcall ZRGETPORTNAME(LKAUTO h, uint16_t size, char* buffer);
int16_t __stdcall ZRGETPORTTYPE(LKAUTO h, uint16_t size, char* buffer);
int16_t __stdcall ZRGETVERSION(LKAUTO h, uint16_t size, char* buffer);
int16_t __stdcall ZRGETDIALINGPREFIX(LKAUTO h, int16_t value, uint16_t size, char* buffer);
int16_t __stdcall ZRGETPHONEBOOKENTRY(LKAUTO h, int16_t value, uint16_t size, char* buffer);
int16_t __stdcall ZRGETSELECTEDPHONEBOOKENTRY(LKAUTO h, int16_t value, uint16_t size, char* buffer);
int16_t __stdcall ZRGETSESSIONDATASTRING(LKAUTO h, int16_t value, uint16_t size, char* buffer);
int16_t __stdcall ZRGETXFERDIRECTORY(LKAUTO h, int16_t value, uint16_t size, char* buffer);
int16_t __stdcall ZRGETXFERDROPLIST(LKAUTO h, int16_t value, uint16_t size, char* buffer);
int16_t __stdcall ZRGETXFERSENDLIST(LKAUTO h, int16_t value, uint16_t size, char* buffer);

int16_t __stdcall ZRGETPORTPREFS(LKAUTO h, uint16_t type_size, char* type, uint16_t name_size, char* name,
                                 uint16_t device_size, char* device);
int16_t __stdcall ZRGETTEXTFROMSCREEN(LKAUTO h, int16_t row, int16_t column, int16_t length, char* buffer);
int16_t __stdcall ZRGETRUNTIMEVALUE(LKAUTO h, int16_t a, int16_t b, uint16_t size, char* buffer);
int16_t __stdcall ZRMESSAGEBOX(LKAUTO h, const char* first, const char* second, uint16_t size, char* buffer,
                               int16_t style);
int16_t __stdcall ZRGETASCIISETTINGS(LKAUTO h, int16_t count, int16_t* values);
int16_t __stdcall ZRGETINPUT(LKAUTO h, int16_t a, int16_t b, int32_t c, int32_t d, char* buffer);

// Waits on the terminal side; the library waits that much longer than its usual 5000 ms.
int16_t __stdcall ZRWAITFORACTIVITY(LKAUTO h, int32_t wait);
int16_t __stdcall ZRWAITFORCONNECTION(LKAUTO h, int16_t kind, int32_t wait);
int16_t __stdcall ZRWAITFORLINES(LKAUTO h, int16_t lines, int32_t wait);
int16_t __stdcall ZRWAITFORLULL(LKAUTO h, int32_t lull, int32_t wait);
int16_t __stdcall ZRWAITFOROUTPUTDONE(LKAUTO h, int32_t wait);
int16_t __stdcall ZRWAITFORXFER(LKAUTO h, int32_t wait);
int16_t __stdcall ZRWAITFORPROMPT(LKAUTO h, int16_t count, const char* texts, int32_t value, int32_t wait);
int16_t __stdcall ZRWAITFORSTRING(LKAUTO h, int16_t count, const char* texts, int32_t wait);

#ifdef __cplusplus
}
#endif
