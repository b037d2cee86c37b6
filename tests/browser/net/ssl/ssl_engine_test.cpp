// The SSL 2.0 client engine against a scripted server, with MD5, RSA and certificates from OpenSSL.
#include <gtest/gtest.h>

#include "der_reader.h"
#include "ssl_channel.h"
#include "ssl_test_kit.h"

using namespace ssltest;

namespace {

const SslPeer kPeer{0x7F000001, 443, "secure.example"};

class SslEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_trust.root = m_rootKey;
        SslSetServices({&m_clock, &m_entropy, &m_primitives, &m_trust});
        SslResetPool();
        SslSeedPool(SslSeed{}, 1234);
        SslSessionCache().Clear();
        server.key = ServerKey();
        server.certificate = MakeCertificate({}, server.key, m_rootKey);
    }
    void TearDown() override {
        SslSessionCache().Clear();
        SslResetPool();
        SslSetServices({});
    }

    static Pkey ServerKey() {
        static Pkey key = NewRsaKey(512);
        return key;
    }

    // Runs the handshake up to the open state; false where it stopped.
    bool Handshake(CSslEngine& engine, const SslPeer& peer = kPeer) {
        if (engine.Start(peer, 2) != kSslOk) return false;
        const auto hello = TakeRecords(engine);
        if (engine.Feed(server.OnClientHello(hello.at(0))) != kSslOk) return false;
        if (!server.OnClientKeys(TakeRecords(engine))) return false;
        if (engine.Feed(server.Verify()) != kSslOk) return false;
        return engine.Feed(server.Finished()) == kSslOk && engine.State() == SslState::Open;
    }

    Pkey m_rootKey = NewRsaKey(1024);
    TestClock m_clock;
    TestEntropy m_entropy;
    OpenSslPrimitives m_primitives;
    RootTrust m_trust;
    ScriptedServer server;
};

TEST_F(SslEngineTest, HelloOffersTheExportRc4KindAndAFreshChallenge) {
    CSslEngine engine;
    ASSERT_EQ(engine.Start(kPeer, 2), kSslOk);
    const auto records = TakeRecords(engine);
    ASSERT_EQ(records.size(), 1u);
    const Bytes expected = {0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 0x10, 0x02, 0x00, 0x80};
    ASSERT_EQ(records[0].size(), expected.size() + 16);
    EXPECT_EQ(Bytes(records[0].begin(), records[0].begin() + 12), expected);
    EXPECT_EQ(engine.State(), SslState::HelloNew);

    CSslEngine second;
    ASSERT_EQ(second.Start(kPeer, 2), kSslOk);
    EXPECT_NE(TakeRecords(second)[0], records[0]) << "two challenges from one pool";
}

TEST_F(SslEngineTest, StartIsRefusedOutsideItsPreconditions) {
    CSslEngine engine;
    EXPECT_EQ(engine.Start(kPeer, 1), kSslRefused);
    EXPECT_EQ(engine.Start(kPeer, 4), kSslRefused);
    ASSERT_EQ(engine.Start(kPeer, 2), kSslOk);
    EXPECT_EQ(engine.Start(kPeer, 2), kSslRefused);
    SslResetPool();
    CSslEngine unseeded;
    EXPECT_EQ(unseeded.Start(kPeer, 2), kSslRefused);
}

TEST_F(SslEngineTest, FullHandshakeCarriesDataBothWays) {
    CSslEngine engine;
    ASSERT_TRUE(Handshake(engine));
    EXPECT_TRUE(server.sawMasterKey);
    EXPECT_EQ(server.master.size(), 16u);
    EXPECT_EQ(engine.Cipher()->Description(), "RC4 stream cipher with 40-bit (export) key");

    ASSERT_EQ(engine.Write(Text("GET / HTTP/1.0\r\n\r\n")), kSslOk);
    const auto sent = TakeRecords(engine);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(server.Decrypt(sent[0]), Text("GET / HTTP/1.0\r\n\r\n"));

    ASSERT_EQ(engine.Feed(server.Encrypt(Text("HTTP/1.0 200 OK\r\n"))), kSslOk);
    ASSERT_EQ(engine.Feed(server.Encrypt(Text("\r\nbody"))), kSslOk);
    std::uint8_t out[64];
    const std::size_t n = engine.DataQueue().Read(out);
    EXPECT_EQ(Bytes(out, out + n), Text("HTTP/1.0 200 OK\r\n\r\nbody"));
}

