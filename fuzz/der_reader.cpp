// Certificates come from the server. Every accessor must answer within the given bytes, or
// answer nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "der_reader.h"

namespace {

// Reads the input first as loose DER elements and then as a whole certificate, and passes the
// elements returned through Check, which aborts when a range leaves its buffer. The buffer given
// to Check must be the one the element was cut from: the input for direct reads, the certificate's
// own copy for its accessors. An absent element passes.
void Check(const std::optional<DerElement>& e, DerBytes all) {
    if (!e) return;
    if (e->whole.data() < all.data() || e->whole.data() + e->whole.size() > all.data() + all.size())
        std::abort();
    if (e->content.size() > e->whole.size()) std::abort();
    ReadDerTime(*e);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const DerBytes all(data, size);
    for (int n = 0; n < 8; ++n) Check(ReadDerElement(all, n), all);
    const auto certificate = CreateX509Certificate(kCertificateX509, all);
    // A null result aborts for any input, empty or malformed bytes included, so creation has to
    // yield an object even when nothing in it can be read.
    if (!certificate) std::abort();
    const CX509Certificate& c = *certificate;
    // The certificate keeps its own copy of the bytes.
    const DerBytes own = c.Der();
    for (const auto& e : {c.TbsCertificate(),
                          c.SignatureAlgorithm(),
                          c.SignatureAlgorithmOid(),
                          c.SignatureAlgorithmParameters(),
                          c.Signature(),
                          c.VersionElement(),
                          c.SerialNumber(),
                          c.TbsSignatureAlgorithm(),
                          c.TbsSignatureAlgorithmOid(),
                          c.TbsSignatureAlgorithmParameters(),
                          c.Issuer(),
                          c.Validity(),
                          c.Subject(),
                          c.SubjectPublicKeyInfo(),
                          c.NotBefore(),
                          c.NotAfter(),
                          c.KeyAlgorithm(),
                          c.KeyAlgorithmOid(),
                          c.KeyAlgorithmParameters(),
                          c.SubjectPublicKey()}) {
        Check(e, own);
    }
    // These results are compared with nothing; the calls run so that a crash or a sanitizer report
    // can show.
    c.CheckKeyAlgorithm();
    c.Modulus();
    c.PublicExponent();
    c.PublicKeyContents();
    c.SubjectCommonName();
    return 0;
}
