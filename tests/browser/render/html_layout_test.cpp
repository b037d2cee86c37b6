// Positions below follow from the layout rules with the fixed-width test font: 8 pixels a
// character, lines 16 high with a 12-pixel ascent, a 16-pixel base indent, first line at 4.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "html_layout.h"
#include "render_test_kit.h"

namespace web::render::test {
namespace {

// Feeds small HTML pages to HtmlLayout and checks the display list that comes out: item kinds,
// positions, flags, anchors, images and forms. Most tests build a Laid, which lays a page out in
// its constructor against fixed font metrics and a recording host, then look items up by index or
// by text. Tests about waiting, block sizes, resets and rounding drive Feed themselves. Feed takes
// the page from its first byte each time, not just the new part, and items point back into those
// bytes by offset and length. Expected positions are worked out from this indent, 8-pixel
// characters and 16-pixel lines, with a default client width of 640.
constexpr int kIndent = 16;

// Stands in for the window side of the layout. It records what the layout asks for, so a test can
// also prove that something was not requested, and it answers from values the test may change
// between two Feed calls.
class FakeHost final : public HtmlLayoutHost {
public:
    // Keyed by image index. A missing entry means the size is not known yet, which makes the
    // layout wait unless the tag gives WIDTH and HEIGHT.
    std::map<int, HtmlBox> imageSizes;
    std::vector<std::string> openedImages;
    std::vector<std::string> backgrounds;
    int controlsOpened = 0;
    // The form index passed with each opened control, in opening order; it shows which form a
    // control was tied to.
    std::vector<int> controlForms;
    // Width, height and advance. Text after the control starts 104 pixels from its left edge, 4
    // more than it is wide.
    HtmlControlBox controlBox{100, 20, 104};

    // Ignores the size from the tag and answers from imageSizes. Pages whose images state both
    // dimensions therefore lay out with an empty map.
    std::optional<HtmlBox> OpenImage(int index, const std::string& url, int, int) override {
        openedImages.push_back(url);
        return ImageSize(index);
    }
    void OnBackground(const std::string& url) override { backgrounds.push_back(url); }
    std::optional<HtmlBox> ImageSize(int index) override {
        const auto it = imageSizes.find(index);
        if (it == imageSizes.end()) return std::nullopt;
        return it->second;
    }
    std::optional<HtmlControlBox> OpenControl(int, int form, const HtmlTag&) override {
        ++controlsOpened;
        controlForms.push_back(form);
        return controlBox;
    }
};

// Keeps the page, metrics and host alive as long as the layout that uses them. Members are
// initialised in the order declared here, so layout has to stay last: its constructor is handed
// metrics and host.
struct Laid {
    FixedMetrics metrics;
    FakeHost host;
    std::string page;
    HtmlLayout layout;

