// The TAPI wrapper: TAPI32.DLL bound by name on first use, one line application per CZrcTapi, and
// the variable-size TAPI structures fetched into global blocks that grow until they fit.
#include <cstring>

#include "lkmutili_telephony.h"
#include "module.h"
#include "telephony_internal.h"

namespace {

constexpr WORD kDebugTable = 25170;
constexpr WORD kItemDisableTapi = 25171;

constexpr LONG kLineErrReinit = static_cast<LONG>(0x80000052);
constexpr DWORD kReinitWaitMs = 5000;

constexpr DWORD kDevCapsFirstSize = 1264;
constexpr DWORD kCountryListFirstSize = 1048;
constexpr DWORD kTranslateOutputFirstSize = 1064;
constexpr DWORD kTranslateCapsFirstSize = 1068;
constexpr DWORD kNoDevice = 0xFFFFFFFF;

HMODULE g_tapiLibrary = nullptr;
bool g_disableTapiRead = false;
BOOL g_disableTapi = FALSE;

template <typename Function, typename... Args>
LONG CallTapi(const char* name, Args... args) {
    if (!duTapiLoad()) return kTapiErrorUnavailable;
    FARPROC entry = GetProcAddress(g_tapiLibrary, name);
    if (!entry) return kTapiErrorUnavailable;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(entry))(args...);
}

using LineInitializeFn = LONG(WINAPI*)(HLINEAPP*, HINSTANCE, LINECALLBACK, LPCSTR, DWORD*);
using LineShutdownFn = LONG(WINAPI*)(HLINEAPP);
using LineNegotiateFn = LONG(WINAPI*)(HLINEAPP, DWORD, DWORD, DWORD, DWORD*, LINEEXTENSIONID*);
using LineGetDevCapsFn = LONG(WINAPI*)(HLINEAPP, DWORD, DWORD, DWORD, LINEDEVCAPS*);
using LineGetCountryFn = LONG(WINAPI*)(DWORD, DWORD, LINECOUNTRYLIST*);
using LineTranslateAddressFn = LONG(WINAPI*)(HLINEAPP, DWORD, DWORD, LPCSTR, DWORD, DWORD,
                                             LINETRANSLATEOUTPUT*);
using LineGetTranslateCapsFn = LONG(WINAPI*)(HLINEAPP, DWORD, LINETRANSLATECAPS*);
using LineSetTollListFn = LONG(WINAPI*)(HLINEAPP, DWORD, LPCSTR, DWORD);
using LineTranslateDialogFn = LONG(WINAPI*)(HLINEAPP, DWORD, DWORD, HWND, LPCSTR);
using LineConfigDialogFn = LONG(WINAPI*)(DWORD, HWND, LPCSTR);
using LineGetIconFn = LONG(WINAPI*)(DWORD, LPCSTR, HICON*);
using LineSetCurrentLocationFn = LONG(WINAPI*)(HLINEAPP, DWORD);

// Every TAPI structure begins with its total, needed and used sizes.
struct VarHeader {
    DWORD totalSize;
    DWORD neededSize;
    DWORD usedSize;
};

void ReleaseBlock(void* block) {
    if (!block) return;
    HGLOBAL handle = GlobalHandle(block);
    GlobalUnlock(handle);
    GlobalFree(handle);
}

// Allocates a block of the first size and calls fill until the block is large enough; fill answers
// TAPI's result for the given block.
template <typename Fill>
void* FetchBlock(DWORD firstSize, Fill fill) {
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, firstSize);
    if (!handle) return nullptr;
    void* block = GlobalLock(handle);
    if (!block) {
        GlobalFree(handle);
        return nullptr;
    }
    DWORD size = firstSize;
    for (;;) {
        static_cast<VarHeader*>(block)->totalSize = size;
        if (fill(block) != 0) {
            ReleaseBlock(block);
            return nullptr;
        }
        const DWORD needed = static_cast<VarHeader*>(block)->neededSize;
        if (needed <= size) return block;
        GlobalUnlock(handle);
        HGLOBAL grown = GlobalReAlloc(handle, needed, GMEM_MOVEABLE | GMEM_ZEROINIT);
        if (!grown) {
            GlobalFree(handle);
            return nullptr;
        }
        handle = grown;
        block = GlobalLock(handle);
        if (!block) {
            GlobalFree(handle);
            return nullptr;
        }
        size = needed;
    }
}

// A string inside a TAPI block, or nothing when its offset and size do not lie within the block.
bool BlockString(const void* block, DWORD blockSize, DWORD offset, DWORD size, const char*& text,
                 DWORD& length) {
    if (size == 0 || offset > blockSize || size > blockSize - offset) return false;
    text = static_cast<const char*>(block) + offset;
    length = static_cast<DWORD>(strnlen(text, size));
    return true;
}

