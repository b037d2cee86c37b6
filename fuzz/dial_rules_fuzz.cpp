// Telephone numbers from arbitrary bytes: test, split, build by every rule and dial with a card.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dial_rules.h"

// Takes the low six bits of the first byte as rule flags and the rest as a telephone number, which
// is split and rebuilt where possible and then run through the card sequence. No result is
// compared, so a run fails by crashing or by a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint32_t flags = data[0] & 0x3F;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    (void)lkmutili::IsCanonicalNumber(text);
    const lkmutili::NumberParts location{"1", "200", ""};
    CardDialingRecord card{};
    lkmutili::CopyField(card.AccessNumber, sizeof card.AccessNumber, text.substr(0, 40));
    lkmutili::CopyField(card.CardNumber, sizeof card.CardNumber, text);
    lkmutili::CopyField(card.LongAccessNumber, sizeof card.LongAccessNumber, "1");
    // Steps reuse the bytes of the number: data[1] fills step 0, and a short input leaves the
    // remaining steps zero from card{}.
    for (std::size_t i = 0; i < kCardDialSteps && i + 1 < size; ++i) card.Steps[i] = data[i + 1];
    // Text that does not split goes on to the card sequence unchanged, with access left unset.
    std::string number(text);
    std::optional<lkmutili::AccessAdded> access;
    if (const auto parts = lkmutili::SplitCanonicalNumber(text)) {
        const auto built = lkmutili::BuildNumberParts(*parts, location, "1", "011", flags);
        number = built.text;
        access = built.access;
    }
    const std::string prefix(text.substr(0, 8));
    lkmutili::CardSequenceInput in;
    in.number = number;
    in.longAccess = "1";
    in.intlAccess = "011";
    in.prefix = &prefix;
    in.suffix = &prefix;
    in.card = &card;
    in.builtAccess = access;
    (void)lkmutili::ApplyCardSequence(in);
    std::string scrambled(text);
    lkmutili::ScrambleCardNumber(scrambled);
    lkmutili::UnscrambleCardNumber(scrambled);
    (void)lkmutili::EditInitCommand(text);
    return 0;
}
