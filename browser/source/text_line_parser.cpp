#include "text_line_parser.h"

#include <algorithm>

namespace {

constexpr unsigned char kBackspace = 8;
constexpr unsigned char kTab = 9;
constexpr unsigned char kCancel = 24;
constexpr unsigned char kSubstitute = 26;
constexpr unsigned char kEscape = 27;
constexpr unsigned char kDelete = 127;
constexpr std::size_t kTabStop = 8;

constexpr int kSgrReset = 0;
constexpr int kSgrBold = 1;
constexpr int kSgrForeground = 30;
constexpr int kSgrBackground = 40;
constexpr int kColourCount = 8;

constexpr int kEraseToEnd = 0;
constexpr int kEraseToCursor = 1;
constexpr int kEraseAll = 2;

bool Within(unsigned char c, unsigned char low, unsigned char high) {
    return c >= low && c <= high;
}

}  // namespace

void CColorRunArray::Add(std::uint32_t column, int foreground, int background) {
    m_words.push_back(column);
    m_words.push_back(static_cast<std::uint32_t>(background) << 8 | static_cast<std::uint32_t>(foreground));
    m_words[0] = static_cast<std::uint32_t>(m_words.size());
}

void CColorRunArray::Reset() {
    m_words.assign(1, 1);
}

CColorRunArray::Run CColorRunArray::RunAt(std::size_t index) const {
    const std::uint32_t attribute = m_words[2 + index * 2];
    return {m_words[1 + index * 2], static_cast<int>(attribute & 0xFF), static_cast<int>(attribute >> 8)};
}

void CLineRunStore::RemoveAt(std::size_t line) {
    if (line < m_lines.size()) m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(line));
}

void CTextLineParser::Setup(std::span<char> text, CColorRunArray* runs, unsigned options) {
    m_text = text;
    m_runs = runs;
    m_options = options;
}

void CTextLineParser::ResetAttributes() {
    m_currentForeground = kDefaultForeground;
    m_currentBackground = kDefaultBackground;
    m_bold = 0;
}

void CTextLineParser::OnBegin() {
    m_cursor = 0;
    m_length = 0;
    std::fill(m_text.begin(), m_text.end(), ' ');
    m_foreground.assign(Capacity(), kDefaultForeground);
    m_background.assign(Capacity(), kDefaultBackground);
    // A sequence cut by the end of the line before is dropped with it.
    m_escape = Escape::Ground;
    m_csi = false;
    m_sequence.clear();
}

void CTextLineParser::OnEnd() {
    if (!m_text.empty()) m_text[m_length] = '\0';
    if (!m_runs) return;
    m_runs->Reset();
    // The column after the text belongs to the row's rest: an erased line keeps its colours there.
    const std::size_t last = std::min(m_length, Capacity() ? Capacity() - 1 : 0);
    for (std::size_t column = 0; column <= last && column < Capacity(); ++column) {
        if (column == 0 || m_foreground[column] != m_foreground[column - 1] ||
            m_background[column] != m_background[column - 1]) {
            m_runs->Add(static_cast<std::uint32_t>(column), m_foreground[column], m_background[column]);
        }
    }
}

void CTextLineParser::Write(char c) {
    if (Capacity() == 0) return;
    m_text[m_cursor] = c;
    m_foreground[m_cursor] = static_cast<std::uint8_t>(Attribute());
    m_background[m_cursor] = static_cast<std::uint8_t>(m_currentBackground);
    m_length = std::max(m_length, m_cursor + 1);
    // Writing on at the last column overwrites it.
    if (m_cursor + 1 < Capacity()) ++m_cursor;
}

void CTextLineParser::OnChar(char c) {
    if (c == '\0') {
        Finish();
        return;
    }
    if (m_escape == Escape::Ground) m_sequence.clear();
    m_sequence += c;
    const auto byte = static_cast<unsigned char>(c);
    // Taken as signed, 128-255 count among the control characters.
    if (static_cast<signed char>(c) < ' ') {
        ControlCharacter(byte);
    } else {
        Printable(byte);
    }
}

