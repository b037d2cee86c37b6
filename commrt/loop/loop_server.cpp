// The data loop across two processes: the client side that forwards to its server copy, and the
// dispatcher that serves the client's requests on the server copy.
#include <windows.h>

#include <cstring>
#include <string>

#include "byte_order.h"
#include "lk_shared_block.h"
#include "loop_record.h"
#include "loop_requests.h"

namespace lk {

namespace {

void ReadMember(const CLOOP_HANDLE* h, LoopMember member, int32_t position, uint8_t* out) {
    switch (member) {
        case LoopMember::OptionBlock: StoreOptions(h->options, out); break;
        case LoopMember::Option:
            WriteLe32(out, static_cast<uint32_t>(h->options.value[position / kOptionSize]));
            break;
        case LoopMember::ReceiveSwitch:
            WriteLe32(out, static_cast<uint32_t>(h->options.receive_translation));
            break;
        case LoopMember::SendSwitch:
            WriteLe32(out, static_cast<uint32_t>(h->options.send_translation));
            break;
        case LoopMember::OutputCount: WriteLe32(out, h->queued); break;
    }
}

// Stores a member's value as it arrived; the server copy applies options through their setters.
void WriteMember(CLOOP_HANDLE* h, LoopMember member, int32_t position, const uint8_t* in, bool apply) {
    const auto option = [&](size_t index, int32_t value) {
        if (apply && static_cast<LoopOption>(index) == LoopOption::LineWait)
            CLoopSetLineWait(h, value);
        else
            h->options.value[index] = value;
    };
    switch (member) {
        case LoopMember::OptionBlock: {
            const LoopOptions options = LoadOptions(in);
            for (size_t i = 0; i < kLoopOptionCount; ++i) option(i, options.value[i]);
            h->options.receive_translation = options.receive_translation;
            h->options.send_translation = options.send_translation;
            break;
        }
        case LoopMember::Option:
            option(static_cast<size_t>(position / kOptionSize), static_cast<int32_t>(ReadLe32(in)));
            break;
        case LoopMember::ReceiveSwitch:
            h->options.receive_translation = static_cast<int32_t>(ReadLe32(in));
            break;
        case LoopMember::SendSwitch: h->options.send_translation = static_cast<int32_t>(ReadLe32(in)); break;
        case LoopMember::OutputCount: h->queued = ReadLe32(in); break;
    }
}

uint8_t* NewRequest(CLOOP_HANDLE* h, uint32_t op) {
    auto* block = static_cast<uint8_t*>(serverGetRequestBlock(h->link));
    if (!block) return nullptr;
    std::memset(block, 0, kLoopRequestSize);
    WriteLe32(block + kLoopRequestClassAt, kLoopRequestClass);
    WriteLe32(block + kLoopRequestOpAt, op);
    WriteLe32(block + kLoopRequestHandleAt, h->peer);
    return block;
}

uint16_t Call(CLOOP_HANDLE* h, uint8_t* block) {
    return serverRPC(h->link, block, kLoopRequestSize, 0);
}

void Release(CLOOP_HANDLE* h, uint8_t* block) {
    serverReleaseRequestBlock(h->link, block);
}

std::optional<std::string> TerminatedName(const uint8_t* bytes, size_t length) {
    const size_t n = strnlen(reinterpret_cast<const char*>(bytes), length);
    if (n == 0) return std::nullopt;
    try {
        return std::string(reinterpret_cast<const char*>(bytes), n < kFileNameField ? n : kFileNameField - 1);
    } catch (...) {
        return std::nullopt;  // no memory: no name
    }
}

}  // namespace

uint16_t ForwardControl(CLOOP_HANDLE* h, uint32_t op, int32_t on, uint32_t flags) {
    uint8_t* block = NewRequest(h, op);
    if (!block) return CLOOP_RESULT_REFUSED;
    WriteLe16(block + kLoopRequestOnAt, static_cast<uint16_t>(on));
    WriteLe16(block + kLoopRequestFlagsAt, static_cast<uint16_t>(flags));
    const uint16_t r = Call(h, block);
    Release(h, block);
    return r;
}

uint16_t ForwardSimple(CLOOP_HANDLE* h, uint32_t op) {
    uint8_t* block = NewRequest(h, op);
    if (!block) return CLOOP_RESULT_REFUSED;
    const uint16_t r = Call(h, block);
    Release(h, block);
    return r;
}

uint16_t GetServerString(CLOOP_HANDLE* h) {
    uint8_t* block = NewRequest(h, CLOOP_OP_GET_STRING);
    if (!block) return CLOOP_RESULT_REFUSED;
    WriteLe32(block + kLoopRequestPositionAt, kFileNamePosition);
    const uint16_t r = Call(h, block);
    if (r == 0) {
        const uint32_t length = ReadLe32(block + kLoopRequestLengthAt);
        h->file_name.reset();
        if (length > 0 && length <= kLoopRequestPayload)
            h->file_name = TerminatedName(block + kLoopRequestPayloadAt, length);
    }
    Release(h, block);
    return r;
}

uint16_t PutServerString(CLOOP_HANDLE* h) {
    uint8_t* block = NewRequest(h, CLOOP_OP_PUT_STRING);
    if (!block) return CLOOP_RESULT_REFUSED;
    WriteLe32(block + kLoopRequestPositionAt, kFileNamePosition);
    if (h->file_name) {
        const size_t length = h->file_name->size() + 1;
        std::memcpy(block + kLoopRequestPayloadAt, h->file_name->c_str(), length);
        WriteLe32(block + kLoopRequestLengthAt, static_cast<uint32_t>(length));
    }
    const uint16_t r = Call(h, block);
    Release(h, block);
    return r;
}

uint16_t ForwardSend(CLOOP_HANDLE* h, const void* data, uint32_t count, uint32_t flags) {
    if (!IsLinkedClient(h) || !data) return 0;
    const bool wide = flags & CLOOP_SEND_WIDE;
    const uint64_t bytes64 = uint64_t{count} * (wide ? 2 : 1);
    if (bytes64 > 0x7FFFFFFF) return 0;
    const size_t bytes = static_cast<size_t>(bytes64);
    HGLOBAL global =
        (flags & CLOOP_SEND_TAKE_GLOBAL) ? reinterpret_cast<HGLOBAL>(const_cast<void*>(data)) : nullptr;
    const uint8_t* source = static_cast<const uint8_t*>(global ? GlobalLock(global) : data);
    if (!source) return 0;

    uint16_t r = 0;
    uint8_t* block = NewRequest(h, CLOOP_OP_SEND);
    if (block) {
        uint16_t send_flags = wide ? kLoopSendWide : 0;
        bool ready = true;
        if (bytes > kLoopRequestPayload) {
            // Memory does not cross processes: larger data travel in a block of their own.
            SharedBlock shared = SharedBlock::Create(static_cast<uint32_t>(bytes));
            const uint32_t token =
                shared ? (std::memcpy(shared.Data(), source, bytes), shared.GiveTo(h->link->server_window))
                       : 0;
            ready = token != 0;
            WriteLe32(block + kLoopRequestBlockAt, token);
            send_flags |= kLoopSendInBlock;
        } else {
            std::memcpy(block + kLoopRequestPayloadAt, source, bytes);
        }
        WriteLe16(block + kLoopRequestSendFlagsAt, send_flags);
        WriteLe32(block + kLoopRequestLengthAt, count);
        r = ready ? Call(h, block) : 0;
        Release(h, block);
    }
    if (global) GlobalUnlock(global);
    // Blocks the caller handed over are the loop's now, whatever became of the request.
    if (global && (flags & (CLOOP_SEND_TAKE_GLOBAL | CLOOP_SEND_FREE_GLOBAL))) GlobalFree(global);
    if (flags & CLOOP_SEND_TAKE_BLOCK) std::free(const_cast<void*>(data));
    return r;
}

uint16_t ForwardTextFile(CLOOP_HANDLE* h, const char* name) {
    if (!IsLinkedClient(h)) return 0;
    const size_t length = strnlen(name, kLoopRequestPayload);
    if (length >= kLoopRequestPayload) return 0;
    uint8_t* block = NewRequest(h, CLOOP_OP_SEND_TEXT_FILE);
    if (!block) return CLOOP_RESULT_REFUSED;
    std::memcpy(block + kLoopRequestPayloadAt, name, length + 1);
    const uint16_t r = Call(h, block);
    Release(h, block);
    return r;
}

uint16_t ForwardTextDisplay(CLOOP_HANDLE* h, HWND window) {
    if (!IsLinkedClient(h)) return 0;
    uint8_t* block = NewRequest(h, CLOOP_OP_TEXT_DISPLAY);
    if (!block) return CLOOP_RESULT_REFUSED;
    WriteLe32(block + kLoopRequestWindowAt, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window)));
    const uint16_t r = Call(h, block);
    Release(h, block);
    return r;
}

}  // namespace lk

