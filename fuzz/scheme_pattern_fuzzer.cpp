// Handler filters come from any program's registration and texts from any page. Input: the
// filters and wildcards of one handler, a line each, then a blank line and the text. Matching
// must end for every pattern, and what a marked part took must lie inside the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "scheme_lookup.h"
#include "scheme_pattern.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find("\n\n");
    const std::string definitions = input.substr(0, split);
    const std::string text =
        split == std::string::npos ? std::string("www.example.com") : input.substr(split + 2);
    SchemeHandlerRecord handler{"program", "command", {}, {}};
    std::size_t from = 0;
    while (from <= definitions.size()) {
        const std::size_t end = std::min(definitions.find('\n', from), definitions.size());
        const std::string line = definitions.substr(from, end - from);
        // "=c,min,max,pairs" defines a wildcard, anything else is a filter.
        if (line.size() >= 3 && line[0] == '=') {
            handler.wildcards.emplace_back(line.substr(1, 1), line.substr(3));
        } else {
            handler.filters.push_back(line);
        }
        from = end + 1;
    }
    const SchemeLookup lookup = ChooseSchemeHandlers({handler, handler}, text);
    if (lookup.programs.size() != lookup.priorities.size() ||
        lookup.commands.size() != lookup.priorities.size())
        std::abort();
    // Two copies of one handler always tie, and agree on what they took.
    if (lookup.unique || (!lookup.programs.empty() && lookup.programs.size() != 2)) std::abort();
    if (lookup.extracted.size() > text.size() || text.find(lookup.extracted) == std::string::npos)
        std::abort();
    for (const auto& filter : handler.filters) {
        std::vector<SchemeWildcard> wildcards;
        for (const auto& [name, definition] : handler.wildcards) wildcards.push_back({name[0], definition});
        const SchemeMatch match = MatchSchemePattern(filter, text, wildcards,
                                                     SchemeMarkedPart{filter.size() / 3, filter.size() / 2});
        if (match.spanStart > match.spanEnd || match.spanEnd > text.size()) std::abort();
        if (match.matched != MatchSchemePattern(filter, text, wildcards).matched) std::abort();
    }
    const auto line = BuildSchemeCommandLine("handler", text);
    // After the program's name, only the two quotes of the one argument.
    if (!line || line->find('"', 11) != line->size() - 1) std::abort();
    return 0;
}
