#include "command_strings.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace lk::modem {
namespace {

constexpr size_t kMaxDialText = 265;
constexpr uint32_t kMaxVolume = 9;
constexpr std::string_view kBaudMacro = "(BAUD)";
constexpr std::string_view kStr1Macro = "(STR1)";

// Card sequence steps.
enum CardStep : int32_t {
    kStepNone = 0,
    kStepAccessNumber = 1,
    kStepNumber = 2,
    kStepCardNumber = 3,
    kStepWaitTone = 4,
    kStepWaitBong = 5,
    kStepPulse = 6,
    kStepTone = 7,
    kStepFlash = 9,
    kStepPauseBase = 100,  // above it: (value - 100) / 2 pauses
};

bool StartsWithNoCase(std::string_view text, std::string_view start) {
    if (text.size() < start.size()) return false;
    for (size_t i = 0; i < start.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(text[i])) !=
            std::toupper(static_cast<unsigned char>(start[i])))
            return false;
    }
    return true;
}

// The value of the leading decimal digits, 0 when there are none.
uint64_t LeadingNumber(std::string_view text) {
    uint64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::string LeadingDigits(std::string_view text) {
    size_t n = 0;
    while (n < text.size() && std::isdigit(static_cast<unsigned char>(text[n]))) ++n;
    return std::string(text.substr(0, n));
}

// An area code as a number, after one leading "(".
uint64_t AreaNumber(std::string_view text) {
    if (text.starts_with('(')) text.remove_prefix(1);
    return LeadingNumber(text);
}

std::string WithoutDashes(std::string text) {
    std::erase(text, '-');
    return text;
}

}  // namespace

ModemGroup GroupOf(std::string_view device_name) {
    const auto id = LeadingNumber(device_name);
    if (id == kDirectConnectionDevice) return ModemGroup::DirectConnection;
    if (id == kNoSpeakerModem) return ModemGroup::NoSpeaker;
    if (std::ranges::find(kSpeedDigitModems, id) != std::end(kSpeedDigitModems))
        return ModemGroup::SpeedDigit;
    if (std::ranges::find(kSpeedProbeModems, id) != std::end(kSpeedProbeModems))
        return ModemGroup::SpeedProbe;
    return ModemGroup::Plain;
}

std::string ExpandMacros(std::string_view text, uint32_t baud, std::string_view str1) {
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '/' || i + 1 >= text.size() || text[i + 1] != '(') {
            line.push_back(text[i]);
            continue;
        }
        const auto name = text.substr(i + 1);
        if (StartsWithNoCase(name, kBaudMacro)) {
            line += std::to_string(baud);
            i += kBaudMacro.size();
        } else if (StartsWithNoCase(name, kStr1Macro)) {
            line += str1;
            i += kStr1Macro.size();
        } else {
            break;  // an unknown macro ends the line
        }
    }
    return line;
}

std::string CommandLine(std::string_view text, uint32_t baud, std::string_view str1) {
    std::string line = ExpandMacros(text, baud, str1);
    const auto first = line.find_first_not_of(" \t");
    line.erase(0, first == std::string::npos ? line.size() : first);
    if (!StartsWithNoCase(line, "AT")) line.insert(0, "AT");
    return line;
}

std::string SpeakerCommand(ModemGroup group, const SpeakerSettings& settings) {
    std::string command;
    if (group != ModemGroup::NoSpeaker) {
        if (settings.speaker_off) {
            command = "ATM0";
        } else {
            command = "ATM1L";
            command.push_back(static_cast<char>('0' + std::min(settings.volume, kMaxVolume)));
        }
    }
    command += "S0=";
    command += settings.answering ? std::to_string(std::max<uint32_t>(settings.rings, 1)) : "0";
    return command;
}

std::string_view SpeedDigit(uint32_t baud) {
    struct SpeedCode {
        uint32_t speed;
        std::string_view digit;
    };
    static constexpr SpeedCode kDigits[] = {
        {300, "1"}, {600, "2"}, {1200, "3"}, {2400, "4"}, {4800, "5"}, {9600, "6"},
    };
    for (const auto& entry : kDigits) {
        if (entry.speed == baud) return entry.digit;
    }
    return "7";
}

SpeedTable::SpeedTable()
    : m_entries{{{0, " "},
                 {19200, "5"},
                 {9600, "4"},
                 {4800, "3"},
                 {2400, "2"},
                 {1200, "1"},
                 {300, "0"},
                 {57600, "7"},
                 {38400, "6"},
                 {7200, "35"}}} {}

void SpeedTable::Begin(uint32_t session_speed) {
    m_entries[0].speed = session_speed;
    for (size_t i = 1; i < kEntries; ++i) {
        if (m_entries[i].speed == session_speed) {
            m_entries[0].code = m_entries[i].code;
            break;
        }
    }
    m_index = -1;
}

