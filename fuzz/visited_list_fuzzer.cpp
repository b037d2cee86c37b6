// The visited-URL list is a file shared by every browser process and may be cut off anywhere.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "visited_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> file(data, size);
    if (!visited_list::HasHeader(file)) return 0;
    const auto contents = visited_list::Walk(file);
    if (contents.end > size) std::abort();
    std::size_t at = visited_list::kHeaderSize;
    for (const auto& r : contents.records) {
        if (r.offset != at) std::abort();
        at += r.Size();
    }
    if (at != contents.end) std::abort();
    if (!contents.records.empty()) visited_list::Find(contents, contents.records.back().url);
    return 0;
}
