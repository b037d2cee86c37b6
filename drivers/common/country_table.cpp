#include "country_table.h"

namespace lk::drivers {

const CountryData* CountryAt(const CountryData* table, uint32_t index) {
    if (!table) return nullptr;
    for (uint32_t i = 0; i < index; ++i)
        if (!table[i].isValid()) return nullptr;
    return table[index].isValid() ? &table[index] : nullptr;
}

}  // namespace lk::drivers
