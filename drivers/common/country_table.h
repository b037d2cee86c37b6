// The country tables that the connection manager and the telephone drivers hand each other: an
// array of CountryData that ends with an entry of code 0. A driver that takes an index into
// such a table (cnctdrvSetDestinationEx) looks the entry up here, so that an index at or beyond
// the end is no entry at all.
#pragma once

#include <cstdint>

#include "lk_country_data.h"

namespace lk::drivers {

// Entry index of the table; null without a table or when the index is at or beyond its end.
const CountryData* CountryAt(const CountryData* table, uint32_t index);

}  // namespace lk::drivers
