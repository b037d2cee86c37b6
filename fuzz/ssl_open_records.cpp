// Records after the handshake: a scripted server completes a real handshake with the engine, then
// the input decides what it sends under the negotiated keys: data, padding, escape and
// out-of-band records, broken MACs and stray bytes, in any split. Every record that the engine
// accepts must add exactly its data to the right queue.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "rc4.h"
#include "ssl_cipher.h"
#include "ssl_engine.h"
#include "ssl_fuzz_services.h"
#include "ssl_session.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const SslPeer kPeer{0x7F000001, 443, "secure.example"};

void Put(Bytes& out, std::initializer_list<std::uint8_t> bytes) {
    out.insert(out.end(), bytes);
}
void Put(Bytes& out, const Bytes& bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// A DER element with a short or two-byte long length.
Bytes Der(std::uint8_t tag, const Bytes& content) {
    Bytes out{tag};
    if (content.size() < 0x80) {
        out.push_back(static_cast<std::uint8_t>(content.size()));
    } else {
        Put(out, {0x82, static_cast<std::uint8_t>(content.size() >> 8),
                  static_cast<std::uint8_t>(content.size())});
    }
    Put(out, content);
    return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) Put(out, part);
    return out;
}

Bytes Text(const char* text) {
    Bytes out;
    while (*text) out.push_back(static_cast<std::uint8_t>(*text++));
    return out;
}

// A version-3 certificate for the fuzz services' clock and host: a 512-bit modulus, exponent 3.
Bytes Certificate() {
    Bytes modulus(65, 0xC5);
    modulus[0] = 0;
    const Bytes rsaKey = Der(0x30, Cat({Der(0x02, modulus), Der(0x02, {0x03})}));
    const Bytes keyInfo =
        Der(0x30, Cat({Der(0x30, Cat({Der(0x06, {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01}),
                                      Der(0x05, {})})),
                       Der(0x03, Cat({{0x00}, rsaKey}))}));
    const Bytes name = Der(
        0x30, Der(0x31, Der(0x30, Cat({Der(0x06, {0x55, 0x04, 0x03}), Der(0x0C, Text("secure.example"))}))));
    const Bytes validity =
        Der(0x30, Cat({Der(0x17, Text("230101000000Z")), Der(0x17, Text("300101000000Z"))}));
    const Bytes algorithm = Der(0x30, Der(0x06, {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x04}));
    const Bytes tbs =
        Der(0x30,
            Cat({Der(0xA0, Der(0x02, {0x02})), Der(0x02, {0x01}), algorithm, name, validity, name, keyInfo}));
    return Der(0x30, Cat({tbs, algorithm, Der(0x03, {0x00, 0x00})}));
}

Bytes TwoByteRecord(const Bytes& body) {
    Bytes out{static_cast<std::uint8_t>(0x80 | (body.size() >> 8)), static_cast<std::uint8_t>(body.size())};
    Put(out, body);
    return out;
}

Bytes TakeOutput(CSslEngine& engine) {
    Bytes out;
    auto& queue = engine.OutputQueue();
    while (!queue.Empty()) {
        const auto block = queue.FrontBlock();
        out.insert(out.end(), block.begin(), block.end());
        queue.PopFront();
    }
    return out;
}

// The server's side of the record protection, in the direction the client reads.
class ServerWriter {
public:
    void Key(const CSecureBytes& key) {
        m_key = key;
        m_rc4.SetKey(std::span<const std::uint8_t, CRc4::kKeySize>(m_key.Data(), CRc4::kKeySize));
    }
    // The MAC covers data and padding; the header tells how much of the end is padding.
    Bytes Record(const Bytes& plain, std::uint8_t padding, bool escape, bool threeByte) {
        const auto mac = SslRecordMac(m_key, plain, m_sequence++);
        Bytes body(mac.begin(), mac.end());
        Put(body, plain);
        m_rc4.Crypt(body);
        Bytes out;
        if (threeByte) {
            Put(out, {static_cast<std::uint8_t>((body.size() >> 8) | (escape ? 0x40 : 0)),
                      static_cast<std::uint8_t>(body.size()), padding});
        } else {
            Put(out, {static_cast<std::uint8_t>(0x80 | (body.size() >> 8)),
                      static_cast<std::uint8_t>(body.size())});
        }
        Put(out, body);
        return out;
    }
    // The record that was protected first (SERVER-HELLO) went in the clear but still counts.
    void SetSequence(std::uint32_t sequence) { m_sequence = sequence; }

private:
    CSecureBytes m_key;
    CRc4 m_rc4;
    std::uint32_t m_sequence = 0;
};

CSecureBytes ClientReadKey(const Bytes& clearKey, const Bytes& secretKey, const Bytes& challenge,
                           const Bytes& connectionId) {
    CMd5 md5;
    md5.Update(clearKey);
    md5.Update(secretKey);
    md5.Update(static_cast<std::uint8_t>('0'));
    md5.Update(challenge);
    md5.Update(connectionId);
    return CSecureBytes(md5.Final());
}

