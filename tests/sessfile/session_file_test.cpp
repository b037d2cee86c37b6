// LKSF.dll as its callers use it: through its exports, on real files.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "lksf.h"
#include "process_start.h"
#include "temp_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The default header, written out from the file format rather than taken from the library.
Bytes DefaultHeader() {
    const std::string text =
        "LK V7.0 -- Linkora TAV session file\r\nPlease do not attempt to modify this file "
        "directly\r\n\r\n\r\n";
    Bytes header(text.begin(), text.end());
    header.push_back(0x1A);
    header.resize(256, 0);
    return header;
}

Bytes Record(std::uint16_t id, const Bytes& data) {
    Bytes out{static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8),
              static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(data.size() >> 8)};
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes Filled(std::size_t size, std::uint8_t seed) {
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(seed + i * 7);
    return out;
}

Bytes GetItem(SF_HANDLE h, int id) {
    unsigned long length = 0;
    if (sfGetSessionItem(h, id, &length, nullptr) != 0) return {};
    Bytes data(length);
    EXPECT_EQ(sfGetSessionItem(h, id, &length, data.data()), 0);
    return data;
}

int Put(SF_HANDLE h, int id, const Bytes& data) {
    return sfPutSessionItem(h, id, static_cast<unsigned long>(data.size()), data.data());
}

class SessionFile : public ::testing::Test {
protected:
    void TearDown() override {
        for (SF_HANDLE h = 1; h <= 64; ++h) sfReleaseSessionFile(h);
    }
    lktest::TempDir m_dir;
    std::string m_path = m_dir / "SESSION.LKS";
};

TEST_F(SessionFile, NewSessionIsWrittenWithDefaultHeaderAndOneRecord) {
    const SF_HANDLE h = sfOpenSessionFile(m_path.c_str());
    ASSERT_GT(h, 0);
    const Bytes eight{8, 0};
    ASSERT_EQ(Put(h, 18, eight), 0);
    ASSERT_EQ(sfFlushSessionFile(h), 0);
    const Bytes file = lktest::ReadFileBytes(m_path);
    EXPECT_EQ(file, Concat({DefaultHeader(), {0x12, 0x00, 0x02, 0x00, 0x08, 0x00}}));
    EXPECT_EQ(file.size(), 262u);
    EXPECT_EQ(sfCloseSessionFile(h), 0);
}

TEST_F(SessionFile, OpenAcceptsFilesUpTo32768Bytes) {
    const struct {
        std::size_t size;
        bool opens;
    } cases[] = {{32768, true}, {32769, false}};
    for (const auto& c : cases) {
        const Bytes file = Concat({DefaultHeader(), Record(1, Filled(c.size - 256 - 4, 1))});
        ASSERT_EQ(file.size(), c.size);
        lktest::WriteFileBytes(m_path, file);
        const SF_HANDLE h = sfOpenSessionFile(m_path.c_str());
        if (c.opens) {
            EXPECT_GT(h, 0) << c.size;
            EXPECT_EQ(GetItem(h, 1).size(), c.size - 260);
            sfReleaseSessionFile(h);
        } else {
            EXPECT_EQ(h, -4) << c.size;
        }
    }
}

TEST_F(SessionFile, AcceptedHeadersAreWrittenBackUnchanged) {
    const struct {
        const char* start;
        int result;
    } cases[] = {{"LK V7.0 custom", 0}, {"LK V1.1 older", 0}, {"HA V old", 0}, {"LK V2.0", -1}, {"HA X", -1}};
    for (const auto& c : cases) {
        Bytes header(256, 0);
        std::memcpy(header.data(), c.start, std::strlen(c.start));
        header[200] = 0x5A;
        lktest::WriteFileBytes(m_path, Concat({header, Record(7, {1, 2, 3})}));
        const SF_HANDLE h = sfOpenSessionFile(m_path.c_str());
        if (c.result != 0) {
            EXPECT_EQ(h, c.result) << c.start;
            continue;
        }
        ASSERT_GT(h, 0) << c.start;
        ASSERT_EQ(Put(h, 9, {4}), 0);
        ASSERT_EQ(sfCloseSessionFile(h), 0);
        EXPECT_EQ(lktest::ReadFileBytes(m_path), Concat({header, Record(7, {1, 2, 3}), Record(9, {4})}))
            << c.start;
    }
}

