// The page-source view's line parser: text, cursor moves, escape sequences and colour runs.
#include "text_line_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr char kEsc = '\x1b';

struct Line {
    std::string text;
    std::vector<CColorRunArray::Run> runs;
};

// Parses lines in turn through one parser, as the view does.
class Parser {
public:
    explicit Parser(std::size_t bufferSize = 64, unsigned options = 0)
        : m_buffer(bufferSize), m_options(options) {}

    Line Parse(const std::string& text) {
        m_parser.Setup(m_buffer, &m_runs, m_options);
        m_parser.Parse(text);
        Line line{std::string(m_parser.Text()), {}};
        for (std::size_t i = 0; i < m_runs.RunCount(); ++i) line.runs.push_back(m_runs.RunAt(i));
        m_store.Append(m_runs);
        return line;
    }
    CTextLineParser& Get() { return m_parser; }
    const CLineRunStore& Store() const { return m_store; }

private:
    std::vector<char> m_buffer;
    unsigned m_options;
    CTextLineParser m_parser;
    CColorRunArray m_runs;
    CLineRunStore m_store;
};

std::string Esc(const std::string& rest) {
    return std::string(1, kEsc) + rest;
}

TEST(TextLineParser, TextAndCursorMoves) {
    const struct {
        std::string input;
        std::string text;
    } cases[] = {
        {"plain text", "plain text"},
        {"A\bB", "B"},
        {"abc\tx", "abc     x"},
        {"ab\b\b\bc", "cb"},
        {"a\x1a"
         "b",
         "a?b"},  // SUB writes a question mark
        {"a\x0c"
         "b",
         "ab"},                          // other controls are dropped
        {"caf\xe9", "caf"},              // and so are 128-255
        {Esc("]0;title") + "more", ""},  // a string swallows printable text
        {Esc("]0;title") + Esc("\\") + "after", "after"},
        {Esc("]0;ti") + "\x18"
                        "shown",
         "shown"},                               // CAN ends it
        {Esc("(B") + "x", "x"},                  // an escape with an intermediate
        {Esc("[12;5H") + "x", "x"},              // other finals are consumed
        {Esc("Pq#1;2") + Esc("\\") + "y", "y"},  // a device control string
        {Esc("[1"), ""},                         // cut by the end of the line
        {"del\x7f", "del\x7f"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        Parser parser;
        EXPECT_EQ(parser.Parse(c.input).text, c.text);
    }
}

TEST(TextLineParser, TabStopsAndTheLastColumn) {
    Parser parser(11);  // ten columns
    parser.Parse("abc\t");
    EXPECT_EQ(parser.Get().Cursor(), 8u);
    parser.Parse("abcdefgh\tZ");
    EXPECT_EQ(parser.Get().Cursor(), 9u);
    // Writing past the capacity keeps overwriting the last column.
    EXPECT_EQ(parser.Parse("0123456789ABC").text, "012345678C");
}

TEST(TextLineParser, ShowOptionsWriteControlAndHighCharacters) {
    Parser parser(64, CTextLineParser::kShowHighCharacters | CTextLineParser::kShowControlCharacters);
    EXPECT_EQ(parser
                  .Parse("a\x0c"
                         "b\xe9")
                  .text,
              "a\x0c"
              "b\xe9");
    Parser highOnly(64, CTextLineParser::kShowHighCharacters);
    EXPECT_EQ(highOnly
                  .Parse("a\x0c"
                         "b\xe9")
                  .text,
              "ab\xe9");
}

TEST(TextLineParser, SelectGraphicRenditionMakesRuns) {
    Parser parser;
    const Line line = parser.Parse("a" + Esc("[1;34m") + "b" + Esc("[m") + "c" + Esc("[41m") + "d");
    EXPECT_EQ(line.text, "abcd");
    ASSERT_EQ(line.runs.size(), 5u);  // the column after the text ends the row in its own colours
    const int expected[][3] = {{0, 7, 0}, {1, 12, 0}, {2, 7, 0}, {3, 7, 1}, {4, 7, 0}};
    for (std::size_t i = 0; i < line.runs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(static_cast<int>(line.runs[i].column), expected[i][0]);
        EXPECT_EQ(line.runs[i].foreground, expected[i][1]);
        EXPECT_EQ(line.runs[i].background, expected[i][2]);
    }
}

TEST(TextLineParser, ColoursLastFromLineToLineUntilReset) {
    Parser parser;
    parser.Parse(Esc("[32;44m") + "green");
    const Line next = parser.Parse("still");
    ASSERT_FALSE(next.runs.empty());
    EXPECT_EQ(next.runs[0].foreground, 2);
    EXPECT_EQ(next.runs[0].background, 4);
    parser.Get().ResetAttributes();
    const Line after = parser.Parse("plain");
    EXPECT_EQ(after.runs[0].foreground, 7);
    EXPECT_EQ(after.runs[0].background, 0);
}

TEST(TextLineParser, EraseInLine) {
    const struct {
        std::string sequence;
        std::string text;
    } cases[] = {
        {"[2K", "      "}, {"[K", "abc   "}, {"[0K", "abc   "}, {"[1K", "    ef"}, {"[7K", "abcdef"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sequence);
        Parser parser;
        // The cursor goes back to column 3 before the erase, in blue on red.
        const Line line = parser.Parse("abcdef\b\b\b" + Esc("[34;41m") + Esc(c.sequence));
        EXPECT_EQ(line.text, c.text);
    }
    Parser parser;
    parser.Parse("abcdef" + Esc("[44m") + Esc("[2K"));
    for (std::size_t column = 0; column < 6; ++column) EXPECT_EQ(parser.Get().BackgroundAt(column), 4);
}

TEST(TextLineParser, RunListAndLineStore) {
    CColorRunArray runs;
    EXPECT_EQ(runs.Copy(), std::vector<std::uint32_t>{1});
    runs.Add(70000, 12, 3);  // a column beyond 16 bits keeps its value
    EXPECT_EQ(runs.Copy(), (std::vector<std::uint32_t>{3, 70000, 0x030C}));
    runs.Reset();
    EXPECT_EQ(runs.RunCount(), 0u);

    Parser parser;
    parser.Parse("one");
    parser.Parse("t" + Esc("[31m") + "wo");
    CLineRunStore store = parser.Store();
    ASSERT_EQ(store.Count(), 2u);
    EXPECT_EQ((*store.At(1))[0], 7u);  // three runs
    store.RemoveAt(0);
    EXPECT_EQ(store.Count(), 1u);
    EXPECT_EQ((*store.At(0))[0], 7u);
    EXPECT_EQ(store.At(1), nullptr);
    store.FreeAll();
    EXPECT_EQ(store.Count(), 0u);
}

TEST(TextLineParser, AFullBufferIsNotReadPastItsEnd) {
    // Ten columns, all written, in ten colours: the runs stop at the last column.
    Parser parser(11);
    std::string line;
    for (int i = 0; i < 10; ++i) line += Esc("[3" + std::to_string(i % 8) + "m") + "x";
    const Line parsed = parser.Parse(line);
    EXPECT_EQ(parsed.text.size(), 10u);
    ASSERT_FALSE(parsed.runs.empty());
    EXPECT_LT(parsed.runs.back().column, 10u);
}

}  // namespace
