// Reader for the DER-encoded X.509 certificates that servers send in SERVER-HELLO.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "secure_bytes.h"

using DerBytes = std::span<const std::uint8_t>;

struct DerElement {
    std::uint8_t tag = 0;
    DerBytes whole;    // tag, length and contents
    DerBytes content;  // contents alone
};

constexpr std::uint8_t kDerSequence = 0x30;
constexpr std::uint8_t kDerInteger = 0x02;
constexpr std::uint8_t kDerBitString = 0x03;
constexpr std::uint8_t kDerOid = 0x06;
constexpr std::uint8_t kDerSet = 0x31;
constexpr std::uint8_t kDerUtcTime = 0x17;
constexpr std::uint8_t kDerGeneralizedTime = 0x18;
constexpr std::uint8_t kDerVersionTag = 0xA0;

// The element at index n (from 0) inside a DER SEQUENCE, or nothing.
std::optional<DerElement> ReadDerElement(DerBytes sequence, int n);

// A UTCTime or GeneralizedTime element as seconds since 1970, or nothing when malformed.
std::optional<std::int64_t> ReadDerTime(const DerElement& element);

constexpr int kCertificateX509 = 1;
constexpr int kKeyAlgorithmRsa = 0;
constexpr int kKeyAlgorithmOther = 4;

class CX509Certificate {
public:
    explicit CX509Certificate(DerBytes der) : m_der(der) {}

    DerBytes Der() const { return m_der.Span(); }

    int CheckKeyAlgorithm() const;
    std::optional<DerBytes> Modulus() const;
    std::optional<DerBytes> PublicExponent() const;
    std::optional<DerElement> TbsCertificate() const;
    std::optional<DerElement> SignatureAlgorithm() const;
    std::optional<DerElement> SignatureAlgorithmOid() const;
    std::optional<DerElement> SignatureAlgorithmParameters() const;
    std::optional<DerElement> Signature() const;
    std::optional<DerElement> VersionElement() const;
    bool HasVersion() const { return VersionElement().has_value(); }
    std::optional<DerElement> SerialNumber() const { return TbsElement(0); }
    std::optional<DerElement> TbsSignatureAlgorithm() const { return TbsElement(1); }
    std::optional<DerElement> TbsSignatureAlgorithmOid() const;
    std::optional<DerElement> TbsSignatureAlgorithmParameters() const;
    std::optional<DerElement> Issuer() const { return TbsElement(2); }
    std::optional<DerElement> Validity() const { return TbsElement(3); }
    std::optional<DerElement> Subject() const { return TbsElement(4); }
    std::optional<DerElement> SubjectPublicKeyInfo() const { return TbsElement(5); }
    std::optional<DerElement> NotBefore() const { return Child(Validity(), 0); }
    std::optional<DerElement> NotAfter() const { return Child(Validity(), 1); }
    std::optional<DerElement> KeyAlgorithm() const { return Child(SubjectPublicKeyInfo(), 0); }
    std::optional<DerElement> KeyAlgorithmOid() const { return Child(KeyAlgorithm(), 0); }
    std::optional<DerElement> KeyAlgorithmParameters() const { return Child(KeyAlgorithm(), 1); }
    std::optional<DerElement> SubjectPublicKey() const { return Child(SubjectPublicKeyInfo(), 1); }
    std::optional<DerBytes> PublicKeyContents() const;

    // The subject's common name, or nothing when it has none.
    std::optional<std::string> SubjectCommonName() const;

private:
    static std::optional<DerElement> Child(const std::optional<DerElement>& parent, int n);
    std::optional<DerElement> TbsElement(int n) const;
    std::optional<DerBytes> KeyInteger(int n) const;

    CSecureBytes m_der;
};

// Type 1 (X.509) gives a certificate; any other type gives none.
std::optional<CX509Certificate> CreateX509Certificate(int certificateType, DerBytes der);
