// Canonical numbers and dial strings by the current location's rules and calling card.
#include <string>

#include "dial_rules.h"
#include "lkmutili_telephony.h"

namespace {

using lkmutili::kAreaCodeLimit;
using lkmutili::kCountryCodeLimit;
using lkmutili::kDialWorkLimit;
using lkmutili::kLocalNumberLimit;

std::string Text(const char* text, size_t limit) {
    if (!text) return {};
    std::string out(text);
    if (out.size() > limit) out.resize(limit);
    return out;
}

std::string Text(const DString& text, size_t limit) {
    return Text(static_cast<const char*>(text), limit);
}

void CopyOut(char* out, int size, const std::string& text) {
    if (out && size > 0) duStrCopy(out, text.c_str(), size);
}

void EmptyOut(char* out, int size) {
    if (out && size > 0) out[0] = '\0';
}

lkmutili::NumberParts LocationParts(const CLocationData& location) {
    return {Text(location.Country, kCountryCodeLimit), Text(location.Area, kAreaCodeLimit),
            Text(location.Local, kLocalNumberLimit)};
}

CardDialingRecord CardRecord(const CCardData& card) {
    CardDialingRecord record{};
    lkmutili::CopyField(record.AccessNumber, sizeof record.AccessNumber,
                        static_cast<const char*>(card.AccessNum));
    lkmutili::CopyField(record.CardNumber, sizeof record.CardNumber,
                        static_cast<const char*>(card.CardNumber));
    lkmutili::CopyField(record.LongAccessNumber, sizeof record.LongAccessNumber,
                        static_cast<const char*>(card.LongAccessNum));
    lkmutili::CopyField(record.IntlAccessNumber, sizeof record.IntlAccessNumber,
                        static_cast<const char*>(card.IntlAccessNum));
    for (int i = 0; i < kCardDialSteps; ++i) record.Steps[i] = static_cast<std::uint16_t>(card.Sequence[i]);
    return record;
}

}  // namespace

extern "C" {

BOOL __stdcall duMakeCanonicalNumber(const char* country, const char* area, const char* local, char* out,
                                     int size) {
    EmptyOut(out, size);
    const std::string made = lkmutili::MakeCanonicalNumber(
        Text(country, kDialWorkLimit), Text(area, kDialWorkLimit), Text(local, kDialWorkLimit));
    if (made.empty()) return FALSE;
    CopyOut(out, size, made);
    return TRUE;
}

BOOL __stdcall duSplitCanonicalNumber(const char* text, char* country, int countrySize, char* area,
                                      int areaSize, char* local, int localSize) {
    EmptyOut(country, countrySize);
    EmptyOut(area, areaSize);
    EmptyOut(local, localSize);
    if (!text) return FALSE;
    const auto parts = lkmutili::SplitCanonicalNumber(text);
    if (!parts) {
        CopyOut(local, localSize, text);
        return FALSE;
    }
    CopyOut(country, countrySize, parts->country);
    CopyOut(area, areaSize, parts->area);
    CopyOut(local, localSize, parts->local);
    return TRUE;
}

BOOL __stdcall duIsCanonicalNumber(const char* text) {
    return text && lkmutili::IsCanonicalNumber(text);
}

BOOL __stdcall duBuildNumber(const char* country, const char* area, const char* local, DWORD flags, char* out,
                             int size) {
    EmptyOut(out, size);
    CLocationData location;
    if (!duGetCurrentLocation(&location)) return FALSE;
    const auto here = LocationParts(location);
    // Both the number's country and the location's are cut alike, or a long code would differ
    // from itself.
    lkmutili::NumberParts number{country && *country ? Text(country, kCountryCodeLimit) : here.country,
                                 area && *area ? Text(area, kAreaCodeLimit) : here.area,
                                 Text(local, kLocalNumberLimit)};
    if (number.local.empty()) return FALSE;
    const auto built = lkmutili::BuildNumberParts(number, here, Text(location.LongAccess, kDialWorkLimit),
                                                  Text(location.IntlAccess, kDialWorkLimit), flags);
    CopyOut(out, size, built.text);
    return TRUE;
}

BOOL __stdcall duTranslateNumber(const char* number, DWORD flags, char* dial, int dialSize, char* display,
                                 int displaySize) {
    EmptyOut(dial, dialSize);
    EmptyOut(display, displaySize);
    if (duGetLocationCount() <= 0) return FALSE;
    CLocationData location;
    if (!duGetCurrentLocation(&location)) return FALSE;
    const std::string longAccess = Text(location.LongAccess, kDialWorkLimit);
    const std::string intlAccess = Text(location.IntlAccess, kDialWorkLimit);

    lkmutili::CardSequenceInput input;
    std::string work = Text(number, kDialWorkLimit);
    if (number && lkmutili::IsCanonicalNumber(number)) {
        if (const auto parts = lkmutili::SplitCanonicalNumber(number)) {
            const lkmutili::NumberParts cut{Text(parts->country.c_str(), kCountryCodeLimit),
                                            Text(parts->area.c_str(), kAreaCodeLimit),
                                            Text(parts->local.c_str(), kLocalNumberLimit)};
            const auto built =
                lkmutili::BuildNumberParts(cut, LocationParts(location), longAccess, intlAccess, flags);
            work = built.text;
            input.builtAccess = built.access;
        }
    }

    CCardData card;
    CardDialingRecord record{};
    if (location.UseCard && duFindCard(location.CardID, &card)) {
        record = CardRecord(card);
        input.card = &record;
    }
    const std::string prefix = location.UsePrefix ? Text(location.Prefix, kDialWorkLimit) : std::string();
    const std::string suffix = location.UseSuffix ? Text(location.Suffix, kDialWorkLimit) : std::string();
    input.number = work;
    input.longAccess = longAccess;
    input.intlAccess = intlAccess;
    input.prefix = &prefix;
    input.suffix = &suffix;
    input.pulse = location.UsePulse != 0;
    const auto out = lkmutili::ApplyCardSequence(input);
    CopyOut(dial, dialSize, out.dial);
    CopyOut(display, displaySize, out.display);
    return TRUE;
}

DWORD __stdcall duGetBuildNumberFlags(DWORD choice) {
    return lkmutili::BuildNumberFlagsForChoice(choice);
}

}  // extern "C"
