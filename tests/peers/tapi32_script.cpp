// A scripted telephony library for the tests: the line functions that the wrapper binds by name,
// answering from a script that the test fills in.
#include <windows.h>

#include <tapi.h>

// Our definitions carry the plain names that the library looks up.
#undef lineTranslateAddress
#undef lineGetTranslateCaps
#undef lineGetCountry
#undef lineGetDevCaps
#undef lineSetTollList
#undef lineTranslateDialog
#undef lineConfigDialog
#undef lineGetIcon
#undef lineMakeCall
#undef lineOpen
#undef lineGetAddressCaps
#undef lineGetAddressStatus
#undef lineGetCallInfo
#undef lineGetDevConfig
#undef lineGetID
#undef lineGetLineDevStatus
#undef lineGetProviderList
#undef lineHandoff
#undef lineSetDevConfig
#undef lineDial
#undef lineGetCallStatus
#undef lineConfigProvider

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "tapi32_script.h"

namespace {

// The script starts with one working modem, so an application can initialise, open and dial before
// the test has changed anything. The line functions and the test share this one object.
TapiScript g_script = [] {
    // Value initialisation zeroes the rest: counters, unused devices, the port name and the forced
    // results.
    TapiScript s{};
    s.deviceCount = 1;
    // The values follow the declaration order of ScriptDevice, so a field moved or inserted there
    // shifts their meaning here.
    s.devices[0] = {0x1001,
                    LINEBEARERMODE_VOICE,
                    LINEMEDIAMODE_DATAMODEM,
                    "Test Modem",
                    0,
                    FALSE,
                    LINEDEVCAPFLAGS_DIALBILLING | LINEDEVCAPFLAGS_DIALQUIET | LINEDEVCAPFLAGS_DIALDIALTONE,
                    LINEADDRCAPFLAGS_PARTIALDIAL,
                    LINEDEVSTATUSFLAGS_INSERVICE};
    std::strcpy(s.devConfig, "scripted-config");
    s.numRings = 1;
    std::strcpy(s.dialable, "T5551234");
    std::strcpy(s.displayable, "555-1234");
    // A handoff finds no target until the test sets another result.
    s.handoffResult = static_cast<LONG>(LINEERR_TARGETNOTFOUND);
    return s;
}();

constexpr HLINEAPP kLineApp = 0x4C41;
constexpr LONG kReinit = static_cast<LONG>(0x80000052);
constexpr LONG kBadDevice = static_cast<LONG>(0x80000002);  // LINEERR_BADDEVICEID
constexpr LONG kIncompatible = static_cast<LONG>(0x8000000C);
// Returned when dwTotalSize cannot hold even the fixed part of a structure. When just the variable
// part does not fit, the functions return 0 with dwNeededSize above dwTotalSize, and the caller is
// expected to retry with a larger block.
constexpr LONG kStructTooSmall = static_cast<LONG>(0x8000004D);

// The id is unsigned, so one upper bound is enough: with one device, id 0 is found and id 1 gives
// null, which the callers that check it turn into kBadDevice.
const ScriptDevice* Device(DWORD id) {
    return id < static_cast<DWORD>(g_script.deviceCount) ? &g_script.devices[id] : nullptr;
}

// Places a string after the fixed part of a variable-size block when it fits.
bool PlaceString(void* block, DWORD fixedSize, DWORD& used, const char* text, DWORD& offset, DWORD& size) {
    // The terminator is counted in the length and so in the reported size.
    const DWORD length = static_cast<DWORD>(std::strlen(text)) + 1;
    // The cast serves any of these blocks, because dwTotalSize is the first DWORD of each.
    const DWORD total = static_cast<VARSTRING*>(block)->dwTotalSize;
    if (used < fixedSize) used = fixedSize;
    // When the string does not fit, offset and size stay as they were. For example, with `used` at
    // 100 and a total of 120, "T5551234" takes 9 bytes at 100 and "555-1234" 9 bytes at 109,
    // leaving `used` at 118.
    if (used + length > total) return false;
    std::memcpy(static_cast<char*>(block) + used, text, length);
    offset = used;
    size = length;
    used += length;
    return true;
}

// Asynchronous requests answer at once with a request id; their LINE_REPLY and the call-state
// messages that follow reach the application's callback later, through a hidden window of the
// thread that initialised the line application, as the system's library delivers them.
constexpr UINT kDeliverMessage = WM_APP + 1;
constexpr const char* kDeliveryClass = "LkTestTapiDelivery";
// Every lineOpen hands out this same handle, so the device behind it is remembered apart, in
// g_lineDevice.
constexpr HLINE kLine = 0x4C31;
// Call handles start just above the line handle and count upwards, so none equals kLine and a call
// keeps a number of its own.
HCALL g_nextCall = 0x4C32;
DWORD g_lineDevice = 0;

// The call counts as live until lineDeallocateCall. The first handle given is 0x4C32, the next
// 0x4C33.
HCALL NewCall() {
    ++g_script.liveCalls;
    return g_nextCall++;
}

// One callback invocation on its way. Deliver allocates it, the window message carries its
// address, and DeliveryProc deletes it.
struct Delivery {
    DWORD device;
    DWORD message;
    DWORD_PTR param1, param2, param3;
    bool toAll;  // a message for the application, not for one open line
};

HWND g_deliveryWindow = nullptr;
LINECALLBACK g_callback = nullptr;
// Set by lineOpen and passed to the callback with line and call messages; the latest open wins.
DWORD_PTR g_callbackInstance = 0;
// Starts at 1 because the results of asynchronous line functions are told apart by sign: a
// positive value is a request id, a negative one an error.
LONG g_nextRequest = 1;

LRESULT CALLBACK DeliveryProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kDeliverMessage) return DefWindowProcA(window, message, wParam, lParam);
    Delivery* d = reinterpret_cast<Delivery*>(lParam);
    // Messages for the whole application carry 0 as their instance, since they belong to no open
    // line.
    if (g_callback)
        g_callback(d->device, d->message, d->toAll ? 0 : g_callbackInstance, d->param1, d->param2, d->param3);
    // The record is freed whether or not a callback was set, and after the callback has returned.
    // A callback may call line functions in turn: what they deliver is posted and arrives as a
    // later message.
    delete d;
    return 0;
}

