// The request bytes, and the reading of response header sections.
#include <gtest/gtest.h>

#include <string>

#include "http_message.h"

namespace {

const std::string kAccept =
    "Accept: */*\r\nAccept: image/jpeg\r\nAccept: image/gif\r\nAccept: image/tiff\r\nAccept: "
    "image/x-xbitmap\r\n";

std::string Request(const char* url, bool proxy, const HttpCredentials* credentials = nullptr,
                    bool post = false, std::string_view body = {}) {
    const CUrl target(url);
    HttpRequest r;
    r.url = &target;
    r.viaProxy = proxy;
    r.post = post;
    r.body = body;
    r.userAgentProduct = "Agent/1.0";
    r.credentials = credentials;
    return BuildHttpRequest(r);
}

TEST(HttpRequest, IsWrittenLineByLineWithTheHostLast) {
    EXPECT_EQ(Request("http://h/p?q", false),
              "GET /p?q HTTP/1.0\r\nReferer: http://h/p?q\r\nUser-Agent: Agent/1.0 (Windows)\r\n" + kAccept +
                  "Host: h\r\n\r\n");
    EXPECT_EQ(
        Request("http://h/p?q", true),
        "GET http://h/p?q HTTP/1.0\r\nUser-Agent: Agent/1.0 (Windows)\r\n" + kAccept + "Host: h\r\n\r\n");
    EXPECT_EQ(
        Request("http://h:8080/f", false, nullptr, true, "a=1&b=234"),
        "POST /f HTTP/1.0\r\nReferer: http://h:8080/f\r\nUser-Agent: Agent/1.0 (Windows)\r\n" + kAccept +
            "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 9\r\nHost: h:8080\r\n\r\n"
            "a=1&b=234\r\n");
}

TEST(HttpRequest, HostLineNamesThePortOnlyWhenItIsNotTheSchemesOwn) {
    const struct {
        const char* url;
        const char* host;
    } cases[] = {
        {"http://h/", "Host: h\r\n"},       {"http://h:443/", "Host: h:443\r\n"},
        {"https://h/", "Host: h\r\n"},      {"https://h:80/", "Host: h:80\r\n"},
        {"http://h:81/", "Host: h:81\r\n"},
    };
    for (const auto& c : cases) EXPECT_NE(Request(c.url, false).find(c.host), std::string::npos) << c.url;
}

TEST(HttpRequest, UrlTextCannotBreakALineAndLeavesItsFragmentOut) {
    const std::string text = Request("http://h/a\r\nX-Evil: 1\x7f b#frag", false);
    EXPECT_EQ(text.substr(0, text.find("User-Agent")),
              "GET /a%0D%0AX-Evil:%201%7F%20b HTTP/1.0\r\nReferer: http://h/a%0D%0AX-Evil:%201%7F%20b\r\n");
    EXPECT_EQ(text.find("frag"), std::string::npos);
    EXPECT_EQ(text.find("\r\nX-Evil"), std::string::npos);
}

TEST(HttpRequest, SendsCredentialsOnlyToTheOriginThatAskedForThem) {
    HttpCredentials credentials;
    credentials.user = "Aladdin";
    credentials.password = "open sesame";
    credentials.BindTo(CUrl("http://h/private/"));
    const std::string line = "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n";
    const struct {
        const char* url;
        bool sent;
    } cases[] = {
        {"http://h/other", true}, {"http://H/", true},  {"http://h:81/", false},
        {"https://h:80/", false}, {"http://g/", false}, {"http://h.evil/", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Request(c.url, false, &credentials).find(line) != std::string::npos, c.sent) << c.url;
    }
    HttpCredentials secure;
    secure.user = "u";
    secure.password = "p";
    secure.BindTo(CUrl("https://h/"));
    EXPECT_EQ(Request("http://h/", false, &secure).find("Authorization"), std::string::npos);
    EXPECT_NE(Request("https://h/", false, &secure).find("Authorization: Basic dTpw\r\n"), std::string::npos);
    HttpCredentials none;
    none.BindTo(CUrl("http://h/"));
    EXPECT_EQ(Request("http://h/", false, &none).find("Authorization"), std::string::npos);
}

TEST(Base64, EncodesWithPadding) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"user:", "dXNlcjo="}, {"\xff\xfe", "//4="},
    };
    for (const auto& c : cases) EXPECT_EQ(Base64Encode(c.in), c.out) << c.in;
}

