/*
 * Matches a whole text against a filter pattern of literals, escaped characters, wildcards,
 * optional [groups] and repeated {groups}. Matcher walks the pattern recursively, one Level call
 * per group, and records which stretch of text the marked part of the pattern took. There is no
 * backtracking: what a wildcard or group has taken is not given back. Pattern, text and wildcard
 * characters are compared as they are, so callers pass them in the same case.
 */
#include "scheme_pattern.h"

#include <cctype>
#include <cstdlib>
#include <limits>

namespace {

constexpr char kEscape = '\\';
constexpr char kOptionalOpen = '[', kOptionalClose = ']';
constexpr char kRepeatOpen = '{', kRepeatClose = '}';
constexpr char kTopLevel = '\0';

// Reads a decimal number, optionally negative, up to the next comma; false when there is none.
bool ReadNumber(const std::string& text, std::size_t& at, long& value) {
    // The comma is required and consumed, so the next read starts right behind it.
    const std::size_t comma = text.find(',', at);
    if (comma == std::string::npos || comma == at) return false;
    long result = 0;
    std::size_t i = at;
    const bool negative = text[i] == '-';
    if (negative) ++i;
    if (i == comma) return false;
    for (; i < comma; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        if (result < std::numeric_limits<int>::max()) result = result * 10 + (text[i] - '0');
    }
    value = negative ? -result : result;
    at = comma + 1;
    return true;
}

// Holds references to its arguments and keeps the span between calls, so one object serves one Run
// within the caller's expression.
class Matcher {
public:
    Matcher(const std::string& pattern, const std::string& text, const std::vector<SchemeWildcard>& wildcards,
            std::optional<SchemeMarkedPart> marked)
        : m_pattern(pattern), m_text(text), m_wildcards(wildcards), m_marked(marked) {}

    SchemeMatch Run() {
        std::size_t position = 0, at = 0;
        // Both ends must be reached: the pattern "AB" does not match the text "ABC".
        const bool ok = Level(at, position, kTopLevel, m_marked.has_value()) && at == m_pattern.size() &&
                        position == m_text.size();
        SchemeMatch result;
        result.matched = ok;
        // With pattern "MAILTO:?", the mark at 7 with length 1 and '?' as a run of letters,
        // "MAILTO:BOB" gives the span 7 to 10. An empty span is left at zero.
        if (ok && m_start && m_end && *m_end > *m_start) {
            result.spanStart = *m_start;
            result.spanEnd = *m_end;
        }
        return result;
    }

private:
    // The first entry wins when a character is defined twice. An escape or an opening bracket is
    // recognised earlier in Level, so it cannot serve as a wildcard.
    const SchemeWildcard* WildcardFor(char c) const {
        for (const auto& wildcard : m_wildcards)
            if (wildcard.character == c) return &wildcard;
        return nullptr;
    }
    bool InsideMarked(std::size_t from, std::size_t to) const {
        return m_marked && from >= m_marked->position && to <= m_marked->position + m_marked->length;
    }