void CTextLineParser::ControlCharacter(unsigned char c) {
    switch (c) {
        case kBackspace:
            if (m_cursor > 0) --m_cursor;
            return;
        case kTab:
            if (Capacity()) m_cursor = std::min((m_cursor / kTabStop + 1) * kTabStop, Capacity() - 1);
            return;
        case kSubstitute:
            Write('?');
            m_escape = Escape::Ground;
            return;
        case kCancel: m_escape = Escape::Ground; return;
        case kEscape:
            m_escape = Escape::Escape;
            m_csi = false;
            m_sequence.assign(1, static_cast<char>(kEscape));
            return;
        default: break;
    }
    const unsigned wanted = c >= 128 ? kShowHighCharacters : kShowControlCharacters;
    if (m_options & wanted) Write(static_cast<char>(c));
}

void CTextLineParser::Printable(unsigned char c) {
    switch (m_escape) {
        case Escape::Ground: Write(static_cast<char>(c)); return;
        case Escape::Escape:
            if (c == '[') {
                m_escape = Escape::CsiEntry;
            } else if (c == 'P') {
                m_escape = Escape::Parameters;
            } else if (c == ']' || c == '^' || c == '_') {
                m_escape = Escape::FinalOrString;
            } else if (Within(c, ' ', '/')) {
                m_escape = Escape::EscapeIntermediate;
            } else if (c != kDelete) {
                m_escape = Escape::Ground;
            }
            return;
        case Escape::EscapeIntermediate:
            if (Within(c, '0', '~')) m_escape = Escape::Ground;
            return;
        case Escape::CsiEntry:
            m_csi = true;
            m_escape = Escape::Parameters;
            Printable(c);
            return;
        case Escape::Parameters:
            if (Within(c, ' ', '/')) {
                m_escape = Escape::Intermediate;
            } else if (Within(c, '@', '~')) {
                EnterFinal();
            }
            return;
        case Escape::Intermediate:
            if (Within(c, '@', '~')) EnterFinal();
            return;
        case Escape::FinalOrString: return;
    }
}

void CTextLineParser::EnterFinal() {
    m_escape = Escape::FinalOrString;
    // A device control string waits in its string state for what ends it.
    if (!m_csi) return;
    if (m_sequence.size() >= 3 && m_sequence[0] == static_cast<char>(kEscape) && m_sequence[1] == '[') {
        if (m_sequence.back() == 'm') SelectGraphicRendition();
        if (m_sequence.back() == 'K') EraseInLine();
    }
    m_escape = Escape::Ground;
}

// The numbers between "ESC [" and the final character, split at ";"; an empty one is 0.
std::vector<int> CTextLineParser::SequenceParameters() const {
    std::vector<int> parameters(1, 0);
    for (std::size_t i = 2; i + 1 < m_sequence.size(); ++i) {
        const char c = m_sequence[i];
        if (c == ';') {
            parameters.push_back(0);
        } else if (c >= '0' && c <= '9') {
            int& value = parameters.back();
            // Absurdly long numbers saturate; no such parameter means anything.
            value = value > 100000 ? value : value * 10 + (c - '0');
        }
    }
    return parameters;
}

void CTextLineParser::SelectGraphicRendition() {
    for (const int parameter : SequenceParameters()) {
        if (parameter == kSgrReset) {
            ResetAttributes();
        } else if (parameter == kSgrBold) {
            m_bold = 1;
        } else if (parameter >= kSgrForeground && parameter < kSgrForeground + kColourCount) {
            m_currentForeground = parameter - kSgrForeground;
        } else if (parameter >= kSgrBackground && parameter < kSgrBackground + kColourCount) {
            m_currentBackground = parameter - kSgrBackground;
        }
    }
}

void CTextLineParser::EraseInLine() {
    const std::size_t capacity = Capacity();
    if (capacity == 0) return;
    for (const int parameter : SequenceParameters()) {
        std::size_t from = 0, to = 0;  // to is one past the last erased column
        if (parameter == kEraseToEnd) {
            from = m_cursor;
            to = capacity;
        } else if (parameter == kEraseToCursor) {
            to = m_cursor + 1;
        } else if (parameter == kEraseAll) {
            to = capacity;
        } else {
            continue;
        }
        for (std::size_t column = from; column < to; ++column) {
            m_text[column] = ' ';
            m_foreground[column] = static_cast<std::uint8_t>(Attribute());
            m_background[column] = static_cast<std::uint8_t>(m_currentBackground);
        }
    }
}