std::optional<uint32_t> SpeedTable::Next(
    const std::function<SpeedTable::ProbeTry(uint32_t speed)>& try_speed) {
    while (++m_index < static_cast<int>(kEntries)) {
        const uint32_t speed = m_entries[static_cast<size_t>(m_index)].speed;
        switch (try_speed(speed)) {
            case ProbeTry::Set: return speed;
            case ProbeTry::Skip: continue;
            case ProbeTry::Fail: return std::nullopt;
        }
    }
    return std::nullopt;
}

std::string SpeedTable::CodeFor(uint32_t speed) const {
    for (size_t i = kEntries; i-- > 0;) {
        if (m_entries[i].speed == speed) return m_entries[i].code;
    }
    return {};
}

void DestinationList::Assign(std::string text) {
    m_text = std::move(text);
    m_next = 0;
}

std::string DestinationList::Next() {
    for (int round = 0; round < 2; ++round) {
        if (m_next >= m_text.size()) m_next = 0;
        const auto end = std::min(m_text.find(kSeparator, m_next), m_text.size());
        std::string number = m_text.substr(m_next, end - m_next);
        if (number.empty() && m_next != 0) {
            m_next = 0;
            continue;
        }
        m_next = end + 1;
        return number;
    }
    return {};
}

std::string CountryCode(std::string_view text) {
    const auto open = text.rfind('(');
    return LeadingDigits(open == std::string_view::npos ? text : text.substr(open + 1));
}

DialText BuildDialString(const DialRequest& request) {
    const auto& location = request.location;
    std::string prefix, suffix;
    bool pulse = request.pulse;
    if (location) {
        if (location->use_prefix) prefix = location->prefix;
        if (location->use_suffix) suffix = location->suffix;
        // The location's choice holds for this dial only; the session keeps its own.
        pulse = location->use_pulse;
    }

    enum class Access { None, International, LongDistance };
    Access access = Access::None;
    std::string access_digits;  // what the access part of N is
    std::string rest;           // N after its access part, dashes still in
    if (location) {
        const auto country = CountryCode(request.country);
        const auto ours = LeadingNumber(CountryCode(location->country));
        const auto theirs = LeadingNumber(country);
        if (ours != 0 && theirs != 0 && ours != theirs) {
            access = Access::International;
            access_digits = location->intl_access;
            rest = country;
        } else if (request.long_distance) {
            access = Access::LongDistance;
            access_digits = location->long_access;
        }
        const auto their_area = AreaNumber(request.area_code);
        const auto our_area = AreaNumber(location->area);
        if (their_area != 0 && ((our_area != 0 && our_area != their_area) || request.long_distance ||
                                access == Access::International))
            rest += request.area_code;
    }
    rest += request.number;
    const std::string shown = access_digits + rest;
    const std::string dialled = WithoutDashes(shown);

    DialText text;
    text.line = pulse ? "ATDP" : "ATDT";
    text.line += prefix;
    std::string digits, display;
    const bool card = location && request.card;
    if (!card) {
        digits = dialled;
        display = prefix + " " + shown + " " + suffix;
    } else {
        const auto& c = *request.card;
        // The card takes over only the access that was put in front of the number here.
        std::string through;
        if (access == Access::International && !location->intl_access.empty())
            through = c.intl_access + WithoutDashes(rest);
        else if (access == Access::LongDistance && !location->long_access.empty())
            through = c.long_access + WithoutDashes(rest);
        if (through.empty()) {
            digits = display = dialled;
        } else {
            for (const int32_t step : c.sequence) {
                switch (step) {
                    case kStepAccessNumber: digits += c.access_number, display += c.access_number; break;
                    case kStepNumber: digits += through, display += through; break;
                    case kStepCardNumber:
                        digits += c.card_number;
                        display.append(c.card_number.size(), '*');
                        break;
                    case kStepWaitTone: digits += 'W', display += ' '; break;
                    case kStepWaitBong: digits += '$', display += ' '; break;
                    case kStepPulse: digits += 'P', display += ' '; break;
                    case kStepTone: digits += 'T', display += ' '; break;
                    case kStepFlash: digits += '!', display += ' '; break;
                    default:
                        if (step > kStepPauseBase) {
                            const auto pauses = static_cast<size_t>((step - kStepPauseBase) / 2);
                            digits.append(pauses, ',');
                            display.append(pauses, ',');
                        }
                        break;
                }
            }
            digits.resize(std::min(digits.size(), kMaxDialText));
            display.resize(std::min(display.size(), kMaxDialText));
        }
        display = prefix + display + suffix;
    }
    text.line += digits;
    text.line += suffix;
    text.display = display;
    return text;
}

}  // namespace lk::modem
