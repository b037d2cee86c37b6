// The output queue of the data loop, its producers, and the upload progress of text files.
#include <windows.h>
#include <dde.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "byte_order.h"
#include "file_lib.h"
#include "loop_com.h"
#include "loop_record.h"
#include "module_state.h"

namespace lk {

namespace {

constexpr uint32_t kOutputQueued = 30015;
constexpr size_t kJoinBufferSize = 512;
constexpr uint32_t kProgressPeriodMs = 1000;
constexpr uint32_t kRateAfterSeconds = 5;
constexpr uint32_t kStrDisplayTransferStatus = 269;
constexpr uint32_t kStyleError = 16;
constexpr int kCr = 13;
constexpr int kLf = 10;
constexpr int kSpace = 32;

// Offsets of the progress block.
constexpr size_t kProgressFlagsAt = 0;
constexpr size_t kProgressFieldsAt = 4;
constexpr size_t kProgressTotalAt = 20;
constexpr size_t kProgressSentAt = 24;
constexpr size_t kProgressTotal2At = 28;
constexpr size_t kProgressSent2At = 32;
constexpr size_t kProgressElapsedAt = 48;
constexpr size_t kProgressRemainingAt = 52;
constexpr size_t kProgressRateAt = 56;
constexpr size_t kProgressNameAt = 144;
constexpr size_t kProgressNameChars = 260;
constexpr size_t kProgressName2At = 404;
constexpr size_t kProgressName2Chars = 256;
constexpr uint16_t kDdeRelease = 0x2000;
static_assert(kProgressName2At + kProgressName2Chars == UPLOAD_PROGRESS_SIZE);

void ReportNoMemory(CLOOP_HANDLE* h) {
    const std::string what = LoadText(h->session, kStrDisplayTransferStatus);
    utilReportError(h->session, kStyleError, kStrNoMemory, what.c_str());
}

void FreeNode(OutputNode* node) {
    if (node->file) nb_close(node->file);
    if (node->flags & kNodeGlobal) {
        if (node->global) {
            GlobalUnlock(node->global);
            GlobalFree(node->global);
        }
    } else if (node->flags & kNodeTakenBlock) {
        std::free(node->data);
    }
    delete node;
}

void Append(CLOOP_HANDLE* h, OutputNode* node) {
    if (h->last)
        h->last->next = node;
    else
        h->first = node;
    h->last = node;
}

bool Exhausted(const OutputNode* node) {
    if (node->flags & kNodeText) return node->read >= node->write;
    return node->flags == 0;  // a file or display node clears its flags once it is done
}

bool InThisProcess(HWND window) {
    DWORD pid = 0;
    return window && GetWindowThreadProcessId(window, &pid) && pid == GetCurrentProcessId();
}

// Posts the block to the progress window. The final post hands the block over.
void PostProgress(CLOOP_HANDLE* h, bool final) {
    UploadProgress& p = h->progress;
    if (!p.block || !p.window) return;
    if (auto* data = static_cast<uint8_t*>(GlobalLock(p.block))) {
        WriteLe16(data + kProgressFlagsAt, final ? kDdeRelease : 0);
        WriteLe32(data + kProgressFieldsAt, p.fields);
        GlobalUnlock(p.block);
    }
    // The block is process memory: a window elsewhere cannot read it.
    if (!InThisProcess(p.window)) {
        if (final) GlobalFree(p.block);
        if (final) p.block = nullptr;
        return;
    }
    const WPARAM from = h->session && h->session->server_link
                            ? reinterpret_cast<WPARAM>(h->session->server_link->server_window)
                            : 0;
    const LPARAM pair = PackDDElParam(WM_DDE_DATA, reinterpret_cast<UINT_PTR>(p.block), final ? 1 : 0);
    const BOOL posted = PostMessageA(p.window, WM_DDE_DATA, from, pair);
    if (final) {
        if (!posted) {
            FreeDDElParam(WM_DDE_DATA, pair);
            GlobalFree(p.block);
        }
        p.block = nullptr;
    } else if (!posted) {
        FreeDDElParam(WM_DDE_DATA, pair);
    }
}

void PostFileName(CLOOP_HANDLE* h, const std::string& name) {
    UploadProgress& p = h->progress;
    if (!p.block || !p.timer) return;
    if (auto* data = static_cast<uint8_t*>(GlobalLock(p.block))) {
        // Long names are cut to their fields, terminator included.
        std::memset(data + kProgressNameAt, 0, kProgressNameChars);
        std::memset(data + kProgressName2At, 0, kProgressName2Chars);
        std::memcpy(data + kProgressNameAt, name.data(), std::min(name.size(), kProgressNameChars - 1));
        std::memcpy(data + kProgressName2At, name.data(), std::min(name.size(), kProgressName2Chars - 1));
        GlobalUnlock(p.block);
    }
    p.fields |= UPLOAD_FIELD_NAME;
    PostProgress(h, false);
}

void FinalProgress(CLOOP_HANDLE* h) {
    UploadProgress& p = h->progress;
    TimerDestroy(&p.timer);
    PostProgress(h, true);
    // A block that found no window to take it is still ours.
    if (p.block) GlobalFree(p.block);
    p.block = nullptr;
    p.total = p.sent = 0;
    p.fields = 0;
    p.start = GetTickCount();
}

void StartProgress(CLOOP_HANDLE* h, HWND window) {
    UploadProgress& p = h->progress;
    if (window != p.window) {
        p.total = p.sent = 0;
        p.start = GetTickCount();
    }
    p.window = window;
    if (!p.block) p.block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, UPLOAD_PROGRESS_SIZE);
    TimerDestroy(&p.timer);
    TIMER_MUX mux = h->session ? h->session->timer_mux : nullptr;
    if (!p.block || TimerCreate(mux, &p.timer, kProgressPeriodMs, CLoopTextDspTimerProc,
                                reinterpret_cast<uintptr_t>(h)) != TIMER_OK)
        p.window = nullptr;
}

// Opens a text-file node whose turn has come; false drops it.
bool OpenFileNode(CLOOP_HANDLE* h, OutputNode* node) {
    h->progress.total += node->available;
    PostFileName(h, node->file_name);
    node->file = nb_open(h->session, node->file_name.c_str(), 0, 0, 0, 0, 0);
    if (!node->file) {
        h->queued -= std::min(h->queued, node->available);
        return false;
    }
    node->flags |= kNodeFileOpen;
    return true;
}

void EndFileNode(CLOOP_HANDLE* h, OutputNode* node) {
    if (node->file) nb_close(node->file);
    node->file = nullptr;
    h->queued -= std::min(h->queued, node->available);
    node->available = 0;
    node->flags = 0;
}

void DropFirst(CLOOP_HANDLE* h) {
    OutputNode* node = h->first;
    h->first = node->next;
    if (!h->first) h->last = nullptr;
    FreeNode(node);
}

}  // namespace

