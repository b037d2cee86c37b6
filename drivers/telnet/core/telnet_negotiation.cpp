#include "telnet_negotiation.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace lk::telnet {
namespace {

enum class Side { Ours, His };
constexpr uint8_t kNothing = 0;

// The Q method's answers while nothing is queued behind a pending request: we never queue one.
struct OptionRule {
    uint8_t received;
    Side side;
    OptionState before;
    OptionState after;
    uint8_t reply;  // kNothing: no answer
};

using S = OptionState;
constexpr OptionRule kRules[] = {
    {kDo, Side::Ours, S::No, S::Yes, kWill},         {kDo, Side::Ours, S::Yes, S::Yes, kNothing},
    {kDo, Side::Ours, S::WantNo, S::No, kNothing},   {kDo, Side::Ours, S::WantYes, S::Yes, kNothing},
    {kDont, Side::Ours, S::No, S::No, kNothing},     {kDont, Side::Ours, S::Yes, S::No, kWont},
    {kDont, Side::Ours, S::WantNo, S::No, kNothing}, {kDont, Side::Ours, S::WantYes, S::No, kNothing},
    {kWill, Side::His, S::No, S::Yes, kDo},          {kWill, Side::His, S::Yes, S::Yes, kNothing},
    {kWill, Side::His, S::WantNo, S::No, kNothing},  {kWill, Side::His, S::WantYes, S::Yes, kNothing},
    {kWont, Side::His, S::No, S::No, kNothing},      {kWont, Side::His, S::Yes, S::No, kDont},
    {kWont, Side::His, S::WantNo, S::No, kNothing},  {kWont, Side::His, S::WantYes, S::No, kNothing},
};

// An option we do not support stays off on both sides: a WILL is refused and a DO declined, while
// a WONT or DONT only confirms what already holds and needs no answer.
struct UnknownRule {
    uint8_t received;
    uint8_t reply;
};
constexpr UnknownRule kUnknownRules[] = {
    {kWill, kDont},
    {kWont, kNothing},
    {kDo, kWont},
    {kDont, kNothing},
};

constexpr uint32_t kOptionCodes[Negotiation::kOptionCount] = {kOptionEcho, kOptionSuppressGoAhead,
                                                              kOptionTerminalType};

struct TerminalName {
    char letter;
    std::string_view name;
};
constexpr TerminalName kTerminalNames[] = {
    {'e', "ANSI"},        {'h', "IBM-3101"},  {'k', "TELEVIDEO-925"}, {'l', "TELEVIDEO-950"},
    {'n', "TELETYPE-33"}, {'o', "DEC-VT100"}, {'p', "DEC-VT102"},     {'q', "DEC-VT220"},
    {'r', "DEC-VT320"},   {'s', "DEC-VT52"},  {'v', "LSI-ADM-3A"},
};
constexpr std::string_view kUnknownTerminal = "UNKNOWN";

// The byte after IAC, when it is a command verb that opens a negotiation.
std::optional<ParseState> VerbState(uint8_t byte) {
    switch (byte) {
        case kWill: return ParseState::Will;
        case kWont: return ParseState::Wont;
        case kDo: return ParseState::Do;
        case kDont: return ParseState::Dont;
        case kSb: return ParseState::Sub;
        default: return std::nullopt;
    }
}

uint8_t VerbOf(ParseState state) {
    switch (state) {
        case ParseState::Will: return kWill;
        case ParseState::Wont: return kWont;
        case ParseState::Do: return kDo;
        default: return kDont;
    }
}

}  // namespace

std::string_view TerminalTypeName(std::optional<uint32_t> letter) {
    if (!letter) return kUnknownTerminal;
    const auto found =
        std::find_if(std::begin(kTerminalNames), std::end(kTerminalNames),
                     [&](const TerminalName& t) { return static_cast<uint32_t>(t.letter) == *letter; });
    return found == std::end(kTerminalNames) ? kUnknownTerminal : found->name;
}

void SendCommand(NegotiationPort& port, uint8_t verb, uint8_t option) {
    const uint8_t command[] = {kIac, verb, option};
    port.SendRaw(command);
}

Negotiation::Negotiation() {
    Reset();
}

void Negotiation::Reset() {
    m_state = ParseState::Data;
    for (int i = 0; i < kOptionCount; ++i)
        m_options[i] = {kOptionCodes[i], S::No, OptionQueue::Empty, S::No, OptionQueue::Empty};
}