TEST_F(SessionFile, RecordsOutOfOrderAreSortedAndRewritten) {
    const Bytes a = Filled(300, 1), b = Filled(400, 2), c = Filled(500, 3);
    lktest::WriteFileBytes(m_path, Concat({DefaultHeader(), Record(900, a), Record(20, b), Record(500, c)}));
    SF_HANDLE h = sfOpenSessionFile(m_path.c_str());
    ASSERT_GT(h, 0);
    EXPECT_EQ(GetItem(h, 20), b);
    EXPECT_EQ(GetItem(h, 500), c);
    EXPECT_EQ(GetItem(h, 900), a);
    // No change was made, but the file is out of order, so the flush rewrites it sorted.
    ASSERT_EQ(sfCloseSessionFile(h), 0);
    EXPECT_EQ(lktest::ReadFileBytes(m_path),
              Concat({DefaultHeader(), Record(20, b), Record(500, c), Record(900, a)}));
}

TEST_F(SessionFile, DamagedRecordsNeverClaimBytesThatAreNotThere) {
    const struct {
        const char* name;
        Bytes records;
        std::vector<std::pair<int, Bytes>> expected;
    } cases[] = {
        {"truncated last record", Concat({Record(5, {1, 2}), {6, 0, 50, 0, 9, 9}}), {{5, {1, 2}}}},
        {"end record", Concat({Record(5, {1}), {0, 0, 0xFF, 0xFF}, Record(6, {2})}), {{5, {1}}}},
        {"empty id-0 record skipped", Concat({{0, 0, 0, 0}, Record(6, {2})}), {{6, {2}}}},
        {"id 0 with data dropped", Concat({Record(0, {7, 7}), Record(6, {2})}), {{6, {2}}}},
        {"id above 32767 dropped", Concat({Record(40000, {7}), Record(6, {2})}), {{6, {2}}}},
        {"repeated id keeps the last", Concat({Record(6, {1}), Record(6, {2, 3})}), {{6, {2, 3}}}},
        {"odd trailing bytes", Concat({Record(6, {2}), {1, 0}}), {{6, {2}}}},
    };
    for (const auto& c : cases) {
        lktest::WriteFileBytes(m_path, Concat({DefaultHeader(), c.records}));
        const SF_HANDLE h = sfOpenSessionFile(m_path.c_str());
        ASSERT_GT(h, 0) << c.name;
        for (const auto& [id, data] : c.expected) EXPECT_EQ(GetItem(h, id), data) << c.name;
        sfReleaseSessionFile(h);
    }
}

TEST_F(SessionFile, PutKeepsOtherItemsIntactWhileOneGrowsAndShrinks) {
    const SF_HANDLE h = sfOpenSessionFile(m_path.c_str());
    ASSERT_GT(h, 0);
    const Bytes before = Filled(100, 10);
    // Fills the data to just below a 4096-byte boundary, so that growth crosses it.
    const Bytes after = Filled(4096 - 256 - 100 - 10, 20);
    ASSERT_EQ(Put(h, 40, before), 0);
    ASSERT_EQ(Put(h, 50, Filled(10, 30)), 0);
    ASSERT_EQ(Put(h, 60, after), 0);
    for (const std::size_t size : {10u, 30u, 4u, 5000u, 0u, 7u}) {
        const Bytes item = Filled(size, static_cast<std::uint8_t>(size));
        ASSERT_EQ(Put(h, 50, item), 0);
        EXPECT_EQ(GetItem(h, 40), before) << size;
        EXPECT_EQ(GetItem(h, 50), item) << size;
        EXPECT_EQ(GetItem(h, 60), after) << size;
    }
    ASSERT_EQ(sfCloseSessionFile(h), 0);
    EXPECT_EQ(lktest::ReadFileBytes(m_path),
              Concat({DefaultHeader(), Record(40, before), Record(50, Filled(7, 7)), Record(60, after)}));
}

