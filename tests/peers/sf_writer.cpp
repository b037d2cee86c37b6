// Flushes one session file over and over, alternating two complete versions of its contents,
// until it is killed. Used to show that a flush never leaves the file half written.
#include <windows.h>

#include <vector>

#include "lksf.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const SF_HANDLE h = sfOpenSessionFile(argv[1]);
    if (h <= 0) return 3;
    for (unsigned round = 0;; ++round) {
        const std::vector<unsigned char> data(12000, static_cast<unsigned char>('A' + round % 2));
        sfPutSessionItem(h, 100, static_cast<unsigned long>(data.size()), data.data());
        sfPutSessionItem(h, 200, static_cast<unsigned long>(data.size()), data.data());
        if (sfFlushSessionFile(h) != 0) return 4;
    }
}