void FreeOutput(CLOOP_HANDLE* h) {
    while (h->first) DropFirst(h);
    h->queued = 0;
}

void StopProgress(CLOOP_HANDLE* h) {
    TimerDestroy(&h->progress.timer);
    if (h->progress.block) GlobalFree(h->progress.block);
    h->progress.block = nullptr;
}

OutputStep NextOutputChar(CLOOP_HANDLE* h, int* character) {
    int c = -1;
    if (h->held_back >= 0) {
        c = h->held_back;
        h->held_back = -1;
    } else {
        while (h->first && h->first->next && Exhausted(h->first)) DropFirst(h);
        OutputNode* node = h->first;
        if (!node || Exhausted(node)) {
            ComPush(h->com);
            if (ComQueued(h->com) == 0) h->send_holds |= CLOOP_SND_OUTPUT;
            return OutputStep::Empty;
        }
        if (node->flags & kNodeText) {
            if (node->flags & kNodeWide) {
                c = ReadLe16(node->data + node->read);
                node->read += 2;
            } else {
                c = node->data[node->read++];
            }
            if (h->queued) --h->queued;
        } else if (node->flags & kNodeFileOpen) {
            const int byte = node->available ? nb_fgetc(node->file) : -1;
            if (byte < 0) {
                EndFileNode(h, node);
                return OutputStep::Again;
            }
            ++h->progress.sent;
            --node->available;
            if (h->queued) --h->queued;
            const int previous = node->last;
            node->last = byte;
            if (node->available == 0) EndFileNode(h, node);
            // Files are sent with CR line ends.
            if (byte == kLf && previous == kCr) return OutputStep::Again;
            c = byte;
        } else if (node->flags & kNodeFile) {
            if (!OpenFileNode(h, node)) node->flags = 0;
            return OutputStep::Again;
        } else if (node->flags & kNodeDisplay) {
            if (node->window)
                StartProgress(h, node->window);
            else
                FinalProgress(h);
            node->flags = 0;
            return OutputStep::Again;
        }
        if (c == kCr && !(node->flags & kNodeWide) && h->last_sent == kCr &&
            h->options.Get(LoopOption::ExpandBlankLines)) {
            h->held_back = kCr;
            c = kSpace;
        }
    }
    if (c == kCr && h->options.Get(LoopOption::LineWait)) h->send_holds |= CLOOP_SND_LINE_WAIT;
    h->last_sent = c;
    *character = c;
    return OutputStep::Char;
}

}  // namespace lk

