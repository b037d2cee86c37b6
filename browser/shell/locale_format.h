// Numbers, sizes, dates and times in the user's regional settings.
#pragma once

#include <windows.h>

#include <cstdint>
#include <ctime>
#include <string>

class CLocaleFormat {
public:
    CLocaleFormat() { Init(); }
    ~CLocaleFormat() = default;
    CLocaleFormat(const CLocaleFormat&) = delete;
    CLocaleFormat& operator=(const CLocaleFormat&) = delete;

    // Reads the user's locale again; called after the regional settings change.
    void Init();
    std::string GetLocaleString(LCTYPE type);
    int GetLocaleInt(LCTYPE type);
    // Grouped digits, without a fraction.
    std::string FormatNumber(std::uint64_t value);
    // The size in kilobytes, rounded up, in the resource library's size text.
    std::string FormatKBytes(std::uint64_t bytes);
    // Empty when the time cannot be broken down.
    std::string FormatDate(std::time_t time, bool gmt);
    std::string FormatTime(std::time_t time, bool gmt);
    std::string FormatDateTime(std::time_t time, bool gmt);

private:
    static constexpr int kBufferSize = 256;
    bool BreakDown(std::time_t time, bool gmt, std::tm& parts) const;

    LCID m_lcid = LOCALE_USER_DEFAULT;
    char m_buffer[kBufferSize] = {};
    SYSTEMTIME m_time{};
    int m_nCutCount = 0;
};
