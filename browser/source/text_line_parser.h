// The page-source view's line parser: each line is read as one line of a plain ANSI terminal.
// Printable characters are written at a cursor, backspace and tab move it, escape sequences are
// consumed, and two of them are carried out: Select Graphic Rendition (colours, bold) and Erase in
// Line. What comes out is the line's text and its colour runs. No Windows here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "char_tokenizer.h"

// A line's colour runs as one array of words: word 0 holds the number of words (itself included),
// then a pair per run: its start column and its attribute (background << 8 | foreground, 0-15).
// A run lasts until the next one or the end of the row. Words are 32 bits wide, so long lines do
// not wrap their columns.
class CColorRunArray {
public:
    struct Run {
        std::uint32_t column;
        int foreground;  // 0-15
        int background;  // 0-7
    };

    CColorRunArray() { Reset(); }

    void Add(std::uint32_t column, int foreground, int background);
    // Back to the count word alone.
    void Reset();
    // The words, with word 0 up to date: what the line store keeps.
    std::vector<std::uint32_t> Copy() const { return m_words; }

    std::size_t RunCount() const { return (m_words.size() - 1) / 2; }
    Run RunAt(std::size_t index) const;

private:
    std::vector<std::uint32_t> m_words;
};

// The run lists of the view's lines, one per logical line in line order.
class CLineRunStore {
public:
    void Append(const CColorRunArray& runs) { m_lines.push_back(runs.Copy()); }
    void RemoveAt(std::size_t line);
    void FreeAll() { m_lines.clear(); }

    std::size_t Count() const { return m_lines.size(); }
    // A line's words (see CColorRunArray), or null for a line the store does not have.
    const std::vector<std::uint32_t>* At(std::size_t line) const {
        return line < m_lines.size() ? &m_lines[line] : nullptr;
    }

private:
    std::vector<std::vector<std::uint32_t>> m_lines;
};

class CTextLineParser : public CCharTokenizer {
public:
    enum Option : unsigned {
        kShowHighCharacters = 1,     // write characters 128-255 rather than drop them
        kShowControlCharacters = 2,  // write the other control characters below 32
    };
    static constexpr int kDefaultForeground = 7;
    static constexpr int kDefaultBackground = 0;

    // Binds the output of the next line: the text goes to `text` (one place is kept for the
    // closing NUL, so a line holds text.size() - 1 columns), its colour runs to `runs`.
    void Setup(std::span<char> text, CColorRunArray* runs, unsigned options);
    // Colours and bold as a fresh terminal has them; they last from line to line until then.
    void ResetAttributes();

    // The line's text as the last parse left it.
    std::string_view Text() const { return {m_text.data(), m_length}; }
    std::size_t Cursor() const { return m_cursor; }
    int BackgroundAt(std::size_t column) const { return m_background.at(column); }

protected:
    void OnBegin() override;
    void OnEnd() override;
    void OnChar(char c) override;

private:
    enum class Escape {
        Ground,
        Escape,
        EscapeIntermediate,
        CsiEntry,
        Parameters,
        Intermediate,
        FinalOrString
    };

    std::size_t Capacity() const { return m_text.empty() ? 0 : m_text.size() - 1; }
    int Attribute() const { return m_bold * 8 + m_currentForeground; }
    void Write(char c);
    void ControlCharacter(unsigned char c);
    void Printable(unsigned char c);
    void EnterFinal();
    std::vector<int> SequenceParameters() const;
    void SelectGraphicRendition();
    void EraseInLine();

    std::span<char> m_text;
    std::vector<std::uint8_t> m_foreground;
    std::vector<std::uint8_t> m_background;
    CColorRunArray* m_runs = nullptr;
    unsigned m_options = 0;
    std::size_t m_cursor = 0;
    std::size_t m_length = 0;

    int m_currentForeground = kDefaultForeground;
    int m_currentBackground = kDefaultBackground;
    int m_bold = 0;

    Escape m_escape = Escape::Ground;
    bool m_csi = false;
    std::string m_sequence;  // the bytes of the sequence being read, from its ESC
};
