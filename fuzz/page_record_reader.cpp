// The stored page record from a file or a mail: any bytes must give a record or a refusal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "page_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CArchive in(std::vector<std::uint8_t>(data, data + size));
    if (const auto record = ReadPageRecord(in)) {
        // What was read must store and read back the same.
        CArchive out;
        WritePageRecord(out, *record);
        CArchive again(out.Bytes());
        const auto back = ReadPageRecord(again);
        if (!back || back->url != record->url || back->host != record->host || back->title != record->title) {
            std::abort();
        }
    }
    return 0;
}
