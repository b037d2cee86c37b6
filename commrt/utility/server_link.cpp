// The transport of requests to the port server: three shared request blocks per session, a
// machine-wide limit of three requests in flight, and one message sent to the server window.
#include <windows.h>

#include <array>
#include <cstdio>

#include "lk_shared_block.h"
#include "lkutil.h"

namespace {

constexpr DWORD kSlotWaitMs = 30000;
constexpr int kSlots = 3;

// The machine-wide limit is kept as three named mutexes rather than one counted semaphore: a
// mutex whose holder dies is handed on as abandoned, so a killed client gives its slot back.
class RequestSlots {
public:
    RequestSlots() {
        for (int i = 0; i < kSlots; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "RPCSemaphore.%d", i + 1);
            m_slots[i] = CreateMutexA(nullptr, FALSE, name);
        }
    }
    // Never closed: the slots live as long as the process.
    int Take() {
        HANDLE handles[kSlots];
        for (int i = 0; i < kSlots; ++i) {
            if (!m_slots[i]) return -1;
            handles[i] = m_slots[i];
        }
        const DWORD r = WaitForMultipleObjects(kSlots, handles, FALSE, kSlotWaitMs);
        if (r < WAIT_OBJECT_0 + kSlots) return static_cast<int>(r - WAIT_OBJECT_0);
        if (r >= WAIT_ABANDONED_0 && r < WAIT_ABANDONED_0 + kSlots)
            return static_cast<int>(r - WAIT_ABANDONED_0);
        return -1;
    }
    void Give(int slot) {
        if (slot >= 0 && slot < kSlots) ReleaseMutex(m_slots[slot]);
    }

private:
    std::array<HANDLE, kSlots> m_slots{};
};

RequestSlots& Slots() {
    static RequestSlots* slots = new RequestSlots;  // thread-safe first use; kept for the process
    return *slots;
}

}  // namespace

extern "C" {

void* LKAPI serverGetRequestBlock(SERVER_LINK* link) {
    if (!link) return nullptr;
    const int slot = Slots().Take();
    if (slot < 0) return nullptr;
    const LONG me = static_cast<LONG>(GetCurrentThreadId());
    for (int i = 0; i < SERVER_LINK_BLOCKS; ++i) {
        if (!link->block[i]) continue;
        if (InterlockedCompareExchange(&link->owner[i], me, 0) == 0) {
            link->slot[i] = slot;
            return link->block[i];
        }
    }
    Slots().Give(slot);
    return nullptr;
}

uint16_t LKAPI serverRPC(SERVER_LINK* link, void* block, uint32_t, uint32_t) {
    if (!link || !block || !IsWindow(link->server_window)) return SERVER_RESULT_NO_BLOCK;
    HANDLE mapping = nullptr;
    for (int i = 0; i < SERVER_LINK_BLOCKS; ++i)
        if (link->block[i] == block) mapping = link->block_mapping[i];
    if (!mapping) return SERVER_RESULT_NO_BLOCK;
    // Hand the server a handle of its own for this one request; it closes it when done.
    DWORD pid = 0;
    if (!GetWindowThreadProcessId(link->server_window, &pid)) return SERVER_RESULT_NO_BLOCK;
    HANDLE target =
        pid == GetCurrentProcessId() ? GetCurrentProcess() : OpenProcess(PROCESS_DUP_HANDLE, FALSE, pid);
    if (!target) return SERVER_RESULT_NO_BLOCK;
    HANDLE copy = nullptr;
    const BOOL given =
        DuplicateHandle(GetCurrentProcess(), mapping, target, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS);
    if (target != GetCurrentProcess()) CloseHandle(target);
    if (!given) return SERVER_RESULT_NO_BLOCK;
    const HWND client = link->session ? link->session->session_window : nullptr;
    // The server sends notices back to the client window while it works, so the send must let
    // this thread handle them.
    const LRESULT result =
        SendMessageA(link->server_window, WM_SERVERREQUEST, reinterpret_cast<WPARAM>(client),
                     static_cast<LPARAM>(reinterpret_cast<uintptr_t>(copy)));
    return static_cast<uint16_t>(result & 0xFFFF);
}

uint16_t LKAPI serverReleaseRequestBlock(SERVER_LINK* link, void* block) {
    if (!link || !block) return 0;
    for (int i = 0; i < SERVER_LINK_BLOCKS; ++i) {
        if (link->block[i] != block) continue;
        const int slot = link->slot[i];
        link->slot[i] = -1;
        if (InterlockedExchange(&link->owner[i], 0) != 0) Slots().Give(slot);
        break;
    }
    return 0;
}

}  // extern "C"
