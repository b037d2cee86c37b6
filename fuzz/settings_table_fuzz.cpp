// Settings tables from arbitrary bytes: parse, then look up every item in every family.
#include <cstddef>
#include <cstdint>

#include "settings_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto table = lkmutili::SettingsTable::Parse({data, size});
    if (!table) return 0;
    for (const std::uint16_t selector : {1, 2, 4, 16, 32}) (void)table->HeaderForSelector(selector);
    for (const auto& [id, item] : table->Items()) {
        (void)table->NumberDefault(id);
        (void)table->StringDefault(id);
        (void)table->MultiStringDefault(id);
        if (const auto length = table->BinaryLengthDefault(id)) {
            (void)table->BinaryDefault(id, *length);
            (void)table->BinaryDefault(id, static_cast<std::uint16_t>(*length + 1));
        }
    }
    return 0;
}
