#include "dial_rules.h"

#include <algorithm>
#include <cstring>

namespace lkmutili {

namespace {

constexpr char kBlank = ' ';

std::string Cut(std::string text, size_t limit) {
    if (text.size() > limit) text.resize(limit);
    return text;
}

std::string Cut(std::string_view text, size_t limit) {
    return std::string(text.substr(0, limit));
}

size_t SkipBlanks(std::string_view text, size_t at) {
    while (at < text.size() && text[at] == kBlank) ++at;
    return at;
}

bool StartsWith(std::string_view text, std::string_view head) {
    return !head.empty() && text.size() >= head.size() && text.compare(0, head.size(), head) == 0;
}

std::string Join(std::initializer_list<std::string_view> pieces) {
    std::string out;
    bool first = true;
    for (const auto piece : pieces) {
        if (!first) out += '-';
        out += piece;
        first = false;
    }
    return Cut(std::move(out), kDialWorkLimit);
}

bool BothSetAndDiffer(const std::string& a, const std::string& b) {
    return !a.empty() && !b.empty() && a != b;
}

// The steps that add a dialing character and show a blank in its place.
struct PauseStep {
    std::uint16_t code;
    char dial;
};
constexpr PauseStep kPauseSteps[] = {
    {4, 'W'}, {5, '$'}, {6, 'P'}, {7, 'T'}, {9, '!'},
};

enum : std::uint16_t { kStepAccessNumber = 1, kStepNumber = 2, kStepCardNumber = 3, kStepCommaBase = 100 };

std::string_view FieldText(const char* field, size_t size) {
    return std::string_view(field, strnlen(field, size));
}

constexpr char kFirstScrambleLetter = 'E';  // E to N: none of them is a dialing letter

}  // namespace

bool IsCanonicalNumber(std::string_view text) {
    size_t at = SkipBlanks(text, 0);
    if (at >= text.size() || text[at] != '+') return false;
    const size_t blank = text.find(kBlank, at + 1);
    if (blank == std::string_view::npos) return false;
    at = SkipBlanks(text, blank);
    if (at < text.size() && text[at] == '(') {
        const size_t close = text.find(')', at + 1);
        if (close == std::string_view::npos || close == at + 1) return false;
        return close + 1 < text.size();
    }
    return at < text.size();
}

std::optional<NumberParts> SplitCanonicalNumber(std::string_view text) {
    size_t at = SkipBlanks(text, 0);
    if (at >= text.size() || text[at] != '+') return std::nullopt;
    NumberParts parts;
    ++at;
    // The first character is the country's, even a blank.
    const size_t countryStart = at;
    if (at < text.size()) ++at;
    while (at < text.size() && text[at] != kBlank) ++at;
    parts.country = Cut(text.substr(countryStart, at - countryStart), kDialWorkLimit);
    at = SkipBlanks(text, at);
    if (at < text.size() && text[at] == '(') {
        const size_t areaStart = at + 1;
        size_t close = text.find(')', areaStart);
        if (close == std::string_view::npos) close = text.size();
        parts.area = Cut(text.substr(areaStart, close - areaStart), kDialWorkLimit);
        at = std::min(close + 1, text.size());
        at = SkipBlanks(text, at);
    }
    parts.local = Cut(text.substr(at), kDialWorkLimit);
    return parts;
}

std::string MakeCanonicalNumber(std::string_view country, std::string_view area, std::string_view local) {
    if (country.empty() || area.empty() || local.empty()) return {};
    std::string out = "+";
    out.append(country).append(" (").append(area).append(") ").append(local);
    return out;
}

BuiltNumber BuildNumberParts(const NumberParts& number, const NumberParts& location,
                             std::string_view longAccess, std::string_view intlAccess, std::uint32_t flags) {
    const auto international = [&] {
        return BuiltNumber{Join({intlAccess, number.country, number.area, number.local}),
                           AccessAdded::International};
    };
    const auto longDistance = [&] {
        return BuiltNumber{Join({longAccess, number.area, number.local}), AccessAdded::LongDistance};
    };
    const auto localOnly = [&] { return BuiltNumber{Cut(number.local, kDialWorkLimit), AccessAdded::None}; };

    if (flags == 0) {
        if (BothSetAndDiffer(number.country, location.country)) return international();
        if (BothSetAndDiffer(number.area, location.area)) return longDistance();
        return localOnly();
    }
    if (flags & kBuildExplicit) {
        std::string out;
        AccessAdded access = AccessAdded::None;
        const auto add = [&out](std::string_view piece) {
            out.append(piece);
            out += '-';
        };
        if (flags & kBuildAccess) {
            const bool intl = (flags & kBuildCountry) != 0;
            add(intl ? intlAccess : longAccess);
            access = intl ? AccessAdded::International : AccessAdded::LongDistance;
        }
        if (flags & kBuildCountry) add(number.country);
        if (flags & kBuildArea) add(number.area);
        out += number.local;
        return {Cut(std::move(out), kDialWorkLimit), access};
    }
    if (flags & kBuildAlwaysLongDistance) {
        if (BothSetAndDiffer(number.country, location.country)) return international();
        return longDistance();
    }
    if (flags & kBuildAreaWhenDifferent) {
        if (BothSetAndDiffer(number.area, location.area))
            return {Join({number.area, number.local}), AccessAdded::None};
        return localOnly();
    }
    return localOnly();
}

std::uint32_t BuildNumberFlagsForChoice(std::uint32_t choice) {
    std::uint32_t flags = kBuildAlwaysLongDistance;
    if (choice & 0x01)
        flags |= kBuildExplicit;
    else if (choice & 0x02)
        flags |= kBuildAccess;
    return flags;
}

DialText ApplyCardSequence(const CardSequenceInput& input) {
    std::string work(input.number.substr(0, kDialWorkLimit));
    bool cardInUse = false;
    if (input.card) {
        const auto replace = [&](std::string_view access, const char* cardAccess) {
            if (!StartsWith(work, access)) return false;
            work = Cut(std::string(FieldText(cardAccess, kCardPrefixSize)) + work.substr(access.size()),
                       kDialWorkLimit);
            return true;
        };
        const auto& card = *input.card;
        if (input.builtAccess) {
            // A number the builder made begins with an access prefix only when the builder put one
            // there: a local number that merely starts with the same digits is not a toll call.
            if (*input.builtAccess == AccessAdded::International)
                cardInUse = replace(input.intlAccess, card.IntlAccessNumber);
            else if (*input.builtAccess == AccessAdded::LongDistance)
                cardInUse = replace(input.longAccess, card.LongAccessNumber);
        } else {
            cardInUse = replace(input.intlAccess, card.IntlAccessNumber) ||
                        replace(input.longAccess, card.LongAccessNumber);
        }
    }

    DialText out{input.pulse ? "P" : "T", {}};
    if (input.prefix) {
        out.dial += *input.prefix;
        out.display += *input.prefix;
    } else {
        out.dial.clear();
    }
    const auto both = [&out](std::string_view dial, std::string_view display) {
        out.dial.append(dial);
        out.display.append(display);
    };
    if (cardInUse) {
        const auto& card = *input.card;
        for (const std::uint16_t step : card.Steps) {
            if (step == kStepAccessNumber) {
                const auto access = FieldText(card.AccessNumber, kCardAccessNumberSize);
                both(access, access);
            } else if (step == kStepNumber) {
                both(work, work);
            } else if (step == kStepCardNumber) {
                const auto number = FieldText(card.CardNumber, kCardNumberSize);
                both(number, std::string(number.size(), '*'));
            } else if (step > kStepCommaBase) {
                const std::string commas((step - kStepCommaBase) / 2, ',');
                both(commas, commas);
            } else {
                for (const auto& pause : kPauseSteps) {
                    if (pause.code == step) both(std::string_view(&pause.dial, 1), " ");
                }
            }
        }
    } else {
        both(work, work);
    }
    if (input.suffix) both(*input.suffix, *input.suffix);
    out.dial = Cut(std::move(out.dial), kDialWorkLimit);
    out.display = Cut(std::move(out.display), kDialWorkLimit);
    return out;
}

void CopyField(char* field, size_t size, std::string_view text) {
    if (size == 0) return;
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, size - n);
}

void ScrambleCardNumber(std::string& text) {
    for (char& c : text) {
        if (c >= '0' && c <= '9') c = static_cast<char>(kFirstScrambleLetter + (c - '0'));
    }
}

void UnscrambleCardNumber(std::string& text) {
    for (char& c : text) {
        if (c >= kFirstScrambleLetter && c <= kFirstScrambleLetter + 9)
            c = static_cast<char>('0' + (c - kFirstScrambleLetter));
    }
}

std::string EditInitCommand(std::string_view text) {
    std::string command(text.substr(0, text.find("<cr>")));
    const auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    };
    while (!command.empty() && isSpace(command.back())) command.pop_back();
    size_t lead = 0;
    while (lead < command.size() && isSpace(command[lead])) ++lead;
    command.erase(0, lead);
    const bool hasAt = command.size() >= 2 && (command[0] == 'a' || command[0] == 'A') &&
                       (command[1] == 't' || command[1] == 'T');
    if (!hasAt) command.insert(0, "AT");
    return command;
}

bool IsStoredInitCommand(std::string_view edited) {
    return edited.size() > 2;
}

}  // namespace lkmutili
