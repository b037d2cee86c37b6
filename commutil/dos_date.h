// MS-DOS packed dates and times, and date arithmetic over day numbers from 1 January 1600.
// Windows-free.
#pragma once

#include <cstdint>

namespace lkmutili {

struct CivilDate {
    std::uint16_t year = 0;
    std::uint16_t month = 0;
    std::uint16_t day = 0;
};

struct TimeOfDay {
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
};

std::uint16_t PackDosDate(std::uint16_t year, std::uint16_t month, std::uint16_t day);
CivilDate UnpackDosDate(std::uint16_t packed);
std::uint16_t PackDosTime(std::uint16_t hour, std::uint16_t minute, std::uint16_t second);
TimeOfDay UnpackDosTime(std::uint16_t packed);

bool IsLeapYear(unsigned year);
unsigned DaysInMonth(unsigned year, unsigned month);
// Years below 100 are taken as 19xx; valid years are 1600 to 3999.
bool IsValidDate(unsigned year, unsigned month, unsigned day);

// 0 is 1 January 1600; an invalid date counts as 0.
std::uint32_t DayNumber(unsigned year, unsigned month, unsigned day);
CivilDate DateOfDayNumber(std::uint64_t dayNumber);

// Adds the seconds to a date and time; the sum is kept in 64 bits so that large counts carry into
// the date instead of wrapping.
void AddSeconds(CivilDate& date, TimeOfDay& time, std::uint32_t seconds);

}  // namespace lkmutili
