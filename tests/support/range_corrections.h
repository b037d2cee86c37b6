// The check that a driver's settings put their counted fields back in range after reading a
// session file: attempts, carrier wait, retry after and rings, each case with what must come out.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>

namespace lktest {

struct RangeCase {
    uint16_t attempts, carrier_wait, retry_after, rings;
    uint16_t want_attempts, want_carrier_wait, want_retry_after, want_rings;
};

// Settings: any type with those four fields and CorrectRanges().
template <class Settings>
void ExpectRangeCorrections(std::span<const RangeCase> cases) {
    for (const auto& c : cases) {
        Settings s;
        s.attempts = c.attempts;
        s.carrier_wait = c.carrier_wait;
        s.retry_after = c.retry_after;
        s.rings = c.rings;
        s.CorrectRanges();
        EXPECT_EQ(s.attempts, c.want_attempts);
        EXPECT_EQ(s.carrier_wait, c.want_carrier_wait);
        EXPECT_EQ(s.retry_after, c.want_retry_after);
        EXPECT_EQ(s.rings, c.want_rings);
    }
}

}  // namespace lktest
