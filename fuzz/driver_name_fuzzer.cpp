// Driver module names as a session file may hold them: whatever comes out is a bare driver
// file name, or nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "driver_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (size_t scan : {lk::kBindNameScan, lk::kQueryNameScan}) {
        const std::string file = lk::DriverFileName(text, scan);
        if (file.empty()) continue;
        if (!lk::IsDriverFileName(file) || file.size() > lk::kDriverFileLimit) std::abort();
        if (file.find_first_of("\\/:") != std::string::npos) std::abort();
        if (lk::BaseName(file, 15).size() > 15) std::abort();
    }
    char field[8];
    for (size_t i = 0; i < sizeof field; ++i) field[i] = i < size ? static_cast<char>(data[i]) : 'x';
    if (lk::FieldLength(field, sizeof field) >= sizeof field) std::abort();
    return 0;
}
