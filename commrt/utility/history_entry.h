// The stored form of one history entry: {u16 size, u16 mark, text, NUL, spare byte}.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lk {

constexpr uint16_t kEmptiedMark = 0x5A5A;
constexpr uint16_t kHistoryOverhead = 6;

// True when blob (of size bytes, its own size word included) holds a terminated text.
bool ValidHistoryEntry(const uint8_t* blob, uint32_t size);
std::vector<uint8_t> MakeHistoryEntry(const std::string& text);
inline const char* HistoryText(const uint8_t* blob) {
    return reinterpret_cast<const char*>(blob + 4);
}

}  // namespace lk
