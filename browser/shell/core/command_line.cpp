#include "command_line.h"

#include <cctype>

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

}  // namespace

bool LooksLikeFilePath(std::string_view text) {
    if (text.size() >= 3 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':' &&
        text[2] == '\\') {
        return true;
    }
    return text.size() > 3 && text[0] == '\\' && text[1] == '\\' &&
           text.find('\\', 3) != std::string_view::npos;
}

CommandLine ParseCommandLine(std::string_view text, const SwitchWords& switches) {
    CommandLine result;
    size_t at = 0;
    for (;;) {
        while (at < text.size() && IsSpace(text[at])) ++at;
        if (at >= text.size()) return result;
        if (text[at] == '-' || text[at] == '/') {
            const size_t start = at + 1;
            size_t end = start;
            while (end < text.size() && !IsSpace(text[end])) ++end;
            const std::string_view word = text.substr(start, end - start);
            bool* flags[] = {&result.fileArgument, &result.secondSwitch, &result.registerSwitch,
                             &result.unregisterSwitch};
            bool matched = false;
            for (size_t i = 0; i < switches.size() && !matched; ++i) {
                if (!switches[i].empty() && EqualNoCase(word, switches[i])) {
                    *flags[i] = true;
                    matched = true;
                }
            }
            if (!matched) result.unknownSwitches.emplace_back(word);
            at = end;
            continue;
        }
        std::string_view argument;
        if (text[at] == '"' || text[at] == '\'') {
            const char quote = text[at];
            const size_t close = text.find(quote, at + 1);
            argument = text.substr(at + 1,
                                   close == std::string_view::npos ? std::string_view::npos : close - at - 1);
        } else {
            argument = text.substr(at);
            // The line's own end is no part of the argument.
            while (!argument.empty() && (argument.back() == '\r' || argument.back() == '\n'))
                argument.remove_suffix(1);
        }
        if (LooksLikeFilePath(argument)) result.fileArgument = true;
        result.argument = std::string(argument);
        return result;
    }
}
