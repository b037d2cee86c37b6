// The search automaton: a trie of the patterns with failure links and merged outputs, compacted
// into a flat state array and a table of 16-bit entries once it is built.
#include "lk_strsrch.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_set>
#include <vector>

#include "byte_order.h"

namespace {

// Finds many byte patterns at once in a stream fed one character at a time, by the Aho-Corasick
// method. Patterns are first added to a trie; building adds the failure links and flattens it into
// arrays, after which no pattern can be added. Each search keeps only its current state and
// reports pattern ids through its callback, so several searches can share one built automaton. A
// search must be stopped before its automaton is destroyed. A built automaton can also be saved to
// a stream and loaded back ready for searching.
constexpr uint32_t kAutomatonSignature = 0x143255AA;
constexpr uint32_t kSearchSignature = 0x37AA5592;
constexpr uint32_t kStreamSignature = 0x6A739D1F;
constexpr uint32_t kStreamEndSignature = 0x3E2C19D1;
constexpr uint16_t kBuiltFlag = 0x8000;
constexpr uint16_t kStateCapacity = 2048;
// Marks a missing edge. It cannot be mistaken for a state, because state numbers stay below
// kStateCapacity.
constexpr uint16_t kNone = 0xFFFF;
constexpr uint16_t kOutputMark = 0xFFFF;  // entry character of an output, before building
constexpr uint16_t kEdgesFollow = 0xFFFF;
constexpr uint16_t kNoEdges = 0xFFFE;
// Ends a run of outputs in the table. Pattern ids must keep this bit clear, so the two markers
// above, which have it set, cannot be read as ids.
constexpr uint16_t kTopBit = 0x8000;
constexpr uint8_t kKindSet = 0x80;
constexpr uint8_t kKindFinal = 0x81;
constexpr uint32_t kRecordSize = 12;
constexpr uint32_t kRootRecords = 256;
constexpr uint32_t kMaxTable = 0xFFFF;

struct Entry {
    uint16_t character;  // kOutputMark for an output
    uint16_t value;      // next state, or the pattern id of an output
};

struct BuildState {
    std::vector<Entry> entries;  // front first, as the list is kept
    uint16_t link = 0;
};

// The compact form of a state. Unless it is one of the two set kinds, kind is the character of the
// state's only edge and index is that edge's target, so such a state needs no table entries.
struct BuiltState {
    uint8_t kind = kKindFinal;
    uint16_t index = 0;  // one-edge target, or first table entry
    uint16_t link = 0;
};

bool IsSetKind(uint8_t kind) {
    return kind == kKindSet || kind == kKindFinal;
}

}  // namespace

// Before building, the trie lives in build and root, and root holds kNone where no pattern starts.
// Afterwards states, table and root are used, build is empty, and a root entry of 0 means no edge.
struct STRSRCH_TAG {
    uint16_t flags = 0;
    uint16_t searches = 0;
    uint32_t signature = kAutomatonSignature;
    // State 0 is the root, whose edges are kept in the root array, so numbering of the others
    // starts at 1.
    uint16_t next_free = 1;
    std::vector<BuildState> build;
    std::vector<BuiltState> states;
    std::vector<uint16_t> table;
    std::array<uint16_t, kRootRecords> root{};

    bool Built() const { return (flags & kBuiltFlag) != 0; }
};

struct STRSRCH_SEARCH_TAG {
    uint32_t signature = kSearchSignature;
    STRSRCH_HANDLE automaton = nullptr;
    uint16_t state = 0;
    STRSRCH_CALLBACK callback = nullptr;
};

