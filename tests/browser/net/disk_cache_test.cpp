// The disk cache through real files in a folder of its own, and shared with a second process.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cache_index.h"
#include "disk_cache.h"
#include "http_date.h"
#include "net_peer.h"
#include "temp_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t U32(const Bytes& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

class DiskCache : public testing::Test {
protected:
    DiskCache() {
        m_settings.mode = 2;
        m_settings.sizePercent = 100;
    }
    void Open(CDiskCache& cache) {
        cache.SetClock([this] { return m_now; });
        cache.SetFailureReporter([this] { ++m_failures; });
        cache.Open(Directory(), [this] { return m_settings; });
    }
    std::string Directory() const { return m_dir.Path() + "\\"; }
    Bytes Index() const { return lktest::ReadFileBytes(m_dir / "WebIndex.Idx"); }
    bool Exists(const std::string& name) const {
        return GetFileAttributesA((m_dir / name).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    BOOL Store(CDiskCache& cache, const char* url, const std::string& body, int date = 0,
               const char* type = "text/html") {
        return cache.Store(CUrl(url), type, body.data(), static_cast<int>(body.size()), date);
    }
    std::optional<std::string> Fetch(CDiskCache& cache, const char* url, int* date = nullptr) {
        std::string type;
        std::vector<std::uint8_t> data;
        int size = -1, stored = -1;
        if (!cache.Fetch(CUrl(url), type, data, size, stored)) return std::nullopt;
        if (date) *date = stored;
        if (static_cast<std::size_t>(size) != data.size()) return "size mismatch";
        return std::string(data.begin(), data.end());
    }

    lktest::TempDir m_dir;
    CacheSettings m_settings;
    std::int64_t m_now = 1000000;
    int m_failures = 0;
};

TEST_F(DiskCache, StoresTheRecordAndTheDocumentInTheFileFormat) {
    CDiskCache cache;
    Open(cache);
    ASSERT_TRUE(cache.IsOpen());
    const auto date = ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT");
    ASSERT_TRUE(date);
    ASSERT_TRUE(Store(cache, "http://h/p", "hello", *date, "text/html; charset=utf-8"));

    const Bytes index = Index();
    ASSERT_GE(index.size(), 10240u);
    EXPECT_EQ(std::string(index.begin(), index.begin() + 26), "WaveFarer Web Cache v7.1\r\n");
    EXPECT_EQ(U32(index, 26), 1u);
    const std::string url = "http://h/p", type = "text/html; charset=utf-8";
    EXPECT_EQ(index[30] | (index[31] << 8), static_cast<int>(28 + url.size() + type.size()));
    EXPECT_EQ(index[34] | (index[35] << 8), 0);  // data file 0
    EXPECT_EQ(U32(index, 38), 5u);
    EXPECT_EQ(U32(index, 42), 1000000u);
    EXPECT_EQ(U32(index, 46), 1000000u);
    EXPECT_EQ(Bytes(index.begin() + 50, index.begin() + 54), (Bytes{0xA1, 0x98, 0xBC, 0x2E}));
    EXPECT_EQ(index[54] | (index[55] << 8), static_cast<int>(url.size()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(index.data() + 56)), url);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(index.data() + 57 + url.size())), type);
    EXPECT_EQ(lktest::ReadFileBytes(m_dir / "WebCache.0"), (Bytes{'h', 'e', 'l', 'l', 'o'}));

    int stored = 0;
    m_now += 5;
    EXPECT_EQ(Fetch(cache, "http://H/p#frag-is-ignored-by-the-resource-test", &stored), std::nullopt);
    EXPECT_EQ(Fetch(cache, "http://H/p", &stored), "hello");
    EXPECT_EQ(stored, 784111777);
    EXPECT_EQ(U32(Index(), 46), 1000005u);
    EXPECT_FALSE(Fetch(cache, "http://h/P"));
}

TEST_F(DiskCache, StoringAgainRewritesTheDocumentAndItsDate) {
    CDiskCache cache;
    Open(cache);
    ASSERT_TRUE(Store(cache, "http://h/p", "aaaaa", 1));
    ASSERT_TRUE(Store(cache, "http://h/p", "bbbbb", 2));
    int date = 0;
    EXPECT_EQ(Fetch(cache, "http://h/p", &date), "bbbbb");
    EXPECT_EQ(date, 2);
    ASSERT_TRUE(Store(cache, "http://h/p", "cc", 3));
    EXPECT_EQ(Fetch(cache, "http://h/p", &date), "cc");
    EXPECT_EQ(U32(Index(), 26), 1u);
    EXPECT_EQ(U32(Index(), 42), 1000000u);  // first stored stays
}