void MakeDeliveryWindow() {
    // An application that initialises again keeps the window it has, and with it the thread that
    // receives the callbacks.
    if (g_deliveryWindow) return;
    WNDCLASSA wc{};
    wc.lpfnWndProc = DeliveryProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kDeliveryClass;
    // The class outlives the window. After a shutdown and a new start this registration fails
    // because the class exists, and the window is made from the existing class.
    RegisterClassA(&wc);
    // A child of HWND_MESSAGE is a message-only window: it is not shown or enumerated and gets no
    // broadcasts. Its messages are handled when the thread that made it runs its message loop.
    g_deliveryWindow =
        CreateWindowExA(0, kDeliveryClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
}

void Deliver(DWORD device, DWORD message, DWORD_PTR p1, DWORD_PTR p2 = 0, DWORD_PTR p3 = 0,
             bool toAll = false) {
    // Posting, not sending, lets the line function return its request id before the callback sees
    // the LINE_REPLY that carries it. Posted messages keep their order, so a reply comes before
    // the call states delivered after it. With no window, before lineInitialize or after
    // lineShutdown, nothing is allocated or delivered.
    if (g_deliveryWindow)
        PostMessageA(g_deliveryWindow, kDeliverMessage, 0,
                     reinterpret_cast<LPARAM>(new Delivery{device, message, p1, p2, p3, toAll}));
}

// Set by ScriptOfferCall, so that lineGetCallInfo can tell the incoming call from those the
// application made.
HCALL g_offeredCall = 0;

// A dialog of the telephony service, made from a template in memory: a caption, one text field
// (id 100) with the given text, OK and Cancel. OK keeps the field's text.
constexpr int kDialogField = 100;

// Borrowed pointers for the duration of one modal dialog. `text` is both the initial content of
// the field and the place where OK stores the new one, with `size` as its capacity.
struct TextDialog {
    const char* caption;
    char* text;
    size_t size;
};

INT_PTR CALLBACK TextDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // This is null until WM_INITDIALOG has stored the pointer, so messages that arrive earlier
    // must not use it.
    auto* d = reinterpret_cast<TextDialog*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG:
            SetWindowLongPtrA(dialog, DWLP_USER, lParam);
            // The value read at the top was fetched before the store, so it has to be taken from
            // lParam here.
            d = reinterpret_cast<TextDialog*>(lParam);
            SetWindowTextA(dialog, d->caption);
            SetDlgItemTextA(dialog, kDialogField, d->text);
            // The template carries no texts: the buttons get theirs here.
            SetDlgItemTextA(dialog, IDOK, "OK");
            SetDlgItemTextA(dialog, IDCANCEL, "Cancel");
            // TRUE lets Windows put the focus on the first control that takes it, the text field.
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                // The text is read while the field still exists, cut to size - 1 characters and
                // ended with a zero. Cancel leaves the caller's buffer unchanged.
                GetDlgItemTextA(dialog, kDialogField, d->text, static_cast<int>(d->size));
                EndDialog(dialog, IDOK);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            return FALSE;
        default: return FALSE;
    }
}

// Appends a control to a dialog template: its item header, class atom, empty title, no data.
void AddControl(std::vector<WORD>& t, DWORD style, short x, short y, short cx, short cy, WORD id, WORD atom) {
    while (t.size() % 2) t.push_back(0);  // DWORD alignment
    DLGITEMTEMPLATE item{style | WS_CHILD | WS_VISIBLE, 0, x, y, cx, cy, id};
    const WORD* raw = reinterpret_cast<const WORD*>(&item);
    // The header is 18 bytes, so it goes in as 9 words. With the 4 words that follow, a control
    // takes 13, an odd number, which is why the next one needs a padding word first.
    t.insert(t.end(), raw, raw + sizeof item / sizeof(WORD));
    // 0xFFFF announces a predefined class atom in place of a class name.
    t.insert(t.end(), {0xFFFF, atom, 0, 0});
}