    // One level of the pattern from `at` to its closing character (consumed), matching text from
    // `position`. A failed level leaves the text and the recorded span as they were.
    bool Level(std::size_t& at, std::size_t& position, char terminator, bool withMarked) {
        const std::size_t startPosition = position;
        const auto savedStart = m_start, savedEnd = m_end;
        // After a mismatch the walk goes on to the closing character without matching literals,
        // because the caller needs `at` behind the group even when the group failed.
        bool ok = true;
        for (;;) {
            if (at >= m_pattern.size()) {
                // An unclosed group makes the whole filter fail.
                if (terminator != kTopLevel) {
                    m_unclosed = true;
                    ok = false;
                }
                break;
            }
            const char c = m_pattern[at];
            if (terminator != kTopLevel && c == terminator) {
                ++at;
                break;
            }
            const std::size_t element = at;
            // `withMarked` is true only when a marked part exists, so the dereference holds.
            if (withMarked && element == m_marked->position) m_start = position;
            if (c == kOptionalOpen || c == kRepeatOpen) {
                ++at;
                // A group wholly inside the marked part is recorded here as one element. Only a
                // group that reaches outside it, or contains it, records the span at its own
                // level.
                const bool nestedMarked = withMarked && !InsideMarkedGroup(element);
                const std::size_t body = at;
                if (c == kOptionalOpen) {
                    std::size_t end = body;
                    Level(end, position, kOptionalClose, nestedMarked);
                    at = end;
                } else {
                    std::size_t end = body;
                    // Each pass must consume text, so a body that matches nothing ends the loop.
                    for (;;) {
                        end = body;
                        const std::size_t before = position;
                        const bool passed = Level(end, position, kRepeatClose, nestedMarked);
                        // "{AB}" on "ABABA" passes twice and stops at 4, the third pass having
                        // restored the position. If this level has already failed, one pass is
                        // enough to find the end of the group.
                        if (!ok || !passed || position == before || m_unclosed) break;
                    }
                    at = end;
                }
                if (m_unclosed) ok = false;
            } else if (c == kEscape) {
                ++at;
                if (at >= m_pattern.size()) {
                    ok = false;
                } else {
                    if (ok && !(position < m_text.size() && m_text[position] == m_pattern[at])) ok = false;
                    if (ok) ++position;
                    ++at;
                }
            } else if (const SchemeWildcard* wildcard = WildcardFor(c)) {
                ++at;
                // A run takes all it can: with '?' as one or more letters, "?Z" does not match
                // "AZ", since '?' takes the Z too.
                if (ok && !MatchWildcardRun(wildcard->definition, m_text, position)) ok = false;
            } else {
                ++at;
                if (ok && !(position < m_text.size() && m_text[position] == c)) ok = false;
                if (ok) ++position;
            }
            // Moves forward with each matched element inside the marked part, so the last one sets
            // the end of the span.
            if (ok && withMarked && InsideMarked(element, at)) m_end = position;
        }
        if (!ok) {
            // Undoes everything taken at this level, including by groups that matched after the
            // mismatch.
            position = startPosition;
            m_start = savedStart;
            m_end = savedEnd;
        }
        return ok;
    }

    // Whether the group opening at `open` lies wholly inside the marked part.
    bool InsideMarkedGroup(std::size_t open) const {
        // Finds the matching bracket by depth, skipping escaped characters so that "\]" does not
        // count as a closer.
        if (!m_marked || open < m_marked->position) return false;
        int depth = 0;
        for (std::size_t i = open; i < m_pattern.size(); ++i) {
            const char c = m_pattern[i];
            if (c == kEscape) {
                ++i;
            } else if (c == kOptionalOpen || c == kRepeatOpen) {
                ++depth;
            } else if (c == kOptionalClose || c == kRepeatClose) {
                if (--depth == 0) return InsideMarked(open, i + 1);
            }
        }
        return false;
    }

    const std::string& m_pattern;
    const std::string& m_text;
    const std::vector<SchemeWildcard>& m_wildcards;
    std::optional<SchemeMarkedPart> m_marked;
    std::optional<std::size_t> m_start, m_end;
    // Once set it stays set, and every enclosing level fails, so a missing closer cannot pass as
    // an optional group that did not match.
    bool m_unclosed = false;
};

}  // namespace

std::string SchemeUpper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A definition is "minimum,maximum," followed by character pairs, with -1 for no maximum. "1,3,AZ"
// on "ABCD" takes three characters and leaves the position at 3. Only the definition is
// upper-cased here, so the text must already be.
bool MatchWildcardRun(const std::string& definition, const std::string& text, std::size_t& position) {
    const std::string upper = SchemeUpper(definition);
    std::size_t at = 0;
    long minimum = 0, maximum = 0;
    if (!ReadNumber(upper, at, minimum) || !ReadNumber(upper, at, maximum)) return false;
    long taken = 0;
    while (position < text.size() && (maximum == -1 || taken < maximum)) {
        // Both sides compare as signed, so bytes from 0x80 up rank below the ASCII characters, in
        // the text and in the pairs alike.
        const auto c = static_cast<signed char>(text[position]);
        bool inside = false;
        for (std::size_t pair = at; pair + 1 < upper.size() && !inside; pair += 2) {
            inside =
                c >= static_cast<signed char>(upper[pair]) && c <= static_cast<signed char>(upper[pair + 1]);
        }
        if (!inside) break;
        ++position;
        ++taken;
    }
    // A run that is too short still leaves the position moved; Level puts it back.
    return taken >= minimum;
}

SchemeMatch MatchSchemePattern(const std::string& pattern, const std::string& text,
                               const std::vector<SchemeWildcard>& wildcards,
                               std::optional<SchemeMarkedPart> marked) {
    return Matcher(pattern, text, wildcards, marked).Run();
}
