/*
 * Holds the process's one set of service pointers and runs CMd5 on the primitives found there. A
 * CMd5 chooses its backend when it is constructed or Reset, so services installed later do not
 * change contexts that already exist.
 */
#include "ssl_services.h"

namespace {

SslServices& Services() {
    static SslServices services;
    return services;
}

// Without installed primitives the hash yields zeros rather than crash.
class NullMd5 final : public ISslMd5Backend {
public:
    void Update(std::span<const std::uint8_t>) override {}
    std::array<std::uint8_t, 16> Final() override { return {}; }
};

}  // namespace

void SslSetServices(const SslServices& services) {
    Services() = services;
}
const SslServices& SslGetServices() {
    return Services();
}

CMd5::CMd5() {
    Reset();
}

void CMd5::Reset() {
    auto* primitives = Services().primitives;
    m_backend = primitives ? primitives->NewMd5() : nullptr;
    // Also covers a NewMd5 that returns null, so Update and Final can call the backend unchecked.
    if (!m_backend) m_backend = std::make_unique<NullMd5>();
}

void CMd5::Update(std::span<const std::uint8_t> bytes) {
    if (!bytes.empty()) m_backend->Update(bytes);
}

std::array<std::uint8_t, 16> CMd5::Final() {
    return m_backend->Final();
}
