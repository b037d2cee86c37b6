// Modem database records and properties, read with bounds checks throughout.
#include "modem_database_image.h"

#include <cstring>

namespace lkmutili {

namespace {

constexpr std::uint32_t kAbsent = 0xFFFFFFFF;
constexpr size_t kSectionTableOffset = 12;
constexpr size_t kSectionHeaderSize = 14;
constexpr size_t kFirstRecordField = 4;
constexpr size_t kCountField = 12;
constexpr std::uint32_t kMoreWords = 0x80000000;

// How a property is stored.
enum PropType : std::uint8_t {
    kText = 0,
    kByte1 = 1,
    kByte2 = 2,
    kWord3 = 3,
    kDWord = 4,
    kWord6 = 6,
    kNone = 7
};

struct Kind {
    std::uint16_t count;
    std::array<std::uint8_t, 41> types;
};

// Property types of each kind of record, by property number.
constexpr Kind kVendorKind{28, {}};
constexpr Kind kModemKind{
    41, {kText,  kText,  kText,  kByte1, kText,  kText,  kText,  kText,  kText,  kText,  kText,
         kText,  kText,  kText,  kText,  kText,  kText,  kText,  kText,  kByte2, kByte1, kByte1,
         kText,  kWord6, kWord6, kWord6, kWord6, kWord6, kWord6, kWord6, kWord6, kNone,  kWord6,
         kWord6, kWord6, kWord6, kWord6, kWord6, kWord6, kWord6, kByte2}};
constexpr Kind kFaxKind{28, {kByte1, kDWord, kDWord, kText,  kText,  kText,  kText,  kText, kByte2, kText,
                             kByte1, kByte1, kDWord, kText,  kText,  kText,  kText,  kText, kByte2, kText,
                             kByte1, kByte1, kByte1, kByte2, kByte2, kDWord, kDWord, kByte1}};
constexpr Kind kDataKind{19,
                         {kDWord, kDWord, kText, kText, kText, kText, kByte2, kText, kDWord, kByte1, kByte1,
                          kText, kText, kText, kText, kByte2, kText, kByte1, kByte1}};
constexpr Kind kVoiceKind{14,
                          {kByte1, kWord3, kWord3, kWord3, kText, kByte2, kText, kDWord, kByte1, kByte1,
                           kWord3, kWord3, kDWord, kByte1}};

const Kind& KindOf(ModemSection section) {
    switch (section) {
        case ModemSection::Vendors: return kVendorKind;
        case ModemSection::Modems: return kModemKind;
        case ModemSection::Fax: return kFaxKind;
        case ModemSection::Data: return kDataKind;
        case ModemSection::Voice: return kVoiceKind;
        case ModemSection::VendorLists: break;
    }
    static constexpr Kind kNoProperties{0, {}};
    return kNoProperties;
}

size_t StoredSize(std::uint8_t type) {
    switch (type) {
        case kText: return 0;  // measured separately
        case kByte1:
        case kByte2: return 1;
        case kWord3:
        case kWord6: return 2;
        case kDWord: return 4;
        default: return 0;
    }
}

}  // namespace

std::optional<ModemDatabaseImage> ModemDatabaseImage::FromBytes(std::vector<std::uint8_t> bytes) {
    if (bytes.size() < kHeaderSize) return std::nullopt;
    ModemDatabaseImage image;
    image.m_bytes = std::move(bytes);
    for (size_t i = 0; i < image.m_sections.size(); ++i) {
        const size_t at = kSectionTableOffset + 4 * i;
        std::uint32_t offset = 0;
        for (int b = 0; b < 4; ++b) offset |= static_cast<std::uint32_t>(image.m_bytes[at + b]) << (8 * b);
        // A section whose header would lie outside the file is as good as absent.
        if (offset != kAbsent && offset <= image.m_bytes.size() &&
            image.m_bytes.size() - offset >= kSectionHeaderSize) {
            image.m_sections[i] = offset;
        }
    }
    return image;
}

namespace {

std::optional<std::uint16_t> U16(const std::vector<std::uint8_t>& bytes, size_t at, size_t end) {
    if (at > end || end - at < 2) return std::nullopt;
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::optional<std::uint32_t> U32(const std::vector<std::uint8_t>& bytes, size_t at, size_t end) {
    if (at > end || end - at < 4) return std::nullopt;
    std::uint32_t value = 0;
    for (int b = 0; b < 4; ++b) value |= static_cast<std::uint32_t>(bytes[at + b]) << (8 * b);
    return value;
}

// Length of a text with its terminator, when it ends before `end`.
std::optional<size_t> TextSize(const std::vector<std::uint8_t>& bytes, size_t at, size_t end) {
    if (at >= end) return std::nullopt;
    const void* zero = std::memchr(bytes.data() + at, 0, end - at);
    if (!zero) return std::nullopt;
    return static_cast<size_t>(static_cast<const std::uint8_t*>(zero) - (bytes.data() + at)) + 1;
}

}  // namespace

bool ModemDatabaseImage::HasSection(ModemSection section) const {
    return m_sections[static_cast<size_t>(section)].has_value();
}

std::uint16_t ModemDatabaseImage::RecordCount(ModemSection section) const {
    const auto& start = m_sections[static_cast<size_t>(section)];
    if (!start) return 0;
    return U16(m_bytes, *start + kCountField, m_bytes.size()).value_or(0);
}

std::optional<ModemDatabaseImage::Span> ModemDatabaseImage::Record(ModemSection section,
                                                                   std::uint16_t record) const {
    const auto& start = m_sections[static_cast<size_t>(section)];
    if (!start || record >= RecordCount(section)) return std::nullopt;
    const auto first = U32(m_bytes, *start + kFirstRecordField, m_bytes.size());
    if (!first || *first > m_bytes.size() - *start) return std::nullopt;
    size_t at = *start + *first;
    for (std::uint16_t n = 0;; ++n) {
        const auto length = U16(m_bytes, at, m_bytes.size());
        // A record shorter than its own length word would never move the walk on.
        if (!length || *length < 2 || *length > m_bytes.size() - at) return std::nullopt;
        if (n == record) return Span{at, at + *length};
        at += *length;
    }
}

std::optional<std::vector<std::uint16_t>> ModemDatabaseImage::NumberList(ModemSection section,
                                                                         std::uint16_t record) const {
    const auto found = Record(section, record);
    if (!found) return std::nullopt;
    const auto count = U16(m_bytes, found->begin + 2, found->end);
    if (!count || static_cast<size_t>(*count) * 2 > found->end - found->begin - 4) return std::nullopt;
    std::vector<std::uint16_t> numbers(*count);
    for (std::uint16_t i = 0; i < *count; ++i)
        numbers[i] = *U16(m_bytes, found->begin + 4 + 2 * i, found->end);
    return numbers;
}

std::optional<size_t> ModemDatabaseImage::BitmapStart(ModemSection section, const Span& record) const {
    size_t at = record.begin + 2;
    if (section == ModemSection::Vendors) {
        const auto count = U16(m_bytes, at, record.end);
        if (!count) return std::nullopt;
        at += 2 + 2 * static_cast<size_t>(*count);
        if (at > record.end) return std::nullopt;
    }
    return at;
}

std::optional<std::string> ModemDatabaseImage::VendorName(std::uint16_t vendor) const {
    const auto record = Record(ModemSection::Vendors, vendor);
    if (!record) return std::nullopt;
    auto at = BitmapStart(ModemSection::Vendors, *record);
    if (!at) return std::nullopt;
    for (;;) {
        const auto word = U32(m_bytes, *at, record->end);
        if (!word) return std::nullopt;
        *at += 4;
        if (!(*word & kMoreWords)) break;
    }
    const auto size = TextSize(m_bytes, *at, record->end);
    if (!size) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(m_bytes.data() + *at), *size - 1);
}

std::optional<ModemDatabaseImage::Span> ModemDatabaseImage::Property(ModemSection section,
                                                                     std::uint16_t record,
                                                                     std::uint16_t property) const {
    const Kind& kind = KindOf(section);
    if (property >= kind.count || property % 32 == 31) return std::nullopt;
    const auto found = Record(section, record);
    if (!found) return std::nullopt;
    const auto start = BitmapStart(section, *found);
    if (!start) return std::nullopt;
    // Read the bitmap words that exist; property p lives in word p / 32.
    std::vector<std::uint32_t> words;
    size_t at = *start;
    for (;;) {
        const auto word = U32(m_bytes, at, found->end);
        if (!word) return std::nullopt;
        words.push_back(*word);
        at += 4;
        if (!(*word & kMoreWords)) break;
    }
    auto present = [&](std::uint16_t p) {
        const size_t index = p / 32;
        return p % 32 != 31 && index < words.size() && (words[index] >> (p % 32) & 1) != 0;
    };
    if (!present(property)) return std::nullopt;
    for (std::uint16_t p = 0; p < property; ++p) {
        if (!present(p)) continue;
        const std::uint8_t type = kind.types[p];
        size_t size = StoredSize(type);
        if (type == kText) {
            const auto text = TextSize(m_bytes, at, found->end);
            if (!text) return std::nullopt;
            size = *text;
        }
        if (size > found->end - at) return std::nullopt;
        at += size;
    }
    return Span{at, found->end};
}

bool ModemDatabaseImage::HasProperty(ModemSection section, std::uint16_t record,
                                     std::uint16_t property) const {
    return Property(section, record, property).has_value();
}

std::optional<std::string> ModemDatabaseImage::PropertyText(ModemSection section, std::uint16_t record,
                                                            std::uint16_t property) const {
    const auto at = Property(section, record, property);
    if (!at) return std::nullopt;
    const auto size = TextSize(m_bytes, at->begin, at->end);
    if (!size) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(m_bytes.data() + at->begin), *size - 1);
}

std::optional<std::uint8_t> ModemDatabaseImage::PropertyByte(ModemSection section, std::uint16_t record,
                                                             std::uint16_t property) const {
    const auto at = Property(section, record, property);
    if (!at || at->begin >= at->end) return std::nullopt;
    return m_bytes[at->begin];
}

std::optional<std::uint16_t> ModemDatabaseImage::PropertyWord(ModemSection section, std::uint16_t record,
                                                              std::uint16_t property) const {
    const auto at = Property(section, record, property);
    if (!at) return std::nullopt;
    return U16(m_bytes, at->begin, at->end);
}

std::optional<std::uint32_t> ModemDatabaseImage::PropertyDWord(ModemSection section, std::uint16_t record,
                                                               std::uint16_t property) const {
    const auto at = Property(section, record, property);
    if (!at) return std::nullopt;
    return U32(m_bytes, at->begin, at->end);
}

}  // namespace lkmutili
