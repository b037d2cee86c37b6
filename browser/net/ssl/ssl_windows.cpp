/*
 * Supplies the SSL client's services from the C run time, BCrypt and Crypt32, and keeps the random
 * pool's chaining value in the registry. Small owner classes release the system handles on every
 * return path. SslLoadSeed installs the services, reads the stored value and seeds the pool;
 * SslSaveSeed later folds the value then in the registry into a new one and writes it back.
 */
#include "ssl_windows.h"

#include <bcrypt.h>
#include <wincrypt.h>
#include <sys/timeb.h>

#include <cstring>
#include <vector>

#include "ssl_random.h"

namespace {

// NTSTATUS errors have the top bit set and so are negative, such as 0xC000000D; success and
// informational codes are zero or more.
bool Succeeded(NTSTATUS status) {
    return status >= 0;
}

// Owns a BCrypt provider. The handle is null when opening failed, so users test Get before they
// rely on it.
class CAlgorithm {
public:
    explicit CAlgorithm(LPCWSTR id) {
        if (!Succeeded(BCryptOpenAlgorithmProvider(&m_handle, id, nullptr, 0))) m_handle = nullptr;
    }
    ~CAlgorithm() {
        if (m_handle) BCryptCloseAlgorithmProvider(m_handle, 0);
    }
    CAlgorithm(const CAlgorithm&) = delete;
    CAlgorithm& operator=(const CAlgorithm&) = delete;
    BCRYPT_ALG_HANDLE Get() const { return m_handle; }

private:
    BCRYPT_ALG_HANDLE m_handle = nullptr;
};

const CAlgorithm& Md5Algorithm() {
    // Opened on first use and then shared by all hash objects, which saves opening a provider for
    // each one.
    static CAlgorithm algorithm(BCRYPT_MD5_ALGORITHM);
    return algorithm;
}

const CAlgorithm& RsaAlgorithm() {
    static CAlgorithm algorithm(BCRYPT_RSA_ALGORITHM);
    return algorithm;
}

// An MD5 context on a BCrypt hash handle. When no handle could be created, Update does nothing and
// Final returns zeros, so callers get no error.
class CBcryptMd5 final : public ISslMd5Backend {
public:
    CBcryptMd5() { Open(); }
    ~CBcryptMd5() override { Close(); }
    CBcryptMd5(const CBcryptMd5&) = delete;
    CBcryptMd5& operator=(const CBcryptMd5&) = delete;

    void Update(std::span<const std::uint8_t> bytes) override {
        if (m_hash)
            BCryptHashData(m_hash, const_cast<PUCHAR>(bytes.data()), static_cast<ULONG>(bytes.size()), 0);
    }
    std::array<std::uint8_t, 16> Final() override {
        std::array<std::uint8_t, 16> digest{};
        if (m_hash) BCryptFinishHash(m_hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
        // A finished BCrypt hash takes no more data, so the handle is replaced. This provides the
        // restart that Final promises and that SslRekeyGenerator needs when it feeds the digest
        // back.
        Close();
        Open();
        return digest;
    }

private:
    void Open() {
        if (!Md5Algorithm().Get() ||
            !Succeeded(BCryptCreateHash(Md5Algorithm().Get(), &m_hash, nullptr, 0, nullptr, 0, 0))) {
            m_hash = nullptr;
        }
    }
    void Close() {
        if (m_hash) BCryptDestroyHash(m_hash);
        m_hash = nullptr;
    }

    BCRYPT_HASH_HANDLE m_hash = nullptr;
};

// Owns a key handle that the system writes through Out. Out is meant for an object that is still
// empty, because overwriting a held handle would leak it; the chain, engine and registry key
// owners below work the same way.
class CBcryptKey {
public:
    ~CBcryptKey() {
        if (m_key) BCryptDestroyKey(m_key);
    }
    BCRYPT_KEY_HANDLE* Out() { return &m_key; }
    BCRYPT_KEY_HANDLE Get() const { return m_key; }

private:
    BCRYPT_KEY_HANDLE m_key = nullptr;
};

class CCertificate {
public:
    // The context is null when the bytes do not parse as a certificate, which IsTrusted takes as a
    // refusal.
    explicit CCertificate(std::span<const std::uint8_t> der)
        : m_context(CertCreateCertificateContext(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, der.data(),
                                                 static_cast<DWORD>(der.size()))) {}
    ~CCertificate() {
        if (m_context) CertFreeCertificateContext(m_context);
    }
    CCertificate(const CCertificate&) = delete;
    CCertificate& operator=(const CCertificate&) = delete;
    PCCERT_CONTEXT Get() const { return m_context; }

private:
    PCCERT_CONTEXT m_context;
};

class CChain {
public:
    ~CChain() {
        if (m_chain) CertFreeCertificateChain(m_chain);
    }
    PCCERT_CHAIN_CONTEXT* Out() { return &m_chain; }
    PCCERT_CHAIN_CONTEXT Get() const { return m_chain; }

private:
    PCCERT_CHAIN_CONTEXT m_chain = nullptr;
};

class CChainEngine {
public:
    ~CChainEngine() {
        if (m_engine) CertFreeCertificateChainEngine(m_engine);
    }
    HCERTCHAINENGINE* Out() { return &m_engine; }
    HCERTCHAINENGINE Get() const { return m_engine; }

private:
    HCERTCHAINENGINE m_engine = nullptr;
};

class CRegKey {
public:
    ~CRegKey() {
        if (m_key) RegCloseKey(m_key);
    }
    HKEY* Out() { return &m_key; }
    HKEY Get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

// Writes to seed only on success, so callers initialise it first and can go on with that value
// after a failure.
bool ReadStoredSeed(const std::string& applicationKey, SslSeed& seed) {
    CRegKey key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, applicationKey.c_str(), 0, KEY_QUERY_VALUE, key.Out()) !=
        ERROR_SUCCESS) {
        return false;
    }
    BYTE bytes[kSslSeedSize] = {};
    // On input size is the room in the buffer, on output the length of the value. A longer value
    // makes the query fail with ERROR_MORE_DATA, so only exactly 16 bytes get through.
    DWORD type = 0, size = sizeof bytes;
    if (RegQueryValueExA(key.Get(), kSslSeedValue, nullptr, &type, bytes, &size) != ERROR_SUCCESS)
        return false;
    // A shorter value counts as missing.
    if (size != sizeof bytes) return false;
    std::copy(std::begin(bytes), std::end(bytes), seed.begin());
    // Unlike a plain memset before return, this clearing is not optimised away.
    SecureZeroMemory(bytes, sizeof bytes);
    return true;
}

}  // namespace

