// The structures that the telephony service fills in: fixed 32-bit fields first, then variable
// parts that a size field and an offset field name. Everything in them comes from the service or
// from a stored device configuration, so every read is checked against the block's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lk::tapi {

class TapiBlock {
public:
    TapiBlock() = default;
    explicit TapiBlock(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    // The little-endian field at offset; 0 when it does not lie wholly inside.
    uint32_t Word(size_t offset) const;
    // The bytes that a size/offset pair of fields names; empty when they reach outside.
    std::span<const uint8_t> Part(size_t size_field, size_t offset_field) const;
    // The text that a size/offset pair names, cut at its NUL.
    std::string Text(size_t size_field, size_t offset_field) const;
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    bool Empty() const { return m_bytes.empty(); }

private:
    std::span<const uint8_t> Range(uint64_t offset, uint64_t size) const;

    std::vector<uint8_t> m_bytes;
};

// The largest structure the driver lets the service ask for; a greater need is refused.
constexpr uint32_t kLargestBlock = 1u << 20;

// The country list: its header's fields and the layout of each entry.
struct CountryListLayout {
    size_t count_field;
    size_t list_offset_field;
    size_t entry_size;
    size_t id_field;
    size_t code_field;
    size_t name_size_field;
    size_t name_offset_field;
};
inline constexpr CountryListLayout kCountryList{12, 20, 44, 0, 4, 12, 16};
// More entries than any list holds end the reading.
constexpr uint32_t kMostCountries = 1024;

struct TapiCountry {
    std::string name;
    uint32_t id;
    uint32_t code;
};

// The entries of a country list that lie wholly inside the block, in order.
std::vector<TapiCountry> ReadCountries(const TapiBlock& list, const CountryListLayout& layout = kCountryList);

}  // namespace lk::tapi
