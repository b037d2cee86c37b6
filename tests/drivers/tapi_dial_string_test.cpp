// The TAPI driver's dial strings: composing by the location's rules, with a calling card and by
// TAPI's translation, the limits of the strings, and dialing in pieces around the modifiers the
// line cannot perform.
#include "dial_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace lk::tapi;

// In this location a call abroad starts with 011 and a forced long-distance call with 1. The tests
// copy it and change single fields, so their expected strings build on these values.
DialingLocation Toronto() {
    DialingLocation location;
    location.country = "1";
    location.area = "416";
    location.intl_access = "011";
    location.long_access = "1";
    return location;
}

// Steps hold codes that are carried out in order: 1 writes the access number, 2 the number with
// the card's own access digits, 3 the card number. The other codes are pinned down by the
// CallingCard cases.
CardDialingRecord Card(std::vector<uint16_t> steps) {
    // The empty braces zero the record, so steps that are not given stay 0 and add nothing to the
    // string.
    CardDialingRecord card{};
    std::strcpy(card.AccessNumber, "800");
    std::strcpy(card.CardNumber, "1234");
    std::strcpy(card.LongAccessNumber, "9");
    std::strcpy(card.IntlAccessNumber, "01");
    // Steps beyond the size of the record are left out, not written past its end.
    for (size_t i = 0; i < steps.size() && i < kCardDialSteps; ++i) card.Steps[i] = steps[i];
    return card;
}

TEST(TapiDialString, LocationRules) {
    auto prefixed = Toronto();
    prefixed.use_prefix = true;
    prefixed.prefix = "9,";
    prefixed.use_pulse = true;
    prefixed.use_suffix = true;
    prefixed.suffix = "#";
    // The location's own area equals the destination's, but the countries differ. Areas may be
    // compared only within one country, or the 171 would be lost from a call abroad.
    auto same_area_abroad = Toronto();
    same_area_abroad.area = "(171)";
    struct Case {
        const char* name;
        uint32_t flags;
        Destination destination;
        DialingLocation location;
        // What the line receives. The displayable string can differ: the P for pulse dialing, for
        // instance, is sent but not shown.
        const char* dialable;
        const char* displayable;
    };
    // A call abroad is access, country, area and number, so 011, 44, (171) and 555 give
    // "01144(171)555". Brackets around the area are kept, but an area of "()" counts as empty.
    // Within the country the area is added when it differs, and the leading 1 comes only with the
    // long-distance flag.
    const Case cases[] = {
        {"international",
         kComposeLocationRules,
         {"555", "(171)", "44"},
         Toronto(),
         "01144(171)555",
         "01144(171)555"},
        {"country text with its name",
         kComposeLocationRules,
         {"555", "(171)", "United Kingdom (44)"},
         Toronto(),
         "01144(171)555",
         "01144(171)555"},
        {"prefix, pulse and suffix",
         kComposeLocationRules,
         {"555", "(171)", "44"},
         prefixed,
         "P9,01144(171)555#",
         "9,01144(171)555#"},
        {"same country and area",
         kComposeLocationRules,
         {"5551234", "416", "1"},
         Toronto(),
         "5551234",
         "5551234"},
        {"same country, other area",
         kComposeLocationRules,
         {"5551234", "(905)", "1"},
         Toronto(),
         "(905)5551234",
         "(905)5551234"},
        {"long distance forced",
         kComposeLocationRules | kComposeLongDistance,
         {"5551234", "416", "1"},
         Toronto(),
         "14165551234",
         "14165551234"},
        // Abroad the area code is dialed even when it equals the location's own.
        {"same area code abroad",
         kComposeLocationRules,
         {"555", "(171)", "44"},
         same_area_abroad,
         "01144(171)555",
         "01144(171)555"},
        {"empty area abroad", kComposeLocationRules, {"555", "()", "44"}, Toronto(), "01144555", "01144555"},
        {"translation without translator",
         kComposeLocationRules,
         {"555", "(171)", "44"},
         Toronto(),
         "01144(171)555",
         "01144(171)555"},
        {"number unchanged", 0, {"9W555", "(171)", "44"}, Toronto(), "9W555", "9W555"},
    };
    for (const auto& c : cases) {
        const auto result = ComposeDialStrings(c.flags, c.destination, c.location, nullptr);
        // Stops at the first case that fails to compose, since its strings would mean nothing.
        ASSERT_EQ(result.status, ComposeStatus::Ok) << c.name;
        EXPECT_EQ(result.strings.dialable, c.dialable) << c.name;
        EXPECT_EQ(result.strings.displayable, c.displayable) << c.name;
    }
    // Without a current location the number is dialed alone.
    const auto alone =
        ComposeDialStrings(kComposeLocationRules, {"555", "(171)", "44"}, std::nullopt, nullptr);
    EXPECT_EQ(alone.strings.dialable, "555");
}

