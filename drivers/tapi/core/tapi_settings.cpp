/*
 * Converts TapiSettings to and from its fixed 368-byte block and checks stored device
 * configurations. ToBlock and FromBlock share one table of offsets, so a field changed in one must
 * change in the other. FromBlock takes values as they come; CorrectRanges is a separate step.
 */
#include "tapi_settings.h"

#include <algorithm>
#include <cstring>

#include "command_strings.h"

namespace lk::tapi {
namespace {

// Bytes 334-335 and 346-347 belong to no field, and the last field ends at 366 + 2 = 368, the
// block size.
constexpr size_t kAtNumber = 0, kAtArea = 266, kAtCountry = 300, kAtCountryId = 336, kAtAttempts = 340,
                 kAtCarrierWait = 342, kAtRetryAfter = 344, kAtLineId = 348, kAtConfig = 352,
                 kAtLineIndex = 356, kAtAddress = 360, kAtCallback = 364, kAtRings = 366;

// A VARSTRING: total, needed and used size, string format, string size and offset.
constexpr size_t kVarStringHeader = 24;
constexpr size_t kAtStringSize = 16, kAtStringOffset = 20;

// Copies at most size - 1 characters and writes no NUL: the block must be zeroed beforehand.
void PutText(std::span<uint8_t> block, size_t at, size_t size, const std::string& text) {
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(block.data() + at, text.data(), n);
}
// Looks at no more than size - 1 bytes, so a field without a NUL does not run into the next one.
std::string GetText(std::span<const uint8_t> block, size_t at, size_t size) {
    const char* text = reinterpret_cast<const char*>(block.data() + at);
    return std::string(text, strnlen(text, size - 1));
}
// Writes the low byte first whatever the machine's order; a line index of -1 becomes four 0xFF
// bytes.
template <typename T>
void Put(std::span<uint8_t> block, size_t at, T value) {
    for (size_t i = 0; i < sizeof(T); ++i)
        block[at + i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
}
template <typename T>
T Get(std::span<const uint8_t> block, size_t at) {
    uint64_t value = 0;
    for (size_t i = 0; i < sizeof(T); ++i) value |= uint64_t{block[at + i]} << (8 * i);
    return static_cast<T>(value);
}

}  // namespace

// Starting from zeros ends the texts and fixes the unused bytes, so equal settings give equal
// blocks, which cnctdrvCheckSysFile relies on.
std::array<uint8_t, TapiSettings::kBlockSize> TapiSettings::ToBlock() const {
    std::array<uint8_t, kBlockSize> block{};
    PutText(block, kAtNumber, kNumberSize, number);
    PutText(block, kAtArea, kAreaSize, area_code);
    PutText(block, kAtCountry, kCountrySize, country);
    Put(std::span(block), kAtCountryId, country_id);
    Put(std::span(block), kAtAttempts, attempts);
    Put(std::span(block), kAtCarrierWait, carrier_wait);
    Put(std::span(block), kAtRetryAfter, retry_after);
    Put(std::span(block), kAtLineId, line_id);
    Put(std::span(block), kAtConfig, config_change);
    Put(std::span(block), kAtLineIndex, line_index);
    Put(std::span(block), kAtAddress, address_id);
    Put(std::span(block), kAtCallback, callback);
    Put(std::span(block), kAtRings, rings);
    return block;
}

// A longer block is accepted and its tail ignored; a shorter one gives nothing.
std::optional<TapiSettings> TapiSettings::FromBlock(std::span<const uint8_t> block) {
    if (block.size() < kBlockSize) return std::nullopt;
    TapiSettings s;
    s.number = GetText(block, kAtNumber, kNumberSize);
    s.area_code = GetText(block, kAtArea, kAreaSize);
    s.country = GetText(block, kAtCountry, kCountrySize);
    s.country_id = Get<uint32_t>(block, kAtCountryId);
    s.attempts = Get<uint16_t>(block, kAtAttempts);
    s.carrier_wait = Get<uint16_t>(block, kAtCarrierWait);
    s.retry_after = Get<uint16_t>(block, kAtRetryAfter);
    s.line_id = Get<uint32_t>(block, kAtLineId);
    s.config_change = Get<uint32_t>(block, kAtConfig);
    s.line_index = Get<int32_t>(block, kAtLineIndex);
    s.address_id = Get<uint32_t>(block, kAtAddress);
    s.callback = Get<uint16_t>(block, kAtCallback);
    s.rings = Get<uint16_t>(block, kAtRings);
    return s;
}

void TapiSettings::CorrectRanges() {
    if (attempts == 0 || attempts > 1000) attempts = 20;
    if (carrier_wait < 15 || carrier_wait > 120) carrier_wait = 60;
    if (retry_after < 5 || retry_after > 120) retry_after = 1;
    if (rings < 1 || rings > 10) rings = 1;
}

// The first test guarantees the 24 header bytes that the reads below need. With a total of 32,
// offset 24 and size 8 just fit, while size 9 is refused; the 64-bit sum cannot wrap.
bool DeviceConfigUsable(uint32_t stored_size, std::span<const uint8_t> config) {
    if (stored_size < kVarStringHeader || stored_size != config.size()) return false;
    if (Get<uint32_t>(config, 0) != stored_size) return false;
    const uint64_t size = Get<uint32_t>(config, kAtStringSize);
    const uint64_t offset = Get<uint32_t>(config, kAtStringOffset);
    return offset >= kVarStringHeader && offset + size <= stored_size;
}

// Checks nothing itself: call it only on a block that DeviceConfigUsable has accepted.
std::span<const uint8_t> DeviceConfigString(std::span<const uint8_t> config) {
    const size_t size = Get<uint32_t>(config, kAtStringSize);
    const size_t offset = Get<uint32_t>(config, kAtStringOffset);
    return config.subspan(offset, size);
}

// A code above 32 bits gives 0, the same answer as no code, instead of a wrapped number.
uint32_t CountryCodeOf(const std::string& country) {
    uint64_t value = 0;
    for (const char c : lk::modem::CountryCode(country)) {
        if (c < '0' || c > '9') break;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > 0xFFFFFFFFu) return 0;
    }
    return static_cast<uint32_t>(value);
}

}  // namespace lk::tapi
