// The search automaton against a naive search, its stored form, and its limits.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "lk_strsrch.h"

namespace {

// Raised by the replaced allocation operators below. They serve the whole test program, so a test
// can use only the difference between two readings, never the absolute count.
std::atomic<long> g_allocations{0};

}  // namespace

// A size of 0 becomes 1 because malloc(0) may return null, which would be taken here for a failed
// allocation and thrown.
void* operator new(std::size_t size) {
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Forwards to the single-object form, so an array is counted once.
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    ++g_allocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
// Every replaced delete must end in free, since every replaced new takes its block from malloc.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace {

struct Match {
    size_t at;
    uint16_t id;
    bool operator==(const Match&) const = default;
};

// The callback is given only an id, so Feed keeps the index of the current character in "at" and
// OnMatch copies it into each match.
struct Recorder {
    std::vector<Match> matches;
    size_t at = 0;
};

// The user value is the address of the Recorder that was passed to StrSrchNextChar.
void LKAPI OnMatch(uintptr_t user, uint16_t id) {
    auto* r = reinterpret_cast<Recorder*>(user);
    r->matches.push_back({r->at, id});
}

// Writes append at the end while reads advance from read_at, so one object can be saved into and
// then loaded from without a rewind.
class MemoryStream final : public lk::ByteStream {
public:
    bool Write(const void* data, uint32_t size) override {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
        return true;
    }
    bool Read(void* data, uint32_t size) override {
        // A read that cannot be met in full fails and consumes nothing. The subtraction cannot
        // wrap, because read_at advances only after this check.
        if (size > bytes.size() - read_at) return false;
        std::memcpy(data, bytes.data() + read_at, size);
        read_at += size;
        return true;
    }
    std::vector<uint8_t> bytes;
    size_t read_at = 0;
};

struct Pattern {
    std::string text;
    uint16_t id;
};

// Leaves the automaton unbuilt, so more patterns can still be added; starting a search or calling
// StrSrchInit builds it. The caller destroys the handle.
STRSRCH_HANDLE Make(const std::vector<Pattern>& patterns) {
    STRSRCH_HANDLE a = nullptr;
    EXPECT_EQ(StrSrchCreate(&a), STRSRCH_OK);
    for (const auto& p : patterns)
        EXPECT_EQ(StrSrchAddStr(a, static_cast<uint16_t>(p.text.size()), p.text.data(), p.id), STRSRCH_OK);
    return a;
}

// Runs one whole search over the text. A match is recorded at the index of its last character,
// because the callback runs while that character is being fed. The cast to uint8_t keeps bytes
// from 0x80 up from turning into negative values.
std::vector<Match> Feed(STRSRCH_HANDLE a, const std::string& text) {
    STRSRCH_SEARCH s = nullptr;
    EXPECT_EQ(StrSrchStartSrch(&s, a, OnMatch), STRSRCH_OK);
    Recorder r;
    for (r.at = 0; r.at < text.size(); ++r.at)
        EXPECT_EQ(StrSrchNextChar(s, reinterpret_cast<uintptr_t>(&r), static_cast<uint8_t>(text[r.at])),
                  static_cast<uint8_t>(text[r.at]));
    EXPECT_EQ(StrSrchStopSrch(s), STRSRCH_OK);
    return r.matches;
}

// Every pattern ending at each position; order within a position is not compared here.
std::vector<Match> Naive(const std::vector<Pattern>& patterns, const std::string& text) {
    std::vector<Match> out;
    // A pattern ending at "end" starts at end + 1 minus its length: "CARRIER" ending at 9 in "NO
    // CARRIER" starts at 3. The length is compared first, so that the unsigned subtraction cannot
    // wrap for patterns longer than the text so far.
    for (size_t end = 0; end < text.size(); ++end)
        for (const auto& p : patterns)
            if (p.text.size() <= end + 1 && text.compare(end + 1 - p.text.size(), p.text.size(), p.text) == 0)
                out.push_back({end, p.id});
    return out;
}

// Orders matches at the same position by id, so that results can be compared without regard to the
// order in which the automaton reports them.
void SortWithinPositions(std::vector<Match>& m) {
    std::stable_sort(m.begin(), m.end(),
                     [](const Match& a, const Match& b) { return a.at != b.at ? a.at < b.at : a.id < b.id; });
}

// Saves and loads through one stream and returns a second automaton. The original stays with the
// caller, so both handles have to be destroyed. The result of StrSrchInit is ignored, since it
// reports an error for an automaton that is already built.
STRSRCH_HANDLE SaveAndRestore(STRSRCH_HANDLE a, std::vector<uint8_t>* stored = nullptr) {
    StrSrchInit(a);  // already built when a search ran on it
    MemoryStream stream;
    uint32_t size = 0;
    EXPECT_EQ(lk::StrSrchSave(a, &stream, &size), STRSRCH_OK);
    EXPECT_EQ(size, stream.bytes.size());
    if (stored) *stored = stream.bytes;
    STRSRCH_HANDLE restored = nullptr;
    EXPECT_EQ(lk::StrSrchLoad(&restored, stream), STRSRCH_OK);
    return restored;
}

TEST(StrSrch, ReportsInListOrder) {
    struct Case {
        std::vector<Pattern> patterns;
        std::string text;
        std::vector<Match> expected;
    };
    // Where two patterns end on the same character, the shorter is reported first here, whichever
    // was added first. Of two equal texts, the one added later comes first: "RING" gives 6, then
    // 5.
    const Case cases[] = {
        {{{"CARRIER", 1}, {"NO CARRIER", 2}}, "NO CARRIER", {{9, 1}, {9, 2}}},
        {{{"OK", 1}, {"OKAY", 2}}, "OKAY", {{1, 1}, {3, 2}}},
        {{{"RING", 5}, {"RING", 6}}, "xRINGx", {{4, 6}, {4, 5}}},
        {{{"\x80\x81", 3}, {"\x81", 4}}, "a\x80\x81\x81", {{2, 4}, {2, 3}, {3, 4}}},
        {{{"A", 7}}, "AAA", {{0, 7}, {1, 7}, {2, 7}}},
        {{{"ABAB", 1}, {"BA", 2}}, "ABABAB", {{2, 2}, {3, 1}, {4, 2}, {5, 1}}},
    };
    for (const auto& c : cases) {
        STRSRCH_HANDLE a = Make(c.patterns);
        EXPECT_EQ(Feed(a, c.text), c.expected) << c.text;
        EXPECT_EQ(StrSrchDestroy(a), STRSRCH_OK);
    }
}

TEST(StrSrch, AgreesWithNaiveSearchAlsoAfterRestoring) {
    // A fixed seed and plain remainders, instead of a library distribution, repeat the same rounds
    // on every run.
    std::mt19937 random(20261229);
    for (int round = 0; round < 40; ++round) {
        // A small alphabet, including the bytes the automaton treats specially, makes overlaps common.
        const std::string alphabet = round % 2 ? std::string("ab\x80\x81", 4) : std::string("abc");
        auto pick = [&](size_t length) {
            std::string s;
            for (size_t i = 0; i < length; ++i) s += alphabet[random() % alphabet.size()];
            return s;
        };
        std::vector<Pattern> patterns;
        // Up to 12 patterns of 1 to 5 characters from so few letters will often repeat a text
        // under another id; each of those ids has to be reported.
        const int count = 1 + static_cast<int>(random() % 12);
        for (int i = 0; i < count; ++i)
            patterns.push_back({pick(1 + random() % 5), static_cast<uint16_t>(i)});
        const std::string text = pick(300);
        auto expected = Naive(patterns, text);
        SortWithinPositions(expected);

        STRSRCH_HANDLE a = Make(patterns);
        auto found = Feed(a, text);
        SortWithinPositions(found);
        EXPECT_EQ(found, expected) << "round " << round;

        STRSRCH_HANDLE restored = SaveAndRestore(a);
        ASSERT_NE(restored, nullptr);
        auto again = Feed(restored, text);
        SortWithinPositions(again);
        EXPECT_EQ(again, expected) << "round " << round << " restored";
        StrSrchDestroy(a);
        StrSrchDestroy(restored);
    }
}

TEST(StrSrch, AllocatesNothingPerCharacter) {
    STRSRCH_HANDLE a = Make({{"CONNECT", 1}, {"NO CARRIER", 2}, {"OK", 3}});
    STRSRCH_SEARCH s = nullptr;
    ASSERT_EQ(StrSrchStartSrch(&s, a, OnMatch), STRSRCH_OK);
    Recorder r;
    // Room for all matches is reserved before the count is read, because a growing vector would
    // allocate inside OnMatch and be counted against the search.
    r.matches.reserve(1000);
    const std::string text = "xxOK\r\nCONNECT 9600\r\nNO CARRIER\r\n";
    const long before = g_allocations;
    for (int i = 0; i < 20; ++i)
        for (char c : text) StrSrchNextChar(s, reinterpret_cast<uintptr_t>(&r), static_cast<uint8_t>(c));
    EXPECT_EQ(g_allocations - before, 0);
    // The text holds each of the three patterns once and is fed 20 times.
    EXPECT_EQ(r.matches.size(), 60u);
    StrSrchStopSrch(s);
    StrSrchDestroy(a);
}

TEST(StrSrch, StreamLayout) {
    STRSRCH_HANDLE a = Make({{"AB", 9}});
    std::vector<uint8_t> stored;
    STRSRCH_HANDLE restored = SaveAndRestore(a, &stored);
    // Root record of 'A' leads to state 1; states: 0 root, 1 one-edge on 'B' to 2, 2 final with id 9.
    auto u16 = [&](size_t at) { return static_cast<uint16_t>(stored[at] | stored[at + 1] << 8); };
    auto u32 = [&](size_t at) { return static_cast<uint32_t>(u16(at) | u16(at + 2) << 16); };
    EXPECT_EQ(u32(0), 0x6A739D1Fu);
    // After the 4-byte signature come 256 root records of 12 bytes, indexed by character, with the
    // next state at offset 4 in each. They end at 4 + 3072 = 3076.
    EXPECT_EQ(u16(4 + 12 * 'A' + 4), 1);
    // No pattern starts with 'B', so its record leads back to the root.
    EXPECT_EQ(u16(4 + 12 * 'B' + 4), 0);
    // Size in bytes of the state records, which start at 3080: 3 states of 12 bytes make 36.
    const uint32_t p = u32(3076);
    EXPECT_EQ(p, 36u);
    EXPECT_EQ(stored[3080 + 12], 'B');
    EXPECT_EQ(u16(3080 + 12 + 4), 2);
    EXPECT_EQ(stored[3080 + 24], 0x81);
    // For a final state, the field at offset 4 is not a next state but the index of its first
    // entry in the table of 16-bit values.
    const uint16_t first = u16(3080 + 24 + 4);
    const uint32_t t = u32(3080 + p);
    // The fixed parts are 4 bytes of signature, 3072 of root records, 4 for each of the two sizes
    // and 4 of closing signature, 3088 in all; the states add p bytes and the table 2 for each of
    // its t entries.
    EXPECT_EQ(stored.size(), 3088u + p + 2 * t);
    EXPECT_EQ(u16(3084 + p + 2 * first), 9);
    EXPECT_EQ(u16(3084 + p + 2 * first + 2), 0xFFFE);
    EXPECT_EQ(u32(3084 + p + 2 * t), 0x3E2C19D1u);
    StrSrchDestroy(a);
    StrSrchDestroy(restored);
}

TEST(StrSrch, RestoreRefusesDamagedStreams) {
    STRSRCH_HANDLE a = Make({{"NO CARRIER", 2}, {"CARRIER", 1}, {"OK", 3}});
    std::vector<uint8_t> good;
    StrSrchDestroy(SaveAndRestore(a, &good));
    // The low two bytes are enough: the root and 10 + 7 + 2 pattern states make 20 records, 240
    // bytes.
    const uint32_t p = good[3076] | good[3077] << 8;
    struct Case {
        const char* name;
        size_t at;
        uint8_t value;
        uint16_t expected;
    };
    // Each case changes one byte of a good stream. With 20 states, 0x7F (127) is no valid state
    // number, and the value 1 makes the failure link of state 1 point to itself, which a search
    // following links would never leave.
    const Case cases[] = {
        {"start signature", 0, 0, STRSRCH_ERR_SIGNATURE},
        {"end signature", good.size() - 1, 0, STRSRCH_ERR_SIGNATURE},
        {"state size not a multiple of 12", 3076, static_cast<uint8_t>(p + 1), STRSRCH_ERR_SIGNATURE},
        {"root record past the states", 4 + 12 * 'O' + 4, 0x7F, STRSRCH_ERR_SIGNATURE},
        {"failure link past the states", 3080 + 12 + 8, 0x7F, STRSRCH_ERR_SIGNATURE},
        {"failure link loop", 3080 + 12 + 8, 1, STRSRCH_ERR_SIGNATURE},
        {"entry run past the table", 3080 + 12 * 10 + 4, 0xF0, STRSRCH_ERR_SIGNATURE},
    };
    for (const auto& c : cases) {
        MemoryStream stream;
        stream.bytes = good;
        stream.bytes[c.at] = c.value;
        STRSRCH_HANDLE restored = nullptr;
        EXPECT_EQ(lk::StrSrchLoad(&restored, stream), c.expected) << c.name;
        // A refused load must leave the handle null, so there is nothing to destroy.
        EXPECT_EQ(restored, nullptr) << c.name;
    }
    MemoryStream truncated;
    // Losing 3 bytes cuts into the closing signature. That is reported as a failed read, not as a
    // wrong signature.
    truncated.bytes.assign(good.begin(), good.end() - 3);
    STRSRCH_HANDLE restored = nullptr;
    EXPECT_EQ(lk::StrSrchLoad(&restored, truncated), STRSRCH_ERR_STREAM);
    StrSrchDestroy(a);
}

TEST(StrSrch, LimitsAndLifecycle) {
    STRSRCH_HANDLE a = nullptr;
    ASSERT_EQ(StrSrchCreate(&a), STRSRCH_OK);
    EXPECT_EQ(StrSrchAddStr(a, 2, "OK", 0x8000), STRSRCH_ERR_MEMORY);
    // 2047 states are free; a pattern needing more is refused whole, and the earlier ones work.
    const std::string long_one(2000, 'x');
    ASSERT_EQ(StrSrchAddStr(a, static_cast<uint16_t>(long_one.size()), long_one.data(), 1), STRSRCH_OK);
    // After 2000 of the 2047 states, 47 are left: 48 characters are refused, 47 fit exactly, and
    // then not even "z" has room.
    const std::string too_long(48, 'y');
    EXPECT_EQ(StrSrchAddStr(a, static_cast<uint16_t>(too_long.size()), too_long.data(), 2),
              STRSRCH_ERR_MEMORY);
    ASSERT_EQ(StrSrchAddStr(a, 47, too_long.data(), 3), STRSRCH_OK);
    EXPECT_EQ(StrSrchAddStr(a, 1, "z", 4), STRSRCH_ERR_MEMORY);
    // The last of 47 characters has index 46. Only id 3 is reported, so the refused pattern left
    // nothing behind. Feeding also builds the automaton, which changes the error for the next
    // pattern from memory to built.
    EXPECT_EQ(Feed(a, std::string(47, 'y')), (std::vector<Match>{{46, 3}}));
    EXPECT_EQ(StrSrchAddStr(a, 1, "z", 4), STRSRCH_ERR_BUILT);

    STRSRCH_SEARCH s = nullptr;
    ASSERT_EQ(StrSrchStartSrch(&s, a, OnMatch), STRSRCH_OK);
    // An automaton cannot be destroyed while a search on it is open; the search has to be stopped
    // first.
    EXPECT_EQ(StrSrchDestroy(a), STRSRCH_ERR_HANDLE);
    EXPECT_EQ(StrSrchStopSrch(s), STRSRCH_OK);
    EXPECT_EQ(StrSrchStopSrch(s), STRSRCH_ERR_NOT_BUILT);
    EXPECT_EQ(StrSrchDestroy(a), STRSRCH_OK);
    EXPECT_EQ(StrSrchDestroy(a), STRSRCH_ERR_HANDLE);
    EXPECT_EQ(StrSrchStartSrch(&s, a, OnMatch), STRSRCH_ERR_HANDLE);
    // Even without a search the character comes back, reduced to its low byte.
    EXPECT_EQ(StrSrchNextChar(nullptr, 0, 0x141), 0x41);

    // "a", "aa", ... each end with every shorter one: 400 of them need over 65535 table entries.
    ASSERT_EQ(StrSrchCreate(&a), STRSRCH_OK);
    // The pattern of length n ends with n patterns, itself included, so the table needs 1 + 2 +
    // ... + 400 = 80200 entries. Just 400 states are used, so it is the build that fails and not
    // the adding.
    for (uint16_t n = 1; n <= 400; ++n)
        ASSERT_EQ(StrSrchAddStr(a, n, std::string(n, 'a').data(), n), STRSRCH_OK) << n;
    EXPECT_EQ(StrSrchInit(a), STRSRCH_ERR_MEMORY);
    EXPECT_EQ(StrSrchInit(a), STRSRCH_ERR_MEMORY);
    EXPECT_EQ(StrSrchAddStr(a, 1, "b", 401), STRSRCH_OK);  // still not built
    EXPECT_EQ(StrSrchDestroy(a), STRSRCH_OK);

    STRSRCH_HANDLE unbuilt = Make({{"x", 1}});
    uint32_t size = 0;
    // The unbuilt state is what gets reported, although the stream is null as well.
    EXPECT_EQ(lk::StrSrchSave(unbuilt, nullptr, &size), STRSRCH_ERR_NOT_BUILT);
    EXPECT_EQ(StrSrchInit(unbuilt), STRSRCH_OK);
    EXPECT_EQ(StrSrchInit(unbuilt), STRSRCH_ERR_BUILT);
    StrSrchDestroy(unbuilt);
}

}  // namespace
