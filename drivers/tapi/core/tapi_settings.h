// The TAPI driver's settings of a session: the 368-byte block that travels between the client and
// the port server, its range corrections, and the check of a device configuration read back from
// the session file before it goes to the line device. Plain C++.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lk::tapi {

// Session items of the driver.
enum SessionItem : uint16_t {
    kItemNumber = 784,
    kItemAttempts = 785,
    kItemCarrierWait = 786,
    kItemRetryAfter = 787,
    kItemCallback = 792,
    kItemRings = 793,
    kItemAreaCode = 794,
    kItemCountry = 795,
    kItemConfigSize = 4241,
    kItemConfig = 4242,
    kItemCountryId = 4244,
    kItemLineId = 4245,
    // The host's copies of the number and the country text.
    kItemHostNumber = 29,
    kItemHostCountry = 32,
};

inline constexpr uint32_t kNoLine = 0xFFFFFFFF;

struct TapiSettings {
    static constexpr size_t kBlockSize = 368;
    static constexpr size_t kNumberSize = 266;
    static constexpr size_t kAreaSize = 34;
    static constexpr size_t kCountrySize = 34;

    std::string number;  // numbers separated by 0xFF
    std::string area_code;
    std::string country;
    uint32_t country_id = 0;
    uint16_t attempts = 0, carrier_wait = 0, retry_after = 0;
    uint32_t line_id = kNoLine;
    // Which device configuration the writing process held (0 = none); meaningful only there.
    uint32_t config_change = 0;
    int32_t line_index = -1;
    uint32_t address_id = 0;
    uint16_t callback = 0, rings = 0;

    std::array<uint8_t, kBlockSize> ToBlock() const;
    static std::optional<TapiSettings> FromBlock(std::span<const uint8_t> block);
    // Values outside what a connect can use become the defaults.
    void CorrectRanges();
};

// A setter's value: 0 is stored as 1.
inline uint16_t AtLeastOne(uint32_t value) {
    return value == 0 ? 1 : static_cast<uint16_t>(value);
}

// The size that item 4241 gives and the bytes of item 4242 are a device configuration that can be
// handed to the line device: the sizes agree with the block's own total size, which holds at least
// its header, and the configuration string lies inside it.
bool DeviceConfigUsable(uint32_t stored_size, std::span<const uint8_t> config);

// The configuration string of a usable device configuration block.
std::span<const uint8_t> DeviceConfigString(std::span<const uint8_t> config);

// The dialing code in a country text: "44", "United Kingdom (44)"; 0 when there is none.
uint32_t CountryCodeOf(const std::string& country);

}  // namespace lk::tapi
