/*
 * Ranks the registered handlers that recognise a text and builds the command line that starts one.
 * For each handler the filters are parsed and matched in order until one fits; that filter
 * supplies the priority and the extracted text. The three result lists are parallel and are sorted
 * together. Matching is done in upper case, while extracted text is cut from the original.
 */
#include "scheme_lookup.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "scheme_pattern.h"

namespace {

struct ParsedFilter {
    int priority = 0;
    std::string pattern;
    std::optional<SchemeMarkedPart> marked;
};

// Reads a leading decimal number of `text` from `at`; false when there is none.
bool LeadingNumber(const std::string& text, std::size_t& at, long& value) {
    // `at` and `value` change only on success, and `at` then stands on the first character after
    // the digits.
    std::size_t i = at;
    const bool negative = i < text.size() && text[i] == '-';
    if (negative) ++i;
    const std::size_t digits = i;
    long result = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        if (result < 1000000000L) result = result * 10 + (text[i] - '0');
    if (i == digits) return false;
    value = negative ? -result : result;
    at = i;
    return true;
}

// "[P" pos "," len ":"] priority "," pattern; nothing when it has no priority.
std::optional<ParsedFilter> ParseFilter(const std::string& filter) {
    ParsedFilter parsed;
    std::string rest = filter;
    if (!rest.empty() && rest[0] == 'P') {
        std::size_t at = 1;
        long position = 0, length = 0;
        const bool marker = LeadingNumber(rest, at, position) && at < rest.size() && rest[at] == ',' &&
                            LeadingNumber(rest, ++at, length) && at < rest.size() && rest[at] == ':';
        const std::size_t colon = rest.find(':');
        if (colon == std::string::npos) return std::nullopt;
        // A malformed marker is dropped and the filter still counts, as long as a colon ends the
        // marker.
        if (marker && position >= 0 && length > 0)
            parsed.marked =
                SchemeMarkedPart{static_cast<std::size_t>(position), static_cast<std::size_t>(length)};
        rest = rest.substr(colon + 1);
    }
    const std::size_t comma = rest.find(',');
    if (comma == std::string::npos) return std::nullopt;
    std::size_t at = 0;
    long priority = 0;
    if (!LeadingNumber(rest, at, priority)) return std::nullopt;
    parsed.priority = static_cast<int>(priority);
    // Upper-casing keeps the length, so the marked position still fits the pattern.
    parsed.pattern = SchemeUpper(rest.substr(comma + 1));
    return parsed;
}

}  // namespace

SchemeLookup ChooseSchemeHandlers(const std::vector<SchemeHandlerRecord>& handlers,
                                  const std::string& given) {
    SchemeLookup lookup;
    // Only the first line of the text is matched.
    const std::string text = given.substr(0, given.find('\r'));
    const std::string upper = SchemeUpper(text);
    std::string common;
    bool disagreed = false;
    for (const auto& handler : handlers) {
        std::vector<SchemeWildcard> wildcards;
        // Only the first character of the value name identifies the wildcard.
        for (const auto& [name, data] : handler.wildcards)
            if (!name.empty()) wildcards.push_back({SchemeUpper(name.substr(0, 1))[0], data});
        std::optional<int> priority;
        std::string extracted;
        for (const auto& filter : handler.filters) {
            const auto parsed = ParseFilter(filter);
            if (!parsed) continue;
            const SchemeMatch match = MatchSchemePattern(parsed->pattern, upper, wildcards, parsed->marked);
            if (!match.matched) continue;
            // The first matching filter decides the handler's priority.
            priority = parsed->priority;
            // The span was found in the upper-case copy, which has the same length, so it cuts the
            // original with its case intact.
            extracted = text.substr(match.spanStart, match.spanEnd - match.spanStart);
            break;
        }
        if (!priority) continue;
        lookup.programs.push_back(handler.program);
        lookup.commands.push_back(handler.command);
        lookup.priorities.push_back(*priority);
        // A handler that extracted nothing has no say in whether the texts agree.
        if (!extracted.empty()) {
            if (common.empty()) {
                common = extracted;
            } else if (common != extracted) {
                common.clear();
                disagreed = true;
            }
        }
    }
    const std::size_t count = lookup.priorities.size();
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t j = i + 1; j < count; ++j) {
            // Sorts by falling number, so the best handler ends up last. All three lists must be
            // swapped together, because an index refers to the same handler in each.
            if (lookup.priorities[j] > lookup.priorities[i]) {
                std::swap(lookup.priorities[i], lookup.priorities[j]);
                std::swap(lookup.programs[i], lookup.programs[j]);
                std::swap(lookup.commands[i], lookup.commands[j]);
            }
        }
    }
    // Once two handlers took different texts, no text is common, whatever came after.
    lookup.extracted = disagreed ? std::string() : common;
    // Priorities 30, 20, 10 are unique because 10 is below 20; 30, 10, 10 are not, as two handlers
    // share the best place.
    lookup.unique = count == 1 || (count > 1 && lookup.priorities[count - 1] < lookup.priorities[count - 2]);
    return lookup;
}

std::optional<std::string> BuildSchemeCommandLine(const std::string& serverCommand,
                                                  const std::string& argument) {
    if (serverCommand.empty()) return std::nullopt;
    // A command that opens with a quote is used as it stands; any other is quoted whole, so that
    // spaces in it do not split it.
    std::string line = serverCommand[0] == '"' ? serverCommand : "\"" + serverCommand + "\"";
    line += " \"";
    // Also ends at a NUL, where a Windows command line would end anyway.
    const std::string cut = argument.substr(0, std::min(argument.find('\r'), argument.find('\0')));
    for (char c : cut) {
        if (c == '"') {
            line += "%22";
        } else {
            line += c;
        }
    }
    // Backslashes before the closing quote would escape it; doubled, they stand for themselves.
    std::size_t trailing = 0;
    while (trailing < cut.size() && cut[cut.size() - 1 - trailing] == '\\') ++trailing;
    line.append(trailing, '\\');
    line += '"';
    return line;
}
