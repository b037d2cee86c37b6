// The antivirus library's three entry points, as the browser calls them.
#pragma once

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

// The size of the caller's buffer for a virus name, its NUL included.
#define N32OEM_VIRUS_NAME_SIZE 24
// Answers of VirusLibraryScanFile; any other value means the file is clean.
#define N32OEM_INFECTED 1
#define N32OEM_NOT_CHECKED 2

// A handle for the other calls, or null when the library cannot work.
HANDLE WINAPI InitVirusLibrary(void);
// Checks one file; on N32OEM_INFECTED the buffer holds the virus's name.
WORD WINAPI VirusLibraryScanFile(HANDLE library, LPCSTR path, LPSTR virusName);
void WINAPI DeInitVirusLibrary(HANDLE library);

#ifdef __cplusplus
}
#endif
