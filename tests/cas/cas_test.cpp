// The CAS interface as the fax product's 32-bit side reaches it: through TLXCAS16's forwarders
// into TLXCAS, with a scripted fax manager behind the interrupt.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tlxcas.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One interrupt as the manager received it. The registers and buffer are copies, so a later change
// by the answer does not alter the record.
struct Request {
    uint8_t interrupt;
    CAS_REGISTERS in;
    Bytes buffer_in;
};

// Answers each interrupt with the next scripted registers and buffer, and keeps what it was given.
class ScriptedManager {
public:
    // Registers this object as the context of the interrupt procedure. One procedure is installed
    // at a time, so two managers must not be alive together.
    ScriptedManager() { CasSetIssueProc(&ScriptedManager::Issue, this); }
    ~ScriptedManager() { CasSetIssueProc(nullptr, nullptr); }
    // A copy would not be the registered object, and its destructor would uninstall the procedure
    // of the first one.
    ScriptedManager(const ScriptedManager&) = delete;
    ScriptedManager& operator=(const ScriptedManager&) = delete;

    // Registers to hand back for the next CAS function (only the fields given change).
    std::function<void(CAS_REGISTERS&, Bytes&)> answer;
    bool refuse_dos_memory = false;
    // Counts the blocks handed out. It also makes their segments differ.
    int dos_allocations = 0;
    std::vector<Request> cas;  // requests on the multiplex interrupt only

private:
    // A static function, because the library takes a plain function pointer. The context argument
    // leads back to the object.
    static void __stdcall Issue(void* context, uint8_t interrupt, CAS_REGISTERS* r, void* buffer,
                                uint32_t size) {
        auto& self = *static_cast<ScriptedManager*>(context);
        // Interrupt 0x31 is the DPMI host, and its function 0x0100 allocates DOS memory. Other
        // DPMI requests return with their registers untouched.
        if (interrupt == 0x31) {
            if (r->ax == 0x0100) {
                if (self.refuse_dos_memory) {
                    // Error 8 is DOS's "insufficient memory", and the carry flag marks the call as
                    // failed.
                    r->ax = 8;
                    r->flags |= CAS_CARRY;
                } else {
                    ++self.dos_allocations;
                    // The first block gets segment 0x2001 and the next 0x2002. A segment is never
                    // 0, so a test can tell that one was passed.
                    r->ax = static_cast<uint16_t>(0x2000 + self.dos_allocations);
                    r->flags &= ~CAS_CARRY;
                }
            }
            return;
        }
        if (interrupt != 0x2F) return;
        // Without a buffer the pointer is null and the size 0, which gives an empty copy.
        Bytes bytes(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + size);
        // Recorded before the answer runs, since the answer changes the same registers.
        self.cas.push_back({interrupt, *r, bytes});
        if (self.answer) {
            self.answer(*r, bytes);
            // Copies back no more than the caller's size, even if the answer made the buffer
            // longer or shorter. Without an answer the registers go back as they came.
            if (buffer && size) std::memcpy(buffer, bytes.data(), std::min<size_t>(size, bytes.size()));
        }
    }
};

// Each test starts with one reference to the library and multiplex id 0xCB. The id is set anew
// every time because a test may change it.
class Cas : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CASLOADLIBRARY16("TLXCAS.DLL"), 1);
        CASSETMULTIPLEX16(0, 0xCB);
    }
    void TearDown() override { CASFREELIBRARY16(); }
};

// Makes recognisable bytes that step by 3 and wrap at 256: seed 0x0E gives 0E, 11, 14. A shifted
// or shortened copy then no longer matches.
Bytes Pattern(size_t size, uint8_t seed) {
    Bytes out(size);
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(seed + i * 3);
    return out;
}

uint8_t High(uint16_t word) {
    return static_cast<uint8_t>(word >> 8);
}
uint8_t Low(uint16_t word) {
    return static_cast<uint8_t>(word);
}

