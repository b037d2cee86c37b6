// The cache index as bytes: records laid out by hand after the file format, walked, edited and
// checked for damage.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cache_index.h"
#include "url.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace ci = cache_index;

void Put16(Bytes& b, std::size_t at, unsigned v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// One record as the format describes it, check word included.
Bytes RecordBytes(const std::string& url, const std::string& mime, int file, std::uint32_t size,
                  std::uint32_t used, std::uint32_t stored = 1000, std::uint32_t date = 784111777) {
    Bytes r(28 + url.size() + mime.size());
    Put16(r, 0, static_cast<unsigned>(r.size()));
    Put16(r, 4, static_cast<unsigned>(file));
    Put32(r, 8, size);
    Put32(r, 12, stored);
    Put32(r, 16, used);
    Put32(r, 20, date);
    Put16(r, 24, static_cast<unsigned>(url.size()));
    std::memcpy(r.data() + 26, url.data(), url.size());
    std::memcpy(r.data() + 27 + url.size(), mime.data(), mime.size());
    unsigned check = 0;
    if (r.size() <= 4096) {
        for (std::size_t i = 4; i < r.size(); ++i) check ^= r[i];
    }
    Put16(r, 2, check);
    return r;
}

Bytes Index(const std::vector<Bytes>& records, std::size_t size = ci::kMinFileSize) {
    Bytes b(size);
    const std::string header = "WaveFarer Web Cache v7.1\r\n";
    std::memcpy(b.data(), header.data(), header.size());
    Put32(b, 26, static_cast<std::uint32_t>(records.size()));
    std::size_t at = 30;
    for (const Bytes& r : records) {
        std::memcpy(b.data() + at, r.data(), r.size());
        at += r.size();
    }
    return b;
}

TEST(CacheIndex, WalksRecordsLaidOutByTheFormat) {
    const Bytes index = Index(
        {RecordBytes("http://h/a", "text/html", 0, 5, 20), RecordBytes("http://h/b", "image/gif", 3, 7, 10)});
    const auto records = ci::Walk(index);
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 2u);
    EXPECT_EQ((*records)[1].url, "http://h/b");
    EXPECT_EQ((*records)[1].mimeType, "image/gif");
    EXPECT_EQ((*records)[1].fileNumber, 3);
    EXPECT_EQ((*records)[1].dataSize, 7);
    EXPECT_EQ((*records)[1].documentDate, 784111777);
    EXPECT_EQ(ci::EndOfRecords(*records), 30u + 28 + 10 + 9 + 28 + 10 + 9);
    EXPECT_EQ(ci::FindOldest(*records)->url, "http://h/b");
    EXPECT_EQ(ci::FreeFileNumber(*records), 1);
    EXPECT_EQ(ci::Find(*records, CUrl("http://H/b"))->fileNumber, 3);
    EXPECT_EQ(ci::Find(*records, CUrl("http://h/B")), nullptr);
}

TEST(CacheIndex, AnyDamageMakesTheWalkFail) {
    const Bytes good = RecordBytes("http://h/a", "text/html", 0, 5, 20);
    auto damaged = [&](auto change) {
        Bytes index = Index({good});
        change(index);
        return !ci::Walk(index);
    };
    EXPECT_FALSE(damaged([](Bytes&) {}));
    EXPECT_TRUE(damaged([](Bytes& b) { b[0] ^= 1; }));                 // header
    EXPECT_TRUE(damaged([](Bytes& b) { b[30 + 26 + 3] ^= 1; }));       // a URL byte
    EXPECT_TRUE(damaged([](Bytes& b) { Put32(b, 26, 0xFFFFFFFF); }));  // negative count
    EXPECT_TRUE(damaged([](Bytes& b) { Put32(b, 26, 2); }));           // count past the records
    EXPECT_TRUE(damaged([](Bytes& b) { Put16(b, 30, 27); }));          // length below the fields
    EXPECT_TRUE(damaged([](Bytes& b) { Put32(b, 26, 5000); }));
    // Fields changed with the check word fixed up still have to hold together.
    auto refixed = [&](std::size_t field, unsigned value) {
        return damaged([&](Bytes& b) {
            Put16(b, 30 + field, value);
            unsigned check = 0;
            for (std::size_t i = 34; i < 30 + good.size(); ++i) check ^= b[i];
            Put16(b, 32, check);
        });
    };
    EXPECT_TRUE(refixed(4, 32767));    // file number out of range
    EXPECT_TRUE(refixed(24, 60));      // URL length past the record
    EXPECT_TRUE(refixed(24, 4));       // URL without its NUL there
    EXPECT_TRUE(refixed(10, 0x8000));  // negative data size
}

TEST(CacheIndex, RecordsRunningPastTheViewOrSharingAFileAreDamage) {
    const Bytes index = Index({RecordBytes("http://h/a", "t", 0, 1, 1)});
    EXPECT_TRUE(ci::Walk(std::span(index).first(30 + 39)));
    EXPECT_FALSE(ci::Walk(std::span(index).first(30 + 38)));
    EXPECT_FALSE(ci::Walk(std::span(index).first(40)));
    EXPECT_FALSE(
        ci::Walk(Index({RecordBytes("http://h/a", "t", 4, 1, 1), RecordBytes("http://h/b", "t", 4, 1, 1)})));
}

TEST(CacheIndex, LongRecordsCarryCheckWordZero) {
    const std::string url = "http://h/" + std::string(5000, 'x');
    const Bytes index = Index({RecordBytes(url, "text/html", 0, 1, 1)}, 20000);
    const auto records = ci::Walk(index);
    ASSERT_TRUE(records);
    EXPECT_EQ((*records)[0].url, url);
}

TEST(CacheIndex, EditsKeepTheIndexWalkable) {
    Bytes index(ci::kMinFileSize);
    ci::Reset(index);
    EXPECT_TRUE(ci::HasHeader(index));
    EXPECT_EQ(std::string(index.begin(), index.begin() + 26), "WaveFarer Web Cache v7.1\r\n");
    std::size_t at = ci::kRecordsOffset;
    for (int n = 0; n < 3; ++n) {
        const std::string url = "http://h/" + std::to_string(n);
        at += ci::WriteRecord(index, at, {n, 10 * n, 100 + n, 0, url, "text/plain"});
        ci::SetCount(index, n + 1);
    }
    // The bytes written are those of the format.
    const Bytes expected = RecordBytes("http://h/0", "text/plain", 0, 0, 100, 100, 0);
    auto first = ci::Walk(index);
    ASSERT_TRUE(first);
    EXPECT_EQ(Bytes(index.begin() + 30, index.begin() + 30 + 2),
              Bytes(expected.begin(), expected.begin() + 2));
    EXPECT_EQ(Bytes(index.begin() + 34, index.begin() + 30 + expected.size()),
              Bytes(expected.begin() + 4, expected.end()));

    ci::SetLastUsed(index, (*first)[1], 5);
    ci::SetData(index, (*first)[2], 99, 7);
    ci::RemoveRecord(index, (*first)[0]);
    const auto after = ci::Walk(index);
    ASSERT_TRUE(after);
    ASSERT_EQ(after->size(), 2u);
    EXPECT_EQ((*after)[0].url, "http://h/1");
    EXPECT_EQ((*after)[0].lastUsed, 5);
    EXPECT_EQ((*after)[1].dataSize, 99);
    EXPECT_EQ((*after)[1].documentDate, 7);
    EXPECT_EQ(ci::FreeFileNumber(*after), 0);
}

}  // namespace