TEST(TapiDialString, CallingCard) {
    struct Case {
        const char* name;
        uint32_t flags;
        Destination destination;
        std::vector<uint16_t> steps;
        const char* dialable;
        const char* displayable;
    };
    // The card replaces the location's access digits with its own. Abroad, "01144(171)555" loses
    // 011 and gains 01, then 800 goes in front and 1234 behind: "8000144(171)5551234". For long
    // distance the 1 becomes 9 in the same way. In the displayable string each card digit turns
    // into a star and modifiers such as W and $ into a space, while pause commas stay.
    const Case cases[] = {
        {"international",
         kComposeLocationRules,
         {"555", "(171)", "44"},
         {1, 2, 3},
         "8000144(171)5551234",
         "8000144(171)555****"},
        {"long distance",
         kComposeLocationRules | kComposeLongDistance,
         {"5551234", "416", "1"},
         {1, 2, 3},
         "800941655512341234",
         "80094165551234****"},
        {"waits and pauses",
         kComposeLocationRules,
         {"555", "(171)", "44"},
         {1, 4, 2, 5, 104, 103, 3},
         "800W0144(171)555$,,,1234",
         "800 0144(171)555 ,,,****"},
        {"flash, pulse, tone and unused steps",
         kComposeLocationRules,
         {"555", "", "44"},
         {9, 6, 7, 8, 50, 100, 2},
         "!PT0144555",
         "   0144555"},
        // A local call puts no access prefix in front, so the card has nothing to replace.
        {"local call", kComposeLocationRules, {"5551234", "416", "1"}, {1, 2, 3}, "5551234", "5551234"},
        // A local number that happens to begin with the international access digits is no toll call.
        {"local number like an access",
         kComposeLocationRules,
         {"0115551234", "416", "1"},
         {1, 2, 3},
         "0115551234",
         "0115551234"},
    };
    // The card counts only for calls that use an access prefix. That follows from the kind of
    // call, not from the leading digits, so the local number 0115551234 stays whole.
    for (const auto& c : cases) {
        auto location = Toronto();
        location.card = Card(c.steps);
        const auto result = ComposeDialStrings(c.flags, c.destination, location, nullptr);
        ASSERT_EQ(result.status, ComposeStatus::Ok) << c.name;
        EXPECT_EQ(result.strings.dialable, c.dialable) << c.name;
        EXPECT_EQ(result.strings.displayable, c.displayable) << c.name;
    }
}

TEST(TapiDialString, NothingLongerThanTheStringsIsDialed) {
    // Exactly the limit still fits. The 265 digits of the next string are already over it.
    const std::string longest(kDialStringLimit, '5');
    const std::string number_field(265, '5');
    auto prefixed = Toronto();
    prefixed.use_prefix = true;
    // Neither part is too long alone, but 200 digits of prefix, the ten characters "01144(171)"
    // and 60 digits of number make 270. The check has to look at the finished string.
    prefixed.prefix = std::string(200, '9');
    auto paused = Toronto();
    // The number has three digits; here the five long pauses use up the room. Pauses are written
    // as commas and count like any other character.
    paused.card = Card({1, 2, 199, 199, 199, 199, 199});
    struct Case {
        const char* name;
        uint32_t flags;
        std::string number;
        DialingLocation location;
        ComposeStatus status;
    };
    const Case cases[] = {
        {"full-length number unchanged", 0, longest, Toronto(), ComposeStatus::Ok},
        {"number field unchanged", 0, number_field, Toronto(), ComposeStatus::TooLong},
        {"number field by rules", kComposeLocationRules, number_field, Toronto(), ComposeStatus::TooLong},
        {"prefix and number", kComposeLocationRules, std::string(60, '5'), prefixed, ComposeStatus::TooLong},
        {"card pauses", kComposeLocationRules, "555", paused, ComposeStatus::TooLong},
    };
    for (const auto& c : cases) {
        const auto result = ComposeDialStrings(c.flags, {c.number, "(171)", "44"}, c.location, nullptr);
        EXPECT_EQ(result.status, c.status) << c.name;
        if (result.status == ComposeStatus::Ok) {
            // A string that is too long is refused and not cut short, because a shortened number
            // would reach someone else. The one case that passes must come back whole.
            EXPECT_EQ(result.strings.dialable, c.number) << c.name;
        }
    }
}