TEST_F(Cas, EveryFunctionLoadsItsRegistersAndReturnsWhatTheManagerAnswers) {
    // Starts with a value that no answer uses, so an output word left unwritten is noticed.
    CASWORD word = 0xEEEE;
    CASWORD three[3] = {};
    uint8_t ext[256], event_status[511];
    char task[] = "C:\\FAX\\OUT.TSK";

    struct Case {
        const char* name;
        std::function<int32_t()> call;
        uint16_t ax, bx, cx, dx;  // registers the manager must see
        size_t buffer_size;       // the DOS copy it must see (0: none)
        Bytes buffer_in;          // its contents, when they are defined by the call
        CAS_REGISTERS out;        // what the manager answers
        int32_t result;
        std::function<void()> check;
    };
    // Dates and times are packed as DOS does it. Year 1996, month 3, day 15 give 16 << 9 | 3 << 5
    // | 15 = 0x206F. The time 13:45:31 gives 13 << 11 | 45 << 5 | 15 = 0x6DAF; seconds are halved,
    // so splitting it again yields 30, or 0x1E00.
    const Case cases[] = {
        {"GetInstalledState",
         [] { return CASGETINSTALLEDSTATE16(CAS_HANDLE); },
         0xCB00,
         0,
         0,
         0,
         0,
         {},
         {0x00FF, 0, 0, 0, 0, 0},
         0x0120FFFF,
         nullptr},
        {"SubmitTask",
         [&] { return CASSUBMITTASK16(CAS_HANDLE, task); },
         0xCB01,
         0,
         0,
         0,
         sizeof task,
         Bytes(task, task + sizeof task),
         {0x0007, 0, 0, 0, 0, 0},
         7,
         nullptr},
        {"AbortCurrentEvent",
         [] { return CASABORTCURRENTEVENT16(CAS_HANDLE); },
         0xCB02,
         0,
         0,
         0,
         0,
         {},
         {static_cast<uint16_t>(-3), 0, 0, 0, 0, 0},
         -3,
         nullptr},
        {"FindFirst clears the high bytes of its last two words",
         [&] { return CASFINDFIRST16(CAS_HANDLE, &word, 0x1234, 0x7701, 0x8802); },
         0xCB05,
         0,
         0x1234,
         0x0102,
         0,
         {},
         {0, 0x0042, 0, 0, 0, 0},
         0,
         [&] { EXPECT_EQ(word, 0x0042); }},
        {"FindNext",
         [&] { return CASFINDNEXT16(CAS_HANDLE, &word, 0x0103); },
         0xCB06,
         0,
         0,
         0x0003,
         0,
         {},
         {0, 0x0043, 0, 0, 0, 0},
         0,
         [&] { EXPECT_EQ(word, 0x0043); }},
        {"OpenFile",
         [&] { return CASOPENFILE16(CAS_HANDLE, &word, 5, 2, 0x0101); },
         0xCB07,
         5,
         2,
         0x0001,
         0,
         {},
         {0, 0x0009, 0, 0, 0, 0},
         0,
         [&] { EXPECT_EQ(word, 9); }},
        {"DeleteFile",
         [] { return CASDELETEFILE16(CAS_HANDLE, 5, 2, 1); },
         0xCB08,
         5,
         2,
         1,
         0,
         {},
         {},
         0,
         nullptr},
        {"DeleteAll",
         [] { return CASDELETEALL16(CAS_HANDLE, 0x0202); },
         0xCB09,
         0,
         0,
         0x0002,
         0,
         {},
         {},
         0,
         nullptr},
        {"GetEventDate builds a DOS date",
         [&] { return CASGETEVENTDATE16(CAS_HANDLE, &word, 5, 1); },
         0xCB0A,
         5,
         0,
         1,
         0,
         {},
         {0, 0, 1996, 0x030F, 0, 0},
         0,
         [&] { EXPECT_EQ(word, 0x206F); }},
        {"SetTaskDate splits a DOS date",
         [] { return CASSETTASKDATE16(CAS_HANDLE, 6, 0x206F); },
         0xCB0B,
         6,
         1996,
         0x030F,
         0,
         {},
         {},
         0,
         nullptr},
        {"GetEventTime builds a DOS time",
         [&] { return CASGETEVENTTIME16(CAS_HANDLE, &word, 5, 1); },
         0xCB0C,
         5,
         0,
         1,
         0,
         {},
         {0, 0, 0x0D2D, 0x1F00, 0, 0},
         0,
         [&] { EXPECT_EQ(word, 0x6DAF); }},
        {"SetTaskTime splits a DOS time",
         [] { return CASSETTASKTIME16(CAS_HANDLE, 6, 0x6DAF); },
         0xCB0D,
         6,
         0x0D2D,
         0x1E00,
         0,
         {},
         {},
         0,
         nullptr},
        {"GetExtDataBlock copies 256 bytes back",
         [&] { return CASGETEXTDATABLOCK16(CAS_HANDLE, ext); },
         0xCB0E,
         0,
         0,
         0,
         256,
         Bytes(256, 0),
         {},
         0,
         [&] { EXPECT_EQ(Bytes(ext, ext + 256), Pattern(256, 0x0E)); }},
        {"AutoReceiveState",
         [] { return CASAUTORECEIVESTATE16(CAS_HANDLE, 0x0101, 0x0304); },
         0xCB0F,
         0,
         0,
         0x0401,
         0,
         {},
         {},
         0,
         nullptr},
        {"GetCurEventStatus passes its word as 0 and copies 511 bytes back",
         [&] {
             // Set to something other than 0 so that the check can see the word being overwritten.
             word = 0x5555;
             return CASGETCUREVENTSTATUS16(CAS_HANDLE, &word, event_status);
         },
         0xCB10,
         0,
         0,
         0,
         511,
         Bytes(511, 0),
         {},
         0,
         [&] {
             EXPECT_EQ(word, 0);
             EXPECT_EQ(Bytes(event_status, event_status + 511), Pattern(511, 0x10));
         }},
        {"GetQueueStatus returns AX, BX and CX",
         [&] { return CASGETQUEUESTATUS16(CAS_HANDLE, three, 0x0102); },
         0xCB11,
         0,
         0,
         0x0002,
         0,
         {},
         {3, 4, 5, 0, 0, 0},
         3,
         [&] {
             // AX arrives twice: as the function's result and as the first of the three words.
             EXPECT_EQ(three[0], 3);
             EXPECT_EQ(three[1], 4);
             EXPECT_EQ(three[2], 5);
         }},
        {"Call copies in and back as asked",
         [&] {
             // The buffer still holds the answer of an earlier row, so the input is laid down just
             // before the call. Of the function number 0x0133 the low byte is used, which gives
             // 0xCB33.
             std::memcpy(ext, Pattern(16, 0x40).data(), 16);
             return CASCALL16(CAS_HANDLE, 0x0133, 0x1111, 0x2222, ext, 16, CAS_COPY_IN | CAS_COPY_BACK);
         },
         0xCB33,
         0x1111,
         0x2222,
         0,
         16,
         Pattern(16, 0x40),
         {0x0021, 0, 0, 0, 0, 0},
         0x21,
         [&] { EXPECT_EQ(Bytes(ext, ext + 16), Pattern(16, 0x33)); }},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager for each row, so its list holds the requests of this call alone.
        ScriptedManager manager;
        manager.answer = [&](CAS_REGISTERS& r, Bytes& buffer) {
            // A row whose answer is all zeros means plain success: AX becomes 0 and the other
            // registers keep what the caller passed.
            if (c.out.ax || c.out.bx || c.out.cx || c.out.dx) {
                r.ax = c.out.ax;
                r.bx = c.out.bx;
                r.cx = c.out.cx;
                r.dx = c.out.dx;
            } else {
                r.ax = 0;
            }
            // The seed is the function number, so the bytes copied back differ from one function
            // to the next. For 0xCB0E the pattern starts at 0x0E.
            buffer = Pattern(buffer.size(), Low(c.ax));
        };
        EXPECT_EQ(c.call(), c.result);
        // Fatal, because the next line reads the first entry.
        ASSERT_EQ(manager.cas.size(), 1u);
        const auto& seen = manager.cas[0];
        EXPECT_EQ(seen.in.ax, c.ax);
        EXPECT_EQ(seen.in.bx, c.bx);
        EXPECT_EQ(seen.in.cx, c.cx);
        EXPECT_EQ(seen.in.dx, c.dx);
        EXPECT_EQ(seen.buffer_in.size(), c.buffer_size);
        if (c.buffer_size) {
            EXPECT_NE(seen.in.ds, 0) << "a buffer travels in a DOS block";
            EXPECT_EQ(seen.buffer_in, c.buffer_in);
        }
        if (c.check) c.check();
    }
}

