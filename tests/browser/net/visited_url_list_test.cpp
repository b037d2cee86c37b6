// The visited-URL list through real files, and shared with a second process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net_peer.h"
#include "temp_dir.h"
#include "visited_list.h"
#include "visited_url_list.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes HeaderBytes() {
    const std::string header = std::string("Wavefarer Web Visited URL List\r\n") + '\0';
    return Bytes(header.begin(), header.end());
}

void Append(Bytes& file, const std::string& url, std::uint32_t time) {
    file.insert(file.end(), url.begin(), url.end());
    file.push_back(0);
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<std::uint8_t>(time >> (8 * i)));
}

class VisitedUrlList : public testing::Test {
protected:
    VisitedUrlList() {
        m_list.Init(m_path);
        m_list.SetClock([this] { return m_now; });
    }
    Bytes File() const { return lktest::ReadFileBytes(m_path); }

    lktest::TempDir m_dir;
    std::string m_path = m_dir / "Visited URLs";
    std::int64_t m_now = 0x01020304;
    CVisitedUrlList m_list;
};

TEST_F(VisitedUrlList, MissingFileIsCreatedWithTheHeaderAlone) {
    EXPECT_FALSE(m_list.IsVisited("http://h/"));
    EXPECT_EQ(File(), HeaderBytes());
}

TEST_F(VisitedUrlList, RecordsAVisitAndMatchesTheHostInAnyCase) {
    m_list.MarkVisited("http://HOST/a");
    Bytes expected = HeaderBytes();
    Append(expected, "http://HOST/a", 0x01020304);
    EXPECT_EQ(File(), expected);
    EXPECT_TRUE(m_list.IsVisited("http://host/a"));
    EXPECT_FALSE(m_list.IsVisited("http://host/A"));
    // A second visit moves the time and adds nothing.
    m_now += 10;
    m_list.MarkVisited("http://host/a");
    EXPECT_EQ(File().size(), expected.size());
    EXPECT_EQ(visited_list::Walk(File()).records.at(0).lastVisit, 0x01020304 + 10);
}

TEST_F(VisitedUrlList, AVisitLastsThirtyDaysAndThenLeavesTheFile) {
    m_list.MarkVisited("http://h/old");
    m_list.MarkVisited("http://h/new");
    m_now += 2592000;
    EXPECT_TRUE(m_list.IsVisited("http://h/old"));
    m_now += 1;
    EXPECT_FALSE(m_list.IsVisited("http://h/old"));
    Bytes expected = HeaderBytes();
    Append(expected, "http://h/new", 0x01020304);
    EXPECT_EQ(File(), expected);
}

TEST_F(VisitedUrlList, TailOfALongerUrlIsARecordOfItsOwn) {
    m_list.MarkVisited("http://h/x?http://h/a");
    EXPECT_FALSE(m_list.IsVisited("http://h/a"));
    m_list.MarkVisited("http://h/a");
    EXPECT_TRUE(m_list.IsVisited("http://h/a"));
    EXPECT_TRUE(m_list.IsVisited("http://h/x?http://h/a"));
    EXPECT_EQ(visited_list::Walk(File()).records.size(), 2u);
}

TEST_F(VisitedUrlList, CutOffLastRecordIsDroppedAndTheFileEndsBeforeIt) {
    Bytes file = HeaderBytes();
    Append(file, "http://h/a", 0x01020304);
    const std::size_t whole = file.size();
    file.insert(file.end(), {'h', 't', 't', 'p', 0, 1});
    lktest::WriteFileBytes(m_path, file);
    EXPECT_TRUE(m_list.IsVisited("http://h/a"));
    EXPECT_EQ(File().size(), whole);
    m_list.MarkVisited("http://h/b");
    EXPECT_EQ(visited_list::Walk(File()).records.size(), 2u);
}

