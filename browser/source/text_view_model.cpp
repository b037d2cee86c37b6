/*
 * Turns incoming text into logical lines, wraps those into display rows, and answers selection and
 * search on top of them. Write cuts the text at line ends and hands each piece to AddLine, which
 * parses it, stores text and colour runs under the same index, and calls Wrap. The block selection
 * is in rows and columns, so it is lost when rows are rebuilt; the word selection and the last
 * match are in line and offset and survive that. RowAndColumnOf leads from the second kind of
 * position to the first.
 */
#include "text_view_model.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr std::size_t kMinimumParseBuffer = 1024;
constexpr std::size_t kBreakSearchLimit = 20;  // columns back from the wrap width
constexpr std::size_t kNoBreakBelow = 5;       // a break at or below this column is not taken

char AsciiUpper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool AsciiWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

CTextViewModel::CTextViewModel(unsigned parserOptions, TextRules rules)
    : m_parserOptions(parserOptions), m_rules(rules) {
    if (!m_rules.upper) m_rules.upper = AsciiUpper;
    if (!m_rules.isWordChar) m_rules.isWordChar = AsciiWordChar;
}

void CTextViewModel::Clear() {
    m_lines.clear();
    m_runs.FreeAll();
    m_rows.clear();
    m_widest = 0;
    m_pending.clear();
    m_pendingSearched = 0;
    m_block = {};
    m_word.reset();
    m_lastMatch.reset();
    m_parser.ResetAttributes();
}

// Works on offsets into m_pending and erases the finished part once, after the loop, so the views
// given to AddLine stay valid. With "a\r" pending, nothing is added, as the CR is the last
// character; after "\nb" arrives, CR LF is taken as one end, "a" is added and "b" stays pending.
std::size_t CTextViewModel::Write(std::string_view text) {
    m_pending.append(text);
    std::size_t added = 0;
    std::size_t from = 0;
    std::size_t searched = m_pendingSearched;
    while (m_pending.size() - from >= 2) {
        std::size_t end = std::max(from, searched);
        const std::size_t last = m_pending.size() - 1;
        while (end < last && m_pending[end] != '\r' && m_pending[end] != '\n') ++end;
        if (end >= last) {
            searched = end;
            break;
        }
        const std::size_t endLength = m_pending[end] == '\r' && m_pending[end + 1] == '\n' ? 2 : 1;
        AddLine(std::string_view(m_pending).substr(from, end - from));
        ++added;
        from = end + endLength;
    }
    m_pending.erase(0, from);
    // The search position is kept relative to what remains, so it moves back by the erased length,
    // or to 0 when the erased part covers it.
    m_pendingSearched = searched > from ? searched - from : 0;
    return added;
}

void CTextViewModel::AddLine(std::string_view raw) {
    std::vector<char> buffer(std::max(kMinimumParseBuffer, 2 * raw.size()));
    m_parser.Setup(buffer, &m_lineRuns, m_parserOptions);
    m_parser.Parse(raw);
    m_lines.emplace_back(m_parser.Text());
    // Must be appended once per line, empty or not, in step with m_lines, since LineRuns looks
    // runs up by line index.
    m_runs.Append(m_lineRuns);
    Wrap(m_lines.size() - 1);
}

// The lower bound also keeps a negative or zero column count from becoming a huge unsigned width
// in Wrap.
int CTextViewModel::WrapWidth() const {
    const int columns = m_wrapColumns == kAutomaticWrap ? m_windowColumns : m_wrapColumns;
    return std::max(columns, kMinimumWrapColumns);
}

void CTextViewModel::SetWrapColumns(int columns) {
    const int before = WrapWidth();
    m_wrapColumns = columns;
    if (WrapWidth() != before) Rewrap();
}

// Compares effective widths, so resizing the window under a fixed wrap column rebuilds nothing and
// keeps the block selection.
void CTextViewModel::SetWindowColumns(int columns) {
    const int before = WrapWidth();
    m_windowColumns = columns;
    if (WrapWidth() != before) Rewrap();
}

void CTextViewModel::Rewrap() {
    m_rows.clear();
    m_widest = 0;
    m_block = {};
    for (std::size_t line = 0; line < m_lines.size(); ++line) Wrap(line);
}