TEST_F(Cas, TwentyFiveForwardersAreBoundAndTheOthersAnswerUnboundWithoutARequest) {
    ScriptedManager manager;
    // The two arguments do not show in the result: the same fixed handle comes back.
    EXPECT_EQ(CASOPEN16(7, 9), CAS_HANDLE);
    EXPECT_EQ(CASCLOSE16(CAS_HANDLE), 0);
    EXPECT_EQ(CASCLOSE16(0x1235), CAS_ERR_BAD_HANDLE);
    EXPECT_EQ(CASGETINSTALLEDSTATE16(0x1235), CAS_ERR_BAD_HANDLE);
    // Of 0x01CC the low byte alone is kept, as reading it back shows.
    EXPECT_EQ(CASSETMULTIPLEX16(0, 0x01CC), 0);
    EXPECT_EQ(CASGETMULTIPLEX16(0), 0xCC);
    EXPECT_TRUE(manager.cas.empty());

    uint8_t block[128] = {};
    char path[] = "X";
    CASWORD word = 0;
    // The arguments are valid ones, with the right handle, so the unbound result cannot come from
    // a bad parameter.
    const std::function<int32_t()> unbound[] = {
        [&] { return CASGETHWSTATUS16(CAS_HANDLE, block); },
        [] { return CASRUNDIAGS16(CAS_HANDLE, 1); },
        [&] { return CASMOVEFILE16(CAS_HANDLE, 1, 2, path); },
        [] { return CASSUBMIT1FILE16(CAS_HANDLE, 1, 2); },
        [] { return CASSETCOVERSTATUS16(CAS_HANDLE, 1, 2); },
        [] { return CASSETCONTROLFIELD16(CAS_HANDLE, 1, 2, 3, 4, 5); },
        [&] { return CASGETQUEUEINFO16(CAS_HANDLE, 1, 2, &word); },
        [] { return CASUNLOAD16(CAS_HANDLE); },
        [] { return CASSINGLEUSER16(CAS_HANDLE); },
        [] { return CASTLXGETERRORTYPE16(0); },
        [] { return CASTLXGETERRORCODE16(0); },
    };
    for (const auto& call : unbound) EXPECT_EQ(call(), CAS_UNBOUND);
    EXPECT_TRUE(manager.cas.empty());
    // An unbound call must end before it reserves DOS memory, not just before it reaches the
    // manager.
    EXPECT_EQ(manager.dos_allocations, 0);

    // The bound ones reach the manager: a register call with the new multiplex id.
    EXPECT_EQ(CASABORTCURRENTEVENT16(CAS_HANDLE), static_cast<int16_t>(0xCC02));
    ASSERT_EQ(manager.cas.size(), 1u);
    EXPECT_EQ(High(manager.cas[0].in.ax), 0xCC);
}