SslTimeStamp CWinSslClock::Now() {
    __timeb64 now{};
    _ftime64(&now);
    return {now.time, now.millitm, now.timezone, now.dstflag};
}

bool CWinSslEntropy::Fill(std::span<std::uint8_t> out) {
    // The null algorithm handle is valid only together with the flag that selects the system's
    // preferred generator.
    return Succeeded(BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(out.size()),
                                     BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

std::unique_ptr<ISslMd5Backend> CWinSslPrimitives::NewMd5() {
    return std::make_unique<CBcryptMd5>();
}

std::optional<CSecureBytes> CWinSslPrimitives::RsaPublic(std::span<const std::uint8_t> block,
                                                         std::span<const std::uint8_t> modulus,
                                                         std::span<const std::uint8_t> exponent) {
    // The raw operation works on a block exactly as long as the modulus; other lengths are refused
    // here.
    if (!RsaAlgorithm().Get() || block.size() != modulus.size() || modulus.empty() || exponent.empty()) {
        return std::nullopt;
    }
    // BCRYPT_RSAKEY_BLOB followed by the exponent and the modulus, both big-endian as received.
    std::vector<std::uint8_t> blob(sizeof(BCRYPT_RSAKEY_BLOB) + exponent.size() + modulus.size());
    // The prime lengths stay 0, as a public key has none. With a 3-byte exponent and a 128-byte
    // modulus, BitLength is 1024 and the blob is 24 + 3 + 128 = 155 bytes.
    BCRYPT_RSAKEY_BLOB header{};
    header.Magic = BCRYPT_RSAPUBLIC_MAGIC;
    header.BitLength = static_cast<ULONG>(modulus.size() * 8);
    header.cbPublicExp = static_cast<ULONG>(exponent.size());
    header.cbModulus = static_cast<ULONG>(modulus.size());
    std::memcpy(blob.data(), &header, sizeof header);
    std::copy(exponent.begin(), exponent.end(), blob.begin() + sizeof header);
    std::copy(modulus.begin(), modulus.end(), blob.begin() + sizeof header + exponent.size());
    CBcryptKey key;
    if (!Succeeded(BCryptImportKeyPair(RsaAlgorithm().Get(), nullptr, BCRYPT_RSAPUBLIC_BLOB, key.Out(),
                                       blob.data(), static_cast<ULONG>(blob.size()), 0))) {
        return std::nullopt;
    }
    // The block is padded already, so the key is applied as it stands. Where the system offers
    // no raw operation (Wine has none), a block type 2 goes through the system's own PKCS #1
    // padding instead: the same encryption, with padding bytes from the system's generator.
    CSecureBytes input(block);
    CSecureBytes output(modulus.size());
    ULONG written = 0;
    if (Succeeded(BCryptEncrypt(key.Get(), input.Data(), static_cast<ULONG>(input.Size()), nullptr, nullptr,
                                0, output.Data(), static_cast<ULONG>(output.Size()), &written,
                                BCRYPT_PAD_NONE)) &&
        written == output.Size()) {
        return output;
    }
    // A type 2 block is 00 02, at least 8 nonzero padding bytes, a 00 separator and then the data,
    // so it has at least 11 bytes. Other blocks have no equivalent in the system's padding and
    // fail.
    constexpr std::size_t kMinPadding = 8;
    if (input.Size() < 3 + kMinPadding || input[0] != 0x00 || input[1] != 0x02) return std::nullopt;
    // The search starts after 00 02, and the earliest separator allowed is at index 10. In a
    // 128-byte block with 16 data bytes it is at 111 and the data start at 112.
    std::size_t separator = 2;
    while (separator < input.Size() && input[separator] != 0x00) ++separator;
    if (separator == input.Size() || separator < 2 + kMinPadding) return std::nullopt;
    const std::size_t dataStart = separator + 1;
    written = 0;
    // Only the data are passed, since the system adds the padding itself. The ciphertext differs
    // from that of the raw operation but decrypts to the same data.
    if (!Succeeded(BCryptEncrypt(
            key.Get(), input.Data() + dataStart, static_cast<ULONG>(input.Size() - dataStart), nullptr,
            nullptr, 0, output.Data(), static_cast<ULONG>(output.Size()), &written, BCRYPT_PAD_PKCS1)) ||
        written != output.Size()) {
        return std::nullopt;
    }
    return output;
}

bool CWinSslTrust::IsTrusted(std::span<const std::uint8_t> certificate) {
    CCertificate context(certificate);
    if (!context.Get()) return false;
    // An engine of its own for every check: the default engine keeps the root store it saw
    // first and would miss a root installed since.
    CERT_CHAIN_ENGINE_CONFIG config{};
    config.cbSize = sizeof config;
    // Declared before the chain, so it is destroyed after it and the chain is freed while its
    // engine still exists.
    CChainEngine engine;
    if (!CertCreateCertificateChainEngine(&config, engine.Out())) return false;
    CERT_CHAIN_PARA parameters{};
    parameters.cbSize = sizeof parameters;
    CChain chain;
    // The null time means the certificates are checked against the current time.
    if (!CertGetCertificateChain(engine.Get(), context.Get(), nullptr, nullptr, &parameters, 0, nullptr,
                                 chain.Out()) ||
        !chain.Get()) {
        return false;
    }
    // Revocation is not asked for, so its "unknown" bits carry no verdict.
    constexpr DWORD kIgnored = CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;
    // One remaining error bit is enough to refuse, for example an expired certificate or an
    // untrusted root.
    if ((chain.Get()->TrustStatus.dwErrorStatus & ~kIgnored) != CERT_TRUST_NO_ERROR) return false;
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.dwFlags = CERT_CHAIN_POLICY_IGNORE_ALL_REV_UNKNOWN_FLAGS;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    // The return value only tells that the policy could be checked; the verdict is in dwError, so
    // both are needed. The base policy does not compare host names.
    return CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_BASE, chain.Get(), &policy, &status) &&
           status.dwError == 0;
}

// SslSetServices keeps only the pointers, so the objects are static and outlive the call. A
// repeated call installs the same addresses again.
void SslInstallWindowsServices() {
    static CWinSslClock clock;
    static CWinSslEntropy entropy;
    static CWinSslPrimitives primitives;
    static CWinSslTrust trust;
    SslSetServices({&clock, &entropy, &primitives, &trust});
}

void SslLoadSeed(const std::string& applicationKey) {
    // Must come before seeding: the pool's CMd5 picks its backend when the pool is created and
    // would otherwise stay with the one that yields zeros.
    SslInstallWindowsServices();
    SslSeed seed{};
    ReadStoredSeed(applicationKey, seed);
    SslSeedPool(seed, GetCurrentProcessId());
    SecureZeroMemory(seed.data(), seed.size());
}

void SslSaveSeed(const std::string& applicationKey) {
    // An unseeded pool has nothing worth keeping, so the stored value is left alone.
    if (!SslIsSeeded()) return;
    SslSeed stored{};
    // Read again at exit instead of being remembered from start-up, so a value that another
    // instance has saved in the meantime is folded in too.
    const bool exists = ReadStoredSeed(applicationKey, stored);
    SslSeed next = SslNextChain(exists ? &stored : nullptr);
    CRegKey key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, applicationKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE, nullptr, key.Out(), nullptr) == ERROR_SUCCESS) {
        // A failed write only costs the next run some of its head start.
        RegSetValueExA(key.Get(), kSslSeedValue, 0, REG_BINARY, next.data(), static_cast<DWORD>(next.size()));
    }
    SecureZeroMemory(stored.data(), stored.size());
    SecureZeroMemory(next.data(), next.size());
}
