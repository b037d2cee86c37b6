// lkmutili.dll entry point: keeps its own module handle, registers its product settings tables and
// the message that announces a change of dialing location.
#include <windows.h>

#include "lkmutili.h"
#include "module.h"

namespace {

HINSTANCE g_ownModule = nullptr;
UINT g_locationChangeMessage = 0;

// The name of the message that announces a change of the current dialing location.
constexpr UINT kLocationChangeName = 25163;

// Registered at load, in this order; the telephony tables wait for the first telephony call.
constexpr WORD kProductTables[] = {24900, 24908, 24938, 24934, 24936, 24931};

}  // namespace

namespace lkmutili {

HINSTANCE OwnModule() {
    return g_ownModule;
}

UINT LocationChangeMessage() {
    return g_locationChangeMessage;
}

}  // namespace lkmutili

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_ownModule = module;
        for (const WORD table : kProductTables) duRegisterIniResource(module, table);
        char name[64];
        if (LoadStringA(module, kLocationChangeName, name, sizeof name)) {
            g_locationChangeMessage = RegisterWindowMessageA(name);
        }
    }
    return TRUE;
}
