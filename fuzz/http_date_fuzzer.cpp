// Last-Modified values come from servers.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "http_date.h"

// Parses the input as a date, with 2026 passed alongside, and drops the result.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ParseHttpDate(std::string_view(reinterpret_cast<const char*>(data), size), 2026);
    return 0;
}
