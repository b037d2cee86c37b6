// Extra load references that keep connection drivers resident across session cycles.
#include <windows.h>

#include <array>

#include "lkutil.h"

namespace {

constexpr size_t kSlots = 64;

std::array<HMODULE, kSlots> g_table{};
CRITICAL_SECTION g_lock;
volatile LONG g_lock_made = 0;

class TableLock {
public:
    TableLock() { EnterCriticalSection(&g_lock); }
    ~TableLock() { LeaveCriticalSection(&g_lock); }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;
};

bool Remove(HMODULE module) {
    TableLock lock;
    for (auto& slot : g_table) {
        if (slot == module && module) {
            slot = nullptr;
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" {

BOOL LKAPI CacheDLLInit(void) {
    if (!g_lock_made) {
        InitializeCriticalSection(&g_lock);
        g_lock_made = 1;
    }
    return TRUE;
}

BOOL LKAPI CacheDLL(HMODULE module) {
    CacheDLLInit();
    if (!module) return FALSE;
    {
        TableLock lock;
        bool room = false;
        for (HMODULE slot : g_table) {
            if (slot == module) return TRUE;
            room = room || !slot;
        }
        if (!room) return FALSE;
    }
    char name[MAX_PATH];
    const DWORD length = GetModuleFileNameA(module, name, sizeof name);
    if (length == 0 || length >= sizeof name) return FALSE;
    // Drivers call this while they are being attached, where loading a library is not allowed;
    // taking a reference on the already loaded module is.
    HMODULE pinned = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(module),
                            &pinned))
        return FALSE;
    if (pinned != module) {
        FreeLibrary(pinned);
        return FALSE;
    }
    bool stored = false, already = false;
    {
        TableLock lock;
        for (HMODULE slot : g_table) already = already || slot == module;
        if (!already) {
            for (auto& slot : g_table) {
                if (!slot) {
                    slot = module;
                    stored = true;
                    break;
                }
            }
        }
    }
    if (!stored) FreeLibrary(pinned);
    return stored || already;
}

BOOL LKAPI CacheDLLFreeDLL(HMODULE module) {
    CacheDLLInit();
    if (!Remove(module)) return FALSE;
    FreeLibrary(module);
    return TRUE;
}

BOOL LKAPI CacheDLLDetachNotify(HMODULE module) {
    CacheDLLInit();
    return Remove(module) ? TRUE : FALSE;
}

BOOL LKAPI CacheDLLFreeAll(void) {
    CacheDLLInit();
    std::array<HMODULE, kSlots> copy{};
    {
        TableLock lock;
        copy = g_table;
        g_table.fill(nullptr);
    }
    for (HMODULE module : copy)
        if (module) FreeLibrary(module);
    return TRUE;
}

}  // extern "C"
