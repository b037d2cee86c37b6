// The data-loop pump: waits for received data or messages, receives, displays and sends.
#include <windows.h>

#include <cstdio>

#include "loop_com.h"
#include "loop_record.h"

using namespace lk;

namespace {

constexpr int kReceiveBatch = 100;
constexpr DWORD kQueuedNow = 0xFFFF;  // the low word of the queue status: kinds waiting now
constexpr uint32_t kReceiveQuietMs = 1000;
// While the device still holds characters of ours the loop looks again this soon.
constexpr DWORD kBusyDeviceWaitMs = 5;
// Characters sent in one turn at most, so that a long upload lets received data in.
constexpr int kSendBatch = 512;
// A file that only yields skipped characters must not keep the loop from its messages.
constexpr int kEmptySteps = 64;
constexpr int kCr = 13;
constexpr int kLf = 10;
constexpr int kTab = 9;
constexpr int kSpace = 32;

void Flush(CLOOP_HANDLE* h) {
    if (h->terminal && h->terminal->flush) h->terminal->flush(h->terminal);
}
void Show(CLOOP_HANDLE* h, int c) {
    if (h->terminal && h->terminal->display) h->terminal->display(h->terminal, static_cast<uint16_t>(c));
}
void Put(CLOOP_HANDLE* h, int c) {
    if (h->terminal && h->terminal->send) h->terminal->send(h->terminal, static_cast<uint16_t>(c), 0);
}

void LKAPI DelayProc(uintptr_t user, uint32_t) {
    auto* h = reinterpret_cast<CLOOP_HANDLE*>(user);
    if (!h || h->signature != kLoopSignature) return;
    h->send_holds &= ~CLOOP_SND_DELAY;
    TimerDestroy(&h->delay_timer);
}

void DisplayReceived(CLOOP_HANDLE* h, int c) {
    const LoopOptions& o = h->options;
    if (o.Get(LoopOption::Echoplex)) {
        ComCharNow(h->com, c);
        if (c == kCr) {
            ComChar(h->com, kLf);
            ComPush(h->com);
        }
    }
    if (o.Get(LoopOption::LineWait) && c == o.Get(LoopOption::WaitChar))
        h->send_holds &= ~CLOOP_SND_LINE_WAIT;
    if (h->silent) return;
    if (!o.Get(LoopOption::ShowHex) || c >= kSpace) {
        Show(h, c);
        if (c == kCr && o.Get(LoopOption::AddLf)) Show(h, kLf);
        return;
    }
    char text[8];
    std::snprintf(text, sizeof text, "[%02X]", static_cast<unsigned>(c) & 0xFF);
    for (const char* p = text; *p; ++p) Show(h, static_cast<uint8_t>(*p));
    if (c == kLf) {
        Show(h, kCr);
        Show(h, kLf);
    }
}

int Receive(CLOOP_HANDLE* h) {
    int taken = 0;
    while (taken < kReceiveBatch) {
        int c = cloopGetPutback(h);
        if (c == CLOOP_NO_CHAR) c = ComRefill(h->com);
        if (c == CLOOP_NO_CHAR) {
            if (h->shown_since_flush) {
                Flush(h);
                TimerDestroy(&h->receive_timer);
                TimerCreate(h->session ? h->session->timer_mux : nullptr, &h->receive_timer, kReceiveQuietMs,
                            CLoopRcvDelayProc, reinterpret_cast<uintptr_t>(h));
                h->shown_since_flush = false;
            }
            break;
        }
        ++taken;
        if (h->options.Get(LoopOption::Ascii7)) c &= 0x7F;
        c = Translate(h->receive_table.get(), c);
        if (c == CLOOP_NO_CHAR) continue;
        for (RMT_INPUT_NODE* node = h->chain; node && c != CLOOP_NO_CHAR; node = h->chain_next) {
            h->chain_next = node->next;
            c = node->callback(static_cast<int16_t>(c), node->user);
        }
        h->chain_next = nullptr;
        if (c != CLOOP_NO_CHAR) {
            h->shown_since_flush = true;
            DisplayReceived(h, c);
            if (h->learn) LearnReceived(h, c);
        }
        if (h->receive_holds) {
            Flush(h);
            break;
        }
    }
    return taken;
}

void Send(CLOOP_HANDLE* h) {
    bool echoed = false, sent = false;
    int empty_steps = 0;
    const LoopOptions& o = h->options;
    for (int n = 0; !h->send_holds && n < kSendBatch; ++n) {
        // A busy device would keep the turn waiting inside the send queue: look again soon.
        if (ComWouldWait(h->com)) {
            ComPush(h->com);
            if (ComWouldWait(h->com)) break;
        }
        int c = 0;
        const OutputStep step = NextOutputChar(h, &c);
        if (step == OutputStep::Empty) break;
        if (step == OutputStep::Again) {
            if (++empty_steps >= kEmptySteps) break;
            continue;
        }
        if (static_cast<unsigned>(c) < 256) {
            c = Translate(h->send_table.get(), c);
            if (c == CLOOP_NO_CHAR) continue;
        }
        sent = true;
        if (c == kTab && o.Get(LoopOption::ExpandTabsOut) && o.Get(LoopOption::TabSizeOut) > 0) {
            const int32_t size = o.Get(LoopOption::TabSizeOut);
            int32_t column = 0;
            if (h->terminal && h->terminal->column) h->terminal->column(h->terminal, &column);
            for (int32_t n = size - ((column + 1) % size); n > 0; --n) Put(h, kSpace);
        } else {
            Put(h, c);
        }
        const bool echo = o.Get(LoopOption::LocalEcho) && !h->silent;
        if (echo) {
            Show(h, c);
            echoed = true;
        }
        int32_t delay;
        if (c == kCr) {
            if (o.Get(LoopOption::LineWait)) h->send_holds |= CLOOP_SND_LINE_WAIT;
            if (o.Get(LoopOption::SendCrLf)) {
                Put(h, kLf);
                if (echo) Show(h, kLf);
            }
            delay = o.Get(LoopOption::LineDelay);
        } else {
            delay = o.Get(LoopOption::CharDelay);
        }
        if (delay > 0 && !h->delay_timer &&
            TimerCreate(h->session ? h->session->timer_mux : nullptr, &h->delay_timer,
                        static_cast<uint32_t>(delay), DelayProc,
                        reinterpret_cast<uintptr_t>(h)) == TIMER_OK) {
            ComPush(h->com);
            h->send_holds |= CLOOP_SND_DELAY;
        }
        if (h->learn) LearnSent(h, c);
    }
    if (echoed) Flush(h);
    // What the turn handed to the send queue goes out now, also when a hold ended the turn.
    if (sent) ComPush(h->com);
}

DWORD WaitTimeout(const CLOOP_HANDLE* h) {
    if (ComQueued(h->com)) return kBusyDeviceWaitMs;
    return h->send_holds ? INFINITE : 0;
}

}  // namespace

