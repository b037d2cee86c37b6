/*
 * Turns the text of an HTTP date into seconds since 1970 by running it, character by character,
 * through a state machine. OnChar decides where each field starts and ends, OnToken converts a
 * finished field, and OnEnd combines the fields into one number. Because OnToken picks the field
 * by State(), a token has to be ended before the state changes. ParseHttpDate wraps the run and
 * returns a value only when parsing succeeded.
 */
#include "http_date.h"

#include <cctype>
#include <cstring>
#include <ctime>
#include <limits>

namespace {

// kBeforeMonth, kBeforeDigits and kAfterColon are waiting states. They are pushed together with
// the state to go to once the next field begins, which lets kBeforeDigits serve both the year and
// the time.
enum State : int {
    kStart = 0,
    kWeekday = 1,
    kAfterWeekday = 2,
    kAfterComma = 3,
    kDay = 4,
    kMonth = 5,
    kYear = 6,
    kBeforeMonth = 7,
    kBeforeDigits = 8,
    kTimePart = 9,
    kAfterColon = 10,
    kZone = 11,
    kNumericZone = 12,
    kZoneName = 13,
};

constexpr char kMonths[] = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
constexpr char kZoneNames[] = "ESTEDTCSTCDTMSTMDTPSTPDT";
// Runs parallel to kZoneNames: entry i belongs to the three letters at offset 3 * i, so EDT at
// offset 3 is -4.
constexpr int kZoneHours[] = {-5, -4, -6, -5, -7, -6, -8, -7};
constexpr int kSecondsPerDay = 86400;
// Fields are bounded before they are combined so that no sum overflows; any value this large
// already puts the date past the stored range.
constexpr std::int64_t kFieldLimit = 1'000'000'000;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}
bool IsLetter(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

// A token without digits gives 0. Digits stop being added once the value reaches kFieldLimit, so
// the result stays below ten times that limit and the 64-bit sums in OnEnd have room for it.
std::int64_t DecimalValue(const std::string& token) {
    std::size_t i = 0;
    while (i < token.size() && token[i] == ' ') ++i;
    bool negative = false;
    if (i < token.size() && (token[i] == '-' || token[i] == '+')) negative = token[i++] == '-';
    std::int64_t value = 0;
    for (; i < token.size() && IsDigit(token[i]); ++i) {
        if (value < kFieldLimit) value = value * 10 + (token[i] - '0');
    }
    return negative ? -value : value;
}

std::string Upper(const std::string& s) {
    std::string out = s;
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

int PresentUtcYear() {
    const std::int64_t days = static_cast<std::int64_t>(std::time(nullptr)) / kSecondsPerDay;
    // Walk back from an estimate; the clock is never far from it.
    std::int64_t year = 1970 + days / 365;
    while (DaysFromCivil(year, 1, 1) > days) --year;
    return static_cast<int>(year);
}

}  // namespace

// Counts in years that begin in March, which puts the leap day at the end of a year. For 1 January
// 1970 the year becomes 1969, era is 4, yoe 369, doy 306 and doe 135080, and 4 * 146097 + 135080 -
// 719468 is 0.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    year -= month <= 2;
    // Rounds down for negative years too, so that yoe stays within 0 to 399.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yoe = year - era * 400;
    const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

CHttpDateParser::CHttpDateParser(int presentYear)
    : m_presentYear(presentYear != 0 ? presentYear : PresentUtcYear()) {}

void CHttpDateParser::OnBegin() {
    m_second = m_minute = m_hour = m_day = m_month = m_year = 0;
    m_zoneOffset = 0;
    m_timePart = 0;
}

// A character that no case accepts falls out of the switch and fails the parse. The end of the
// text arrives as '\0', which only the time and zone states take, so a date without a time is
// refused.
void CHttpDateParser::OnChar(char c) {
    const bool blank = IsBlank(c), digit = IsDigit(c), letter = IsLetter(c);
    switch (State()) {
        case kStart:
            if (blank) return;
            if (digit) return AppendChar(), SetState(kDay);
            if (letter) return AppendChar(), SetState(kWeekday);
            break;
        case kWeekday:
            if (letter) return AppendChar();
            if (blank) return EndToken(), SetState(kAfterWeekday);
            if (c == ',') return EndToken(), SetState(kAfterComma);
            break;
        case kAfterWeekday:
            if (blank) return;
            if (c == ',') return SetState(kAfterComma);
            break;
        case kAfterComma:
            if (blank) return;
            if (digit) return AppendChar(), SetState(kDay);
            break;
        case kDay:
            if (digit) return AppendChar();
            if (blank || c == '-') return EndToken(), PushState(kBeforeMonth, kMonth);
            if (letter) return EndToken(), AppendChar(), SetState(kMonth);
            break;
        case kBeforeMonth:
            if (letter) return AppendChar(), PopState();
            if (blank) return;
            break;
        case kMonth:
            if (letter) return AppendChar();
            if (blank || c == '-') return EndToken(), PushState(kBeforeDigits, kYear);
            if (digit) return EndToken(), AppendChar(), SetState(kYear);
            break;
        case kBeforeDigits:
            if (digit) return AppendChar(), PopState();
            if (blank) return;
            break;
        case kYear:
            if (digit) return AppendChar();
            if (blank) return EndToken(), PushState(kBeforeDigits, kTimePart);
            break;
        case kTimePart:
            if (digit) return AppendChar();
            if (c == ':') return EndToken(), PushState(kAfterColon, kTimePart);
            if (blank) return EndToken(), SetState(kZone);
            if (c == '\0') return EndToken(), Finish();
            break;
        case kAfterColon:
            if (digit) return AppendChar(), PopState();
            break;
        case kZone:
            if (blank) return;
            if (c == '\0') return Finish();
            if (c == '-') return AppendChar(), SetState(kNumericZone);
            // The plus sign is dropped but the minus is kept in the token, because DecimalValue
            // reads the sign from there.
            if (c == '+') return SetState(kNumericZone);
            if (letter) return AppendChar(), SetState(kZoneName);
            break;
        case kNumericZone:
            if (digit) return AppendChar();
            return EndToken(), Finish();
        case kZoneName:
            if (letter) return AppendChar();
            if (c == '\0' || blank) return EndToken(), Finish();
            break;
        default: break;
    }
    Fail();
}

void CHttpDateParser::OnToken(const std::string& token) {
    const std::int64_t value = DecimalValue(token);
    switch (State()) {
        case kDay: m_day = value; break;
        case kMonth: {
            // NOV is found at offset 30 and gives 10. The quotient cannot exceed 11, which keeps
            // m_month + 1 within the months DaysFromCivil expects; a name that is not found gives
            // 0.
            const char* found = std::strstr(kMonths, Upper(token).c_str());
            m_month = found && !token.empty() ? (found - kMonths) / 3 : 0;
            break;
        }
        case kYear: {
            std::int64_t year = value;
            if (year < 100) {
                // The nearest century to the present, the previous one included; a tie goes back.
                const std::int64_t century = m_presentYear - m_presentYear % 100;
                // With 2024 as the present, 94 is tried as 1994, 2094 and 2194 and stays 1994;
                // with 2080, 10 becomes 2110, only 30 years away. The strict comparison settles
                // ties: in 2020, 70 is 1970.
                std::int64_t best = century - 100 + year;
                for (const std::int64_t candidate : {century + year, century + 100 + year}) {
                    const std::int64_t d = candidate - m_presentYear, b = best - m_presentYear;
                    if ((d < 0 ? -d : d) < (b < 0 ? -b : b)) best = candidate;
                }
                year = best;
            }
            m_year = year - 1900;
            break;
        }
        case kTimePart:
            if (m_timePart == 0) m_hour = value;
            if (m_timePart == 1) m_minute = value;
            if (m_timePart == 2) m_second = value;
            ++m_timePart;
            break;
        // -0530 is read as -530. Division truncates toward zero, so -30 plus -5 * 60 gives -330
        // minutes.
        case kNumericZone: m_zoneOffset = static_cast<int>(value % 100 + (value / 100) * 60); break;
        case kZoneName: {
            const std::string name = Upper(token);
            int hours = 0;
            if (name.size() == 1) {
                const char z = name[0];
                if (z >= 'A' && z <= 'I') hours = -(z - 'A' + 1);
                if (z >= 'K' && z <= 'M') hours = -(z - 'K' + 10);
                if (z >= 'N' && z <= 'Y') hours = z - 'N' + 1;
            } else if (name.size() == 3) {
                // Only a match at a multiple of 3 is an entry: STE occurs at offset 1, across EST
                // and EDT, and is skipped. Names outside the table, GMT among them, leave the
                // offset at 0.
                const char* found = std::strstr(kZoneNames, name.c_str());
                while (found && (found - kZoneNames) % 3 != 0) found = std::strstr(found + 1, name.c_str());
                if (found) hours = kZoneHours[(found - kZoneNames) / 3];
            }
            m_zoneOffset = hours * 60;
            break;
        }
        default: break;
    }
}

void CHttpDateParser::OnEnd() {
    // The fields are UTC wall-clock values; only the zone written in the date moves them.
    const std::int64_t year = m_year + 1900;
    std::int64_t result = std::numeric_limits<std::int64_t>::max();
    if (year > -kFieldLimit && year < kFieldLimit) {
        // The day is added as a plain count from the first of the month, so one past the month's
        // end rolls over: 31 February 2023 becomes 3 March.
        const std::int64_t days = DaysFromCivil(year, static_cast<unsigned>(m_month + 1), 1) + m_day - 1;
        // The offset counts minutes east, so it is subtracted: 12:00 EST has -300, which adds
        // 18000 seconds and gives 17:00 UTC.
        result = days * kSecondsPerDay + m_hour * 3600 + m_minute * 60 + m_second - m_zoneOffset * 60LL;
    }
    if (result < std::numeric_limits<std::int32_t>::min() ||
        result > std::numeric_limits<std::int32_t>::max()) {
        Fail();
    }
    if (m_output) *m_output = result;
}

std::optional<std::int32_t> ParseHttpDate(std::string_view text, int presentYear) {
    CHttpDateParser parser(presentYear);
    std::int64_t value = 0;
    parser.SetOutput(&value);
    if (!parser.Parse(text)) return std::nullopt;
    return static_cast<std::int32_t>(value);
}
