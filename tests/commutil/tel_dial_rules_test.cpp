// Dialing rules: canonical numbers, the location's access rules, the calling-card steps, the stored
// form of card numbers and init-command editing.
#include <gtest/gtest.h>

#include <cstring>

#include "dial_rules.h"

namespace {

using namespace lkmutili;

TEST(TelDialRulesTest, RecognisesCanonicalNumbers) {
    const struct {
        const char* text;
        bool canonical;
    } cases[] = {
        {"+1 (200) 555", true}, {"  +1 (200) 555", true}, {"+44 99 123", true}, {"+1 (200) ", true},
        {"555", false},         {"+1 () 555", false},     {"+1", false},        {"+1 ", false},
        {"+1 (200", false},     {"+1 (200)", false},      {"", false},
    };
    // A bracketed area needs content and a blank after it, but the local part may be empty: "+1
    // (200) " passes while "+1 (200)" does not.
    for (const auto& c : cases) EXPECT_EQ(IsCanonicalNumber(c.text), c.canonical) << c.text;
}

TEST(TelDialRulesTest, SplitsAndMakesCanonicalNumbers) {
    // Blanks in front and between the parts are dropped, but those inside the local number stay,
    // as in "123 4".
    const auto parts = SplitCanonicalNumber("  +44 (99)  123 4");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->country, "44");
    EXPECT_EQ(parts->area, "99");
    EXPECT_EQ(parts->local, "123 4");
    const auto noArea = SplitCanonicalNumber("+44 99 123");
    ASSERT_TRUE(noArea);
    EXPECT_EQ(noArea->area, "");
    // Only brackets mark an area. Without them the 99 stays at the front of the local number.
    EXPECT_EQ(noArea->local, "99 123");
    EXPECT_FALSE(SplitCanonicalNumber("555"));

    EXPECT_EQ(MakeCanonicalNumber("1", "200", "555"), "+1 (200) 555");
    // Without an area no canonical form is made; the empty result tells the caller so.
    EXPECT_EQ(MakeCanonicalNumber("1", "", "555"), "");
}

TEST(TelDialRulesTest, BuildsNumbersByTheLocationsRules) {
    const NumberParts location{"1", "200", ""};
    const struct {
        const char* number;
        std::uint32_t flags;
        const char* built;
        AccessAdded access;
    } cases[] = {
        {"+1 (200) 555", 0, "555", AccessAdded::None},
        {"+1 (300) 555", 0, "1-300-555", AccessAdded::LongDistance},
        {"+44 (99) 123", 0, "011-44-99-123", AccessAdded::International},
        {"+1 (300) 555", 1, "300-555", AccessAdded::None},
        {"+1 (200) 555", 1, "555", AccessAdded::None},
        {"+1 (200) 555", 2, "1-200-555", AccessAdded::LongDistance},
        {"+44 (99) 123", 2, "011-44-99-123", AccessAdded::International},
        {"+1 (200) 555", 0x3C, "011-1-200-555", AccessAdded::International},
        {"+1 (200) 555", 0x2C, "1-200-555", AccessAdded::LongDistance},
        {"+1 (200) 555", 0x04, "555", AccessAdded::None},
        {"+1 (200) 555", 0x08, "555", AccessAdded::None},
        {"+1 555", 2, "1--555", AccessAdded::LongDistance},  // an empty area keeps its place
    };
    for (const auto& c : cases) {
        const auto parts = SplitCanonicalNumber(c.number);
        ASSERT_TRUE(parts) << c.number;
        // With flags 0, a number in the location's own country and area loses both, and another
        // area gets the long access digits. Flag 1 leaves those digits off: "300-555". Flag 2
        // keeps the long form even for the own area: "1-200-555".
        const auto built = BuildNumberParts(*parts, location, "1", "011", c.flags);
        EXPECT_EQ(built.text, c.built) << c.number << " flags " << c.flags;
        EXPECT_EQ(built.access, c.access) << c.number << " flags " << c.flags;
    }
}