TEST_F(VisitedUrlList, FileWithAWrongHeaderIsReplacedByAnEmptyList) {
    for (const std::size_t at : {0u, 20u, 32u}) {
        Bytes file = HeaderBytes();
        file[at] ^= 1;
        Append(file, "http://h/a", 0x01020304);
        lktest::WriteFileBytes(m_path, file);
        EXPECT_FALSE(m_list.IsVisited("http://h/a")) << at;
        EXPECT_EQ(File(), HeaderBytes()) << at;
    }
}

TEST_F(VisitedUrlList, WrongHeaderThatCannotBeDeletedFailsTheCallAndLeavesTheFile) {
    Bytes file = HeaderBytes();
    file[0] ^= 1;
    lktest::WriteFileBytes(m_path, file);
    // Another program holds the file open without letting it be deleted.
    HANDLE holder = CreateFileA(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(m_list.IsVisited("http://h/a"));
    m_list.MarkVisited("http://h/a");
    EXPECT_EQ(File(), file);
    CloseHandle(holder);
    // Once the other program lets go, the next call replaces it.
    m_list.MarkVisited("http://h/a");
    EXPECT_TRUE(m_list.IsVisited("http://h/a"));
}

TEST_F(VisitedUrlList, FtpPasswordsAreNeverWritten) {
    m_list.MarkVisited("ftp://user:secret@h/f");
    const Bytes file = File();
    EXPECT_EQ(std::string(file.begin(), file.end()).find("secret"), std::string::npos);
    EXPECT_TRUE(m_list.IsVisited("ftp://user:other@h/f"));
    EXPECT_TRUE(m_list.IsVisited("ftp://user@h/f"));
}

TEST_F(VisitedUrlList, ManyLinksAreAnsweredAsOneByOne) {
    m_list.MarkVisited("http://h/old");
    m_list.MarkVisited("http://h/x?http://h/a");
    m_now += 100;
    m_list.MarkVisited("http://H/a");
    m_list.MarkVisited("ftp://u@h/f");
    m_now += 2592000 - 50;
    const std::vector<std::string> links = {"http://h/a",           "http://h/old", "http://h/A",
                                            "http://h/old",         "http://h/b",   "ftp://u:p@h/f",
                                            "http://h/x?http://h/a"};
    EXPECT_EQ(m_list.AreVisited(links), (std::vector<bool>{true, false, false, false, false, true, false}));
    // The expired records went, in one rewrite of the file.
    Bytes expected = HeaderBytes();
    Append(expected, "http://H/a", 0x01020304 + 100);
    Append(expected, "ftp://u@h/f", 0x01020304 + 100);
    EXPECT_EQ(File(), expected);
    for (std::size_t i = 0; i < links.size(); ++i) {
        EXPECT_EQ(m_list.IsVisited(links[i].c_str()) != FALSE, i == 0 || i == 5) << links[i];
    }
}

TEST_F(VisitedUrlList, TwoProcessesRecordTogetherWithoutLoss) {
    constexpr int kEach = 150;
    nettest::CPeer peer("visited \"" + m_path + "\" " + std::to_string(kEach) + " http://peer/");
    ASSERT_TRUE(peer.Started());
    for (int i = 0; i < kEach; ++i) m_list.MarkVisited(("http://test/" + std::to_string(i)).c_str());
    ASSERT_EQ(peer.Wait(), 0);
    EXPECT_EQ(visited_list::Walk(File()).records.size(), 2u * kEach);
    EXPECT_TRUE(m_list.IsVisited("http://peer/0"));
    EXPECT_TRUE(m_list.IsVisited(("http://peer/" + std::to_string(kEach - 1)).c_str()));
}

TEST_F(VisitedUrlList, AProcessKilledWhileHoldingTheListDoesNotBlockIt) {
    m_list.MarkVisited("http://h/a");
    auto holder = nettest::StartHolder("ZRVURL_M");
    ASSERT_TRUE(holder);
    holder->Kill();
    m_list.MarkVisited("http://h/b");
    EXPECT_TRUE(m_list.IsVisited("http://h/a"));
    EXPECT_TRUE(m_list.IsVisited("http://h/b"));
}

}  // namespace