// Pieces of at most the wrap width; a piece ends at a blank found no more than 20 columns back
// (and beyond column 5), else at the width itself. Blanks opening the next piece are skipped.
void CTextViewModel::Wrap(std::size_t line) {
    const std::string& text = m_lines[line];
    const auto width = static_cast<std::size_t>(WrapWidth());
    std::size_t start = 0;
    auto emit = [&](std::size_t from, std::size_t length) {
        m_rows.push_back({line, from, length});
        m_widest = std::max(m_widest, length);
    };
    while (text.size() - start > width) {
        std::size_t cut = width;
        const std::size_t lowest =
            std::max(kNoBreakBelow + 1, width > kBreakSearchLimit ? width - kBreakSearchLimit : 0);
        // Starts at the width itself, which is a valid index because more than width characters
        // remain. A blank there lets a word ending exactly at the edge fill the whole row. The
        // lowest column is at least 6, so the unsigned counter cannot pass below zero.
        for (std::size_t column = width; column >= lowest; --column) {
            if (IsBlank(text[start + column])) {
                cut = column;
                break;
            }
        }
        emit(start, cut);
        start += cut;
        while (start < text.size() && IsBlank(text[start])) ++start;
    }
    emit(start, text.size() - start);
}

std::string_view CTextViewModel::RowText(std::size_t row) const {
    const Row& r = m_rows[row];
    return std::string_view(m_lines[r.line]).substr(r.start, r.length);
}

// Corners may come in either order. Clamping to m_widest, not to a row's own length, lets a block
// reach past the end of short rows.
void CTextViewModel::SetSelection(Block block) {
    const std::size_t lastRow = m_rows.empty() ? 0 : m_rows.size() - 1;
    block.left = std::min(block.left, m_widest);
    block.right = std::min(block.right, m_widest);
    block.top = std::min(block.top, lastRow);
    block.bottom = std::min(block.bottom, lastRow);
    if (block.left > block.right) std::swap(block.left, block.right);
    if (block.top > block.bottom) std::swap(block.top, block.bottom);
    m_block = block;
    m_word.reset();
}

// A word selection wins over the block and is read from the logical line, so a word split over two
// rows comes out whole. A block gives one piece per row joined by CR LF, also between rows of the
// same line; a row that ends left of the block adds an empty piece.
std::string CTextViewModel::SelectedText() const {
    if (m_word) return m_lines[m_word->line].substr(m_word->offset, m_word->length);
    if (m_block.Empty() || m_rows.empty()) return {};
    std::string text;
    for (std::size_t row = m_block.top; row <= m_block.bottom && row < m_rows.size(); ++row) {
        if (row > m_block.top) text += "\r\n";
        const std::string_view shown = RowText(row);
        const std::size_t from = std::min(m_block.left, shown.size());
        const std::size_t to = std::min(m_block.right, shown.size());
        text.append(shown.substr(from, to - from));
    }
    return text;
}

void CTextViewModel::SelectAll() {
    if (m_rows.empty()) return;
    SetSelection({0, 0, m_widest, m_rows.size() - 1});
}

// How many of the four edges of the text the block reaches.
std::size_t CTextViewModel::Touches(const Block& block) const {
    if (m_rows.empty()) return 0;
    return (block.left == 0) + (block.right >= m_widest) + (block.top == 0) +
           (block.bottom + 1 >= m_rows.size());
}

// A block reaching three edges leaves a single rectangle over, which a Block can hold; with fewer,
// the rest would need several.
bool CTextViewModel::CanInvertSelection() const {
    if (m_rows.empty()) return false;
    return m_block.Empty() || Touches(m_block) >= 3;
}

// With 100 rows, a full-width block on rows 0 to 9 becomes rows 10 to 99. The order of the cases
// matters: full width from the top is handled before the case that uses b.top - 1, so b.top is
// above 0 there. A block that reaches fewer than three edges is left alone.
void CTextViewModel::InvertSelection() {
    if (m_rows.empty()) return;
    if (m_block.Empty()) {
        SelectAll();
        return;
    }
    const Block b = m_block;
    const std::size_t lastRow = m_rows.size() - 1;
    const bool fullWidth = b.left == 0 && b.right >= m_widest;
    const bool fullHeight = b.top == 0 && b.bottom >= lastRow;
    if (fullWidth && fullHeight) {
        SetSelection({});
    } else if (fullWidth && b.top == 0) {
        SetSelection({0, b.bottom + 1, m_widest, lastRow});
    } else if (fullWidth && b.bottom >= lastRow) {
        SetSelection({0, 0, m_widest, b.top - 1});
    } else if (fullHeight && b.left == 0) {
        SetSelection({b.right, 0, m_widest, lastRow});
    } else if (fullHeight && b.right >= m_widest) {
        SetSelection({0, 0, b.left, lastRow});
    }
}

