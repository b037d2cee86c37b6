/*
 * Turns the text of an X bitmap into one byte per pixel while the text is still arriving.
 * NextXbmToken cuts a token and Classify gives it a kind; Parse compares that kind with the
 * current state, acts on it and picks the next state. The pixel buffer is made once both sides are
 * known, and TakeBits then fills it from the array's numbers. Position, state and pixel cursor
 * persist between calls, so each call must pass the same text from its start, possibly longer.
 */
#include "xbm_parser.h"

#include <cctype>
#include <new>

#include "gif_decoder.h"

namespace web::image {

namespace {

bool IsAlnum(char c) {
    // The cast matters because the ctype functions are undefined for negative values, which a
    // plain char above 127 may have.
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}
bool IsSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}
bool IsHex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}
bool StartsWord(char c) {
    return IsAlnum(c) || c == '#' || c == '/' || c == '_';
}
bool ContinuesWord(char c) {
    return IsAlnum(c) || c == '#' || c == '.' || c == '/' || c == '_';
}

bool EndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Needs a non-empty word, as it reads word[0]. "12" and "0x1F" are values, while "12ab", a bare
// "0x" and "0X1F" are names. A word that starts with '#' but is not "#define" gets the code of
// '#', which no parser state accepts.
int Classify(std::string_view word) {
    if (word == "#define" || word == "static") return int(XbmToken::Keyword);
    if (word == "unsigned" || word == "char") return int(XbmToken::TypeWord);
    const char lead = word[0];
    if (!IsAlnum(lead) && lead != '_' && lead != '/') return static_cast<unsigned char>(lead);
    bool digits = true;
    for (char c : word) digits = digits && std::isdigit(static_cast<unsigned char>(c));
    if (digits) return int(XbmToken::Value);
    if (word.size() <= 2) return int(XbmToken::Name);
    if (word.substr(0, 2) == "0x") {
        bool hex = true;
        for (char c : word.substr(2)) hex = hex && IsHex(c);
        if (hex) return int(XbmToken::Value);
    }
    return int(XbmToken::Name);
}

}  // namespace

XbmLexeme NextXbmToken(std::string_view text, std::size_t& position) {
    std::size_t at = position;
    while (at < text.size() && IsSpace(text[at])) ++at;
    // Incomplete leaves `position` alone, so the skipped spaces are simply skipped again next
    // time.
    if (at == text.size()) return {};
    const char lead = text[at];
    if (lead == ',' || lead == '}') {
        position = at + 1;
        return {int(XbmToken::Value), std::string(1, lead)};
    }
    if (!StartsWord(lead)) {
        position = at + 1;
        return {static_cast<unsigned char>(lead), std::string(1, lead)};
    }
    std::size_t end = at + 1;
    while (end < text.size() && ContinuesWord(text[end])) ++end;
    // The word may go on in data that has not arrived yet.
    if (end == text.size()) return {};
    position = end;
    const std::string_view word = text.substr(at, end - at);
    return {Classify(word), std::string(word)};
}

long XbmNumber(std::string_view token) {
    if (token.size() < 3 || token.substr(0, 2) != "0x") {
        long value = 0;
        for (char c : token) {
            if (!std::isdigit(static_cast<unsigned char>(c))) break;
            // Further digits are ignored once the value reaches 100000000, so the result fits a
            // 32-bit long: 1234567890 reads as 123456789. The hexadecimal branch stays below
            // 1600000000 in the same way.
            if (value < 100000000) value = value * 10 + (c - '0');
        }
        return value;
    }
    long value = 0;
    for (char c : token.substr(2)) {
        if (!IsHex(c)) break;
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
        if (value < 100000000) value = value * 16 + digit;
    }
    return value;
}

void XbmParser::TakeBits(long value, Step& step) {
    // Numbers beyond the last row are ignored, which keeps the pixel index inside the buffer.
    if (!m_sizeKnown || m_y >= m_height) return;
    // The lowest bit is the leftmost pixel: 0x05 sets columns 0 and 2. At width 10 a row takes two
    // numbers, and the upper six bits of the second are dropped.
    for (int bit = 0; bit < 8; ++bit) {
        if (value & (1L << bit)) {
            m_pixels[std::size_t(m_y) * std::size_t(m_width) + std::size_t(m_x)] = 1;
            step.pixelsChanged = true;
        }
        if (++m_x == m_width) {
            // Each row starts on a byte of its own.
            m_x = 0;
            ++m_y;
            break;
        }
    }
}

XbmParser::Step XbmParser::Parse(std::string_view text) {
    Step step;
    const bool wasDone = Done();
    if (m_position > text.size()) m_position = text.size();
    while (!Done()) {
        std::size_t position = m_position;
        const XbmLexeme token = NextXbmToken(text, position);
        if (token.kind == int(XbmToken::Incomplete)) break;
        m_position = position;
        // The State values equal the token kinds they expect, with '[' being 91 for example, so
        // this one comparison checks the grammar. A new state needs a value that matches its
        // token.
        if (token.kind != int(m_state)) {
            m_done = true;
            break;
        }
        switch (m_state) {
            case State::Declaration:
                if (token.text == "#define") {
                    m_state = State::DeclaredName;
                    m_static = false;
                } else {
                    m_state = State::Type;
                    m_static = true;
                    // An array before its size cannot be drawn.
                    if (!m_sizeKnown) m_done = true;
                }
                break;
            case State::Type:
                // "unsigned" leaves the state as it is, so it is optional before "char".
                if (token.text == "char") m_state = State::DeclaredName;
                break;
            case State::DeclaredName:
                m_state = m_static ? State::OpenBracket : State::Value;
                m_name = token.text;
                break;
            case State::Value:
                if (!m_static) {
                    m_state = State::Declaration;
                    const long value = XbmNumber(token.text);
                    // The picture is made at the first complete size; later sizes do not change it.
                    if (!m_sizeKnown && EndsWith(m_name, "_width")) m_width = int(value);
                    if (!m_sizeKnown && EndsWith(m_name, "_height")) m_height = int(value);
                    if (!m_sizeKnown && m_width >= 0 && m_height >= 0) {
                        // Checked before the allocation, so the product below stays bounded.
                        if (m_width < 1 || m_width > kMaxImageSide || m_height < 1 ||
                            m_height > kMaxImageSide) {
                            m_done = true;
                            break;
                        }
                        try {
                            m_pixels.assign(std::size_t(m_width) * std::size_t(m_height), 0);
                        } catch (const std::bad_alloc&) {
                            m_done = true;
                            break;
                        }
                        // Set only after the buffer exists, because TakeBits writes to it on the
                        // strength of this flag.
                        m_sizeKnown = true;
                        step.sizeBecameKnown = true;
                    }
                } else if (token.text == "}") {
                    // The array may close early; pixels it did not reach stay 0.
                    m_state = State::End;
                } else if (token.text != ",") {
                    TakeBits(XbmNumber(token.text), step);
                }
                break;
            case State::OpenBracket: m_state = State::CloseBracket; break;
            case State::CloseBracket: m_state = State::Equals; break;
            case State::Equals: m_state = State::OpenBrace; break;
            case State::OpenBrace: m_state = State::Value; break;
            case State::End: break;
        }
    }
    // True only in the call that stopped the parse, so a caller sees the end once.
    step.ended = !wasDone && Done();
    return step;
}

}  // namespace web::image
