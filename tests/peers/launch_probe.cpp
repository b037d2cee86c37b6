// Stands in for a program that a launcher starts. It writes the command line it was given to
// the file named by LK_PROBE_OUT and ends with the exit code in LK_PROBE_EXIT.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main() {
    char out[MAX_PATH], code[16];
    if (GetEnvironmentVariableA("LK_PROBE_OUT", out, sizeof out)) {
        if (FILE* f = std::fopen(out, "wb")) {
            std::fputs(GetCommandLineA(), f);
            std::fclose(f);
        }
    }
    return GetEnvironmentVariableA("LK_PROBE_EXIT", code, sizeof code) ? std::atoi(code) : 0;
}
