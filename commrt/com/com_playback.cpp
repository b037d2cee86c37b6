// Raw playback: a worker thread feeds the bytes of a file into the receive path through a ring
// that takes the device's place in the Com handle.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "com_internal.h"

namespace lk {

namespace {

constexpr unsigned short kRingSize = 2048;
constexpr unsigned short kPiece = 512;
constexpr DWORD kStopWaitMs = 10000;

char* CopyName(const char* name) {
    const size_t length = std::strlen(name);
    char* copy = new (std::nothrow) char[length + 1];
    if (copy) std::memcpy(copy, name, length + 1);
    return copy;
}

void ClearMark(ComHandle* com) {
    char* name = static_cast<char*>(
        InterlockedExchangePointer(reinterpret_cast<void**>(&com->playback_file), nullptr));
    delete[] name;
}

// Puts the device's receive buffer back, when the playback's is still in its place.
void RestoreDeviceBuffer(ComHandle* com) {
    InterlockedCompareExchangePointer(reinterpret_cast<void**>(&com->receive_buffer), com->playback_saved,
                                      com->playback_buffer);
}

DWORD WINAPI PlaybackThread(void* parameter) {
    auto* com = static_cast<ComHandle*>(parameter);
    CircBuffSync* ring = com->playback_buffer;
    HANDLE stop = com->playback_stop;
    FILE* file = com->playback_file ? std::fopen(com->playback_file, "rb") : nullptr;
    bool stopped = false;
    if (file) {
        char piece[kPiece];
        while (!std::feof(file) && !std::ferror(file)) {
            if (ring->waitRoomNotify(&stop, 1) != WAIT_OBJECT_0) {
                ring->clear();
                stopped = true;
                break;
            }
            const size_t n = std::fread(piece, 1, sizeof piece, file);
            if (n == 0) break;
            ring->put(piece, static_cast<unsigned short>(n));
            ComNotify(com, COMN_DATA, 0, 0);
        }
        if (!stopped) {
            ring->enableRoomNotify(kRingSize - 1, 1);
            if (ring->waitRoomNotify(&stop, 1) != WAIT_OBJECT_0) ring->clear();
        }
        std::fclose(file);
    }
    RestoreDeviceBuffer(com);
    // The mark goes first, so that a host told of the end finds the playback over.
    ClearMark(com);
    NotifyClient(com->session, kNotifyPlaybackEnded, 0);
    return 0;
}

}  // namespace

void StopPlayback(ComHandle* com) {
    if (!com->playback_thread) return;
    SetEvent(com->playback_stop);
    if (WaitForSingleObject(com->playback_thread, kStopWaitMs) != WAIT_OBJECT_0) {
        TerminateThread(com->playback_thread, 1);
        RestoreDeviceBuffer(com);
        ClearMark(com);
        NotifyClient(com->session, kNotifyPlaybackEnded, 0);
    }
    CloseHandle(com->playback_thread);
    com->playback_thread = nullptr;
    com->playback_thread_id = 0;
}

// The ring and the stop event outlive the thread: the data loop may still be reading the ring.
void FreePlayback(ComHandle* com) {
    if (com->playback_thread) return;
    if (com->receive_buffer == com->playback_buffer && com->playback_buffer)
        com->receive_buffer = com->playback_saved;
    delete com->playback_buffer;
    com->playback_buffer = nullptr;
    com->playback_saved = nullptr;
    if (com->playback_stop) CloseHandle(com->playback_stop);
    com->playback_stop = nullptr;
    ClearMark(com);
}

}  // namespace lk

using namespace lk;

extern "C" {

uint16_t LKAPI ComRawPlayback(COM_HANDLE handle, const char* file) {
    if (!handle || !file) return kComNullArgument;
    ComHandle* com = Com(handle);
    if (IsLinkedClient(com)) {
        ComRequest request(com, kComOpPlayback);
        if (!request) return kComNoServer;
        if (!request.SetText(file)) return kComNotSupported;
        const uint16_t r = request.Call();
        if (r == 0) {
            ClearMark(com);
            com->playback_file = CopyName(file);
        }
        return r;
    }
    // A second playback ends the first.
    StopPlayback(com);
    FreePlayback(com);
    com->playback_file = CopyName(file);
    com->playback_stop = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    com->playback_buffer = new (std::nothrow) CircBuffSync;
    if (!com->playback_file || !com->playback_stop || !com->playback_buffer ||
        com->playback_buffer->initialize(kRingSize) != 0 ||
        com->playback_buffer->enableRoomNotify(kPiece, 1) != 0) {
        FreePlayback(com);
        return kComNoMemory;
    }
    com->playback_saved = com->receive_buffer;
    com->receive_buffer = com->playback_buffer;
    com->playback_thread =
        CreateThread(nullptr, 0, PlaybackThread, com, CREATE_SUSPENDED, &com->playback_thread_id);
    if (!com->playback_thread) {
        FreePlayback(com);
        return kComNoMemory;
    }
    SetThreadPriority(com->playback_thread, THREAD_PRIORITY_IDLE);
    ResumeThread(com->playback_thread);
    return 0;
}

uint16_t LKAPI ComIsRawPlayback(COM_HANDLE handle) {
    return handle && Com(handle)->playback_file ? 1 : 0;
}

uint16_t LKAPI ComEventPlaybackDone(COM_HANDLE handle) {
    if (handle) ClearMark(Com(handle));
    return 0;
}

}  // extern "C"