class ScriptedTranslation : public AddressTranslation {
public:
    std::optional<uint32_t> code = 44;
    int32_t error = 0;
    DialStrings answer{"9,01144171555", "+44 (171) 555"};
    std::vector<uint32_t> countries_asked;
    std::string canonical;

    std::optional<uint32_t> CountryCode(uint32_t country_id) override {
        countries_asked.push_back(country_id);
        return code;
    }
    int32_t Translate(std::string_view text, DialStrings& out) override {
        // Copies the text, so it can still be checked after the caller's buffer is gone.
        canonical = text;
        // The strings are left alone on an error, so a caller that ignored the error would find no
        // usable number in them.
        if (error == 0) out = answer;
        return error;
    }
};

TEST(TapiDialString, TapiTranslation) {
    ScriptedTranslation tapi;
    // The last field is the country id that is passed to CountryCode, which is why the test
    // expects a single question about country 0.
    Destination destination{"555", "(171)", "44", 0};
    // Translation wins over the location rules when both are asked for.
    auto result =
        ComposeDialStrings(kComposeTapiTranslation | kComposeLocationRules, destination, Toronto(), &tapi);
    ASSERT_EQ(result.status, ComposeStatus::Ok);
    // The canonical form is a plus sign, the country code, the area in brackets and the number.
    // This text goes to the translator, and its answer is used as it is, without Toronto's access
    // digits.
    EXPECT_EQ(tapi.canonical, "+44 (171) 555");
    EXPECT_EQ(tapi.countries_asked, std::vector<uint32_t>{0});
    EXPECT_EQ(result.strings.dialable, "9,01144171555");
    EXPECT_EQ(result.strings.displayable, "+44 (171) 555");

    // Without an area the brackets go too, and no empty pair is left in the canonical number.
    destination.area = "";
    ComposeDialStrings(kComposeTapiTranslation, destination, std::nullopt, &tapi);
    EXPECT_EQ(tapi.canonical, "+44 555");

    // The destination still says 44, but the translator no longer knows a code for the country.
    // The number then goes out bare, so the code comes from the translator and not from the text.
    tapi.code.reset();
    ComposeDialStrings(kComposeTapiTranslation, destination, std::nullopt, &tapi);
    EXPECT_EQ(tapi.canonical, "555");

    tapi.error = static_cast<int32_t>(0x80000005);
    result = ComposeDialStrings(kComposeTapiTranslation, destination, std::nullopt, &tapi);
    EXPECT_EQ(result.status, ComposeStatus::TapiError);
    // The translator's error code is handed on unchanged, so the caller can choose a message for
    // it.
    EXPECT_EQ(result.tapi_error, tapi.error);

    tapi.error = 0;
    // One character over the limit. The length check covers TAPI's answer as well as strings
    // composed here.
    tapi.answer.dialable = std::string(kDialStringLimit + 1, '1');
    EXPECT_EQ(ComposeDialStrings(kComposeTapiTranslation, destination, std::nullopt, &tapi).status,
              ComposeStatus::TooLong);
}

TEST(TapiDialString, SplitSetByDeviceCapabilities) {
    // The set holds the modifiers the line cannot perform. Each capability removes its own
    // characters, dial tone both W and w, while "?" stays in because none of the three
    // capabilities covers it.
    EXPECT_EQ(SplitSetFor(0), "$Ww@?");
    EXPECT_EQ(SplitSetFor(kDevCapDialBilling | kDevCapDialDialTone | kDevCapDialQuiet), "?");
    EXPECT_EQ(SplitSetFor(kDevCapDialDialTone), "$@?");
    ASSERT_NE(FindDialModifier('w'), nullptr);
    EXPECT_EQ(FindDialModifier('w')->prompt, kTextPromptDialTone);
    // An ordinary digit gives null, so a caller must test the result before it reads the prompt.
    EXPECT_EQ(FindDialModifier('9'), nullptr);
}

