// Learn recording of the data loop: the exported calls, the hooks, and the posting of events.
#include <windows.h>

#include <cstring>
#include <new>

#include "lk_shared_block.h"
#include "loop_record.h"

namespace {

constexpr int kConnected = 2;
constexpr size_t kCallerDataAt = 8;
constexpr size_t kResponseChars = 260;

}  // namespace

// The receiver adopts the block (lk::SharedBlock::Adopt) and so frees it.
bool LoopLearnSink::Post(const lk::LearnBlock& event) {
    SESSION_RECORD* session = m_loop->session;
    if (!session) return false;
    lk::SharedBlock block = lk::SharedBlock::Create(static_cast<uint32_t>(event.size()));
    if (!block) return false;
    std::memcpy(block.Data(), event.data(), event.size());
    const uint32_t token = block.GiveTo(session->session_window);
    if (!token) return false;
    if (NotifyClientEx(session, NC_LEARN_EVENT, token)) return true;
    lk::SharedBlock::Discard(session->session_window, token);
    return false;
}

namespace lk {

void LearnReceived(CLOOP_HANDLE* h, int character) {
    if (h->learn && ConnectionStatus(h) == kConnected)
        h->learn->Received(static_cast<uint8_t>(character), GetTickCount());
}

void LearnSent(CLOOP_HANDLE* h, int character) {
    if (h->learn && ConnectionStatus(h) == kConnected)
        h->learn->Sent(static_cast<uint16_t>(character), GetTickCount());
}

void FreeLearn(CLOOP_HANDLE* h) {
    if (h->learn) h->learn->MarkFreed();
    h->learn.reset();
    h->learn_sink.reset();
}

}  // namespace lk

using namespace lk;

extern "C" {

int LKAPI CLearnStart(CLOOP_HANDLE* h) {
    if (!h) return 0;
    if (h->learn) return 1;
    const uint32_t now = GetTickCount();
    h->learn_sink.reset(new (std::nothrow) LoopLearnSink(h));
    if (h->learn_sink) h->learn.reset(new (std::nothrow) LearnRecorder(*h->learn_sink, now));
    if (!h->learn) {
        h->learn_sink.reset();
        return 0;
    }
    h->learn->Start(now);
    return 1;
}

int LKAPI CLearnStop(CLOOP_HANDLE* h) {
    if (!h || !h->learn) return 0;
    h->learn->End(false);
    return 1;
}

int LKAPI CLearnAbort(CLOOP_HANDLE* h) {
    if (!h || !h->learn) return 0;
    h->learn->End(true);
    FreeLearn(h);
    return 1;
}

int LKAPI CLearnTerminate(CLOOP_HANDLE* h) {
    if (!h || !h->learn) return 0;
    FreeLearn(h);
    return 1;
}

int LKAPI CLearnUserRsp(CLOOP_HANDLE* h, const void* record) {
    if (!h || !h->learn || !record) return 0;
    const char* first = static_cast<const char*>(record) + kCallerDataAt;
    const size_t first_length = strnlen(first, kResponseChars);
    const char* second = first + first_length + (first_length < kResponseChars ? 1 : 0);
    const size_t second_length = first_length < kResponseChars ? strnlen(second, kResponseChars) : 0;
    return h->learn->UserResponse({first, first_length}, {second, second_length}, GetTickCount()) ? 1 : 0;
}

int LKAPI CLearnRtv(CLOOP_HANDLE* h, const void* record) {
    if (!h || !h->learn || !record) return 0;
    uint32_t value;
    std::memcpy(&value, static_cast<const uint8_t*>(record) + kCallerDataAt, sizeof value);
    return h->learn->RunTimeValue(value, GetTickCount()) ? 1 : 0;
}

}  // extern "C"