    explicit Laid(std::string text, HtmlLayoutSettings settings = {}, bool complete = true)
        : page(std::move(text)), layout(settings, metrics, host) {
        // Feeds the member, because text has been moved from by now. Text() later cuts from the
        // same bytes.
        layout.Feed(Bytes(page), complete);
    }
    const HtmlDisplayItem& Item(std::size_t i) const { return layout.Items().at(i); }
    // Meaningful for Text items only. Other kinds reuse length: a Char item holds its character
    // code there, a Bullet its size, a Rule its width.
    std::string Text(std::size_t i) const {
        const auto& item = Item(i);
        return page.substr(static_cast<std::size_t>(item.offset), static_cast<std::size_t>(item.length));
    }
    // The first text item that holds `text`.
    const HtmlDisplayItem& Find(std::string_view text) const {
        // The whole item has to match, spaces included: in a line laid out as "aaaa bbbb", looking
        // for "aaaa" finds nothing.
        for (std::size_t i = 0; i < layout.Items().size(); ++i)
            if (Item(i).kind == ItemKind::Text && Text(i) == text) return Item(i);
        // ADD_FAILURE records the failure but does not return, so some item still has to be handed
        // back. With an empty list at() throws, which also ends the test.
        ADD_FAILURE() << "no item " << text;
        return Item(0);
    }
};

HtmlLayoutSettings Width(int clientWidth) {
    HtmlLayoutSettings settings;
    settings.clientWidth = clientWidth;
    return settings;
}

TEST(Layout, PlacesAOneLineRunAtTheMarginOnTheBaseline) {
    Laid laid("Hello world");
    ASSERT_EQ(laid.layout.Items().size(), 1u);
    const auto& item = laid.Item(0);
    EXPECT_EQ(item.kind, ItemKind::Text);
    EXPECT_EQ(laid.Text(0), "Hello world");
    EXPECT_EQ(item.x, kIndent);
    EXPECT_EQ(item.y, 4);
    // Eleven characters of 8 pixels. The run stays one item, with its space inside.
    EXPECT_EQ(item.width, 88);
    EXPECT_TRUE(item.flags & item_flag::kNewLine);
    EXPECT_TRUE(laid.layout.Complete());
    EXPECT_EQ(laid.layout.DocumentHeight(), 481);  // never less than the client height + 1
}

TEST(Layout, WrapsAtTheLastSpaceThatFits) {
    // 112 pixels less both margins leave 80: ten characters.
    Laid laid("aaaa bbbb cccc", Width(112));
    ASSERT_EQ(laid.layout.Items().size(), 2u);
    // Nine characters take 72 of the 80 pixels, and the third word would need 112. The space at
    // the break belongs to neither item.
    EXPECT_EQ(laid.Text(0), "aaaa bbbb");
    EXPECT_EQ(laid.Text(1), "cccc");
    EXPECT_EQ(laid.Item(0).y, 4);
    EXPECT_EQ(laid.Item(1).x, kIndent);
    EXPECT_EQ(laid.Item(1).y, 20);
}

TEST(Layout, KeepsAWordWiderThanTheLineWholeOnALineOfItsOwn) {
    Laid laid("xxxxxxxxxxxxxxxx yy", Width(112));
    ASSERT_EQ(laid.layout.Items().size(), 2u);
    EXPECT_EQ(laid.Text(0), "xxxxxxxxxxxxxxxx");
    EXPECT_EQ(laid.Item(0).y, 20);  // the first line stays empty above it
    EXPECT_EQ(laid.Text(1), "yy");
    EXPECT_EQ(laid.Item(1).y, 36);
}

TEST(Layout, AlignsLinesBetweenTheMargins) {
    // In the last row the float comes after text has begun the line, so it does not narrow that
    // line: "ab" is centred over the full 608 pixels, as without the image.
    const struct {
        const char* page;
        int x;
    } cases[] = {
        {"<center>ab</center>", 312},  // 16 + (608 - 16) / 2
        {"<p align=right>ab", 608},    // ends at 640 - 16
        {"<p align=center>ab", 312},
        {"<p>ab", kIndent},
        {"ab<h2 align=center>c</h2>", kIndent},  // the heading's alignment is its own
        {"<center>x</center>ab<h2 align=right>c</h2>", kIndent},
        // Beside floats, between the margins they leave: 116 + (508 - 16) / 2, 624 - 100 - 16.
        {"<img src=f width=100 height=50 align=left><center>ab</center>", 362},
        {"<img src=f width=100 height=50 align=left><p align=right>ab", 608},
        {"<img src=f width=100 height=50 align=right><p align=right>ab", 508},
        {"<center>ab<img src=f width=100 height=50 align=right></center>", 312},
    };
    for (const auto& c : cases) {
        Laid laid(c.page);
        EXPECT_EQ(laid.Find("ab").x, c.x) << c.page;
    }
}

TEST(Layout, SetsFontSizesFromFontAndBaseFont) {
    // SIZE=4 and SIZE=+1 both give 12, so a relative size counts from step 3 by default. After
    // BASEFONT SIZE=5 the same +1 gives 20. Each end tag returns to the size that was in force
    // around its element, hence 12, 8 and 10 for x, y and z.
    const struct {
        const char* page;
        const char* word;
        int size;
    } cases[] = {
        {"<font size=+1>w", "w", 12},
        {"<font size=-1>w", "w", 8},
        {"<font size=9>w", "w", 30},
        {"<font>w", "w", 10},
        {"<font size=2><font size=4>x</font> y</font> z", "x", 12},
        {"<font size=2><font size=4>x</font> y</font> z", "y", 8},
        {"<font size=2><font size=4>x</font> y</font> z", "z", 10},
        {"<basefont size=5><font size=+1>w", "w", 20},
        {"<basefont size=5>w</basefont> v", "v", 10},
        {"<h1>w</h1>", "w", 20},
        {"<h3>w</h3>", "w", 13},
        {"<h2>a</h2>w", "w", 10},
    };
    for (const auto& c : cases) {
        Laid laid(c.page);
        EXPECT_EQ(laid.Find(c.word).size, c.size) << c.page << " " << c.word;
    }
}

TEST(Layout, SetsStyleBitsFromTheOpenTags) {
    Laid laid("<b><i>a</b> b</i> <tt>c</tt> <u><strike>d</strike></u> <big>e");
    // The mask removes flags that are not about the font, such as kNewLine on the first item of a
    // line.
    EXPECT_EQ(laid.Find("a").flags & item_flag::kFontBits, item_flag::kBold | item_flag::kItalic);
    // The tags overlap instead of nesting: the end of B takes off bold alone and leaves the italic
    // opened inside it.
    EXPECT_EQ(laid.Find("b").flags & item_flag::kFontBits, item_flag::kItalic);
    EXPECT_EQ(laid.Find("c").flags & item_flag::kFontBits, item_flag::kFixed);
    EXPECT_EQ(laid.Find("d").flags & item_flag::kFontBits, item_flag::kUnderline | item_flag::kStrike);
    EXPECT_EQ(laid.Find("e").flags & item_flag::kFontBits, 0u);
}

TEST(Layout, GivesEachFontTagItsStyle) {
    const struct {
        const char* tag;
        std::uint32_t bits;
    } cases[] = {
        {"strong", item_flag::kBold},    {"h1", item_flag::kBold},    {"h6", item_flag::kBold},
        {"em", item_flag::kItalic},      {"var", item_flag::kItalic}, {"cite", item_flag::kItalic},
        {"address", item_flag::kItalic}, {"code", item_flag::kFixed}, {"samp", item_flag::kFixed},
        {"kbd", item_flag::kFixed},      {"pre", item_flag::kFixed},  {"xmp", item_flag::kFixed},
        {"listing", item_flag::kFixed},  {"blockquote", 0},           {"plaintext", 0},
    };
    for (const auto& c : cases) {
        const std::string page = std::string("<") + c.tag + ">w";
        Laid laid(page);
        EXPECT_EQ(laid.Find("w").flags & item_flag::kFontBits, c.bits) << c.tag;
        // The end tag takes the style off again.
        Laid closed(page + "</" + c.tag + ">v");
        // PLAINTEXT has no end tag. Everything after it is text, including the characters of the
        // closing tag, so "v" is no item of its own.
        if (std::string_view(c.tag) != "plaintext") {
            EXPECT_EQ(closed.Find("v").flags & item_flag::kFontBits, 0u) << c.tag;
        }
    }
}

TEST(Layout, TurnsEntitiesIntoCharacterItemsAndWhiteSpaceIntoFlags) {
    Laid laid("<TITLE>T</TITLE>a &lt;b&gt; &copy<P>c");
    EXPECT_EQ(laid.layout.Title(), "T");
    const auto& items = laid.layout.Items();
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(laid.Text(0), "a ");
    EXPECT_EQ(items[1].kind, ItemKind::Char);
    EXPECT_EQ(items[1].length, '<');
    EXPECT_EQ(laid.Text(2), "b");
    EXPECT_EQ(items[3].length, '>');
    // A character item has no page text that could include the space after it, so the space
    // becomes a flag. The item "a " keeps its space in its own text.
    EXPECT_TRUE(items[3].flags & item_flag::kSpaceFollows);
    // The entity has no semicolon; the tag right after it ends the name.
    EXPECT_EQ(items[4].length, 169);
    EXPECT_FALSE(items[4].flags & item_flag::kSpaceFollows);
    EXPECT_EQ(laid.Text(5), "c");
    EXPECT_TRUE(items[5].flags & item_flag::kNewLine);
    EXPECT_EQ(items[2].x, kIndent + 24);  // after "a " and "<"
}

TEST(Layout, KeepsTabStopsAndLineEndsInPreformattedText) {
    Laid laid("<pre>a\tb\r\n\r\nc  d</pre>");
    const auto& a = laid.Find("a");
    // The tab follows one character and moves on to column 8, which is 16 + 64 = 80 pixels.
    EXPECT_EQ(laid.Find("b").x, kIndent + 8 * FixedMetrics::kWidth);  // next stop of eight spaces
    // Each CR LF pair counts as one line end, so the two pairs move down 32 pixels, not 64. Both
    // spaces in "c  d" survive as well.
    EXPECT_EQ(laid.Find("c  d").y, a.y + 2 * FixedMetrics::kHeight);
    EXPECT_TRUE(a.flags & item_flag::kFixed);
}

TEST(Layout, ShowsPlainTextAsFixedPitchTextWithItsMarkup) {
    HtmlLayoutSettings settings;
    settings.plainText = true;
    Laid laid("<b>x</b>\nnext", settings);
    // With plainText set, tags are not interpreted: the markup itself is the item's text, and a
    // line feed ends the line.
    EXPECT_TRUE(laid.Find("<b>x</b>").flags & item_flag::kFixed);
    EXPECT_EQ(laid.Find("next").y, laid.Find("<b>x</b>").y + FixedMetrics::kHeight);
}

TEST(Layout, IndentsListsByOneStepPerLevel) {
    Laid laid("<ul><li>a<ul><li>b</ul></ul>c");
    const auto& items = laid.layout.Items();
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].kind, ItemKind::Bullet);
    EXPECT_EQ(items[0].x, kIndent);
    // Integer division: 16 / 5 gives a bullet size of 3.
    EXPECT_EQ(items[0].length, kIndent / 5);
    EXPECT_EQ(laid.Find("a").x, 2 * kIndent);
    EXPECT_EQ(items[2].kind, ItemKind::Bullet);
    // A bullet stands at the margin of the surrounding level and its text one step further in: 16
    // and 32 for the outer list, 32 and 48 for the inner one.
    EXPECT_EQ(items[2].x, 2 * kIndent);
    EXPECT_EQ(laid.Find("b").x, 3 * kIndent);
    EXPECT_EQ(laid.Find("c").x, kIndent);
}

