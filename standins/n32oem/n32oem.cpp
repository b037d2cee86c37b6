// The antivirus library without a scanning engine. It knows no virus, so it can vouch for no
// file: every file it is asked about could not be checked. It never calls a file clean.
#include "n32oem.h"

namespace {
// A handle needs only to be told apart from null; the library keeps no state.
int g_library = 0;
}  // namespace

extern "C" HANDLE WINAPI InitVirusLibrary(void) {
    return &g_library;
}

extern "C" WORD WINAPI VirusLibraryScanFile(HANDLE library, LPCSTR, LPSTR virusName) {
    if (virusName) virusName[0] = '\0';
    (void)library;
    return N32OEM_NOT_CHECKED;
}

extern "C" void WINAPI DeInitVirusLibrary(HANDLE) {}