using namespace lk;

namespace {

uint16_t Transfer(CLOOP_HANDLE* h, int32_t position, int32_t length, bool put) {
    if (!IsLinkedClient(h)) return CLOOP_RESULT_REFUSED;
    const auto member = FindLoopMember(position, length);
    if (!member) return CLOOP_RESULT_REFUSED;
    uint8_t* block = NewRequest(h, put ? CLOOP_OP_PUT_DATA : CLOOP_OP_GET_DATA);
    if (!block) return CLOOP_RESULT_REFUSED;
    WriteLe32(block + kLoopRequestPositionAt, static_cast<uint32_t>(position));
    WriteLe32(block + kLoopRequestLengthAt, static_cast<uint32_t>(length));
    if (put) ReadMember(h, *member, position, block + kLoopRequestPayloadAt);
    const uint16_t r = Call(h, block);
    if (r == 0 && !put) WriteMember(h, *member, position, block + kLoopRequestPayloadAt, false);
    Release(h, block);
    return r;
}

CLOOP_HANDLE* ServerCopy(SESSION_RECORD* session) {
    auto* h = session ? static_cast<CLOOP_HANDLE*>(session->cloop_handle) : nullptr;
    return h && h->signature == kLoopSignature ? h : nullptr;
}

uint16_t Serve(SESSION_RECORD* session, CLOOP_HANDLE* h, const LoopRequest& r, uint8_t* block) {
    uint8_t* payload = block + kLoopRequestPayloadAt;
    switch (r.op) {
        case LoopRequestOp::Sync:
            // Only the options and the switches cross; everything else is the server's own.
            h->options = LoadOptions(payload);
            h->saved_options = h->options;
            h->session = session;
            h->terminal = static_cast<LOOP_TERMINAL*>(session->terminal);
            h->com = session->com_handle;
            h->link = session->server_link;
            h->control = 0;
            h->receive_holds = 0;
            h->send_holds = CLOOP_SND_OUTPUT;
            h->file_name.reset();
            h->saved_file_name.reset();
            h->local = true;
            h->peer = r.handle;
            WriteLe32(block + kLoopRequestHandleAt, h->token);
            return 0;
        case LoopRequestOp::RcvControl: CLoopRcvControl(h, r.on, r.flags); return 0;
        case LoopRequestOp::SndControl: CLoopSndControl(h, r.on, r.flags); return 0;
        case LoopRequestOp::Control: CLoopControl(h, r.on, r.flags); return 0;
        case LoopRequestOp::GetData:
            ReadMember(h, *FindLoopMember(r.position, r.length), r.position, payload);
            return 0;
        case LoopRequestOp::PutData:
            WriteMember(h, *FindLoopMember(r.position, r.length), r.position, payload, true);
            return 0;
        case LoopRequestOp::GetString:
            if (h->file_name) {
                const size_t length = h->file_name->size() + 1;
                WriteLe32(block + kLoopRequestLengthAt, static_cast<uint32_t>(length));
                if (length <= kLoopRequestPayload) std::memcpy(payload, h->file_name->c_str(), length);
            } else {
                WriteLe32(block + kLoopRequestLengthAt, 0);
            }
            return 0;
        case LoopRequestOp::PutString:
            h->file_name.reset();
            if (r.length > 0) h->file_name = TerminatedName(payload, static_cast<size_t>(r.length));
            return 0;
        case LoopRequestOp::Send: {
            const uint16_t wide = r.send_flags & kLoopSendWide;
            if (!(r.send_flags & kLoopSendInBlock))
                return static_cast<uint16_t>(CLoopSend(h, payload, static_cast<uint32_t>(r.length), wide));
            SharedBlock data = SharedBlock::Adopt(r.block);
            if (!data || data.Size() < r.send_bytes) return 0;
            return static_cast<uint16_t>(CLoopSend(h, data.Data(), static_cast<uint32_t>(r.length), wide));
        }
        case LoopRequestOp::SendTextFile:
            return static_cast<uint16_t>(CLoopSendTextFile(h, reinterpret_cast<const char*>(payload)));
        case LoopRequestOp::ClearOutput: CLoopClearOutput(h); return 0;
        case LoopRequestOp::TextDisplay:
            return static_cast<uint16_t>(
                CLoopTextDisplay(h, reinterpret_cast<HWND>(static_cast<uintptr_t>(r.window))));
        case LoopRequestOp::LoadTables: return static_cast<uint16_t>(CLoopLoadTransTables(h));
        case LoopRequestOp::PauseTranslation: CLoopPauseTranslation(h); return 0;
        case LoopRequestOp::ResumeTranslation: CLoopResumeTranslation(h); return 0;
        case LoopRequestOp::Unknown: return 0;
    }
    return 0;
}

}  // namespace