namespace {

// The set of handles now in use. It lets a stale handle be recognised without reading the memory
// it points to. The lock guards the set alone, not the objects, so callers must not destroy a
// handle while another thread is using it.
template <typename T>
class LiveSet {
public:
    void Add(T p) {
        std::lock_guard lock(m_lock);
        m_set.insert(p);
    }
    void Remove(T p) {
        std::lock_guard lock(m_lock);
        m_set.erase(p);
    }
    bool Contains(T p) {
        std::lock_guard lock(m_lock);
        return m_set.count(p) != 0;
    }

private:
    std::mutex m_lock;
    std::unordered_set<T> m_set;
};

LiveSet<STRSRCH_HANDLE>& LiveAutomatons() {
    // Allocated once and never freed, so that handles can still be checked and released while
    // other static objects are being destroyed.
    static auto* set = new LiveSet<STRSRCH_HANDLE>;
    return *set;
}
LiveSet<STRSRCH_SEARCH>& LiveSearches() {
    static auto* set = new LiveSet<STRSRCH_SEARCH>;
    return *set;
}

bool Valid(STRSRCH_HANDLE a) {
    // Membership comes first: the signature may be read only once the pointer is known to be live.
    return a && LiveAutomatons().Contains(a) && a->signature == kAutomatonSignature;
}
bool Valid(STRSRCH_SEARCH s) {
    return s && LiveSearches().Contains(s) && s->signature == kSearchSignature && Valid(s->automaton);
}

uint16_t BuildEdge(const BuildState& state, uint16_t character) {
    for (const Entry& e : state.entries)
        if (e.character == character) return e.value;
    return kNone;
}

bool HasOutputs(const BuildState& state) {
    return std::any_of(state.entries.begin(), state.entries.end(),
                       [](const Entry& e) { return e.character == kOutputMark; });
}

// A state with outputs, several edges or an edge on 0x80/0x81 is a set state; one without edges
// is final; the rest carry their one edge in the record.
uint8_t KindOf(const BuildState& state) {
    size_t edges = 0;
    bool outputs = false;
    uint16_t character = 0;
    for (const Entry& e : state.entries) {
        if (e.character == kOutputMark) {
            outputs = true;
        } else {
            ++edges;
            character = e.character;
        }
    }
    if (edges == 0) return kKindFinal;
    // 0x80 and 0x81 double as kind codes, so an edge on one of these characters has to go into the
    // table.
    if (outputs || edges > 1 || character == kKindSet || character == kKindFinal) return kKindSet;
    return static_cast<uint8_t>(character);
}

uint16_t Build(STRSRCH_HANDLE a) {
    // Linking and merging rewrite the states; an oversized table puts them back as they were.
    std::vector<BuildState> before = a->build;
    std::deque<uint16_t> queue;
    // States directly below the root link to the root. They start a breadth-first walk, so a
    // state's link target, being nearer to the root, is complete before the state itself is
    // handled.
    for (uint32_t c = 0; c < kRootRecords; ++c) {
        if (a->root[c] == kNone) continue;
        a->build[a->root[c]].link = 0;
        queue.push_back(a->root[c]);
    }
    while (!queue.empty()) {
        const uint16_t r = queue.front();
        queue.pop_front();
        std::vector<Entry> edges;
        for (const Entry& e : a->build[r].entries)
            if (e.character != kOutputMark) edges.push_back(e);
        std::stable_sort(edges.begin(), edges.end(),
                         [](const Entry& x, const Entry& y) { return x.character < y.character; });
        for (const Entry& edge : edges) {
            const uint16_t s = edge.value;
            queue.push_back(s);
            uint16_t f = a->build[r].link;
            uint16_t target = 0;
            // Follows the parent's failure links until a state has an edge on the same character,
            // or the root is reached. With "he" and "she", the parent "sh" links to "h", which has
            // an edge on e, so "she" links to "he".
            for (;;) {
                if (f == 0) {
                    target = a->root[edge.character] == kNone ? 0 : a->root[edge.character];
                    break;
                }
                target = BuildEdge(a->build[f], edge.character);
                if (target != kNone) break;
                f = a->build[f].link;
            }
            a->build[s].link = target;
            if (target != 0 && HasOutputs(a->build[target])) {
                // The target's outputs are copied to the front of this state's list, so one
                // arrival reports every pattern ending there. With ids 1 for "he" and 2 for "she",
                // reaching "she" reports 1 and then 2. The target already carries what it
                // inherited itself.
                std::vector<Entry> merged;
                for (const Entry& e : a->build[target].entries)
                    if (e.character == kOutputMark) merged.insert(merged.begin(), e);
                auto& list = a->build[s].entries;
                list.insert(list.begin(), merged.begin(), merged.end());
            }
        }
    }

    // Lay out the table before anything of the built form is stored.
    std::vector<BuiltState> states(a->next_free);
    std::vector<uint16_t> table;
    for (uint16_t i = 0; i < a->next_free; ++i) {
        const BuildState& b = a->build[i];
        BuiltState& out = states[i];
        out.kind = KindOf(b);
        out.link = b.link;
        if (!IsSetKind(out.kind)) {
            // A state of this kind has no outputs and exactly one edge, so the front entry is that
            // edge.
            out.index = b.entries.front().value;
            continue;
        }
        // Index of the state's run: its outputs, then kNoEdges, or kEdgesFollow with pairs of
        // character and target and a closing kEdgesFollow. The "she" state of the example is
        // stored as 1, 2, 0xFFFE. The size check after each run keeps the next index within 16
        // bits.
        out.index = static_cast<uint16_t>(table.size());
        for (const Entry& e : b.entries)
            if (e.character == kOutputMark) table.push_back(e.value);
        if (out.kind == kKindFinal) {
            table.push_back(kNoEdges);
        } else {
            table.push_back(kEdgesFollow);
            for (const Entry& e : b.entries) {
                if (e.character == kOutputMark) continue;
                table.push_back(e.character);
                table.push_back(e.value);
            }
            table.push_back(kEdgesFollow);
        }
        if (table.size() > kMaxTable) {
            a->build = std::move(before);
            return STRSRCH_ERR_MEMORY;
        }
    }
    // From here on 0 stands for a missing root edge, which leaves a search at the root.
    for (auto& r : a->root)
        if (r == kNone) r = 0;
    a->states = std::move(states);
    a->table = std::move(table);
    a->build.clear();
    a->build.shrink_to_fit();
    a->searches = 0;
    a->flags |= kBuiltFlag;
    return STRSRCH_OK;
}

// The next state on character, or kNone; the automaton is built.
uint16_t BuiltEdge(const STRSRCH_TAG& a, uint16_t x, uint8_t character) {
    const BuiltState& s = a.states[x];
    if (!IsSetKind(s.kind)) return s.kind == character ? s.index : kNone;
    if (s.kind == kKindFinal) return kNone;
    // Skips the outputs; the first value with the top bit set tells whether edges follow.
    size_t at = s.index;
    while (!(a.table[at] & kTopBit)) ++at;
    if (a.table[at] != kEdgesFollow) return kNone;
    for (++at; a.table[at] != kEdgesFollow; at += 2)
        if ((a.table[at] & 0xFF) == character) return a.table[at + 1];
    return kNone;
}

// Advances a search by one character. While the state has no matching edge it falls back along the
// failure links, and at the root an unmatched character is simply dropped. The callback runs
// before the new state is stored, so it must not stop this search.
void Feed(STRSRCH_SEARCH search, uintptr_t user, uint8_t character) {
    const STRSRCH_TAG& a = *search->automaton;
    uint16_t x = search->state;
    uint16_t next = kNone;
    for (;;) {
        if (x == 0) {
            next = a.root[character];
            if (next == 0 || next == kNone) {
                search->state = 0;
                return;
            }
            break;
        }
        next = BuiltEdge(a, x, character);
        if (next != kNone) break;
        x = a.states[x].link;
    }
    const BuiltState& s = a.states[next];
    if (IsSetKind(s.kind)) {
        for (size_t at = s.index; !(a.table[at] & kTopBit); ++at)
            if (search->callback) search->callback(user, a.table[at]);
        // A state without edges can only fall back, so the search moves to its link at once. No
        // match is lost, since the link's outputs were merged into this state and have just been
        // reported.
        if (s.kind == kKindFinal) next = s.link;
    }
    search->state = next;
}

// A restored automaton is used only when every index in it stays inside its arrays, every run
// of table entries is terminated and every chain of failure links reaches the root.
bool Consistent(const STRSRCH_TAG& a) {
    const size_t n = a.states.size();
    const size_t t = a.table.size();
    for (uint16_t r : a.root)
        if (r >= n) return false;
    for (const BuiltState& s : a.states) {
        if (s.link >= n) return false;
        if (!IsSetKind(s.kind)) {
            if (s.index >= n) return false;
            continue;
        }
        size_t at = s.index;
        while (at < t && !(a.table[at] & kTopBit)) ++at;
        if (at >= t) return false;
        if (a.table[at] == kNoEdges) continue;
        // Only a set state may have edges, and kEdgesFollow is the only other marker accepted.
        if (s.kind == kKindFinal || a.table[at] != kEdgesFollow) return false;
        for (++at;; at += 2) {
            if (at >= t) return false;
            if (a.table[at] == kEdgesFollow) break;
            // An edge takes two entries, so the target must lie inside the table as well as name
            // an existing state.
            if (at + 1 >= t || a.table[at + 1] >= n) return false;
        }
    }
    // Depth along failure links is at most the number of states.
    std::vector<uint8_t> reaches(n, 0);
    if (n) reaches[0] = 1;
    for (size_t i = 0; i < n; ++i) {
        size_t x = i;
        size_t steps = 0;
        // A chain without a loop passes through each state at most once, so more than n steps
        // prove a loop, such as 3 to 4 and back to 3. The links were range-checked above, so they
        // can be used as indexes here.
        while (!reaches[x] && steps <= n) {
            x = a.states[x].link;
            ++steps;
        }
        if (!reaches[x]) return false;
        // Marks the whole chain just walked, so later walks end as soon as they meet it.
        for (x = i; !reaches[x]; x = a.states[x].link) reaches[x] = 1;
    }
    return true;
}

class RecordWriter {
public:
    explicit RecordWriter(lk::ByteStream& out) : m_out(out) {}
    bool U32(uint32_t v) {
        uint8_t b[4];
        lk::WriteLe32(b, v);
        return m_out.Write(b, 4);
    }
    bool Record(uint8_t kind, uint16_t index, uint16_t link) {
        // A record is 12 bytes: the kind at 0, the index at 4 and the link at 8, both
        // little-endian. The bytes between them are written as zero and ignored on reading.
        uint8_t b[kRecordSize] = {};
        b[0] = kind;
        lk::WriteLe16(b + 4, index);
        lk::WriteLe16(b + 8, link);
        return m_out.Write(b, kRecordSize);
    }

private:
    lk::ByteStream& m_out;
};

class RecordReader {
public:
    explicit RecordReader(lk::ByteStream& in) : m_in(in) {}
    bool U32(uint32_t* v) {
        uint8_t b[4];
        if (!m_in.Read(b, 4)) return false;
        *v = lk::ReadLe32(b);
        return true;
    }
    bool Record(uint8_t* kind, uint16_t* index, uint16_t* link) {
        uint8_t b[kRecordSize];
        if (!m_in.Read(b, kRecordSize)) return false;
        *kind = b[0];
        *index = lk::ReadLe16(b + 4);
        *link = lk::ReadLe16(b + 8);
        return true;
    }

private:
    lk::ByteStream& m_in;
};

}  // namespace

