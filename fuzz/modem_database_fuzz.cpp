// Modem database files from arbitrary bytes: walk every record and read every property.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "modem_database_image.h"

using lkmutili::ModemSection;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto image = lkmutili::ModemDatabaseImage::FromBytes(std::vector<std::uint8_t>(data, data + size));
    if (!image) return 0;
    constexpr std::uint16_t kMaxRecords = 16;
    constexpr std::uint16_t kMaxProperties = 42;
    for (const auto list : {ModemSection::VendorLists, ModemSection::Vendors}) {
        for (std::uint16_t r = 0; r < image->RecordCount(list) && r < kMaxRecords; ++r)
            (void)image->NumberList(list, r);
    }
    for (std::uint16_t r = 0; r < image->RecordCount(ModemSection::Vendors) && r < kMaxRecords; ++r) {
        (void)image->VendorName(r);
    }
    for (const auto section : {ModemSection::Vendors, ModemSection::Modems, ModemSection::Fax,
                               ModemSection::Data, ModemSection::Voice}) {
        for (std::uint16_t r = 0; r < image->RecordCount(section) && r < kMaxRecords; ++r) {
            for (std::uint16_t p = 0; p < kMaxProperties; ++p) {
                (void)image->PropertyText(section, r, p);
                (void)image->PropertyByte(section, r, p);
                (void)image->PropertyWord(section, r, p);
                (void)image->PropertyDWord(section, r, p);
            }
        }
    }
    return 0;
}