TEST(Layout, IndentsMenusDirectoriesAndDefinitions) {
    // A DD is set in by 30 pixels, not by the list step of 16, while its DT stays at the margin.
    const struct {
        const char* page;
        const char* word;
        int x;
    } cases[] = {
        {"<menu><li>m</menu>", "m", 2 * kIndent}, {"<dir><li>d</dir>", "d", 2 * kIndent},
        {"<dl><dt>t<dd>d</dl>", "t", kIndent},    {"<dl><dt>t<dd>d</dl>", "d", kIndent + 30},
        {"<dl><dt>t<dd>d</dl>e", "e", kIndent},
    };
    for (const auto& c : cases) {
        Laid laid(c.page);
        EXPECT_EQ(laid.Find(c.word).x, c.x) << c.page << " " << c.word;
    }
    Laid menu("<menu><li>m</menu>");
    EXPECT_EQ(menu.Item(0).kind, ItemKind::Bullet);
}

TEST(Layout, NumbersOrderedListsFromStart) {
    // A START of 10001 is not accepted, and numbering falls back to 1.
    const struct {
        const char* page;
        int first;
    } cases[] = {
        {"<ol><li>a<li>b</ol>", 1},
        {"<ol start=5><li>a<li>b</ol>", 5},
        {"<ol start=10001><li>a<li>b</ol>", 1},
    };
    for (const auto& c : cases) {
        Laid laid(c.page);
        const auto& items = laid.layout.Items();
        ASSERT_EQ(items.size(), 4u) << c.page;
        EXPECT_EQ(items[0].kind, ItemKind::ListNumber);
        EXPECT_EQ(items[0].length, c.first) << c.page;
        EXPECT_EQ(items[2].length, c.first + 1) << c.page;
        // The right edge of the number is what is fixed, at 32 where the item text begins; x
        // follows from the width of the number.
        EXPECT_EQ(items[0].x + items[0].width, 2 * kIndent) << c.page;  // ends at the margin
    }
}

