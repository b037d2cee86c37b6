// Connection request blocks as another process could send them: whatever passes the checks must
// reach the connection's functions only with texts that end inside the block and with fields,
// settings and replies that lie inside it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lk_cnct_requests.h"

namespace {

using namespace lk;

const std::uint8_t* g_begin = nullptr;
const std::uint8_t* g_end = nullptr;

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckInside(const void* data, std::size_t length) {
    const auto* at = static_cast<const std::uint8_t*>(data);
    Check(at >= g_begin && length <= static_cast<std::size_t>(g_end - at));
}

void CheckText(const char* text) {
    Check(text != nullptr);
    const auto* at = reinterpret_cast<const std::uint8_t*>(text);
    CheckInside(at, 1);
    Check(std::memchr(at, 0, static_cast<std::size_t>(g_end - at)) != nullptr);
}

constexpr CnctField kFields[] = {{0, 2}, {2, 4}, {6, 80}, {86, 300}};

const CnctServerOps kOps = {
    kFields,
    std::size(kFields),
    [](void*, std::uint16_t, std::uint16_t length, void* out) {
        CheckInside(out, length);
        std::memset(out, 0x5A, length);
    },
    [](void*, std::uint16_t, std::uint16_t length, const void* data) { CheckInside(data, length); },
    [](void*, void* out, std::size_t capacity) -> std::uint16_t {
        CheckInside(out, capacity);
        std::memset(out, 0, capacity);
        return 0;
    },
    [](void*, const void* settings, std::size_t length) -> std::uint16_t {
        CheckInside(settings, length);
        return 0;
    },
    [](void*, const char* module, const char* device) {
        CheckText(module);
        CheckText(device);
        return true;
    },
    [](void*, const char* name, std::uint32_t, const char* destination) -> std::uint16_t {
        CheckText(name);
        CheckText(destination);
        return 0;
    },
    [](void*, std::uint16_t* status) {
        *status = 3;
        return true;
    },
    [](void*, std::uint16_t) { return true; },
    [](void*) { return true; },
    [](void*, std::uint32_t) { return true; },
    [](void*) {},
    [](void*) {},
    [](void*) {},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A block of exactly the size sent, so that a read past it is caught.
    std::vector<std::uint8_t> block(data, data + size);
    g_begin = block.data();
    g_end = block.data() + block.size();
    int connection = 0;
    (void)ServeConnectionRequest(&kOps, &connection, block.data(), block.size());
    return 0;
}