TEST_F(DiskCache, MissingOrShortDocumentIsAMissAndItsRecordGoes) {
    CDiskCache cache;
    Open(cache);
    ASSERT_TRUE(Store(cache, "http://h/a", "12345"));
    ASSERT_TRUE(Store(cache, "http://h/b", "12345"));
    ASSERT_TRUE(DeleteFileA((m_dir / "WebCache.0").c_str()));
    lktest::WriteFileBytes(m_dir / "WebCache.1", {'1', '2'});
    EXPECT_FALSE(Fetch(cache, "http://h/a"));
    EXPECT_FALSE(Fetch(cache, "http://h/b"));
    EXPECT_EQ(U32(Index(), 26), 0u);
    EXPECT_FALSE(Exists("WebCache.1"));
}

TEST_F(DiskCache, DamagedIndexIsEmptiedWithItsDocuments) {
    // The index can be rewritten only while no process maps it.
    auto storeAndClose = [this](const char* url) {
        CDiskCache cache;
        Open(cache);
        ASSERT_TRUE(Store(cache, url, "x"));
    };
    storeAndClose("http://h/a");
    Bytes index = Index();
    index[56 + 8] ^= 0x01;  // a byte of the URL
    lktest::WriteFileBytes(m_dir / "WebIndex.Idx", index);
    {
        CDiskCache cache;
        Open(cache);
        EXPECT_EQ(U32(Index(), 26), 0u);
        EXPECT_FALSE(Exists("WebCache.0"));
        EXPECT_FALSE(Fetch(cache, "http://h/a"));
    }
    storeAndClose("http://h/b");
    index = Index();
    index[0] = 'w';
    lktest::WriteFileBytes(m_dir / "WebCache.7", {'z'});
    lktest::WriteFileBytes(m_dir / "WebIndex.Idx", index);
    CDiskCache cache;
    Open(cache);
    const Bytes reset = Index();
    EXPECT_EQ(std::string(reset.begin(), reset.begin() + 24), "WaveFarer Web Cache v7.1");
    EXPECT_EQ(U32(reset, 26), 0u);
    EXPECT_FALSE(Exists("WebCache.7"));
    EXPECT_EQ(m_failures, 0);
}

TEST_F(DiskCache, TextOnlyModeTakesTextTypesInAnyCase) {
    m_settings.mode = 1;
    CDiskCache cache;
    Open(cache);
    EXPECT_TRUE(Store(cache, "http://h/a", "x", 0, "TEXT/HTML"));
    EXPECT_FALSE(Store(cache, "http://h/b", "x", 0, "image/gif"));
    m_settings.mode = 0;
    cache.ReloadSettings();
    EXPECT_FALSE(Fetch(cache, "http://h/a"));
    EXPECT_FALSE(Store(cache, "http://h/c", "x"));
}

TEST_F(DiskCache, StaleCopyGoesWhenTheServerHasANewerDate) {
    CDiskCache cache;
    Open(cache);
    ASSERT_TRUE(Store(cache, "http://h/a", "x", 500));
    EXPECT_FALSE(cache.IsStale(CUrl("http://h/a"), 500));
    EXPECT_TRUE(cache.IsStale(CUrl("http://h/a"), 501));
    EXPECT_FALSE(Fetch(cache, "http://h/a"));
    EXPECT_TRUE(cache.IsStale(CUrl("http://h/a"), 0));
}

TEST_F(DiskCache, EntriesExpireAfterTheirDays) {
    m_settings.expiry = 1;
    m_settings.expiryDays = 0;
    CDiskCache cache;
    Open(cache);
    ASSERT_TRUE(Store(cache, "http://h/a", "x"));
    EXPECT_TRUE(Fetch(cache, "http://h/a"));
    m_now += 1;
    EXPECT_FALSE(Fetch(cache, "http://h/a"));
    EXPECT_EQ(U32(Index(), 26), 0u);
}

TEST_F(DiskCache, VerificationFollowsTheSetting) {
    CDiskCache cache;
    Open(cache);
    EXPECT_TRUE(cache.NeedsVerify(CUrl("http://h/a")));
    ASSERT_TRUE(Store(cache, "http://h/a", "x"));
    EXPECT_FALSE(cache.NeedsVerify(CUrl("http://H/a")));
    EXPECT_TRUE(cache.NeedsVerify(CUrl("http://h/b")));
    m_settings.verification = 1;
    cache.ReloadSettings();
    EXPECT_TRUE(cache.NeedsVerify(CUrl("http://h/a")));
    m_settings.verification = 2;
    cache.ReloadSettings();
    EXPECT_FALSE(cache.NeedsVerify(CUrl("http://h/b")));
}

