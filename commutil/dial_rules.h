// Dialing rules: canonical numbers, the access-prefix rules of a location, the calling-card dialing
// steps, the protected form of card numbers and the editing of modem init commands. Windows-free.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lkmutili_dialing.h"

namespace lkmutili {

// Dial strings and their display copies are built in work texts of this many characters.
constexpr size_t kDialWorkLimit = 255;
constexpr size_t kCountryCodeLimit = 9;
constexpr size_t kAreaCodeLimit = 9;
constexpr size_t kLocalNumberLimit = 45;

// Flags of the number builder.
enum BuildNumberFlag : std::uint32_t {
    kBuildAreaWhenDifferent = 0x01,
    kBuildAlwaysLongDistance = 0x02,
    kBuildExplicit = 0x04,
    kBuildAccess = 0x08,
    kBuildCountry = 0x10,
    kBuildArea = 0x20,
};

struct NumberParts {
    std::string country;
    std::string area;
    std::string local;
};

// Which access prefix the builder put in front of the number.
enum class AccessAdded { None, LongDistance, International };

struct BuiltNumber {
    std::string text;
    AccessAdded access = AccessAdded::None;
};

struct DialText {
    std::string dial;
    std::string display;
};

bool IsCanonicalNumber(std::string_view text);
// Nothing when the text is not canonical.
std::optional<NumberParts> SplitCanonicalNumber(std::string_view text);
std::string MakeCanonicalNumber(std::string_view country, std::string_view area, std::string_view local);

BuiltNumber BuildNumberParts(const NumberParts& number, const NumberParts& location,
                             std::string_view longAccess, std::string_view intlAccess, std::uint32_t flags);
std::uint32_t BuildNumberFlagsForChoice(std::uint32_t choice);

struct CardSequenceInput {
    std::string_view number;
    std::string_view longAccess;
    std::string_view intlAccess;
    const std::string* prefix = nullptr;  // none empties the tone or pulse letter too
    const std::string* suffix = nullptr;
    const CardDialingRecord* card = nullptr;
    bool pulse = false;
    // For a number the builder made, the prefix it added; the card is then used only for that
    // prefix. Nothing for a number given as it is, which is tested by its leading digits.
    std::optional<AccessAdded> builtAccess;
};
DialText ApplyCardSequence(const CardSequenceInput& input);

// A zero-ended copy of text cut to size-1 characters, as the record's fields are filled.
void CopyField(char* field, size_t size, std::string_view text);

// Card numbers in the store: digits become the letters E to N, everything else stays.
void ScrambleCardNumber(std::string& text);
void UnscrambleCardNumber(std::string& text);

// One modem init command edited for a data init string: cut at "<cr>", trimmed, "AT" put in front
// when it lacks one. Nothing when no command is left beyond the "AT".
std::string EditInitCommand(std::string_view text);
bool IsStoredInitCommand(std::string_view edited);

}  // namespace lkmutili
