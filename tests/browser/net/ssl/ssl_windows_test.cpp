// The SSL client's Windows services: BCrypt's MD5 and RSA, Crypt32's chain check against the
// root store, and the random pool's chaining value in the registry.
#include <windows.h>
#include <bcrypt.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "der_reader.h"
#include "ssl_random.h"
#include "ssl_windows.h"
#include "windows_fixtures.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks the Windows crypto services against answers known from elsewhere: published MD5 vectors,
// an RSA block that the private key must open again, and certificates below a root which the test
// itself installs. The last test saves and reloads the random pool's value under kAppKey. Two
// tests depend on what the current user's account holds at the start: the root store must not
// contain the test root yet, and kAppKey must have no stored value.
const std::string kAppKey = "SOFTWARE\\LkTests\\Ssl\\CurrentVersion\\web";

// Reads two digits at a time. A single digit left at the end is ignored, so "0fa" gives just 0x0F.
Bytes Hex(const std::string& hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

TEST(SslWindows, Md5MatchesTheRfcVectors) {
    SslInstallWindowsServices();
    const struct {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    CMd5 md5;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        // In two pieces, and Final starts afresh for the next case.
        md5.Update(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size() / 2));
        // The second piece takes the odd byte: "abc" splits into 1 and 2 bytes, the empty text
        // into two empty updates, and the 80 digits into 40 and 40, which crosses MD5's 64-byte
        // block in the second call.
        md5.Update(std::span(reinterpret_cast<const std::uint8_t*>(text.data()) + text.size() / 2,
                             text.size() - text.size() / 2));
        const auto digest = md5.Final();
        EXPECT_EQ(Bytes(digest.begin(), digest.end()), Hex(c.digest));
    }
}

// The server's side of the key exchange, through BCrypt's private-key operation.
Bytes DecryptWithServerKey(const Bytes& encrypted) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    // BCrypt returns an NTSTATUS, whose failures are negative.
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_RSA_ALGORITHM, nullptr, 0) < 0) return {};
    const Bytes exponent = {0x01, 0x00, 0x01};
    BCRYPT_RSAKEY_BLOB header{};
    header.Magic = BCRYPT_RSAPRIVATE_MAGIC;
    header.BitLength = 512;
    header.cbPublicExp = static_cast<ULONG>(exponent.size());
    header.cbModulus = static_cast<ULONG>(fixtures::kModulus.size());
    header.cbPrime1 = static_cast<ULONG>(fixtures::kPrime1.size());
    header.cbPrime2 = static_cast<ULONG>(fixtures::kPrime2.size());
    // The blob is the header followed without gaps by the exponent, modulus and both primes, in
    // that order and each big-endian. The lengths in the header tell BCrypt where one part ends.
    Bytes blob(reinterpret_cast<const std::uint8_t*>(&header),
               reinterpret_cast<const std::uint8_t*>(&header + 1));
    for (const Bytes* part : {&exponent, &fixtures::kModulus, &fixtures::kPrime1, &fixtures::kPrime2}) {
        blob.insert(blob.end(), part->begin(), part->end());
    }
    BCRYPT_KEY_HANDLE key = nullptr;
    Bytes plain(64);
    ULONG size = 0;
    // Decryption runs only if the import succeeded. Either failure leaves size at 0, so the caller
    // sees an empty result.
    if (BCryptImportKeyPair(algorithm, nullptr, BCRYPT_RSAPRIVATE_BLOB, &key, blob.data(),
                            static_cast<ULONG>(blob.size()), 0) < 0 ||
        BCryptDecrypt(key, const_cast<PUCHAR>(encrypted.data()), static_cast<ULONG>(encrypted.size()),
                      nullptr, nullptr, 0, plain.data(), static_cast<ULONG>(plain.size()), &size,
                      BCRYPT_PAD_PKCS1) < 0) {
        size = 0;
    }
    if (key) BCryptDestroyKey(key);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    plain.resize(size);
    return plain;
}

