// Mapping rows are read back from the registry, where anything may have been written. A row
// read and written again must read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "type_mappings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view value(reinterpret_cast<const char*>(data), size);
    const CTypeMapping row = ParseMappingValue("row", value);
    const CTypeMapping back = ParseMappingValue("row", FormatMappingValue(row));
    // Quotes become backquotes on the way out; a text that held backquotes reads them as quotes.
    if (back.kind != row.kind || back.flags != row.flags) std::abort();
    CTypeMappings table;
    table.AddStored("row", value);
    table.FindByExtension(value);
    table.FindByMimeType(value);
    return 0;
}
