// A second browser process for the sharing tests: it records visits or stores documents in the
// same files as the test, or takes a file's mutex and waits to be killed.
//   net_share_peer visited <file> <count> <prefix>
//   net_share_peer cache <directory> <count> <prefix>
//   net_share_peer hold <mutex name> <event name>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "disk_cache.h"
#include "visited_url_list.h"

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const std::string mode = argv[1];
    if (mode == "hold") {
        HANDLE mutex = CreateMutexA(nullptr, FALSE, argv[2]);
        HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[3]);
        if (!mutex || !ready || WaitForSingleObject(mutex, INFINITE) != WAIT_OBJECT_0) return 3;
        SetEvent(ready);
        Sleep(INFINITE);
        return 0;
    }
    if (argc < 5) return 2;
    const int count = std::atoi(argv[3]);
    const std::string prefix = argv[4];
    if (mode == "visited") {
        CVisitedUrlList list;
        list.Init(argv[2]);
        for (int i = 0; i < count; ++i) list.MarkVisited((prefix + std::to_string(i)).c_str());
        return 0;
    }
    if (mode == "cache") {
        CDiskCache cache;
        cache.SetFailureReporter([] { std::exit(4); });
        cache.Open(std::string(argv[2]) + "\\", [] {
            CacheSettings s;
            s.mode = 2;
            s.sizePercent = 100;
            return s;
        });
        for (int i = 0; i < count; ++i) {
            const std::string body = "body " + std::to_string(i);
            if (!cache.Store(CUrl((prefix + std::to_string(i)).c_str()), "text/plain", body.data(),
                             static_cast<int>(body.size()), i)) {
                return 5;
            }
        }
        return 0;
    }
    return 2;
}
