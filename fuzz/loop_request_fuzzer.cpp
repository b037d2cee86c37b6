// Data-loop request blocks of any content: what passes the checks names only this server copy,
// a listed member, and data that lie within the block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "loop_requests.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr uint32_t kToken = 0x0BADF00D;
    std::vector<uint8_t> block(data, data + size);
    // Most inputs should name the copy, so that the checks behind that one are reached; bytes 18
    // and 19 of a block are not used.
    if (block.size() >= 20 && (block[18] & 1)) std::memcpy(block.data() + 8, &kToken, 4);
    const auto r = lk::CheckLoopRequest(block.data(), block.size(), kToken);
    if (!r) return 0;
    if (block.size() < lk::kLoopRequestSize) std::abort();
    if (r->op != lk::LoopRequestOp::Sync && r->handle != kToken) std::abort();
    const uint8_t* payload = block.data() + lk::kLoopRequestPayloadAt;
    switch (r->op) {
        case lk::LoopRequestOp::GetData:
        case lk::LoopRequestOp::PutData:
            if (!lk::FindLoopMember(r->position, r->length)) std::abort();
            if (r->position < 0 || r->position + r->length > lk::kOptionBlockSize + lk::kOutputCountSize)
                std::abort();
            break;
        case lk::LoopRequestOp::PutString:
            if (r->length < 0 || r->length > static_cast<int32_t>(lk::kFileNameField)) std::abort();
            if (r->length > 0 && !std::memchr(payload, 0, static_cast<size_t>(r->length))) std::abort();
            break;
        case lk::LoopRequestOp::SendTextFile:
            if (!std::memchr(payload, 0, lk::kLoopRequestPayload)) std::abort();
            break;
        case lk::LoopRequestOp::Send:
            if (!(r->send_flags & lk::kLoopSendInBlock) && r->send_bytes > lk::kLoopRequestPayload)
                std::abort();
            break;
        default: break;
    }
    return 0;
}
