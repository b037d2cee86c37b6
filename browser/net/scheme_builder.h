// URL-recognition definitions collected at start-up and written with the registration.
#pragma once

#include <string>
#include <vector>

class CSchemeBuilder {
public:
    struct Wildcard {
        char character;
        int minimum, maximum;
        std::vector<std::string> ranges;
    };
    struct Filter {
        int priority;
        std::string pattern, marked;
    };

    void AddWildcard(char character, int minimum, int maximum, std::vector<std::string> ranges) {
        m_wildcards.push_back({character, minimum, maximum, std::move(ranges)});
    }
    void AddCommand(const std::string& command) { m_commands.push_back(command); }
    void AddFilter(int priority, const std::string& pattern, const std::string& marked) {
        m_filters.push_back({priority, pattern, marked});
    }
    void AddUrlType(const std::string& scheme) { m_urlTypes.push_back(scheme); }
    // Writes the definitions under the document type with the class id; part of the registration.
    void WriteToRegistry(const std::string& typeId, const std::string& clsid, bool keepViewsInPlace) const;

    const std::vector<Wildcard>& Wildcards() const { return m_wildcards; }
    const std::vector<Filter>& Filters() const { return m_filters; }
    const std::vector<std::string>& Commands() const { return m_commands; }
    const std::vector<std::string>& UrlTypes() const { return m_urlTypes; }

private:
    std::vector<Wildcard> m_wildcards;
    std::vector<std::string> m_commands;
    std::vector<Filter> m_filters;
    std::vector<std::string> m_urlTypes;
};
