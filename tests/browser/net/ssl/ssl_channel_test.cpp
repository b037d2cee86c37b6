// The secure socket's logic between a recorded socket below and recorded hooks above.
#include <gtest/gtest.h>

#include <functional>

#include "ssl_channel.h"
#include "ssl_test_kit.h"

using namespace ssltest;

namespace {

const SslPeer kPeer{0x7F000001, 443, "secure.example"};

struct Recorder : ISslSocketBase, ISslSecureHooks {
    int SendQueued(std::span<const std::uint8_t> bytes) override {
        wire.insert(wire.end(), bytes.begin(), bytes.end());
        return static_cast<int>(bytes.size());
    }
    int ReceivePlain(std::span<std::uint8_t>, int) override { return 0; }
    int SendPlain(std::span<const std::uint8_t> bytes, int) override {
        return static_cast<int>(bytes.size());
    }
    void ReportError(int code, SocketPhase phase) override { errors.emplace_back(code, phase); }
    void SetReadLoopMode() override { readLoop = true; }
    SslPeer Peer() const override { return kPeer; }

    void OnSecureSendDone() override { ++sendDone; }
    void OnSecureConnected() override {
        ++connected;
        if (onConnected) onConnected();
    }
    void OnSecureDataReady() override {
        if (onDataReady) onDataReady();
    }
    int OnSecureReceived(std::span<const std::uint8_t> block) override {
        pushed.insert(pushed.end(), block.begin(), block.end());
        if (onReceived) onReceived();
        return 1;
    }
    void OnSecureBeforeConnect() override {}
    void OnSecureClosed() override { ++closed; }
    void OnSecureAccepted() override {}
    void OnSecureError(int, SocketPhase) override {}

    std::vector<Bytes> TakeWire() {
        std::vector<Bytes> records;
        for (std::size_t pos = 0; pos + 2 <= wire.size();) {
            const std::size_t length = static_cast<std::size_t>(wire[pos] & 0x7F) << 8 | wire[pos + 1];
            records.emplace_back(wire.begin() + static_cast<long>(pos + 2),
                                 wire.begin() + static_cast<long>(pos + 2 + length));
            pos += 2 + length;
        }
        wire.clear();
        return records;
    }

    Bytes wire, pushed;
    std::vector<std::pair<int, SocketPhase>> errors;
    bool readLoop = false;
    int sendDone = 0, connected = 0, closed = 0;
    std::function<void()> onConnected, onDataReady, onReceived;
};

class SslChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_trust.root = m_root;
        SslSetServices({&m_clock, &m_entropy, &m_primitives, &m_trust});
        SslResetPool();
        SslSeedPool(SslSeed{}, 7);
        SslSessionCache().Clear();
        server.key = NewRsaKey(512);
        server.certificate = MakeCertificate({}, server.key, m_root);
    }
    void TearDown() override {
        SslSessionCache().Clear();
        SslResetPool();
        SslSetServices({});
    }

    // Connects and completes the handshake through the channel.
    void Open() {
        ASSERT_TRUE(channel.Connect(true, false));
        channel.OnConnected();
        ASSERT_EQ(channel.OnReceived(server.OnClientHello(io.TakeWire().at(0))), 1);
        ASSERT_TRUE(server.OnClientKeys(io.TakeWire()));
        ASSERT_EQ(channel.OnReceived(Cat({server.Verify(), server.Finished()})), 1);
    }

    Pkey m_root = NewRsaKey(512);
    TestClock m_clock;
    TestEntropy m_entropy;
    OpenSslPrimitives m_primitives;
    RootTrust m_trust;
    ScriptedServer server;
    Recorder io;
    CSslChannel channel{io, io};
};

TEST_F(SslChannelTest, HandshakeThenPulledData) {
    Open();
    EXPECT_TRUE(io.readLoop);
    EXPECT_EQ(io.connected, 1);
    EXPECT_TRUE(io.errors.empty());
    EXPECT_EQ(channel.GetSecurityState(), SecurityState::Export);

    EXPECT_EQ(channel.Send(Text("GET /"), 0), 5);
    EXPECT_EQ(server.Decrypt(io.TakeWire().at(0)), Text("GET /"));

    // Each pull reads 4 bytes, as a connection reads in chunks, until the queue is empty.
    Bytes got;
    io.onDataReady = [&] {
        std::uint8_t chunk[4];
        const int n = channel.Receive(chunk, 0);
        got.insert(got.end(), chunk, chunk + n);
    };
    EXPECT_EQ(channel.OnReceived(server.Encrypt(Text("0123456789"))), 1);
    EXPECT_EQ(got, Text("0123456789"));
}

TEST_F(SslChannelTest, OutOfBandDataIsReadWithItsFlag) {
    Open();
    const Bytes announce = server.Encrypt({1});
    // The announcement is an escape record: a three-byte header with the escape bit.
    const Bytes escaped = Cat({{static_cast<std::uint8_t>(0x40 | ((announce.size() - 2) >> 8)),
                                static_cast<std::uint8_t>(announce.size() - 2), 0},
                               Bytes(announce.begin() + 2, announce.end())});
    EXPECT_EQ(
        channel.OnReceived(Cat({escaped, server.Encrypt(Text("urgent")), server.Encrypt(Text("normal"))})),
        1);
    std::uint8_t out[16];
    const int urgent = channel.Receive(out, kReceiveOutOfBand);
    EXPECT_EQ(Bytes(out, out + urgent), Text("urgent"));
    const int normal = channel.Receive(out, 0);
    EXPECT_EQ(Bytes(out, out + normal), Text("normal"));
    EXPECT_EQ(channel.Receive(out, kReceiveOutOfBand), 0);
}

