// Data-loop requests (class 4) as the port server receives them: the block layout and the checks
// a block passes before anything is done with it. Windows-free, so that it can be fuzzed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "loop_options.h"

namespace lk {

// Offsets in the 436-byte block.
constexpr size_t kLoopRequestClassAt = 0;
constexpr size_t kLoopRequestOpAt = 4;
constexpr size_t kLoopRequestHandleAt = 8;
constexpr size_t kLoopRequestOnAt = 12;
constexpr size_t kLoopRequestFlagsAt = 14;
constexpr size_t kLoopRequestSendFlagsAt = 16;
constexpr size_t kLoopRequestPositionAt = 20;
constexpr size_t kLoopRequestLengthAt = 24;
constexpr size_t kLoopRequestBlockAt = 28;
constexpr size_t kLoopRequestWindowAt = 32;
constexpr size_t kLoopRequestPayloadAt = 36;
constexpr size_t kLoopRequestPayload = 400;
constexpr size_t kLoopRequestSize = 436;
constexpr uint32_t kLoopRequestClass = 4;

constexpr uint16_t kLoopSendWide = 0x0001;
constexpr uint16_t kLoopSendInBlock = 0x0200;

enum class LoopRequestOp : uint32_t {
    Sync = 0,
    RcvControl = 1,
    SndControl = 2,
    Control = 3,
    GetData = 4,
    PutData = 5,
    GetString = 6,
    PutString = 7,
    Send = 8,
    SendTextFile = 9,
    ClearOutput = 10,
    TextDisplay = 11,
    LoadTables = 12,
    PauseTranslation = 13,
    ResumeTranslation = 14,
    Unknown = 0xFFFFFFFF,  // outside the table: nothing is done, and the answer is 0
};

// A request that passed the checks; every offset and length in it lies within the block.
struct LoopRequest {
    LoopRequestOp op = LoopRequestOp::Unknown;
    uint32_t handle = 0;  // op 0: the client's token; else the server copy's
    int16_t on = 0;
    uint16_t flags = 0;
    uint16_t send_flags = 0;
    int32_t position = 0;
    int32_t length = 0;     // ops 0, 4-7: bytes; op 8: characters
    uint32_t block = 0;     // op 8 with kLoopSendInBlock: the token of the shared block
    uint32_t window = 0;    // op 11
    size_t send_bytes = 0;  // op 8: bytes of data the characters take
};

// Checks one block of size bytes that names, except in op 0, the server copy own_token. Refused
// (nullopt): a short block, another class, a foreign handle, a member that is not listed at its
// size (the output count is read-only), a length beyond the payload, an unterminated or overlong
// text, send data that do not fit where they are said to lie.
std::optional<LoopRequest> CheckLoopRequest(const uint8_t* block, size_t size, uint32_t own_token);

// The member at (position, length) that ops 4 and 5 may carry.
enum class LoopMember { Option, OptionBlock, ReceiveSwitch, SendSwitch, OutputCount };
std::optional<LoopMember> FindLoopMember(int32_t position, int32_t length);

}  // namespace lk
