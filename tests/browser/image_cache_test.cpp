// The decoded-image table: hits by resource, the 64 slots, users, and the flush of Refresh.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "image_cache_table.h"

namespace web::image {
namespace {

// Handles are numbers; the deleter records them.
struct Fixture {
    std::multiset<std::uintptr_t> deleted;
    ImageCacheTable table{[this](void* h) { deleted.insert(reinterpret_cast<std::uintptr_t>(h)); }};
};

void* H(std::uintptr_t n) {
    return reinterpret_cast<void*>(n);
}
CUrl U(int n) {
    return CUrl(("http://host/image" + std::to_string(n) + ".gif").c_str());
}

TEST(ImageCacheTable, HitsTheSameResourceAndRefusesDuplicates) {
    Fixture f;
    EXPECT_TRUE(f.table.Add(CUrl("http://Host/a.gif"), H(1), H(2)));
    void* mask = H(99);
    EXPECT_EQ(f.table.Lookup(CUrl("http://host/a.gif#part"), &mask), H(1));
    EXPECT_EQ(mask, H(2));
    EXPECT_EQ(f.table.Lookup(CUrl("http://host/b.gif"), &mask), nullptr);
    EXPECT_EQ(mask, nullptr);
    // A second decode of the same image keeps its own handles.
    EXPECT_FALSE(f.table.Add(CUrl("http://host/a.gif"), H(3), nullptr));
    EXPECT_FALSE(f.table.Add(CUrl("http://host/c.gif"), nullptr, nullptr));
    EXPECT_TRUE(f.deleted.empty());
    f.table.FreeAll();
    EXPECT_EQ(f.deleted, (std::multiset<std::uintptr_t>{1, 2}));
}

TEST(ImageCacheTable, FullTableReusesOnlyPicturesNobodyShows) {
    Fixture f;
    for (int i = 0; i < kImageCacheSlots; ++i) ASSERT_TRUE(f.table.Add(U(i), H(100 + i), nullptr));
    // All 64 on show: the 65th is not cached.
    EXPECT_FALSE(f.table.Add(U(64), H(500), nullptr));
    // A new page alone does not make them reusable while their viewers live.
    f.table.EndPage();
    EXPECT_FALSE(f.table.Add(U(64), H(500), nullptr));
    f.table.Release(U(7));
    f.table.Release(U(3));
    EXPECT_TRUE(f.table.Add(U(64), H(500), nullptr));
    EXPECT_EQ(f.deleted, (std::multiset<std::uintptr_t>{103}));  // the lowest free slot
    EXPECT_EQ(f.table.IndexOf(U(64)), 3);
    EXPECT_EQ(f.table.IndexOf(U(3)), -1);
}

// Two viewers show one picture: the first release must not free it for reuse.
TEST(ImageCacheTable, CountsEveryViewer) {
    Fixture f;
    for (int i = 0; i < kImageCacheSlots; ++i) ASSERT_TRUE(f.table.Add(U(i), H(100 + i), nullptr));
    void* mask = nullptr;
    EXPECT_EQ(f.table.Lookup(U(0), &mask), H(100));
    EXPECT_EQ(f.table.Users(U(0)), 2);
    f.table.Release(U(0));
    EXPECT_FALSE(f.table.Add(U(64), H(500), nullptr));
    f.table.Release(U(0));
    f.table.Release(U(0));  // one too many does no harm
    EXPECT_EQ(f.table.Users(U(0)), 0);
    EXPECT_TRUE(f.table.Add(U(64), H(500), nullptr));
    EXPECT_EQ(f.deleted, (std::multiset<std::uintptr_t>{100}));
}

TEST(ImageCacheTable, RefreshEmptiesOnceAtTheNextPageKeepingWhatIsShown) {
    Fixture f;
    ASSERT_TRUE(f.table.Add(U(1), H(1), H(11)));
    ASSERT_TRUE(f.table.Add(U(2), H(2), nullptr));
    f.table.Release(U(1));
    f.table.EndPage();  // no flush asked: entries stay
    EXPECT_EQ(f.table.Count(), 2);
    f.table.FlushOnNextPage();
    EXPECT_EQ(f.table.Count(), 2);
    f.table.EndPage();
    EXPECT_EQ(f.deleted, (std::multiset<std::uintptr_t>{1, 11}));
    // Image 2 is still on show: the new page does not find it, and it goes at its release.
    EXPECT_EQ(f.table.Lookup(U(2), nullptr), nullptr);
    ASSERT_TRUE(f.table.Add(U(2), H(22), nullptr));
    f.table.Release(U(2), H(2));
    EXPECT_EQ(f.deleted, (std::multiset<std::uintptr_t>{1, 11, 2}));
    EXPECT_EQ(f.table.Lookup(U(2), nullptr), H(22));
    f.table.EndPage();  // the flush was used up
    EXPECT_EQ(f.table.Count(), 1);
}

}  // namespace
}  // namespace web::image
