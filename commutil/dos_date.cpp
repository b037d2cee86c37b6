// Date arithmetic with March-based years: 400-year cycles of 146097 days, 4-year cycles of 1461.
#include "dos_date.h"

namespace lkmutili {

namespace {

constexpr unsigned kDosYearBase = 1980;
constexpr unsigned kEpochYear = 1600;
constexpr unsigned kLastYear = 3999;
constexpr unsigned kSecondsPerDay = 86400;
constexpr unsigned kTwoDigitBase = 1900;

unsigned FullYear(unsigned year) {
    return year < 100 ? year + kTwoDigitBase : year;
}

}  // namespace

std::uint16_t PackDosDate(std::uint16_t year, std::uint16_t month, std::uint16_t day) {
    return static_cast<std::uint16_t>(((year - kDosYearBase) << 9) | (month << 5) | day);
}

CivilDate UnpackDosDate(std::uint16_t packed) {
    return CivilDate{static_cast<std::uint16_t>((packed >> 9) + kDosYearBase),
                     static_cast<std::uint16_t>((packed >> 5) & 0x0F),
                     static_cast<std::uint16_t>(packed & 0x1F)};
}

std::uint16_t PackDosTime(std::uint16_t hour, std::uint16_t minute, std::uint16_t second) {
    return static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

TimeOfDay UnpackDosTime(std::uint16_t packed) {
    return TimeOfDay{static_cast<std::uint16_t>(packed >> 11),
                     static_cast<std::uint16_t>((packed >> 5) & 0x3F),
                     static_cast<std::uint16_t>((packed & 0x1F) * 2)};
}

bool IsLeapYear(unsigned year) {
    return year % 4 == 0 && year % 4000 != 0 && (year % 100 != 0 || year % 400 == 0);
}

unsigned DaysInMonth(unsigned year, unsigned month) {
    switch (month) {
        case 2: return IsLeapYear(year) ? 29 : 28;
        case 4:
        case 6:
        case 9:
        case 11: return 30;
        case 1:
        case 3:
        case 5:
        case 7:
        case 8:
        case 10:
        case 12: return 31;
        default: return 0;
    }
}

bool IsValidDate(unsigned year, unsigned month, unsigned day) {
    year = FullYear(year);
    return year >= kEpochYear && year <= kLastYear && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInMonth(year, month);
}

std::uint32_t DayNumber(unsigned year, unsigned month, unsigned day) {
    year = FullYear(year);
    if (!IsValidDate(year, month, day)) return 0;
    if (year == kEpochYear && month == 1) return day - 1;
    if (year == kEpochYear && month == 2) return day + 30;
    unsigned m = 0, y = year;
    if (month >= 3) {
        m = month - 3;
    } else {
        m = month + 9;
        y = year - 1;
    }
    y -= kEpochYear;
    return (153 * m + 2) / 5 + (1461 * (y % 100)) / 4 + (146097 * (y / 100)) / 4 + day + 59;
}

CivilDate DateOfDayNumber(std::uint64_t n) {
    if (n < 31)
        return CivilDate{static_cast<std::uint16_t>(kEpochYear), 1, static_cast<std::uint16_t>(n + 1)};
    if (n <= 59)
        return CivilDate{static_cast<std::uint16_t>(kEpochYear), 2, static_cast<std::uint16_t>(n - 30)};
    const std::uint64_t j = 4 * n - 237;
    const std::uint64_t c = j / 146097;
    const std::uint64_t d = (j % 146097) / 4;
    const std::uint64_t k = 4 * d + 3;
    std::uint64_t y = 100 * c + k / 1461;
    const std::uint64_t e = ((k % 1461) + 4) / 4;
    const std::uint64_t f = 5 * e - 3;
    const std::uint64_t m = f / 153;
    const std::uint64_t day = ((f % 153) + 5) / 5;
    std::uint64_t month = 0;
    if (m < 10) {
        month = m + 3;
    } else {
        month = m - 9;
        y += 1;
    }
    return CivilDate{static_cast<std::uint16_t>(y + kEpochYear), static_cast<std::uint16_t>(month),
                     static_cast<std::uint16_t>(day)};
}

void AddSeconds(CivilDate& date, TimeOfDay& time, std::uint32_t seconds) {
    const std::uint64_t total = std::uint64_t{seconds} + std::uint64_t{time.hour} * 3600 +
                                std::uint64_t{time.minute} * 60 + time.second;
    const std::uint64_t day = DayNumber(date.year, date.month, date.day) + total / kSecondsPerDay;
    date = DateOfDayNumber(day);
    const std::uint64_t rest = total % kSecondsPerDay;
    time.hour = static_cast<std::uint16_t>(rest / 3600);
    time.minute = static_cast<std::uint16_t>((rest % 3600) / 60);
    time.second = static_cast<std::uint16_t>(rest % 60);
}

}  // namespace lkmutili
