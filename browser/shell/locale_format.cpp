/*
 * Formats numbers, sizes, dates and times in the user's locale. Init must run first, as it sets
 * the locale and the count of characters that FormatNumber cuts. The formatting methods share one
 * buffer, so an object serves one thread at a time; results are copies and outlast the next call.
 */
#include "locale_format.h"

#include <cstdlib>

#include "core/download_names.h"
#include "respack_ids.h"
#include "utilities.h"

namespace {
// The C library counts tm_year from 1900, so 99 means 1999.
constexpr int kYearBase = 1900;
}

void CLocaleFormat::Init() {
    m_lcid = ::GetUserDefaultLCID();
    m_time = SYSTEMTIME{};
    m_nCutCount = LocaleCutCount(GetLocaleString(LOCALE_SDECIMAL).size(), GetLocaleInt(LOCALE_IDIGITS));
}

std::string CLocaleFormat::GetLocaleString(LCTYPE type) {
    m_buffer[0] = '\0';
    if (::GetLocaleInfoA(m_lcid, type, m_buffer, kBufferSize) <= 0) return {};
    return m_buffer;
}

int CLocaleFormat::GetLocaleInt(LCTYPE type) {
    // A setting that cannot be read counts as 0.
    return std::atoi(GetLocaleString(type).c_str());
}

std::string CLocaleFormat::FormatNumber(std::uint64_t value) {
    const std::string digits = std::to_string(value);
    m_buffer[0] = '\0';
    // The system adds the locale's decimals even to a whole number: with two decimals 1234 may
    // become "1,234.00", and the cut leaves "1,234". On failure the plain digits are returned.
    if (::GetNumberFormatA(m_lcid, 0, digits.c_str(), nullptr, m_buffer, kBufferSize) <= 0) return digits;
    return CutLocaleFraction(m_buffer, m_nCutCount);
}

std::string CLocaleFormat::FormatKBytes(std::uint64_t bytes) {
    // Rounding up keeps a file of 1 byte from showing as 0.
    const std::string number = FormatNumber(KiloBytesRoundedUp(bytes));
    std::string text = FormatResMessage(ResInst, IDS_KBYTES_FORMAT, number.c_str());
    return text.empty() ? number : text;
}

bool CLocaleFormat::BreakDown(std::time_t time, bool gmt, std::tm& parts) const {
    // A server's date may lie outside what the C library breaks down.
    return (gmt ? gmtime_s(&parts, &time) : localtime_s(&parts, &time)) == 0;
}

std::string CLocaleFormat::FormatDate(std::time_t time, bool gmt) {
    std::tm parts{};
    if (!BreakDown(time, gmt, parts)) return {};
    m_time.wYear = static_cast<WORD>(parts.tm_year + kYearBase);
    // tm_mon starts at 0 for January, SYSTEMTIME at 1.
    m_time.wMonth = static_cast<WORD>(parts.tm_mon + 1);
    m_time.wDay = static_cast<WORD>(parts.tm_mday);
    m_buffer[0] = '\0';
    if (::GetDateFormatA(m_lcid, DATE_SHORTDATE, &m_time, nullptr, m_buffer, kBufferSize) <= 0) return {};
    return m_buffer;
}

std::string CLocaleFormat::FormatTime(std::time_t time, bool gmt) {
    std::tm parts{};
    if (!BreakDown(time, gmt, parts)) return {};
    m_time.wHour = static_cast<WORD>(parts.tm_hour);
    m_time.wMinute = static_cast<WORD>(parts.tm_min);
    m_time.wSecond = static_cast<WORD>(parts.tm_sec);
    m_buffer[0] = '\0';
    if (::GetTimeFormatA(m_lcid, 0, &m_time, nullptr, m_buffer, kBufferSize) <= 0) return {};
    return m_buffer;
}

std::string CLocaleFormat::FormatDateTime(std::time_t time, bool gmt) {
    const std::string date = FormatDate(time, gmt);
    // No date means the time could not be shown either, so a lone time is never returned.
    if (date.empty()) return {};
    return date + " " + FormatTime(time, gmt);
}