TEST_F(Cas, LoadsCountAndTheLastReleaseEmptiesEverySlot) {
    // Loading again reports success with 1 and not the number of references. SetUp holds the
    // first, so two releases are needed to unload.
    EXPECT_EQ(CASLOADLIBRARY16("TLXCAS.DLL"), 1);  // second reference
    CASFREELIBRARY16();
    EXPECT_EQ(CASOPEN16(0, 0), CAS_HANDLE);
    CASFREELIBRARY16();
    EXPECT_EQ(CASOPEN16(0, 0), CAS_UNBOUND);
    CASFREELIBRARY16();  // nothing loaded: nothing happens

    // A failed load must leave the slots empty, and so must a null name below.
    EXPECT_EQ(CASLOADLIBRARY16("NO_SUCH_CAS.DLL"), 0);
    EXPECT_EQ(CASOPEN16(0, 0), CAS_UNBOUND);
    EXPECT_EQ(CASLOADLIBRARY16(nullptr), 0);
    // The name is matched without regard to case.
    ASSERT_EQ(CASLOADLIBRARY16("tlxcas.dll"), 1);
    EXPECT_EQ(CASOPEN16(0, 0), CAS_HANDLE);
    // SetUp's reference is gone; TearDown releases this one.
}

TEST_F(Cas, WithoutAManagerNothingIsInstalled) {
    // The high word is the same as with a manager present. The low word tells the difference: 0
    // here, 0xFFFF when one answers.
    EXPECT_EQ(CASGETINSTALLEDSTATE16(CAS_HANDLE), 0x01200000);
    EXPECT_EQ(CASABORTCURRENTEVENT16(CAS_HANDLE), static_cast<int16_t>(0xCB02));
    uint8_t ext[256];
    // Filled with a value that is neither 0 nor an answer, to show that the caller's buffer really
    // is overwritten.
    std::memset(ext, 0xAA, sizeof ext);
    EXPECT_EQ(CASGETEXTDATABLOCK16(CAS_HANDLE, ext), static_cast<int16_t>(0xCB0E));
    EXPECT_EQ(Bytes(ext, ext + 256), Bytes(256, 0)) << "the DOS block comes back zeroed, not as it was found";
    char buffer[4];
    EXPECT_EQ(CASTLXREADFILE16(5, buffer, 4), -1);
    EXPECT_EQ(CASTLXCLOSEFILE16(5), -1);
}

