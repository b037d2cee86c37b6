// Plays the picture program for the download tests: it takes the tag from its command line, opens
// the shared block and its two events, and appends every chunk it is handed to the file named by
// LK_PICTURE_OUT. LK_PICTURE_DELAY_MS makes it slow to take each chunk. When the browser marks the
// end, a line "window HEX chunks N" goes to LK_PICTURE_OUT.log.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
constexpr char kKeyword[] = "WaveFarer_Memory_File";
constexpr char kPrefix[] = "__WAVEFARER IMAGEVIEW MAP ";
constexpr DWORD kIdleLimitMs = 30000;
constexpr size_t kHeader = 20, kChunk = 2048;

int EnvInt(const char* name) {
    char text[32] = {};
    return GetEnvironmentVariableA(name, text, sizeof text) ? std::atoi(text) : 0;
}
DWORD Word(const unsigned char* block, int index) {
    DWORD value;
    std::memcpy(&value, block + 4 * index, 4);
    return value;
}
}  // namespace

int main() {
    const char* line = GetCommandLineA();
    const char* at = std::strstr(line, kKeyword);
    if (!at) return 2;
    const std::string tag = at + sizeof kKeyword - 1;
    HANDLE block =
        OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, (std::string(kPrefix) + "_STARTUP_" + tag).c_str());
    HANDLE ready = OpenEventA(EVENT_ALL_ACCESS, FALSE, (std::string(kPrefix) + "_TEVENT_" + tag).c_str());
    HANDLE data = OpenEventA(EVENT_ALL_ACCESS, FALSE, (std::string(kPrefix) + "_TEVENT2_" + tag).c_str());
    if (!block || !ready || !data) return 3;
    auto* view =
        static_cast<unsigned char*>(MapViewOfFile(block, FILE_MAP_ALL_ACCESS, 0, 0, kHeader + kChunk));
    if (!view) return 4;
    char out[MAX_PATH] = {};
    GetEnvironmentVariableA("LK_PICTURE_OUT", out, sizeof out);
    const int delay = EnvInt("LK_PICTURE_DELAY_MS");
    FILE* file = std::fopen(out, "wb");
    int chunks = 0;
    SetEvent(ready);
    while (WaitForSingleObject(data, kIdleLimitMs) == WAIT_OBJECT_0) {
        ResetEvent(data);
        if (Word(view, 4) != 0) {
            if (FILE* log = std::fopen((std::string(out) + ".log").c_str(), "wb")) {
                std::fprintf(log, "window %lx chunks %d\n", Word(view, 0), chunks);
                std::fclose(log);
            }
            SetEvent(ready);
            break;
        }
        const DWORD count = Word(view, 3);
        if (count == 0 || count > kChunk) return 5;
        if (file) {
            std::fwrite(view + kHeader, 1, count, file);
            std::fflush(file);
        }
        ++chunks;
        if (delay) Sleep(static_cast<DWORD>(delay));
        SetEvent(ready);
    }
    if (file) std::fclose(file);
    return 0;
}
