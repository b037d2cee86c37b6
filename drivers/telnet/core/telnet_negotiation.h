// Telnet on the received data of a network session: the commands are taken out of the byte
// stream before the terminal sees it, option requests for ECHO, SUPPRESS-GO-AHEAD and
// TERMINAL-TYPE are answered after the Q method, every other option is refused, and the
// terminal-type request gets the name of the session's emulation. Plain C++: the port comes in
// through NegotiationPort.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace lk::telnet {

enum Byte : uint8_t {
    kSe = 240,
    kNop = 241,
    kDm = 242,
    kGa = 249,
    kSb = 250,
    kWill = 251,
    kWont = 252,
    kDo = 253,
    kDont = 254,
    kIac = 255,
};

enum Option : uint8_t {
    kOptionEcho = 1,
    kOptionSuppressGoAhead = 3,
    kOptionTerminalType = 24,
};

constexpr uint8_t kTerminalTypeIs = 0;
constexpr uint8_t kTerminalTypeSend = 1;

// Where the received byte stands in the command syntax.
enum class ParseState : uint32_t {
    Data = 0,
    Iac = 1,
    Will = 2,
    Wont = 3,
    Do = 4,
    Dont = 5,
    Sub = 6,
    SubTerminalType = 7,
    SubTerminalTypeSend = 8,
    SubTerminalTypeSendIac = 9,
    // Inside a subnegotiation we do not take part in, until its IAC SE.
    SubSkip = 10,
    SubSkipIac = 11,
};

enum class OptionState : uint32_t { No = 1, Yes = 2, WantNo = 3, WantYes = 4 };
enum class OptionQueue : uint32_t { Empty = 1, Opposite = 2 };

// One option that we negotiate: ours is the driver's side (DO and DONT), his the peer's (WILL and
// WONT).
struct OptionEntry {
    uint32_t option;
    OptionState us;
    OptionQueue us_queue;
    OptionState him;
    OptionQueue him_queue;
};

// What the negotiation needs from the session's port.
class NegotiationPort {
public:
    virtual ~NegotiationPort() = default;
    // Sends bytes as they are, outside the port's doubling of 0xFF.
    virtual void SendRaw(std::span<const uint8_t> bytes) = 0;
    // The code of the emulation letter that the port reports, or nothing when it cannot.
    virtual std::optional<uint32_t> TerminalLetter() = 0;
    // The peer asked for attention (GA, AYT and their kin).
    virtual void Beep() = 0;
};

// The name sent for an emulation letter; "UNKNOWN" for letters we do not know.
std::string_view TerminalTypeName(std::optional<uint32_t> letter);

constexpr int kSwallowed = -1;

class Negotiation {
public:
    static constexpr int kOptionCount = 3;

    Negotiation();

    // Back to plain data with every option off, as at the start of a connection.
    void Reset();

    // Takes one received character: the character to pass on to the terminal, or kSwallowed.
    int Filter(int character, NegotiationPort& port);

    // Offers one of our options: from NO only, so that a repeated offer sends nothing.
    void Offer(uint8_t option, NegotiationPort& port);

    ParseState State() const { return m_state; }
    const OptionEntry* Find(uint32_t option) const;

private:
    OptionEntry* FindMutable(uint32_t option);
    void Received(uint8_t verb, uint8_t option, NegotiationPort& port);
    void AnswerTerminalType(NegotiationPort& port);

    ParseState m_state = ParseState::Data;
    OptionEntry m_options[kOptionCount];
};

void SendCommand(NegotiationPort& port, uint8_t verb, uint8_t option);

}  // namespace lk::telnet