TEST_F(DiskCache, OverTheShareEachNewStoreEvictsTheLeastRecentlyUsed) {
    CDiskCache cache;
    Open(cache);
    ASSERT_TRUE(Store(cache, "http://h/a", "a"));
    m_now += 1;
    ASSERT_TRUE(Store(cache, "http://h/b", "b"));
    m_now += 1;
    ASSERT_TRUE(Fetch(cache, "http://h/a"));
    // A limit below any real share: every new store is over it.
    m_settings.sizePercent = -1;
    cache.ReloadSettings();
    ASSERT_TRUE(Store(cache, "http://h/c", "c"));
    EXPECT_FALSE(Fetch(cache, "http://h/b"));
    EXPECT_TRUE(Fetch(cache, "http://h/a"));
    EXPECT_TRUE(Fetch(cache, "http://h/c"));
    EXPECT_EQ(U32(Index(), 26), 2u);
    cache.ClearAll();
    EXPECT_FALSE(Store(cache, "http://h/d", "d"));
}

TEST_F(DiskCache, FailureToOpenDisablesTheCacheOnce) {
    CDiskCache cache;
    cache.SetFailureReporter([this] { ++m_failures; });
    cache.Open(m_dir / "missing\\", [this] { return m_settings; });
    EXPECT_EQ(m_failures, 1);
    EXPECT_FALSE(cache.IsOpen());
    EXPECT_FALSE(Store(cache, "http://h/a", "x"));
    EXPECT_FALSE(Fetch(cache, "http://h/a"));
    EXPECT_TRUE(cache.IsStale(CUrl("http://h/a"), 1));
    cache.ClearAll();
    cache.Remove(CUrl("http://h/a"));
    EXPECT_EQ(m_failures, 1);
}

TEST_F(DiskCache, AnotherProcessGrowsTheIndexAndThisOneSeesIt) {
    CDiskCache cache;
    Open(cache);
    ASSERT_TRUE(Store(cache, "http://h/first", "x"));
    constexpr int kCount = 200;
    const std::string prefix = "http://peer/" + std::string(60, 'p') + "/";
    nettest::CPeer peer("cache \"" + m_dir.Path() + "\" " + std::to_string(kCount) + " " + prefix);
    ASSERT_TRUE(peer.Started());
    ASSERT_EQ(peer.Wait(), 0);
    EXPECT_GT(Index().size(), 10240u * 2);
    const std::string last = prefix + std::to_string(kCount - 1);
    EXPECT_EQ(Fetch(cache, last.c_str()), "body " + std::to_string(kCount - 1));
    EXPECT_TRUE(Store(cache, "http://h/after", "y"));
    const auto records = cache_index::Walk(Index());
    ASSERT_TRUE(records);
    EXPECT_EQ(records->size(), kCount + 2u);
}

TEST_F(DiskCache, AProcessKilledWhileHoldingTheIndexDoesNotBlockIt) {
    CDiskCache cache;
    Open(cache);
    auto holder = nettest::StartHolder("ZRIDX_M");
    ASSERT_TRUE(holder);
    holder->Kill();
    EXPECT_TRUE(Store(cache, "http://h/a", "x"));
    EXPECT_EQ(Fetch(cache, "http://h/a"), "x");
}

TEST_F(DiskCache, AProcessKilledWhileStoringLeavesAUsableIndex) {
    CDiskCache cache;
    Open(cache);
    nettest::CPeer peer("cache \"" + m_dir.Path() + "\" 1000000 http://peer/");
    ASSERT_TRUE(peer.Started());
    std::size_t seen = 0;
    for (const DWORD start = GetTickCount(); seen < 100 && GetTickCount() - start < 30000; Sleep(5)) {
        const auto records = cache_index::Walk(Index());
        seen = records ? records->size() : 0;
    }
    ASSERT_GE(seen, 100u);
    peer.Kill();
    EXPECT_TRUE(Store(cache, "http://h/after", "y"));
    EXPECT_EQ(Fetch(cache, "http://h/after"), "y");
    EXPECT_EQ(Fetch(cache, "http://peer/0"), "body 0");
    const auto records = cache_index::Walk(Index());
    ASSERT_TRUE(records);
    EXPECT_GT(records->size(), seen);
}

TEST_F(DiskCache, EverySessionExpiryEmptiesTheCacheAtExit) {
    m_settings.expiry = 2;
    {
        CDiskCache cache;
        Open(cache);
        ASSERT_TRUE(Store(cache, "http://h/a", "x"));
    }
    EXPECT_EQ(U32(Index(), 26), 0u);
    EXPECT_FALSE(Exists("WebCache.0"));
}

TEST(CachePaths, RootOfANetworkFolderIsItsShare) {
    const struct {
        const char* directory;
        const char* root;
    } cases[] = {
        {"C:\\Users\\x\\Web\\Cache\\", "C:\\"},
        {"\\\\server\\share\\Web\\Cache\\", "\\\\server\\share\\"},
        {"Web\\Cache\\", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FreeSpaceRoot(c.directory), c.root) << c.directory;
    EXPECT_EQ(CacheDirectoryFrom("C:\\Ext"), "C:\\Ext\\Web\\Cache\\");
}

}  // namespace
