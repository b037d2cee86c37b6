// The option block of a data loop: the sixteen options and the two translation switches, and the
// member positions under which a client and its server copy exchange them. Windows-free.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lk {

// In the order of the session items (and of the record positions below).
enum class LoopOption : uint8_t {
    Priority,
    SendCrLf,
    ExpandBlankLines,
    LocalEcho,
    LineWait,
    WaitChar,
    ExpandTabsOut,
    TabSizeOut,
    LineDelay,
    CharDelay,
    AddLf,
    Ascii7,
    Echoplex,
    WrapLines,
    ShowHex,
    TabSizeIn,
};
constexpr size_t kLoopOptionCount = 16;

struct LoopOptionRule {
    LoopOption option;
    uint16_t item;
    int32_t default_value;
};

// Session items and defaults, in the order they are read and written.
constexpr LoopOptionRule kLoopOptionRules[kLoopOptionCount] = {
    {LoopOption::Priority, 339, 50},
    {LoopOption::SendCrLf, 321, 0},
    {LoopOption::ExpandBlankLines, 322, 0},
    {LoopOption::LocalEcho, 320, 0},
    {LoopOption::LineWait, 323, 1},
    {LoopOption::WaitChar, 324, 13},
    {LoopOption::ExpandTabsOut, 338, 0},
    {LoopOption::TabSizeOut, 328, 8},
    {LoopOption::LineDelay, 325, 0},
    {LoopOption::CharDelay, 326, 0},
    {LoopOption::AddLf, 329, 0},
    {LoopOption::Ascii7, 330, 0},
    {LoopOption::Echoplex, 331, 0},
    {LoopOption::WrapLines, 332, 1},
    {LoopOption::ShowHex, 333, 0},
    {LoopOption::TabSizeIn, 334, 8},
};

struct LoopOptions {
    int32_t value[kLoopOptionCount];
    int32_t receive_translation;
    int32_t send_translation;

    int32_t Get(LoopOption option) const { return value[static_cast<size_t>(option)]; }
    void Set(LoopOption option, int32_t v) { value[static_cast<size_t>(option)] = v; }
    bool operator==(const LoopOptions&) const = default;

    static LoopOptions Defaults() {
        LoopOptions options{};
        for (const LoopOptionRule& rule : kLoopOptionRules) options.Set(rule.option, rule.default_value);
        return options;
    }
};

// Member positions of the shared record layout: what ops 4-7 may name.
constexpr int32_t kOptionSize = 4;
constexpr int32_t OptionPosition(LoopOption option) {
    return static_cast<int32_t>(option) * kOptionSize;
}
constexpr int32_t kReceiveSwitchPosition = 64;
constexpr int32_t kSendSwitchPosition = 68;
constexpr int32_t kOptionBlockPosition = 0;
constexpr int32_t kOptionBlockSize = 72;  // sixteen options and two switches, 32-bit each
constexpr int32_t kOutputCountPosition = 72;
constexpr int32_t kOutputCountSize = 4;
constexpr int32_t kFileNamePosition = 76;

// A translation file name, terminator included.
constexpr size_t kFileNameField = 260;

// Writes the block as eighteen little-endian 32-bit values, and reads it back.
void StoreOptions(const LoopOptions& options, uint8_t out[kOptionBlockSize]);
LoopOptions LoadOptions(const uint8_t in[kOptionBlockSize]);

}  // namespace lk