const OptionEntry* Negotiation::Find(uint32_t option) const {
    const auto found = std::find_if(std::begin(m_options), std::end(m_options),
                                    [&](const OptionEntry& e) { return e.option == option; });
    return found == std::end(m_options) ? nullptr : found;
}

OptionEntry* Negotiation::FindMutable(uint32_t option) {
    return const_cast<OptionEntry*>(Find(option));
}

void Negotiation::Received(uint8_t verb, uint8_t option, NegotiationPort& port) {
    OptionEntry* entry = FindMutable(option);
    if (!entry) {
        for (const auto& rule : kUnknownRules)
            if (rule.received == verb && rule.reply != kNothing) SendCommand(port, rule.reply, option);
        return;
    }
    const Side side = verb == kDo || verb == kDont ? Side::Ours : Side::His;
    OptionState& state = side == Side::Ours ? entry->us : entry->him;
    for (const auto& rule : kRules) {
        if (rule.received != verb || rule.side != side || rule.before != state) continue;
        state = rule.after;
        if (rule.reply != kNothing) SendCommand(port, rule.reply, option);
        return;
    }
}

void Negotiation::Offer(uint8_t option, NegotiationPort& port) {
    OptionEntry* entry = FindMutable(option);
    if (!entry || entry->us != S::No) return;
    entry->us = S::WantYes;
    SendCommand(port, kWill, option);
}

void Negotiation::AnswerTerminalType(NegotiationPort& port) {
    const std::string_view name = TerminalTypeName(port.TerminalLetter());
    std::vector<uint8_t> answer = {kIac, kSb, kOptionTerminalType, kTerminalTypeIs};
    answer.insert(answer.end(), name.begin(), name.end());
    answer.push_back(kIac);
    answer.push_back(kSe);
    port.SendRaw(answer);
}

int Negotiation::Filter(int character, NegotiationPort& port) {
    // Characters above a byte can only come from a receive table; they are never Telnet.
    const bool is_byte = character >= 0 && character <= 0xFF;
    const auto byte = static_cast<uint8_t>(character);
    switch (m_state) {
        case ParseState::Data:
            if (is_byte && byte == kIac) {
                m_state = ParseState::Iac;
                return kSwallowed;
            }
            return character;

        case ParseState::Iac:
            m_state = ParseState::Data;
            if (!is_byte) return character;
            if (const auto next = VerbState(byte)) {
                m_state = *next;
                return kSwallowed;
            }
            if (byte == kIac) return kIac;
            if (byte == kNop) return kSwallowed;
            if (byte == kSe || (byte >= kDm && byte <= kGa)) {
                port.Beep();
                return kSwallowed;
            }
            return character;

        case ParseState::Will:
        case ParseState::Wont:
        case ParseState::Do:
        case ParseState::Dont: {
            const uint8_t verb = VerbOf(m_state);
            m_state = ParseState::Data;
            if (!is_byte) return character;
            Received(verb, byte, port);
            return kSwallowed;
        }

        case ParseState::Sub:
            m_state = is_byte && byte == kOptionTerminalType ? ParseState::SubTerminalType
                      : is_byte && byte == kIac              ? ParseState::SubSkipIac
                                                             : ParseState::SubSkip;
            return kSwallowed;

        case ParseState::SubTerminalType:
            m_state = is_byte && byte == kTerminalTypeSend ? ParseState::SubTerminalTypeSend
                      : is_byte && byte == kIac            ? ParseState::SubSkipIac
                                                           : ParseState::SubSkip;
            return kSwallowed;

        case ParseState::SubTerminalTypeSend:
            m_state = is_byte && byte == kIac ? ParseState::SubTerminalTypeSendIac : ParseState::SubSkip;
            return kSwallowed;

        case ParseState::SubTerminalTypeSendIac:
            if (is_byte && byte == kSe) {
                m_state = ParseState::Data;
                AnswerTerminalType(port);
            } else {
                m_state = ParseState::SubSkip;
            }
            return kSwallowed;

        case ParseState::SubSkip:
            if (is_byte && byte == kIac) m_state = ParseState::SubSkipIac;
            return kSwallowed;

        case ParseState::SubSkipIac:
            // IAC IAC is a data byte inside the subnegotiation; only IAC SE ends it.
            m_state = is_byte && byte == kSe ? ParseState::Data : ParseState::SubSkip;
            return kSwallowed;
    }
    m_state = ParseState::Data;
    return character;
}

}  // namespace lk::telnet
