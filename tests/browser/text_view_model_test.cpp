// The page-source view's model: line ends, wrapping, block selection, Invert Selection and Find.
#include "text_view_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Block = CTextViewModel::Block;

std::vector<std::string> Lines(const CTextViewModel& model) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < model.LineCount(); ++i) lines.push_back(model.LineText(i));
    return lines;
}

std::vector<std::string> Rows(const CTextViewModel& model) {
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < model.Rows().size(); ++i) rows.emplace_back(model.RowText(i));
    return rows;
}

TEST(TextViewModel, LineEnds) {
    CTextViewModel model;
    EXPECT_EQ(model.Write("one\r\ntwo\rthree\nfour\r"), 3u);
    EXPECT_EQ(Lines(model), (std::vector<std::string>{"one", "two", "three"}));
    // CR LF split across two writes still ends one line.
    EXPECT_EQ(model.Write("\nfive\r\n"), 2u);
    EXPECT_EQ(Lines(model), (std::vector<std::string>{"one", "two", "three", "four", "five"}));
    EXPECT_EQ(model.Write("\n"), 0u);  // the last character waits, whatever it is
    model.Write("x");
    EXPECT_EQ(model.LineCount(), 6u);
    EXPECT_EQ(model.LineText(5), "");

    // The page source arrives a character at a time: the same lines, and a text written after
    // a Clear is searched afresh.
    CTextViewModel byCharacter;
    byCharacter.Write("stale line text");
    byCharacter.Clear();
    for (char c : std::string("one\r\ntwo\rthree\nfour\r\nfive\r\n")) byCharacter.Write(std::string(1, c));
    EXPECT_EQ(Lines(byCharacter), (std::vector<std::string>{"one", "two", "three", "four", "five"}));
}

TEST(TextViewModel, ColourRunsTravelWithTheLine) {
    CTextViewModel model;
    model.Write("a\x1b[1;31mred\x1b[0m.\r\n");
    ASSERT_EQ(model.LineCount(), 1u);
    EXPECT_EQ(model.LineText(0), "ared.");
    const auto* runs = model.LineRuns(0);
    ASSERT_NE(runs, nullptr);
    // count, then (column, background << 8 | foreground): 7, bright red 9, 7 again
    EXPECT_EQ(*runs, (std::vector<std::uint32_t>{7, 0, 7, 1, 9, 4, 7}));
}

TEST(TextViewModel, WrapsAtABlankWithinReachOrCutsAtTheWidth) {
    CTextViewModel model;
    model.SetWrapColumns(10);
    model.Write("aaaa bbbb cccc\r\n");        // a blank within reach
    model.Write("abcdefghijklmnopqrst\r\n");  // none: cut at the width
    model.Write("ab    cdefghijklm\r\n");     // a blank only at column 2..5 does not count
    EXPECT_EQ(Rows(model), (std::vector<std::string>{"aaaa bbbb", "cccc", "abcdefghij", "klmnopqrst",
                                                     "ab    cdef", "ghijklm"}));
    EXPECT_EQ(model.WidestRow(), 10u);
    // Unwrapped at 32000 columns; re-wrapping keeps the lines.
    model.SetWrapColumns(32000);
    EXPECT_EQ(model.Rows().size(), 3u);
    const std::string huge(32001, 'x');
    model.Write(huge + "\r\n");
    EXPECT_EQ(model.Rows().size(), 5u);
}

TEST(TextViewModel, AutomaticWrapFollowsTheWindow) {
    CTextViewModel model;
    model.SetWrapColumns(CTextViewModel::kAutomaticWrap);
    model.SetWindowColumns(2);
    EXPECT_EQ(model.WrapWidth(), 5);
    model.SetWindowColumns(40);
    model.Write(std::string(100, 'z') + "\r\n");
    EXPECT_EQ(model.Rows().size(), 3u);
    model.SetSelection({0, 0, 3, 1});
    model.SetWindowColumns(50);
    EXPECT_EQ(model.Rows().size(), 2u);
    EXPECT_TRUE(model.Selection().Empty());
}

TEST(TextViewModel, BlockSelectionText) {
    CTextViewModel model;
    model.Write("first line\r\nab\r\nthird line\r\n");
    model.SetSelection({2, 0, 6, 2});
    EXPECT_EQ(model.SelectedText(), "rst \r\n\r\nird ");
    model.SetSelection({8, 5, 0, 0});  // normalised and clamped
    EXPECT_EQ(model.Selection(), (Block{0, 0, 8, 2}));
    model.SetSelection({});
    EXPECT_FALSE(model.HasSelection());
    EXPECT_EQ(model.SelectedText(), "");
    model.SelectAll();
    EXPECT_EQ(model.SelectedText(), "first line\r\nab\r\nthird line");
}

