// Reads the date of a "Last-Modified" header (the RFC 1123 and RFC 850 forms, with or without
// the weekday) into seconds since 1 January 1970 UTC. No Windows here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "char_tokenizer.h"

class CHttpDateParser : public CCharTokenizer {
public:
    // |presentYear| places two-digit years; the default asks the system clock.
    explicit CHttpDateParser(int presentYear = 0);

    void SetOutput(std::int64_t* output) { m_output = output; }

protected:
    void OnBegin() override;
    void OnEnd() override;
    void OnChar(char c) override;
    void OnToken(const std::string& token) override;

private:
    std::int64_t* m_output = nullptr;
    int m_presentYear;
    // Calendar fields as read: month 0 to 11, years since 1900.
    std::int64_t m_second = 0, m_minute = 0, m_hour = 0, m_day = 0, m_month = 0, m_year = 0;
    int m_zoneOffset = 0;  // minutes east of UTC
    int m_timePart = 0;
};

// The parsed date, or nothing when the text is not a date this browser reads or the moment does
// not fit the signed 32-bit fields that store it.
std::optional<std::int32_t> ParseHttpDate(std::string_view text, int presentYear = 0);

// Days since 1 January 1970 of a proleptic Gregorian date; month 1 to 12.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day);