// Collects pieces until the dialer reports anything else. An error would end the loop just like
// the regular end, so the first test using it also checks AtEnd.
std::vector<std::string> AllPieces(PieceDialer& dialer) {
    std::vector<std::string> pieces;
    PieceDialer::Piece piece;
    while (dialer.Next(true, piece) == PieceDialer::Status::Piece) pieces.push_back(piece.text);
    return pieces;
}

TEST(TapiDialString, PiecesAroundModifiers) {
    struct Case {
        const char* dialable;
        uint32_t capabilities;
        std::vector<std::string> pieces;
    };
    // The modifier at a split is taken out and a semicolon put in its place: "9W555" gives "9;"
    // and "555". A modifier at the very end still gives "555;", with no empty piece after it. When
    // the line can perform the modifier, it stays in the text.
    const Case cases[] = {
        {"9W555", kDevCapDialDialTone, {"9W555"}},
        {"9W555", 0, {"9;", "555"}},
        {"9w5?55", kDevCapDialDialTone, {"9w5;", "55"}},
        {"555W", 0, {"555;"}},
        {"", 0, {}},
    };
    for (const auto& c : cases) {
        PieceDialer dialer;
        dialer.Begin(c.dialable, SplitSetFor(c.capabilities));
        EXPECT_EQ(AllPieces(dialer), c.pieces) << c.dialable;
        EXPECT_TRUE(dialer.AtEnd()) << c.dialable;
    }

    PieceDialer dialer;
    dialer.Begin("9W555", SplitSetFor(0));
    PieceDialer::Piece piece;
    // Stopping the first piece at a modifier needs partial dialing on the address.
    EXPECT_EQ(dialer.Next(false, piece), PieceDialer::Status::PartialDialUnsupported);
    // The refusal above used up nothing: the same first piece is still there once partial dialing
    // is allowed.
    ASSERT_EQ(dialer.Next(true, piece), PieceDialer::Status::Piece);
    EXPECT_TRUE(piece.first);
    EXPECT_EQ(piece.text, "9;");
    // The character that was cut out is kept here, because it decides which prompt the user sees
    // before the next piece.
    EXPECT_EQ(piece.split, 'W');
    EXPECT_EQ(FindDialModifier(piece.split)->prompt, kTextPromptDialTone);
    // This piece passes without partial dialing, as it is not the first and nothing follows it. A
    // split of 0 says that no prompt comes after it.
    ASSERT_EQ(dialer.Next(false, piece), PieceDialer::Status::Piece);
    EXPECT_FALSE(piece.first);
    EXPECT_EQ(piece.text, "555");
    EXPECT_EQ(piece.split, 0);
    EXPECT_EQ(dialer.Next(true, piece), PieceDialer::Status::Finished);
}

TEST(TapiDialString, RefusedPieceIsDialedOnceMoreSplitAtEveryModifier) {
    PieceDialer dialer;
    // The line claims all three modifier groups, so only the "?" splits at first and "2$3W4" stays
    // in one piece until the line refuses it.
    dialer.Begin("1?2$3W4", SplitSetFor(kDevCapDialBilling | kDevCapDialDialTone | kDevCapDialQuiet));
    PieceDialer::Piece piece;
    ASSERT_EQ(dialer.Next(true, piece), PieceDialer::Status::Piece);
    EXPECT_EQ(piece.text, "1;");
    ASSERT_EQ(dialer.Next(true, piece), PieceDialer::Status::Piece);
    EXPECT_EQ(piece.text, "2$3W4");
    EXPECT_FALSE(dialer.Refused(0x80000048));  // not a dial-modifier refusal: the attempt ends
    // A modifier refusal takes the dialer back to the start of the refused piece and splits from
    // there at all modifiers. The "1;" sent before is not repeated, so the remaining pieces are
    // "2;", "3;" and "4".
    ASSERT_TRUE(dialer.Refused(kLineErrDialBilling));
    EXPECT_EQ(AllPieces(dialer), (std::vector<std::string>{"2;", "3;", "4"}));
    // Once every modifier is split off, a further refusal ends the attempt.
    EXPECT_FALSE(dialer.Refused(kLineErrDialDialTone));
}

}  // namespace