using namespace lk;

extern "C" {

int LKAPI CLoopSend(CLOOP_HANDLE* h, const void* data, uint32_t count, uint32_t flags) {
    if (!h) return 0;
    if (count == 0) return 1;
    if (!h->local) return ForwardSend(h, data, count, flags) == 1 ? 1 : 0;
    const bool wide = flags & CLOOP_SEND_WIDE;
    const uint64_t bytes64 = uint64_t{count} * (wide ? 2 : 1);
    if (!data || bytes64 > 0x7FFFFFFF) return 0;
    const size_t bytes = static_cast<size_t>(bytes64);
    const bool taken = flags & (CLOOP_SEND_TAKE_BLOCK | CLOOP_SEND_TAKE_GLOBAL);
    NotifyClient(h->session, kOutputQueued, 0);

    OutputNode* last = h->last;
    const uint16_t width = wide ? kNodeWide : 0;
    if (!taken && last && (last->flags & kNodeText) && (last->flags & kNodeJoinable) &&
        (last->flags & kNodeWide) == width) {
        if (last->read >= last->write) last->read = last->write = 0;
        if (bytes < last->capacity - last->write) {
            std::memcpy(last->data + last->write, data, bytes);
            last->write += bytes;
            h->queued += count;
            CLoopSndControl(h, 0, CLOOP_SND_OUTPUT);
            return 1;
        }
    }
    auto* node = new (std::nothrow) OutputNode;
    if (!node) {
        ReportNoMemory(h);
        return 0;
    }
    node->flags = static_cast<uint16_t>(kNodeText | width);
    if (flags & CLOOP_SEND_TAKE_GLOBAL) {
        HGLOBAL global = reinterpret_cast<HGLOBAL>(const_cast<void*>(data));
        node->data = static_cast<uint8_t*>(GlobalLock(global));
        if (!node->data || GlobalSize(global) < bytes) {
            if (node->data) GlobalUnlock(global);
            delete node;
            return 0;
        }
        node->global = global;
        node->flags |= kNodeGlobal;
        node->capacity = bytes;
    } else if (flags & CLOOP_SEND_TAKE_BLOCK) {
        node->data = static_cast<uint8_t*>(const_cast<void*>(data));
        node->flags |= kNodeTakenBlock;
        node->capacity = bytes;
    } else {
        const size_t capacity = bytes <= kJoinBufferSize ? kJoinBufferSize : bytes;
        node->own.reset(new (std::nothrow) uint8_t[capacity]);
        if (!node->own) {
            delete node;
            return 0;
        }
        if (capacity == kJoinBufferSize) node->flags |= kNodeJoinable;
        node->data = node->own.get();
        node->capacity = capacity;
        std::memcpy(node->data, data, bytes);
    }
    node->write = bytes;
    Append(h, node);
    h->queued += count;
    CLoopSndControl(h, 0, CLOOP_SND_OUTPUT);
    return 1;
}

int LKAPI CLoopSendTextFile(CLOOP_HANDLE* h, const char* name) {
    if (!h || !name || !*name) return 0;
    if (!h->local) return ForwardTextFile(h, name) == 1 ? 1 : 0;
    uint32_t size = 0;
    if (!FileSize(name, 1, &size) || size == 0) return 0;
    auto* node = new (std::nothrow) OutputNode;
    if (!node) {
        ReportNoMemory(h);
        return 0;
    }
    try {
        node->file_name = name;
    } catch (...) {
        delete node;
        return 0;
    }
    node->flags = kNodeFile;
    node->available = size;
    Append(h, node);
    h->queued += size;
    CLoopSndControl(h, 0, CLOOP_SND_OUTPUT);
    return 1;
}

int LKAPI CLoopTextDisplay(CLOOP_HANDLE* h, HWND window) {
    if (!h) return 0;
    if (!h->local) return ForwardTextDisplay(h, window) == 1 ? 1 : 0;
    auto* node = new (std::nothrow) OutputNode;
    if (!node) {
        ReportNoMemory(h);
        return 0;
    }
    node->flags = kNodeDisplay;
    node->window = window;
    Append(h, node);
    // The command must be reached even when nothing else is queued.
    CLoopSndControl(h, 0, CLOOP_SND_OUTPUT);
    return 1;
}

int LKAPI CLoopClearOutput(CLOOP_HANDLE* h) {
    if (!h) return 0;
    if (!h->local) {
        if (IsLinkedClient(h)) ForwardSimple(h, CLOOP_OP_CLEAR_OUTPUT);
        return 1;
    }
    FinalProgress(h);
    FreeOutput(h);
    h->held_back = -1;
    ComClear(h->com);
    h->send_holds |= CLOOP_SND_OUTPUT;
    h->send_holds &= ~CLOOP_SND_NOT_CONNECTED;
    return 1;
}

uint32_t LKAPI CLoopGetOutputCount(CLOOP_HANDLE* h) {
    if (!h) return 0;
    if (IsLinkedClient(h)) CLoopGetData(h, kOutputCountPosition, kOutputCountSize);
    return h->queued;
}

void LKAPI CLoopTextDspTimerProc(uintptr_t user, uint32_t) {
    auto* h = reinterpret_cast<CLOOP_HANDLE*>(user);
    if (!h || h->signature != kLoopSignature) return;
    UploadProgress& p = h->progress;
    if (!p.block) return;
    auto* data = static_cast<uint8_t*>(GlobalLock(p.block));
    if (!data) return;
    const uint32_t elapsed = (GetTickCount() - p.start) / 1000;
    WriteLe32(data + kProgressElapsedAt, elapsed);
    p.fields |= UPLOAD_FIELD_ELAPSED;
    if (elapsed > kRateAfterSeconds) {
        const uint32_t rate = p.sent / elapsed;
        WriteLe32(data + kProgressRateAt, rate);
        WriteLe32(data + kProgressRemainingAt, rate ? (p.total - std::min(p.total, p.sent)) / rate : 0);
        p.fields |= UPLOAD_FIELD_REMAINING | UPLOAD_FIELD_RATE;
    }
    if (ReadLe32(data + kProgressTotal2At) != p.total) {
        WriteLe32(data + kProgressTotalAt, p.total);
        WriteLe32(data + kProgressTotal2At, p.total);
        p.fields |= UPLOAD_FIELD_TOTAL;
    }
    WriteLe32(data + kProgressSentAt, p.sent);
    WriteLe32(data + kProgressSent2At, p.sent);
    p.fields |= UPLOAD_FIELD_SENT;
    GlobalUnlock(p.block);
    PostProgress(h, false);
}

}  // extern "C"