void CopyBlockString(char* out, int outSize, const char* text, DWORD length) {
    if (!out || outSize <= 0) return;
    const DWORD n = length < static_cast<DWORD>(outSize - 1) ? length : static_cast<DWORD>(outSize - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
}

// Dispatches the thread's messages for the re-initialisation wait; false when WM_QUIT came, which
// is posted again for the caller's own loop.
bool DispatchFor(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                return false;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= milliseconds) return true;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - elapsed, QS_ALLINPUT);
    }
}

}  // namespace

extern "C" {

int __stdcall duTapiLoad() {
    if (!g_disableTapiRead) {
        duRegisterTelephonyTables();
        BOOL disabled = FALSE;
        if (duGetBool(&disabled, DU_CURRENTUSER, kDebugTable, kItemDisableTapi)) g_disableTapi = disabled;
        g_disableTapiRead = true;
    }
    if (g_disableTapi) return 0;
    if (g_tapiLibrary) return 1;
    g_tapiLibrary = LoadLibraryA("TAPI32.DLL");
    return g_tapiLibrary ? 1 : 0;
}

void __stdcall duTapiUnload() {
    if (!g_tapiLibrary) return;
    FreeLibrary(g_tapiLibrary);
    g_tapiLibrary = nullptr;
}

}  // extern "C"

CZrcTapi::CZrcTapi() : m_lineApp(0), m_deviceCount(0), m_apiVersion(kTapiVersion14), m_callback(nullptr) {}

CZrcTapi::~CZrcTapi() {
    lineShutdown();
}

CZrcTapi& CZrcTapi::operator=(const CZrcTapi& other) {
    m_lineApp = other.m_lineApp;
    m_deviceCount = other.m_deviceCount;
    m_apiVersion = other.m_apiVersion;
    m_callback = other.m_callback;
    return *this;
}

void* CZrcTapi::operator new(size_t size) {
    return ::operator new(size);
}
void CZrcTapi::operator delete(void* object) {
    ::operator delete(object);
}

int CZrcTapi::HandleLineError(LONG result) {
    return result == 0 ? 1 : 0;
}

int CZrcTapi::lineInitialize(LINECALLBACK callback) {
    if (m_lineApp) return 1;
    m_callback = callback ? callback : &CZrcTapi::lineCallbackFunc;
    HINSTANCE module = lkmutili::TelephonyTablesRegistered() ? lkmutili::OwnModule() : nullptr;
    bool waited = false;
    for (;;) {
        const LONG result = CallTapi<LineInitializeFn>("lineInitialize", &m_lineApp, module, m_callback,
                                                       nullptr, &m_deviceCount);
        if (result == kLineErrReinit && !waited) {
            waited = true;
            if (!DispatchFor(kReinitWaitMs)) return 0;
            continue;
        }
        if (!HandleLineError(result)) {
            m_lineApp = 0;
            return 0;
        }
        break;
    }
    m_apiVersion = lineNegotiateAPIVersion(0);
    return 1;
}

int CZrcTapi::lineShutdown() {
    if (m_lineApp) {
        CallTapi<LineShutdownFn>("lineShutdown", m_lineApp);
        m_lineApp = 0;
        m_deviceCount = 0;
        m_apiVersion = kTapiVersion14;
    }
    return 1;
}

DWORD CZrcTapi::lineNegotiateAPIVersion(DWORD device) {
    DWORD version = 0;
    LINEEXTENSIONID extension{};
    const LONG result = CallTapi<LineNegotiateFn>("lineNegotiateAPIVersion", m_lineApp, device,
                                                  kTapiVersion14, kTapiVersion14, &version, &extension);
    return HandleLineError(result) ? version : 0;
}

LINEDEVCAPS* CZrcTapi::lineGetDevCaps(DWORD device, DWORD version) {
    return static_cast<LINEDEVCAPS*>(FetchBlock(kDevCapsFirstSize, [&](void* block) {
        return CallTapi<LineGetDevCapsFn>("lineGetDevCaps", m_lineApp, device, version, DWORD{0},
                                          static_cast<LINEDEVCAPS*>(block));
    }));
}

LINECOUNTRYLIST* CZrcTapi::lineGetCountry(DWORD countryId, DWORD version) {
    return static_cast<LINECOUNTRYLIST*>(FetchBlock(kCountryListFirstSize, [&](void* block) {
        return CallTapi<LineGetCountryFn>("lineGetCountry", countryId, version,
                                          static_cast<LINECOUNTRYLIST*>(block));
    }));
}

