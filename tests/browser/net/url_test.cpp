// URL splitting, relative resolution and the canonical text.
#include <gtest/gtest.h>

#include <string>

#include "url.h"

namespace {

std::string Str(const char* s) {
    return s ? s : "(null)";
}

struct Expected {
    const char* text;
    const char* scheme;
    const char* host;
    int port;
    const char* path;
    const char* fragment;
};

void ExpectUrl(const CUrl& url, const Expected& e, const std::string& what) {
    ASSERT_TRUE(url.IsValid()) << what;
    EXPECT_EQ(Str(url.GetText()), Str(e.text)) << what;
    EXPECT_EQ(Str(url.GetScheme()), Str(e.scheme)) << what;
    EXPECT_EQ(Str(url.GetHost()), Str(e.host)) << what;
    EXPECT_EQ(url.GetPort(), e.port) << what;
    EXPECT_EQ(Str(url.GetPath()), Str(e.path)) << what;
    EXPECT_EQ(Str(url.GetFragment()), Str(e.fragment)) << what;
}

TEST(Url, SplitsAbsoluteTextsIntoTheirParts) {
    const struct {
        const char* input;
        Expected expected;
    } cases[] = {
        {"  <URL:http://Host/a/b.html#x>", {"http://Host/a/b.html#x", "http", "Host", 80, "/a/b.html", "x"}},
        {"https://h/", {"https://h:443/", "https", "h", 443, "/", nullptr}},
        {"http://h:80/", {"http://h/", "http", "h", 80, "/", nullptr}},
        {"http://h:0/", {"http://h/", "http", "h", 80, "/", nullptr}},
        {"http://h:8%30/", {"http://h/", "http", "h", 80, "/", nullptr}},
        {"http://h:8080/p?q", {"http://h:8080/p?q", "http", "h", 8080, "/p?q", nullptr}},
        {"HTTP://h", {"http://h/", "http", "h", 80, "/", nullptr}},
        {"www.example.com", {"http://www.example.com/", "http", "www.example.com", 80, "/", nullptr}},
        {"www.example.com:81/a",
         {"http://www.example.com:81/a", "http", "www.example.com", 81, "/a", nullptr}},
        {"file:c:\\dir\\f.htm", {"file://c/dir/f.htm", "file", "c", 80, "/dir/f.htm", nullptr}},
        {"file:///c|/dir/f.htm", {"file:///c|/dir/f.htm", "file", "", 80, "/c|/dir/f.htm", nullptr}},
        {"http:///p", {"http:///p", "http", "", 80, "/p", nullptr}},
        {"http://h/a/../b", {"http://h/a/../b", "http", "h", 80, "/a/../b", nullptr}},
        // A fragment right after the host still leaves a root path.
        {"http://h#f", {"http://h/#f", "http", "h", 80, "/", "f"}},
        // A query or fragment is never read as host, port or scheme.
        {"h?q", {"http://h/?q", "http", "h", 80, "/?q", nullptr}},
        {"h/p?x=a:1", {"http://h/p?x=a:1", "http", "h", 80, "/p?x=a:1", nullptr}},
        {"//h/x", {"http://h/x", "http", "h", 80, "/x", nullptr}},
    };
    for (const auto& c : cases) ExpectUrl(CUrl(c.input), c.expected, c.input);
}

TEST(Url, KeepsOtherSchemesWhole) {
    for (const char* text : {"NEWS:comp.infosystems", "mailto:a@b.c", "localhost:8080", "ftp://u@h/f"}) {
        const CUrl url(text);
        ASSERT_TRUE(url.IsValid()) << text;
        EXPECT_EQ(Str(url.GetText()), text);
        EXPECT_EQ(Str(url.GetHost()), "(null)") << text;
        EXPECT_EQ(url.GetPort(), 0) << text;
    }
    EXPECT_EQ(Str(CUrl("NEWS:comp.infosystems").GetScheme()), "NEWS");
    EXPECT_EQ(Str(CUrl("localhost:8080").GetScheme()), "localhost");
}

TEST(Url, RejectsPortsOutsideTheirRange) {
    for (const char* text : {"http://h:65536/", "http://h:-1/", "http://h:99999999999999999999/"}) {
        EXPECT_FALSE(CUrl(text).IsValid()) << text;
    }
    EXPECT_TRUE(CUrl("http://h:65535/").IsValid());
}

TEST(Url, ResolvesRelativeTextsAgainstTheBase) {
    const CUrl base("http://h/a/b.html?x/y");
    const CUrl secure("https://s/a/b.html");
    const CUrl backslashed("https://s/a\\b/c");
    const struct {
        const CUrl* base;
        const char* input;
        Expected expected;
    } cases[] = {
        {&base, "c.html", {"http://h/a/c.html", "http", "h", 80, "/a/c.html", nullptr}},
        {&base, "/x", {"http://h/x", "http", "h", 80, "/x", nullptr}},
        {&base, "#top", {"http://h/a/b.html?x/y#top", "http", "h", 80, "/a/b.html?x/y", "top"}},
        {&base, "#a:1", {"http://h/a/b.html?x/y#a:1", "http", "h", 80, "/a/b.html?x/y", "a:1"}},
        {&base, "../c", {"http://h/c", "http", "h", 80, "/c", nullptr}},
        {&base, "?q", {"http://h/a/?q", "http", "h", 80, "/a/?q", nullptr}},
        {&base, "./d/./e#f", {"http://h/a/d/e#f", "http", "h", 80, "/a/d/e", "f"}},
        {&base, "../../../c", {"http://h/../../c", "http", "h", 80, "/../../c", nullptr}},
        {&base, "/a/..", {"http://h/", "http", "h", 80, "/", nullptr}},
        {&base, "x?p=/../y", {"http://h/a/x?p=/../y", "http", "h", 80, "/a/x?p=/../y", nullptr}},
        {&base, "//other/z", {"http://other/z", "http", "other", 80, "/z", nullptr}},
        {&secure, "//other/z", {"https://other:443/z", "https", "other", 443, "/z", nullptr}},
        {&secure, "c", {"https://s:443/a/c", "https", "s", 443, "/a/c", nullptr}},
        {&base, "http://k/p", {"http://k/p", "http", "k", 80, "/p", nullptr}},
        // A file reference takes the host and directory of a web base, without its backslashes.
        {&backslashed, "file:q", {"file://s:443/a/b/q", "file", "s", 443, "/a/b/q", nullptr}},
    };
    for (const auto& c : cases) ExpectUrl(CUrl(c.base, c.input), c.expected, c.input);
}

TEST(Url, RelativeTextNeedsAValidBaseWithADirectory) {
    const CUrl invalid("http://h:70000/");
    const CUrl opaque("mailto:x@y");
    const CUrl backslashedHost("https://a\\b/c");
    EXPECT_FALSE(CUrl(&invalid, "a").IsValid());
    EXPECT_FALSE(CUrl(&opaque, "a").IsValid());
    EXPECT_FALSE(CUrl(&backslashedHost, "file:q").IsValid()) << "its host cannot be written as a file URL";
}

TEST(Url, RemovesDotSegmentsBeforeTheQuery) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/a/b/../c", "/a/c"},        {"/a/./b", "/a/b"},
        {"/a/b/../../c", "/c"},       {"/a/..", ""},
        {"/../a", "/../a"},           {"/a/.profile", "/a/.profile"},
        {"/a/..x/b", "/a/..x/b"},     {"/a/.", "/a"},
        {"/a/b?/../c", "/a/b?/../c"}, {"/a/b/..?q", "/a?q"},
    };
    for (const auto& c : cases) {
        std::string path = c.in;
        RemoveDotSegments(path);
        EXPECT_EQ(path, c.out) << c.in;
    }
}

TEST(Url, SameResourceIgnoresHostCaseAndFragment) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"http://H/a#1", "http://h/a#2", true},
        {"http://h/A", "http://h/a", false},
        {"http://h/a", "https://h/a", false},
        {"http://h:81/a", "http://h/a", false},
        {"mailto:x", "mailto:x", true},
        {"mailto:x", "MAILTO:x", false},
        {"http://h:99999/", "http://h:99999/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CUrl(c.a).IsSameResource(CUrl(c.b)) != 0, c.same) << c.a << " " << c.b;
}

TEST(Url, CopiesReparseTheTextWithoutTheBase) {
    const CUrl base("http://h/a/");
    const CUrl relative(&base, "b#c");
    CUrl copy(relative);
    EXPECT_STREQ(copy.GetText(), "http://h/a/b#c");
    copy = CUrl("https://x/");
    EXPECT_TRUE(copy.IsSecure());
    copy.InitFrom(nullptr);
    EXPECT_FALSE(copy.IsValid());
    EXPECT_EQ(copy.GetText(), nullptr);
}

}  // namespace
