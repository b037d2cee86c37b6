/*
 * Composes the dialable and displayable strings of one attempt, then deals the dialable one out in
 * pieces. ComposeDialStrings picks TAPI translation, the location rules or the bare number, and
 * each way that yields strings ends in Composed, which refuses an overlong result. SplitSetFor
 * turns device capability flags into the characters a PieceDialer stops at. PieceDialer keeps its
 * place between calls: Begin comes first, then Next for each piece, with Refused after a Next
 * whose piece the line turned down.
 */
#include "dial_string.h"

#include <algorithm>

#include "command_strings.h"
#include "dial_rules.h"

namespace lk::tapi {
namespace {

// Decimal digits at the start of a text, held below this so that long runs cannot wrap.
constexpr uint64_t kNumberCeiling = 1'000'000'000'000'000'000ULL;

// Stops at the first other character, so "171)" gives 171; a text with no leading digit gives 0,
// which the callers read as "unknown".
uint64_t LeadingNumber(std::string_view text) {
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') break;
        // From the ceiling of 10^18 one more step reaches at most 10^19 + 9, which still fits 64
        // bits before min cuts it back.
        value = std::min(value * 10 + static_cast<uint64_t>(c - '0'), kNumberCeiling);
    }
    return value;
}

// LeadingNumber would read "(171)" as 0 because of the parenthesis; the closing one needs no care,
// as it ends the digits.
std::string_view WithoutOpening(std::string_view area) {
    if (!area.empty() && area.front() == '(') area.remove_prefix(1);
    return area;
}

// The area code's digits between any parentheses and blanks around them.
std::string_view AreaDigits(std::string_view area) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '(' || c == ')'; };
    while (!area.empty() && blank(area.front())) area.remove_prefix(1);
    while (!area.empty() && blank(area.back())) area.remove_suffix(1);
    return area;
}

bool Fits(const DialStrings& strings) {
    return strings.dialable.size() <= kDialStringLimit && strings.displayable.size() <= kDialStringLimit;
}

ComposeResult TooLong() {
    return {ComposeStatus::TooLong, 0, {}};
}

ComposeResult Composed(DialStrings strings) {
    if (!Fits(strings)) return TooLong();
    return {ComposeStatus::Ok, 0, std::move(strings)};
}

// A country id without a code sends the number as it was entered, without the "+code (area)" form.
ComposeResult ByTranslation(const Destination& destination, AddressTranslation& translation) {
    const auto code = translation.CountryCode(destination.tapi_country_id);
    const std::string canonical =
        code ? CanonicalAddress(*code, destination.area, destination.number) : destination.number;
    if (canonical.size() > kDialStringLimit) return TooLong();
    DialStrings strings;
    if (const int32_t error = translation.Translate(canonical, strings); error != 0)
        return {ComposeStatus::TapiError, error, {}};
    return Composed(std::move(strings));
}

// Puts together prefix, access code, country code, area, number and suffix; a calling card reworks
// only the middle, between prefix and suffix.
ComposeResult ByLocation(uint32_t flags, const Destination& destination, const DialingLocation& location) {
    DialStrings strings;
    // The pulse mark goes to the line only; the displayed string does not show it.
    if (location.use_pulse) strings.dialable = "P";
    if (location.use_prefix) {
        strings.dialable += location.prefix;
        strings.displayable += location.prefix;
    }

    const bool forced_long = (flags & kComposeLongDistance) != 0;
    const std::string their_country = lk::modem::CountryCode(destination.country);
    const uint64_t ours = LeadingNumber(location.country);
    const uint64_t theirs = LeadingNumber(their_country);
    // An unknown code on either side counts as the same country, so no international access is
    // added on a guess.
    const bool international = ours != 0 && theirs != 0 && ours != theirs;

    std::string composed;
    auto access = lkmutili::AccessAdded::None;
    // International access wins over a forced long-distance call: the two access codes are never
    // both added.
    if (international) {
        composed = location.intl_access + their_country;
        access = lkmutili::AccessAdded::International;
    } else if (forced_long) {
        composed = location.long_access;
        access = lkmutili::AccessAdded::LongDistance;
    }
    // Areas are compared as numbers, so "(171)" equals "171", but the stored text is what gets
    // dialed. At home, without forced long distance, an unknown area of our own leaves the area
    // out.
    const uint64_t our_area = LeadingNumber(WithoutOpening(location.area));
    const uint64_t their_area = LeadingNumber(WithoutOpening(destination.area));
    // Abroad the area code is always dialed: the same code in another country is another area.
    if (their_area != 0 && ((our_area != 0 && our_area != their_area) || forced_long || international))
        composed += destination.area;
    composed += destination.number;
    if (composed.size() > kDialStringLimit) return TooLong();

    DialStrings part{composed, composed};
    if (location.card) {
        lkmutili::CardSequenceInput input;
        input.number = composed;
        input.longAccess = location.long_access;
        input.intlAccess = location.intl_access;
        input.card = &*location.card;
        // Tells the card sequence which access code, if any, already stands at the front of the
        // number.
        input.builtAccess = access;
        const auto card = lkmutili::ApplyCardSequence(input);
        // The card sequence cuts at the limit, so a part that reaches it may have lost digits.
        if (card.dial.size() >= lkmutili::kDialWorkLimit || card.display.size() >= lkmutili::kDialWorkLimit)
            return TooLong();
        part = {card.dial, card.display};
    }
    strings.dialable += part.dialable;
    strings.displayable += part.displayable;
    if (location.use_suffix) {
        strings.dialable += location.suffix;
        strings.displayable += location.suffix;
    }
    return Composed(std::move(strings));
}

}  // namespace

