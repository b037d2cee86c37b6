// The structures the telephony service fills in, from arbitrary bytes: every field, variable part
// and country entry read lies inside the block, whatever sizes and offsets the bytes claim; read
// as a stored device configuration, its string lies inside it too, and as the stored settings
// block, what is read stores and reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tapi_block.h"
#include "tapi_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const lk::tapi::TapiBlock block(std::vector<std::uint8_t>(data, data + size));
    const std::uint8_t* begin = block.Bytes().data();
    const std::uint8_t* end = begin + block.Bytes().size();
    // Every size/offset pair that the fixed part could hold, as the driver reads them.
    for (std::size_t field = 0; field + 8 <= size && field < 256; field += 4) {
        const auto part = block.Part(field, field + 4);
        if (!part.empty() && (part.data() < begin || part.data() + part.size() > end)) std::abort();
        if (block.Text(field, field + 4).size() > part.size()) std::abort();
    }
    const auto countries = lk::tapi::ReadCountries(block);
    if (countries.size() > lk::tapi::kMostCountries) std::abort();
    for (const auto& country : countries) {
        if (country.name.size() > size) std::abort();
    }
    // The same bytes as the stored settings block: what is read stores and reads back the same.
    if (auto settings = lk::tapi::TapiSettings::FromBlock(std::span<const std::uint8_t>(data, size))) {
        settings->CorrectRanges();
        const auto block_again = settings->ToBlock();
        const auto again = lk::tapi::TapiSettings::FromBlock(block_again);
        if (!again || again->number != settings->number || again->attempts != settings->attempts)
            std::abort();
    }
    // The same bytes as a stored device configuration, with the size stored beside it.
    const std::span<const std::uint8_t> config(data, size);
    for (const std::uint32_t stored : {static_cast<std::uint32_t>(size), block.Word(0)}) {
        if (!lk::tapi::DeviceConfigUsable(stored, config)) continue;
        const auto string = lk::tapi::DeviceConfigString(config);
        if (!string.empty() && (string.data() < data || string.data() + string.size() > data + size))
            std::abort();
    }
    return 0;
}