// Maps character by character without changing the length, so offsets found in the result hold for
// the stored line too.
std::string CTextViewModel::Compared(std::string text, bool matchCase) const {
    if (!matchCase) {
        for (char& c : text) c = m_rules.upper(c);
    }
    return text;
}

bool CTextViewModel::MatchesAt(const std::string& line, const std::string& wanted, std::size_t at,
                               FindOptions options) const {
    // The length test comes first because compare throws when its start lies beyond the end of the
    // string.
    if (at + wanted.size() > line.size() || line.compare(at, wanted.size(), wanted) != 0) return false;
    if (!options.wholeWord) return true;
    const bool wordBefore = at > 0 && m_rules.isWordChar(line[at - 1]);
    const std::size_t after = at + wanted.size();
    const bool wordAfter = after < line.size() && m_rules.isWordChar(line[after]);
    return !wordBefore && !wordAfter;
}

// Searches from the last match towards one end of the text and does not wrap round. Lines are only
// added until Clear, which also drops the last match, so its line index stays valid. The block
// selection is not touched.
std::optional<CTextViewModel::WordSelection> CTextViewModel::FindNext(const std::string& text,
                                                                      FindOptions options) {
    if (text.empty() || m_lines.empty()) return std::nullopt;
    const std::string wanted = Compared(text, options.matchCase);
    const std::size_t count = m_lines.size();
    // Lines in search order, starting with the last match's own line.
    std::size_t line = m_lastMatch ? m_lastMatch->line : (options.down ? 0 : count - 1);
    for (std::size_t visited = 0; visited < count + (m_lastMatch ? 1 : 0); ++visited) {
        const std::string compared = Compared(m_lines[line], options.matchCase);
        const bool matchLine = m_lastMatch && visited == 0;
        // Guards the unsigned subtraction below; a line shorter than the wanted text cannot match.
        if (compared.size() >= wanted.size()) {
            const std::size_t lastStart = compared.size() - wanted.size();
            if (options.down) {
                // Resumes behind the last match: in "aaaa", "aa" is found at 0 and then at 2.
                std::size_t from = matchLine ? m_lastMatch->offset + m_lastMatch->length : 0;
                for (std::size_t at = from; at <= lastStart; ++at) {
                    if (MatchesAt(compared, wanted, at, options)) {
                        m_lastMatch = m_word = WordSelection{line, at, text.size()};
                        return m_word;
                    }
                }
            } else {
                // A last match at offset 0 has no earlier start on its line, so the line is passed
                // over and the search goes on with the one above.
                const bool none = matchLine && m_lastMatch->offset == 0;
                std::size_t from =
                    matchLine ? std::min(m_lastMatch->offset - (none ? 0 : 1), lastStart) : lastStart;
                // Tests and then decrements, so from = 3 tries 3, 2, 1 and 0 and stops without the
                // unsigned counter wrapping.
                for (std::size_t at = from + 1; !none && at-- > 0;) {
                    if (MatchesAt(compared, wanted, at, options)) {
                        m_lastMatch = m_word = WordSelection{line, at, text.size()};
                        return m_word;
                    }
                }
            }
        }
        if (options.down) {
            if (++line == count) break;
        } else {
            if (line-- == 0) break;
        }
    }
    return std::nullopt;
}

std::pair<std::size_t, std::size_t> CTextViewModel::RowAndColumnOf(std::size_t line,
                                                                   std::size_t offset) const {
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        const Row& r = m_rows[row];
        if (r.line != line) continue;
        const bool lastOfLine = row + 1 == m_rows.size() || m_rows[row + 1].line != line;
        // Blanks skipped at a wrap belong to no row. If row 0 holds offsets 0 to 74 and row 1
        // starts at 76, offset 75 is reported as row 1, column 0. The last row of the line takes
        // offsets at or past its end.
        if (offset < r.start + r.length || lastOfLine) return {row, offset >= r.start ? offset - r.start : 0};
    }
    return {0, 0};
}
