// The certificate reader against certificates made by OpenSSL.
#include <gtest/gtest.h>

#include "der_reader.h"
#include "ssl_test_kit.h"

using namespace ssltest;

namespace {

Bytes ToBytes(DerBytes b) {
    return Bytes(b.begin(), b.end());
}

TEST(DerReader, VersionOneAndThreeCertificatesYieldTheSameKey) {
    const Pkey key = NewRsaKey(512);
    const Pkey root = NewRsaKey(512);
    CertificateFields fields;
    fields.version3 = false;
    const Bytes v1 = MakeCertificate(fields, key, root);
    fields.version3 = true;
    const Bytes v3 = MakeCertificate(fields, key, root);
    const CX509Certificate a(v1), b(v3);
    EXPECT_FALSE(a.HasVersion());
    EXPECT_TRUE(b.HasVersion());
    ASSERT_TRUE(a.Modulus() && b.Modulus());
    EXPECT_EQ(ToBytes(*a.Modulus()), ModulusOf(key));
    EXPECT_EQ(ToBytes(*b.Modulus()), ModulusOf(key));
    EXPECT_EQ(ToBytes(*b.PublicExponent()), (Bytes{0x01, 0x00, 0x01}));
    for (const CX509Certificate* c : {&a, &b}) {
        EXPECT_EQ(c->CheckKeyAlgorithm(), kKeyAlgorithmRsa);
        EXPECT_EQ(c->SubjectCommonName(), "secure.example");
        EXPECT_EQ(c->SerialNumber()->tag, kDerInteger);
        EXPECT_EQ(ReadDerTime(*c->NotBefore()), 1'600'000'000);
        EXPECT_EQ(ReadDerTime(*c->NotAfter()), 1'800'000'000);
        EXPECT_EQ(c->Signature()->tag, kDerBitString);
        EXPECT_EQ(c->SignatureAlgorithmOid()->tag, kDerOid);
        EXPECT_EQ(ToBytes(c->TbsSignatureAlgorithm()->whole), ToBytes(c->SignatureAlgorithm()->whole));
    }
}

TEST(DerReader, TimesBeyond2038AndBothEncodings) {
    struct Case {
        std::uint8_t tag;
        const char* text;
        std::optional<std::int64_t> seconds;
    };
    const Case cases[] = {
        {kDerUtcTime, "700101000000Z", 0},
        {kDerUtcTime, "491231235959Z", 2524607999},
        {kDerUtcTime, "500101000000Z", -631152000},
        {kDerGeneralizedTime, "21060207062816Z", 4294967296},
        {kDerGeneralizedTime, "20380119031408Z", 2147483648},
        {kDerUtcTime, "7001010000Z", std::nullopt},
        {kDerUtcTime, "701301000000Z", std::nullopt},
        {kDerUtcTime, "700101000000+0100", std::nullopt},
        {kDerOid, "700101000000Z", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Bytes text = Text(c.text);
        EXPECT_EQ(ReadDerTime({c.tag, text, text}), c.seconds);
    }
}

TEST(DerReader, ElementWalkStopsAtMalformedLengths) {
    struct Case {
        const char* name;
        Bytes der;
        int index;
        std::optional<Bytes> element;
    };
    const Case cases[] = {
        {"short form", {0x30, 0x06, 0x02, 0x01, 0x05, 0x04, 0x01, 0x07}, 1, Bytes{0x04, 0x01, 0x07}},
        {"long form outer", {0x30, 0x81, 0x03, 0x02, 0x01, 0x05}, 0, Bytes{0x02, 0x01, 0x05}},
        {"long form element",
         {0x30, 0x05, 0x04, 0x82, 0x00, 0x01, 0x09},
         0,
         Bytes{0x04, 0x82, 0x00, 0x01, 0x09}},
        {"index past the end", {0x30, 0x03, 0x02, 0x01, 0x05}, 1, std::nullopt},
        {"not a sequence", {0x31, 0x03, 0x02, 0x01, 0x05}, 0, std::nullopt},
        {"too short", {0x30}, 0, std::nullopt},
        {"element runs past the end", {0x30, 0x03, 0x02, 0x05, 0x05}, 0, std::nullopt},
        {"outer longer than the bytes", {0x30, 0x7F, 0x02, 0x01, 0x05}, 0, Bytes{0x02, 0x01, 0x05}},
        {"length of 0 bytes", {0x30, 0x03, 0x02, 0x80, 0x05}, 0, std::nullopt},
        {"length of 5 bytes", {0x30, 0x08, 0x02, 0x85, 0, 0, 0, 0, 1, 5}, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto element = ReadDerElement(c.der, c.index);
        ASSERT_EQ(element.has_value(), c.element.has_value());
        if (element) EXPECT_EQ(ToBytes(element->whole), *c.element);
    }
}

TEST(DerReader, ForeignOrBrokenCertificatesAnswerNothing) {
    EXPECT_FALSE(CreateX509Certificate(2, Bytes{0x30, 0x00}));
    const Pkey key = NewRsaKey(512);
    Bytes der = MakeCertificate({}, key, key);
    ASSERT_TRUE(CreateX509Certificate(kCertificateX509, der)->Modulus());
    // Cut inside the public key: the walk stops and the accessors answer nothing.
    const auto cut = CX509Certificate(Bytes(der.begin(), der.begin() + 200));
    EXPECT_FALSE(cut.Modulus());
    EXPECT_EQ(cut.CheckKeyAlgorithm(), kKeyAlgorithmOther);
}

}  // namespace
