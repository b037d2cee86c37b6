// The data blocks the terminal program sends back to a script, from arbitrary bytes: the value
// lands in the reply within the bytes asked for, the texts read from it never run past it, and a
// text reply is copied whole with its zero into a buffer that holds it, or not at all.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "command_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first two bytes say how many bytes of value the request waits for; the rest is the block.
    const std::size_t expected = static_cast<std::size_t>(data[0] | data[1] << 8) % 600;
    const std::span<const std::uint8_t> block(data + 2, size - 2);
    lkauto::Reply reply;
    reply.fill(0xAA);
    const std::uint16_t flags = lkauto::ReadDataBlock(block, expected, &reply);
    if (flags != lkauto::ReadDataBlock(block, expected, nullptr)) std::abort();
    if (block.size() >= 2 && flags != (block[0] | block[1] << 8)) std::abort();
    const std::size_t value = block.size() > 4 ? block.size() - 4 : 0;
    const std::size_t copied = std::min({value, expected, reply.size() - 1});
    if (std::memcmp(reply.data(), block.data() + 4, copied) != 0) std::abort();
    for (std::size_t i = copied; i < reply.size(); ++i)
        if (reply[i] != 0) std::abort();

    for (const std::size_t offset :
         {std::size_t{0}, std::size_t{2}, static_cast<std::size_t>(data[0]) + 100}) {
        const std::string text = lkauto::ReplyText(reply, offset);
        if (offset >= reply.size()) {
            if (!text.empty()) std::abort();
            continue;
        }
        // The reply's last byte is always zero, so every text ends inside it.
        if (offset + text.size() >= reply.size() || text.find('\0') != std::string::npos) std::abort();
        if (std::memcmp(text.data(), reply.data() + offset, text.size()) != 0) std::abort();
    }

    // Into a buffer of exactly the caller's size, so that a byte written past it is seen.
    const std::string text = lkauto::ReplyText(reply);
    const std::size_t room = data[1] % 2 ? text.size() + 1 - data[0] % 2 : data[0];
    const auto buffer = std::make_unique<char[]>(room ? room : 1);
    std::memset(buffer.get(), 'x', room ? room : 1);
    const int result = lkauto::CopyTextReply(reply, room ? buffer.get() : nullptr, room);
    if (room > text.size()) {
        if (result != lkauto::kOk || std::strcmp(buffer.get(), text.c_str()) != 0) std::abort();
    } else {
        if (result != lkauto::kTooSmall || (room && buffer[0] != '\0')) std::abort();
    }
    return 0;
}