extern "C" {

uint16_t LKAPI StrSrchCreate(STRSRCH_HANDLE* out) {
    if (!out) return STRSRCH_ERR_MEMORY;
    *out = nullptr;
    auto* a = new (std::nothrow) STRSRCH_TAG;
    if (!a) return STRSRCH_ERR_MEMORY;
    try {
        a->build.resize(kStateCapacity);
    } catch (const std::bad_alloc&) {
        delete a;
        return STRSRCH_ERR_MEMORY;
    }
    // The array starts out as zeros, which would read as edges to state 0, so each entry is set to
    // kNone before patterns are added.
    a->root.fill(kNone);
    LiveAutomatons().Add(a);
    *out = a;
    return STRSRCH_OK;
}

uint16_t LKAPI StrSrchAddStr(STRSRCH_HANDLE a, uint16_t length, const void* bytes, uint16_t id) {
    if (!Valid(a)) return STRSRCH_ERR_HANDLE;
    if (a->Built()) return STRSRCH_ERR_BUILT;
    if (!bytes || (id & kTopBit)) return STRSRCH_ERR_MEMORY;
    const auto* c = static_cast<const uint8_t*>(bytes);
    // A length of 0 is taken as a pattern of one byte, so at least one byte must be readable.
    const uint16_t n = length ? length : 1;
    try {
        // Count the states the pattern needs before anything changes.
        uint16_t s = a->root[c[0]];
        uint16_t depth = 1;
        uint32_t missing = n;
        if (s != kNone) {
            while (depth < n) {
                const uint16_t t = BuildEdge(a->build[s], c[depth]);
                if (t == kNone) break;
                s = t;
                ++depth;
            }
            // With "he" present, adding "hers" matches two characters and needs two new states.
            missing = n - depth;
        }
        // Checked before the first change, so a pattern that does not fit leaves the trie as it
        // was. State 0 counts too, which leaves 2047 for patterns.
        if (a->next_free + missing > kStateCapacity) return STRSRCH_ERR_MEMORY;
        if (s == kNone) {
            s = a->next_free++;
            a->root[c[0]] = s;
        }
        for (; depth < n; ++depth) {
            const uint16_t t = a->next_free++;
            auto& list = a->build[s].entries;
            list.insert(list.begin(), Entry{c[depth], t});
            s = t;
        }
        auto& list = a->build[s].entries;
        // Adding the same pattern again keeps both ids, and both are reported.
        list.insert(list.begin(), Entry{kOutputMark, id});
    } catch (const std::bad_alloc&) {
        return STRSRCH_ERR_MEMORY;
    }
    return STRSRCH_OK;
}

uint16_t LKAPI StrSrchInit(STRSRCH_HANDLE a) {
    if (!Valid(a)) return STRSRCH_ERR_HANDLE;
    if (a->Built()) return STRSRCH_ERR_BUILT;
    try {
        return Build(a);
    } catch (const std::bad_alloc&) {
        return STRSRCH_ERR_MEMORY;
    }
}

uint16_t LKAPI StrSrchStartSrch(STRSRCH_SEARCH* out, STRSRCH_HANDLE a, STRSRCH_CALLBACK callback) {
    if (out) *out = nullptr;
    if (!Valid(a)) return STRSRCH_ERR_HANDLE;
    // The first search builds the automaton if StrSrchInit has not been called, and that closes it
    // to further patterns.
    if (!a->Built()) {
        const uint16_t built = StrSrchInit(a);
        if (built != STRSRCH_OK) return built;
    }
    if (!out) return STRSRCH_ERR_MEMORY;
    auto* s = new (std::nothrow) STRSRCH_SEARCH_TAG;
    if (!s) return STRSRCH_ERR_MEMORY;
    s->automaton = a;
    s->callback = callback;
    LiveSearches().Add(s);
    ++a->searches;
    *out = s;
    return STRSRCH_OK;
}

int LKAPI StrSrchNextChar(STRSRCH_SEARCH search, uintptr_t user, int character) {
    // Reduces the argument to a byte, so a negative char such as -28 is fed as 0xE4. Beyond the
    // null test the handle is not checked on this path, so it must belong to a search that is
    // still open.
    const int ch = character & 0xFF;
    if (!search) return ch;
    Feed(search, user, static_cast<uint8_t>(ch));
    return ch;
}

uint16_t LKAPI StrSrchStopSrch(STRSRCH_SEARCH search) {
    if (!Valid(search)) return STRSRCH_ERR_NOT_BUILT;
    LiveSearches().Remove(search);
    search->signature = 0;
    --search->automaton->searches;
    delete search;
    return STRSRCH_OK;
}

uint16_t LKAPI StrSrchDestroy(STRSRCH_HANDLE a) {
    // Open searches hold a pointer to the automaton, so it is refused until they are all stopped.
    if (!Valid(a) || a->searches != 0) return STRSRCH_ERR_HANDLE;
    LiveAutomatons().Remove(a);
    a->signature = 0;
    delete a;
    return STRSRCH_OK;
}

}  // extern "C"

