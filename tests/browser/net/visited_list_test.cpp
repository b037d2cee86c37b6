// The visited-URL list file as bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "visited_list.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace vl = visited_list;

Bytes File(const std::vector<std::pair<std::string, std::uint32_t>>& records) {
    const std::string header = std::string("Wavefarer Web Visited URL List\r\n") + '\0';
    Bytes b(header.begin(), header.end());
    for (const auto& [url, time] : records) {
        b.insert(b.end(), url.begin(), url.end());
        b.push_back(0);
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(time >> (8 * i)));
    }
    return b;
}

TEST(VisitedList, WalksRecordsAndMatchesWholeRecordsOnly) {
    const Bytes file = File({{"http://h/x?http://h/a", 5}, {"http://HOST/p", 0x01020304}});
    ASSERT_TRUE(vl::HasHeader(file));
    const auto contents = vl::Walk(file);
    ASSERT_EQ(contents.records.size(), 2u);
    EXPECT_EQ(contents.end, file.size());
    EXPECT_EQ(contents.records[1].lastVisit, 0x01020304);
    EXPECT_EQ(contents.records[1].offset, 33u + 22 + 4);
    EXPECT_EQ(vl::Find(contents, "http://host/p"), &contents.records[1]);
    EXPECT_EQ(vl::Find(contents, "http://host/P"), nullptr);
    EXPECT_EQ(vl::Find(contents, "http://h/a"), nullptr);
}

TEST(VisitedList, CutOffLastRecordEndsTheWalk) {
    Bytes file = File({{"http://h/a", 1}, {"http://h/b", 2}});
    for (std::size_t cut : {1u, 3u, 4u, 8u}) {
        const Bytes shorter(file.begin(), file.end() - static_cast<std::ptrdiff_t>(cut));
        const auto contents = vl::Walk(shorter);
        EXPECT_EQ(contents.records.size(), 1u) << cut;
        EXPECT_EQ(contents.end, 33u + 15) << cut;
    }
}

TEST(VisitedList, HeaderMustMatchInEveryByte) {
    const Bytes good = File({});
    EXPECT_EQ(Bytes(vl::Header().begin(), vl::Header().end()), good);
    for (std::size_t i = 0; i < good.size(); ++i) {
        Bytes bad = good;
        bad[i] ^= 0x20;
        EXPECT_FALSE(vl::HasHeader(bad)) << i;
    }
    EXPECT_FALSE(vl::HasHeader(Bytes(good.begin(), good.end() - 1)));
}

TEST(VisitedList, ExpiresAfterThirtyDays) {
    const vl::Record r{33, "http://h/", 1000};
    EXPECT_FALSE(vl::IsExpired(r, 1000 + 2592000));
    EXPECT_TRUE(vl::IsExpired(r, 1000 + 2592001));
    EXPECT_EQ(vl::EncodeRecord("ab", 0x01020304), (Bytes{'a', 'b', 0, 4, 3, 2, 1}));
}

TEST(VisitedList, FtpPasswordsAreDroppedBeforeRecording) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"ftp://user:secret@host/dir/f", "ftp://user@host/dir/f"},
        {"FTP://u:p@h", "FTP://u@h"},
        {"ftp://user@host:21/f", "ftp://user@host:21/f"},
        {"ftp://host/a:b@c", "ftp://host/a:b@c"},
        {"http://u:p@h/", "http://u:p@h/"},
        {"ftp://u:p:q@h@g/", "ftp://u@g/"},
    };
    for (const auto& c : cases) EXPECT_EQ(StripFtpPassword(c.in), c.out) << c.in;
}

// A page asks about its links from one reading of the list; each answer is the one a lookup of
// that link in the file gives.
TEST(VisitedList, TheListReadOnceAnswersAsALookupInTheFile) {
    const Bytes file = File(
        {{"http://HOST/Page.html", 1}, {"http://h/x?http://h/a", 1}, {"ftp://u@h/f", 1}, {"news:Comp.x", 1}});
    const auto contents = vl::Walk(file);
    std::vector<std::string> texts;
    for (const auto& r : contents.records) texts.push_back(r.url);
    const vl::VisitedSet set(texts);
    const struct {
        const char* link;
        bool visited;
    } cases[] = {
        {"http://host/Page.html", true},
        {"http://Host:80/Page.html", false},
        {"http://host/page.html", false},
        {"http://h/a", false},
        {"ftp://u:secret@h/f", true},
        {"FTP://u@h/f", false},
        {"news:Comp.x", true},
        {"news:comp.x", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(set.Contains(c.link), c.visited) << c.link;
        EXPECT_EQ(vl::Find(contents, StripFtpPassword(c.link)) != nullptr, c.visited) << c.link;
    }
}

}  // namespace
