// The calling-card dialing record that the library, the modem driver and the TAPI driver form from a
// location's calling card for one dial-string build. Plain C++, no Windows types.
#pragma once

#include <cstdint>

constexpr int kCardAccessNumberSize = 30;
constexpr int kCardNumberSize = 21;
constexpr int kCardPrefixSize = 11;
constexpr int kCardDialSteps = 7;

// Each text is zero-ended and cut to its field.
struct CardDialingRecord {
    char AccessNumber[kCardAccessNumberSize];
    char CardNumber[kCardNumberSize];
    char LongAccessNumber[kCardPrefixSize];
    char IntlAccessNumber[kCardPrefixSize];
    std::uint16_t Steps[kCardDialSteps];
};
static_assert(sizeof(CardDialingRecord) == 30 + 21 + 11 + 11 + 1 + 7 * 2);