TEST(Layout, ParagraphClosesAnImplicitList) {
    // An LI outside a list opens one by itself, which sets "a" in to 32. No end tag ever comes for
    // it, so the P has to end it and bring "b" back to 16.
    Laid laid("<li>a<p>b");
    EXPECT_EQ(laid.Find("a").x, 2 * kIndent);
    EXPECT_EQ(laid.Find("b").x, kIndent);
}

TEST(Layout, IgnoresListsBeyondThirtyOneLevelsAndTheirEndTags) {
    std::string page;
    // Levels 32 to 40 are refused but still counted. The nine end tags that follow must use up
    // those nine and close no real level, which leaves "x" at 31 * 16 + 16 = 512. If they closed
    // real levels, it would stand at 22 * 16 + 16 = 368.
    for (int i = 0; i < 40; ++i) page += "<ul>";
    for (int i = 0; i < 9; ++i) page += "</ul>";
    page += "x";
    for (int i = 0; i < 31; ++i) page += "</ul>";
    page += "y";
    Laid laid(page);
    EXPECT_EQ(laid.Find("x").x, kIndent * 31 + kIndent);
    EXPECT_EQ(laid.Find("y").x, kIndent);
    EXPECT_TRUE(laid.layout.Complete());
}

TEST(Layout, DrawsRulesByWidthAndAlignment) {
    // Percentages are taken of the 608 pixels between the margins: 50% is 304, and centring adds
    // (608 - 304) / 2 = 152 to the left margin for 168. A thickness of 0 means the tag gave no
    // SIZE.
    const struct {
        const char* page;
        int x, width;
        bool shaded;
        int thickness;
    } cases[] = {
        {"<hr>", kIndent, 608, true, 0},
        {"<hr width=50% size=6>", 168, 304, true, 6},
        {"<hr width=100 align=left noshade size=3>", kIndent, 100, false, 3},
        {"<hr width=100 align=right>", 640 - kIndent - 100, 100, true, 0},
        // Centred and right-aligned lines leave a rule where its own ALIGN put it.
        {"<center><hr width=50%></center>", 168, 304, true, 0},
        {"<p align=right><hr width=100 align=left>", kIndent, 100, true, 0},
    };
    for (const auto& c : cases) {
        Laid laid(c.page);
        ASSERT_EQ(laid.layout.Items().size(), 1u) << c.page;
        const auto& rule = laid.Item(0);
        EXPECT_EQ(rule.kind, ItemKind::Rule);
        EXPECT_EQ(rule.x, c.x) << c.page;
        // Rule items reuse the common fields: length is the drawn width, index the thickness, and
        // kFixed says that the rule is shaded.
        EXPECT_EQ(rule.length, c.width) << c.page;
        EXPECT_EQ((rule.flags & item_flag::kFixed) != 0, c.shaded) << c.page;
        EXPECT_EQ(rule.index, c.thickness) << c.page;
    }
    // What follows a thick rule starts below it.
    Laid thick("<hr size=40>x");
    EXPECT_GE(thick.Find("x").y, thick.Item(0).y + 40);
}

