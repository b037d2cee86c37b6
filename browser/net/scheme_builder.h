// A program's own URL-recognition definitions, collected at start-up and written to the registry
// with its registration. The lists hold the texts as they are stored.
#pragma once

#include <string>
#include <vector>

class CSchemeBuilder {
public:
    // Ranges are "a-z" for a span of characters, or a run of single characters such as "$_-.+".
    void AddWildcard(char character, int minimum, int maximum, const std::vector<std::string>& ranges);
    void AddCommand(const std::string& command);
    // The filter belongs to the command added last; `marked` names the part of the pattern
    // whose matched text is the handler's extracted text.
    void AddFilter(int priority, const std::string& pattern, const std::string& marked = std::string());
    void AddUrlType(const std::string& scheme);

    // Writes the handlers under "Schemes" as prefix + index, the class id under "CLSID" and the
    // URL types under "URLTypes", flagged "1" or "0".
    void WriteToRegistry(const std::string& prefix, const std::string& clsid, bool flag) const;

    // Each "c,min,max," followed by the pairs of characters.
    const std::vector<std::string>& Wildcards() const { return m_wildcards; }
    const std::vector<std::string>& Commands() const { return m_commands; }
    // Each the command index, a comma, and the filter as stored.
    const std::vector<std::string>& Filters() const { return m_filters; }
    const std::vector<std::string>& UrlTypes() const { return m_urlTypes; }

private:
    std::vector<std::string> m_commands;
    std::vector<std::string> m_filters;
    std::vector<std::string> m_wildcards;
    std::vector<std::string> m_urlTypes;
};
