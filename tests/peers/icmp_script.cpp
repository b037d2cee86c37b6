// The platform's ICMP library as the Ping Site tests script it. LK_ICMP_SCRIPT lists the answers
// to the echo requests in turn, separated by commas, the last one repeating: "r<ms>" a reply after
// that many milliseconds, "u" a reply that says the host cannot be reached, "l" no reply (at once,
// so that a test need not sit out the time-out), "w<ms>" no reply after that many milliseconds,
// "h" no reply once the test sets the event named "lk-icmp-release" (a minute at most).
// LK_ICMP_LOG names a file that gets one line for each request: the address in dotted form.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr DWORD kDestHostUnreachable = 11003;
constexpr ULONG kFakeHandle = 0x1C;

struct Reply {
    ULONG address;
    ULONG status;
    ULONG roundTripTime;
    USHORT dataSize;
    USHORT reserved;
    void* data;
    unsigned char ttl, tos, flags, optionsSize;
    void* options;
};

CRITICAL_SECTION g_lock;
std::vector<std::string> g_script;
size_t g_next = 0;

std::string Env(const char* name) {
    char value[1024] = {};
    const DWORD length = ::GetEnvironmentVariableA(name, value, sizeof value);
    return length && length < sizeof value ? std::string(value, length) : std::string();
}

void LoadScript() {
    const std::string text = Env("LK_ICMP_SCRIPT");
    size_t start = 0;
    while (start <= text.size() && !text.empty()) {
        const size_t comma = text.find(',', start);
        g_script.push_back(
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (g_script.empty()) g_script.push_back("r1");
}

std::string NextAnswer() {
    ::EnterCriticalSection(&g_lock);
    const std::string answer = g_script[g_next < g_script.size() ? g_next : g_script.size() - 1];
    ++g_next;
    ::LeaveCriticalSection(&g_lock);
    return answer;
}

void Log(ULONG address) {
    const std::string path = Env("LK_ICMP_LOG");
    if (path.empty()) return;
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&address);
    char line[32];
    std::snprintf(line, sizeof line, "%u.%u.%u.%u\n", b[0], b[1], b[2], b[3]);
    ::EnterCriticalSection(&g_lock);
    if (FILE* file = std::fopen(path.c_str(), "ab")) {
        std::fputs(line, file);
        std::fclose(file);
    }
    ::LeaveCriticalSection(&g_lock);
}
}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) {
        ::InitializeCriticalSection(&g_lock);
        LoadScript();
    }
    return TRUE;
}

HANDLE WINAPI IcmpCreateFile() {
    return reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(kFakeHandle));
}

BOOL WINAPI IcmpCloseHandle(HANDLE handle) {
    return handle == reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(kFakeHandle));
}

DWORD WINAPI IcmpSendEcho(HANDLE, ULONG destination, void* data, WORD dataSize, void*, void* replyBuffer,
                          DWORD replySize, DWORD) {
    Log(destination);
    const std::string answer = NextAnswer();
    const DWORD wait = answer.size() > 1 ? static_cast<DWORD>(std::atoi(answer.c_str() + 1)) : 0;
    if (answer[0] == 'l') return 0;
    if (answer[0] == 'h') {
        HANDLE release = ::CreateEventA(nullptr, TRUE, FALSE, "lk-icmp-release");
        ::WaitForSingleObject(release, 60000);
        ::CloseHandle(release);
        return 0;
    }
    if (answer[0] == 'w') {
        ::Sleep(wait);
        return 0;
    }
    if (replySize < sizeof(Reply) + dataSize) return 0;
    ::Sleep(wait);
    Reply reply{};
    reply.address = destination;
    reply.status = answer[0] == 'u' ? kDestHostUnreachable : 0;
    reply.roundTripTime = wait;
    reply.dataSize = dataSize;
    reply.data = static_cast<unsigned char*>(replyBuffer) + sizeof reply;
    std::memcpy(replyBuffer, &reply, sizeof reply);
    std::memcpy(reply.data, data, dataSize);
    return 1;
}
}