TEST(Layout, StacksTableCellsAsParagraphs) {
    // The paragraph space before the row puts "a" at 4 + 16 = 20, and "b" follows at 20 + 16 + 16
    // = 52.
    Laid laid("<table><tr><td>a<td>b</table>");
    EXPECT_EQ(laid.Find("a").x, kIndent);
    EXPECT_EQ(laid.Find("b").x, kIndent);
    // Each cell starts a paragraph of its own, one line and one paragraph space further down.
    EXPECT_EQ(laid.Find("b").y, laid.Find("a").y + FixedMetrics::kHeight + kIndent);
    // The TD right after the TR's paragraph space adds no second one: breaks do not pile up.
    EXPECT_EQ(laid.Find("a").y, 4 + kIndent);
}

// A one-line paragraph is as much a paragraph as a longer one: the block after it is set off
// by a paragraph space either way.
TEST(Layout, SetsBlocksOffFromAParagraphOfOneLine) {
    const char* blocks[] = {"<h2>", "<ul><li>", "<pre>", "<blockquote>", "<dl>"};
    for (const char* block : blocks) {
        const std::string page = std::string("<p>one line") + block + "next";
        Laid shortOne(page);
        Laid longOne(page, Width(88));  // the same paragraph over two lines: "one" and "line"
        // Measured from the last line of each paragraph, "line" in the wrapped one, since 88
        // pixels leave room for seven characters and "one line" has eight.
        EXPECT_EQ(shortOne.Find("next").y - shortOne.Find("one line").y,
                  longOne.Find("next").y - longOne.Find("line").y)
            << block;
        // Equal gaps alone would also pass if the space were missing in both layouts, so the gap
        // itself is checked: one line and one paragraph space, 32 pixels.
        EXPECT_GE(shortOne.Find("next").y, shortOne.Find("one line").y + FixedMetrics::kHeight + kIndent)
            << block;
    }
}

TEST(Layout, LetsTextRunBesideALeftFloatUntilBrClearsIt) {
    Laid laid("<img src=a width=100 height=50 align=left>beside<br clear=left>below");
    const auto& image = laid.layout.Images().at(0);
    EXPECT_EQ(image.x, kIndent);
    EXPECT_EQ(image.y, 4);
    EXPECT_EQ(laid.Find("beside").x, kIndent + 100);
    EXPECT_EQ(laid.Find("below").x, kIndent);
    EXPECT_GE(laid.Find("below").y, 54);  // below the image's bottom
}

TEST(Layout, PlacesFloatsThatOpenALineSideBySide) {
    Laid laid(
        "<img src=a width=100 height=50 align=left><img src=b width=60 height=50 align=left>"
        "<img src=c width=80 height=40 align=right>between");
    const auto& images = laid.layout.Images();
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[0].x, kIndent);
    EXPECT_EQ(images[1].x, kIndent + 100);
    // Right floats are placed from the right margin inwards, here 640 - 16 - 80 = 544. The text
    // gets what lies between, from 16 + 100 + 60 = 176 on.
    EXPECT_EQ(images[2].x, 640 - kIndent - 80);
    for (const auto& image : images) EXPECT_EQ(image.y, 4);
    EXPECT_EQ(laid.Find("between").x, kIndent + 160);
    EXPECT_EQ(laid.Find("between").y, 4);
}

TEST(Layout, ClearsTheSidesThatBrNames) {
    // Both floats start at 4, so the left one ends at 54 and the right one at 84. Clearing the
    // right side passes the shorter left float too, which is why that row returns to the margin.
    const std::string floats =
        "<img src=a width=100 height=50 align=left><img src=b width=100 height=80 align=right>x";
    const struct {
        const char* br;
        int below;  // the lowest top the next line may have
        int x;
    } cases[] = {
        {"<br clear=left>", 54, kIndent},  // beside the right float still, not its left
        {"<br clear=right>", 84, kIndent}, {"<br clear=all>", 84, kIndent},
        {"<br clear>", 84, kIndent},       {"<br>", 20, kIndent + 100},  // the next line, beside both floats
    };
    for (const auto& c : cases) {
        Laid laid(floats + c.br + "next");
        EXPECT_GE(laid.Find("next").y, c.below) << c.br;
        // The upper bound catches a break that clears the float and then adds a further empty
        // line.
        EXPECT_LT(laid.Find("next").y, c.below + FixedMetrics::kHeight) << c.br;
        EXPECT_EQ(laid.Find("next").x, c.x) << c.br;
    }
}

