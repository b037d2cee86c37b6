// The word a handler program is offered for a position in a text.
#include "scheme_words.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SchemeWords, WordAtAPosition) {
    const struct {
        const char* text;
        std::size_t position;
        const char* word;  // null: none
        std::size_t start, end;
    } cases[] = {
        {"see www.host.example.", 8, "www.host.example", 4, 20},               // the final dot goes
        {"mail <http://a.example/x> now", 10, "<http://a.example/x>", 5, 25},  // with both brackets
        {"(bob@a.example)", 3, "bob@a.example", 1, 14},
        {"[x.example] and", 2, "x.example", 1, 10},
        {"a,b,c", 2, "b", 2, 3},
        {"say \"quoted\" word", 6, "quoted", 5, 11},
        {"<half", 2, "half", 1, 5},
        {"one two", 3, nullptr, 0, 0},  // on a blank
        {"x", 5, nullptr, 0, 0},        // outside the text
        {"end .", 4, nullptr, 0, 0},    // only the dot
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.position));
        std::string text = c.text;
        std::size_t start = 99, end = 99;
        const bool found = GetWordAt(c.position, text, start, end);
        EXPECT_EQ(found, c.word != nullptr);
        EXPECT_EQ(text, c.word ? c.word : "");
        if (c.word) {
            EXPECT_EQ(start, c.start);
            EXPECT_EQ(end, c.end);
        }
    }
}

}  // namespace