TEST_F(SslChannelTest, PushModeHandsOnEveryBlock) {
    channel.SetPushMode();
    // Connect clears the push flag; the socket sets it again after connecting.
    Open();
    channel.SetPushMode();
    EXPECT_EQ(channel.OnReceived(Cat({server.Encrypt(Text("ab")), server.Encrypt(Text("cd"))})), 1);
    EXPECT_EQ(io.pushed, Text("abcd"));
}

TEST_F(SslChannelTest, FailuresReportConnectionAbortedWithThePhase) {
    ASSERT_TRUE(channel.Connect(true, false));
    channel.OnConnected();
    server.cipherSpecs = {0x01, 0x00, 0x80};
    EXPECT_EQ(channel.OnReceived(server.OnClientHello(io.TakeWire().at(0))), 0);
    ASSERT_EQ(io.errors.size(), 1u);
    EXPECT_EQ(io.errors[0], std::make_pair(kWsaConnectionAborted, SocketPhase::Connect));

    io.errors.clear();
    server.cipherSpecs = {0x02, 0x00, 0x80};
    Open();
    Bytes record = server.Encrypt(Text("data"));
    record.back() ^= 1;
    EXPECT_EQ(channel.OnReceived(record), 0);
    ASSERT_EQ(io.errors.size(), 1u);
    EXPECT_EQ(io.errors[0], std::make_pair(kWsaConnectionAborted, SocketPhase::Receive));
}

TEST_F(SslChannelTest, PeerClosingDuringTheHandshakeIsAFailedConnect) {
    ASSERT_TRUE(channel.Connect(true, false));
    channel.OnConnected();
    channel.OnClosed();
    EXPECT_EQ(io.closed, 0) << "no empty page";
    ASSERT_EQ(io.errors.size(), 1u);
    EXPECT_EQ(io.errors[0], std::make_pair(kWsaConnectionAborted, SocketPhase::Connect));

    io.errors.clear();
    io.wire.clear();
    Open();
    channel.OnClosed();
    EXPECT_EQ(io.closed, 1);
    EXPECT_TRUE(io.errors.empty());
}

TEST_F(SslChannelTest, ReadingOrWritingBeforeOpenIsNotConnected) {
    ASSERT_TRUE(channel.Connect(true, false));
    channel.OnConnected();
    std::uint8_t out[8];
    EXPECT_EQ(channel.Receive(out, 0), 0);
    EXPECT_EQ(channel.Send(Text("x"), 0), 0);
    ASSERT_EQ(io.errors.size(), 2u);
    EXPECT_EQ(io.errors[0], std::make_pair(kWsaNotConnected, SocketPhase::Receive));
    EXPECT_EQ(io.errors[1], std::make_pair(kWsaNotConnected, SocketPhase::Send));
}

TEST_F(SslChannelTest, EngineReplacedFromAHookIsDeletedAfterTheCallReturns) {
    // A redirect answered at once starts the next connection from inside a hook, while the
    // receive path still holds the old engine.
    enum class Hook { Connected, DataReady, Received };
    for (Hook hook : {Hook::Connected, Hook::DataReady, Hook::Received}) {
        SCOPED_TRACE(static_cast<int>(hook));
        SslSessionCache().Clear();
        io.wire.clear();
        io.onConnected = io.onDataReady = nullptr;
        io.onReceived = nullptr;
        const auto reconnect = [&] { channel.Connect(true, false); };
        if (hook == Hook::Connected) io.onConnected = reconnect;
        if (hook == Hook::DataReady) io.onDataReady = reconnect;
        if (hook == Hook::Received) io.onReceived = reconnect;
        ASSERT_TRUE(channel.Connect(true, false));
        if (hook == Hook::Received) channel.SetPushMode();
        channel.OnConnected();
        ASSERT_EQ(channel.OnReceived(server.OnClientHello(io.TakeWire().at(0))), 1);
        ASSERT_TRUE(server.OnClientKeys(io.TakeWire()));
        EXPECT_EQ(channel.OnReceived(Cat({server.Verify(), server.Finished(), server.Encrypt(Text("late")),
                                          server.Encrypt(Text("later"))})),
                  0);
        ASSERT_NE(channel.Engine(), nullptr);
        EXPECT_EQ(channel.Engine()->State(), SslState::Idle);
        EXPECT_EQ(channel.GetCipherName(), "No encryption");
    }
}

TEST_F(SslChannelTest, PlainConnectionPassesThrough) {
    ASSERT_TRUE(channel.Connect(false, false));
    EXPECT_FALSE(io.readLoop);
    channel.OnConnected();
    EXPECT_EQ(io.connected, 1);
    EXPECT_EQ(channel.OnReceived(Text("plain")), 1);
    EXPECT_EQ(io.pushed, Text("plain"));
    EXPECT_EQ(channel.GetSecurityState(), SecurityState::None);
    EXPECT_EQ(channel.GetCipherName(), "No encryption");
}

}  // namespace
