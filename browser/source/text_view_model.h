// What the page-source view shows, apart from the window: logical lines with their colour runs,
// the display rows they wrap into, the block and word selections, and Find. The view paints rows
// and turns the mouse and keys into calls here. No Windows here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text_line_parser.h"

// How text compares for Find: the view passes the system's rules, the tests plain ASCII.
struct TextRules {
    char (*upper)(char) = nullptr;       // null: ASCII
    bool (*isWordChar)(char) = nullptr;  // letters and digits; null: ASCII
};

class CTextViewModel {
public:
    static constexpr int kDefaultWrapColumns = 80;
    static constexpr int kAutomaticWrap = -1;  // the window's width in characters
    static constexpr int kMinimumWrapColumns = 5;

    struct Row {
        std::size_t line;
        std::size_t start;  // offset in the line's text
        std::size_t length;
    };
    // Cells from `left` up to, not including, `right`, on rows `top` through `bottom`.
    struct Block {
        std::size_t left = 0, top = 0, right = 0, bottom = 0;
        bool Empty() const { return right <= left; }
        bool operator==(const Block&) const = default;
    };
    struct WordSelection {
        std::size_t line, offset, length;
    };
    struct FindOptions {
        bool down = true;
        bool matchCase = false;
        bool wholeWord = false;
    };

    explicit CTextViewModel(unsigned parserOptions = 0, TextRules rules = {});
    // The line parser's options for the lines still to come.
    void SetParserOptions(unsigned options) { m_parserOptions = options; }

    // Empties lines, rows and pending text; both selections and the last match go; colours are
    // reset.
    void Clear();
    // Adds text; each line end completes a line. The last pending character never counts as one,
    // since it may be the first half of CR LF. Returns the number of lines added.
    std::size_t Write(std::string_view text);
    // One logical line through the line parser, wrapped into rows.
    void AddLine(std::string_view raw);

    // Columns to wrap at, or kAutomaticWrap; the window's width in characters serves the latter.
    // Both re-wrap every line (the block selection goes) when the effective width changes.
    void SetWrapColumns(int columns);
    void SetWindowColumns(int columns);
    int WrapWidth() const;

    std::size_t LineCount() const { return m_lines.size(); }
    const std::string& LineText(std::size_t line) const { return m_lines[line]; }
    const std::vector<std::uint32_t>* LineRuns(std::size_t line) const { return m_runs.At(line); }
    const std::vector<Row>& Rows() const { return m_rows; }
    std::string_view RowText(std::size_t row) const;
    std::size_t WidestRow() const { return m_widest; }

    // Clamped to the text; drops a word selection.
    void SetSelection(Block block);
    const Block& Selection() const { return m_block; }
    const std::optional<WordSelection>& Word() const { return m_word; }
    void SetWord(std::optional<WordSelection> word) { m_word = word; }
    bool HasSelection() const { return m_word.has_value() || !m_block.Empty(); }
    std::string SelectedText() const;

    void SelectAll();
    bool CanInvertSelection() const;
    void InvertSelection();

    // The next match after the last one in the direction asked, which becomes the word selection
    // and the last match; nothing changes when there is none.
    std::optional<WordSelection> FindNext(const std::string& text, FindOptions options);
    void ForgetLastMatch() { m_lastMatch.reset(); }
    // The row and column where a line's offset is shown.
    std::pair<std::size_t, std::size_t> RowAndColumnOf(std::size_t line, std::size_t offset) const;

private:
    void Wrap(std::size_t line);
    void Rewrap();
    std::size_t Touches(const Block& block) const;
    bool MatchesAt(const std::string& line, const std::string& wanted, std::size_t at,
                   FindOptions options) const;
    std::string Compared(std::string text, bool matchCase) const;

    CTextLineParser m_parser;
    CColorRunArray m_lineRuns;
    CLineRunStore m_runs;
    unsigned m_parserOptions;
    TextRules m_rules;

    std::vector<std::string> m_lines;
    std::vector<Row> m_rows;
    std::size_t m_widest = 0;
    std::string m_pending;
    // The leading part of the pending text already searched and known to hold no line end, so
    // text written a character at a time is searched once, not once per character.
    std::size_t m_pendingSearched = 0;
    int m_wrapColumns = kDefaultWrapColumns;
    int m_windowColumns = kDefaultWrapColumns;

    Block m_block;
    std::optional<WordSelection> m_word;
    std::optional<WordSelection> m_lastMatch;
};
