// The automation vocabulary's texts and reply values, apart from Windows: command formatting,
// the session token of a script's command line, the data blocks of replies, and the small value
// mappings.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace lkauto {

// An atom holds at most 255 characters, so no command may be longer.
constexpr std::size_t kMaxCommand = 255;
constexpr std::size_t kReplySize = 256;
using Reply = std::array<std::uint8_t, kReplySize>;

// printf into a string; texts passed as %s arguments are inserted unchanged.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The command, or nothing when it is longer than an atom can carry.
std::optional<std::string> Fit(std::string command);

// |head| followed by |count| zero-ended texts stored one after the other in |texts|, joined by
// '|' with every '|' inside a text doubled. Reads no further than the limit requires.
std::optional<std::string> WithTexts(std::string head, int count, const char* texts);

// "SetAsciiSettings(1,0,5)" from the values; nothing for a count outside 1 to 6.
std::optional<std::string> AsciiSettings(int count, const std::int16_t* values);
constexpr int kMaxAsciiSettings = 6;

// The session number that "[LINKORA:" carries in a command line (digits, then two check digits
// that are the digit sum modulo 100), or nothing when there is none or it does not check.
std::optional<std::int32_t> SessionFromCommandLine(const char* command_line);

// The terminal's connection status as scripts know it; negative codes pass unchanged.
std::int16_t ScriptConnectionStatus(std::int16_t terminal_status);
// The terminal's connection status that a script's connection kind 1 to 6 waits for.
std::optional<int> TerminalStatusForKind(int kind);

// A data block from the server: a flags word, two more header bytes, then the value. Returns the
// flags (0 when the block is shorter than the word) and, when |reply| is given, fills it with the
// first |expected| bytes of the value, zeros after them and always in its last byte.
std::uint16_t ReadDataBlock(std::span<const std::uint8_t> block, std::size_t expected, Reply* reply);

// The zero-ended text at |offset| of a reply (never reading past the reply).
std::string ReplyText(const Reply& reply, std::size_t offset = 0);

enum ReplyResult : int {
    kOk = 0,
    kFailed = -1,      // bad argument, refused, busy server or no answer in time
    kNoServer = -2,    // no server, no window, or a zero text argument
    kBadHandle = -3,   // invalid handle or a request that could not be made
    kInProgress = -7,  // another request or sleep of this handle is waiting
    kTooSmall = -9,    // the caller's buffer cannot hold the text reply
};

// Copies the reply's text with its terminating zero into |buffer| of |size| bytes: kOk, or
// kTooSmall with an empty buffer (nothing written when |size| is 0).
int CopyTextReply(const Reply& reply, char* buffer, std::size_t size);

}  // namespace lkauto
