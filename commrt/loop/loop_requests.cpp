// Checks the data-loop request blocks that reach the port server.
#include "loop_requests.h"

#include <cstring>

#include "byte_order.h"

namespace lk {

void StoreOptions(const LoopOptions& options, uint8_t out[kOptionBlockSize]) {
    for (size_t i = 0; i < kLoopOptionCount; ++i)
        WriteLe32(out + i * kOptionSize, static_cast<uint32_t>(options.value[i]));
    WriteLe32(out + kReceiveSwitchPosition, static_cast<uint32_t>(options.receive_translation));
    WriteLe32(out + kSendSwitchPosition, static_cast<uint32_t>(options.send_translation));
}

LoopOptions LoadOptions(const uint8_t in[kOptionBlockSize]) {
    LoopOptions options{};
    for (size_t i = 0; i < kLoopOptionCount; ++i)
        options.value[i] = static_cast<int32_t>(ReadLe32(in + i * kOptionSize));
    options.receive_translation = static_cast<int32_t>(ReadLe32(in + kReceiveSwitchPosition));
    options.send_translation = static_cast<int32_t>(ReadLe32(in + kSendSwitchPosition));
    return options;
}

std::optional<LoopMember> FindLoopMember(int32_t position, int32_t length) {
    if (position == kOptionBlockPosition && length == kOptionBlockSize) return LoopMember::OptionBlock;
    if (length != kOptionSize) return std::nullopt;
    if (position == kReceiveSwitchPosition) return LoopMember::ReceiveSwitch;
    if (position == kSendSwitchPosition) return LoopMember::SendSwitch;
    if (position == kOutputCountPosition) return LoopMember::OutputCount;
    if (position >= 0 && position < OptionPosition(LoopOption::TabSizeIn) + kOptionSize &&
        position % kOptionSize == 0)
        return LoopMember::Option;
    return std::nullopt;
}

std::optional<LoopRequest> CheckLoopRequest(const uint8_t* block, size_t size, uint32_t own_token) {
    if (!block || size < kLoopRequestSize) return std::nullopt;
    if (ReadLe32(block + kLoopRequestClassAt) != kLoopRequestClass) return std::nullopt;
    LoopRequest r;
    const uint32_t op = ReadLe32(block + kLoopRequestOpAt);
    r.handle = ReadLe32(block + kLoopRequestHandleAt);
    r.on = static_cast<int16_t>(ReadLe16(block + kLoopRequestOnAt));
    r.flags = ReadLe16(block + kLoopRequestFlagsAt);
    r.send_flags = ReadLe16(block + kLoopRequestSendFlagsAt);
    r.position = static_cast<int32_t>(ReadLe32(block + kLoopRequestPositionAt));
    r.length = static_cast<int32_t>(ReadLe32(block + kLoopRequestLengthAt));
    r.block = ReadLe32(block + kLoopRequestBlockAt);
    r.window = ReadLe32(block + kLoopRequestWindowAt);
    const auto* payload = block + kLoopRequestPayloadAt;
    const auto terminated = [&](size_t limit) { return std::memchr(payload, 0, limit) != nullptr; };

    if (op > static_cast<uint32_t>(LoopRequestOp::ResumeTranslation)) {
        r.op = LoopRequestOp::Unknown;
        return own_token && r.handle == own_token ? std::optional(r) : std::nullopt;
    }
    r.op = static_cast<LoopRequestOp>(op);
    // Op 0 names the client; every other one must name this session's own server copy.
    if (r.op != LoopRequestOp::Sync && (!own_token || r.handle != own_token)) return std::nullopt;

    switch (r.op) {
        case LoopRequestOp::Sync:
            if (r.length != kOptionBlockSize) return std::nullopt;
            break;
        case LoopRequestOp::GetData:
        case LoopRequestOp::PutData: {
            const auto member = FindLoopMember(r.position, r.length);
            if (!member) return std::nullopt;
            if (r.op == LoopRequestOp::PutData && *member == LoopMember::OutputCount) return std::nullopt;
            break;
        }
        case LoopRequestOp::GetString:
            if (r.position != kFileNamePosition || r.length < 0 ||
                r.length > static_cast<int32_t>(kLoopRequestPayload))
                return std::nullopt;
            break;
        case LoopRequestOp::PutString:
            if (r.position != kFileNamePosition || r.length < 0 ||
                r.length > static_cast<int32_t>(kFileNameField))
                return std::nullopt;
            if (r.length > 0 && !terminated(static_cast<size_t>(r.length))) return std::nullopt;
            break;
        case LoopRequestOp::Send: {
            if (r.length < 0) return std::nullopt;
            const uint64_t bytes = uint64_t(uint32_t(r.length)) * ((r.send_flags & kLoopSendWide) ? 2 : 1);
            if (r.send_flags & kLoopSendInBlock) {
                // The block's own size is checked when it is taken over.
                if (!r.block || bytes > 0x7FFFFFFF) return std::nullopt;
            } else if (bytes > kLoopRequestPayload) {
                return std::nullopt;
            }
            r.send_bytes = static_cast<size_t>(bytes);
            break;
        }
        case LoopRequestOp::SendTextFile:
            if (!terminated(kLoopRequestPayload)) return std::nullopt;
            break;
        default: break;
    }
    return r;
}

}  // namespace lk