TEST(SslWindows, RsaEncryptionReachesTheKeyHolder) {
    CWinSslPrimitives primitives;
    const Bytes exponent = {0x01, 0x00, 0x01};
    const auto result = primitives.RsaPublic(fixtures::kBlock, fixtures::kModulus, exponent);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->Size(), 64u);
    const Bytes encrypted(result->Span().begin(), result->Span().end());
    // A wrong exponent or byte order would spoil the PKCS #1 padding, and the helper would return
    // no bytes instead of these five.
    EXPECT_EQ(DecryptWithServerKey(encrypted), (Bytes{0x11, 0x22, 0x33, 0x44, 0x55}));
    // The other implementation's result decrypts the same way, so the byte orders agree.
    EXPECT_EQ(DecryptWithServerKey(fixtures::kEncrypted), (Bytes{0x11, 0x22, 0x33, 0x44, 0x55}));
    // The server certificate carries that modulus.
    const CX509Certificate leaf(fixtures::kLeaf);
    ASSERT_TRUE(leaf.Modulus());
    EXPECT_EQ(Bytes(leaf.Modulus()->begin(), leaf.Modulus()->end()), fixtures::kModulus);
}

// Adds the certificate to the current user's root store, replacing an equal one, so a repeated
// call succeeds. The ASSERT leaves only this helper, and the calling test goes on.
void InstallRoot(const Bytes& der) {
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, "Root");
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(),
                                                 static_cast<DWORD>(der.size()),
                                                 CERT_STORE_ADD_REPLACE_EXISTING, nullptr));
    CertCloseStore(store, 0);
}

TEST(SslWindows, TrustNeedsAChainToAnInstalledRoot) {
    CWinSslTrust trust;
    // Has to come before InstallRoot. The same leaf is refused here and accepted below, which
    // shows that the root makes the difference.
    EXPECT_FALSE(trust.IsTrusted(fixtures::kLeaf)) << "the test root is not installed yet";
    InstallRoot(fixtures::kRoot);
    EXPECT_TRUE(trust.IsTrusted(fixtures::kLeaf));
    EXPECT_FALSE(trust.IsTrusted(fixtures::kLeafOfOtherRoot));
    Bytes forged = fixtures::kLeaf;
    // One flipped bit leaves the DER structure intact, so the refusal comes from the signature and
    // not from a parsing error.
    forged[forged.size() - 5] ^= 0x01;  // inside the signature
    EXPECT_FALSE(trust.IsTrusted(forged));
    // An empty SEQUENCE is valid DER but no certificate.
    EXPECT_FALSE(trust.IsTrusted(Bytes{0x30, 0x00}));
}

// Returns empty when the key or value is missing, has another type than REG_BINARY, or is longer
// than the 32-byte buffer. kSslSeedSize must therefore not exceed 32.
Bytes StoredChain() {
    HKEY key = nullptr;
    Bytes value(32);
    DWORD size = static_cast<DWORD>(value.size()), type = 0;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kAppKey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return {};
    const LONG rc = RegQueryValueExA(key, kSslSeedValue, nullptr, &type, value.data(), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_BINARY) return {};
    value.resize(size);
    return value;
}

// Imitates a program start: drops the pool, loads what the registry holds and draws the first 16
// bytes.
Bytes FirstBytes() {
    SslResetPool();
    SslLoadSeed(kAppKey);
    const auto bytes = SslRandomBytes(16);
    return Bytes(bytes.Span().begin(), bytes.Span().end());
}

TEST(SslWindows, ChainingValueChangesAtEveryExitAndFirstRunsDiffer) {
    // The two first runs below are only first runs if no earlier run has left a value.
    ASSERT_TRUE(StoredChain().empty());
    // Two first runs: no stored value, the same process, yet different generators.
    const Bytes a = FirstBytes();
    const Bytes b = FirstBytes();
    EXPECT_NE(a, b);

    SslSaveSeed(kAppKey);
    const Bytes first = StoredChain();
    ASSERT_EQ(first.size(), kSslSeedSize);
    // Starts from the value just saved, so the next save shows whether the stored value moves on
    // between runs.
    FirstBytes();
    SslSaveSeed(kAppKey);
    const Bytes second = StoredChain();
    ASSERT_EQ(second.size(), kSslSeedSize);
    EXPECT_NE(first, second);
    // Leaves no pool from this test to later ones in the same process.
    SslResetPool();
}

}  // namespace