TEST(Layout, ClearsPastAFloatWithoutRisingIntoItsOwnLine) {
    // The float ends at 4 + 20 = 24. Clearing has to go to the lower of that and the bottom of the
    // line already set; moving to 24 without looking at the line could put text on top of it.
    Laid laid("<img src=a width=100 height=20 align=left><font size=7>BIG</font><br clear=left>below");
    const auto& big = laid.Find("BIG");
    EXPECT_EQ(big.x, kIndent + 100);
    EXPECT_GE(laid.Find("below").y, big.y + big.height);  // the big type reaches below the float
    EXPECT_EQ(laid.Find("below").x, kIndent);
}

TEST(Layout, SitsInlineImagesOnTheBaseline) {
    Laid laid("a<img src=i width=40 height=30>b");
    const auto& image = laid.layout.Images().at(0);
    // The image is 30 high and the ascent only 12, so the line's baseline depends on both. The
    // test therefore compares with where "a" finally stands, not with a fixed number.
    const auto& a = laid.Find("a");
    EXPECT_EQ(image.x, kIndent + 8);
    EXPECT_EQ(image.y + image.height, a.y + a.ascent);  // bottom on the line's baseline
    EXPECT_EQ(laid.Find("b").x, kIndent + 8 + 40);
}

TEST(Layout, WaitsForAnImageSizeBeforeLayingOutWhatFollows) {
    FixedMetrics metrics;
    FakeHost host;
    HtmlLayout layout({}, metrics, host);
    const std::string page = "a<img src=i>b";
    layout.Feed(Bytes(page), true);
    // The page is complete, but neither the tag nor the host gives a size. The layout stops at the
    // image, with only "a" placed, because the position of "b" depends on it.
    EXPECT_TRUE(layout.WaitingForImage());
    EXPECT_FALSE(layout.Complete());
    ASSERT_EQ(layout.Items().size(), 1u);
    host.imageSizes[0] = {20, 10};
    // Feeding the same bytes again resumes at the image. The count of three below shows that "a"
    // is not laid out twice.
    layout.Feed(Bytes(page), true);
    EXPECT_TRUE(layout.Complete());
    ASSERT_EQ(layout.Items().size(), 3u);
    EXPECT_EQ(layout.Items()[1].kind, ItemKind::Image);
    EXPECT_EQ(layout.Items()[2].x, kIndent + 8 + 20);
}

TEST(Layout, SkipsFileImagesOnPagesFromTheNetwork) {
    // The scheme is spelled in three ways because its case must not matter. Background, image and
    // image button are all covered, as each names its file through a different tag.
    const std::string page =
        "<body background=file:///etc/passwd><img src=FILE:c:/x width=1 height=1>"
        "<form><input type=image src=File://server/share/b.gif width=2 height=2></form>";
    Laid network(page);
    EXPECT_TRUE(network.host.openedImages.empty());
    EXPECT_TRUE(network.host.backgrounds.empty());
    // Refused images leave no entry at all, so they take no index and the layout does not wait for
    // them.
    EXPECT_TRUE(network.layout.Images().empty());
    HtmlLayoutSettings local;
    local.pageIsFileUrl = true;
    Laid file(page, local);
    EXPECT_EQ(file.host.openedImages, (std::vector<std::string>{"FILE:c:/x", "File://server/share/b.gif"}));
    EXPECT_EQ(file.host.backgrounds, std::vector<std::string>{"file:///etc/passwd"});
}

TEST(Layout, ShowsNothingForImagesWhenInlineImagesAreOff) {
    HtmlLayoutSettings settings;
    settings.inlineImages = false;
    Laid laid("a<img src=i>b", settings);
    EXPECT_TRUE(laid.host.openedImages.empty());
    // The image is still recorded, but it gets no display item and the host is not asked for it.
    // That is why this page completes, although the same markup waits for a size when images are
    // on.
    EXPECT_EQ(laid.layout.Images().size(), 1u);
    EXPECT_EQ(laid.layout.Items().size(), 2u);
    EXPECT_TRUE(laid.layout.Complete());
}

TEST(Layout, GivesEveryPieceOfALinkItsOwnAnchor) {
    Laid laid("<a href=u>aaaa bbbb cccc</a> d", Width(112));
    const auto& anchors = laid.layout.Anchors();
    ASSERT_EQ(anchors.size(), 2u);
    EXPECT_EQ(anchors[0].href, "u");
    EXPECT_TRUE(anchors[0].flags & anchor_flag::kFirstPiece);
    EXPECT_FALSE(anchors[1].flags & anchor_flag::kFirstPiece);
    // For link text, index is the position of its anchor. The line break splits the link in two,
    // and each item points to the anchor with its own width: nine characters make 72, four make
    // 32.
    EXPECT_EQ(laid.Item(0).index, 0);
    EXPECT_EQ(laid.Item(1).index, 1);
    EXPECT_EQ(anchors[0].width, 72);
    EXPECT_EQ(anchors[1].width, 32);
    EXPECT_FALSE(laid.Find("d").flags & item_flag::kLink);
}

