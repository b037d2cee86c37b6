// Selection, copy and find over display lists laid out with the fixed-width test font (8 pixels
// a character, lines 16 high): texts and positions follow from the layout rules.
#include <gtest/gtest.h>

#include <string>

#include "html_layout.h"
#include "html_selection.h"
#include "render_test_kit.h"

namespace web::render::test {
namespace {

struct Page {
    FixedMetrics metrics;
    HtmlLayoutHost host;
    std::string bytes;
    HtmlLayout layout;

    explicit Page(std::string text, int clientWidth = 640, bool plainText = false)
        : bytes(std::move(text)), layout(Settings(clientWidth, plainText), metrics, host) {
        layout.Feed(Bytes(bytes), true);
    }
    static HtmlLayoutSettings Settings(int width, bool plainText) {
        HtmlLayoutSettings settings;
        settings.clientWidth = width;
        settings.plainText = plainText;
        return settings;
    }
    const std::vector<HtmlDisplayItem>& Items() const { return layout.Items(); }
    std::string All() const {
        // As Select All does it: from the top left to below the page's end.
        HtmlSelection selection;
        auto& fonts = const_cast<FixedMetrics&>(metrics);
        const auto start = HitTestPoint(Items(), bytes, fonts, 0, 0, true, 60);
        const auto end = HitTestPoint(Items(), bytes, fonts, 0, layout.DocumentHeight() + 32, true, 60);
        if (!start || !end) return "<none>";
        selection.Set(*start, *end);
        return selection.Text(Items(), bytes);
    }
    // The matched text, item boundaries read as the selection reads them.
    std::string Found(const FindQuery& query, std::optional<TextPosition> previous = std::nullopt) const {
        const auto match = FindInItems(Items(), bytes, query, previous);
        if (!match) return "<none>";
        HtmlSelection selection;
        selection.Set(match->start, match->end);
        return selection.Text(Items(), bytes);
    }
};

TEST(RenderSelection, WholePageCopiesWithSpacesAndLineBreaks) {
    const struct {
        const char* html;
        const char* text;
    } cases[] = {
        {"<TITLE>T</TITLE>a &lt;b&gt; &copy<P>c", "a <b> \xA9\r\nc"},
        {"one  two\n three", "one two three"},
        {"<B>bold</B> plain", "bold plain"},
        {"line<BR>next", "line\r\nnext"},
        {"<UL><LI>first<LI>second</UL>", "first\r\nsecond"},
        {"<PRE>a\n\nb</PRE>", "a\r\n\r\nb"},
    };
    for (const auto& c : cases) EXPECT_EQ(Page(c.html).All(), c.text) << c.html;
}

TEST(RenderSelection, WholePlainTextPageCopiesLineByLine) {
    const struct {
        const char* text;
        const char* copied;
    } cases[] = {
        {"<b>x</b>\nnext", "<b>x</b>\r\nnext"},
        {"one line", "one line"},
        {"\nafter a blank line", "after a blank line"},
        {"\tindented\r\nnext", "indented\r\nnext"},
        // Blank lines hold no items, yet each one is copied.
        {"a\n\nb", "a\r\n\r\nb"},
        {"a\r\n\r\n\r\nb\nc", "a\r\n\r\n\r\nb\r\nc"},
        {"a\r\rb", "a\r\n\r\nb"},
        {"a\n  \nb", "a\r\n  \r\nb"},
    };
    for (const auto& c : cases) EXPECT_EQ(Page(c.text, 640, true).All(), c.copied) << c.text;
}

TEST(RenderSelection, PartialRangesFollowTheirDirection) {
    Page page("alpha beta gamma");  // one run: items split only at tags and wraps
    ASSERT_EQ(page.Items().size(), 1u);
    HtmlSelection selection;
    selection.Set({0, 2}, {0, 7});
    EXPECT_EQ(selection.Text(page.Items(), page.bytes), "pha be");
    selection.Set({0, 7}, {0, 2});  // backwards gives the same characters
    EXPECT_EQ(selection.Text(page.Items(), page.bytes), "pha be");

    Page two("<B>left</B> <I>right</I>");
    selection.Set({0, 2}, {1, 2});
    EXPECT_EQ(selection.Text(two.Items(), two.bytes), "ft rig");
    selection.Set({1, 2}, {0, 2});
    EXPECT_EQ(selection.Text(two.Items(), two.bytes), "ft rig");
    selection.Set({0, 0}, {0, 0});  // all four zero counts as no selection
    EXPECT_FALSE(selection.Present());
}

TEST(RenderSelection, HitTestsNameItemAndCharacter) {
    Page page("<B>left</B> <I>right</I>");
    // "left" at x 16..48 on the first line (top 4), a space, then "right" from 56.
    const struct {
        int x, y;
        bool extend;
        std::optional<TextPosition> hit;
    } cases[] = {
        {17, 8, false, TextPosition{0, 0}}, {41, 8, false, TextPosition{0, 3}},
        {60, 8, false, TextPosition{1, 0}}, {2, 8, false, TextPosition{0, 0}},
        {500, 8, false, std::nullopt},      {500, 8, true, TextPosition{1, 5}},
        {20, 400, false, std::nullopt},     {20, 400, true, TextPosition{1, 5}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HitTestPoint(page.Items(), page.bytes, page.metrics, c.x, c.y, c.extend, 60), c.hit)
            << c.x << "," << c.y << (c.extend ? " extending" : "");
    }
}

// Painting, hit tests and link lookups walk only the items that ItemsInBand names: near the
// top of a long page as near its end, that is a few lines' worth, and it holds the line there.
TEST(RenderSelection, TheItemsLookedAtFollowTheBandNotThePageLength) {
    std::string html;
    for (int n = 0; n < 3000; ++n) html += "line " + std::to_string(n) + " <B>bold</B><BR>";
    Page page(html);
    const auto& items = page.Items();
    ASSERT_EQ(items.size(), 6000u);
    const int lines[] = {0, 1500, 2999};
    for (const int line : lines) {
        const auto& head = items[static_cast<std::size_t>(2 * line)];  // "line n " then "bold"
        const int y = head.y + 2;
        const auto band = ItemsInBand(items, y - 60, y + 60);
        EXPECT_LE(band.last - band.first, 40u) << "line " << line;
        EXPECT_LE(band.first, static_cast<std::size_t>(2 * line)) << "line " << line;
        EXPECT_GT(band.last, static_cast<std::size_t>(2 * line + 1)) << "line " << line;
        const auto hit = HitTestPoint(items, page.bytes, page.metrics, head.x + 1, y, false, 60);
        EXPECT_EQ(hit, (TextPosition{2 * line, 0})) << "line " << line;
    }
    // Below the last line only the last lines are looked at, and nothing is hit.
    const int below = items.back().y + 500;
    const auto end = ItemsInBand(items, below - 60, below + 60);
    EXPECT_LE(end.last - end.first, 40u);
    EXPECT_EQ(end.last, items.size());
    EXPECT_FALSE(HitTestPoint(items, page.bytes, page.metrics, 20, below, false, 60));
}

TEST(RenderFind, MatchesEveryStartAndAcrossItemsAndWraps) {
    Page page("x aaab <B>two</B> <I>words</I> end, here");
    const struct {
        FindQuery query;
        const char* found;
    } cases[] = {
        {{"aab"}, "aab"},                        // a restart one character later still finds it
        {{"TWO WORDS"}, "two words"},            // separate items, one collapsed space
        {{"TWO WORDS", true, true}, "<none>"},   // match case
        {{"end", true, false, true}, "<none>"},  // whole word: a comma follows
        {{"two", true, false, true}, "two"},     // the space-follows flag counts as white space
        {{"here", false}, "here"},
        {{"missing"}, "<none>"},
    };
    for (const auto& c : cases) EXPECT_EQ(page.Found(c.query), c.found) << c.query.text;

    // 10 characters fit a line of 96 - 2 x 16 pixels: the wrap between the words is a space.
    Page wrapped("abcdefgh ijklmnop", 96);
    ASSERT_GE(wrapped.Items().size(), 2u);
    EXPECT_EQ(wrapped.Found({"gh ij"}), "gh\r\nij");
}

TEST(RenderFind, ContinuesAfterThePreviousMatchBothWays) {
    Page page("cat dog cat dog cat");
    FindQuery query{"cat"};
    const auto first = FindInItems(page.Items(), page.bytes, query, std::nullopt);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->start, (TextPosition{0, 0}));
    const auto second = FindInItems(page.Items(), page.bytes, query, first->start);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->start, (TextPosition{0, 8}));
    query.forward = false;
    const auto last = FindInItems(page.Items(), page.bytes, query, std::nullopt);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->start, (TextPosition{0, 16}));
    const auto before = FindInItems(page.Items(), page.bytes, query, last->start);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->start, (TextPosition{0, 8}));
    EXPECT_FALSE(FindInItems(page.Items(), page.bytes, query, first->start));
}

TEST(RenderSelection, WordAroundAPointStopsAtDelimitersAndEntities) {
    const struct {
        const char* html;
        TextPosition at;
        const char* word;
    } cases[] = {
        {"see (word) now", {0, 6}, "word"},
        {"go <A>&lt;http://x.y/z&gt;</A> now", {2, 3}, "<none>"},  // touches an entity
        {"see [http://x.y] now", {0, 9}, "http://x.y"},
        {"<B>half</B>joined", {0, 1}, "halfjoined"},
    };
    for (const auto& c : cases) {
        Page page(c.html);
        const auto range = WordAround(page.Items(), page.bytes, c.at);
        std::string got = "<none>";
        if (range) {
            HtmlSelection selection;
            selection.Set(range->start, range->end);
            got = selection.Text(page.Items(), page.bytes);
        }
        EXPECT_EQ(got, c.word) << c.html;
    }
}

}  // namespace
}  // namespace web::render::test