TEST_F(SslEngineTest, BytesArriveInAnySplit) {
    CSslEngine engine;
    ASSERT_EQ(engine.Start(kPeer, 2), kSslOk);
    const Bytes hello = server.OnClientHello(TakeRecords(engine)[0]);
    for (std::uint8_t b : hello) ASSERT_EQ(engine.Feed(std::span(&b, 1)), kSslOk);
    ASSERT_TRUE(server.OnClientKeys(TakeRecords(engine)));
    const Bytes rest = Cat({server.Verify(), server.Finished(), server.Encrypt(Text("abc"))});
    ASSERT_EQ(engine.Feed(rest), kSslOk);
    EXPECT_EQ(engine.State(), SslState::Open);
    EXPECT_EQ(engine.DataQueue().TotalSize(), 3u);
}

TEST_F(SslEngineTest, ChangedRecordFailsItsMac) {
    CSslEngine engine;
    ASSERT_TRUE(Handshake(engine));
    Bytes record = server.Encrypt(Text("HTTP/1.0 200 OK\r\n"));
    record[10] ^= 0x01;
    EXPECT_EQ(engine.Feed(record), kSslBadMac);
    EXPECT_EQ(engine.State(), SslState::Failed);
    EXPECT_EQ(engine.DataQueue().TotalSize(), 0u);
    EXPECT_EQ(engine.Feed(server.Encrypt(Text("more"))), kSslNotAccepting);
}

TEST_F(SslEngineTest, ReplayedRecordFails) {
    CSslEngine engine;
    ASSERT_TRUE(Handshake(engine));
    const Bytes record = server.Encrypt(Text("once"));
    // The same bytes again meet the next key stream and the next sequence number.
    ASSERT_EQ(engine.Feed(record), kSslOk);
    EXPECT_NE(engine.Feed(record), kSslOk);
}

struct CertificateCase {
    const char* name;
    CertificateFields fields;
    bool otherRoot;
};