TEST(TelDialRulesTest, MapsDialingChoicesToFlags) {
    EXPECT_EQ(BuildNumberFlagsForChoice(0), 2u);
    EXPECT_EQ(BuildNumberFlagsForChoice(1), 6u);
    EXPECT_EQ(BuildNumberFlagsForChoice(2), 10u);
    EXPECT_EQ(BuildNumberFlagsForChoice(3), 6u);
}

// The input holds a view and bare pointers, so number, prefix, suffix and card must outlive it;
// the tests pass named objects for that. A null prefix is not the same as an empty one.
CardSequenceInput Input(std::string_view number, const std::string* prefix, const std::string* suffix,
                        const CardDialingRecord* card = nullptr) {
    CardSequenceInput in;
    in.number = number;
    in.longAccess = "1";
    in.intlAccess = "011";
    in.prefix = prefix;
    in.suffix = suffix;
    in.card = card;
    return in;
}

// The braces clear the record, so steps not listed are 0. The list must not be longer than the
// Steps array, as the loop does not check it.
CardDialingRecord Card(std::initializer_list<std::uint16_t> steps) {
    CardDialingRecord card{};
    CopyField(card.AccessNumber, sizeof card.AccessNumber, "800");
    CopyField(card.CardNumber, sizeof card.CardNumber, "12345");
    CopyField(card.LongAccessNumber, sizeof card.LongAccessNumber, "109");
    CopyField(card.IntlAccessNumber, sizeof card.IntlAccessNumber, "10901");
    int i = 0;
    for (const auto step : steps) card.Steps[i++] = step;
    return card;
}

TEST(TelDialRulesTest, PrefixAndToneOrPulseLetterWithoutCard) {
    const std::string prefix = "9", empty;
    auto in = Input("1-300-555", &prefix, &empty);
    auto out = ApplyCardSequence(in);
    // The T for tone is only for the modem, so it appears in the dialed text but not in the
    // displayed one. It belongs to the prefix step, and even an empty prefix brings it in.
    EXPECT_EQ(out.dial, "T91-300-555");
    EXPECT_EQ(out.display, "91-300-555");
    in.pulse = true;
    in.prefix = nullptr;  // no prefix at all drops the letter too
    out = ApplyCardSequence(in);
    EXPECT_EQ(out.dial, "1-300-555");
    const std::string suffix = "#";
    in.suffix = &suffix;
    in.prefix = &prefix;
    EXPECT_EQ(ApplyCardSequence(in).dial, "P91-300-555#");
}

TEST(TelDialRulesTest, CardStepsMaskTheCardNumberInTheDisplay) {
    const std::string prefix = "9";
    // Step 1 puts in the access number 800, step 4 a wait, shown as a blank, step 2 the number
    // with its leading 1 replaced by 109, and step 3 the card number, shown as one asterisk per
    // digit.
    const auto card = Card({1, 4, 2, 4, 3, 0, 0});
    auto in = Input("1-300-555", &prefix, nullptr, &card);
    in.builtAccess = AccessAdded::LongDistance;
    const auto out = ApplyCardSequence(in);
    EXPECT_EQ(out.dial, "T9800W109-300-555W12345");
    EXPECT_EQ(out.display, "9800 109-300-555 *****");

    in.number = "011-44-99-123";
    // For an international number step 2 replaces 011 by the card's international access digits,
    // 10901.
    in.builtAccess = AccessAdded::International;
    EXPECT_EQ(ApplyCardSequence(in).dial, "T9800W10901-44-99-123W12345");
}

TEST(TelDialRulesTest, StepCodes) {
    const struct {
        std::uint16_t step;
        const char* dial;
        const char* display;
    } cases[] = {
        {0, "", ""},   {5, "$", " "},     {6, "P", " "},     {7, "T", " "},
        {8, "", ""},   {9, "!", " "},     {10, "", ""},      {100, "", ""},
        {101, "", ""}, {104, ",,", ",,"}, {105, ",,", ",,"}, {2, "109-5", "109-5"},
    };
    for (const auto& c : cases) {
        // One step at a time, with no prefix, so nothing but the output of that step appears. Step
        // 2 turns "1-5" into "109-5".
        const auto card = Card({c.step});
        auto in = Input("1-5", nullptr, nullptr, &card);
        in.builtAccess = AccessAdded::LongDistance;
        const auto out = ApplyCardSequence(in);
        EXPECT_EQ(out.dial, c.dial) << c.step;
        EXPECT_EQ(out.display, c.display) << c.step;
    }
}

