// The data-loop record and what its parts share inside the run time.
#pragma once

#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "learn_recorder.h"
#include "lk_cloop.h"
#include "loop_options.h"
#include "translation_file.h"

// A queued item of output.
struct OutputNode {
    OutputNode* next = nullptr;
    uint16_t flags = 0;
    HGLOBAL global = nullptr;  // kNodeGlobal: the locked block
    uint8_t* data = nullptr;
    size_t capacity = 0;  // bytes of data
    size_t write = 0;
    size_t read = 0;
    uint32_t available = 0;          // file nodes: bytes still to send
    int last = -1;                   // file nodes: the byte read last
    std::unique_ptr<uint8_t[]> own;  // the node's own copy
    std::string file_name;
    NB_FILE* file = nullptr;
    HWND window = nullptr;  // display command
};

enum : uint16_t {
    kNodeWide = 0x0001,
    kNodeText = 0x0008,
    kNodeFile = 0x0010,
    kNodeFileOpen = 0x0020,
    kNodeDisplay = 0x0040,
    kNodeTakenBlock = 0x0100,
    kNodeGlobal = 0x0200,
    kNodeJoinable = 0x8000,
};

struct RMT_INPUT_NODE {
    RMT_INPUT_NODE* next = nullptr;
    RMT_INPUT_NODE* previous = nullptr;
    CLOOP_HANDLE* loop = nullptr;
    RMT_INPUT_CALLBACK callback = nullptr;
    uintptr_t user = 0;
};

struct UploadProgress {
    HWND window = nullptr;
    HGLOBAL block = nullptr;
    uint32_t total = 0;
    uint32_t sent = 0;
    TIMER_HANDLE timer = nullptr;
    uint32_t start = 0;
    uint32_t fields = 0;  // field flags posted so far
};

// Posts each learn event to the session window as a block of its own (loop_learn.cpp).
class LoopLearnSink : public lk::LearnSink {
public:
    explicit LoopLearnSink(CLOOP_HANDLE* h) : m_loop(h) {}
    bool Post(const lk::LearnBlock& event) override;

private:
    CLOOP_HANDLE* m_loop;
};

struct CLOOP_HANDLE {
    uint32_t signature = 0;
    uint32_t token = 0;  // names this handle in requests between processes
    SESSION_RECORD* session = nullptr;
    LOOP_TERMINAL* terminal = nullptr;
    void* com = nullptr;
    uint16_t control = 0;
    uint16_t receive_holds = 0;
    uint16_t send_holds = 0;
    int16_t counted = 0;
    bool override_on = false;
    bool silent = false;
    bool output_enabled = false;
    bool shown_since_flush = false;
    TIMER_HANDLE receive_timer = nullptr;
    TIMER_HANDLE delay_timer = nullptr;

    // Output queue.
    OutputNode* first = nullptr;
    OutputNode* last = nullptr;
    uint32_t queued = 0;
    int last_sent = -1;
    int held_back = -1;
    UploadProgress progress;

    // Remote-input chain.
    RMT_INPUT_NODE* chain = nullptr;
    RMT_INPUT_NODE* chain_next = nullptr;

    lk::LoopOptions options = lk::LoopOptions::Defaults();
    lk::LoopOptions saved_options = lk::LoopOptions::Defaults();
    std::optional<std::string> file_name;
    std::optional<std::string> saved_file_name;

    std::unique_ptr<LoopLearnSink> learn_sink;
    std::unique_ptr<lk::LearnRecorder> learn;

    std::unique_ptr<lk::TranslationTable> receive_table;
    std::unique_ptr<lk::TranslationTable> send_table;
    std::unique_ptr<lk::TranslationTable> paused_receive;
    std::unique_ptr<lk::TranslationTable> paused_send;

    std::array<int16_t, 10> putback;

    SERVER_LINK* link = nullptr;
    bool local = true;
    uint32_t peer = 0;  // a linked client: the server copy's token; a server copy: the client's

    int received_last_turn = 0;
    // Whether this library last signalled the Com handle's receive event (rather than reset it);
    // set after the event is, cleared before it is reset, so that it never claims a signal that
    // was not given.
    std::atomic<bool> receive_signalled{false};
    bool sending_echoed = false;
};

constexpr uint32_t kLoopSignature = 0x504F4F4C;  // "LOOP"

namespace lk {

bool IsLinkedClient(const CLOOP_HANDLE* h);
// The window that a control arriving in a sent message wakes, and whose end ends the loop.
HWND LoopWindow(const CLOOP_HANDLE* h);
void WakeLoop(const CLOOP_HANDLE* h);
// The session's connection status, or -1 when it cannot be asked.
int ConnectionStatus(const CLOOP_HANDLE* h);

// Output queue (output_queue.cpp). The next character to send: one, none this time (more may
// follow at once), or none at all.
enum class OutputStep { Char, Again, Empty };
OutputStep NextOutputChar(CLOOP_HANDLE* h, int* character);
void FreeOutput(CLOOP_HANDLE* h);
void StopProgress(CLOOP_HANDLE* h);

// Learn hooks (loop_learn.cpp).
void LearnReceived(CLOOP_HANDLE* h, int character);
void LearnSent(CLOOP_HANDLE* h, int character);
void FreeLearn(CLOOP_HANDLE* h);

// Server link of the client side (loop_server.cpp). Each returns the server's result, or 10 when
// no request block was had.
uint16_t ForwardControl(CLOOP_HANDLE* h, uint32_t op, int32_t on, uint32_t flags);
uint16_t ForwardSimple(CLOOP_HANDLE* h, uint32_t op);
uint16_t GetServerString(CLOOP_HANDLE* h);
uint16_t PutServerString(CLOOP_HANDLE* h);
uint16_t ForwardSend(CLOOP_HANDLE* h, const void* data, uint32_t count, uint32_t flags);
uint16_t ForwardTextFile(CLOOP_HANDLE* h, const char* name);
uint16_t ForwardTextDisplay(CLOOP_HANDLE* h, HWND window);

// Translation (loop_translation.cpp).
inline int16_t Translate(const TranslationTable* table, int character) {
    // Only 0-255 index the table; larger values (key codes, wide put-backs) pass unchanged.
    if (!table || static_cast<unsigned>(character) > 0xFF) return static_cast<int16_t>(character);
    return (*table)[static_cast<unsigned>(character)];
}

}  // namespace lk
