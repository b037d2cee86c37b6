// Handler lookup as the registry feeds it: the browser's own definitions, the pattern language's
// groups and greedy runs, the ordering of several handlers, and the command line that starts one.
#include <gtest/gtest.h>

#include "scheme_builder.h"
#include "scheme_lookup.h"
#include "scheme_pattern.h"

namespace {

// The browser's definitions, given as its application object gives them.
CSchemeBuilder BrowserDefinitions() {
    CSchemeBuilder builder;
    builder.AddWildcard('*', 1, -1, {"a-z", "0-9", "-"});
    builder.AddWildcard('$', 0, -1, {"0-9"});
    builder.AddWildcard('#', 0, -1, {"a-z", "0-9", "$_-.+", "!*'(),", "%", ";:@&=", "~[]{}|\\^`"});
    builder.AddCommand("View Web Page");
    builder.AddFilter(0, "[<][URL:]http://*.*{.*}[:$][/#{/#}[?#]][>]", "*.*{.*}");
    builder.AddFilter(0, "[<][URL:]https://*.*{.*}[:$][/#{/#}[?#]][>]", "*.*{.*}");
    builder.AddFilter(1, "web.*{.*}[:$][/#{/#}[?#]][>]", "web.*{.*}");
    builder.AddFilter(1, "www.*{.*}[:$][/#{/#}[?#]][>]", "www.*{.*}");
    builder.AddFilter(2, "*.*{.*}[:$][/#{/#}[?#]][>]", "*.*{.*}");
    return builder;
}

// What the registry holds for a builder's one handler, as the lookup reads it back.
SchemeHandlerRecord RecordOf(const CSchemeBuilder& builder, const std::string& program) {
    SchemeHandlerRecord record{program, builder.Commands().at(0), {}, {}};
    for (const auto& wildcard : builder.Wildcards())
        record.wildcards.emplace_back(wildcard.substr(0, 1), wildcard.substr(2));
    for (const auto& filter : builder.Filters())
        record.filters.push_back(filter.substr(filter.find(',') + 1));
    return record;
}

TEST(SchemeBuilder, StoresWildcardsAndFiltersInTheRegistryForm) {
    const CSchemeBuilder builder = BrowserDefinitions();
    EXPECT_EQ(builder.Wildcards().at(0), "*,1,-1,az09--");
    EXPECT_EQ(builder.Wildcards().at(1), "$,0,-1,09");
    EXPECT_EQ(builder.Wildcards().at(2), "#,0,-1,az09$$__--..++!!**''(()),,%%;;::@@&&==~~[[]]{{}}||\\\\^^``");
    // "[<][URL:]http://" is 16 characters long.
    EXPECT_EQ(builder.Filters().at(0), "0,P16,7:0,[<][URL:]http://*.*{.*}[:$][/#{/#}[?#]][>]");
    EXPECT_EQ(builder.Filters().at(2), "0,P0,9:1,web.*{.*}[:$][/#{/#}[?#]][>]");
    CSchemeBuilder plain;
    plain.AddCommand("a");
    plain.AddCommand("b");
    plain.AddFilter(3, "x*", "not in the pattern");
    EXPECT_EQ(plain.Filters().at(0), "1,3,x*");
}

TEST(SchemeLookup, TheBrowsersFiltersRankTextsAndTakeTheHostName) {
    const SchemeHandlerRecord browser = RecordOf(BrowserDefinitions(), "{browser}");
    struct Case {
        const char* text;
        int priority;  // -1: no match
        const char* extracted;
    };
    const Case cases[] = {
        {"<URL:http://www.Example.co.uk/path/x?q=1>", 0, "www.Example.co.uk"},
        {"HTTPS://secure.example.com:8443/", 0, "secure.example.com"},
        // The www filter comes before the general one, and the first that matches decides.
        {"www.example.com", 1, "www.example.com"},
        {"web.example.org:8080/a/b", 1, "web.example.org"},
        {"example.com/index.html", 2, "example.com"},
        {"http://www.example.com\r\nsecond line", 0, "www.example.com"},
        {"http://localhost/", -1, ""},
        {"plain words", -1, ""},
        {"", -1, ""},
    };
    for (const auto& c : cases) {
        const SchemeLookup lookup = ChooseSchemeHandlers({browser}, c.text);
        if (c.priority < 0) {
            EXPECT_TRUE(lookup.programs.empty()) << c.text;
            EXPECT_FALSE(lookup.unique) << c.text;
            continue;
        }
        ASSERT_EQ(lookup.priorities.size(), 1u) << c.text;
        EXPECT_EQ(lookup.priorities[0], c.priority) << c.text;
        EXPECT_EQ(lookup.extracted, c.extracted) << c.text;
        EXPECT_EQ(lookup.programs[0], "{browser}");
        EXPECT_EQ(lookup.commands[0], "View Web Page");
        EXPECT_TRUE(lookup.unique) << c.text;
    }
}

TEST(SchemePattern, GroupsAndRunsFollowTheLanguage) {
    const std::vector<SchemeWildcard> wildcards = {
        {'#', "0,-1,AZ09..//"},
        {'*', "1,-1,AZ"},
        {'?', "1,2,AZ"},
        {'~', "0,-1,"},
    };
    struct Case {
        const char* pattern;
        const char* text;
        bool matched;
    };
    const Case cases[] = {
        {"#.", "A.", false},                             // the run took the dot and never gives it back
        {"*", "", false},                                // shorter than its minimum
        {"?1", "AB1", true},     {"?1", "ABC1", false},  // the run stops at its maximum
        {"~X", "X", true},                               // an empty range list takes nothing
        {"A\\*", "A*", true},                            // an escaped wildcard is a character
        {"A\\", "A", false},     {"[X]Y", "Y", true},
        {"[X]Y", "XY", true},    {"[XZ]Y", "XY", false},  // a failed group consumes nothing
        {"{AB}", "ABAB", true},  {"{AB}", "ABA", false},
        {"{[A]}B", "AAB", true}, {"{[A]}", "", true},  // a body that matches nothing ends the repetition
        {"{#}", "AB.C", true},   {"[A{B}]C", "ABBC", true},
        {"[AB", "AB", false},  // an unclosed group fails the filter
        {"{A", "", false},       {"X]", "X]", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchSchemePattern(c.pattern, c.text, wildcards).matched, c.matched)
            << c.pattern << " / " << c.text;
}

TEST(SchemePattern, TheMarkedPartIsTheTextItConsumed) {
    const std::vector<SchemeWildcard> wildcards = {{'*', "1,-1,AB"}};
    // Marked "*" inside an optional group that failed: nothing was taken.
    const auto failed = MatchSchemePattern("[X*Y]Z", "Z", wildcards, SchemeMarkedPart{2, 1});
    EXPECT_TRUE(failed.matched);
    EXPECT_EQ(failed.spanEnd - failed.spanStart, 0u);
    const auto taken = MatchSchemePattern("[X*Y]Z", "XABYZ", wildcards, SchemeMarkedPart{2, 1});
    EXPECT_EQ(taken.spanStart, 1u);
    EXPECT_EQ(taken.spanEnd, 3u);
    const auto whole = MatchSchemePattern("Q{.*}Z", "Q.A.BZ", wildcards, SchemeMarkedPart{1, 4});
    EXPECT_EQ(whole.spanStart, 1u);
    EXPECT_EQ(whole.spanEnd, 5u);
}

TEST(SchemeLookup, TheBestHandlerComesLastAndATieIsNoDefault) {
    auto handler = [](const char* program, const char* filter) {
        return SchemeHandlerRecord{
            program, std::string("open with ") + program, {{"*", "1,-1,az"}}, {filter}};
    };
    const auto ranked = ChooseSchemeHandlers({handler("two", "2,x*"), handler("none", "0,y*"),
                                              handler("zero", "P0,1:0,x*"), handler("one", "1,*")},
                                             "xab");
    EXPECT_EQ(ranked.programs, (std::vector<std::string>{"two", "one", "zero"}));
    EXPECT_EQ(ranked.commands.back(), "open with zero");
    EXPECT_TRUE(ranked.unique);
    const auto tie =
        ChooseSchemeHandlers({handler("a", "1,x*"), handler("b", "1,*"), handler("c", "2,*")}, "xa");
    EXPECT_FALSE(tie.unique);
    ASSERT_EQ(tie.programs.size(), 3u);
    EXPECT_NE(tie.programs.back(), "c");
    // A handler without filters, or with filters that cannot be read, never matches.
    EXPECT_TRUE(
        ChooseSchemeHandlers({{"p", "c", {}, {}}, handler("q", "no priority")}, "x").programs.empty());
}

TEST(SchemeLookup, HandlersThatTakeDifferentTextsLeaveNoCommonText) {
    auto marking = [](const char* program, const char* filter) {
        return SchemeHandlerRecord{program, "", {{"*", "1,-1,az"}}, {filter}};
    };
    // "ab.cd": the first takes "ab", the second "cd", the third "ab" again.
    const auto handlers = std::vector<SchemeHandlerRecord>{
        marking("1", "P0,1:0,*.*"), marking("2", "P2,1:0,*.*"), marking("3", "P0,1:0,*.*")};
    EXPECT_EQ(ChooseSchemeHandlers(handlers, "ab.cd").extracted, "");
    EXPECT_EQ(ChooseSchemeHandlers({handlers[0], handlers[2]}, "Ab.cd").extracted, "Ab");
}

TEST(SchemeCommandLine, TheArgumentStaysOneArgument) {
    struct Case {
        const char* command;
        std::string argument;
        std::optional<std::string> line;
    };
    const Case cases[] = {
        {"C:\\Programs\\handler.exe", "mailto:a@b.c", "\"C:\\Programs\\handler.exe\" \"mailto:a@b.c\""},
        // A command that brings its own quotes keeps them, and its own switches.
        {"\"C:\\Program Files\\h.exe\" /url", "x", "\"C:\\Program Files\\h.exe\" /url \"x\""},
        {"h", "a\" /evil \"b", "\"h\" \"a%22 /evil %22b\""},
        {"h", "C:\\dir\\\\", "\"h\" \"C:\\dir\\\\\\\\\""},
        {"h", "first\rsecond", "\"h\" \"first\""},
        {"h", std::string("cut\0here", 8), "\"h\" \"cut\""},
        {"", "x", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildSchemeCommandLine(c.command, c.argument), c.line) << c.argument;
}

}  // namespace