TEST(TelDialRulesTest, LocalNumberStartingWithTheAccessDigitsDialsWithoutCard) {
    const std::string prefix;
    const auto card = Card({1, 2, 3});
    // The builder made "155" of +1 (200) 155 at a location in area 200: a local call.
    auto in = Input("155", &prefix, nullptr, &card);
    // The builder's verdict outranks the digits: the leading 1 of "155" is part of a local number,
    // so the card steps are skipped.
    in.builtAccess = AccessAdded::None;
    EXPECT_EQ(ApplyCardSequence(in).dial, "T155");
    // Text given as it is keeps the leading-digits test.
    in.builtAccess.reset();
    EXPECT_EQ(ApplyCardSequence(in).dial,
              "T80010955"
              "12345");
}

TEST(TelDialRulesTest, WorkTextsAreCut) {
    // Prefix and number come to 400 characters, and both the dialed and the displayed text must
    // end exactly at the limit.
    const std::string prefix(200, '9');
    const std::string number(200, '5');
    auto in = Input(number, &prefix, nullptr);
    const auto out = ApplyCardSequence(in);
    EXPECT_EQ(out.dial.size(), kDialWorkLimit);
    EXPECT_EQ(out.display.size(), kDialWorkLimit);
}

TEST(TelDialRulesTest, CardNumbersAreStoredWithoutTheirDigits) {
    const struct {
        const char* plain;
    } cases[] = {{"1234567890123456"}, {"4111 1111-1111"}, {"12AB34CD*#PTW9"}, {""}};
    for (const auto& c : cases) {
        std::string text = c.plain;
        ScrambleCardNumber(text);
        EXPECT_EQ(text.size(), std::strlen(c.plain));
        for (size_t i = 0; i < text.size(); ++i) {
            // Only digits are replaced, by capital letters, and the length stays the same. Letters
            // of the plain text are kept, so unscrambling must tell them from letters that stand
            // for digits, which the last check proves.
            if (c.plain[i] >= '0' && c.plain[i] <= '9')
                EXPECT_TRUE(text[i] >= 'A' && text[i] <= 'Z') << c.plain;
            else
                EXPECT_EQ(text[i], c.plain[i]) << c.plain;
        }
        UnscrambleCardNumber(text);
        EXPECT_EQ(text, c.plain);
    }
    // Much longer than a real card number, to show that neither direction cuts the text at a fixed
    // size.
    std::string longNumber(600, '7');
    ScrambleCardNumber(longNumber);
    UnscrambleCardNumber(longNumber);
    EXPECT_EQ(longNumber, std::string(600, '7'));
}

TEST(TelDialRulesTest, EditsInitCommands) {
    const struct {
        const char* text;
        const char* edited;
        bool stored;
    } cases[] = {
        {"ATZ<cr>", "ATZ", true}, {"&C1", "AT&C1", true}, {" ATZ ", "ATZ", true}, {"at&f", "at&f", true},
        {"AT", "AT", false},      {"at  ", "at", false},  {"", "AT", false},      {"AT<cr>junk", "AT", false},
    };
    for (const auto& c : cases) {
        // The text is cut at the first <cr>, blanks around it are removed, and AT is put in front
        // unless it is there in either case: "&C1" becomes "AT&C1".
        const auto edited = EditInitCommand(c.text);
        EXPECT_EQ(edited, c.edited) << c.text;
        // A bare AT, in either case, carries no command, so it does not count as something to
        // store.
        EXPECT_EQ(IsStoredInitCommand(edited), c.stored) << c.text;
    }
}

}  // namespace
