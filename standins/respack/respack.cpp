// A library of resources only: strings, pictures and dialog templates that programs load by number.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
