// Reads an X bitmap (the text form: "#define" lines for the width and height, then a "static"
// "unsigned" "char" array of bytes in braces) incrementally, as its text arrives. The parser is
// handed all text received so far each time and resumes where it stopped; a word cut by the end
// of the data is read again whole with the next call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace web::image {

enum class XbmToken {
    Incomplete = 0,
    Keyword = 1,   // "#define" or "static"
    TypeWord = 4,  // "unsigned" or "char"
    Name = 5,
    Value = 6,  // a number, "," or "}"
};

// One token of the text; `kind` is a XbmToken value or a punctuation character's own code.
struct XbmLexeme {
    int kind = 0;
    std::string text;
};

// Reads the token at `position`; on anything but Incomplete, moves `position` past it.
XbmLexeme NextXbmToken(std::string_view text, std::size_t& position);

// The value of a number token: hexadecimal after a leading "0x", else decimal.
long XbmNumber(std::string_view token);

class XbmParser {
public:
    enum class State {
        Declaration = 1,
        Type = 4,
        DeclaredName = 5,
        Value = 6,
        OpenBracket = 91,
        CloseBracket = 93,
        Equals = 61,
        OpenBrace = 123,
        End = 7,
    };

    struct Step {
        bool sizeBecameKnown = false;
        bool pixelsChanged = false;
        bool ended = false;  // the parse stopped with this call
    };

    // Runs over the text received so far.
    Step Parse(std::string_view text);

    bool SizeKnown() const { return m_sizeKnown; }
    // The parse stopped: the array ended, or a token did not fit.
    bool Done() const { return m_done || m_state == State::End; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // One byte per pixel, row by row: 1 = set (drawn black), 0 = background.
    const std::vector<std::uint8_t>& Pixels() const { return m_pixels; }

private:
    void TakeBits(long value, Step& step);

    State m_state = State::Declaration;
    bool m_static = false;  // the declaration is the array, not a "#define"
    bool m_sizeKnown = false;
    bool m_done = false;
    int m_width = -1;
    int m_height = -1;
    int m_x = 0;
    int m_y = 0;
    std::size_t m_position = 0;
    std::string m_name;
    std::vector<std::uint8_t> m_pixels;
};

}  // namespace web::image
