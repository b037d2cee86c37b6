// The transport of requests to the port server: three shared request blocks per session, a
// machine-wide limit of three requests in flight, and one message sent to the server window.
#include <windows.h>

#include "lk_shared_block.h"
#include "lkutil.h"

namespace {

constexpr DWORD kRequestWaitMs = 30000;
constexpr LONG kRequestsInFlight = 3;
constexpr char kRequestSemaphoreName[] = "RPCSemaphore";

// The machine-wide limit on requests in flight. Every process that uses the library opens the same
// named semaphore; this process creates (or opens) it on its first request and keeps the handle
// until it ends, so the handle has no other owner and is never closed.
HANDLE RequestSemaphore() {
    static HANDLE volatile s_semaphore = nullptr;
    if (HANDLE known = InterlockedCompareExchangePointer(&s_semaphore, nullptr, nullptr)) return known;
    HANDLE created = CreateSemaphoreA(nullptr, kRequestsInFlight, kRequestsInFlight, kRequestSemaphoreName);
    if (!created) return nullptr;
    HANDLE earlier = InterlockedCompareExchangePointer(&s_semaphore, created, nullptr);
    if (earlier) {
        // Another thread got there first; keep its handle.
        CloseHandle(created);
        return earlier;
    }
    return created;
}

}  // namespace

extern "C" {

void* LKAPI serverGetRequestBlock(SERVER_LINK* link) {
    if (!link) return nullptr;
    HANDLE semaphore = RequestSemaphore();
    if (!semaphore) return nullptr;
    if (WaitForSingleObject(semaphore, kRequestWaitMs) != WAIT_OBJECT_0) return nullptr;
    // The owner id is claimed in one step, so two threads never take the same block.
    const LONG me = static_cast<LONG>(GetCurrentThreadId());
    for (int i = 0; i < SERVER_LINK_BLOCKS; ++i) {
        if (!link->block[i]) continue;
        if (InterlockedCompareExchange(&link->owner[i], me, 0) == 0) return link->block[i];
    }
    ReleaseSemaphore(semaphore, 1, nullptr);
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
    const bool self = pid == GetCurrentProcessId();
    HANDLE target = self ? GetCurrentProcess() : OpenProcess(PROCESS_DUP_HANDLE, FALSE, pid);
    if (!target) return SERVER_RESULT_NO_BLOCK;
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), mapping, target, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        if (!self) CloseHandle(target);
        return SERVER_RESULT_NO_BLOCK;
    }
    const HWND client = link->session ? link->session->session_window : nullptr;
    // The server sends notices back to the client window while it works, so the send must let
    // this thread handle them (no SMTO_BLOCK), and it has no time limit. Unlike a plain send it
    // tells a server that is gone, or dies while serving, from a result of 0.
    DWORD_PTR result = 0;
    const LRESULT sent = SendMessageTimeoutA(
        link->server_window, WM_SERVERREQUEST, reinterpret_cast<WPARAM>(client),
        static_cast<LPARAM>(reinterpret_cast<uintptr_t>(copy)), SMTO_NORMAL, INFINITE, &result);
    if (!sent) {
        // The server never took its handle, or died with it; a server still alive loses it here.
        DuplicateHandle(target, copy, nullptr, nullptr, 0, FALSE, DUPLICATE_CLOSE_SOURCE);
        if (!self) CloseHandle(target);
        return SERVER_RESULT_NO_BLOCK;
    }
    if (!self) CloseHandle(target);
    return static_cast<uint16_t>(result & 0xFFFF);
}

uint16_t LKAPI serverReleaseRequestBlock(SERVER_LINK* link, void* block) {
    if (!link || !block) return 0;
    for (int i = 0; i < SERVER_LINK_BLOCKS; ++i) {
        if (link->block[i] != block) continue;
        // Only a block that was held gives its count back.
        if (InterlockedExchange(&link->owner[i], 0) != 0) {
            if (HANDLE semaphore = RequestSemaphore()) ReleaseSemaphore(semaphore, 1, nullptr);
        }
        break;
    }
    return 0;
}

}  // extern "C"
