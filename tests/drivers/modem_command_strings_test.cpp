// The texts the modem driver sends: command lines, the speaker command, the speed probe's codes,
// the numbers of a connect and the dial string of one attempt.
#include "command_strings.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace lk::modem;

// CommandLine skips leading blanks, puts AT in front unless the text already begins with it in
// either case, and then replaces the /(name) macros. Macro names are matched without regard to
// case: S37=/(BaUd)X at 57600 gives ATS37=57600X. An unknown name expands to nothing, an unclosed
// macro drops out of the line, and a slash with no parenthesis after it stays as typed.
TEST(ModemCommandLine, PrefixMacrosAndBlanks) {
    struct Case {
        std::string_view text;
        uint32_t baud;
        std::string_view str1;
        std::string_view line;
    };
    const Case cases[] = {
        {"ATZ", 19200, "", "ATZ"},
        {"Z", 19200, "", "ATZ"},
        {"  atz", 19200, "", "atz"},
        {"", 19200, "", "AT"},
        {"\t", 19200, "", "AT"},
        {"&F&C1/(STR1)", 2400, "4",
         "AT&F&C1"
         "4"},
        {"S37=/(baud)", 2400, "", "ATS37=2400"},
        {"S37=/(BaUd)X", 57600, "", "ATS37=57600X"},
        {"&F/(NAME)&C1", 2400, "", "AT&F"},
        {"&F/(STR", 2400, "7", "AT&F"},
        {"/X/", 2400, "", "AT/X/"},
        // Extra commands may be longer than one modem line: nothing is cut.
        {std::string_view("E1V1Q0&C1&D2S7=60S11=55S10=14&K3&Q5W2S95=44S36=7S48=7+MS=11,1,300,33600X4"), 9600,
         "", "ATE1V1Q0&C1&D2S7=60S11=55S10=14&K3&Q5W2S95=44S36=7S48=7+MS=11,1,300,33600X4"},
    };
    for (const auto& c : cases) EXPECT_EQ(CommandLine(c.text, c.baud, c.str1), c.line) << c.text;
}

TEST(ModemCommandLine, SpeakerAndAutoAnswer) {
    struct Case {
        ModemGroup group;
        SpeakerSettings settings;
        std::string_view line;
    };
    // The settings read, in order: speaker off, volume, answering, rings. Speaker off gives M0 and
    // leaves out the L command. The volume must stay one digit, so 42 becomes L9. S0 carries the
    // rings only when answering and is 0 otherwise, whatever the ring count says.
    const Case cases[] = {
        {ModemGroup::Plain, {false, 1, false, 2}, "ATM1L1S0=0"},
        {ModemGroup::Plain, {false, 1, true, 2}, "ATM1L1S0=2"},
        {ModemGroup::Plain, {true, 3, true, 4}, "ATM0S0=4"},
        {ModemGroup::Plain, {false, 42, false, 0}, "ATM1L9S0=0"},
        // An answering session with rings 0 would never pick up.
        {ModemGroup::Plain, {false, 2, true, 0}, "ATM1L2S0=1"},
        {ModemGroup::NoSpeaker, {false, 1, true, 3}, "ATS0=3"},
        {ModemGroup::NoSpeaker, {false, 1, false, 3}, "ATS0=0"},
    };
    for (const auto& c : cases) EXPECT_EQ(CommandLine(SpeakerCommand(c.group, c.settings), 0, ""), c.line);
}

TEST(ModemCommandLine, GroupsBySpeedDigitAndDeviceName) {
    EXPECT_EQ(GroupOf("91000200"), ModemGroup::SpeedDigit);
    EXPECT_EQ(GroupOf("94000173"), ModemGroup::SpeedProbe);
    EXPECT_EQ(GroupOf("93000176"), ModemGroup::NoSpeaker);
    EXPECT_EQ(GroupOf("96000050"), ModemGroup::DirectConnection);
    EXPECT_EQ(GroupOf("93000055"), ModemGroup::Plain);
    EXPECT_EQ(GroupOf(""), ModemGroup::Plain);
    // A speed without a digit of its own, such as 110, gets the same "7" as 19200.
    const std::pair<uint32_t, std::string_view> digits[] = {
        {300, "1"}, {600, "2"}, {1200, "3"}, {2400, "4"}, {4800, "5"}, {9600, "6"}, {19200, "7"}, {110, "7"},
    };
    for (const auto& [baud, digit] : digits) EXPECT_EQ(SpeedDigit(baud), digit) << baud;
    // The two macros expand side by side: the digit 4 for 2400, then the speed itself, which makes
    // 42400 after &F.
    EXPECT_EQ(CommandLine("&F/(STR1)/(baud)", 2400, SpeedDigit(2400)), "AT&F42400");
}

