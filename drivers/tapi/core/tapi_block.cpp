/*
 * Reads little-endian fields and the variable parts they name from a byte block. Word and Part
 * both go through Range, so a field or part that reaches outside comes back as 0 or empty instead
 * of being read.
 */
#include "tapi_block.h"

#include <algorithm>

namespace lk::tapi {

std::span<const uint8_t> TapiBlock::Range(uint64_t offset, uint64_t size) const {
    // Compares size with the bytes left after offset, because a sum of the two could wrap. In a
    // 10-byte block, offset 8 with size 4 fails, as only 2 bytes remain.
    if (offset > m_bytes.size() || size > m_bytes.size() - offset) return {};
    return std::span<const uint8_t>(m_bytes).subspan(static_cast<size_t>(offset), static_cast<size_t>(size));
}

uint32_t TapiBlock::Word(size_t offset) const {
    const std::span<const uint8_t> field = Range(offset, 4);
    if (field.empty()) return 0;
    return uint32_t{field[0]} | uint32_t{field[1]} << 8 | uint32_t{field[2]} << 16 | uint32_t{field[3]} << 24;
}

std::span<const uint8_t> TapiBlock::Part(size_t size_field, size_t offset_field) const {
    return Range(Word(offset_field), Word(size_field));
}

std::string TapiBlock::Text(size_t size_field, size_t offset_field) const {
    const std::span<const uint8_t> part = Part(size_field, offset_field);
    const auto end = std::find(part.begin(), part.end(), uint8_t{0});
    return std::string(part.begin(), end);
}

std::vector<TapiCountry> ReadCountries(const TapiBlock& list, const CountryListLayout& layout) {
    std::vector<TapiCountry> countries;
    const uint64_t count = std::min(list.Word(layout.count_field), kMostCountries);
    const uint64_t at = list.Word(layout.list_offset_field);
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t entry = at + i * layout.entry_size;
        if (entry + layout.entry_size > list.Bytes().size()) break;
        const auto field = [&](size_t offset) { return static_cast<size_t>(entry) + offset; };
        // Name offsets count from the start of the block, not of the entry; a name reaching
        // outside becomes empty and its entry is kept.
        countries.push_back({list.Text(field(layout.name_size_field), field(layout.name_offset_field)),
                             list.Word(field(layout.id_field)), list.Word(field(layout.code_field))});
    }
    return countries;
}

}  // namespace lk::tapi
