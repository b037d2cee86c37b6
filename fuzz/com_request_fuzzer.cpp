// Comm-port request blocks as another process could send them: the checks must hold for any
// bytes, and whatever passes them must reach the handle's functions only with texts that end
// within the payload and lengths within it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lk_com_requests.h"

namespace {

using namespace lk;

constexpr uint32_t kOwn = 7;

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckText(const char* text) {
    Check(text != nullptr);
    Check(std::strlen(text) < kComRequestPayloadSize);
}

int32_t g_members[2];

const ComServerOps kOps = {
    [](void*, uint32_t) -> uint32_t { return kOwn; },
    [](void*, uint32_t position, int32_t* value) {
        Check(position == kComMemberActive || position == kComMemberErrorReported);
        *value = g_members[position == kComMemberActive];
        return true;
    },
    [](void*, uint32_t position, int32_t value) {
        Check(position == kComMemberActive || position == kComMemberErrorReported);
        g_members[position == kComMemberActive] = value;
        return true;
    },
    [](void*, uint32_t, uint32_t length, const void* data) -> uint16_t {
        Check(length <= kComRequestPayloadSize);
        volatile uint8_t sink = 0;
        for (uint32_t i = 0; i < length; ++i) sink = sink ^ static_cast<const uint8_t*>(data)[i];
        return 0;
    },
    [](void*, uint32_t* offset, uint32_t* length, void* data) -> uint16_t {
        Check(*length == kComRequestPayloadSize);
        std::memset(data, 0, *length);
        *offset += *length;
        return 18;
    },
    [](void*) {},
    [](void*, const char* path) -> uint16_t {
        CheckText(path);
        Check(!*path || IsLibraryFileName(FileNamePart(path)));
        return 0;
    },
    [](void*) {},
    [](void*, const char* name) -> uint16_t {
        CheckText(name);
        return 0;
    },
    [](void*) -> uint16_t { return 0; },
    [](void*) -> uint16_t { return 0; },
    [](void*) -> uint16_t { return 0; },
    [](void*, const char* command, char* answer, uint16_t size) -> uint16_t {
        CheckText(command);
        Check(size == kComSpecialAnswerSize);
        // Echo the command as the answer: long commands give long answers.
        std::strncpy(answer, command, size);
        return 0;
    },
    [](void*, const char* file) -> uint16_t {
        CheckText(file);
        return 0;
    },
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The block the server maps is at least a request's size; shorter input is zero-padded, and
    // the fuzzer also tries the size it gave.
    std::vector<uint8_t> block(data, data + size);
    int dummy = 0;
    ServeComRequest(&kOps, &dummy, kOwn, block.data(), block.size());
    if (block.size() < kComRequestSize) block.resize(kComRequestSize, 0);
    ServeComRequest(&kOps, &dummy, kOwn, block.data(), block.size());
    return 0;
}