TEST(Layout, LaysLinksPastTheAnchorTableOutAsText) {
    std::string page;
    // The inclusive bound makes one link more than the table holds. Its text must still appear,
    // only without the link flag.
    for (int i = 0; i <= kMaxAnchors; ++i) page += "<a href=u>x</a>";
    Laid laid(page);
    EXPECT_EQ(laid.layout.Anchors().size(), static_cast<std::size_t>(kMaxAnchors));
    EXPECT_TRUE(laid.layout.Items()[kMaxAnchors - 1].flags & item_flag::kLink);
    EXPECT_FALSE(laid.layout.Items().back().flags & item_flag::kLink);
}

TEST(Layout, PlacesControlsInTheLine) {
    Laid laid("<form><input>x</form>");
    ASSERT_EQ(laid.layout.Items().size(), 2u);
    const auto& control = laid.Item(0);
    EXPECT_EQ(control.kind, ItemKind::Control);
    EXPECT_EQ(control.x, kIndent);
    EXPECT_EQ(laid.Find("x").x, kIndent + 104);
    // The line's baseline drops so the control fits; the control sits 2 below it.
    EXPECT_EQ(control.y + control.height, laid.Find("x").y + FixedMetrics::kAscent + 2);
}

TEST(Layout, IgnoresControlsOutsideFormsAndPastTheTables) {
    // One INPUT comes before the form and one after its end tag; neither belongs to a form, so the
    // host is not asked to open a window.
    Laid outside("<input><form></form><input>");
    EXPECT_EQ(outside.host.controlsOpened, 0);

    std::string many = "<form>";
    for (int i = 0; i < 5000; ++i) many += "<input>";
    Laid controls(many);
    EXPECT_EQ(controls.host.controlsOpened, kMaxControls);

    std::string forms;
    // One form too many. Its INPUT counts as outside any form and is not opened, and must not be
    // tied to the last form that fitted.
    for (int i = 0; i <= kMaxForms; ++i) forms += "<form><input></form>";
    Laid laid(forms);
    EXPECT_EQ(laid.host.controlsOpened, kMaxForms);
    EXPECT_EQ(laid.layout.Forms().size(), static_cast<std::size_t>(kMaxForms));
    // The last control opened belongs to the last form in the table, so indexes have stayed in
    // step with Forms().
    EXPECT_EQ(laid.host.controlForms.back(), kMaxForms - 1);
}

TEST(Layout, IgnoresImagesPastTheInlineObjectTable) {
    std::string page;
    for (int i = 0; i < 5000; ++i) page += "<img src=i width=2 height=2>";
    Laid laid(page + "end");
    EXPECT_EQ(laid.layout.Images().size(), static_cast<std::size_t>(kMaxInlineObjects));
    // Images past the limit are dropped before the host hears of them, so there are no requests
    // without an entry in Images().
    EXPECT_EQ(laid.host.openedImages.size(), static_cast<std::size_t>(kMaxInlineObjects));
    EXPECT_TRUE(laid.layout.Complete());
}

TEST(Layout, ReadsBodyColours) {
    // The number sign and the quotes are optional, and digits may be in either case. The letter O
    // is read as a zero, so 1O2O3O gives 102030.
    Laid laid("<body bgcolor=#ffcc00 text=\"00FF00\" link=abcdef vlink=ffffffff alink=1O2O3O>");
    const auto& colors = laid.layout.Colors();
    EXPECT_EQ(colors.background, 0xFFCC00u);
    EXPECT_EQ(colors.text, 0x00FF00u);
    EXPECT_EQ(colors.link, 0xABCDEFu);
    EXPECT_FALSE(colors.visitedSet);  // all one bits is ignored
    EXPECT_EQ(colors.active, 0x102030u);
    Laid upper("<body bgcolor=#FFCC00>");
    EXPECT_EQ(upper.layout.Colors().background, colors.background);
}

TEST(Layout, CompletesPagesThatEndInsideAConstruct) {
    // Each page breaks off inside something: a tag, the title, a comment, an option and a quoted
    // attribute. Since the input is marked complete, the layout must finish and not wait for an
    // end that never comes.
    for (const char* page : {"a<b", "<title>x", "a<!-- open", "<form><select><option>x", "<a href=\"x"}) {
        Laid laid(page);
        EXPECT_TRUE(laid.layout.Complete()) << page;
    }
}

