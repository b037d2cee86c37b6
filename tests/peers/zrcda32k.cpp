// A scripted database check-and-repair library: each tool answers a value derived from its argument,
// so a test can tell which one ran.
#include <windows.h>

extern "C" {
DWORD WINAPI ZRCDACHKCheckDatabase(DWORD argument) {
    return argument + 1;
}
DWORD WINAPI ZRCDACHKOptimizeDatabase(DWORD argument) {
    return argument * 2;
}
DWORD WINAPI ZRCDACHKRebuildDatabase(DWORD argument) {
    return argument ^ 0xFFFF;
}
}
