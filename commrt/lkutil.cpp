// LKUTIL.dll: the run time's entry point and the module that carries the terminal program's
// settings tables.
#include <windows.h>

namespace {

HINSTANCE g_module = nullptr;

}  // namespace

// The module whose settings tables and strings a reader registers.
extern "C" HINSTANCE __stdcall GetIniResourceHInst() {
    return g_module;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) g_module = module;
    return TRUE;
}
