// The two strings of one dialing attempt -- what is dialed and what the connect window shows -- and
// the pieces the dialable string is dialed in when the line cannot perform some dial modifiers
// itself. Plain C++: TAPI's address translation comes in through an interface, the location and
// the calling card as values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lkmutili_dialing.h"

namespace lk::tapi {

// Both strings of an attempt hold at most this many characters.
inline constexpr size_t kDialStringLimit = 255;

// Connect flags that choose how the number is composed; translation is tested first.
enum ComposeFlag : uint32_t {
    kComposeTapiTranslation = 0x100,
    kComposeLocationRules = 0x200,
    kComposeLongDistance = 0x400,
};

struct DialStrings {
    std::string dialable;
    std::string displayable;
};

// The destination of an attempt as the settings hold it.
struct Destination {
    std::string number;
    std::string area;     // as stored, "(171)" or "171"
    std::string country;  // "44" or "United Kingdom (44)"
    uint32_t tapi_country_id = 0;
};

// The fields of the current dialing location that composing reads, with its calling card when it
// uses one that exists.
struct DialingLocation {
    std::string country;
    std::string area;
    bool use_prefix = false, use_suffix = false, use_pulse = false;
    std::string prefix, suffix;
    std::string long_access, intl_access;
    std::optional<::CardDialingRecord> card;
};

// TAPI's address translation for the selected line.
class AddressTranslation {
public:
    virtual ~AddressTranslation() = default;
    // The dialing code of a TAPI country; id 0 stands for the first country of TAPI's list.
    // Nothing when there is no such country.
    virtual std::optional<uint32_t> CountryCode(uint32_t country_id) = 0;
    // Translates a canonical address; 0 or the TAPI error.
    virtual int32_t Translate(std::string_view canonical, DialStrings& out) = 0;
};

enum class ComposeStatus {
    Ok,
    TooLong,    // a string would not fit: the attempt fails rather than dial a cut number
    TapiError,  // the translation failed with `tapi_error`
};

struct ComposeResult {
    ComposeStatus status = ComposeStatus::Ok;
    int32_t tapi_error = 0;
    DialStrings strings;
};

// "+code (area) number", the parentheses left out when there is no area code.
std::string CanonicalAddress(uint32_t country_code, std::string_view area, std::string_view number);

// Composes the strings of one attempt by the connect flags. `location` is the current dialing
// location (nothing when there is none); `translation` is used only with kComposeTapiTranslation.
ComposeResult ComposeDialStrings(uint32_t flags, const Destination& destination,
                                 const std::optional<DialingLocation>& location,
                                 AddressTranslation* translation);

// The dial modifiers a line device may be unable to perform, with what TAPI answers when it
// refuses one and the prompt the user gets before the dialing goes on.
struct DialModifier {
    char character;
    uint32_t refusal;     // LINEERR_*
    uint32_t capability;  // LINEDEVCAPFLAGS_*, 0 when no device performs it
    uint32_t prompt;      // text id
};

inline constexpr uint32_t kLineErrDialBilling = 0x80000008;
inline constexpr uint32_t kLineErrDialDialTone = 0x80000009;
inline constexpr uint32_t kLineErrDialPrompt = 0x8000000A;
inline constexpr uint32_t kLineErrDialQuiet = 0x8000000B;
inline constexpr uint32_t kDevCapDialBilling = 0x00000040;
inline constexpr uint32_t kDevCapDialQuiet = 0x00000080;
inline constexpr uint32_t kDevCapDialDialTone = 0x00000100;
inline constexpr uint32_t kAddrCapPartialDial = 0x00010000;

inline constexpr uint32_t kTextPromptBong = 30833;
inline constexpr uint32_t kTextPromptReady = 30834;
inline constexpr uint32_t kTextPromptDialTone = 30835;
inline constexpr uint32_t kTextPromptAnswered = 30837;

inline constexpr DialModifier kDialModifiers[] = {
    {'$', kLineErrDialBilling, kDevCapDialBilling, kTextPromptBong},
    {'W', kLineErrDialDialTone, kDevCapDialDialTone, kTextPromptDialTone},
    {'w', kLineErrDialDialTone, kDevCapDialDialTone, kTextPromptDialTone},
    {'@', kLineErrDialQuiet, kDevCapDialQuiet, kTextPromptAnswered},
    {'?', kLineErrDialPrompt, 0, kTextPromptReady},
};

const DialModifier* FindDialModifier(char character);
// The modifiers the device lacks, by its device capability flags; "?" is always among them.
std::string SplitSetFor(uint32_t device_capabilities);
bool IsDialModifierRefusal(uint32_t error);

// Dials one attempt's dialable string piece by piece: up to a modifier the device cannot perform
// (that piece ends in ";" and the user continues by hand), or the rest.
class PieceDialer {
public:
    enum class Status { Piece, Finished, PartialDialUnsupported };
    struct Piece {
        std::string text;
        bool first = false;  // goes to lineMakeCall; the others to lineDial
        char split = 0;      // the modifier the piece stopped at, 0 when it runs to the end
    };

    void Begin(std::string dialable, std::string split_set);
    // The next piece. The first piece of an attempt may stop at a modifier only when the address
    // can dial partially (LINEADDRCAPFLAGS_PARTIALDIAL).
    Status Next(bool partial_dial, Piece& piece);
    // lineDial refused the last piece. For a dial-modifier refusal the piece is dialed once more
    // with every modifier split off (true); anything else ends the attempt (false).
    bool Refused(uint32_t error);
    bool AtEnd() const { return m_position >= m_dialable.size(); }
    size_t Position() const { return m_position; }

private:
    std::string m_dialable;
    std::string m_split_set;
    size_t m_position = 0;
    size_t m_piece_start = 0;
    bool m_first = true;
    bool m_widened = false;
};

}  // namespace lk::tapi
