// The modem database file as the reader interprets it: sections of length-prefixed records whose
// properties are selected by a bitmap. Every offset, count and length is checked against the file,
// so a damaged file gives "not found", never a read outside it. Windows-free.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lkmutili {

enum class ModemSection { VendorLists = 0, Vendors = 1, Modems = 2, Fax = 3, Data = 4, Voice = 5 };

class ModemDatabaseImage {
public:
    static constexpr size_t kHeaderSize = 36;

    // Nothing for a file too short to hold the section table.
    static std::optional<ModemDatabaseImage> FromBytes(std::vector<std::uint8_t> bytes);

    bool HasSection(ModemSection section) const;
    std::uint16_t RecordCount(ModemSection section) const;

    // The vendor numbers of a vendor list, or the modem numbers of a vendor.
    std::optional<std::vector<std::uint16_t>> NumberList(ModemSection section, std::uint16_t record) const;
    // The first text after a vendor's bitmap.
    std::optional<std::string> VendorName(std::uint16_t vendor) const;

    bool HasProperty(ModemSection section, std::uint16_t record, std::uint16_t property) const;
    std::optional<std::string> PropertyText(ModemSection section, std::uint16_t record,
                                            std::uint16_t property) const;
    std::optional<std::uint8_t> PropertyByte(ModemSection section, std::uint16_t record,
                                             std::uint16_t property) const;
    std::optional<std::uint16_t> PropertyWord(ModemSection section, std::uint16_t record,
                                              std::uint16_t property) const;
    std::optional<std::uint32_t> PropertyDWord(ModemSection section, std::uint16_t record,
                                               std::uint16_t property) const;

private:
    struct Span {
        size_t begin = 0;
        size_t end = 0;  // one past the last byte
    };
    std::optional<Span> Record(ModemSection section, std::uint16_t record) const;
    // Where a property's bytes begin (and the record's end), when the property is present.
    std::optional<Span> Property(ModemSection section, std::uint16_t record, std::uint16_t property) const;
    std::optional<size_t> BitmapStart(ModemSection section, const Span& record) const;

    std::vector<std::uint8_t> m_bytes;
    std::array<std::optional<size_t>, 6> m_sections;
};

}  // namespace lkmutili
