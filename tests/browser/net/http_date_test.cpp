// Last-Modified dates as servers write them.
#include <gtest/gtest.h>

#include <optional>

#include "http_date.h"

namespace {

constexpr std::int32_t kGmt = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT

TEST(HttpDate, ReadsTheAcceptedFormsAndZones) {
    const struct {
        const char* text;
        int presentYear;
        std::int64_t expected;
    } cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", 2026, kGmt},
        {"06 Nov 1994 08:49:37 GMT", 2026, kGmt},
        {"Sun, 06 Nov 1994 08:49:37", 2026, kGmt},
        {"Sunday, 06-Nov-94 08:49:37 GMT", 1996, kGmt},
        // Two-digit years go to the nearest century, the previous one included.
        {"Sunday, 06-Nov-94 08:49:37 GMT", 2026, kGmt},
        {"Sunday, 06-Nov-30 08:49:37 GMT", 2026, kGmt + 1136073600LL},
        {"Sun, 06 Nov 1994 08:49:37 EST", 2026, kGmt + 5 * 3600},
        {"Sun, 06 Nov 1994 08:49:37 PDT", 2026, kGmt + 7 * 3600},
        {"Sun, 06 Nov 1994 08:49:37 -0500", 2026, kGmt + 5 * 3600},
        {"Sun, 06 Nov 1994 08:49:37 +0130", 2026, kGmt - 90 * 60},
        {"Sun, 06 Nov 1994 08:49:37 -0130", 2026, kGmt + 90 * 60},
        {"Sun, 06 Nov 1994 08:49:37 Z", 2026, kGmt},
        {"Sun, 06 Nov 1994 08:49:37 N", 2026, kGmt - 3600},
        {"Sun, 06 Nov 1994 08:49:37 A", 2026, kGmt + 3600},
        {"Sun, 06 Nov 1994 08:49:37 M", 2026, kGmt + 12 * 3600},
        {"Sun, 06 Nov 1994 08:49:37 UT", 2026, kGmt},
        {"Sun, 06 Nov 1994 08", 2026, kGmt - 49 * 60 - 37},
        // A month written in full is not one of the abbreviations, and reads as January.
        {"06 November 1994 08:49:37 GMT", 2026, kGmt - 26265600},
        {"6Nov1994 08:49:37 GMT", 2026, kGmt},
        {"Thu, 29 Feb 2024 23:59:59 GMT", 2026, 1709251199},
    };
    for (const auto& c : cases) {
        const auto value = ParseHttpDate(c.text, c.presentYear);
        ASSERT_TRUE(value) << c.text;
        EXPECT_EQ(*value, c.expected) << c.text << " in " << c.presentYear;
    }
}

TEST(HttpDate, RejectsOtherFormsAndDatesOutsideTheStoredRange) {
    for (const char* text :
         {"Sun Nov  6 08:49:37 1994", "Sun, 06 Nov 1994", "", "   ", "06 Nov 1994 08:49:37 GMT!x",
          "06 Nov 2094 08:49:37 GMT", "06 Nov 1901 08:49:37 GMT", "06 Nov 99999999999999999999 08:49:37 GMT",
          "06 Nov 1994 99999999999999999999"}) {
        EXPECT_FALSE(ParseHttpDate(text, 2026)) << text;
    }
}

TEST(HttpDate, TheClockPlacesTwoDigitYearsWhenNoYearIsGiven) {
    // 94 is 1994 from any present year before 2044.
    EXPECT_EQ(ParseHttpDate("Sunday, 06-Nov-94 08:49:37 GMT"), std::optional<std::int32_t>(kGmt));
}

}  // namespace
