// Form encoding, the submission URL and the form memory, without windows.
#include <gtest/gtest.h>

#include "form_data.h"

namespace web::render {
namespace {

// Checks form submission from the bytes up: escaping one string, joining name and value pairs,
// building the URL, then remembering what the user entered. The encoding and URL tests run tables
// of literal inputs and results, so a changed rule shows up as one failed row. The memory tests
// each start with an empty FormMemory, Save under a page URL, slot and key, and expect Lookup to
// answer just when all of these match.
TEST(FormEncoding, KeepsPlainBytesAndEscapesTheRest) {
    const struct {
        // A string_view with an explicit length can carry a zero byte; a plain C string would end
        // at it and test the empty string instead.
        std::string_view text;
        const char* encoded;
    } cases[] = {
        {"a b&c", "a+b%26c"},
        {"AZaz09-_.!*'(),$", "AZaz09-_.!*'(),$"},
        // The 22 reserved characters.
        {"+<>\"#%{}|\\^~[]`;/?:@=&", "%2B%3C%3E%22%23%25%7B%7D%7C%5C%5E%7E%5B%5D%60%3B%2F%3F%3A%40%3D%26"},
        {std::string_view("\x01\t\r\n\x1F", 5), "%01%09%0D%0A%1F"},
        {"\xE9\x7E\x80\xFF", "%E9%7E%80%FF"},
        {std::string_view("\0", 1), "%00"},
        {"\x7F", "\x7F"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(UrlEncode(c.text), c.encoded) << c.text;
}

TEST(FormEncoding, JoinsPairsInOrderWithAmpersands) {
    EXPECT_EQ(EncodeFormData({}), "");
    EXPECT_EQ(EncodeFormData({{"q", "a b&c"}}), "q=a+b%26c");
    EXPECT_EQ(EncodeFormData({{"h", "\xE9\x7E"}, {"c", "ON"}, {"m", "1"}, {"m", "2"}, {"b", "Go"}}),
              "h=%E9%7E&c=ON&m=1&m=2&b=Go");
    // An equals sign inside a name is escaped, so the first bare one ends the name. An empty value
    // still keeps its equals sign.
    EXPECT_EQ(EncodeFormData({{"a=b", ""}, {"img.x", "3"}}), "a%3Db=&img.x=3");
}

TEST(FormSubmission, UrlDropsTheFragmentAndAppendsTheQueryForGet) {
    const struct {
        const char* action;
        const char* page;
        bool get;
        // Ignored when get is false: "/post#f" with "q=a" yields just "/post". With get true the
        // question mark is added even for empty data.
        const char* data;
        const char* url;
    } cases[] = {
        {"/s", "http://h/p.html", true, "q=a", "/s?q=a"},
        {"", "http://h/p.html?x=1", true, "q=a", "http://h/p.html?x=1?q=a"},
        {"/s#top", "http://h/p.html", true, "q=a", "/s?q=a"},
        {"", "http://h/p.html#part", true, "", "http://h/p.html?"},
        {"/post#f", "http://h/p.html", false, "q=a", "/post"},
        {"", "http://h/p.html#part", false, "q=a", "http://h/p.html"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SubmissionUrl(c.action, c.page, c.get, c.data), c.url) << c.action << " " << c.page;
}

TEST(FormMemory, GivesValuesBackOnlyToTheSamePageAndControl) {
    FormMemory memory;
    const FormMemory::Key text{FormKind::Text, "q", false};
    memory.Save("http://h/a", 0, text, {"typed", false, {}});
    memory.Save("http://h/a", 1, {FormKind::Select, "m", false}, {"", false, {1, 2}});

    // Lookup returns null on a miss, so this has to stop the test before the lines below
    // dereference the result.
    ASSERT_NE(memory.Lookup("http://h/a", 0, text), nullptr);
    EXPECT_EQ(memory.Lookup("http://h/a", 0, text)->text, "typed");
    EXPECT_EQ(memory.Lookup("http://h/a", 1, {FormKind::Select, "m", false})->indices,
              (std::vector<int>{1, 2}));

    const struct {
        const char* url;
        int slot;
        FormMemory::Key key;
    } misses[] = {
        {"http://h/A", 0, text},                          // another page (case counts)
        {"http://h/a", 2, text},                          // no such slot
        {"http://h/a", 0, {FormKind::Text, "p", false}},  // another NAME
        {"http://h/a", 0, {FormKind::Text, "q", true}},   // a password field in the plain one's place
        {"http://h/a", 1, {FormKind::Text, "m", false}},  // an index list is no text
        {"http://h/a", 0, {FormKind::CheckBox, "q", false}},
    };
    for (const auto& m : misses) EXPECT_EQ(memory.Lookup(m.url, m.slot, m.key), nullptr) << m.url << m.slot;
}

TEST(FormMemory, AnotherPageStartsOverAndClearEmpties) {
    FormMemory memory;
    const FormMemory::Key box{FormKind::CheckBox, "c", false};
    memory.Save("http://h/a", 0, box, {"ON", true, {}});
    // Same page, slot and key as the line before: the second Save replaces the first.
    memory.Save("http://h/a", 0, box, {"", false, {}});  // the user cleared it again
    ASSERT_NE(memory.Lookup("http://h/a", 0, box), nullptr);
    EXPECT_FALSE(memory.Lookup("http://h/a", 0, box)->checked);

    // Saving for a second URL drops what was held for the first, as the memory holds one page at a
    // time.
    memory.Save("http://h/b", 3, box, {"ON", true, {}});
    EXPECT_EQ(memory.Lookup("http://h/a", 0, box), nullptr);
    EXPECT_TRUE(memory.Lookup("http://h/b", 3, box)->checked);

    memory.Clear();
    EXPECT_TRUE(memory.Empty());
    EXPECT_FALSE(memory.Url().has_value());
    EXPECT_EQ(memory.Lookup("http://h/b", 3, box), nullptr);
}

TEST(FormMemory, KeepsAtMostTheTableAndTheIndexLimit) {
    FormMemory memory;
    const FormMemory::Key key{FormKind::Select, "s", false};
    // Ten more than the limit: Save must cut the list down, not refuse the entry.
    std::vector<int> many(kMaxRememberedIndices + 10);
    for (std::size_t i = 0; i < many.size(); ++i) many[i] = static_cast<int>(i);
    memory.Save("u", 0, key, {"", false, many});
    EXPECT_EQ(memory.Lookup("u", 0, key)->indices.size(), kMaxRememberedIndices);
    // The bound is inclusive on purpose. Slot 0 is already saved, so the last pass is one entry
    // too many and must be refused, leaving the earlier ones in place.
    for (int slot = 1; slot <= kMaxRememberedEntries; ++slot)
        memory.Save("u", slot, key, {"", false, {slot}});
    EXPECT_NE(memory.Lookup("u", kMaxRememberedEntries - 1, key), nullptr);
    EXPECT_EQ(memory.Lookup("u", kMaxRememberedEntries, key), nullptr);
}

}  // namespace
}  // namespace web::render