TEST_F(Cas, MissingDosMemoryAndHostRefusalsAreKeptUntilRead) {
    ScriptedManager manager;
    uint8_t ext[256];
    std::memset(ext, 0x5A, sizeof ext);
    manager.refuse_dos_memory = true;
    EXPECT_EQ(CASGETEXTDATABLOCK16(CAS_HANDLE, ext), static_cast<int16_t>(CAS_ERR_NO_DOS_MEMORY));
    // Without a block to carry the buffer, the request must not be sent at all.
    EXPECT_TRUE(manager.cas.empty());
    EXPECT_EQ(CASABORTCURRENTEVENT16(CAS_HANDLE), static_cast<int16_t>(0xCB02))
        << "a successful call leaves the error recorded";
    // Type and code are kept separately: reading the type leaves the code in place for the next
    // line. Once read, each goes back to 0.
    EXPECT_EQ(CASTLXGETERRORTYPE(0), 2);
    EXPECT_EQ(CASTLXGETERRORCODE(0), static_cast<int16_t>(0x8100));
    EXPECT_EQ(CASTLXGETERRORTYPE(0), 0);
    EXPECT_EQ(CASTLXGETERRORCODE(0), 0);

    // The host refuses the interrupt: the code is -(0x7E00 + low byte), and nothing is copied back.
    manager.refuse_dos_memory = false;
    // The low byte of 0x8012 is 0x12, so the code is -(0x7E12), or -32274, which still fits a
    // signed word. The buffer is filled as well, to show that a refused call's data stays out of
    // the caller's memory.
    manager.answer = [](CAS_REGISTERS& r, Bytes& buffer) {
        r.ax = 0x8012;
        r.flags |= CAS_CARRY;
        buffer.assign(buffer.size(), 0xEE);
    };
    EXPECT_EQ(CASGETEXTDATABLOCK16(CAS_HANDLE, ext), static_cast<int16_t>(-(0x7E00 + 0x12)));
    EXPECT_EQ(Bytes(ext, ext + 256), Bytes(256, 0x5A));
    // Type 3 marks a refusal by the host, where missing DOS memory gave 2.
    EXPECT_EQ(CASTLXGETERRORTYPE(0), 3);
    EXPECT_EQ(CASTLXGETERRORCODE(0), static_cast<int16_t>(-(0x7E00 + 0x12)));
}

TEST_F(Cas, TheHardwareStatusBlockIsMadeOnceAndZeroedForEachCaller) {
    ScriptedManager manager;
    uint8_t first[128], second[128];
    int calls = 0;
    manager.answer = [&](CAS_REGISTERS& r, Bytes& buffer) {
        r.ax = 0;
        // The first caller's answer fills the block; the second answer writes nothing.
        if (calls++ == 0) buffer.assign(buffer.size(), 0x77);
    };
    // Called in TLXCAS directly, because the forwarder of this function is not bound.
    EXPECT_EQ(CASGETHWSTATUS(CAS_HANDLE, first), 0);
    EXPECT_EQ(CASGETHWSTATUS(CAS_HANDLE, second), 0);
    EXPECT_EQ(manager.dos_allocations, 1);
    ASSERT_EQ(manager.cas.size(), 2u);
    // The same segment twice, and one allocation above: the second call reuses the first call's
    // block.
    EXPECT_EQ(manager.cas[0].in.ds, manager.cas[1].in.ds);
    EXPECT_EQ(manager.cas[1].in.ax, 0xCB12);
    // Were the block not cleared in between, the second caller would be given the first one's 0x77
    // bytes.
    EXPECT_EQ(manager.cas[1].buffer_in, Bytes(128, 0));
    EXPECT_EQ(Bytes(first, first + 128), Bytes(128, 0x77));
    EXPECT_EQ(Bytes(second, second + 128), Bytes(128, 0));
}

