// The cache index is a file that other processes and crashes may have left damaged. A walk
// either rejects it or gives records that lie inside the view; the edits keep it walkable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cache_index.h"
#include "url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> view(data, data + size);
    const auto records = cache_index::Walk(view);
    if (!records) return 0;
    for (const auto& r : *records) {
        if (r.offset + r.length > view.size()) std::abort();
    }
    if (records->empty()) return 0;
    const auto& oldest = *cache_index::FindOldest(*records);
    cache_index::Find(*records, CUrl(records->back().url.c_str()));
    cache_index::SetLastUsed(view, records->front(), 1);
    cache_index::RemoveRecord(view, oldest);
    const auto after = cache_index::Walk(view);
    if (!after || after->size() + 1 != records->size()) std::abort();
    return 0;
}