// The same page gives the same display list whether it arrives whole, byte by byte, or in
// blocks of other sizes.
TEST(Layout, GivesTheSameDisplayListWhateverTheBlocks) {
    // Holds what is awkward to cut in two: CR LF pairs, entities with and without a semicolon, a
    // comment with a greater-than sign in it, and links and text that wrap at 300 pixels.
    const std::string page =
        "<title>T</title><body text=#102030><h1 align=center>Head &amp; more</h1>"
        "<p>Some <b>bold</b> and <i>italic</i> text that runs long enough to wrap a few times "
        "&copy; &#169 &ltx <a href=\"a.html\">a link that wraps across lines</a>.\r\n"
        "<ul><li>one<li>two<ol start=3><li>three</ol></ul><hr width=40%>"
        "<pre>pre\tformatted\r\n\r\n  text</pre><xmp><b>shown</b></xmp>"
        "<dl><dt>term<dd>definition</dl><table><tr><td>cell<td>cell</table>"
        "<form action=/s><input name=q><select><option>a<option>b</select></form>"
        "<!-- a comment > with gt --><img src=x width=30 height=20 align=right>after image";
    Laid whole(page, Width(300));
    ASSERT_TRUE(whole.layout.Complete());
    // Blocks of one byte cut inside every tag, entity and line end; the other sizes shift where
    // the cuts fall.
    for (const std::size_t block : {1u, 2u, 3u, 7u, 64u}) {
        FixedMetrics metrics;
        FakeHost host;
        HtmlLayout layout(Width(300), metrics, host);
        // Running up to size + block guarantees one last pass that reaches the end. Ten bytes in
        // blocks of three give n = 3, 6, 9, 12, cut to sizes 3, 6, 9 and 10, and only the last is
        // marked complete.
        for (std::size_t n = block; n < page.size() + block; n += block) {
            const std::size_t size = std::min(n, page.size());
            layout.Feed(Bytes(page).first(size), size == page.size());
        }
        ASSERT_TRUE(layout.Complete()) << block;
        EXPECT_EQ(layout.Items(), whole.layout.Items()) << block;
        EXPECT_EQ(layout.Anchors(), whole.layout.Anchors()) << block;
        EXPECT_EQ(layout.Images(), whole.layout.Images()) << block;
        EXPECT_EQ(layout.Title(), "T");
        EXPECT_EQ(layout.DocumentHeight(), whole.layout.DocumentHeight()) << block;
    }
}

TEST(Layout, LaysOutAgainFromTheStartAfterAReset) {
    FixedMetrics metrics;
    FakeHost host;
    HtmlLayout layout(Width(640), metrics, host);
    const std::string page = "aaaa bbbb cccc";
    layout.Feed(Bytes(page), true);
    ASSERT_EQ(layout.Items().size(), 1u);
    // Reset takes the new settings and drops the old items, so the page has to be fed again from
    // its start. At 640 the 112-pixel text fits on one line; at 112 only 80 pixels are left and it
    // needs two.
    layout.Reset(Width(112));
    layout.Feed(Bytes(page), true);
    EXPECT_EQ(layout.Items().size(), 2u);
    EXPECT_TRUE(layout.Complete());
}

// Screen fonts round each measured piece on its own: 7.3 pixels a character, rounded up.
class RoundingMetrics final : public TextMetrics {
public:
    HtmlFontMetrics Metrics(const HtmlFont&) override { return {16, 8, 12}; }
    int Width(const HtmlFont&, std::string_view text) override {
        // Rounds 7.3 pixels a character up in whole numbers. One character gives (73 + 9) / 10 = 8
        // and ten give 739 / 10 = 73, so ten characters measured singly would come to 80. Adding
        // up pieces therefore shows as a wrong width.
        return static_cast<int>((text.size() * 73 + 9) / 10);
    }
};

TEST(Layout, MeasuresEachTextItemWholeAsItIsDrawn) {
    RoundingMetrics metrics;
    FakeHost host;
    const struct {
        int clientWidth;
        const char* page;
    } cases[] = {
        {640, "a b c d e f g h i j k<B>x</B>"},  // one long run, then an item after it
        {120, "a b c d e f g h i j k<B>x</B>"},  // wrapped runs
    };
    for (const auto& c : cases) {
        const std::string page = c.page;
        HtmlLayout layout(Width(c.clientWidth), metrics, host);
        layout.Feed(Bytes(page), true);
        const auto& items = layout.Items();
        ASSERT_GE(items.size(), 2u);
        // Stops before the last item, since each one is compared with its successor.
        for (std::size_t i = 0; i + 1 < items.size(); ++i) {
            const auto& item = items[i];
            const std::string_view text(page.data() + item.offset, static_cast<std::size_t>(item.length));
            // The 21 characters of the long run measure 154 as a whole, against 168 if added up
            // one by one.
            EXPECT_EQ(item.width, metrics.Width({}, text)) << c.clientWidth << ": " << text;
            // Within a line the next item starts where this one, drawn whole, ends.
            if (!(items[i + 1].flags & item_flag::kNewLine) && !(item.flags & item_flag::kSpaceFollows)) {
                EXPECT_EQ(items[i + 1].x, item.x + item.width) << c.clientWidth << ": " << text;
            }
        }
    }
}

}  // namespace
}  // namespace web::render::test