bool RunTextDialog(HWND owner, const char* caption, char* text, size_t size) {
    std::vector<WORD> t;
    // The 3 is the number of controls and must match the AddControl calls below, because Windows
    // reads that many items from the template.
    DLGTEMPLATE head{
        DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 0, 3, 0, 0, 200, 60};
    const WORD* raw = reinterpret_cast<const WORD*>(&head);
    t.insert(t.end(), raw, raw + sizeof head / sizeof(WORD));
    // The head is now 9 + 3 = 12 words, so the first control starts aligned. It ends at word 25,
    // and the second starts at 26 after one word of padding.
    t.insert(t.end(), {0, 0, 0});  // no menu, the standard class, the caption is set later
    constexpr WORD kButton = 0x0080, kEdit = 0x0081;
    AddControl(t, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 10, 10, 180, 14, kDialogField, kEdit);
    AddControl(t, BS_DEFPUSHBUTTON | WS_TABSTOP, 40, 36, 50, 14, IDOK, kButton);
    AddControl(t, BS_PUSHBUTTON | WS_TABSTOP, 110, 36, 50, 14, IDCANCEL, kButton);
    TextDialog d{caption, text, size};
    // The call returns when the dialog has ended, so the template and `d` can live on this stack
    // frame.
    const INT_PTR result =
        DialogBoxIndirectParamA(GetModuleHandleA(nullptr), reinterpret_cast<const DLGTEMPLATE*>(t.data()),
                                owner, TextDialogProc, reinterpret_cast<LPARAM>(&d));
    // Cancel and a dialog that could not be created both count as "not OK".
    return result == IDOK;
}

LONG Request() {
    return g_nextRequest++;
}

}  // namespace

