// Every text the modem driver sends to the modem, and how it is built: command lines with their
// macros and the "AT" prefix, the speaker and auto-answer command, the speed codes, the list of
// numbers to try and the dial string of one attempt. Plain C++: the port speed, the location and
// the calling card come in as values.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lk::modem {

// Modem-database ids with their own handling, by the device name read as a number.
enum class ModemGroup { Plain, SpeedDigit, SpeedProbe, NoSpeaker, DirectConnection };

inline constexpr uint32_t kDirectConnectionDevice = 96000050;
inline constexpr uint32_t kNoSpeakerModem = 93000176;
inline constexpr uint32_t kSpeedDigitModems[] = {91000127, 91000200, 93000206};
inline constexpr uint32_t kSpeedProbeModems[] = {
    93000056, 93000057, 93000122, 93000135, 93000156, 93000157, 93000172, 93000177, 93000178,
    93000184, 93000185, 94000124, 94000125, 94000173, 94000174, 95000175, 96000179,
};

ModemGroup GroupOf(std::string_view device_name);

// Expands "/(BAUD)" and "/(STR1)" (any letter case); any other "/(" name ends the line there.
std::string ExpandMacros(std::string_view text, uint32_t baud, std::string_view str1);

// The line sent for a command, without its CR: macros expanded, leading blanks dropped, and "AT"
// put in front unless the line begins with it in either case.
std::string CommandLine(std::string_view text, uint32_t baud, std::string_view str1);

struct SpeakerSettings {
    bool speaker_off = false;
    uint32_t volume = 0;     // 0-9; larger values are taken as 9
    bool answering = false;  // answer or wait-for-call
    uint32_t rings = 0;      // 0 is taken as 1: a modem told S0=0 never answers
};

// The speaker and auto-answer command, as given to CommandLine.
std::string SpeakerCommand(ModemGroup group, const SpeakerSettings& settings);

// The (STR1) text of the speed-digit modems for a port speed.
std::string_view SpeedDigit(uint32_t baud);

// The speeds tried while probing, with the code each stands for. Entry 0 is the session's own
// speed; each dialing instance keeps its own table.
class SpeedTable {
public:
    struct Entry {
        uint32_t speed;
        std::string code;
    };
    static constexpr size_t kEntries = 10;
    // What setting one speed on the port gave: taken, refused by the port (try the next), or a
    // failure that ends the probe.
    enum class ProbeTry { Set, Skip, Fail };

    SpeedTable();
    // A probe starts at the session's speed.
    void Begin(uint32_t session_speed);
    // The next entry whose speed the port took, or nothing when the probe failed.
    std::optional<uint32_t> Next(const std::function<ProbeTry(uint32_t speed)>& try_speed);
    // The code of the last entry, from 9 down to 0, whose speed is the given one.
    std::string CodeFor(uint32_t speed) const;
    const Entry& At(size_t index) const { return m_entries[index]; }
    int Index() const { return m_index; }

private:
    std::array<Entry, kEntries> m_entries;
    int m_index = -1;
};

// The numbers of one connect, separated by 0xFF, tried in turn.
class DestinationList {
public:
    static constexpr char kSeparator = '\xFF';
    void Assign(std::string text);
    bool Empty() const { return m_text.empty(); }
    // The number after the one dialled last; after the last one (or an empty part) the first.
    std::string Next();

private:
    std::string m_text;
    size_t m_next = 0;
};

// The dialing location's fields that dialing reads.
struct DialLocation {
    std::string prefix, suffix;
    bool use_prefix = false, use_suffix = false, use_pulse = false;
    std::string country;  // the location's country code
    std::string area;
    std::string intl_access, long_access;
};

// A calling card's dialing record.
struct DialCard {
    std::string access_number;  // up to 29
    std::string card_number;    // up to 20
    std::string long_access;    // up to 10
    std::string intl_access;    // up to 10
    std::array<int32_t, 7> sequence{};
};

struct DialRequest {
    std::string number;          // this attempt's number
    bool pulse = false;          // the session's tone-or-pulse word
    std::string area_code;       // as stored in the settings
    std::string country;         // the settings' country text: "44", or "United Kingdom (44)"
    bool long_distance = false;  // the long-distance word has 0x400
    std::optional<DialLocation> location;
    std::optional<DialCard> card;  // the location's card, when it uses one and it was found
};

struct DialText {
    std::string line;     // what is sent, before its CR
    std::string display;  // what the connect window shows
};

// The country code of a country text: the digits after its last "(", else its leading digits.
std::string CountryCode(std::string_view text);

DialText BuildDialString(const DialRequest& request);

}  // namespace lk::modem