extern "C" {

void LKAPI CLoop(CLOOP_HANDLE* h) {
    if (!h || !h->local) return;
    do {
        if (h->control & CLOOP_CONTROL_STOP) return;
        if (h->control & CLOOP_CONTROL_CALLBACK) {
            SESSION_RECORD* session = h->session;
            if (auto callback =
                    reinterpret_cast<CLOOP_SESSION_CALLBACK>(session ? session->session_callback : nullptr))
                callback(session);
            if (!session || !session->session_callback) h->control &= ~CLOOP_CONTROL_CALLBACK;
        }
        const HANDLE event = ComReceiveEvent(h->com);
        bool data = false;
        bool messages = true;
        if (event && !h->receive_holds && h->received_last_turn < kReceiveBatch) {
            // A signalled event ends the wait at once, whatever waits in the queue: when this
            // library signalled it last, that is known without asking the system.
            data = h->receive_signalled || MsgWaitForMultipleObjectsEx(1, &event, WaitTimeout(h), QS_ALLINPUT,
                                                                       MWMO_INPUTAVAILABLE) == WAIT_OBJECT_0;
        } else if (h->received_last_turn >= kReceiveBatch) {
            // A flood still lets the window's messages through between batches: a look at the
            // queue, and they are dispatched below when any wait.
            messages = (GetQueueStatus(QS_ALLINPUT) & kQueuedNow) != 0;
        } else {
            MsgWaitForMultipleObjectsEx(0, nullptr, WaitTimeout(h), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        }
        h->received_last_turn = data && !h->receive_holds ? Receive(h) : 0;
        // A receive event that is still signalled with nothing behind it (the device has not yet
        // said that it ran dry) must not keep the window's messages and the output waiting.
        if (h->received_last_turn == 0) {
            if (messages && !DoYield(0)) h->control |= CLOOP_CONTROL_STOP;
            if (!h->send_holds)
                Send(h);
            else if (ComQueued(h->com))
                ComPush(h->com);
        }
    } while (IsWindow(LoopWindow(h)));
}

void LKAPI CLoopRcvDelayProc(uintptr_t user, uint32_t) {
    auto* h = reinterpret_cast<CLOOP_HANDLE*>(user);
    if (!h || h->signature != kLoopSignature) return;
    if (!h->shown_since_flush && h->terminal && h->terminal->receive_quiet)
        h->terminal->receive_quiet(h->terminal);
    TimerDestroy(&h->receive_timer);
}

}  // extern "C"
