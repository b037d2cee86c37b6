// TLXCAS16.dll: binds a CAS library by name and forwards each call to the same function in it.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

#include "tlxcas.h"

namespace {

// The slots in the order of the forwarders; a null name is a forwarder that binds nothing.
enum Slot : int {
    kOpen,
    kClose,
    kGetInstalledState,
    kSubmitTask,
    kAbortCurrentEvent,
    kFindFirst,
    kFindNext,
    kOpenFile,
    kReadFile,
    kWriteFile,
    kSeekFile,
    kCloseFile,
    kDeleteFile,
    kDeleteAll,
    kGetEventDate,
    kSetTaskDate,
    kGetEventTime,
    kSetTaskTime,
    kGetExtDataBlock,
    kAutoReceiveState,
    kGetCurEventStatus,
    kGetQueueStatus,
    kGetHwStatus,
    kRunDiags,
    kMoveFile,
    kSubmit1File,
    kSetCoverStatus,
    kSetControlField,
    kGetQueueInfo,
    kUnload,
    kSetMultiplex,
    kGetMultiplex,
    kSingleUser,
    kCall,
    kGetErrorType,
    kGetErrorCode,
    kSlotCount
};

// Entry-point names as the CAS libraries' callers have always asked for them. Lookup is by the
// upper-cased name, because exports are found by exact name here.
constexpr const char* kEntryNames[kSlotCount] = {
    "CASOpen",
    "CASclose",
    "CASGetInstalledState",
    "CASSubmitTask",
    "CASAbortCurrentEvent",
    "CASFindFirst",
    "CASFindNext",
    "CASOpenFile",
    "CASTLXReadFile",
    "CASTLXWriteFile",
    "CASTLXLSeekFile",
    "CASTLXCloseFile",
    "CASDeleteFile",
    "CASDeleteAll",
    "CASGetEventDate",
    "CASSetTaskDate",
    "CASGetEventTime",
    "CASSetTaskTime",
    "CASGetExtDataBlock",
    "CASAutoReceiveState",
    "CASGetCurEventStatus",
    "CASGetQueueStatus",
    "GetHWStatus",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "CASUnload",
    "CASSetMultiplex",
    "CASGetMultiplex",
    nullptr,
    "CASCall",
    "CASGetErrorType",
    "CASGetErrorCode",
};

struct State {
    CRITICAL_SECTION lock;
    HMODULE module = nullptr;
    int16_t count = 0;
    FARPROC slots[kSlotCount] = {};
};

State g_state;

class Locked {
public:
    Locked() { EnterCriticalSection(&g_state.lock); }
    ~Locked() { LeaveCriticalSection(&g_state.lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

std::string Upper(const char* name) {
    std::string text = name;
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

CASWORD Byte(CASWORD value) {
    return static_cast<CASWORD>(value & 0xFF);
}

// Calls the slot with the arguments as given; the lock is held so that the library cannot be
// freed under the call.
template <Slot S, typename R, typename... A>
R Forward(A... args) {
    Locked lock;
    const auto entry = reinterpret_cast<R(__stdcall*)(A...)>(g_state.slots[S]);
    if (!entry) return static_cast<R>(CAS_UNBOUND);
    return entry(args...);
}

void Release() {
    Locked lock;
    if (!g_state.module) return;
    if (--g_state.count > 0) return;
    FreeLibrary(g_state.module);
    g_state.module = nullptr;
    g_state.count = 0;
    std::fill(std::begin(g_state.slots), std::end(g_state.slots), nullptr);
}

}  // namespace

extern "C" {

// The thunk compiler's data for this side; nothing connects through it here.
unsigned char CASTHK_THUNKDATA16[64] = {};

int16_t __stdcall DLLENTRYPOINT(uint32_t, CASWORD, CASWORD, CASWORD, uint32_t, CASWORD) {
    return 1;
}

int16_t __stdcall CASLOADLIBRARY16(const char* file_name) {
    Locked lock;
    if (g_state.module) {
        ++g_state.count;
        return 1;
    }
    if (!file_name) return 0;
    const HMODULE module = LoadLibraryA(file_name);
    if (!module) return 0;
    g_state.module = module;
    g_state.count = 1;
    for (int i = 0; i < kSlotCount; ++i) {
        g_state.slots[i] = kEntryNames[i] ? GetProcAddress(module, Upper(kEntryNames[i]).c_str()) : nullptr;
    }
    return 1;
}

void __stdcall CASFREELIBRARY16(void) {
    Release();
}

int16_t __stdcall WEP(int16_t) {
    Release();
    return 1;
}

int16_t __stdcall CASOPEN16(CASWORD a, CASWORD b) {
    return Forward<kOpen, int16_t>(a, b);
}
int16_t __stdcall CASCLOSE16(CASWORD handle) {
    return Forward<kClose, int16_t>(handle);
}
int32_t __stdcall CASGETINSTALLEDSTATE16(CASWORD handle) {
    return Forward<kGetInstalledState, int32_t>(handle);
}
int16_t __stdcall CASSUBMITTASK16(CASWORD handle, const char* file_name) {
    return Forward<kSubmitTask, int16_t>(handle, file_name);
}
int16_t __stdcall CASABORTCURRENTEVENT16(CASWORD handle) {
    return Forward<kAbortCurrentEvent, int16_t>(handle);
}
int16_t __stdcall CASFINDFIRST16(CASWORD handle, CASWORD* found, CASWORD status, CASWORD direction,
                                 CASWORD queue) {
    return Forward<kFindFirst, int16_t>(handle, found, status, Byte(direction), Byte(queue));
}
int16_t __stdcall CASFINDNEXT16(CASWORD handle, CASWORD* found, CASWORD direction) {
    return Forward<kFindNext, int16_t>(handle, found, Byte(direction));
}
int16_t __stdcall CASOPENFILE16(CASWORD handle, CASWORD* file, CASWORD event, CASWORD number, CASWORD queue) {
    return Forward<kOpenFile, int16_t>(handle, file, event, number, Byte(queue));
}
int16_t __stdcall CASTLXREADFILE16(CASWORD file, void* buffer, CASWORD count) {
    return Forward<kReadFile, int16_t>(file, buffer, count);
}
int16_t __stdcall CASTLXWRITEFILE16(CASWORD file, const void* buffer, CASWORD count) {
    return Forward<kWriteFile, int16_t>(file, buffer, count);
}
int32_t __stdcall CASTLXLSEEKFILE16(CASWORD file, int32_t offset, CASWORD origin) {
    return Forward<kSeekFile, int32_t>(file, offset, origin);
}
int16_t __stdcall CASTLXCLOSEFILE16(CASWORD file) {
    return Forward<kCloseFile, int16_t>(file);
}
int16_t __stdcall CASDELETEFILE16(CASWORD handle, CASWORD event, CASWORD number, CASWORD queue) {
    return Forward<kDeleteFile, int16_t>(handle, event, number, Byte(queue));
}
int16_t __stdcall CASDELETEALL16(CASWORD handle, CASWORD queue) {
    return Forward<kDeleteAll, int16_t>(handle, Byte(queue));
}
int16_t __stdcall CASGETEVENTDATE16(CASWORD handle, CASWORD* dos_date, CASWORD event, CASWORD queue) {
    return Forward<kGetEventDate, int16_t>(handle, dos_date, event, Byte(queue));
}
int16_t __stdcall CASSETTASKDATE16(CASWORD handle, CASWORD event, CASWORD dos_date) {
    return Forward<kSetTaskDate, int16_t>(handle, event, dos_date);
}
int16_t __stdcall CASGETEVENTTIME16(CASWORD handle, CASWORD* dos_time, CASWORD event, CASWORD queue) {
    return Forward<kGetEventTime, int16_t>(handle, dos_time, event, Byte(queue));
}
int16_t __stdcall CASSETTASKTIME16(CASWORD handle, CASWORD event, CASWORD dos_time) {
    return Forward<kSetTaskTime, int16_t>(handle, event, dos_time);
}
int16_t __stdcall CASGETEXTDATABLOCK16(CASWORD handle, void* block256) {
    return Forward<kGetExtDataBlock, int16_t>(handle, block256);
}
int16_t __stdcall CASAUTORECEIVESTATE16(CASWORD handle, CASWORD function, CASWORD rings) {
    return Forward<kAutoReceiveState, int16_t>(handle, Byte(function), Byte(rings));
}
int16_t __stdcall CASGETCUREVENTSTATUS16(CASWORD handle, CASWORD* word, void* status511) {
    return Forward<kGetCurEventStatus, int16_t>(handle, word, status511);
}
int16_t __stdcall CASGETQUEUESTATUS16(CASWORD handle, CASWORD* three_words, CASWORD queue) {
    return Forward<kGetQueueStatus, int16_t>(handle, three_words, Byte(queue));
}
int16_t __stdcall CASGETHWSTATUS16(CASWORD handle, void* status128) {
    return Forward<kGetHwStatus, int16_t>(handle, status128);
}
int16_t __stdcall CASRUNDIAGS16(CASWORD handle, CASWORD mode) {
    return Forward<kRunDiags, int16_t>(handle, Byte(mode));
}
int16_t __stdcall CASMOVEFILE16(CASWORD handle, CASWORD event, CASWORD number, char* path) {
    return Forward<kMoveFile, int16_t>(handle, event, number, path);
}
int16_t __stdcall CASSUBMIT1FILE16(CASWORD handle, CASWORD a, CASWORD b) {
    return Forward<kSubmit1File, int16_t>(handle, a, b);
}
int16_t __stdcall CASSETCOVERSTATUS16(CASWORD handle, CASWORD a, CASWORD b) {
    return Forward<kSetCoverStatus, int16_t>(handle, a, Byte(b));
}
int16_t __stdcall CASSETCONTROLFIELD16(CASWORD handle, CASWORD a, CASWORD b, CASWORD c, CASWORD d,
                                       CASWORD e) {
    return Forward<kSetControlField, int16_t>(handle, a, Byte(b), Byte(c), d, e);
}
int16_t __stdcall CASGETQUEUEINFO16(CASWORD handle, CASWORD a, CASWORD b, void* info) {
    return Forward<kGetQueueInfo, int16_t>(handle, Byte(a), b, info);
}
int16_t __stdcall CASUNLOAD16(CASWORD handle) {
    return Forward<kUnload, int16_t>(handle);
}
int16_t __stdcall CASSETMULTIPLEX16(CASWORD handle, CASWORD multiplex_id) {
    return Forward<kSetMultiplex, int16_t>(handle, Byte(multiplex_id));
}
int16_t __stdcall CASGETMULTIPLEX16(CASWORD handle) {
    return Forward<kGetMultiplex, int16_t>(handle);
}
int16_t __stdcall CASSINGLEUSER16(CASWORD handle) {
    return Forward<kSingleUser, int16_t>(handle);
}
int16_t __stdcall CASCALL16(CASWORD handle, CASWORD function, CASWORD bx, CASWORD cx, void* buffer,
                            CASWORD size, CASWORD copy_flags) {
    return Forward<kCall, int16_t>(handle, Byte(function), bx, cx, buffer, size, copy_flags);
}
int16_t __stdcall CASTLXGETERRORTYPE16(CASWORD handle) {
    return Forward<kGetErrorType, int16_t>(handle);
}
int16_t __stdcall CASTLXGETERRORCODE16(CASWORD handle) {
    return Forward<kGetErrorCode, int16_t>(handle);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        InitializeCriticalSection(&g_state.lock);
    } else if (reason == DLL_PROCESS_DETACH) {
        // At process exit the loader unloads everything itself, in an order of its own.
        if (!reserved) Release();
        DeleteCriticalSection(&g_state.lock);
    }
    return TRUE;
}

}  // extern "C"
