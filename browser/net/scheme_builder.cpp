/*
 * Turns each definition into its stored text as it is added, so call order matters: a filter
 * belongs to the command added just before it.
 */
#include "scheme_builder.h"

constexpr char kRangeDash = '-';

void CSchemeBuilder::AddWildcard(char character, int minimum, int maximum,
                                 const std::vector<std::string>& ranges) {
    std::string entry =
        std::string(1, character) + "," + std::to_string(minimum) + "," + std::to_string(maximum) + ",";
    for (const auto& range : ranges) {
        // Both forms become character pairs: '?', 1, -1 with "a-z" and "$_" gives "?,1,-1,az$$__".
        // A dash in second place makes a span, so a longer run must keep its dash elsewhere.
        if (range.size() >= 3 && range[1] == kRangeDash) {
            entry += range[0];
            entry += range[2];
        } else {
            for (char c : range) entry.append(2, c);
        }
    }
    m_wildcards.push_back(entry);
}

void CSchemeBuilder::AddCommand(const std::string& command) {
    m_commands.push_back(command);
}

void CSchemeBuilder::AddFilter(int priority, const std::string& pattern, const std::string& marked) {
    std::string entry = std::to_string(static_cast<int>(m_commands.size()) - 1) + ",";
    const std::size_t position = marked.empty() ? std::string::npos : pattern.find(marked);
    if (position != std::string::npos)
        entry += "P" + std::to_string(position) + "," + std::to_string(marked.size()) + ":";
    entry += std::to_string(priority) + "," + pattern;
    m_filters.push_back(entry);
}

void CSchemeBuilder::AddUrlType(const std::string& scheme) {
    m_urlTypes.push_back(scheme);
}