TEST_F(SslEngineTest, UnacceptableCertificateEndsBeforeMasterKey) {
    const CertificateCase cases[] = {
        {"wrong name", {"other.example"}, false},
        {"expired", {"secure.example", "Test Root", 1'500'000'000, 1'699'999'999}, false},
        {"not yet valid", {"secure.example", "Test Root", 1'700'000'001, 1'800'000'000}, false},
        {"untrusted", {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Pkey issuer = c.otherRoot ? NewRsaKey(1024) : m_rootKey;
        server.certificate = MakeCertificate(c.fields, server.key, issuer);
        CSslEngine engine;
        ASSERT_EQ(engine.Start(kPeer, 2), kSslOk);
        const auto hello = TakeRecords(engine);
        ASSERT_EQ(hello.size(), 1u);
        engine.Feed(server.OnClientHello(hello[0]));
        EXPECT_EQ(engine.State(), SslState::Failed);
        EXPECT_EQ(engine.LastFailure(), kSslBadCertificate);
        EXPECT_TRUE(TakeRecords(engine).empty()) << "nothing may follow CLIENT-HELLO";
    }
}

TEST_F(SslEngineTest, NameMatchIgnoresCase) {
    server.certificate = MakeCertificate({"SECURE.Example"}, server.key, m_rootKey);
    CSslEngine engine;
    EXPECT_TRUE(Handshake(engine));
}

TEST_F(SslEngineTest, ModulusOfAtLeast512Bits) {
    Bytes modulus = ModulusOf(ServerKey());
    ASSERT_EQ(modulus.size(), 64u);
    // A 63-byte modulus under a good signature still fails.
    const Bytes shorter(modulus.begin() + 1, modulus.end());
    server.certificate = MakeCertificate({}, PublicKeyWithModulus(shorter), m_rootKey);
    CSslEngine engine;
    ASSERT_EQ(engine.Start(kPeer, 2), kSslOk);
    engine.Feed(server.OnClientHello(TakeRecords(engine)[0]));
    EXPECT_EQ(engine.LastFailure(), kSslBadCertificate);

    server.certificate = MakeCertificate({}, server.key, m_rootKey);
    CSslEngine accepted;
    EXPECT_TRUE(Handshake(accepted));
}

TEST_F(SslEngineTest, MalformedServerHelloFails) {
    struct Case {
        const char* name;
        void (*change)(ScriptedServer&);
        int failure;
    };
    const Case cases[] = {
        {"only 01 00 80",
         [](ScriptedServer& s) {
             s.cipherSpecs = {0x01, 0x00, 0x80};
         },
         kSslNoCipher},
        {"specs not a multiple of 3",
         [](ScriptedServer& s) {
             s.cipherSpecs = {0x02, 0x00, 0x80, 0x01};
         },
         kSslBadMessage},
        {"connection id of 15", [](ScriptedServer& s) { s.connectionId = Bytes(15, 1); }, kSslBadMessage},
        {"connection id of 33", [](ScriptedServer& s) { s.connectionId = Bytes(33, 1); }, kSslBadMessage},
        {"server version 1", [](ScriptedServer& s) { s.version = 1; }, kSslBadMessage},
        {"hit without an offer", [](ScriptedServer& s) { s.hit = true; }, kSslBadMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer s = server;
        c.change(s);
        CSslEngine engine;
        ASSERT_EQ(engine.Start(kPeer, 2), kSslOk);
        engine.Feed(s.OnClientHello(TakeRecords(engine)[0]));
        EXPECT_EQ(engine.LastFailure(), c.failure);
        EXPECT_TRUE(TakeRecords(engine).empty());
    }
    // Lengths that do not add up to the body.
    CSslEngine engine;
    ASSERT_EQ(engine.Start(kPeer, 2), kSslOk);
    Bytes body = Cat({{4, 0, 1},
                      U16(2),
                      U16(server.certificate.size()),
                      U16(3),
                      U16(16),
                      server.certificate,
                      server.cipherSpecs,
                      server.connectionId,
                      {0}});
    engine.Feed(server.OnClientHello(TakeRecords(engine)[0], &body));
    EXPECT_EQ(engine.LastFailure(), kSslBadMessage);
}

TEST_F(SslEngineTest, ServerVerifyMustEchoTheChallenge) {
    CSslEngine engine;
    ASSERT_EQ(engine.Start(kPeer, 2), kSslOk);
    engine.Feed(server.OnClientHello(TakeRecords(engine)[0]));
    ASSERT_TRUE(server.OnClientKeys(TakeRecords(engine)));
    server.challenge[7] ^= 0x40;
    EXPECT_EQ(engine.Feed(server.Verify()), kSslBadVerify);
}

TEST_F(SslEngineTest, MessagesOutOfTurnFail) {
    CSslEngine engine;
    ASSERT_EQ(engine.Start(kPeer, 2), kSslOk);
    // SERVER-VERIFY and SERVER-FINISHED before SERVER-HELLO, in the clear.
    EXPECT_EQ(engine.Feed(Record(Cat({{5}, Bytes(16, 0)}))), kSslWrongState);
    CSslEngine second;
    ASSERT_EQ(second.Start(kPeer, 2), kSslOk);
    EXPECT_EQ(second.Feed(Record({6})), kSslWrongState);
    CSslEngine third;
    ASSERT_EQ(third.Start(kPeer, 2), kSslOk);
    EXPECT_EQ(third.Feed(Record({9})), kSslBadMessage);
}

TEST_F(SslEngineTest, SessionIdOfSeventeenBytesFails) {
    for (std::size_t size : {16u, 17u}) {
        SCOPED_TRACE(size);
        SslSessionCache().Clear();
        server.sessionId = Bytes(size, 0x33);
        CSslEngine engine;
        const bool open = Handshake(engine);
        EXPECT_EQ(open, size == 16);
        EXPECT_EQ(SslSessionCache().Count(), size == 16 ? 1u : 0u);
    }
}

TEST_F(SslEngineTest, RequestCertificateIsAnsweredWithNoCertificate) {
    CSslEngine engine;
    ASSERT_EQ(engine.Start(kPeer, 2), kSslOk);
    engine.Feed(server.OnClientHello(TakeRecords(engine)[0]));
    ASSERT_TRUE(server.OnClientKeys(TakeRecords(engine)));
    ASSERT_EQ(engine.Feed(server.Verify()), kSslOk);
    ASSERT_EQ(engine.Feed(server.Encrypt(Cat({{7, 1}, Bytes(16, 9)}))), kSslOk);
    const auto answer = TakeRecords(engine);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(server.Decrypt(answer[0]), (Bytes{0x00, 0x00, 0x02}));
    EXPECT_EQ(engine.Feed(server.Finished()), kSslOk);
    EXPECT_EQ(engine.State(), SslState::Open);
}

TEST_F(SslEngineTest, SecondConnectionWithin100SecondsResumes) {
    {
        CSslEngine first;
        ASSERT_TRUE(Handshake(first));
    }
    const Bytes master = server.master;
    m_clock.now += 100;
    ScriptedServer resumed = server;
    resumed.hit = true;
    resumed.connectionId = Bytes(20, 0x77);
    CSslEngine second;
    ASSERT_EQ(second.Start(kPeer, 2), kSslOk);
    EXPECT_EQ(second.State(), SslState::HelloCached);
    const auto hello = TakeRecords(second);
    ASSERT_EQ(second.Feed(resumed.OnClientHello(hello.at(0))), kSslOk);
    EXPECT_EQ(resumed.offeredSession, server.sessionId);
    const auto answer = TakeRecords(second);
    ASSERT_EQ(answer.size(), 1u) << "no CLIENT-MASTER-KEY on a hit";
    resumed.master = master;
    resumed.sawMasterKey = false;
    ASSERT_TRUE(resumed.OnClientKeys(answer));
    ASSERT_EQ(second.Feed(resumed.Verify()), kSslOk);
    ASSERT_EQ(second.Feed(resumed.Finished()), kSslOk);
    EXPECT_EQ(second.State(), SslState::Open);
}

TEST_F(SslEngineTest, CachedSessionIsOfferedOnlyToTheSamePeerInTime) {
    struct Case {
        const char* name;
        SslPeer peer;
        std::int64_t later;
        bool offered;
    };
    const Case cases[] = {
        {"same peer", kPeer, 10, true},
        {"another host name at that address", {kPeer.address, kPeer.port, "other.example"}, 10, false},
        {"another port", {kPeer.address, 8443, kPeer.host}, 10, false},
        {"another address", {0x7F000002, kPeer.port, kPeer.host}, 10, false},
        {"name in other case", {kPeer.address, kPeer.port, "Secure.Example"}, 10, true},
        {"after 101 seconds", kPeer, 101, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SslSessionCache().Clear();
        const std::int64_t start = m_clock.now;
        {
            CSslEngine first;
            ASSERT_TRUE(Handshake(first));
        }
        m_clock.now += c.later;
        CSslEngine second;
        ASSERT_EQ(second.Start(c.peer, 2), kSslOk);
        EXPECT_EQ(second.State() == SslState::HelloCached, c.offered);
        m_clock.now = start;
    }
}

TEST_F(SslEngineTest, ServerThatForgetsTheSessionGetsANewMasterKey) {
    {
        CSslEngine first;
        ASSERT_TRUE(Handshake(first));
    }
    const Bytes oldMaster = server.master;
    CSslEngine second;
    ASSERT_TRUE(Handshake(second));
    EXPECT_TRUE(server.sawMasterKey);
    EXPECT_NE(server.master, oldMaster);
}

TEST_F(SslEngineTest, RecordHeadersAndOutOfBandData) {
    CSslEngine engine;
    ASSERT_TRUE(Handshake(engine));
    // An escape record announcing out-of-band data, then the data itself.
    Bytes announce = server.Encrypt({1});
    // Rewrite the two-byte header as a three-byte one with the escape bit and no padding.
    Bytes escaped = Cat({{static_cast<std::uint8_t>(0x40 | ((announce.size() - 2) >> 8)),
                          static_cast<std::uint8_t>(announce.size() - 2), 0},
                         Bytes(announce.begin() + 2, announce.end())});
    ASSERT_EQ(engine.Feed(escaped), kSslOk);
    EXPECT_EQ(engine.State(), SslState::OpenOutOfBand);
    ASSERT_EQ(engine.Feed(server.Encrypt(Text("urgent"))), kSslOk);
    EXPECT_EQ(engine.State(), SslState::Open);
    EXPECT_EQ(engine.OutOfBandQueue().TotalSize(), 6u);
    EXPECT_EQ(engine.DataQueue().TotalSize(), 0u);

    // Three-byte header with two padding bytes: the padding is not data.
    Bytes padded = server.Encrypt(Bytes{'h', 'i', 0, 0});
    padded = Cat({{static_cast<std::uint8_t>((padded.size() - 2) >> 8),
                   static_cast<std::uint8_t>(padded.size() - 2), 2},
                  Bytes(padded.begin() + 2, padded.end())});
    ASSERT_EQ(engine.Feed(padded), kSslOk);
    EXPECT_EQ(engine.DataQueue().TotalSize(), 2u);
}

TEST_F(SslEngineTest, EmptyRecordsFail) {
    for (const Bytes& wire : {Bytes{0x80, 0x00, 0x01}, Bytes{0x00, 0x00, 0x00}}) {
        CSslEngine engine;
        ASSERT_EQ(engine.Start(kPeer, 2), kSslOk);
        EXPECT_EQ(engine.Feed(wire), kSslBadRecord);
    }
}

TEST_F(SslEngineTest, WriteSplitsIntoRecordsOf16360Bytes) {
    CSslEngine engine;
    EXPECT_EQ(engine.Write(Text("early")), kSslRefused);
    ASSERT_TRUE(Handshake(engine));
    Bytes plain(40000);
    for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<std::uint8_t>(i * 7);
    ASSERT_EQ(engine.Write(plain), kSslOk);
    const auto records = TakeRecords(engine);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].size(), 16360u + 16);
    EXPECT_EQ(records[2].size(), 40000u - 2 * 16360 + 16);
    Bytes joined;
    for (const auto& r : records) {
        const Bytes d = server.Decrypt(r);
        joined.insert(joined.end(), d.begin(), d.end());
    }
    EXPECT_EQ(joined, plain);
}

TEST_F(SslEngineTest, MasterKeyBlockIsPkcs1Type2) {
    CSslEngine engine;
    ASSERT_EQ(engine.Start(kPeer, 2), kSslOk);
    engine.Feed(server.OnClientHello(TakeRecords(engine)[0]));
    const Bytes& block = m_primitives.lastBlock;
    ASSERT_EQ(block.size(), 64u);
    EXPECT_EQ(block[0], 0x00);
    EXPECT_EQ(block[1], 0x02);
    EXPECT_EQ(std::count(block.begin() + 2, block.begin() + 58, 0), 0) << "56 non-zero padding bytes";
    EXPECT_EQ(block[58], 0x00);
    // The server's private key recovers the 5 secret bytes from the sent message.
    const auto records = TakeRecords(engine);
    const Bytes& cmk = records.at(0);
    const Bytes encrypted(cmk.begin() + 10 + 11, cmk.begin() + 10 + 11 + 64);
    EXPECT_EQ(RsaDecrypt(server.key, encrypted, RSA_NO_PADDING), block);
    EXPECT_EQ(Bytes(block.begin() + 59, block.end()), RsaDecrypt(server.key, encrypted, RSA_PKCS1_PADDING));
}

TEST(SslRandomPool, FirstRunsOnAZeroSeedDifferByTheSystemsRandomBytes) {
    TestClock clock;
    TestEntropy entropy;
    OpenSslPrimitives primitives;
    SslSetServices({&clock, &entropy, &primitives, nullptr});
    auto firstBytes = [&](std::uint8_t systemRandom) {
        SslResetPool();
        entropy.value = systemRandom;
        SslSeedPool(SslSeed{}, 42);
        const auto bytes = SslRandomBytes(16);
        return Bytes(bytes.Span().begin(), bytes.Span().end());
    };
    const Bytes a = firstBytes(1), b = firstBytes(2), a2 = firstBytes(1);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, a2);

    // Same seed and system bytes, but the generator is not keyed with the stored value alone.
    SslResetPool();
    CRc4 seedOnly;
    const SslSeed zero{};
    seedOnly.SetKey(zero);
    seedOnly.Skip(65536);
    Bytes stream(16);
    seedOnly.Crypt(stream);
    EXPECT_NE(a, stream);
    SslResetPool();
    SslSetServices({});
}

TEST(SslRandomPool, NextChainFoldsInTheStoredValue) {
    TestClock clock;
    TestEntropy entropy;
    OpenSslPrimitives primitives;
    SslSetServices({&clock, &entropy, &primitives, nullptr});
    SslResetPool();
    SslSeedPool(SslSeed{}, 42);
    const SslSeed first = SslNextChain(nullptr);
    SslResetPool();
    SslSeedPool(SslSeed{}, 42);
    SslSeed stored{};
    stored.fill(0xFF);
    const SslSeed folded = SslNextChain(&stored);
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(folded[i], first[i] ^ 0xFF);
    SslResetPool();
    SslSetServices({});
}

TEST(Rc4, MatchesAnIndependentKeyStream) {
    // Key 01..10; key stream at offsets 0 and 4096, computed with another implementation.
    const Bytes key = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    CRc4 rc4;
    rc4.SetKey(std::span<const std::uint8_t, 16>(key.data(), 16));
    Bytes head(16);
    rc4.Crypt(head);
    EXPECT_EQ(head, (Bytes{0x9a, 0xc7, 0xcc, 0x9a, 0x60, 0x9d, 0x1e, 0xf7, 0xb2, 0x93, 0x28, 0x99, 0xcd, 0xe4,
                           0x1b, 0x97}));
    rc4.Skip(4096 - 16);
    Bytes later(16);
    rc4.Crypt(later);
    EXPECT_EQ(later, (Bytes{0xa3, 0x6a, 0x4c, 0x30, 0x1a, 0xe8, 0xac, 0x13, 0x61, 0x0c, 0xcb, 0xc1, 0x22,
                            0x56, 0xca, 0xcc}));
}

}  // namespace