void Check(bool condition) {
    if (!condition) std::abort();
}

// Feeds bytes in blocks of |block|; false once the engine has failed.
bool Feed(CSslEngine& engine, const Bytes& bytes, std::size_t block) {
    for (std::size_t pos = 0; pos < bytes.size(); pos += block) {
        const std::size_t count = bytes.size() - pos < block ? bytes.size() - pos : block;
        if (engine.Feed({bytes.data() + pos, count}) != kSslOk) {
            Check(engine.State() == SslState::Failed);
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static sslfuzz::Services services;
    services.Install();
    SslSessionCache().Clear();
    if (size < 1) return 0;
    const std::size_t block = (data[0] % 32) + 1;
    std::size_t pos = 1;
    auto next = [&]() -> std::uint8_t { return pos < size ? data[pos++] : 0; };

    CSslEngine engine;
    Check(engine.Start(kPeer, 2) == kSslOk);
    const Bytes hello = TakeOutput(engine);
    const Bytes challenge(hello.end() - 16, hello.end());

    const Bytes certificate = Certificate();
    Bytes connectionId(16);
    for (std::size_t i = 0; i < connectionId.size(); ++i)
        connectionId[i] = static_cast<std::uint8_t>(i * 7 + 1);
    Bytes serverHello{4,
                      0,
                      1,
                      0,
                      2,
                      static_cast<std::uint8_t>(certificate.size() >> 8),
                      static_cast<std::uint8_t>(certificate.size()),
                      0,
                      3,
                      0,
                      16};
    Put(serverHello, certificate);
    Put(serverHello, {0x02, 0x00, 0x80});
    Put(serverHello, connectionId);
    Check(Feed(engine, TwoByteRecord(serverHello), block));
    Check(engine.State() == SslState::KeySent);

    // CLIENT-MASTER-KEY: with the fuzz services' identity RSA the "encrypted" key is the padded
    // block itself, so the secret key is its tail.
    const Bytes keys = TakeOutput(engine);
    Check(keys.size() > 2 + 10 + 11 + 64);
    const Bytes masterKey(keys.begin() + 2, keys.begin() + 2 + 10 + 11 + 64);
    Check(masterKey[0] == 2);
    const Bytes clearKey(masterKey.begin() + 10, masterKey.begin() + 21);
    const Bytes secretKey(masterKey.end() - 5, masterKey.end());

    ServerWriter server;
    server.Key(ClientReadKey(clearKey, secretKey, challenge, connectionId));
    server.SetSequence(1);
    Bytes verify{5};
    Put(verify, challenge);
    Bytes finished{6};
    Put(finished, connectionId);
    Check(Feed(engine, server.Record(verify, 0, false, false), block));
    Check(Feed(engine, server.Record(finished, 0, false, false), block));
    Check(engine.State() == SslState::Open);

    while (pos < size) {
        const std::uint8_t control = next();
        if (control & 0x80) {
            // Stray bytes end the script: the framing is lost, so the engine must fail cleanly or
            // wait for the rest of a record, and nothing more is checked.
            Feed(engine, Bytes(data + pos, data + size), block);
            return 0;
        }
        const std::size_t length = next();
        Bytes plain;
        for (std::size_t i = 0; i < length && pos < size; ++i) plain.push_back(next());
        const std::uint8_t padding = control & 0x07;
        const bool escape = (control & 0x08) != 0;
        const bool threeByte = escape || padding != 0 || (control & 0x10) != 0;
        const bool corrupt = (control & 0x20) != 0;
        Bytes withPadding = plain;
        withPadding.insert(withPadding.end(), padding, 0);
        Bytes record = server.Record(withPadding, padding, escape, threeByte);
        if (corrupt) record.back() ^= 0x01;

        const SslState before = engine.State();
        const std::size_t data = engine.DataQueue().TotalSize();
        const std::size_t outOfBand = engine.OutOfBandQueue().TotalSize();
        const bool accepted = Feed(engine, record, block);
        if (corrupt) {
            Check(!accepted);
            return 0;
        }
        const bool announcement = escape && before == SslState::Open && plain.size() == 1 && plain[0] == 1;
        if (escape && !announcement) {
            Check(!accepted);
            return 0;
        }
        Check(accepted);
        if (announcement) {
            Check(engine.State() == SslState::OpenOutOfBand);
        } else if (before == SslState::OpenOutOfBand) {
            Check(engine.State() == SslState::Open);
            Check(engine.OutOfBandQueue().TotalSize() == outOfBand + plain.size());
        } else {
            Check(engine.DataQueue().TotalSize() == data + plain.size());
        }
        std::uint8_t sink[64];
        if (control & 0x40) {
            while (engine.DataQueue().Read(sink) > 0) {
            }
            Check(engine.DataQueue().TotalSize() == 0);
            Check(engine.Write({plain.data(), plain.size()}) == kSslOk);
            TakeOutput(engine);
        }
    }
    return 0;
}
