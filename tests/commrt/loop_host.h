// A small terminal host for data-loop tests: a session window that serves its timers and keeps
// what it is told, a terminal object that records what the loop sends and shows, and a session
// record with a Com handle (no device bound) and a data loop.
#pragma once

#include <windows.h>
#include <dde.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lk_cloop.h"
#include "lk_com.h"
#include "lk_shared_block.h"
#include "test_window.h"

namespace looptest {

// Proc passes WM_TIMER on to the timer multiplexer only for this id, so it must be the one given
// to TimerMuxCreate.
constexpr UINT_PTR kTimerId = 77;

struct Notice {
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};

struct Progress {
    uint16_t dde_flags;
    uint32_t fields;
    uint32_t total, sent;
    std::string name;
    bool final;
};

// A test sets the session up through the public members, calls RunUntil, and then looks at what
// was recorded. The terminal callbacks and the window procedure find their host through a stored
// pointer to it, so the object must stay at one address for as long as it lives.
class LoopHost {
public:
    explicit LoopHost(bool local = true) {
        m_window = lktest::MakeTestWindow("LkLoopTestHost", Proc);
        // Messages that arrive while the window is being created find no host yet, and Proc leaves
        // them to the default procedure.
        SetWindowLongPtrA(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        session.session_window = m_window;
        TimerMuxCreate(m_window, kTimerId, &session.timer_mux);
        // The callbacks capture nothing, so they can be stored as plain function pointers and
        // reach the host through the user field. That field is set before the loop is created.
        terminal.send = [](LOOP_TERMINAL* t, uint16_t c, uint32_t) {
            auto* self = static_cast<LoopHost*>(t->user);
            self->sent.push_back(static_cast<char>(c));
            self->sent_at.push_back(GetTickCount());
            // As the terminal program does: what the loop sends goes to the port's send queue.
            if (self->to_port) ComSendChar(self->com, static_cast<char>(c));
        };
        terminal.display = [](LOOP_TERMINAL* t, uint16_t c) {
            static_cast<LoopHost*>(t->user)->shown.push_back(static_cast<char>(c));
        };
        terminal.flush = [](LOOP_TERMINAL* t) { ++static_cast<LoopHost*>(t->user)->flushes; };
        terminal.receive_quiet = [](LOOP_TERMINAL* t) { ++static_cast<LoopHost*>(t->user)->quiet; };
        terminal.column = [](LOOP_TERMINAL* t, int32_t* column) {
            *column = static_cast<LoopHost*>(t->user)->column;
        };
        terminal.user = this;
        session.terminal = &terminal;
        ComCreateHandle(&session, 0, &com);
        // The Com handle is put into the session before the loop is created on that session.
        session.com_handle = com;
        loop = CLoopCreateHandle(&session, local ? 1 : 0);
        session.cloop_handle = loop;
    }
    ~LoopHost() {
        // Taken down in the reverse order of creation: the loop goes first, and the window that
        // drives the timers goes last.
        CLoopDestroyHandle(&loop);
        ComDestroyHandle(&com);
        TimerMuxDestroy(&session.timer_mux);
        DestroyWindow(m_window);
    }
    LoopHost(const LoopHost&) = delete;
    LoopHost& operator=(const LoopHost&) = delete;

    // Output enabled and the holds reset, as a driver does on connect.
    void Connect() {
        CLoopInitialize(loop);
        CLoopControl(loop, 1, CLOOP_CONTROL_OUTPUT_ENABLE);
    }

    // Characters arriving from the port, through the loop's put-back stack.
    void Arrive(const std::string& text) {
        // The stack returns the last character put on it first, so the text is pushed from its
        // end: for "ab" first b, then a, and the loop reads a before b.
        for (auto it = text.rbegin(); it != text.rend(); ++it) cloopPutback(loop, static_cast<uint8_t>(*it));
        CLoopRcvControl(loop, 0, CLOOP_RCV_EVENT);
    }

    // Runs the loop until done() holds or the time runs out; step() runs every 10 ms meanwhile.
    bool RunUntil(std::function<bool()> done, DWORD limit_ms = 5000, std::function<void()> step = {}) {
        m_done = std::move(done);
        m_step = std::move(step);
        m_deadline = GetTickCount() + limit_ms;
        m_met = false;
        TIMER_HANDLE watch = nullptr;
        TimerCreate(session.timer_mux, &watch, 10, Watch, reinterpret_cast<uintptr_t>(this));
        // Clears the stop that Watch set at the end of an earlier run. Without this a second call
        // on the same host would start with the loop already told to stop.
        CLoopControl(loop, 0, CLOOP_CONTROL_STOP);
        CLoop(loop);
        TimerDestroy(&watch);
        return m_met;
    }

    std::vector<Notice> Notices(UINT message) const {
        std::vector<Notice> out;
        for (const Notice& n : notices)
            if (n.message == message) out.push_back(n);
        return out;
    }

    SESSION_RECORD session{};
    LOOP_TERMINAL terminal{};
    COM_HANDLE com = nullptr;
    CLOOP_HANDLE* loop = nullptr;
    std::string sent, shown;
    std::vector<DWORD> sent_at;
    int flushes = 0, quiet = 0;
    int32_t column = 0;
    bool to_port = false;
    std::vector<Notice> notices;
    std::vector<std::vector<uint8_t>> learn_events;
    std::vector<Progress> progress;
    HWND window() const { return m_window; }

private:
    static void LKAPI Watch(uintptr_t user, uint32_t) {
        auto* self = reinterpret_cast<LoopHost*>(user);
        // The step comes before the test, so what it fetches can already satisfy the condition in
        // the same tick.
        if (self->m_step) self->m_step();
        const bool met = self->m_done && self->m_done();
        // The signed difference holds when the tick count wraps: with a deadline of 0xFFFFFFF0 and
        // a tick of 0x10 it is 32, and the time is up. A condition met on the last tick still
        // counts as met.
        if (met || static_cast<int32_t>(GetTickCount() - self->m_deadline) > 0) {
            self->m_met = met;
            CLoopControl(self->loop, 1, CLOOP_CONTROL_STOP);
        }
    }

    void Record(UINT message, WPARAM wparam, LPARAM lparam) {
        notices.push_back({message, wparam, lparam});
        if (message == WM_NOTIFYCLIENTEX && wparam == NC_LEARN_EVENT) {
            // The message brings the block's handle in lparam. The bytes are copied out here,
            // because the adopted block lasts only to the end of this scope.
            lk::SharedBlock block = lk::SharedBlock::Adopt(static_cast<uint32_t>(lparam));
            if (block) {
                const auto* p = static_cast<const uint8_t*>(block.Data());
                learn_events.emplace_back(p, p + block.Size());
            }
        }
        if (message == WM_DDE_DATA) {
            UINT_PTR low = 0, high = 0;
            // The packed parameter has to be taken apart before it is freed. The low part is the
            // global block with the progress data, and a high part of 1 marks the final one.
            UnpackDDElParam(WM_DDE_DATA, lparam, &low, &high);
            FreeDDElParam(WM_DDE_DATA, lparam);
            HGLOBAL global = reinterpret_cast<HGLOBAL>(low);
            if (const auto* p = static_cast<const uint8_t*>(GlobalLock(global))) {
                RecordProgress(p, high == 1);
                GlobalUnlock(global);
                // Only the final block is freed here, after it was read and unlocked. The earlier
                // ones are left to the sender.
                if (high == 1) GlobalFree(global);
            }
        }
        // The stand-in port server relays progress blocks of its loop this way.
        if (message == WM_COPYDATA) {
            const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
            // The low word of dwData names the relayed message and the high word is 1 for the
            // final block. The size is checked first because RecordProgress reads at fixed
            // offsets. The data is valid only during this message, so it is copied at once.
            if ((copy->dwData & 0xFFFF) == WM_DDE_DATA && copy->cbData >= UPLOAD_PROGRESS_SIZE)
                RecordProgress(static_cast<const uint8_t*>(copy->lpData), (copy->dwData >> 16) == 1);
        }
    }

    // Reads the flags at offset 0, the fields at 4, the total at 28, the sent count at 32 and a
    // zero-terminated name at 144. The block must reach at least to the end of that name.
    void RecordProgress(const uint8_t* p, bool final) {
        const auto u32 = [p](size_t at) {
            return p[at] | p[at + 1] << 8 | p[at + 2] << 16 | static_cast<uint32_t>(p[at + 3]) << 24;
        };
        progress.push_back({static_cast<uint16_t>(p[0] | p[1] << 8), u32(4), u32(28), u32(32),
                            std::string(reinterpret_cast<const char*>(p + 144)), final});
    }

    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        auto* self = reinterpret_cast<LoopHost*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (self && message == WM_TIMER && wparam == kTimerId) {
            TimerMuxProc(self->session.timer_mux);
            return 0;
        }
        if (self && (message == WM_NOTIFYCLIENT || message == WM_NOTIFYCLIENTEX || message == WM_DDE_DATA ||
                     message == WM_USER || message == WM_COPYDATA)) {
            self->Record(message, wparam, lparam);
            // WM_COPYDATA answers 1 to tell the sender that the data was taken; the other recorded
            // messages answer 0.
            return message == WM_COPYDATA;
        }
        return DefWindowProcA(window, message, wparam, lparam);
    }

    HWND m_window = nullptr;
    std::function<bool()> m_done;
    std::function<void()> m_step;
    DWORD m_deadline = 0;
    bool m_met = false;
};

}  // namespace looptest
