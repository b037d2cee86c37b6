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

#include <cstring>

#include "tapi32_script.h"

namespace {

TapiScript g_script = [] {
    TapiScript s{};
    s.deviceCount = 1;
    s.devices[0] = {0x1001, LINEBEARERMODE_VOICE, LINEMEDIAMODE_DATAMODEM, "Test Modem", 0, FALSE};
    std::strcpy(s.dialable, "T5551234");
    std::strcpy(s.displayable, "555-1234");
    return s;
}();

constexpr HLINEAPP kLineApp = 0x4C41;
constexpr LONG kReinit = static_cast<LONG>(0x80000052);
constexpr LONG kBadDevice = static_cast<LONG>(0x80000002);  // LINEERR_BADDEVICEID
constexpr LONG kIncompatible = static_cast<LONG>(0x8000000C);
constexpr LONG kStructTooSmall = static_cast<LONG>(0x8000004D);

const ScriptDevice* Device(DWORD id) {
    return id < static_cast<DWORD>(g_script.deviceCount) ? &g_script.devices[id] : nullptr;
}

// Places a string after the fixed part of a variable-size block when it fits.
bool PlaceString(void* block, DWORD fixedSize, DWORD& used, const char* text, DWORD& offset, DWORD& size) {
    const DWORD length = static_cast<DWORD>(std::strlen(text)) + 1;
    const DWORD total = static_cast<VARSTRING*>(block)->dwTotalSize;
    if (used < fixedSize) used = fixedSize;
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
constexpr HLINE kLine = 0x4C31;
constexpr HCALL kCall = 0x4C32;

struct Delivery {
    DWORD device;
    DWORD message;
    DWORD_PTR param1, param2, param3;
};

HWND g_deliveryWindow = nullptr;
LINECALLBACK g_callback = nullptr;
DWORD_PTR g_callbackInstance = 0;
LONG g_nextRequest = 1;

LRESULT CALLBACK DeliveryProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kDeliverMessage) return DefWindowProcA(window, message, wParam, lParam);
    Delivery* d = reinterpret_cast<Delivery*>(lParam);
    if (g_callback) g_callback(d->device, d->message, g_callbackInstance, d->param1, d->param2, d->param3);
    delete d;
    return 0;
}

void MakeDeliveryWindow() {
    if (g_deliveryWindow) return;
    WNDCLASSA wc{};
    wc.lpfnWndProc = DeliveryProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kDeliveryClass;
    RegisterClassA(&wc);
    g_deliveryWindow =
        CreateWindowExA(0, kDeliveryClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
}

void Deliver(DWORD device, DWORD message, DWORD_PTR p1, DWORD_PTR p2 = 0, DWORD_PTR p3 = 0) {
    if (g_deliveryWindow)
        PostMessageA(g_deliveryWindow, kDeliverMessage, 0,
                     reinterpret_cast<LPARAM>(new Delivery{device, message, p1, p2, p3}));
}

LONG Request() {
    return g_nextRequest++;
}

}  // namespace