namespace lk {

uint16_t StrSrchSave(STRSRCH_HANDLE a, ByteStream* stream, uint32_t* size) {
    if (!Valid(a)) return STRSRCH_ERR_HANDLE;
    if (!a->Built()) return STRSRCH_ERR_NOT_BUILT;
    const uint32_t p = static_cast<uint32_t>(a->states.size()) * kRecordSize;
    const uint32_t t = static_cast<uint32_t>(a->table.size());
    // The fixed part is two signatures and two counts of 4 bytes each, plus 256 root records of
    // 12. Six states and ten table entries make 3088 + 72 + 20 = 3180 bytes. The state count is
    // stored in bytes, the table count in entries.
    if (size) *size = 3088 + p + 2 * t;
    // Without a stream the call only reports the size.
    if (!stream) return STRSRCH_OK;
    RecordWriter w(*stream);
    bool ok = w.U32(kStreamSignature);
    // Once a write fails, ok stops the later ones, and the call returns a stream error.
    for (uint16_t r : a->root) ok = ok && w.Record(0, r, 0);
    ok = ok && w.U32(p);
    for (const BuiltState& s : a->states) ok = ok && w.Record(s.kind, s.index, s.link);
    ok = ok && w.U32(t);
    std::vector<uint8_t> table(2 * t);
    for (uint32_t i = 0; i < t; ++i) WriteLe16(&table[2 * i], a->table[i]);
    ok = ok && (t == 0 || stream->Write(table.data(), 2 * t));
    ok = ok && w.U32(kStreamEndSignature);
    return ok ? STRSRCH_OK : STRSRCH_ERR_STREAM;
}

uint16_t StrSrchLoad(STRSRCH_HANDLE* out, ByteStream& stream) {
    if (!out) return STRSRCH_ERR_MEMORY;
    *out = nullptr;
    auto a = std::unique_ptr<STRSRCH_TAG>(new (std::nothrow) STRSRCH_TAG);
    if (!a) return STRSRCH_ERR_MEMORY;
    RecordReader r(stream);
    uint32_t signature = 0;
    if (!r.U32(&signature)) return STRSRCH_ERR_STREAM;
    if (signature != kStreamSignature) return STRSRCH_ERR_SIGNATURE;
    uint8_t kind = 0;
    uint16_t index = 0, link = 0;
    for (auto& root : a->root) {
        if (!r.Record(&kind, &index, &link)) return STRSRCH_ERR_STREAM;
        root = index;
    }
    uint32_t p = 0;
    if (!r.U32(&p)) return STRSRCH_ERR_STREAM;
    // Checked before anything is allocated: the byte count must be whole records, at least the
    // root and at most kStateCapacity states.
    if (p == 0 || p % kRecordSize != 0 || p / kRecordSize > kStateCapacity) return STRSRCH_ERR_SIGNATURE;
    try {
        a->states.resize(p / kRecordSize);
        for (BuiltState& s : a->states) {
            if (!r.Record(&s.kind, &s.index, &s.link)) return STRSRCH_ERR_STREAM;
        }
        uint32_t t = 0;
        if (!r.U32(&t)) return STRSRCH_ERR_STREAM;
        if (t > kMaxTable) return STRSRCH_ERR_SIGNATURE;
        std::vector<uint8_t> table(2 * t);
        if (t && !stream.Read(table.data(), 2 * t)) return STRSRCH_ERR_STREAM;
        a->table.resize(t);
        for (uint32_t i = 0; i < t; ++i) a->table[i] = ReadLe16(&table[2 * i]);
    } catch (const std::bad_alloc&) {
        return STRSRCH_ERR_MEMORY;
    }
    if (!r.U32(&signature)) return STRSRCH_ERR_STREAM;
    // Searching follows indexes and links without bounds checks, so loaded data must pass
    // Consistent before a handle is given out. On any earlier return the unique_ptr frees the
    // partly filled automaton.
    if (signature != kStreamEndSignature || !Consistent(*a)) return STRSRCH_ERR_SIGNATURE;
    a->flags = kBuiltFlag;
    a->next_free = static_cast<uint16_t>(a->states.size());
    STRSRCH_HANDLE h = a.release();
    LiveAutomatons().Add(h);
    *out = h;
    return STRSRCH_OK;
}

}  // namespace lk