extern "C" {

uint16_t LKAPI CLoopGetData(CLOOP_HANDLE* h, int32_t position, int32_t length) {
    return Transfer(h, position, length, false);
}

uint16_t LKAPI CLoopPutData(CLOOP_HANDLE* h, int32_t position, int32_t length) {
    return Transfer(h, position, length, true);
}

int LKAPI CLoopSyncWudge(CLOOP_HANDLE* h) {
    if (!h || !h->session || h->local) return 0;
    h->link = h->session->server_link;
    uint8_t* block = h->link ? static_cast<uint8_t*>(serverGetRequestBlock(h->link)) : nullptr;
    uint16_t r = CLOOP_RESULT_REFUSED;
    if (block) {
        std::memset(block, 0, kLoopRequestSize);
        WriteLe32(block + kLoopRequestClassAt, kLoopRequestClass);
        WriteLe32(block + kLoopRequestOpAt, CLOOP_OP_SYNC);
        WriteLe32(block + kLoopRequestHandleAt, h->token);
        WriteLe32(block + kLoopRequestLengthAt, kOptionBlockSize);
        StoreOptions(h->options, block + kLoopRequestPayloadAt);
        r = Call(h, block);
        if (r == 0) h->peer = ReadLe32(block + kLoopRequestHandleAt);
        Release(h, block);
    }
    if (r != 0) {
        h->link = nullptr;
        h->peer = 0;
        return 0;
    }
    PutServerString(h);
    ForwardSimple(h, CLOOP_OP_LOAD_TABLES);
    return 1;
}

uint16_t LKAPI CLoopCallFunc(SESSION_RECORD* session, void* request) {
    try {
        CLOOP_HANDLE* h = ServerCopy(session);
        if (!h || !request) return CLOOP_RESULT_REFUSED;
        auto* block = static_cast<uint8_t*>(request);
        const auto checked = CheckLoopRequest(block, kLoopRequestSize, h->token);
        if (!checked) return CLOOP_RESULT_REFUSED;
        return Serve(session, h, *checked, block);
    } catch (...) {
        return CLOOP_RESULT_REFUSED;
    }
}

}  // extern "C"
