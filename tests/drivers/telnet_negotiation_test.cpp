// The Telnet negotiation on the received stream: what reaches the terminal and what goes back on
// the wire, byte for byte as the Telnet RFCs lay them out.
#include "telnet_negotiation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using lk::telnet::Negotiation;
using lk::telnet::OptionState;
using Bytes = std::vector<uint8_t>;

class RecordingPort : public lk::telnet::NegotiationPort {
public:
    void SendRaw(std::span<const uint8_t> bytes) override { sends.emplace_back(bytes.begin(), bytes.end()); }
    std::optional<uint32_t> TerminalLetter() override { return letter; }
    void Beep() override { ++beeps; }

    Bytes Wire() const {
        Bytes all;
        for (const auto& s : sends) all.insert(all.end(), s.begin(), s.end());
        return all;
    }

    std::vector<Bytes> sends;
    std::optional<uint32_t> letter = 'o';
    int beeps = 0;
};

Bytes Text(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Runs received bytes through the filter; returns what the terminal would see.
Bytes Receive(Negotiation& negotiation, RecordingPort& port, const Bytes& received) {
    Bytes shown;
    for (const uint8_t byte : received) {
        const int out = negotiation.Filter(byte, port);
        if (out != lk::telnet::kSwallowed) shown.push_back(static_cast<uint8_t>(out));
    }
    return shown;
}

struct WireCase {
    const char* name;
    Bytes received;
    Bytes shown;
    Bytes sent;
    int beeps;
};

TEST(TelnetNegotiation, ReceivedCommandsAreTakenOutAndAnswered) {
    const Bytes vt100_answer = Join({{0xFF, 0xFA, 0x18, 0x00}, Text("DEC-VT100"), {0xFF, 0xF0}});
    const WireCase cases[] = {
        {"plain data", Text("login: "), Text("login: "), {}, 0},
        {"DO TERMINAL-TYPE", {0xFF, 0xFD, 0x18}, {}, {0xFF, 0xFB, 0x18}, 0},
        {"terminal type asked",
         {0xFF, 0xFD, 0x18, 0xFF, 0xFA, 0x18, 0x01, 0xFF, 0xF0},
         {},
         Join({{0xFF, 0xFB, 0x18}, vt100_answer}),
         0},
        {"DO of an unknown option", {0xFF, 0xFD, 0x1F}, {}, {0xFF, 0xFC, 0x1F}, 0},
        {"WILL of an unknown option is refused", {0xFF, 0xFB, 0x1F}, {}, {0xFF, 0xFE, 0x1F}, 0},
        {"DONT of an unknown option needs no answer", {0xFF, 0xFE, 0x1F}, {}, {}, 0},
        {"WONT of an unknown option needs no answer", {0xFF, 0xFC, 0x1F}, {}, {}, 0},
        {"doubled 0xFF is one data byte", {'a', 0xFF, 0xFF, 0xFF, 0xFF, 'b'}, {'a', 0xFF, 0xFF, 'b'}, {}, 0},
        {"IAC IAC then data", {0xFF, 0xFF, 0xFD, 0x18}, {0xFF, 0xFD, 0x18}, {}, 0},
        {"AYT beeps", {0xFF, 0xF6, 'x'}, {'x'}, {}, 1},
        {"GA beeps", {0xFF, 0xF9, 'x'}, {'x'}, {}, 1},
        {"SE outside a subnegotiation beeps", {0xFF, 0xF0}, {}, {}, 1},
        {"NOP is silent", {'a', 0xFF, 0xF1, 'b'}, {'a', 'b'}, {}, 0},
        {"IAC and a letter", {0xFF, 'A', 'B'}, {'A', 'B'}, {}, 0},
        {"DO ECHO twice", {0xFF, 0xFD, 0x01, 0xFF, 0xFD, 0x01}, {}, {0xFF, 0xFB, 0x01}, 0},
        {"WILL ECHO then WONT ECHO",
         {0xFF, 0xFB, 0x01, 0xFF, 0xFC, 0x01},
         {},
         {0xFF, 0xFD, 0x01, 0xFF, 0xFE, 0x01},
         0},
        {"WONT while off", {0xFF, 0xFC, 0x03}, {}, {}, 0},
        {"DO then DONT SUPPRESS-GO-AHEAD",
         {0xFF, 0xFD, 0x03, 0xFF, 0xFE, 0x03},
         {},
         {0xFF, 0xFB, 0x03, 0xFF, 0xFC, 0x03},
         0},
        {"other subnegotiation is dropped whole",
         Join({Text("a"), {0xFF, 0xFA, 0x1F, 0x00, 0x50, 0xFF, 0xFF, 0x18, 0xFF, 0xF0}, Text("b")}),
         Text("ab"),
         {},
         0},
        {"terminal type sent by the peer is dropped",
         Join({{0xFF, 0xFA, 0x18, 0x00}, Text("XTERM"), {0xFF, 0xF0}, Text("z")}),
         Text("z"),
         {},
         0},
        {"SEND with trailing bytes is no request",
         {0xFF, 0xFA, 0x18, 0x01, 0x41, 0xFF, 0xF0, 'z'},
         {'z'},
         {},
         0},
        {"empty subnegotiation", {0xFF, 0xFA, 0xFF, 0xF0, 'z'}, {'z'}, {}, 0},
        {"IAC other inside a subnegotiation does not end it",
         {0xFF, 0xFA, 0x20, 0xFF, 0xFD, 0x18, 'q', 0xFF, 0xF0, 'z'},
         {'z'},
         {},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Negotiation negotiation;
        RecordingPort port;
        EXPECT_EQ(Receive(negotiation, port, c.received), c.shown);
        EXPECT_EQ(port.Wire(), c.sent);
        EXPECT_EQ(port.beeps, c.beeps);
        EXPECT_EQ(negotiation.State(), lk::telnet::ParseState::Data);
    }
}

TEST(TelnetNegotiation, EveryCommandLeavesInOneSend) {
    // Each send is bracketed by the port's doubling switch, so a command must never be split.
    Negotiation negotiation;
    RecordingPort port;
    Receive(negotiation, port, {0xFF, 0xFD, 0x18, 0xFF, 0xFA, 0x18, 0x01, 0xFF, 0xF0, 0xFF, 0xFB, 0x2A});
    ASSERT_EQ(port.sends.size(), 3u);
    EXPECT_EQ(port.sends[0], (Bytes{0xFF, 0xFB, 0x18}));
    EXPECT_EQ(port.sends[1].size(), std::string_view("DEC-VT100").size() + 6);
    EXPECT_EQ(port.sends[2], (Bytes{0xFF, 0xFE, 0x2A}));
}

TEST(TelnetNegotiation, TerminalTypeNamesFollowTheEmulationLetter) {
    const struct {
        std::optional<uint32_t> letter;
        const char* name;
    } cases[] = {
        {'e', "ANSI"},        {'h', "IBM-3101"},         {'k', "TELEVIDEO-925"}, {'l', "TELEVIDEO-950"},
        {'n', "TELETYPE-33"}, {'o', "DEC-VT100"},        {'p', "DEC-VT102"},     {'q', "DEC-VT220"},
        {'r', "DEC-VT320"},   {'s', "DEC-VT52"},         {'v', "LSI-ADM-3A"},    {'O', "UNKNOWN"},
        {0x16F, "UNKNOWN"},   {std::nullopt, "UNKNOWN"},
    };
    for (const auto& c : cases) {
        Negotiation negotiation;
        RecordingPort port;
        port.letter = c.letter;
        // The answer goes out whatever our TERMINAL-TYPE state is.
        Receive(negotiation, port, {0xFF, 0xFA, 0x18, 0x01, 0xFF, 0xF0});
        EXPECT_EQ(port.Wire(), Join({{0xFF, 0xFA, 0x18, 0x00}, Text(c.name), {0xFF, 0xF0}})) << c.name;
    }
}

TEST(TelnetNegotiation, OffersAreSettledByThePeer) {
    Negotiation negotiation;
    RecordingPort port;
    negotiation.Offer(lk::telnet::kOptionEcho, port);
    negotiation.Offer(lk::telnet::kOptionSuppressGoAhead, port);
    EXPECT_EQ(port.Wire(), (Bytes{0xFF, 0xFB, 0x01, 0xFF, 0xFB, 0x03}));
    EXPECT_EQ(negotiation.Find(lk::telnet::kOptionEcho)->us, OptionState::WantYes);

    // DONT ECHO refuses our offer without an answer; DO SUPPRESS-GO-AHEAD accepts it likewise.
    port.sends.clear();
    Receive(negotiation, port, {0xFF, 0xFE, 0x01, 0xFF, 0xFD, 0x03});
    EXPECT_TRUE(port.sends.empty());
    EXPECT_EQ(negotiation.Find(lk::telnet::kOptionEcho)->us, OptionState::No);
    EXPECT_EQ(negotiation.Find(lk::telnet::kOptionSuppressGoAhead)->us, OptionState::Yes);

    // An offer of an option that is already on sends nothing.
    negotiation.Offer(lk::telnet::kOptionSuppressGoAhead, port);
    negotiation.Offer(42, port);
    EXPECT_TRUE(port.sends.empty());
}

TEST(TelnetNegotiation, ResetForgetsTheLastConnection) {
    Negotiation negotiation;
    RecordingPort port;
    // Options on and a command cut off in the middle, as a peer that closes may leave them.
    Receive(negotiation, port, {0xFF, 0xFD, 0x03, 0xFF, 0xFB, 0x01, 0xFF, 0xFA, 0x18});
    EXPECT_EQ(negotiation.Find(lk::telnet::kOptionSuppressGoAhead)->us, OptionState::Yes);
    negotiation.Reset();
    for (const uint32_t option : {1u, 3u, 24u}) {
        const auto* entry = negotiation.Find(option);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->us, OptionState::No);
        EXPECT_EQ(entry->him, OptionState::No);
    }
    port.sends.clear();
    EXPECT_EQ(Receive(negotiation, port, Text("ok")), Text("ok"));
    negotiation.Offer(lk::telnet::kOptionSuppressGoAhead, port);
    EXPECT_EQ(port.Wire(), (Bytes{0xFF, 0xFB, 0x03}));
}

TEST(TelnetNegotiation, CharactersBeyondAByteAreNeverTelnet) {
    Negotiation negotiation;
    RecordingPort port;
    EXPECT_EQ(negotiation.Filter(0x1FF, port), 0x1FF);
    EXPECT_EQ(negotiation.State(), lk::telnet::ParseState::Data);
    EXPECT_EQ(negotiation.Filter(0xFF, port), lk::telnet::kSwallowed);
    EXPECT_EQ(negotiation.Filter(0x1FD, port), 0x1FD);
    EXPECT_EQ(negotiation.State(), lk::telnet::ParseState::Data);
}

}  // namespace
