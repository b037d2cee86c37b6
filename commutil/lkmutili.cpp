// lkmutili.dll entry point: keeps its own module handle and registers its product settings tables.
#include <windows.h>

#include "lkmutili.h"
#include "module.h"

namespace {

HINSTANCE g_ownModule = nullptr;

// Registered at load, in this order; the telephony tables wait for the first telephony call.
constexpr WORD kProductTables[] = {24900, 24908, 24938, 24934, 24936, 24931};

}  // namespace

namespace lkmutili {

HINSTANCE OwnModule() {
    return g_ownModule;
}

}  // namespace lkmutili

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_ownModule = module;
        for (const WORD table : kProductTables) duRegisterIniResource(module, table);
    }
    return TRUE;
}