extern "C" {

__declspec(dllexport) TapiScript* WINAPI ScriptTapi() {
    // This is the live object, not a copy: what the test writes takes effect at the next line
    // function, and the counters can be read at any time.
    return &g_script;
}

LONG WINAPI lineInitialize(HLINEAPP* app, HINSTANCE, LINECALLBACK callback, LPCSTR, DWORD* devices) {
    ++g_script.initializeCalls;
    // A port name that the test has already put into the script wins over the environment
    // variable.
    if (!g_script.commPort[0]) {
        const DWORD length =
            GetEnvironmentVariableA("LK_TAPI_COMM_PORT", g_script.commPort, sizeof g_script.commPort);
        // For a value that does not fit, GetEnvironmentVariableA returns the size it needs instead
        // of the length copied. Such a name is dropped, which leaves the library without a port.
        if (length >= sizeof g_script.commPort) g_script.commPort[0] = '\0';
    }
    // With reinitAnswers at 2, the first two calls fail and the third succeeds. A failing call is
    // still counted in initializeCalls, but sets neither the outputs nor the callback.
    if (g_script.reinitAnswers > 0) {
        --g_script.reinitAnswers;
        return kReinit;
    }
    *app = kLineApp;
    *devices = static_cast<DWORD>(g_script.deviceCount);
    g_callback = callback;
    // The window belongs to the calling thread, which makes that thread the one whose message loop
    // runs the callbacks.
    MakeDeliveryWindow();
    return 0;
}

LONG WINAPI lineShutdown(HLINEAPP) {
    ++g_script.shutdownCalls;
    // DestroyWindow works just for the thread that made the window, so shutdown belongs on the
    // thread that called lineInitialize. With the handle cleared, Deliver does nothing until the
    // next start.
    if (g_deliveryWindow) DestroyWindow(g_deliveryWindow);
    g_deliveryWindow = nullptr;
    g_callback = nullptr;
    return 0;
}

LONG WINAPI lineNegotiateAPIVersion(HLINEAPP, DWORD device, DWORD low, DWORD, DWORD* version,
                                    LINEEXTENSIONID* ext) {
    const ScriptDevice* d = Device(device);
    if (!d) return kBadDevice;
    // Lets a test have a device that exists but cannot be used with the versions offered.
    if (d->failNegotiation) return kIncompatible;
    *version = low;
    // An all-zero extension id means that the device has no extensions.
    if (ext) std::memset(ext, 0, sizeof *ext);
    return 0;
}

LONG WINAPI lineGetDevCaps(HLINEAPP, DWORD device, DWORD version, DWORD, LINEDEVCAPS* caps) {
    // Counted before the device check, because the count also feeds the growing size below.
    ++g_script.devCapsCalls;
    const ScriptDevice* d = Device(device);
    if (!d) return kBadDevice;
    const DWORD total = caps->dwTotalSize;
    // A 1.4 application knows only the 1.4 part of the structure.
    const DWORD fixed = version <= 0x00010004 ? static_cast<DWORD>(offsetof(LINEDEVCAPS, dwSettableDevStatus))
                                              : static_cast<DWORD>(sizeof(LINEDEVCAPS));
    if (total < fixed) return kStructTooSmall;
    const DWORD nameLength = static_cast<DWORD>(std::strlen(d->lineName)) + 1;
    // With capsGrow set, each call needs 16 bytes more than the one before: the third asks for 48
    // above the plain size. A caller that resizes to the last dwNeededSize is therefore short
    // again.
    const DWORD needed = fixed + nameLength + d->extraSize + (d->capsGrow ? g_script.devCapsCalls * 16 : 0);
    // The clearing starts after the first DWORD, because dwTotalSize belongs to the caller and
    // must survive.
    std::memset(reinterpret_cast<BYTE*>(caps) + sizeof(DWORD), 0, total - sizeof(DWORD));
    caps->dwNeededSize = needed;
    caps->dwUsedSize = fixed;
    caps->dwPermanentLineID = d->permanentLineId;
    caps->dwBearerModes = d->bearerModes;
    caps->dwMediaModes = d->mediaModes;
    caps->dwDevCapFlags = d->devCapFlags;
    caps->dwNumAddresses = 1;
    // The fixed fields are valid at this point, while the name and device-specific offsets are
    // still 0, so the caller can tell that those parts were left out.
    if (needed > total) return 0;
    caps->dwLineNameOffset = fixed;
    caps->dwLineNameSize = nameLength;
    std::memcpy(reinterpret_cast<BYTE*>(caps) + fixed, d->lineName, nameLength);
    // The device-specific bytes follow the name directly. For "Test Modem" the name takes 11 bytes
    // with its terminator; with extraSize 0 this offset marks the end of the data and the size is
    // 0.
    caps->dwDevSpecificOffset = fixed + nameLength;
    caps->dwDevSpecificSize = d->extraSize;
    std::memset(reinterpret_cast<BYTE*>(caps) + caps->dwDevSpecificOffset, 0x5A, d->extraSize);
    caps->dwUsedSize = needed;
    return 0;
}

LONG WINAPI lineTranslateAddress(HLINEAPP, DWORD device, DWORD, LPCSTR, DWORD, DWORD,
                                 LINETRANSLATEOUTPUT* out) {
    if (!Device(device)) return kBadDevice;
    const DWORD total = out->dwTotalSize;
    std::memset(reinterpret_cast<BYTE*>(out) + sizeof(DWORD), 0, total - sizeof(DWORD));
    DWORD used = sizeof(LINETRANSLATEOUTPUT);
    // The 2 stands for the two terminators: the default strings need 8 + 8 + 2 = 18 bytes beyond
    // the structure.
    const DWORD needed =
        used + static_cast<DWORD>(std::strlen(g_script.dialable) + std::strlen(g_script.displayable)) + 2;
    out->dwNeededSize = needed;
    if (needed > total) return 0;
    PlaceString(out, sizeof(LINETRANSLATEOUTPUT), used, g_script.dialable, out->dwDialableStringOffset,
                out->dwDialableStringSize);
    PlaceString(out, sizeof(LINETRANSLATEOUTPUT), used, g_script.displayable, out->dwDisplayableStringOffset,
                out->dwDisplayableStringSize);
    out->dwUsedSize = used;
    // The string's size stays as it was while its offset moves to 2 bytes before the end of the
    // block, so the answer claims text that runs past the buffer.
    if (g_script.badTranslateOffsets) out->dwDisplayableStringOffset = total - 2;
    return 0;
}

LONG WINAPI lineGetTranslateCaps(HLINEAPP, DWORD, LINETRANSLATECAPS* caps) {
    const DWORD total = caps->dwTotalSize;
    std::memset(reinterpret_cast<BYTE*>(caps) + sizeof(DWORD), 0, total - sizeof(DWORD));
    // The location and card lists stay empty through the zeroing above; the current location id is
    // the one thing reported.
    caps->dwNeededSize = sizeof(LINETRANSLATECAPS);
    caps->dwUsedSize = sizeof(LINETRANSLATECAPS);
    caps->dwCurrentLocationID = 1;
    return 0;
}

// Two countries: the whole list for id 0, else the one asked for.
LONG WINAPI lineGetCountry(DWORD id, DWORD, LINECOUNTRYLIST* list) {
    struct Country {
        DWORD id, code;
        const char* name;
    };
    static const Country kCountries[] = {{1, 1, "United States of America"}, {44, 44, "United Kingdom"}};
    const DWORD total = list->dwTotalSize;
    if (total < sizeof(LINECOUNTRYLIST)) return kStructTooSmall;
    std::memset(reinterpret_cast<BYTE*>(list) + sizeof(DWORD), 0, total - sizeof(DWORD));
    // Two passes with the same filter: this one measures, the later one writes. Id 44 gives one
    // entry and 15 name bytes, id 0 two entries and 25 + 15 = 40. If the filters differed, the
    // second pass could write more than was measured.
    DWORD count = 0, names = 0;
    for (const auto& c : kCountries) {
        if (id != 0 && c.id != id) continue;
        ++count;
        names += static_cast<DWORD>(std::strlen(c.name)) + 1;
    }
    // An id that matches no country is an error, not an empty list.
    if (count == 0) return static_cast<LONG>(LINEERR_INVALCOUNTRYCODE);
    const DWORD entries = sizeof(LINECOUNTRYLIST);
    const DWORD needed = entries + count * sizeof(LINECOUNTRYENTRY) + names;
    list->dwNeededSize = needed;
    list->dwUsedSize = sizeof(LINECOUNTRYLIST);
    if (needed > total) return 0;
    list->dwNumCountries = count;
    list->dwCountryListOffset = entries;
    list->dwCountryListSize = count * sizeof(LINECOUNTRYENTRY);
    auto* entry = reinterpret_cast<LINECOUNTRYENTRY*>(reinterpret_cast<BYTE*>(list) + entries);
    // The names start behind the last entry. `text` is an offset from the start of the list, not
    // from the entry that refers to it.
    DWORD text = entries + count * sizeof(LINECOUNTRYENTRY);
    for (const auto& c : kCountries) {
        if (id != 0 && c.id != id) continue;
        const DWORD length = static_cast<DWORD>(std::strlen(c.name)) + 1;
        std::memset(entry, 0, sizeof *entry);
        entry->dwCountryID = c.id;
        entry->dwCountryCode = c.code;
        entry->dwCountryNameSize = length;
        entry->dwCountryNameOffset = text;
        std::memcpy(reinterpret_cast<BYTE*>(list) + text, c.name, length);
        text += length;
        ++entry;
    }
    list->dwUsedSize = needed;
    return 0;
}

LONG WINAPI lineSetTollList(HLINEAPP, DWORD device, LPCSTR, DWORD) {
    return Device(device) ? 0 : kBadDevice;
}
LONG WINAPI lineTranslateDialog(HLINEAPP, DWORD device, DWORD, HWND owner, LPCSTR number) {
    if (!Device(device)) return kBadDevice;
    ++g_script.translateDialogCalls;
    g_script.lastDialogOwner = owner;
    // strncpy fills the rest of the field with zeros, so nothing of a longer earlier number stays
    // behind. A null number is recorded as empty.
    std::strncpy(g_script.translateDialogNumber, number ? number : "",
                 sizeof g_script.translateDialogNumber - 1);
    // The dialog edits the scripted dialable string itself, so after OK the next
    // lineTranslateAddress returns the new text. The function returns 0 for Cancel as well.
    RunTextDialog(owner, "Scripted Dialing Location", g_script.dialable, sizeof g_script.dialable);
    return 0;
}
LONG WINAPI lineConfigDialog(DWORD device, HWND owner, LPCSTR) {
    if (!Device(device)) return kBadDevice;
    ++g_script.configDialogCalls;
    g_script.configDialogDevice = device;
    g_script.lastDialogOwner = owner;
    // Edits the configuration in place: after OK, lineGetDevConfig returns what was typed.
    RunTextDialog(owner, "Scripted Line Settings", g_script.devConfig, sizeof g_script.devConfig);
    return 0;
}
// LoadIconA gives a shared system icon, which the caller does not have to destroy.
LONG WINAPI lineGetIcon(DWORD device, LPCSTR, HICON* icon) {
    if (!Device(device)) return kBadDevice;
    *icon = LoadIconA(nullptr, MAKEINTRESOURCEA(32512));  // IDI_APPLICATION
    return 0;
}
LONG WINAPI lineSetCurrentLocation(HLINEAPP, DWORD) {
    return 0;
}

LONG WINAPI lineOpen(HLINEAPP, DWORD device, HLINE* line, DWORD, DWORD, DWORD_PTR instance, DWORD privileges,
                     DWORD, LINECALLPARAMS*) {
    if (!Device(device)) return kBadDevice;
    // Instance and device are kept for one line. A second open replaces both, and later messages
    // and status queries then refer to the newer one.
    g_callbackInstance = instance;
    g_lineDevice = device;
    g_script.lastPrivileges = privileges;
    ++g_script.openLines;
    *line = kLine;
    return 0;
}

LONG WINAPI lineClose(HLINE) {
    // Stops at zero, so a surplus close does not hide a later open in the count.
    if (g_script.openLines > 0) --g_script.openLines;
    return 0;
}

LONG WINAPI lineMakeCall(HLINE, HCALL* call, LPCSTR number, DWORD, LINECALLPARAMS* params) {
    // A forced error is returned at once, before anything is recorded, counted or delivered.
    if (g_script.makeCallResult != 0) return g_script.makeCallResult;
    // Past kScriptMaxCalls the numbers are no longer stored, but makeCallCount goes on counting,
    // so it can exceed the number of stored entries.
    if (g_script.makeCallCount < kScriptMaxCalls) {
        std::strncpy(g_script.madeCalls[g_script.makeCallCount], number ? number : "", 63);
    }
    ++g_script.makeCallCount;
    g_script.lastBearerMode = params ? params->dwBearerMode : 0;
    // The id is drawn before the delivery, so that the reply names the same request that the
    // caller gets back.
    const LONG id = Request();
    const HCALL made = NewCall();
    *call = made;
    Deliver(kLine, LINE_REPLY, static_cast<DWORD_PTR>(id), static_cast<DWORD_PTR>(g_script.replyResult));
    // A failed reply ends the request without any call state. The handle was already handed out
    // and counts as live until the application deallocates it.
    if (g_script.replyResult != 0) return id;
    // A busy line reports two states, busy and then disconnected with the busy reason. An outcome
    // other than these two sends no state, and the call stays silent after its reply.
    if (g_script.callOutcome == kOutcomeConnect) {
        Deliver(made, LINE_CALLSTATE, LINECALLSTATE_CONNECTED);
    } else if (g_script.callOutcome == kOutcomeBusy) {
        Deliver(made, LINE_CALLSTATE, LINECALLSTATE_BUSY);
        Deliver(made, LINE_CALLSTATE, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_BUSY);
    }
    return id;
}

LONG WINAPI lineDial(HCALL call, LPCSTR piece, DWORD) {
    if (g_script.dialCount < kScriptMaxCalls)
        std::strncpy(g_script.dialed[g_script.dialCount], piece ? piece : "", 63);
    ++g_script.dialCount;
    const LONG id = Request();
    Deliver(kLine, LINE_REPLY, static_cast<DWORD_PTR>(id), 0);
    // A semicolon marks a piece with more digits to follow. Dialling "555;" gets its reply alone,
    // and "1234" after it gets the reply and then the connected state.
    if (g_script.callOutcome == kOutcomeConnect && piece && !std::strchr(piece, ';'))
        Deliver(call, LINE_CALLSTATE, LINECALLSTATE_CONNECTED);
    return id;
}

LONG WINAPI lineDrop(HCALL call, LPCSTR, DWORD) {
    const LONG id = Request();
    Deliver(kLine, LINE_REPLY, static_cast<DWORD_PTR>(id), 0);
    // Dropping makes the call idle but leaves it live; lineDeallocateCall is what lowers
    // liveCalls.
    Deliver(call, LINE_CALLSTATE, LINECALLSTATE_IDLE);
    return id;
}

LONG WINAPI lineDeallocateCall(HCALL) {
    if (g_script.liveCalls > 0) --g_script.liveCalls;
    return 0;
}

// Accepting confirms the request and changes no call state; the connection comes from lineAnswer.
LONG WINAPI lineAccept(HCALL, LPCSTR, DWORD) {
    const LONG id = Request();
    Deliver(kLine, LINE_REPLY, static_cast<DWORD_PTR>(id), 0);
    return id;
}

LONG WINAPI lineAnswer(HCALL call, LPCSTR, DWORD) {
    ++g_script.answerCalls;
    const LONG id = Request();
    Deliver(kLine, LINE_REPLY, static_cast<DWORD_PTR>(id), 0);
    // With answerStaysSilent the request succeeds but the connected state does not follow, which
    // leaves the application waiting.
    if (!g_script.answerStaysSilent) Deliver(call, LINE_CALLSTATE, LINECALLSTATE_CONNECTED);
    return id;
}

LONG WINAPI lineHandoff(HCALL, LPCSTR, DWORD mode) {
    // The first four modes are kept in order; later calls are just counted.
    if (g_script.handoffCalls < 4) g_script.handoffModes[g_script.handoffCalls] = mode;
    ++g_script.handoffCalls;
    // The result is given directly, and no LINE_REPLY is posted for it.
    return g_script.handoffResult;
}

LONG WINAPI lineSetCallParams(HCALL, DWORD, DWORD, DWORD, LINEDIALPARAMS*) {
    return 0;
}

LONG WINAPI lineSetMediaMode(HCALL, DWORD) {
    return 0;
}

LONG WINAPI lineGetCallInfo(HCALL call, LINECALLINFO* info) {
    const DWORD total = info->dwTotalSize;
    const DWORD fixed = static_cast<DWORD>(offsetof(LINECALLINFO, dwAddressID) + sizeof(DWORD));
    if (total < fixed) return kStructTooSmall;
    std::memset(reinterpret_cast<BYTE*>(info) + sizeof(DWORD), 0, fixed - sizeof(DWORD));
    info->dwNeededSize = fixed;
    info->dwUsedSize = fixed;
    info->dwLineDeviceID = g_lineDevice;
    info->dwAddressID = 0;
    // An offered call shows the scripted media mode when that is not zero; other calls are
    // reported as data modem calls.
    info->dwMediaMode = call == g_offeredCall && g_script.offeredMediaMode ? g_script.offeredMediaMode
                                                                           : LINEMEDIAMODE_DATAMODEM;
    return 0;
}

LONG WINAPI lineGetCallStatus(HCALL, LINECALLSTATUS* status) {
    const DWORD total = status->dwTotalSize;
    std::memset(reinterpret_cast<BYTE*>(status) + sizeof(DWORD), 0, total - sizeof(DWORD));
    status->dwNeededSize = total;
    return 0;
}

LONG WINAPI lineGetAddressCaps(HLINEAPP, DWORD device, DWORD, DWORD, DWORD, LINEADDRESSCAPS* caps) {
    const ScriptDevice* d = Device(device);
    if (!d) return kBadDevice;
    // The required size ends with dwAddrCapFlags, the last field filled here, so a caller with an
    // older, shorter structure is served. Bytes beyond that field are left as they were.
    const DWORD fixed = static_cast<DWORD>(offsetof(LINEADDRESSCAPS, dwAddrCapFlags) + sizeof(DWORD));
    if (caps->dwTotalSize < fixed) return kStructTooSmall;
    std::memset(reinterpret_cast<BYTE*>(caps) + sizeof(DWORD), 0, fixed - sizeof(DWORD));
    caps->dwNeededSize = fixed;
    caps->dwUsedSize = fixed;
    caps->dwMaxNumActiveCalls = 1;
    caps->dwAddrCapFlags = d->addrCapFlags;
    return 0;
}

LONG WINAPI lineGetAddressStatus(HLINE, DWORD, LINEADDRESSSTATUS* status) {
    const DWORD fixed = static_cast<DWORD>(offsetof(LINEADDRESSSTATUS, dwAddressFeatures) + sizeof(DWORD));
    if (status->dwTotalSize < fixed) return kStructTooSmall;
    std::memset(reinterpret_cast<BYTE*>(status) + sizeof(DWORD), 0, fixed - sizeof(DWORD));
    status->dwNeededSize = fixed;
    status->dwUsedSize = fixed;
    status->dwAddressFeatures = LINEADDRFEATURE_MAKECALL;
    return 0;
}

LONG WINAPI lineGetLineDevStatus(HLINE, LINEDEVSTATUS* status) {
    // The line handle is the same for all devices, so the status comes from the device opened
    // last.
    const ScriptDevice* d = Device(g_lineDevice);
    const DWORD fixed = static_cast<DWORD>(offsetof(LINEDEVSTATUS, dwDevStatusFlags) + sizeof(DWORD));
    if (status->dwTotalSize < fixed) return kStructTooSmall;
    std::memset(reinterpret_cast<BYTE*>(status) + sizeof(DWORD), 0, fixed - sizeof(DWORD));
    status->dwNeededSize = fixed;
    status->dwUsedSize = fixed;
    status->dwDevStatusFlags = d ? d->devStatusFlags : 0;
    return 0;
}

LONG WINAPI lineSetStatusMessages(HLINE, DWORD lineStates, DWORD) {
    g_script.statusMessages = lineStates;
    return 0;
}

LONG WINAPI lineGetNumRings(HLINE, DWORD, DWORD* rings) {
    *rings = g_script.numRings;
    return 0;
}

LONG WINAPI lineSetNumRings(HLINE, DWORD, DWORD) {
    return 0;
}

// A VARSTRING with a binary string part.
LONG FillVarString(VARSTRING* out, const void* data, DWORD size) {
    const DWORD fixed = static_cast<DWORD>(sizeof(VARSTRING));
    const DWORD total = out->dwTotalSize;
    if (total < fixed) return kStructTooSmall;
    std::memset(reinterpret_cast<BYTE*>(out) + sizeof(DWORD), 0, fixed - sizeof(DWORD));
    // Set before the fit is checked, so that a caller with room for the fixed part alone learns
    // the full size from a call that returns 0.
    out->dwNeededSize = fixed + size;
    out->dwUsedSize = fixed;
    if (fixed + size > total) return 0;
    out->dwStringFormat = STRINGFORMAT_BINARY;
    out->dwStringOffset = fixed;
    out->dwStringSize = size;
    std::memcpy(reinterpret_cast<BYTE*>(out) + fixed, data, size);
    out->dwUsedSize = fixed + size;
    return 0;
}

LONG WINAPI lineGetID(HLINE, DWORD, HCALL, DWORD, VARSTRING* id, LPCSTR) {
    // Without a port name there is no device to hand out, and the request fails whatever the
    // buffer size.
    if (!g_script.commPort[0]) return static_cast<LONG>(LINEERR_OPERATIONFAILED);
    // The handle is opened for the one who asks, as the telephony service does; the port closes it.
    struct {
        // The answer is a 4-byte handle followed by the 64-byte device name, 68 bytes in all.
        // Windows handles fit in 32 bits even in a 64-bit process.
        DWORD handle;
        char name[64];
    } data{};
    // The port is opened when the answer will fit. A first call that just asks for the size must
    // not open it: the caller would not receive that handle, and with a share mode of 0 the second
    // call could not open the port again.
    if (id->dwTotalSize >= sizeof(VARSTRING) + sizeof data) {
        HANDLE port = CreateFileA(g_script.commPort, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OVERLAPPED, nullptr);
        if (port == INVALID_HANDLE_VALUE) return static_cast<LONG>(LINEERR_OPERATIONFAILED);
        data.handle = static_cast<DWORD>(reinterpret_cast<uintptr_t>(port));
        g_script.lastCommHandle = data.handle;
    }
    std::strncpy(data.name, "Test Modem", sizeof data.name - 1);
    return FillVarString(id, &data, sizeof data);
}

LONG WINAPI lineGetDevConfig(DWORD device, VARSTRING* config, LPCSTR) {
    if (!Device(device)) return kBadDevice;
    // The size is the text without its terminator: "scripted-config" needs 15 bytes beyond the
    // VARSTRING.
    return FillVarString(config, g_script.devConfig, static_cast<DWORD>(std::strlen(g_script.devConfig)));
}

LONG WINAPI lineSetDevConfig(DWORD device, LPVOID config, DWORD size, LPCSTR) {
    if (!Device(device)) return kBadDevice;
    ++g_script.setDevConfigCalls;
    g_script.lastSetDevConfigSize = size;
    std::memset(g_script.lastSetDevConfig, 0, sizeof g_script.lastSetDevConfig);
    // At most one byte less than the field is copied, so the zeroed last byte ends the text.
    // lastSetDevConfigSize keeps the full size the caller gave, even when the copy was cut.
    std::memcpy(g_script.lastSetDevConfig, config,
                std::min<DWORD>(size, sizeof g_script.lastSetDevConfig - 1));
    return 0;
}

LONG WINAPI lineGetProviderList(DWORD, LINEPROVIDERLIST* list) {
    const DWORD fixed = static_cast<DWORD>(sizeof(LINEPROVIDERLIST));
    const DWORD needed = fixed + static_cast<DWORD>(sizeof(LINEPROVIDERENTRY));
    if (list->dwTotalSize < fixed) return kStructTooSmall;
    std::memset(reinterpret_cast<BYTE*>(list) + sizeof(DWORD), 0, fixed - sizeof(DWORD));
    list->dwNeededSize = needed;
    list->dwUsedSize = fixed;
    // A block that holds the fixed part but not the one entry gets dwNeededSize and a provider
    // count of 0.
    if (list->dwTotalSize < needed) return 0;
    list->dwNumProviders = 1;
    list->dwProviderListOffset = fixed;
    list->dwProviderListSize = sizeof(LINEPROVIDERENTRY);
    auto* entry = reinterpret_cast<LINEPROVIDERENTRY*>(reinterpret_cast<BYTE*>(list) + fixed);
    std::memset(entry, 0, sizeof *entry);
    entry->dwPermanentProviderID = 7;
    list->dwUsedSize = needed;
    return 0;
}

LONG WINAPI lineConfigProvider(HWND, DWORD) {
    return 0;
}

// The remote side of the last call hangs up normally.
__declspec(dllexport) void WINAPI ScriptRemoteHangUp() {
    // g_nextCall is the next handle to be given, so one less is the latest call, whether made or
    // offered.
    Deliver(g_nextCall - 1, LINE_CALLSTATE, LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NORMAL);
}

__declspec(dllexport) void WINAPI ScriptOfferCall() {
    ++g_script.liveCalls;
    // Remembered before the message is posted, so that lineGetCallInfo already knows the call when
    // the callback asks about it. The increment below keeps the next call's handle different.
    g_offeredCall = g_nextCall;
    Deliver(g_nextCall++, LINE_CALLSTATE, LINECALLSTATE_OFFERING, 0, LINECALLPRIVILEGE_OWNER);
}

__declspec(dllexport) void WINAPI ScriptNewLine(DWORD permanentLineId, const char* name) {
    // When the device table is full, no line is added and no message is sent.
    if (g_script.deviceCount >= kScriptMaxDevices) return;
    const int index = g_script.deviceCount++;
    ScriptDevice& d = g_script.devices[index];
    // The new line takes over all settings of device 0, including changes the test has made, and
    // then gets its own id and name.
    d = g_script.devices[0];
    d.permanentLineId = permanentLineId;
    std::strncpy(d.lineName, name, sizeof d.lineName - 1);
    // The index is also the new device id: next to one existing line it is 1. The count was raised
    // before this, so the application can query the device from its callback.
    Deliver(0, LINE_CREATE, static_cast<DWORD_PTR>(index), 0, 0, true);
}

__declspec(dllexport) void WINAPI ScriptReinit() {
    // This is just the notice. To have the following lineInitialize calls refused as well, the
    // test sets reinitAnswers.
    Deliver(0, LINE_LINEDEVSTATE, LINEDEVSTATE_REINIT, 0, 0, true);
}

}  // extern "C"
