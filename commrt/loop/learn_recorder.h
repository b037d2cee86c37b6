// Learn recording: condenses the characters a session receives and sends into learn events (the
// prompts the remote side showed, typed text, pauses, user responses and values). Windows-free:
// the clock comes in as ticks, and each event leaves as a finished 270-byte block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lk {

constexpr size_t kLearnEventSize = 270;
constexpr size_t kLearnEventTypeAt = 6;
constexpr size_t kLearnEventDataAt = 10;
constexpr uint16_t kLearnEventRelease = 0x2000;
constexpr size_t kLearnTextMax = 64;
constexpr size_t kLearnRingSize = 128;
constexpr size_t kLearnTypedSize = 128;
constexpr size_t kLearnPromptChars = 8;
constexpr uint32_t kLearnSignature = 0x336E726C;  // "lrn3"
constexpr uint32_t kLearnFreedSignature = 0x63828269;

enum class LearnEvent : uint32_t {
    Started = 1,
    Ended = 2,
    Prompt = 3,
    Typed = 4,
    Wait = 5,
    UserResponse = 6,
    Value = 7,
    Break = 8,
};

using LearnBlock = std::array<uint8_t, kLearnEventSize>;

// Receives each finished event; false when it could not be delivered.
class LearnSink {
public:
    virtual ~LearnSink() = default;
    virtual bool Post(const LearnBlock& block) = 0;
};

class LearnRecorder {
public:
    LearnRecorder(LearnSink& sink, uint32_t now);

    bool Start(uint32_t now);  // event 1
    bool End(bool aborted);    // event 2
    // The hooks of the data loop; the caller feeds them only while the connection is up.
    void Received(uint8_t character, uint32_t now);
    void Sent(uint16_t value, uint32_t now);
    // Strings holds the two zero-terminated strings of a user response, as the caller gave them.
    bool UserResponse(std::string_view first, std::string_view second, uint32_t now);
    bool RunTimeValue(uint32_t value, uint32_t now);

    uint32_t signature() const { return m_signature; }
    void MarkFreed() { m_signature = kLearnFreedSignature; }

private:
    bool Post(LearnEvent type, LearnBlock& block, uint32_t now);
    void FlushPrompt(uint32_t now);
    void FlushTyped(uint32_t now);

    LearnSink& m_sink;
    uint32_t m_signature = kLearnSignature;
    uint32_t m_timed_tick = 0;  // 0: no timed event since the last prompt, response or value
    uint32_t m_typed_count = 0;
    uint32_t m_received_tick = 0;
    size_t m_receive_position = 0;
    size_t m_received = 0;  // characters in the ring since the last prompt, at most its size
    std::array<uint8_t, kLearnRingSize> m_ring{};
    uint32_t m_typed_tick;
    int m_typed_index = -1;
    std::array<uint8_t, kLearnTypedSize> m_typed{};
};

}  // namespace lk