extern "C" {

__declspec(dllexport) TapiScript* WINAPI ScriptTapi() {
    return &g_script;
}

LONG WINAPI lineInitialize(HLINEAPP* app, HINSTANCE, LINECALLBACK callback, LPCSTR, DWORD* devices) {
    ++g_script.initializeCalls;
    if (g_script.reinitAnswers > 0) {
        --g_script.reinitAnswers;
        return kReinit;
    }
    *app = kLineApp;
    *devices = static_cast<DWORD>(g_script.deviceCount);
    g_callback = callback;
    MakeDeliveryWindow();
    return 0;
}

LONG WINAPI lineShutdown(HLINEAPP) {
    ++g_script.shutdownCalls;
    if (g_deliveryWindow) DestroyWindow(g_deliveryWindow);
    g_deliveryWindow = nullptr;
    g_callback = nullptr;
    return 0;
}

LONG WINAPI lineNegotiateAPIVersion(HLINEAPP, DWORD device, DWORD low, DWORD, DWORD* version,
                                    LINEEXTENSIONID* ext) {
    const ScriptDevice* d = Device(device);
    if (!d) return kBadDevice;
    if (d->failNegotiation) return kIncompatible;
    *version = low;
    if (ext) std::memset(ext, 0, sizeof *ext);
    return 0;
}

LONG WINAPI lineGetDevCaps(HLINEAPP, DWORD device, DWORD, DWORD, LINEDEVCAPS* caps) {
    ++g_script.devCapsCalls;
    const ScriptDevice* d = Device(device);
    if (!d) return kBadDevice;
    const DWORD total = caps->dwTotalSize;
    if (total < sizeof(LINEDEVCAPS)) return kStructTooSmall;
    const DWORD nameLength = static_cast<DWORD>(std::strlen(d->lineName)) + 1;
    const DWORD needed = sizeof(LINEDEVCAPS) + nameLength + d->extraSize;
    std::memset(reinterpret_cast<BYTE*>(caps) + sizeof(DWORD), 0, total - sizeof(DWORD));
    caps->dwNeededSize = needed;
    caps->dwUsedSize = sizeof(LINEDEVCAPS);
    caps->dwPermanentLineID = d->permanentLineId;
    caps->dwBearerModes = d->bearerModes;
    caps->dwMediaModes = d->mediaModes;
    if (needed > total) return 0;
    caps->dwLineNameOffset = sizeof(LINEDEVCAPS);
    caps->dwLineNameSize = nameLength;
    std::memcpy(reinterpret_cast<BYTE*>(caps) + sizeof(LINEDEVCAPS), d->lineName, nameLength);
    caps->dwDevSpecificOffset = sizeof(LINEDEVCAPS) + nameLength;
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
    const DWORD needed =
        used + static_cast<DWORD>(std::strlen(g_script.dialable) + std::strlen(g_script.displayable)) + 2;
    out->dwNeededSize = needed;
    if (needed > total) return 0;
    PlaceString(out, sizeof(LINETRANSLATEOUTPUT), used, g_script.dialable, out->dwDialableStringOffset,
                out->dwDialableStringSize);
    PlaceString(out, sizeof(LINETRANSLATEOUTPUT), used, g_script.displayable, out->dwDisplayableStringOffset,
                out->dwDisplayableStringSize);
    out->dwUsedSize = used;
    if (g_script.badTranslateOffsets) out->dwDisplayableStringOffset = total - 2;
    return 0;
}

LONG WINAPI lineGetTranslateCaps(HLINEAPP, DWORD, LINETRANSLATECAPS* caps) {
    const DWORD total = caps->dwTotalSize;
    std::memset(reinterpret_cast<BYTE*>(caps) + sizeof(DWORD), 0, total - sizeof(DWORD));
    caps->dwNeededSize = sizeof(LINETRANSLATECAPS);
    caps->dwUsedSize = sizeof(LINETRANSLATECAPS);
    caps->dwCurrentLocationID = 1;
    return 0;
}

LONG WINAPI lineGetCountry(DWORD, DWORD, LINECOUNTRYLIST* list) {
    const DWORD total = list->dwTotalSize;
    std::memset(reinterpret_cast<BYTE*>(list) + sizeof(DWORD), 0, total - sizeof(DWORD));
    list->dwNeededSize = sizeof(LINECOUNTRYLIST);
    list->dwUsedSize = sizeof(LINECOUNTRYLIST);
    return 0;
}

LONG WINAPI lineSetTollList(HLINEAPP, DWORD device, LPCSTR, DWORD) {
    return Device(device) ? 0 : kBadDevice;
}
LONG WINAPI lineTranslateDialog(HLINEAPP, DWORD device, DWORD, HWND, LPCSTR) {
    return Device(device) ? 0 : kBadDevice;
}
LONG WINAPI lineConfigDialog(DWORD device, HWND, LPCSTR) {
    return Device(device) ? 0 : kBadDevice;
}
LONG WINAPI lineGetIcon(DWORD device, LPCSTR, HICON* icon) {
    if (!Device(device)) return kBadDevice;
    *icon = LoadIconA(nullptr, MAKEINTRESOURCEA(32512));  // IDI_APPLICATION
    return 0;
}
LONG WINAPI lineSetCurrentLocation(HLINEAPP, DWORD) {
    return 0;
}

LONG WINAPI lineOpen(HLINEAPP, DWORD device, HLINE* line, DWORD, DWORD, DWORD_PTR instance, DWORD, DWORD,
                     LINECALLPARAMS*) {
    if (!Device(device)) return kBadDevice;
    g_callbackInstance = instance;
    *line = kLine;
    return 0;
}

LONG WINAPI lineClose(HLINE) {
    return 0;
}

LONG WINAPI lineMakeCall(HLINE, HCALL* call, LPCSTR, DWORD, LINECALLPARAMS*) {
    const LONG id = Request();
    *call = kCall;
    Deliver(kLine, LINE_REPLY, static_cast<DWORD_PTR>(id), static_cast<DWORD_PTR>(g_script.replyResult));
    if (g_script.replyResult == 0) Deliver(kCall, LINE_CALLSTATE, LINECALLSTATE_CONNECTED);
    return id;
}

LONG WINAPI lineDrop(HCALL, LPCSTR, DWORD) {
    const LONG id = Request();
    Deliver(kLine, LINE_REPLY, static_cast<DWORD_PTR>(id), 0);
    Deliver(kCall, LINE_CALLSTATE, LINECALLSTATE_IDLE);
    return id;
}

LONG WINAPI lineDeallocateCall(HCALL) {
    return 0;
}

}  // extern "C"