TEST(HeaderScanner, ReadsTheFieldsOfACompleteSection) {
    const std::string reply =
        "HTTP/1.0 302 Found\r\ncontent-type :  text/html; charset=utf-8 \r\nContent-Length: 12\n"
        "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\nLocation: /x\r\nHTTP/1.1 500 Later\r\n\r\nbody";
    CHttpHeaderScanner scanner;
    ASSERT_EQ(scanner.Scan(reply), HeaderScan::Complete);
    EXPECT_EQ(scanner.StatusCode(), 302);
    EXPECT_EQ(scanner.ContentType(), "text/html; charset=utf-8");
    EXPECT_EQ(MimeTypeForLookup(scanner.ContentType()), "text/html");
    EXPECT_EQ(scanner.ContentLength(), 12);
    EXPECT_EQ(scanner.LastModified(), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(scanner.Location(), "/x");
    EXPECT_EQ(reply.substr(scanner.BodyOffset()), "body");
}

TEST(HeaderScanner, GivesTheSameResultHoweverTheReplyIsCut) {
    const std::string reply = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nURI: http://a/\r\n\r\nxyz";
    for (std::size_t step : {1u, 2u, 7u, 1000u}) {
        CHttpHeaderScanner scanner;
        HeaderScan result = HeaderScan::NeedMore;
        for (std::size_t n = 0; n < reply.size() && result == HeaderScan::NeedMore;) {
            n = std::min(reply.size(), n + step);
            result = scanner.Scan(std::string_view(reply).substr(0, n));
        }
        ASSERT_EQ(result, HeaderScan::Complete) << step;
        EXPECT_EQ(scanner.StatusCode(), 200);
        EXPECT_EQ(scanner.ContentType(), "text/plain");
        EXPECT_EQ(scanner.Location(), "http://a/");
        EXPECT_EQ(scanner.BodyOffset(), reply.size() - 3) << step;
    }
}

TEST(HeaderScanner, LongSectionsOfHttpRepliesAreReadUpTo64Kilobytes) {
    const std::string filler = "X-Filler: " + std::string(100, 'a') + "\r\n";
    std::string reply = "HTTP/1.0 200 OK\r\n";
    while (reply.size() < 2048) reply += filler;
    reply += "Content-Type: text/html\r\n\r\n<p>";
    CHttpHeaderScanner scanner;
    ASSERT_EQ(scanner.Scan(reply), HeaderScan::Complete);
    EXPECT_EQ(scanner.ContentType(), "text/html");

    std::string huge = "HTTP/1.0 200 OK\r\n";
    while (huge.size() <= CHttpHeaderScanner::kHeaderLimit) huge += filler;
    CHttpHeaderScanner tooLong;
    EXPECT_EQ(tooLong.Scan(huge), HeaderScan::TooLong);
}

TEST(HeaderScanner, RepliesWithoutHttpAreBodyAfter1024Bytes) {
    const std::string raw = "<html>" + std::string(1100, 'x');
    CHttpHeaderScanner scanner;
    EXPECT_EQ(scanner.Scan(std::string_view(raw).substr(0, 1023)), HeaderScan::NeedMore);
    EXPECT_EQ(scanner.Scan(raw), HeaderScan::NoHeaderSection);
    EXPECT_EQ(scanner.BodyOffset(), 0u);
    EXPECT_EQ(scanner.StatusCode(), 0);
}

TEST(HeaderScanner, StatusNeedsThreeDigits) {
    const struct {
        const char* reply;
        int status;
    } cases[] = {
        {"HTTP/1.0   404 Not Found\r\n\r\n", 404},
        {"HTTP/1.0 20\r\n\r\n", 0},
        {"http/1.0 201\n\n", 201},
        {"HTTP/1.0\r\nHTTP/1.0 301\r\n\r\n", 301},
    };
    for (const auto& c : cases) {
        CHttpHeaderScanner scanner;
        ASSERT_EQ(scanner.Scan(c.reply), HeaderScan::Complete) << c.reply;
        EXPECT_EQ(scanner.StatusCode(), c.status) << c.reply;
    }
}

TEST(Redirect, ResolvesAgainstTheRequestAndNeverReachesLocalFiles) {
    const CUrl page("http://h/a/b.html");
    const struct {
        const char* location;
        const char* target;  // null: refused
    } cases[] = {
        {"/x", "http://h/x"},
        {"c.html", "http://h/a/c.html"},
        {"http://k/", "http://k/"},
        {"//k/y", "http://k/y"},
        {"file:///c|/windows/win.ini", nullptr},
        {"file://server/share/x", nullptr},
        {"http://h:99999/", nullptr},
    };
    for (const auto& c : cases) {
        const auto target = ResolveRedirect(page, c.location);
        if (!c.target) {
            EXPECT_FALSE(target) << c.location;
        } else {
            ASSERT_TRUE(target) << c.location;
            EXPECT_STREQ(target->GetText(), c.target);
        }
    }
    EXPECT_TRUE(ResolveRedirect(CUrl("file:///c|/a.htm"), "b.htm"));
}

TEST(CacheDecision, StoresOnlyCompleteNetworkRepliesToPlainGets) {
    const struct {
        CacheableReply reply;
        bool store;
    } cases[] = {
        {{true, false, false, false, 200, -1, 10, false}, true},
        {{true, false, false, true, 0, -1, 10, false}, true},
        {{true, false, false, false, 200, 10, 10, false}, true},
        {{true, false, false, false, 200, 11, 10, false}, false},
        {{true, false, false, false, 404, -1, 10, false}, false},
        {{true, false, false, false, 302, -1, 10, false}, false},
        {{true, true, false, false, 200, -1, 10, false}, false},
        {{true, false, true, false, 200, -1, 10, false}, false},
        {{false, false, false, false, 200, -1, 10, false}, false},
        {{true, false, false, false, 200, -1, 10, true}, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(ShouldStoreInCache(cases[i].reply), cases[i].store) << "case " << i;
    }
    EXPECT_TRUE(ShouldRevalidate(200));
    EXPECT_FALSE(ShouldRevalidate(304));
}

}  // namespace