TEST_F(SessionFile, GetCopiesAtMostTheGivenLengthAndLeavesIt) {
    const SF_HANDLE h = sfOpenSessionFile("");
    ASSERT_GT(h, 0);
    ASSERT_EQ(Put(h, 3, Filled(10, 1)), 0);
    Bytes buffer(8, 0xEE);
    unsigned long length = 4;
    ASSERT_EQ(sfGetSessionItem(h, 3, &length, buffer.data()), 0);
    EXPECT_EQ(length, 4u);
    const Bytes item = Filled(10, 1);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 4), Bytes(item.begin(), item.begin() + 4));
    EXPECT_EQ(buffer[4], 0xEE);
    ASSERT_EQ(sfGetSessionItem(h, 3, &length, nullptr), 0);
    EXPECT_EQ(length, 10u);
}

TEST_F(SessionFile, EmptyItemIsReadableButNotWritten) {
    const SF_HANDLE h = sfOpenSessionFile(m_path.c_str());
    ASSERT_EQ(Put(h, 5, {}), 0);
    ASSERT_EQ(Put(h, 6, {1}), 0);
    unsigned long length = 99;
    ASSERT_EQ(sfGetSessionItem(h, 5, &length, nullptr), 0);
    EXPECT_EQ(length, 0u);
    ASSERT_EQ(sfCloseSessionFile(h), 0);
    EXPECT_EQ(lktest::ReadFileBytes(m_path), Concat({DefaultHeader(), Record(6, {1})}));
}

TEST_F(SessionFile, BadHandlesIdsLengthsAndPathsAreRefused) {
    unsigned long length = 1;
    char name[8];
    const std::uint8_t byte = 1;
    for (const SF_HANDLE bad : {0, -1, 65, 3}) {
        EXPECT_EQ(sfGetSessionItem(bad, 1, &length, nullptr), -3) << bad;
        EXPECT_EQ(sfPutSessionItem(bad, 1, 1, &byte), -3) << bad;
        EXPECT_EQ(sfFlushSessionFile(bad), -3) << bad;
        EXPECT_EQ(sfCloseSessionFile(bad), -3) << bad;
        EXPECT_EQ(sfReleaseSessionFile(bad), -3) << bad;
        EXPECT_EQ(sfGetSessionFileName(bad, sizeof name, name), -3) << bad;
        EXPECT_EQ(sfSetSessionFileName(bad, "x"), -3) << bad;
    }
    const SF_HANDLE h = sfOpenSessionFile("");
    ASSERT_EQ(h, 1);
    for (const int id : {0, -1, 32768, 65536 + 18}) {
        EXPECT_EQ(sfPutSessionItem(h, id, 1, &byte), -3) << id;
        EXPECT_EQ(sfGetSessionItem(h, id, &length, nullptr), -3) << id;
    }
    const Bytes too_long(65536, 0);
    EXPECT_EQ(sfPutSessionItem(h, 1, 65536, too_long.data()), -3);
    EXPECT_EQ(sfPutSessionItem(h, 1, 4, nullptr), -3);
    EXPECT_EQ(sfGetSessionItem(h, 1, &length, nullptr), -3) << "nothing was stored";

    const Bytes longest(65535, 7);
    EXPECT_EQ(sfPutSessionItem(h, 1, 65535, longest.data()), 0);
    EXPECT_EQ(GetItem(h, 1), longest);

    const std::string folder = m_dir.Path() + "\\";
    const std::string longest_path = folder + std::string(259 - folder.size(), 'a');
    const std::string long_path = longest_path + "a";
    EXPECT_EQ(sfOpenSessionFile(long_path.c_str()), -3);
    EXPECT_EQ(sfSetSessionFileName(h, long_path.c_str()), -3);
    EXPECT_EQ(sfSetSessionFileName(h, longest_path.c_str()), 0);
    const SF_HANDLE longest_named = sfOpenSessionFile(longest_path.c_str());
    EXPECT_GT(longest_named, 0);
}

