// Date arithmetic against std::chrono's proleptic Gregorian calendar, over the whole valid range.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "dos_date.h"

namespace {

using namespace std::chrono;
using lkmutili::CivilDate;
using lkmutili::TimeOfDay;

constexpr sys_days kEpoch = sys_days{year{1600} / January / 1};
constexpr sys_days kLast = sys_days{year{3999} / December / 31};

CivilDate FromChrono(sys_days d) {
    const year_month_day ymd{d};
    return CivilDate{static_cast<std::uint16_t>(static_cast<int>(ymd.year())),
                     static_cast<std::uint16_t>(static_cast<unsigned>(ymd.month())),
                     static_cast<std::uint16_t>(static_cast<unsigned>(ymd.day()))};
}

void ExpectDate(const CivilDate& got, const CivilDate& want) {
    EXPECT_EQ(got.year, want.year);
    EXPECT_EQ(got.month, want.month);
    EXPECT_EQ(got.day, want.day);
}

TEST(DosDateTest, DayNumbersAgreeWithChronoOverTheWholeRange) {
    for (sys_days d = kEpoch; d <= kLast; d += days{1}) {
        const CivilDate date = FromChrono(d);
        const auto expected = static_cast<std::uint32_t>((d - kEpoch).count());
        ASSERT_EQ(lkmutili::DayNumber(date.year, date.month, date.day), expected)
            << date.year << "-" << date.month << "-" << date.day;
        const CivilDate back = lkmutili::DateOfDayNumber(expected);
        ASSERT_TRUE(back.year == date.year && back.month == date.month && back.day == date.day) << expected;
        // Adding nothing changes nothing; adding a day is the next calendar day.
        CivilDate same = date;
        TimeOfDay noon{12, 0, 0};
        lkmutili::AddSeconds(same, noon, 0);
        ASSERT_TRUE(same.year == date.year && same.month == date.month && same.day == date.day);
        if (d < kLast) {
            CivilDate next = date;
            TimeOfDay t{23, 59, 59};
            lkmutili::AddSeconds(next, t, 1);
            const CivilDate want = FromChrono(d + days{1});
            ASSERT_TRUE(next.year == want.year && next.month == want.month && next.day == want.day);
            ASSERT_EQ(t.hour + t.minute + t.second, 0);
        }
    }
}

TEST(DosDateTest, LargeSecondCountsCarryIntoTheDate) {
    const std::uint32_t counts[] = {0xFFFFFFFFu, 0xFFFF0000u, 4000000000u, 86399u, 1u};
    const sys_days start = sys_days{year{1996} / March / 15};
    for (const std::uint32_t seconds : counts) {
        CivilDate date{1996, 3, 15};
        TimeOfDay time{23, 30, 10};
        lkmutili::AddSeconds(date, time, seconds);
        const auto total = sys_seconds{start} + hours{23} + minutes{30} + std::chrono::seconds{10} +
                           std::chrono::seconds{seconds};
        const auto day = floor<days>(total);
        ExpectDate(date, FromChrono(day));
        const hh_mm_ss clock{total - day};
        EXPECT_EQ(time.hour, clock.hours().count());
        EXPECT_EQ(time.minute, clock.minutes().count());
        EXPECT_EQ(time.second, clock.seconds().count());
    }
}

TEST(DosDateTest, CalendarRules) {
    struct Case {
        CivilDate start;
        CivilDate after;  // one day later
    } cases[] = {
        {{1996, 2, 28}, {1996, 2, 29}}, {{1900, 2, 28}, {1900, 3, 1}},
        {{2000, 2, 28}, {2000, 2, 29}}, {{95, 6, 1}, {1995, 6, 2}},  // two-digit years are 19xx
        {{1900, 2, 29}, {1600, 1, 2}},                               // invalid: counted from 1 January 1600
        {{1599, 12, 31}, {1600, 1, 2}},                              // before the range
        {{1996, 13, 1}, {1600, 1, 2}},
    };
    for (const auto& c : cases) {
        CivilDate date = c.start;
        TimeOfDay time{};
        lkmutili::AddSeconds(date, time, 86400);
        ExpectDate(date, c.after);
    }
    CivilDate two{95, 1, 1};
    TimeOfDay t{0, 0, 0};
    lkmutili::AddSeconds(two, t, 10);
    EXPECT_EQ(two.year, 1995);
    EXPECT_EQ(t.second, 10);
}

TEST(DosDateTest, PackingAndUnpacking) {
    EXPECT_EQ(lkmutili::PackDosDate(1996, 3, 15), 0x206F);
    const CivilDate d = lkmutili::UnpackDosDate(0x206F);
    ExpectDate(d, {1996, 3, 15});
    EXPECT_EQ(lkmutili::PackDosTime(13, 45, 31), 0x6DAF);
    const TimeOfDay t = lkmutili::UnpackDosTime(0x6DAF);
    EXPECT_EQ(t.hour, 13);
    EXPECT_EQ(t.minute, 45);
    EXPECT_EQ(t.second, 30);
}

}  // namespace
