// A scripted antivirus library for the download tests. LK_SCAN_ANSWER gives its answer as
// "CODE" or "CODE:NAME" (for example "1:Test.Virus"); without it the file is clean (code 0).
// Each path it is asked about is appended, one a line, to the file named by LK_SCAN_LOG.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
int g_library = 0;
constexpr int kNameSize = 24;
}  // namespace

extern "C" HANDLE WINAPI InitVirusLibrary(void) {
    char answer[8] = {};
    // "none" plays a library that cannot be set up.
    if (GetEnvironmentVariableA("LK_SCAN_INIT", answer, sizeof answer) && std::strcmp(answer, "none") == 0)
        return nullptr;
    return &g_library;
}

extern "C" WORD WINAPI VirusLibraryScanFile(HANDLE, LPCSTR path, LPSTR virusName) {
    char log[MAX_PATH] = {};
    if (GetEnvironmentVariableA("LK_SCAN_LOG", log, sizeof log)) {
        if (FILE* f = std::fopen(log, "ab")) {
            std::fprintf(f, "%s\n", path);
            std::fclose(f);
        }
    }
    char answer[64] = {};
    if (!GetEnvironmentVariableA("LK_SCAN_ANSWER", answer, sizeof answer)) return 0;
    const char* colon = std::strchr(answer, ':');
    // The name fills the buffer to its end when it is long: the caller must end it itself.
    if (colon) std::strncpy(virusName, colon + 1, kNameSize);
    return static_cast<WORD>(std::atoi(answer));
}

extern "C" void WINAPI DeInitVirusLibrary(HANDLE) {}