TEST_F(SessionFile, SixtyFourSlotsThenNone) {
    for (SF_HANDLE expected = 1; expected <= 64; ++expected) ASSERT_EQ(sfOpenSessionFile(nullptr), expected);
    EXPECT_EQ(sfOpenSessionFile(nullptr), 0);
    ASSERT_EQ(sfReleaseSessionFile(17), 0);
    EXPECT_EQ(sfOpenSessionFile(nullptr), 17) << "the lowest free slot is claimed";
}

TEST_F(SessionFile, UnnamedSessionFlushesOnlyOnceNamed) {
    const SF_HANDLE h = sfOpenSessionFile("");
    ASSERT_EQ(Put(h, 1, {1}), 0);
    EXPECT_EQ(sfFlushSessionFile(h), -5);
    char name[4];
    EXPECT_EQ(sfGetSessionFileName(h, sizeof name, name), -3);
    ASSERT_EQ(sfSetSessionFileName(h, m_path.c_str()), 0);
    EXPECT_EQ(sfFlushSessionFile(h), 0);
    EXPECT_EQ(lktest::ReadFileBytes(m_path), Concat({DefaultHeader(), Record(1, {1})}));
}

TEST_F(SessionFile, FileNameIsCopiedLikeStrncpy) {
    const SF_HANDLE h = sfOpenSessionFile("C:\\a\\b.lks");
    ASSERT_GT(h, 0);
    char wide[16];
    std::memset(wide, 'z', sizeof wide);
    ASSERT_EQ(sfGetSessionFileName(h, sizeof wide, wide), 0);
    EXPECT_EQ(std::string(wide, sizeof wide), std::string("C:\\a\\b.lks") + std::string(6, '\0'));
    char narrow[6];
    std::memset(narrow, 'z', sizeof narrow);
    ASSERT_EQ(sfGetSessionFileName(h, sizeof narrow, narrow), 0);
    EXPECT_EQ(std::string(narrow, sizeof narrow), "C:\\a\\b");
}

TEST_F(SessionFile, FlushFailsWhenEveryTemporaryNameIsTaken) {
    lktest::WriteFileBytes(m_path, Concat({DefaultHeader(), Record(1, {1})}));
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string base = "SESSIONX";
    for (int position = 7; position >= 0; --position) {
        for (const char c : alphabet) {
            base[position] = c;
            lktest::WriteFileBytes(m_dir / (base + ".TMP"), {});
        }
    }
    const SF_HANDLE h = sfOpenSessionFile(m_path.c_str());
    ASSERT_EQ(Put(h, 2, {2}), 0);
    EXPECT_EQ(sfFlushSessionFile(h), -5);
    EXPECT_EQ(lktest::ReadFileBytes(m_path), Concat({DefaultHeader(), Record(1, {1})}));
    // The last candidate has a 9 in all eight places; once it is free the flush goes through.
    ASSERT_TRUE(DeleteFileA((m_dir / "99999999.TMP").c_str()));
    EXPECT_EQ(sfFlushSessionFile(h), 0);
    EXPECT_EQ(lktest::ReadFileBytes(m_path), Concat({DefaultHeader(), Record(1, {1}), Record(2, {2})}));
}

