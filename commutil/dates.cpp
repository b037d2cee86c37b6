// Date and time exports: the local clock and MS-DOS packed dates and times.
#include <windows.h>

#include "dos_date.h"
#include "lkmutili.h"

using lkmutili::CivilDate;
using lkmutili::TimeOfDay;

namespace {

void Store(WORD* out, WORD value) {
    if (out) *out = value;
}

}  // namespace

extern "C" {

void __stdcall duGetLocalDateTime(WORD* year, WORD* month, WORD* day, WORD* dayOfWeek, WORD* hour,
                                  WORD* minute, WORD* second, WORD* milliseconds) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    Store(year, now.wYear);
    Store(month, now.wMonth);
    Store(day, now.wDay);
    Store(dayOfWeek, now.wDayOfWeek);
    Store(hour, now.wHour);
    Store(minute, now.wMinute);
    Store(second, now.wSecond);
    Store(milliseconds, now.wMilliseconds);
}

void __stdcall duGetLocalDate(WORD* year, WORD* month, WORD* day, WORD* dayOfWeek) {
    duGetLocalDateTime(year, month, day, dayOfWeek, nullptr, nullptr, nullptr, nullptr);
}

void __stdcall duGetLocalTime(WORD* hour, WORD* minute, WORD* second, WORD* milliseconds) {
    duGetLocalDateTime(nullptr, nullptr, nullptr, nullptr, hour, minute, second, milliseconds);
}

WORD __stdcall duPackDosDate(WORD year, WORD month, WORD day) {
    return lkmutili::PackDosDate(year, month, day);
}

WORD __stdcall duUnpackDosDate(WORD packed, WORD* year, WORD* month, WORD* day) {
    const CivilDate date = lkmutili::UnpackDosDate(packed);
    *year = date.year;
    *month = date.month;
    *day = date.day;
    return date.year;
}

WORD __stdcall duPackDosTime(WORD hour, WORD minute, WORD second) {
    return lkmutili::PackDosTime(hour, minute, second);
}

WORD __stdcall duUnpackDosTime(WORD packed, WORD* hour, WORD* minute, WORD* second) {
    const TimeOfDay time = lkmutili::UnpackDosTime(packed);
    *hour = time.hour;
    *minute = time.minute;
    *second = time.second;
    return time.hour;
}

void __stdcall duGetDosDateTime(WORD* dosDate, WORD* dosTime) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    Store(dosDate, lkmutili::PackDosDate(now.wYear, now.wMonth, now.wDay));
    Store(dosTime, lkmutili::PackDosTime(now.wHour, now.wMinute, now.wSecond));
}

WORD __stdcall duGetDosDate() {
    WORD date = 0;
    duGetDosDateTime(&date, nullptr);
    return date;
}

WORD __stdcall duGetDosTime() {
    WORD time = 0;
    duGetDosDateTime(nullptr, &time);
    return time;
}

void __stdcall duAddSecondsToDateTime(WORD* year, WORD* month, WORD* day, WORD* hour, WORD* minute,
                                      WORD* second, DWORD seconds) {
    CivilDate date{*year, *month, *day};
    TimeOfDay time{*hour, *minute, *second};
    lkmutili::AddSeconds(date, time, seconds);
    *year = date.year;
    *month = date.month;
    *day = date.day;
    *hour = time.hour;
    *minute = time.minute;
    *second = time.second;
}

void __stdcall duAddSecondsToDosDateTime(WORD* dosDate, WORD* dosTime, DWORD seconds) {
    WORD year, month, day, hour, minute, second;
    duUnpackDosDate(*dosDate, &year, &month, &day);
    duUnpackDosTime(*dosTime, &hour, &minute, &second);
    duAddSecondsToDateTime(&year, &month, &day, &hour, &minute, &second, seconds);
    *dosDate = duPackDosDate(year, month, day);
    *dosTime = duPackDosTime(hour, minute, second);
}

}  // extern "C"
