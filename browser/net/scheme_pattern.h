// The pattern language of URL-scheme handlers: literal characters, "\" escapes, wildcard runs,
// optional "[...]" and repeated "{...}" groups. One greedy left-to-right pass; a run never gives
// characters back. Pattern, text, wildcard characters and their ranges are all compared in upper
// case; the caller converts them. No Windows here.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct SchemeWildcard {
    char character;
    // "min,max," followed by pairs of characters, each an inclusive range; max -1 is no limit.
    std::string definition;
};

// A part of the pattern, by character position and length, whose matched text is wanted.
struct SchemeMarkedPart {
    std::size_t position = 0;
    std::size_t length = 0;
};

struct SchemeMatch {
    bool matched = false;
    // The text that the marked part consumed, as [start, end); empty when it consumed nothing.
    std::size_t spanStart = 0;
    std::size_t spanEnd = 0;
};

// Consumes at `position` the longest run of `text` characters inside the definition's ranges,
// up to its maximum; true when the run is at least its minimum long.
bool MatchWildcardRun(const std::string& definition, const std::string& text, std::size_t& position);

// Whether the whole pattern matches the whole text.
SchemeMatch MatchSchemePattern(const std::string& pattern, const std::string& text,
                               const std::vector<SchemeWildcard>& wildcards,
                               std::optional<SchemeMarkedPart> marked = std::nullopt);

// ASCII upper case, byte for byte, so that positions stay where they were.
std::string SchemeUpper(std::string text);