TEST_F(Cas, MoveFileSendsItsPathButNeverWritesIt) {
    ScriptedManager manager;
    // The answer overwrites the block with marks, so a copy back to the caller would be attempted
    // if the function made one.
    manager.answer = [](CAS_REGISTERS& r, Bytes& buffer) {
        r.ax = 0;
        buffer.assign(buffer.size(), '#');
    };
    // A text in read-only memory: writing it would fault.
    static const char kPath[] = "C:\\FAX\\IN\\0001.FAX";
    EXPECT_EQ(CASMOVEFILE(CAS_HANDLE, 3, 4, const_cast<char*>(kPath)), 0);
    ASSERT_EQ(manager.cas.size(), 1u);
    EXPECT_EQ(manager.cas[0].in.ax, 0xCB13);
    EXPECT_EQ(manager.cas[0].in.bx, 3);
    EXPECT_EQ(manager.cas[0].in.cx, 4);
    // The array's size includes the closing zero, so 19 bytes travel for a path of 18 characters.
    EXPECT_EQ(manager.cas[0].buffer_in, Bytes(kPath, kPath + sizeof kPath));
    EXPECT_STREQ(kPath, "C:\\FAX\\IN\\0001.FAX");
    EXPECT_EQ(CASMOVEFILE(0x1235, 3, 4, const_cast<char*>(kPath)), CAS_ERR_BAD_HANDLE);
    // The count is unchanged: a bad handle is turned away before the manager is asked.
    EXPECT_EQ(manager.cas.size(), 1u);
}

TEST_F(Cas, FileCallsGoToTheManagersFilesAsDosCalls) {
    struct Seen {
        uint16_t ax, bx, cx, dx;
    };
    // Static, because a lambda used as a plain function pointer cannot capture. It outlives the
    // test, so it is cleared first in case the test is repeated.
    static std::vector<Seen> seen;
    seen.clear();
    CasSetIssueProc(
        [](void*, uint8_t interrupt, CAS_REGISTERS* r, void* buffer, uint32_t size) {
            // These calls use interrupt 0x21, the DOS services, and not the multiplex interrupt.
            // AH selects the service: 3F reads, 40 writes, 42 seeks and 3E closes.
            if (interrupt != 0x21) return;
            seen.push_back({r->ax, r->bx, r->cx, r->dx});
            r->flags &= ~CAS_CARRY;
            switch (High(r->ax)) {
                case 0x3F:
                    std::memset(buffer, 'r', size);
                    r->ax = static_cast<uint16_t>(size);
                    break;
                // Reports one byte fewer than asked, so the result 2 for 3 bytes shows that the
                // count comes from the manager.
                case 0x40: r->ax = static_cast<uint16_t>(size - 1); break;
                case 0x42:
                    r->dx = 0x0001;
                    r->ax = 0x0002;
                    break;
                case 0x3E: r->ax = 0; break;
            }
        },
        nullptr);
    // One byte longer than the read and zeroed, so the four bytes end as a text.
    char buffer[5] = {};
    EXPECT_EQ(CASTLXREADFILE16(9, buffer, 4), 4);
    EXPECT_STREQ(buffer, "rrrr");
    EXPECT_EQ(CASTLXWRITEFILE16(9, "abc", 3), 2);
    // The offset is split into CX 0x0003 and DX 0x0004, and the origin 1 goes into AL. The new
    // position comes back in DX and AX and is joined to 0x00010002.
    EXPECT_EQ(CASTLXLSEEKFILE16(9, 0x00030004, 1), 0x00010002);
    EXPECT_EQ(CASTLXCLOSEFILE16(9), 0);
    // Removed by hand, since no manager object does it here. It stands before the fatal check
    // below, which could leave the test early.
    CasSetIssueProc(nullptr, nullptr);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].ax >> 8, 0x3F);
    EXPECT_EQ(seen[0].bx, 9);
    EXPECT_EQ(seen[0].cx, 4);
    EXPECT_EQ(seen[2].ax, 0x4201);
    EXPECT_EQ(seen[2].cx, 0x0003);
    EXPECT_EQ(seen[2].dx, 0x0004);
    EXPECT_EQ(seen[3].ax >> 8, 0x3E);
}

TEST_F(Cas, TheThunkConnectsAndItsDataIsExported) {
    EXPECT_EQ(DLLENTRYPOINT(1, 0, 0, 0, 0, 0), 1);
    // Asks for a module that is already in the process and adds no reference, so nothing has to be
    // freed.
    const HMODULE thunk = GetModuleHandleA("TLXCAS16.DLL");
    ASSERT_NE(thunk, nullptr);
    EXPECT_NE(GetProcAddress(thunk, "CASTHK_THUNKDATA16"), nullptr);
    // The data must be reachable by ordinal 1 as well as by name, and both must lead to the same
    // address.
    EXPECT_EQ(GetProcAddress(thunk, MAKEINTRESOURCEA(1)), GetProcAddress(thunk, "CASTHK_THUNKDATA16"));
    EXPECT_EQ(CASSUBMIT1FILE(1, 2, 3), 0);
    EXPECT_EQ(CASSETCOVERSTATUS(1, 2, 3), 0);
}

}  // namespace
