#include "command_text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace lkauto {

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string out;
    if (length > 0) {
        std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, again);
        out.assign(buffer.data(), static_cast<std::size_t>(length));
    }
    va_end(again);
    return out;
}

std::optional<std::string> Fit(std::string command) {
    if (command.size() > kMaxCommand) return std::nullopt;
    return command;
}

std::optional<std::string> WithTexts(std::string head, int count, const char* texts) {
    if (count < 0 || (count > 0 && !texts)) return std::nullopt;
    for (int i = 0; i < count; ++i) {
        if (i) head += '|';
        for (; *texts; ++texts) {
            if (*texts == '|') head += '|';
            head += *texts;
            if (head.size() > kMaxCommand) return std::nullopt;
        }
        ++texts;
    }
    return Fit(std::move(head));
}

std::optional<std::string> AsciiSettings(int count, const std::int16_t* values) {
    if (count < 1 || count > kMaxAsciiSettings || !values) return std::nullopt;
    std::string command = "SetAsciiSettings(";
    for (int i = 0; i < count; ++i) command += Format("%d,", values[i]);
    command.back() = ')';
    return Fit(std::move(command));
}

std::optional<std::int32_t> SessionFromCommandLine(const char* command_line) {
    static constexpr char kPrefix[] = "[LINKORA:";
    constexpr std::size_t kPrefixLength = sizeof kPrefix - 1;
    constexpr std::size_t kCheckDigits = 2;
    constexpr std::size_t kMaxSessionDigits = 9;
    if (!command_line) return std::nullopt;
    const char* token = std::strchr(command_line, '[');
    if (!token || std::strncmp(token, kPrefix, kPrefixLength) != 0) return std::nullopt;
    const char* digits = token + kPrefixLength;
    std::size_t count = 0;
    while (digits[count] >= '0' && digits[count] <= '9') ++count;
    if (count <= kCheckDigits || count - kCheckDigits > kMaxSessionDigits) return std::nullopt;
    std::int64_t number = 0;
    int digit_sum = 0;
    for (std::size_t i = 0; i < count - kCheckDigits; ++i) {
        number = number * 10 + (digits[i] - '0');
        digit_sum += digits[i] - '0';
    }
    const int check = (digits[count - 2] - '0') * 10 + (digits[count - 1] - '0');
    if (digit_sum % 100 != check) return std::nullopt;
    return static_cast<std::int32_t>(number);
}

std::int16_t ScriptConnectionStatus(std::int16_t terminal_status) {
    // terminal status -> script status
    static constexpr std::int16_t kMap[] = {2, 3, 1, 4, 0, 5, 5, 6};
    if (terminal_status < 0) return terminal_status;
    if (terminal_status >= static_cast<std::int16_t>(std::size(kMap))) return 0;
    return kMap[terminal_status];
}

std::optional<int> TerminalStatusForKind(int kind) {
    // script kind 1..6 -> terminal status
    static constexpr int kMap[] = {2, 0, 1, 3, 5, 7};
    if (kind < 1 || kind > static_cast<int>(std::size(kMap))) return std::nullopt;
    return kMap[kind - 1];
}

std::uint16_t ReadDataBlock(std::span<const std::uint8_t> block, std::size_t expected, Reply* reply) {
    constexpr std::size_t kHeader = 4;
    const auto flags =
        block.size() >= 2 ? static_cast<std::uint16_t>(block[0] | block[1] << 8) : std::uint16_t{0};
    if (reply) {
        reply->fill(0);
        const std::size_t available = block.size() > kHeader ? block.size() - kHeader : 0;
        std::copy_n(block.begin() + static_cast<std::ptrdiff_t>(std::min(block.size(), kHeader)),
                    std::min({available, expected, reply->size()}), reply->begin());
        reply->back() = 0;
    }
    return flags;
}

std::string ReplyText(const Reply& reply, std::size_t offset) {
    if (offset >= reply.size()) return {};
    const auto* begin = reinterpret_cast<const char*>(reply.data()) + offset;
    return std::string(begin, strnlen(begin, reply.size() - offset));
}

int CopyTextReply(const Reply& reply, char* buffer, std::size_t size) {
    const std::string text = ReplyText(reply);
    if (text.size() + 1 > size) {
        if (size) buffer[0] = '\0';
        return kTooSmall;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return kOk;
}

}  // namespace lkauto
