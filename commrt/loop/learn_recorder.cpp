// Learn recording.
#include "learn_recorder.h"

#include <algorithm>
#include <cstring>

#include "byte_order.h"

namespace lk {

namespace {

constexpr uint16_t kKeyCodeBit = 0x8000;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kDelete = 127;
constexpr uint8_t kCr = 13;
constexpr size_t kResponseRoom = kLearnEventSize - kLearnEventDataAt;  // 260

struct KeyRule {
    uint16_t first, last;
    char recorded;  // 0: break; kIgnored: nothing
};
constexpr char kIgnored = -1;
constexpr char kBreak = 0;

// Key codes of the terminal program and what the recorder makes of them.
constexpr KeyRule kKeyRules[] = {
    {0x8008, 0x8008, kBackspace}, {0x802E, 0x802E, kDelete}, {0x882E, 0x882E, kDelete}, {0x8060, 0x8069, '0'},
    {0x806A, 0x806A, '*'},        {0x806B, 0x806B, '+'},     {0x806D, 0x806D, '-'},     {0x806E, 0x806E, '.'},
    {0x8203, 0x8203, kBreak},     {0x8A03, 0x8A03, kBreak},
};

char MapKey(uint16_t value) {
    for (const KeyRule& rule : kKeyRules)
        if (value >= rule.first && value <= rule.last)
            return static_cast<char>(rule.recorded + (value - rule.first));  // a range counts up
    return kIgnored;
}

LearnBlock NewBlock() {
    LearnBlock block{};
    WriteLe16(block.data(), kLearnEventRelease);
    return block;
}

}  // namespace

LearnRecorder::LearnRecorder(LearnSink& sink, uint32_t now) : m_sink(sink), m_typed_tick(now) {}

bool LearnRecorder::Post(LearnEvent type, LearnBlock& block, uint32_t now) {
    switch (type) {
        case LearnEvent::Prompt:
        case LearnEvent::UserResponse:
        case LearnEvent::Value: m_timed_tick = 0; break;
        case LearnEvent::Typed:
            if (m_timed_tick) {
                LearnBlock wait = NewBlock();
                WriteLe32(wait.data() + kLearnEventDataAt, now - m_timed_tick);
                WriteLe32(wait.data() + kLearnEventTypeAt, static_cast<uint32_t>(LearnEvent::Wait));
                m_sink.Post(wait);
            }
            m_timed_tick = now;
            break;
        case LearnEvent::Started:
        case LearnEvent::Break: m_timed_tick = now; break;
        default: break;
    }
    WriteLe32(block.data() + kLearnEventTypeAt, static_cast<uint32_t>(type));
    return m_sink.Post(block);
}

bool LearnRecorder::Start(uint32_t now) {
    LearnBlock block = NewBlock();
    return Post(LearnEvent::Started, block, now);
}

bool LearnRecorder::End(bool aborted) {
    LearnBlock block = NewBlock();
    WriteLe32(block.data() + kLearnEventDataAt, aborted ? 1 : 0);
    return Post(LearnEvent::Ended, block, 0);
}

void LearnRecorder::FlushPrompt(uint32_t now) {
    if (m_received == 0) return;
    // The last characters before the position, also when the ring has just wrapped.
    const size_t length = std::min(kLearnPromptChars, m_received);
    LearnBlock block = NewBlock();
    WriteLe32(block.data() + kLearnEventDataAt, now - m_received_tick);
    WriteLe32(block.data() + kLearnEventDataAt + 4, now - m_typed_tick);
    WriteLe32(block.data() + kLearnEventDataAt + 8, static_cast<uint32_t>(length));
    for (size_t i = 0; i < length; ++i)
        block[kLearnEventDataAt + 12 + i] =
            m_ring[(m_receive_position + kLearnRingSize - length + i) % kLearnRingSize];
    Post(LearnEvent::Prompt, block, now);
    m_receive_position = 0;
    m_received = 0;
    m_ring.fill(0);
    m_received_tick = 0;
}

void LearnRecorder::FlushTyped(uint32_t now) {
    if (m_typed_index >= 0) {
        // An event carries at most 64 characters: longer text goes out as consecutive events.
        const size_t total = static_cast<size_t>(m_typed_index) + 1;
        for (size_t at = 0; at < total; at += kLearnTextMax) {
            const size_t length = std::min(kLearnTextMax, total - at);
            LearnBlock block = NewBlock();
            WriteLe32(block.data() + kLearnEventDataAt, static_cast<uint32_t>(length));
            std::memcpy(block.data() + kLearnEventDataAt + 4, m_typed.data() + at, length);
            if (at == 0) {
                Post(LearnEvent::Typed, block, now);
            } else {
                WriteLe32(block.data() + kLearnEventTypeAt, static_cast<uint32_t>(LearnEvent::Typed));
                m_sink.Post(block);
            }
        }
    }
    m_typed_count = 0;
    m_typed.fill(0);
    m_typed_index = -1;
}

void LearnRecorder::Received(uint8_t character, uint32_t now) {
    m_ring[m_receive_position] = character;
    m_received_tick = now;
    m_receive_position = (m_receive_position + 1) % kLearnRingSize;
    if (m_received < kLearnRingSize) ++m_received;
    if (m_received > m_typed_count && m_typed_index >= 0) FlushTyped(now);
}

void LearnRecorder::Sent(uint16_t value, uint32_t now) {
    if (m_typed_index < 0) FlushPrompt(now);
    uint8_t recorded;
    if (value & kKeyCodeBit) {
        const char key = MapKey(value);
        if (key == kIgnored) return;
        if (key == kBreak) {
            FlushTyped(now);
            LearnBlock block = NewBlock();
            Post(LearnEvent::Break, block, now);
            return;
        }
        recorded = static_cast<uint8_t>(key);
    } else {
        recorded = static_cast<uint8_t>(value);
    }
    m_typed_tick = now;
    m_typed[static_cast<size_t>(++m_typed_index)] = recorded;
    if (static_cast<size_t>(m_typed_index) + 1 >= kLearnTypedSize || recorded == kCr)
        FlushTyped(now);
    else
        ++m_typed_count;
}

bool LearnRecorder::UserResponse(std::string_view first, std::string_view second, uint32_t now) {
    FlushPrompt(now);
    // Both strings with their terminators must fit the 260 bytes; the second gives way first.
    const size_t first_length = std::min(first.size(), kResponseRoom - 2);
    const size_t second_length = std::min(second.size(), kResponseRoom - 2 - first_length);
    LearnBlock block = NewBlock();
    std::memcpy(block.data() + kLearnEventDataAt, first.data(), first_length);
    std::memcpy(block.data() + kLearnEventDataAt + first_length + 1, second.data(), second_length);
    return Post(LearnEvent::UserResponse, block, now);
}

bool LearnRecorder::RunTimeValue(uint32_t value, uint32_t now) {
    FlushPrompt(now);
    LearnBlock block = NewBlock();
    WriteLe32(block.data() + kLearnEventDataAt, value);
    return Post(LearnEvent::Value, block, now);
}

}  // namespace lk
