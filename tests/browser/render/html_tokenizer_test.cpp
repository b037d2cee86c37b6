/*
 * Runs small pages through HtmlTokenizer and compares what a RecordingSink logged, flattened into
 * one string, with an expected string. The kCases table drives two parameterized tests, one giving
 * the page whole and one in growing prefixes, so a case added there is checked both ways. The
 * remaining tests cover input that stops early, plain text mode, a title split over two calls, and
 * CopyDecoded. Every run has its own sink and tokenizer, and the sink is given the page before the
 * first Run.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "html_tokenizer.h"
#include "render_test_kit.h"

namespace web::render::test {
namespace {

struct TokenCase {
    const char* name;
    std::string page;
    // Log notation: [x] is a text run, _ a collapsed space, <3> and </3> a start and an end tag by
    // id, &169; a decoded character by number. Numbers are checked after the cut to a byte: 321 -
    // 256 gives 65, while 266 - 256 gives 10, a control value, and so 32.
    std::string events;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TokenCase; failures then show the case name.
void PrintTo(const TokenCase& c, std::ostream* os) {
    *os << c.name;
}

// Gives the page as a single complete block. The check inside is EXPECT because ASSERT needs a
// function returning void.
std::string Tokenize(std::string_view page, HtmlTokenizer::Mode mode = HtmlTokenizer::Mode::Html) {
    RecordingSink sink;
    sink.page = page;
    HtmlTokenizer tokenizer(mode, sink);
    tokenizer.Run(Bytes(page), true);
    EXPECT_TRUE(tokenizer.Finished()) << page;
    return sink.log;
}

// Tag ids in the events: 1 TITLE, 3 B, 9 P, 10 IMG, 25 A, 43 OPTION, 45 PRE, 51 XMP.
const TokenCase kCases[] = {
    {"single space stays in the run", "a b", "[a b]"},
    {"white space collapses to one space", "a  \r\n\tb", "[a]_[b]"},
    {"line end outside pre is a space", "a\nb", "[a]_[b]"},
    {"control character splits the run",
     "a\x01"
     "b",
     "[a][b]"},
    {"bold tag", "<b>x</B>", "<3>[x]</3>"},
    {"name must end at space or gt", "<big>x", "[x]"},
    {"lt before space is text", "a < b", "[a ][< b]"},
    {"lt before digit is text", "<3", "[<3]"},
    {"named entity with semicolon", "&copy;x", "&169;[x]"},
    {"named entity without semicolon", "&copyx", "&169;[x]"},
    {"entity names compare with case", "&COPY;", "[&COPY;]"},
    {"entity matched by prefix", "&ltx", "&60;[x]"},
    {"unknown entity is text", "&bogus;  a", "[&bogus;]_[a]"},
    {"nbsp is a plain space", "&nbsp;", "&32;"},
    {"numeric control value becomes space", "&#7;", "&32;"},
    {"numeric value is cut to a byte before the control test", "&#256;&#266;&#269;", "&32;&32;&32;"},
    {"numeric value above a byte keeps its low byte", "&#321;", "&65;"},
    {"huge numeric value does not overflow", "&#99999999999999999999;", "&255;"},
    {"declaration skipped", "<!DOCTYPE html><p>", "<9>"},
    {"comment with gt skipped whole", "<!-- a > b -->c", "[c]"},
    {"unclosed comment ends at gt once complete", "<!-- x > y", "_[y]"},
    {"xmp shows tags until its end tag in any case", "<xmp><b></xMp>", "<51>[<b>]</51>"},
    {"title decoded and trimmed", "<title> T &amp; x \n</title>y", "title(T & x)</1>[y]"},
    {"unclosed title takes the rest once complete", "<title>abc", "title(abc)"},
    {"gt ends even a quoted value", "<a href=\"x>y\">t", "<25 HREF=x>[y\">t]"},
    {"attributes quoted, unquoted and bare", "<img src=a.gif alt='two words' ismap>",
     "<10 SRC=a.gif ALT=two words ISMAP=>"},
    {"entities decoded in values", "<a href=\"?a=1&amp;b=2\">", "<25 HREF=?a=1&b=2>"},
    {"entity ending a value or title is decoded", "<title>A&amp</title><img alt=\"&#62\">",
     "title(A&)</1><10 ALT=>>"},
    {"attribute name of 39 letters makes the tag skipped", "<b aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa=1>x",
     "[x]"},
    {"attribute name of 38 letters is read", "<b aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa=1>",
     "<3 AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=1>"},
    {"empty name before equals makes the tag skipped", "<p =x>y", "[y]"},
    {"pre keeps tabs and counts line ends", "<pre>a\tb\r\n\r\nc\rd</pre>",
     "<45>[a]\\t[b]\\n2[c]\\n1[d]</45>"},
    {"pre keeps spaces in the run", "<pre> a  b</pre>", "<45>[ a  b]</45>"},
    {"option text up to the next lt", "<option>One<option>Two", "<43 {One}><43 {Two}>"},
    {"unclosed tag is skipped once complete", "a<b", "[a]"},
    {"lone lt at the end is skipped once complete", "a<", "[a]"},
};

class TokenizerCases : public testing::TestWithParam<TokenCase> {};

TEST_P(TokenizerCases, GivesTheEvents) {
    EXPECT_EQ(Tokenize(GetParam().page), GetParam().events);
}

// Fed one byte at a time, with the data marked complete only at the last byte, the page gives
// exactly the events it gives when it arrives whole.
TEST_P(TokenizerCases, GivesTheSameEventsByteByByte) {
    const std::string& page = GetParam().page;
    RecordingSink sink;
    sink.page = page;
    HtmlTokenizer tokenizer(HtmlTokenizer::Mode::Html, sink);
    // Each call passes the page from its start, not just the new byte: "a b" arrives as "a", "a ",
    // "a b". The tokenizer must therefore continue from its own cursor. An empty page would get no
    // call, so a case needs at least one byte.
    for (std::size_t n = 1; n <= page.size(); ++n) tokenizer.Run(Bytes(page).first(n), n == page.size());
    EXPECT_TRUE(tokenizer.Finished());
    EXPECT_EQ(sink.log, GetParam().events);
}

// Test names may hold only letters, digits and underscores, so "bold tag" becomes bold_tag. Two
// names differing only in punctuation would collide, and GoogleTest rejects duplicates.
INSTANTIATE_TEST_SUITE_P(Html, TokenizerCases, testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    for (const char c : std::string(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

TEST(Tokenizer, WaitsAtAConstructTheNextBlockCouldChange) {
    struct Case {
        std::string page;
        std::size_t cursor;  // where the next pass resumes
        // The cursor can be past text not yet logged: "x&#12" stops at 1 with an empty log, since
        // the run is still open, while in "a<b" the "<" has already closed [a].
        std::string events;
    };
    const Case cases[] = {
        {"a<b", 1, "[a]"},               // tag without its ">"
        {"x &co", 2, ""},                // entity name cut by the block end
        {"x&#12", 1, ""},                // digits cut by the block end
        {"<title>T</tit", 0, ""},        // title without its end tag
        {"<!-- open > comment", 0, ""},  // comment without "-->"
        {"<option>One", 0, ""},          // option text without a following "<"
        {"<pre>a\r", 6, "<45>[a]"},      // CR that may be half of CR LF
        {"<xmp>a</XM", 6, "<51>[a]"},    // "<" too near the end to tell the end tag
        {"a ", 1, ""},                   // space that may be followed by a word
    };
    for (const auto& c : cases) {
        RecordingSink sink;
        sink.page = c.page;
        HtmlTokenizer tokenizer(HtmlTokenizer::Mode::Html, sink);
        // False says that more data may follow; with true, the same "a<b" would finish with its
        // tag skipped.
        tokenizer.Run(Bytes(c.page), false);
        EXPECT_EQ(tokenizer.Cursor(), c.cursor) << c.page;
        EXPECT_EQ(sink.log, c.events) << c.page;
        EXPECT_FALSE(tokenizer.Finished()) << c.page;
    }
}

TEST(Tokenizer, PlainTextModeShowsMarkupAsText) {
    EXPECT_EQ(Tokenize("<b>&amp; x", HtmlTokenizer::Mode::PlainText), "[<b>&amp; x]");
}

TEST(Tokenizer, SplitTitleIsSetOnceWhenItsEndArrives) {
    const std::string page = "<title>Long title</title>";
    RecordingSink sink;
    sink.page = page;
    HtmlTokenizer tokenizer(HtmlTokenizer::Mode::Html, sink);
    // The first 12 bytes are "<title>Long ", so a title reported too early would show up in the
    // log.
    tokenizer.Run(Bytes(page).first(12), false);
    EXPECT_EQ(sink.log, "");
    tokenizer.Run(Bytes(page), true);
    EXPECT_EQ(sink.log, "title(Long title)</1>");
}

TEST(Tokenizer, CopyDecodedCutsAndBlanksControls) {
    EXPECT_EQ(CopyDecoded("a\tb&lt;c", 255), "a b<c");
    // The limit counts one place beyond the text: 255 leaves 254 characters, and 1 leaves none.
    EXPECT_EQ(CopyDecoded(std::string(300, 'x'), 255), std::string(254, 'x'));
    EXPECT_EQ(CopyDecoded("abc", 1), "");
    // The copied text ends at its delimiter, so an entity at its very end is whole.
    EXPECT_EQ(CopyDecoded("Caf&eacute", 255), "Caf\xE9");
    // 233 is 0xE9; the end of the text closes the digits, where Run on an incomplete block would
    // wait.
    EXPECT_EQ(CopyDecoded("&#233", 255), "\xE9");
}

}  // namespace
}  // namespace web::render::test
