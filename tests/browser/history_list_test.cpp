// The back/forward list of a window and the stored list of recent pages, apart from Windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "history_list.h"

namespace {

// Text before the first '#' is compared. With no '#', find gives npos and substr keeps the whole
// string, so "B#part" matches "B" while "A" and "B" differ.
bool SameResource(const std::string& a, const std::string& b) {
    return a.substr(0, a.find('#')) == b.substr(0, b.find('#'));
}

std::vector<std::string> Entries(const BackForwardList& list) {
    std::vector<std::string> entries;
    for (int i = 0; i < list.Count(); ++i) entries.push_back(list.Entry(i));
    return entries;
}

TEST(BackForwardList, NewPageAfterGoingBackCutsTheForwardPart) {
    BackForwardList list;
    for (const char* url : {"A", "B", "C"}) list.Push(url, 0, SameResource);
    // Three pushes leave the list on C, index 2. Two steps back are needed to reach A, so that
    // both B and C lie ahead when D arrives.
    ASSERT_TRUE(list.StepPrevious(10, false));
    const auto step = list.StepPrevious(20, false);
    ASSERT_TRUE(step);
    EXPECT_EQ(step->url, "A");
    list.Push("D", 0, SameResource);
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"A", "D"}));
    EXPECT_EQ(list.Current(), 1);
    EXPECT_FALSE(list.CanGoNext());
    EXPECT_FALSE(list.StepNext(0));
}

TEST(BackForwardList, RevisitingTheNextPageKeepsTheForwardPart) {
    BackForwardList list;
    for (const char* url : {"A", "B", "C"}) list.Push(url, 0, SameResource);
    list.StepPrevious(0, false);
    list.StepPrevious(0, false);
    // The list stands on A here. The push must only move the index from 0 to 1, and the stored
    // text must stay "B" without the fragment.
    list.Push("B#part", 0, SameResource);  // the same resource as the entry ahead
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(list.Current(), 1);
    EXPECT_TRUE(list.CanGoNext());
}

TEST(BackForwardList, EachPageComesBackAtTheScrollPositionItWasLeftAt) {
    BackForwardList list;
    // One page more than the list holds, so exactly one push has to drop an entry.
    const int pages = BackForwardList::kMaxEntries + 1;
    for (int i = 0; i < pages; ++i) {
        // On the first pass the list is still empty and the call must do no harm. After that it
        // writes to the page pushed one pass earlier: i = 2 stores 20 on p1, so page i ends up
        // holding (i + 1) * 10.
        list.SetCurrentPosition(i * 10);  // the page being left
        list.Push("p" + std::to_string(i), 0, SameResource);
    }
    ASSERT_EQ(list.Count(), BackForwardList::kMaxEntries);
    EXPECT_EQ(list.Entry(0), "p1");  // the first page fell off
    EXPECT_EQ(list.Current(), BackForwardList::kMaxEntries - 1);
    // The walk starts one before the last page, which is the current one, and stops at p1 because
    // p0 is gone. The 0 passed to each step belongs to the page being left, so it must not disturb
    // the position of the page arrived at.
    for (int i = pages - 2; i >= 1; --i) {
        const auto step = list.StepPrevious(0, false);
        ASSERT_TRUE(step) << i;
        EXPECT_EQ(step->url, "p" + std::to_string(i));
        EXPECT_EQ(step->position, (i + 1) * 10);
    }
    EXPECT_FALSE(list.StepPrevious(0, false));
    EXPECT_FALSE(list.CanGoPrevious(false));
}

TEST(BackForwardList, NextRestoresWherePreviousLeft) {
    BackForwardList list;
    list.Push("A", 0, SameResource);
    list.Push("B", 0, SameResource);
    // 345 is kept for B as it is left, and 12 below is kept for A. Mixing up the page left and the
    // page reached would swap the two.
    ASSERT_TRUE(list.StepPrevious(345, false));
    const auto step = list.StepNext(12);
    ASSERT_TRUE(step);
    EXPECT_EQ(step->url, "B");
    EXPECT_EQ(step->position, 345);
    EXPECT_EQ(list.Position(0), 12);
}

TEST(BackForwardList, PreviousWithAHelperObjectReloadsTheSameEntry) {
    BackForwardList list;
    EXPECT_FALSE(list.CanGoPrevious(true));
    // The flag alone is not enough: without an entry there is nothing to reload.
    EXPECT_FALSE(list.StepPrevious(0, true));
    list.Push("A", 0, SameResource);
    EXPECT_FALSE(list.CanGoPrevious(false));
    EXPECT_TRUE(list.CanGoPrevious(true));
    // At index 0 a plain step back is refused. With the flag set it succeeds, yet returns the
    // current entry and leaves the index alone.
    const auto step = list.StepPrevious(0, true);
    ASSERT_TRUE(step);
    EXPECT_EQ(step->url, "A");
    EXPECT_EQ(list.Current(), 0);
}

TEST(StoredHistory, AVisitedPageMovesToTheTopAndTheListStaysWithin64) {
    using stored_history::Entry;
    std::vector<Entry> stored;
    for (int i = 0; i < stored_history::kMaxEntries; ++i)
        stored.push_back(Entry{"u" + std::to_string(i), "t" + std::to_string(i)});

    const auto moved = stored_history::PutOnTop(stored, "u5", "new title");
    ASSERT_EQ(moved.size(), stored.size());
    EXPECT_EQ(moved[0].url, "u5");
    EXPECT_EQ(moved[0].title, "new title");
    // Taking u5 out moves u0 to u4 down by one place, while u6 and later keep their index. The
    // size therefore stays at 64 and u63 survives.
    EXPECT_EQ(moved[5].url, "u4");
    EXPECT_EQ(moved[6].url, "u6");
    EXPECT_EQ(moved.back().url, "u63");

    const auto pushed = stored_history::PutOnTop(stored, "fresh", "");
    ASSERT_EQ(pushed.size(), static_cast<size_t>(stored_history::kMaxEntries));
    EXPECT_EQ(pushed[0].url, "fresh");
    EXPECT_EQ(pushed.back().url, "u62");  // the oldest fell off

    // Matching is exact: another spelling is another entry.
    const auto other = stored_history::PutOnTop({Entry{"http://a/", ""}}, "http://A/", "");
    EXPECT_EQ(other.size(), 2u);
}

TEST(StoredHistory, ReadingStopsAtTheFirstEmptyUrl) {
    // No case answers HistoryList2, so the reader gets the fallback and has to stop there, before
    // asking for HistoryList3. Title1 gets the same fallback, but a missing title must not end the
    // list or drop its entry.
    const auto entries = stored_history::Read([](const std::string& name) -> std::string {
        if (name == "HistoryList0") return "a";
        if (name == "Title0") return "A";
        if (name == "HistoryList1") return "b";
        if (name == "HistoryList3") return "unreached";
        return "";
    });
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].url, "b");
    EXPECT_EQ(entries[1].title, "");
    EXPECT_EQ(stored_history::UrlName(63), "HistoryList63");
    EXPECT_EQ(stored_history::TitleName(7), "Title7");
}

}  // namespace