TEST_F(SessionFile, LockedTargetKeepsItsBytesAndTheChangesStayPending) {
    const Bytes old_file = Concat({DefaultHeader(), Record(1, {1})});
    lktest::WriteFileBytes(m_path, old_file);
    const SF_HANDLE h = sfOpenSessionFile(m_path.c_str());
    ASSERT_EQ(Put(h, 1, {9, 9}), 0);
    {
        HANDLE lock =
            CreateFileA(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(lock, INVALID_HANDLE_VALUE);
        EXPECT_EQ(sfFlushSessionFile(h), -5);
        CloseHandle(lock);
    }
    EXPECT_EQ(lktest::ReadFileBytes(m_path), old_file);
    WIN32_FIND_DATAA found;
    HANDLE leftovers = FindFirstFileA((m_dir / "*.TMP").c_str(), &found);
    EXPECT_EQ(leftovers, INVALID_HANDLE_VALUE) << "a failed flush leaves no temporary file";
    if (leftovers != INVALID_HANDLE_VALUE) FindClose(leftovers);
    EXPECT_EQ(sfFlushSessionFile(h), 0);
    EXPECT_EQ(lktest::ReadFileBytes(m_path), Concat({DefaultHeader(), Record(1, {9, 9})}));
}

TEST_F(SessionFile, FlushRefusesToWriteAFileThatOpenWouldRefuse) {
    const Bytes old_file = Concat({DefaultHeader(), Record(1, {1})});
    lktest::WriteFileBytes(m_path, old_file);
    const SF_HANDLE h = sfOpenSessionFile(m_path.c_str());
    ASSERT_EQ(Put(h, 2, Filled(20000, 1)), 0);
    ASSERT_EQ(Put(h, 3, Filled(20000, 2)), 0);
    EXPECT_EQ(sfFlushSessionFile(h), -4);
    EXPECT_EQ(sfFlushSessionFile(h), -4) << "the changes are still pending";
    EXPECT_EQ(lktest::ReadFileBytes(m_path), old_file);
    ASSERT_EQ(Put(h, 3, {}), 0);
    EXPECT_EQ(sfFlushSessionFile(h), 0);
    EXPECT_EQ(lktest::ReadFileBytes(m_path),
              Concat({DefaultHeader(), Record(1, {1}), Record(2, Filled(20000, 1))}));
}

TEST_F(SessionFile, CloseAfterFailedFlushReportsItAndFreesTheSlot) {
    const SF_HANDLE h = sfOpenSessionFile((m_dir / "missing-folder\\S.LKS").c_str());
    ASSERT_GT(h, 0);
    ASSERT_EQ(Put(h, 1, {1}), 0);
    EXPECT_EQ(sfCloseSessionFile(h), -5);
    unsigned long length = 0;
    EXPECT_EQ(sfGetSessionItem(h, 1, &length, nullptr), -3);
}

// A writer that is killed at any moment of its flushes leaves the old file or the new one.
TEST_F(SessionFile, KilledWriterLeavesOldOrNewFile) {
    const std::string writer = std::string(LK_PEER_DIR) + "\\sf_writer.exe";
    for (int round = 0; round < 12; ++round) {
        PROCESS_INFORMATION process{};
        ASSERT_TRUE(lktest::StartProcess("\"" + writer + "\" \"" + m_path + "\"", &process))
            << "in round " << round;
        // The writer creates the file before its first flush of the loop; wait for it, then a
        // little more, different each round.
        for (int i = 0; i < 500 && GetFileAttributesA(m_path.c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
            Sleep(2);
        Sleep(3 + round * 7 % 40);
        TerminateProcess(process.hProcess, 9);
        WaitForSingleObject(process.hProcess, 10000);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);

        const SF_HANDLE h = sfOpenSessionFile(m_path.c_str());
        ASSERT_GT(h, 0) << "round " << round;
        const Bytes first = GetItem(h, 100), second = GetItem(h, 200);
        ASSERT_EQ(first.size(), 12000u)
            << "round " << round << ", file of " << lktest::ReadFileBytes(m_path).size();
        EXPECT_EQ(first, second) << "round " << round;
        EXPECT_EQ(first, Bytes(12000, first[0])) << "round " << round;
        sfReleaseSessionFile(h);
    }
}

}  // namespace
