#include "der_reader.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr std::size_t kMaxLongLengthBytes = 4;
constexpr std::uint8_t kLongLengthFlag = 0x80;

// Reads the length field at pos; moves pos behind it.
std::optional<std::size_t> ReadLength(DerBytes bytes, std::size_t& pos) {
    if (pos >= bytes.size()) return std::nullopt;
    const std::uint8_t first = bytes[pos++];
    if (!(first & kLongLengthFlag)) return first;
    const std::size_t count = first & 0x7F;
    if (count == 0 || count > kMaxLongLengthBytes || count > bytes.size() - pos) return std::nullopt;
    std::size_t length = 0;
    for (std::size_t n = 0; n < count; ++n) length = (length << 8) | bytes[pos++];
    return length;
}

// rsaEncryption, with its tag and length.
constexpr std::array<std::uint8_t, 11> kRsaEncryptionOid = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                                            0xF7, 0x0D, 0x01, 0x01, 0x01};
// The commonName attribute type 2.5.4.3.
constexpr std::array<std::uint8_t, 3> kCommonNameOid = {0x55, 0x04, 0x03};

DerBytes WithoutLeadingZero(DerBytes content) {
    if (!content.empty() && content[0] == 0) return content.subspan(1);
    return content;
}

std::optional<int> Digits(const DerBytes& text, std::size_t pos, std::size_t count) {
    if (pos + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t n = 0; n < count; ++n) {
        const char c = static_cast<char>(text[pos + n]);
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

}  // namespace

std::optional<DerElement> ReadDerElement(DerBytes bytes, int n) {
    if (bytes.size() < 2 || bytes[0] != kDerSequence || n < 0) return std::nullopt;
    std::size_t pos = 1;
    const auto outer = ReadLength(bytes, pos);
    if (!outer) return std::nullopt;
    // The walk is bounded by the bytes given, whatever the outer length claims.
    const std::size_t end = std::min(bytes.size(), pos + *outer);
    for (int index = 0; pos < end; ++index) {
        const std::size_t start = pos;
        const std::uint8_t tag = bytes[pos++];
        const auto length = ReadLength(bytes.first(end), pos);
        if (!length || *length > end - pos) return std::nullopt;
        if (index == n) {
            return DerElement{tag, bytes.subspan(start, pos + *length - start), bytes.subspan(pos, *length)};
        }
        pos += *length;
    }
    return std::nullopt;
}

std::optional<std::int64_t> ReadDerTime(const DerElement& element) {
    const DerBytes text = element.content;
    std::size_t pos = 0;
    std::optional<int> year;
    if (element.tag == kDerUtcTime) {
        year = Digits(text, 0, 2);
        if (year) *year += *year < 50 ? 2000 : 1900;
        pos = 2;
    } else if (element.tag == kDerGeneralizedTime) {
        year = Digits(text, 0, 4);
        pos = 4;
    } else {
        return std::nullopt;
    }
    const auto month = Digits(text, pos, 2), day = Digits(text, pos + 2, 2), hour = Digits(text, pos + 4, 2),
               minute = Digits(text, pos + 6, 2), second = Digits(text, pos + 8, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    if (pos + 11 != text.size() || text[pos + 10] != 'Z') return std::nullopt;
    if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 60) {
        return std::nullopt;
    }
    return DaysFromCivil(*year, *month, *day) * 86400 + *hour * 3600 + *minute * 60 + *second;
}

std::optional<DerElement> CX509Certificate::Child(const std::optional<DerElement>& parent, int n) {
    if (!parent) return std::nullopt;
    return ReadDerElement(parent->whole, n);
}

std::optional<DerElement> CX509Certificate::TbsCertificate() const {
    return ReadDerElement(Der(), 0);
}
std::optional<DerElement> CX509Certificate::SignatureAlgorithm() const {
    return ReadDerElement(Der(), 1);
}
std::optional<DerElement> CX509Certificate::SignatureAlgorithmOid() const {
    return Child(SignatureAlgorithm(), 0);
}
std::optional<DerElement> CX509Certificate::SignatureAlgorithmParameters() const {
    return Child(SignatureAlgorithm(), 1);
}
std::optional<DerElement> CX509Certificate::Signature() const {
    return ReadDerElement(Der(), 2);
}
std::optional<DerElement> CX509Certificate::TbsSignatureAlgorithmOid() const {
    return Child(TbsSignatureAlgorithm(), 0);
}
std::optional<DerElement> CX509Certificate::TbsSignatureAlgorithmParameters() const {
    return Child(TbsSignatureAlgorithm(), 1);
}

std::optional<DerElement> CX509Certificate::VersionElement() const {
    auto first = Child(TbsCertificate(), 0);
    if (first && first->tag == kDerVersionTag) return first;
    return std::nullopt;
}

std::optional<DerElement> CX509Certificate::TbsElement(int n) const {
    return Child(TbsCertificate(), n + (HasVersion() ? 1 : 0));
}

int CX509Certificate::CheckKeyAlgorithm() const {
    const auto oid = KeyAlgorithmOid();
    if (oid && std::ranges::equal(oid->whole, kRsaEncryptionOid)) return kKeyAlgorithmRsa;
    return kKeyAlgorithmOther;
}

std::optional<DerBytes> CX509Certificate::PublicKeyContents() const {
    const auto key = SubjectPublicKey();
    if (!key || key->content.empty()) return std::nullopt;
    return key->content.subspan(1);
}

std::optional<DerBytes> CX509Certificate::KeyInteger(int n) const {
    const auto contents = PublicKeyContents();
    if (!contents) return std::nullopt;
    const auto element = ReadDerElement(*contents, n);
    if (!element || element->tag != kDerInteger) return std::nullopt;
    return WithoutLeadingZero(element->content);
}

std::optional<DerBytes> CX509Certificate::Modulus() const {
    return KeyInteger(0);
}
std::optional<DerBytes> CX509Certificate::PublicExponent() const {
    return KeyInteger(1);
}

std::optional<std::string> CX509Certificate::SubjectCommonName() const {
    const auto subject = Subject();
    if (!subject) return std::nullopt;
    // Name ::= SEQUENCE OF SET OF SEQUENCE { type OID, value string }; the last common name wins,
    // as it names the most specific entity.
    std::optional<std::string> name;
    for (int n = 0;; ++n) {
        const auto set = ReadDerElement(subject->whole, n);
        if (!set) break;
        if (set->tag != kDerSet) return std::nullopt;
        // A SET is walked like a SEQUENCE: only the tag byte differs.
        std::vector<std::uint8_t> asSequence(set->whole.begin(), set->whole.end());
        asSequence[0] = kDerSequence;
        for (int m = 0;; ++m) {
            const auto attribute = ReadDerElement(asSequence, m);
            if (!attribute) break;
            const auto type = ReadDerElement(attribute->whole, 0);
            const auto value = ReadDerElement(attribute->whole, 1);
            if (type && value && type->tag == kDerOid && std::ranges::equal(type->content, kCommonNameOid)) {
                name = std::string(value->content.begin(), value->content.end());
            }
        }
    }
    return name;
}

std::optional<CX509Certificate> CreateX509Certificate(int certificateType, DerBytes der) {
    if (certificateType != kCertificateX509) return std::nullopt;
    return CX509Certificate(der);
}
