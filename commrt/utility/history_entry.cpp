#include "history_entry.h"

#include <cstring>

#include "byte_order.h"

namespace lk {

bool ValidHistoryEntry(const uint8_t* blob, uint32_t size) {
    if (!blob || size < 5 || ReadLe16(blob) != size) return false;
    return std::memchr(blob + 4, 0, size - 4) != nullptr;
}

std::vector<uint8_t> MakeHistoryEntry(const std::string& text) {
    const size_t length = text.size() > 0xFFFF - kHistoryOverhead ? 0xFFFF - kHistoryOverhead : text.size();
    std::vector<uint8_t> entry(length + kHistoryOverhead, 0);
    WriteLe16(entry.data(), static_cast<uint16_t>(entry.size()));
    std::memcpy(entry.data() + 4, text.data(), length);
    return entry;
}

}  // namespace lk
