// The floor of the terminal's receive rate under Wine: a loop over SIZE bytes in memory that does
// nothing but what the data loop must do, a look at the message queue after every 100 characters,
// in a process that has a window, as every terminal has. Prints the bytes per second.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
constexpr size_t kBatch = 100;
}

int main(int argc, char** argv) {
    const size_t size = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 8u << 20;
    std::vector<unsigned char> data(size, 0x41);
    // A window makes each look at the queue also look at the display's events.
    const HWND window = CreateWindowExA(0, "STATIC", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                        GetModuleHandleA(nullptr), nullptr);
    volatile unsigned sum = 0;
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    MSG msg;
    for (size_t at = 0; at < size; at += kBatch) {
        for (size_t i = at; i < at + kBatch && i < size; ++i) sum = sum + data[i];
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    }
    QueryPerformanceCounter(&end);
    const double seconds = double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart);
    std::printf("%.0f\n", double(size) / seconds);
    if (window) DestroyWindow(window);
    return 0;
}
