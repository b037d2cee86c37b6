// The modem driver's settings: the 428-byte block exchanged with the port server and compared
// as a whole, the range rules applied after reading the session file, and what each connection
// status tells the client. Plain C++; the block is read and written byte by byte, little-endian.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lk::modem {

struct ModemSettings {
    static constexpr size_t kBlockSize = 428;
    static constexpr size_t kNumberSize = 266;
    static constexpr size_t kExtraSize = 80;
    static constexpr size_t kAreaSize = 34;
    static constexpr size_t kCountrySize = 34;

    std::string number;  // may hold several numbers separated by 0xFF
    uint16_t attempts = 0;
    uint16_t carrier_wait = 0;
    uint16_t retry_after = 0;
    uint16_t tone_pulse = 0;
    std::string extra_commands;
    uint16_t hide_commands = 0;
    uint16_t callback = 0;
    uint16_t rings = 0;
    std::string area_code;
    std::string country;

    using Block = std::array<uint8_t, kBlockSize>;
    // Texts are cut to their fields and always end with a NUL inside them.
    Block ToBlock() const;
    static std::optional<ModemSettings> FromBlock(std::span<const uint8_t> block);

    // After reading the session file: attempts 0 or above 1000 -> 20; carrier wait outside
    // 15-120 -> 60; retry after outside 5-120 -> 1; rings outside 1-10 -> 1.
    void CorrectRanges();

    bool operator==(const ModemSettings&) const = default;
};

// The setters' rule for attempts, carrier wait and retry after: the low 16 bits, 0 and 1 as 1.
uint16_t AtLeastOne(uint32_t value);

// Session items of the driver, in the order they are read.
enum SessionItem : uint32_t {
    kItemNumber = 784,
    kItemAttempts = 785,
    kItemCarrierWait = 786,
    kItemRetryAfter = 787,
    kItemTonePulse = 788,
    kItemExtraCommands = 789,
    kItemHideCommands = 791,
    kItemCallback = 792,
    kItemRings = 793,
    kItemAreaCode = 794,
    kItemCountry = 795,
};

// What a change of the connection status tells the client and the port, in order.
struct StatusEffects {
    enum class Action {
        Notify,            // code
        PortCommand,       // text
        NotifyIfDsr,       // code, sent when "Query DSR_STATUS" answers other than '0'
        StartTime,         // the connection's start time is taken
        EndTime,           // and its end
        LoopConnected,     // the data loop shows data again and holds one more receive
        PostDisconnected,  // message 1708 to the server link's window
    };
    struct Effect {
        Action action;
        uint32_t code = 0;
        std::string_view text;
    };
    std::vector<Effect> effects;
    bool valid = true;  // false for statuses outside 0-3 and 5-7
};

struct StatusContext {
    uint16_t previous = 0;
    bool was_connected = false;
    bool without_dialing = false;
};

StatusEffects EffectsOfStatus(uint16_t status, const StatusContext& context);

}  // namespace lk::modem