// Begin puts the session's speed into entry 0, ahead of the fixed speeds. As 19200 is also the
// first fixed speed, it is tried twice before 9600. Each Next resumes after the entry the previous
// call stopped at, so a caller asks again whenever the modem stays silent.
TEST(ModemSpeedProbe, FindsTheSpeedTheModemAnswersAndKeepsTheSessionsCode) {
    SpeedTable table;
    table.Begin(19200);
    std::vector<uint32_t> tried;
    const auto take = [&](uint32_t speed) {
        tried.push_back(speed);
        return SpeedTable::ProbeTry::Set;
    };
    // The modem answers only at 9600: entries 0 and 1 (19200) stay silent.
    EXPECT_EQ(table.Next(take), 19200u);
    EXPECT_EQ(table.Next(take), 19200u);
    EXPECT_EQ(table.Next(take), 9600u);
    EXPECT_EQ(tried, (std::vector<uint32_t>{19200, 19200, 9600}));
    // The probe has moved on to 9600, yet entry 0 still holds the code found for the session's own
    // speed.
    EXPECT_EQ(table.CodeFor(19200), "5");
    EXPECT_EQ(table.At(0).code, "5");
}

TEST(ModemSpeedProbe, RefusedSpeedsAreSkippedAndAFailureEndsIt) {
    SpeedTable table;
    table.Begin(110);  // not in the table: entry 0 keeps its earlier code
    EXPECT_EQ(table.At(0).code, " ");
    std::vector<uint32_t> tried;
    // One call runs past the skipped entries 110 and 19200 and returns at the first speed that
    // could be set.
    EXPECT_EQ(table.Next([&](uint32_t speed) {
        tried.push_back(speed);
        return speed == 9600 ? SpeedTable::ProbeTry::Set : SpeedTable::ProbeTry::Skip;
    }),
              9600u);
    EXPECT_EQ(tried, (std::vector<uint32_t>{110, 19200, 9600}));
    EXPECT_EQ(table.Next([](uint32_t) { return SpeedTable::ProbeTry::Fail; }), std::nullopt);

    // Begin starts over from entry 0 even after a failed probe. When every speed is skipped, the
    // callback runs once for each of the ten entries and Next then returns no speed.
    int calls = 0;
    table.Begin(7200);
    EXPECT_EQ(table.At(0).code, "35");
    EXPECT_EQ(table.Next([&](uint32_t) {
        ++calls;
        return SpeedTable::ProbeTry::Skip;
    }),
              std::nullopt);
    EXPECT_EQ(calls, 10);
}

TEST(ModemDestinations, AttemptsTakeTheNumbersInTurn) {
    struct Case {
        std::string text;
        std::vector<std::string> attempts;
    };
    // The byte 0xFF separates the numbers. A trailing separator adds no empty attempt, while an
    // empty number in the middle ends the list, so B is not reached in the last case. The literals
    // are split because B would otherwise be read as another digit of the hex escape.
    const Case cases[] = {
        {"A\xFF"
         "B",
         {"A", "B", "A", "B"}},
        {"555-1234", {"555-1234", "555-1234"}},
        {"A\xFF", {"A", "A"}},
        {"A\xFF\xFF"
         "B",
         {"A", "A", "A"}},
    };
    for (const auto& c : cases) {
        DestinationList list;
        list.Assign(c.text);
        std::vector<std::string> dialled;
        // Asking for more attempts than there are numbers shows the list wrapping round to its
        // start.
        for (size_t i = 0; i < c.attempts.size(); ++i) dialled.push_back(list.Next());
        EXPECT_EQ(dialled, c.attempts);
    }
}

// The location the rules are tested from: country 1, area 200. A request for the same pair is
// local unless long distance is asked for.
DialLocation Home() {
    DialLocation location;
    location.prefix = "9,";
    location.suffix = "#";
    location.use_prefix = location.use_suffix = true;
    location.country = "1";
    location.area = "200";
    location.intl_access = "011";
    location.long_access = "1";
    return location;
}