TEST(TextViewModel, InvertSelection) {
    CTextViewModel model;
    for (int i = 0; i < 10; ++i) model.Write("row " + std::to_string(i) + " text\r\n");
    const std::size_t wide = model.WidestRow();
    const struct {
        Block before;
        bool enabled;
        Block after;
    } cases[] = {
        {{}, true, {0, 0, wide, 9}},               // nothing: everything
        {{0, 0, wide, 2}, true, {0, 3, wide, 9}},  // the top three rows: the other seven
        {{0, 7, wide, 9}, true, {0, 0, wide, 6}},  // a band at the bottom
        {{0, 0, 4, 9}, true, {4, 0, wide, 9}},     // a band at the left
        {{4, 0, wide, 9}, true, {0, 0, 4, 9}},     // and at the right
        {{0, 0, wide, 9}, true, {}},               // everything: nothing
        {{2, 3, 5, 6}, false, {2, 3, 5, 6}},       // a block in the middle stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before.left << "," << c.before.top << "," << c.before.right
                                        << "," << c.before.bottom);
        model.SetSelection(c.before);
        EXPECT_EQ(model.CanInvertSelection(), c.enabled);
        model.InvertSelection();
        EXPECT_EQ(model.Selection(), c.after);
    }
    CTextViewModel empty;
    EXPECT_FALSE(empty.CanInvertSelection());
}

TEST(TextViewModel, FindDownUpCaseAndWholeWord) {
    CTextViewModel model;
    model.Write("Cat catalog cat\r\nconcat CAT9 cat\r\n");
    using Options = CTextViewModel::FindOptions;
    auto find = [&](const char* text, Options options) {
        const auto match = model.FindNext(text, options);
        return match ? std::to_string(match->line) + ":" + std::to_string(match->offset)
                     : std::string("none");
    };
    // Down, ignoring case, every occurrence in turn, then none (the last match stays).
    EXPECT_EQ(find("cat", {}), "0:0");
    EXPECT_EQ(find("cat", {}), "0:4");
    EXPECT_EQ(find("cat", {}), "0:12");
    EXPECT_EQ(find("cat", {}), "1:3");
    EXPECT_EQ(find("cat", {}), "1:7");
    EXPECT_EQ(find("cat", {}), "1:12");
    EXPECT_EQ(find("cat", {}), "none");
    ASSERT_TRUE(model.Word());
    EXPECT_EQ(model.Word()->offset, 12u);
    EXPECT_EQ(model.SelectedText(), "cat");

    CTextViewModel fresh;
    fresh.Write("Cat catalog cat\r\nconcat CAT9 cat\r\n");
    auto findIn = [&](const char* text, Options options) {
        const auto match = fresh.FindNext(text, options);
        return match ? std::to_string(match->line) + ":" + std::to_string(match->offset)
                     : std::string("none");
    };
    // Whole words only: not in "catalog", "concat" or "CAT9".
    const Options whole{true, false, true};
    EXPECT_EQ(findIn("cat", whole), "0:0");
    EXPECT_EQ(findIn("cat", whole), "0:12");
    EXPECT_EQ(findIn("cat", whole), "1:12");
    EXPECT_EQ(findIn("cat", whole), "none");
    // Up with case: from the last match backwards.
    const Options upCase{false, true, false};
    EXPECT_EQ(findIn("cat", upCase), "1:3");
    EXPECT_EQ(findIn("cat", upCase), "0:12");
    EXPECT_EQ(findIn("cat", upCase), "0:4");
    EXPECT_EQ(findIn("cat", upCase), "none");

    // An upward search with no last match starts from the last line's end.
    CTextViewModel up;
    up.Write("cat\r\ncat cat\r\n");
    const auto last = up.FindNext("cat", {false, false, false});
    ASSERT_TRUE(last);
    EXPECT_EQ(last->line, 1u);
    EXPECT_EQ(last->offset, 4u);
}

TEST(TextViewModel, ClearEmptiesEverythingAndResetsColours) {
    CTextViewModel model;
    model.Write("\x1b[32mgreen\r\npending");
    model.SelectAll();
    model.Clear();
    EXPECT_EQ(model.LineCount(), 0u);
    EXPECT_TRUE(model.Rows().empty());
    EXPECT_FALSE(model.HasSelection());
    model.Write("plain\r\n");
    EXPECT_EQ(model.LineText(0), "plain");   // nothing pending survived
    EXPECT_EQ((*model.LineRuns(0))[2], 7u);  // light grey on black again
}

TEST(TextViewModel, RowAndColumnOfAnOffset) {
    CTextViewModel model;
    model.SetWrapColumns(10);
    model.Write("short\r\naaaa bbbb cccc\r\n");
    EXPECT_EQ(model.RowAndColumnOf(1, 0), (std::pair<std::size_t, std::size_t>{1, 0}));
    EXPECT_EQ(model.RowAndColumnOf(1, 11), (std::pair<std::size_t, std::size_t>{2, 1}));
}

}  // namespace
