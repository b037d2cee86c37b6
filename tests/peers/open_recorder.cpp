// A program that files of a test type are registered to: it writes the file it was handed and its
// working folder into "<file>.opened", then ends.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    if (__argc < 2) return 1;
    const std::string file = __argv[1];
    char folder[MAX_PATH] = {};
    ::GetCurrentDirectoryA(MAX_PATH, folder);
    FILE* out = std::fopen((file + ".opened").c_str(), "wb");
    if (!out) return 2;
    std::fprintf(out, "%s\n%s\n", file.c_str(), folder);
    std::fclose(out);
    return 0;
}