// AreaDigits strips stored parentheses first, so both "(171)" and "171" with code 44 and number
// 5550100 give "+44 (171) 5550100".
std::string CanonicalAddress(uint32_t country_code, std::string_view area, std::string_view number) {
    std::string text = "+" + std::to_string(country_code) + " ";
    const auto digits = AreaDigits(area);
    if (!digits.empty()) {
        text += "(";
        text += digits;
        text += ") ";
    }
    text += number;
    return text;
}

// A flag whose helper is absent falls through: flags 0x300 with a null translation use the
// location rules, and without a location the plain number.
ComposeResult ComposeDialStrings(uint32_t flags, const Destination& destination,
                                 const std::optional<DialingLocation>& location,
                                 AddressTranslation* translation) {
    if ((flags & kComposeTapiTranslation) && translation) return ByTranslation(destination, *translation);
    if ((flags & kComposeLocationRules) && location) return ByLocation(flags, destination, *location);
    return Composed({destination.number, destination.number});
}

// The result points into the constant table, so it stays valid for the whole run.
const DialModifier* FindDialModifier(char character) {
    for (const auto& modifier : kDialModifiers) {
        if (modifier.character == character) return &modifier;
    }
    return nullptr;
}

// Flags 0x140 cover billing and dial tone, which leaves "@?"; flags 0 give "$Ww@?".
std::string SplitSetFor(uint32_t device_capabilities) {
    std::string set;
    for (const auto& modifier : kDialModifiers) {
        if (modifier.capability == 0 || (device_capabilities & modifier.capability) == 0)
            set += modifier.character;
    }
    return set;
}

bool IsDialModifierRefusal(uint32_t error) {
    return std::any_of(std::begin(kDialModifiers), std::end(kDialModifiers),
                       [error](const DialModifier& modifier) { return modifier.refusal == error; });
}

void PieceDialer::Begin(std::string dialable, std::string split_set) {
    m_dialable = std::move(dialable);
    m_split_set = std::move(split_set);
    m_position = m_piece_start = 0;
    m_first = true;
    m_widened = false;
}

// With split set "W", "555W123" gives "555;" stopped at 'W', then "123" with split 0, then
// Finished. An empty string is Finished at once.
PieceDialer::Status PieceDialer::Next(bool partial_dial, Piece& piece) {
    if (AtEnd()) return Status::Finished;
    const size_t split = m_dialable.find_first_of(m_split_set, m_position);
    // Returns before any state changes, so the position and the caller's piece stay as they were.
    if (split != std::string::npos && m_first && !partial_dial) return Status::PartialDialUnsupported;
    piece = {};
    piece.first = m_first;
    m_piece_start = m_position;
    if (split == std::string::npos) {
        piece.text = m_dialable.substr(m_position);
        m_position = m_dialable.size();
    } else {
        piece.text = m_dialable.substr(m_position, split - m_position) + ";";
        piece.split = m_dialable[split];
        m_position = split + 1;  // the modifier itself is the user's to perform
    }
    m_first = false;
    return Status::Piece;
}

// Goes back to the start of the last piece with a set of all modifiers; a second refusal in the
// same attempt returns false, which prevents an endless retry. m_first stays false, so the
// repeated piece is again one for lineDial.
bool PieceDialer::Refused(uint32_t error) {
    if (!IsDialModifierRefusal(error) || m_widened) return false;
    m_widened = true;
    m_split_set.clear();
    for (const auto& modifier : kDialModifiers) m_split_set += modifier.character;
    m_position = m_piece_start;
    return true;
}

}  // namespace lk::tapi
