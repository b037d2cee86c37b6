// What the modem answered, read from the characters that the session receives: a small table of
// result texts is watched character by character, and the first text that completes ends the
// wait. Plain C++: the driver feeds every received character and acts on the code it gets back.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lk::modem {

// The codes are numbers of the driver's string table; the machines act on them.
enum class ResultCode : int32_t {
    Preparing = -1,  // a command is being built and sent
    None = 0,        // waiting, nothing matched yet
    Busy = 30269,
    Connect = 30274,  // CONNECT, or a carrier report
    EndOfLine = 30277,
    Error = 30281,
    NoAnswer = 30285,
    NoCarrier = 30287,
    NoConnection = 30289,
    NoDialtone = 30290,
    Ok = 30291,
};

struct ResultPattern {
    std::string_view text;
    ResultCode code;
};

// The order matters: when two texts could complete on the same character the earlier one wins.
inline constexpr ResultPattern kResultTable[] = {
    {"OK", ResultCode::Ok},
    {"BUSY", ResultCode::Busy},
    {"ERROR", ResultCode::Error},
    {"NECT", ResultCode::Connect},
    {"NO CAR", ResultCode::NoCarrier},
    {"RIER", ResultCode::Connect},
    {"NO DIAL", ResultCode::NoDialtone},
    {"NO CON", ResultCode::NoConnection},
    {"NO ANS", ResultCode::NoAnswer},
};

inline constexpr ResultPattern kEndOfLineTable[] = {
    {"\n", ResultCode::EndOfLine},
    {"\r", ResultCode::EndOfLine},
};

inline constexpr ResultPattern kHangUpTable[] = {
    {"OK", ResultCode::Ok},
};

// One wait for an answer. Inactive until started; finished once a pattern has completed, after
// which further characters are not looked at.
class ResultSearch {
public:
    void Start(std::span<const ResultPattern> table);
    void Stop();
    bool Active() const { return !m_table.empty() && !m_found; }

    // Looks at one received character; the code of the first pattern that ends here, if any.
    std::optional<ResultCode> Feed(char c);

private:
    std::span<const ResultPattern> m_table;
    std::string m_recent;  // the last characters, as many as the longest pattern
    size_t m_longest = 0;
    bool m_found = false;
};

}  // namespace lk::modem
