// The ftp and gopher URL classes that navigation acts on, the parts of an ftp URL, and the
// request block that the ftp program reads.
#include <gtest/gtest.h>

#include <cstring>

#include "ftp_gopher_url.h"
#include "ftp_request_block.h"

namespace {

TEST(FtpUrl, GivesEveryPartOfAFullUrl) {
    FtpUrlParts parts;
    EXPECT_EQ(ParseFtpUrl("ftp://joe:secret@files.example.com:2121/pub/notes.txt;TYPE=A>", parts), 2);
    EXPECT_EQ(parts.user, "joe");
    EXPECT_EQ(parts.password, "secret");
    EXPECT_EQ(parts.anonymous, 0);
    EXPECT_EQ(parts.host, "files.example.com");
    EXPECT_EQ(parts.port, 2121);
    EXPECT_EQ(parts.directory, "pub/");
    EXPECT_EQ(parts.fileName, "notes.txt");
    EXPECT_EQ(parts.type, 'a');

    FtpUrlParts anonymous;
    anonymous.port = 21;
    anonymous.user = "kept";
    EXPECT_EQ(ParseFtpUrl("ftp://h.x/a/b/c", anonymous), 1);
    EXPECT_EQ(anonymous.anonymous, 1);
    EXPECT_EQ(anonymous.directory, "a/b/c/");
    EXPECT_EQ(anonymous.port, 21);
    EXPECT_EQ(anonymous.user, "kept");
}

TEST(FtpUrl, ClassifiesFilesAndDirectories) {
    struct Case {
        const char* url;
        int result;
    };
    const Case cases[] = {
        {"ftp://h.x/d/f.zip", 2},
        // A port or a login does not hide the path behind it.
        {"ftp://h.x:2121/d/f.zip", 2},
        {"ftp://u:p@h.x:21/d/f.zip", 2},
        {"ftp://h.x/d/", 1},
        {"ftp://h.x", 1},
        {"ftp://h.x/readme", 1},
        {"ftp://h.x/readme;type=i", 2},
        {"ftp://h.x/archive.d;type=d", 1},
        {"ftp://h.x/d/;type=i", 0},
        {"ftp://h.x;type=a", 0},
        {"ftp://h.x/f.zip;mode=a", 0},
        {"ftp://user.name@localhost/f.zip", 0},  // the "@" stands after the last "."
        {"ftp://user@localhost/f.zip", 2},
        {"ftp:///d/f.zip", 0},
        {"ftp://h.x/a@b.c/f.zip", 2},  // an "@" in the path is part of the path
    };
    for (const auto& c : cases) EXPECT_EQ(ClassifyFtpUrl(c.url), c.result) << c.url;
}

TEST(GopherUrl, ClassifiesByItemTypeHostAndPort) {
    struct Case {
        const char* url;
        int result;
    };
    const Case cases[] = {
        {"gopher://g.example/9file.bin", 2},
        {"gopher://g.example/Ipicture", 2},
        {"gopher://g.example/1menu", 1},
        {"gopher://g.example/0text", 1},
        {"gopher://g.example/3error", 0},
        {"gopher://g.example", 1},
        {"gopher://g.example/", 1},
        {"gopher://g.example:70/7search%09words", 1},
        {"gopher://g.example:0/1", 0},
        {"gopher://g.example:/1", 0},
        {"gopher:///1", 0},
        {"<gopher://g.example/9f>", 2},
        {"<g.example:7070/s>", 2},
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseGopherUrl(c.url), c.result) << c.url;
}

TEST(FtpRequestBlock, PutsEachFieldAtItsPlace) {
    const auto block = BuildFtpRequestBlock(0x00A1B2C3, "ftp://h.x/d/f.zip", "C:\\in", 7, -1);
    ASSERT_TRUE(block);
    ASSERT_EQ(block->size(), 1828u);
    const std::uint8_t head[] = {0xC3, 0xB2, 0xA1, 0x00, 1, 0, 0, 0, 7, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(block->data(), head, sizeof head), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(block->data() + 16), "ftp://h.x/d/f.zip");
    EXPECT_STREQ(reinterpret_cast<const char*>(block->data() + 1560), "C:\\in");
    EXPECT_EQ(block->at(1040), 0);
    EXPECT_EQ(block->at(1300), 0);
    EXPECT_EQ(ReadBlockWord(block->data(), 1820), 0u);
    EXPECT_EQ(ReadBlockWord(block->data(), 1824), 0u);
}

TEST(FtpRequestBlock, RefusesTextsThatDoNotFitTheirFields) {
    const std::string longest(1023, 'u');
    EXPECT_TRUE(BuildFtpRequestBlock(0, longest, std::string(259, 'p'), 0, 0));
    EXPECT_FALSE(BuildFtpRequestBlock(0, longest + "u", "", 0, 0));
    EXPECT_FALSE(BuildFtpRequestBlock(0, "ftp://h.x/f", std::string(260, 'p'), 0, 0));
    EXPECT_FALSE(BuildFtpRequestBlock(0, std::string("ftp://h.x/f\0.exe", 16), "", 0, 0));
}

}  // namespace