DialRequest Request(std::string number, bool pulse, std::string area, std::string country,
                    bool long_distance = false, std::optional<DialLocation> location = std::nullopt,
                    std::optional<DialCard> card = std::nullopt) {
    return {std::move(number),   pulse,          std::move(area), std::move(country), long_distance,
            std::move(location), std::move(card)};
}

// The dialled line drops the hyphen that the display keeps. Long distance adds the access digit
// and area even at home: 9, then 1, 200, 5551234 and #. Abroad the order is 9, then 011, country
// 44, area 200, number 123 and #. Without a location, area and country are ignored.
TEST(ModemDialString, LocationRules) {
    struct Case {
        std::string_view name;
        DialRequest request;
        std::string_view line;
        std::string_view display;
    };
    // Pulse set in the location is enough for ATDP; the request itself asks for tone.
    auto pulse_home = Home();
    pulse_home.use_pulse = true;
    const Case cases[] = {
        {"no location", Request("555-1234", false, "300", "44"), "ATDT5551234", " 555-1234 "},
        {"pulse", Request("555-1234", true, "", ""), "ATDP5551234", " 555-1234 "},
        {"same area", Request("555-1234", false, "200", "1", false, Home()), "ATDT9,5551234#",
         "9, 555-1234 #"},
        {"other area", Request("555-1234", false, "300", "1", false, Home()), "ATDT9,3005551234#",
         "9, 300555-1234 #"},
        {"long distance", Request("555-1234", false, "200", "1", true, Home()), "ATDT9,12005551234#",
         "9, 1200555-1234 #"},
        // Abroad the area code is always dialled, and the country's name is not.
        {"abroad", Request("123", false, "200", "United Kingdom (44)", false, Home()), "ATDT9,01144200123#",
         "9, 01144200123 #"},
        {"abroad by code", Request("123", false, "99", "44", false, Home()), "ATDT9,0114499123#",
         "9, 0114499123 #"},
        {"location pulse", Request("555", false, "", "", false, pulse_home), "ATDP9,555#", "9, 555 #"},
    };
    for (const auto& c : cases) {
        const auto text = BuildDialString(c.request);
        EXPECT_EQ(text.line, c.line) << c.name;
        EXPECT_EQ(text.display, c.display) << c.name;
    }
}

TEST(ModemDialString, CallingCard) {
    DialCard card;
    card.access_number = "8005550000";
    card.card_number = "4321";
    card.long_access = "0";
    card.intl_access = "01";
    // Step 1 dials the access number, step 2 the destination with the card's own access digits (0,
    // 300, 5551234), step 3 the card number. Zeros add nothing.
    card.sequence = {1, 2, 3, 0, 0, 0, 0};

    // The request holds its own copy of the card, so the sequence changes below leave this one
    // intact for the last case.
    DialRequest request = Request("555-1234", false, "300", "1", true, Home(), card);
    auto text = BuildDialString(request);
    EXPECT_EQ(text.line,
              "ATDT9,8005550000"
              "03005551234"
              "4321#");
    EXPECT_EQ(text.display,
              "9,8005550000"
              "03005551234"
              "****#");
    // The card number may go to the modem but must not show on screen; the display has one
    // asterisk for each digit.
    EXPECT_EQ(text.display.find("4321"), std::string::npos);

    // Pauses, waits and tones.
    request.card->sequence = {104, 1, 105, 101, 4, 7, 9};
    text = BuildDialString(request);
    // Without steps 2 and 3 neither the destination nor the card number is dialled. The display
    // keeps the commas and shows a blank for each of W, T and !.
    EXPECT_EQ(text.line, "ATDT9,,,8005550000,,WT!#");
    EXPECT_EQ(text.display, "9,,,8005550000,,   #");

    // Abroad the card's own international access takes the place of ours.
    request.card->sequence = {2, 3, 0, 0, 0, 0, 0};
    request.country = "44";
    text = BuildDialString(request);
    // After the prefix come 01 from the card, country 44, area 300 and the number; the 011 of the
    // location is absent.
    EXPECT_EQ(text.line,
              "ATDT9,01443005551234"
              "4321#");

    // A local number that only happens to begin with the access digits is not dialled by card.
    request = Request("155", false, "200", "1", false, Home(), card);
    // Here 155 begins with 1, the location's long distance digit, but is in the home area, so none
    // of the card's steps are used.
    text = BuildDialString(request);
    EXPECT_EQ(text.line, "ATDT9,155#");
    EXPECT_EQ(text.display, "9,155#");
}

}  // namespace