LINETRANSLATEOUTPUT* CZrcTapi::lineTranslateAddress(DWORD device, DWORD version, DWORD options,
                                                    const char* address) {
    return static_cast<LINETRANSLATEOUTPUT*>(FetchBlock(kTranslateOutputFirstSize, [&](void* block) {
        return CallTapi<LineTranslateAddressFn>("lineTranslateAddress", m_lineApp, device, version, address,
                                                DWORD{0}, options, static_cast<LINETRANSLATEOUTPUT*>(block));
    }));
}

LINETRANSLATECAPS* CZrcTapi::lineGetTranslateCaps(DWORD version) {
    const DWORD used = version ? version : m_apiVersion;
    return static_cast<LINETRANSLATECAPS*>(FetchBlock(kTranslateCapsFirstSize, [&](void* block) {
        return CallTapi<LineGetTranslateCapsFn>("lineGetTranslateCaps", m_lineApp, used,
                                                static_cast<LINETRANSLATECAPS*>(block));
    }));
}

int CZrcTapi::lineTranslateAddress(DWORD permanentLineId, const char* address, DWORD options, char* dialable,
                                   int dialableSize, char* displayable, int displayableSize) {
    if (dialable && dialableSize > 0) dialable[0] = '\0';
    if (displayable && displayableSize > 0) displayable[0] = '\0';
    const DWORD device = DeviceIDFromPermLineID(permanentLineId);
    if (device == kNoDevice) return 0;
    const DWORD version = lineNegotiateAPIVersion(device);
    if (!version) return 0;
    LINETRANSLATEOUTPUT* output = lineTranslateAddress(device, version, options, address);
    if (!output) return 0;
    int ok = 0;
    const char* dialText = nullptr;
    const char* displayText = nullptr;
    DWORD dialLength = 0, displayLength = 0;
    const DWORD blockSize = output->dwTotalSize;
    const bool dialFits = BlockString(output, blockSize, output->dwDialableStringOffset,
                                      output->dwDialableStringSize, dialText, dialLength);
    const bool displayFits = BlockString(output, blockSize, output->dwDisplayableStringOffset,
                                         output->dwDisplayableStringSize, displayText, displayLength);
    // A missing dialable buffer is skipped rather than measured.
    const bool dialRoom =
        !dialable || (dialableSize >= 0 && static_cast<DWORD>(dialableSize) >= output->dwDialableStringSize);
    if (dialFits && dialRoom) {
        if (dialable) CopyBlockString(dialable, dialableSize, dialText, dialLength);
        if (displayFits) CopyBlockString(displayable, displayableSize, displayText, displayLength);
        ok = 1;
    }
    ReleaseBlock(output);
    return ok;
}

LONG CZrcTapi::lineSetTollList(DWORD device, const char* address, DWORD option) {
    return CallTapi<LineSetTollListFn>("lineSetTollList", m_lineApp, device, address, option);
}

int CZrcTapi::lineTranslateDialog(DWORD device, HWND owner, const char* address) {
    return HandleLineError(CallTapi<LineTranslateDialogFn>("lineTranslateDialog", m_lineApp, device,
                                                           kTapiVersion14, owner, address));
}

int CZrcTapi::lineConfigDialog(DWORD device, HWND owner, const char* deviceClass) {
    return HandleLineError(CallTapi<LineConfigDialogFn>("lineConfigDialog", device, owner, deviceClass));
}

int CZrcTapi::lineGetIcon(DWORD device, const char* deviceClass, HICON* icon) {
    return HandleLineError(CallTapi<LineGetIconFn>("lineGetIcon", device, deviceClass, icon));
}

int CZrcTapi::lineSetCurrentLocation(DWORD location) {
    return HandleLineError(CallTapi<LineSetCurrentLocationFn>("lineSetCurrentLocation", m_lineApp, location));
}

DWORD CZrcTapi::DeviceIDFromPermLineID(DWORD permanentLineId) {
    for (DWORD device = 0; device < m_deviceCount; ++device) {
        const DWORD version = lineNegotiateAPIVersion(device);
        if (!version) continue;
        LINEDEVCAPS* caps = lineGetDevCaps(device, version);
        if (!caps) continue;
        const bool same = caps->dwPermanentLineID == permanentLineId;
        ReleaseBlock(caps);
        if (same) return device;
    }
    return kNoDevice;
}

void CZrcTapi::DefLineCallbackFunc(DWORD, DWORD message, DWORD_PTR, DWORD_PTR param1, DWORD_PTR, DWORD_PTR) {
    if (message == LINE_LINEDEVSTATE && param1 == LINEDEVSTATE_REINIT && m_lineApp) {
        LINECALLBACK callback = m_callback;
        lineShutdown();
        lineInitialize(callback);
    } else if (message == LINE_CREATE) {
        ++m_deviceCount;
    }
}

void CALLBACK CZrcTapi::lineCallbackFunc(DWORD, DWORD, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}
