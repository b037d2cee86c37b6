// TLXCAS.dll: CAS functions turned into multiplex-interrupt requests to the resident fax manager.
// Requests with a buffer travel in a copy in DOS memory, as they would through the DPMI host.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "tlxcas.h"

namespace {

constexpr uint8_t kMultiplexInterrupt = 0x2F;
constexpr uint8_t kDpmiInterrupt = 0x31;
constexpr uint8_t kDosInterrupt = 0x21;
// The id starts here and CASSETMULTIPLEX can replace it. FunctionAx and CallWithBuffer read the
// current value from g_lib, not this constant.
constexpr uint8_t kDefaultMultiplexId = 0xCB;

constexpr uint16_t kDpmiAllocateDos = 0x0100;
constexpr uint16_t kDpmiFreeDos = 0x0101;
constexpr uint8_t kDosClose = 0x3E, kDosRead = 0x3F, kDosWrite = 0x40, kDosSeek = 0x42;
constexpr uint16_t kDosInvalidHandle = 6;
// What the CASTLX file calls return on carry. The DOS code in AX is dropped, and neither the error
// type nor the error code is recorded.
constexpr int16_t kFileError = -1;

// The value goes out in AL, so it is part of the protocol with the manager and must not be
// renumbered. CASCALL takes a raw function byte and can also issue numbers that are not listed
// here.
enum class CasFunction : uint8_t {
    InstalledState = 0x00,
    SubmitTask = 0x01,
    AbortCurrentEvent = 0x02,
    FindFirst = 0x05,
    FindNext = 0x06,
    OpenFile = 0x07,
    DeleteFile = 0x08,
    DeleteAll = 0x09,
    GetEventDate = 0x0A,
    SetTaskDate = 0x0B,
    GetEventTime = 0x0C,
    SetTaskTime = 0x0D,
    GetExtDataBlock = 0x0E,
    AutoReceiveState = 0x0F,
    GetCurEventStatus = 0x10,
    GetQueueStatus = 0x11,
    GetHwStatus = 0x12,
    MoveFile = 0x13,
};

// CASTLXGETERRORTYPE returns these numbers to callers, so they have to stay as they are.
enum class ErrorType : uint16_t { None = 0, NoDosMemory = 2, HostRefused = 3 };

constexpr uint16_t kInstalledStateHigh = 0x0120;
constexpr uint32_t kExtDataSize = 256;
constexpr uint32_t kEventStatusSize = 511;
constexpr uint32_t kHwStatusSize = 128;
constexpr uint16_t kParagraph = 16;

// No manager: CAS functions come back as they went, DOS memory is granted, files fail.
void __stdcall NoManager(void*, uint8_t interrupt, CAS_REGISTERS* r, void*, uint32_t) {
    // Moves past each grant so that blocks get different segments: the 128-byte status block asks
    // for 8 paragraphs, gets 0x1000, and the next grant starts at 0x1009. Free requests change
    // nothing here. The static needs no lock of its own, because requests are issued with the
    // library lock held.
    static uint16_t next_segment = 0x1000;
    if (interrupt == kDpmiInterrupt && r->ax == kDpmiAllocateDos) {
        r->ax = next_segment;
        next_segment = static_cast<uint16_t>(next_segment + r->bx + 1);
        r->flags &= ~CAS_CARRY;
    } else if (interrupt == kDosInterrupt) {
        r->ax = kDosInvalidHandle;
        r->flags |= CAS_CARRY;
    }
}

// One block of conventional memory: the manager sees its segment, we keep the bytes.
struct DosBlock {
    uint16_t segment = 0;
    std::vector<uint8_t> bytes;
};

// State shared by all callers in the process. Apart from the lock itself, it is read and written
// only while the lock is held.
struct Library {
    CRITICAL_SECTION lock;
    CAS_ISSUE_PROC issue = NoManager;
    void* context = nullptr;
    uint8_t multiplex_id = kDefaultMultiplexId;
    ErrorType error_type = ErrorType::None;
    uint16_t error_code = 0;
    bool has_hw_block = false;
    DosBlock hw_block;  // made on first use and kept for the life of the library
};

Library g_lib;

// Holds the library lock for a scope. The helpers below take no lock themselves and rely on the
// exported function having one of these. The lock stays held while the issue procedure runs, so
// other threads wait for the whole request; a procedure that waits for another thread's CAS call
// would never return.
class Locked {
public:
    Locked() { EnterCriticalSection(&g_lib.lock); }
    ~Locked() { LeaveCriticalSection(&g_lib.lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

// The registers come in by value and the changed copy is returned, so a caller sees the answer
// only through the return value. Flags start at 0 in the callers here, so a carry afterwards was
// set by the procedure.
CAS_REGISTERS Issue(uint8_t interrupt, CAS_REGISTERS registers, void* buffer, uint32_t size) {
    g_lib.issue(g_lib.context, interrupt, &registers, buffer, size);
    return registers;
}

// With the default id, SubmitTask gives 0xCB01. When no manager answers, that same value comes
// back as the function's result, which is negative as a 16-bit number.
uint16_t FunctionAx(CasFunction function) {
    return static_cast<uint16_t>(g_lib.multiplex_id << 8 | static_cast<uint8_t>(function));
}

// Builds a register from its two halves: month 3 and day 15 give 0x030F.
uint16_t Pack(uint8_t high, uint8_t low) {
    return static_cast<uint16_t>(high << 8 | low);
}
uint8_t Low(uint16_t word) {
    return static_cast<uint8_t>(word & 0xFF);
}
uint8_t High(uint16_t word) {
    return static_cast<uint8_t>(word >> 8);
}

// A function with register arguments only. The PSP segment that DOS would leave in BX does not
// exist here, so registers the function does not name stay 0.
CAS_REGISTERS IssueRegisters(CasFunction function, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    CAS_REGISTERS r{};
    r.ax = FunctionAx(function);
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    return Issue(kMultiplexInterrupt, r, nullptr, 0);
}

// The last error stays until it is read or overwritten; a later successful call does not clear it.
// Functions that use registers only never record one, and their callers have just the returned AX.
void RecordError(ErrorType type, uint16_t code) {
    g_lib.error_type = type;
    g_lib.error_code = code;
}

bool AllocateDos(uint32_t size, DosBlock& block) {
    CAS_REGISTERS r{};
    r.ax = kDpmiAllocateDos;
    // Paragraphs are 16 bytes, rounded up: 511 bytes ask for 32 paragraphs, 256 bytes for exactly
    // 16.
    r.bx = static_cast<uint16_t>((size + kParagraph - 1) / kParagraph);
    r = Issue(kDpmiInterrupt, r, nullptr, 0);
    if (r.flags & CAS_CARRY) return false;
    block.segment = r.ax;
    // Our copy has the exact size asked for, not the rounded one, so no more than this many bytes
    // may be copied in or out.
    block.bytes.assign(size, 0);
    return true;
}

// The answer is not looked at. Resetting the block also clears its segment, so a freed segment
// cannot be handed out again by mistake.
void FreeDos(DosBlock& block) {
    CAS_REGISTERS r{};
    r.ax = kDpmiFreeDos;
    r.dx = block.segment;
    Issue(kDpmiInterrupt, r, nullptr, 0);
    block = DosBlock{};
}

// Unscoped so that the values combine with | and compare directly with the public CAS_COPY flags
// that CASCALL receives.
enum Copy : uint16_t { kCopyNone = 0, kCopyIn = CAS_COPY_IN, kCopyBack = CAS_COPY_BACK };

// A function whose buffer goes through DOS memory: the block is zeroed, filled when asked, handed
// to the manager at DS:0, and copied back when asked and only when the request was issued.
int16_t CallWithBuffer(DosBlock* kept, uint16_t copy, uint32_t size, void* caller, uint16_t bx, uint16_t cx,
                       uint8_t function) {
    // With a null |kept| the block lives for this one call. A kept block must already be allocated
    // with at least |size| bytes, and it is not freed here.
    DosBlock own;
    DosBlock* block = kept;
    if (!block) {
        if (!AllocateDos(size, own)) {
            RecordError(ErrorType::NoDosMemory, CAS_ERR_NO_DOS_MEMORY);
            return static_cast<int16_t>(CAS_ERR_NO_DOS_MEMORY);
        }
        block = &own;
    }
    // A kept block still holds the previous answer. Zeroing it means that whatever the manager
    // leaves unwritten reaches the caller as 0, not as old data.
    std::fill(block->bytes.begin(), block->bytes.end(), 0);
    // The size test keeps memcpy away from null pointers: CASCALL lets a null buffer through when
    // the size is 0.
    if ((copy & kCopyIn) && size) std::memcpy(block->bytes.data(), caller, size);

    CAS_REGISTERS r{};
    r.ax = static_cast<uint16_t>(g_lib.multiplex_id << 8 | function);
    r.bx = bx;
    r.cx = cx;
    r.ds = block->segment;
    r = Issue(kMultiplexInterrupt, r, block->bytes.data(), size);

    int16_t result;
    if (r.flags & CAS_CARRY) {
        // Folds the host's error byte into a negative result: AX 0x0008 gives -(0x7E08), which is
        // 0x81F8. The range is 0x8101 to 0x8200, so it never equals CAS_ERR_NO_DOS_MEMORY
        // (0x8100).
        const auto code = static_cast<uint16_t>(-(0x7E00 + Low(r.ax)));
        RecordError(ErrorType::HostRefused, code);
        result = static_cast<int16_t>(code);
    } else {
        result = static_cast<int16_t>(r.ax);
        // Skipped on carry, so a refused request leaves the caller's buffer as it was. A negative
        // AX without carry still copies the block back.
        if ((copy & kCopyBack) && size) std::memcpy(caller, block->bytes.data(), size);
    }
    if (block == &own) FreeDos(own);
    return result;
}

bool GoodHandle(CASWORD handle) {
    return handle == CAS_HANDLE;
}

constexpr int16_t kBadHandle = CAS_ERR_BAD_HANDLE;

// Packs year since 1980, month and day as 7, 4 and 5 bits: 15 March 1995 gives 15 << 9 | 3 << 5 |
// 15 = 0x1E6F. The seven year bits reach to 2107.
uint16_t DosDate(uint16_t year, uint8_t month, uint8_t day) {
    return static_cast<uint16_t>((year - 1980) << 9 | (month & 0x0F) << 5 | (day & 0x1F));
}
// Packs hour, minute and half the seconds: 13:45:30 gives 13 << 11 | 45 << 5 | 15 = 0x6DAF. An odd
// second is rounded down, so 31 packs the same as 30.
uint16_t DosTime(uint8_t hour, uint8_t minute, uint8_t second) {
    return static_cast<uint16_t>(hour << 11 | (minute & 0x3F) << 5 | (second / 2 & 0x1F));
}

// Unlike CallWithBuffer, this passes the caller's buffer straight to the procedure; there is no
// DOS block and DS stays 0.
CAS_REGISTERS DosFileCall(uint8_t function, uint8_t al, uint16_t file, uint16_t cx, uint16_t dx, void* buffer,
                          uint32_t size) {
    CAS_REGISTERS r{};
    r.ax = Pack(function, al);
    r.bx = file;
    r.cx = cx;
    r.dx = dx;
    return Issue(kDosInterrupt, r, buffer, size);
}

}  // namespace

extern "C" {

int __stdcall CasSetIssueProc(CAS_ISSUE_PROC proc, void* context) {
    Locked lock;
    // Procedure and context change together under the lock, so no request can pair the new
    // procedure with the old context.
    g_lib.issue = proc ? proc : NoManager;
    g_lib.context = proc ? context : nullptr;
    // A kept DOS block belonged to the manager that granted it.
    g_lib.has_hw_block = false;
    // No free request is issued: by now it would go to the new procedure, with a segment that
    // procedure never granted. The next CASGETHWSTATUS allocates again.
    g_lib.hw_block = DosBlock{};
    return 1;
}

int16_t __stdcall CASOPEN(CASWORD, CASWORD) {
    // Nothing is counted or allocated, so every open gets the same handle, and it stays accepted
    // after CASCLOSE.
    return CAS_HANDLE;
}

int16_t __stdcall CASCLOSE(CASWORD handle) {
    return GoodHandle(handle) ? 0 : kBadHandle;
}

int32_t __stdcall CASGETINSTALLEDSTATE(CASWORD handle) {
    if (!GoodHandle(handle)) return kBadHandle;
    Locked lock;
    const auto r = IssueRegisters(CasFunction::InstalledState);
    // AL is sign-extended to the low word under a fixed high word: AL 0xFF gives 0x0120FFFF, AL 0
    // gives 0x01200000. Callers must therefore look at the low word; the whole result is nonzero
    // even when no manager is installed.
    const auto low = static_cast<uint16_t>(static_cast<int16_t>(static_cast<int8_t>(Low(r.ax))));
    return static_cast<int32_t>(static_cast<uint32_t>(kInstalledStateHigh) << 16 | low);
}

int16_t __stdcall CASSUBMITTASK(CASWORD handle, const char* file_name) {
    if (!GoodHandle(handle)) return kBadHandle;
    if (!file_name) return CAS_ERR_BAD_POINTER;
    Locked lock;
    // The terminating zero travels with the name, so the manager can find its end in the block.
    const auto size = static_cast<uint32_t>(std::strlen(file_name) + 1);
    // The const_cast holds only because the copy goes in and never back; adding kCopyBack would
    // write to the caller's constant text.
    return CallWithBuffer(nullptr, kCopyIn, size, const_cast<char*>(file_name), 0, 0,
                          static_cast<uint8_t>(CasFunction::SubmitTask));
}

int16_t __stdcall CASABORTCURRENTEVENT(CASWORD handle) {
    if (!GoodHandle(handle)) return kBadHandle;
    Locked lock;
    return static_cast<int16_t>(IssueRegisters(CasFunction::AbortCurrentEvent).ax);
}

int16_t __stdcall CASFINDFIRST(CASWORD handle, CASWORD* found, CASWORD status, CASWORD direction,
                               CASWORD queue) {
    if (!GoodHandle(handle)) return kBadHandle;
    Locked lock;
    // Status goes in CX, direction in DH and queue in DL.
    const auto r = IssueRegisters(CasFunction::FindFirst, 0, status, Pack(Low(direction), Low(queue)));
    // BX is stored whatever AX says, so the result has to be checked before |found| is used. With
    // no manager it is the 0 that was sent.
    if (found) *found = r.bx;
    return static_cast<int16_t>(r.ax);
}

int16_t __stdcall CASFINDNEXT(CASWORD handle, CASWORD* found, CASWORD direction) {
    if (!GoodHandle(handle)) return kBadHandle;
    Locked lock;
    const auto r = IssueRegisters(CasFunction::FindNext, 0, 0, Low(direction));
    if (found) *found = r.bx;
    return static_cast<int16_t>(r.ax);
}

int16_t __stdcall CASOPENFILE(CASWORD handle, CASWORD* file, CASWORD event, CASWORD number, CASWORD queue) {
    if (!GoodHandle(handle)) return kBadHandle;
    Locked lock;
    const auto r = IssueRegisters(CasFunction::OpenFile, event, number, Low(queue));
    // BX carried the event in and brings the file out. If the manager leaves BX alone, the caller
    // gets the event number back here, so the result must be checked first.
    if (file) *file = r.bx;
    return static_cast<int16_t>(r.ax);
}

int16_t __stdcall CASDELETEFILE(CASWORD handle, CASWORD event, CASWORD number, CASWORD queue) {
    if (!GoodHandle(handle)) return kBadHandle;
    Locked lock;
    return static_cast<int16_t>(IssueRegisters(CasFunction::DeleteFile, event, number, Low(queue)).ax);
}

int16_t __stdcall CASDELETEALL(CASWORD handle, CASWORD queue) {
    if (!GoodHandle(handle)) return kBadHandle;
    Locked lock;
    return static_cast<int16_t>(IssueRegisters(CasFunction::DeleteAll, 0, 0, Low(queue)).ax);
}

int16_t __stdcall CASGETEVENTDATE(CASWORD handle, CASWORD* dos_date, CASWORD event, CASWORD queue) {
    if (!GoodHandle(handle)) return kBadHandle;
    Locked lock;
    const auto r = IssueRegisters(CasFunction::GetEventDate, event, 0, Low(queue));
    // The manager answers with the year in CX, the month in DH and the day in DL.
    if (dos_date) *dos_date = DosDate(r.cx, High(r.dx), Low(r.dx));
    return static_cast<int16_t>(r.ax);
}

int16_t __stdcall CASSETTASKDATE(CASWORD handle, CASWORD event, CASWORD dos_date) {
    if (!GoodHandle(handle)) return kBadHandle;
    Locked lock;
    // Undoes DosDate, sending the fields in the registers in which CASGETEVENTDATE receives them:
    // 0x1E6F becomes CX 1995, DH 3, DL 15. The fields are not checked; a month of 0 goes out as it
    // is.
    const auto year = static_cast<uint16_t>((dos_date >> 9) + 1980);
    const auto month = static_cast<uint8_t>(dos_date >> 5 & 0x0F),
               day = static_cast<uint8_t>(dos_date & 0x1F);
    return static_cast<int16_t>(IssueRegisters(CasFunction::SetTaskDate, event, year, Pack(month, day)).ax);
}

int16_t __stdcall CASGETEVENTTIME(CASWORD handle, CASWORD* dos_time, CASWORD event, CASWORD queue) {
    if (!GoodHandle(handle)) return kBadHandle;
    Locked lock;
    const auto r = IssueRegisters(CasFunction::GetEventTime, event, 0, Low(queue));
    if (dos_time) *dos_time = DosTime(High(r.cx), Low(r.cx), High(r.dx));
    return static_cast<int16_t>(r.ax);
}

int16_t __stdcall CASSETTASKTIME(CASWORD handle, CASWORD event, CASWORD dos_time) {
    if (!GoodHandle(handle)) return kBadHandle;
    Locked lock;
    const auto hour = static_cast<uint8_t>(dos_time >> 11),
               minute = static_cast<uint8_t>(dos_time >> 5 & 0x3F);
    // Five bits count two-second steps, so only even seconds can be set: a field of 15 sends 30 in
    // DH.
    const auto second = static_cast<uint8_t>((dos_time & 0x1F) * 2);
    return static_cast<int16_t>(
        IssueRegisters(CasFunction::SetTaskTime, event, Pack(hour, minute), Pack(second, 0)).ax);
}

int16_t __stdcall CASGETEXTDATABLOCK(CASWORD handle, void* block256) {
    if (!GoodHandle(handle)) return kBadHandle;
    if (!block256) return CAS_ERR_BAD_POINTER;
    Locked lock;
    return CallWithBuffer(nullptr, kCopyBack, kExtDataSize, block256, 0, 0,
                          static_cast<uint8_t>(CasFunction::GetExtDataBlock));
}

int16_t __stdcall CASAUTORECEIVESTATE(CASWORD handle, CASWORD function, CASWORD rings) {
    if (!GoodHandle(handle)) return kBadHandle;
    Locked lock;
    // Rings go in DH and the function in DL, the reverse of the argument order.
    return static_cast<int16_t>(
        IssueRegisters(CasFunction::AutoReceiveState, 0, 0, Pack(Low(rings), Low(function))).ax);
}

int16_t __stdcall CASGETCUREVENTSTATUS(CASWORD handle, CASWORD* word, void* status511) {
    if (!GoodHandle(handle)) return kBadHandle;
    if (!word || !status511) return CAS_ERR_BAD_POINTER;
    Locked lock;
    *word = 0;
    return CallWithBuffer(nullptr, kCopyBack, kEventStatusSize, status511, *word, 0,
                          static_cast<uint8_t>(CasFunction::GetCurEventStatus));
}

int16_t __stdcall CASGETQUEUESTATUS(CASWORD handle, CASWORD* three_words, CASWORD queue) {
    if (!GoodHandle(handle)) return kBadHandle;
    Locked lock;
    const auto r = IssueRegisters(CasFunction::GetQueueStatus, 0, 0, Low(queue));
    if (three_words) {
        // The first word repeats the return value, so an error in AX shows up in both places.
        three_words[0] = r.ax;
        three_words[1] = r.bx;
        three_words[2] = r.cx;
    }
    return static_cast<int16_t>(r.ax);
}

int16_t __stdcall CASGETHWSTATUS(CASWORD handle, void* status128) {
    if (!GoodHandle(handle)) return kBadHandle;
    if (!status128) return CAS_ERR_BAD_POINTER;
    Locked lock;
    // The block is marked as present only after a successful allocation, so a failed call leaves
    // nothing behind and the next one tries again.
    if (!g_lib.has_hw_block) {
        if (!AllocateDos(kHwStatusSize, g_lib.hw_block)) {
            RecordError(ErrorType::NoDosMemory, CAS_ERR_NO_DOS_MEMORY);
            return static_cast<int16_t>(CAS_ERR_NO_DOS_MEMORY);
        }
        g_lib.has_hw_block = true;
    }
    return CallWithBuffer(&g_lib.hw_block, kCopyBack, kHwStatusSize, status128, 0, 0,
                          static_cast<uint8_t>(CasFunction::GetHwStatus));
}

// The path goes in only: the caller's text may be read-only, and the manager has no business
// rewriting it.
int16_t __stdcall CASMOVEFILE(CASWORD handle, CASWORD event, CASWORD number, char* path) {
    if (!GoodHandle(handle)) return kBadHandle;
    if (!path) return CAS_ERR_BAD_POINTER;
    Locked lock;
    const auto size = static_cast<uint32_t>(std::strlen(path) + 1);
    return CallWithBuffer(nullptr, kCopyIn, size, path, event, number,
                          static_cast<uint8_t>(CasFunction::MoveFile));
}

int16_t __stdcall CASCALL(CASWORD handle, CASWORD function, CASWORD bx, CASWORD cx, void* buffer,
                          CASWORD size, CASWORD copy_flags) {
    if (!GoodHandle(handle)) return kBadHandle;
    const uint16_t copy = copy_flags & (kCopyIn | kCopyBack);
    // A null buffer with a size is accepted when nothing is to be copied: the manager then works
    // on a zeroed block of that size, whose contents are dropped afterwards.
    if (!buffer && size && copy) return CAS_ERR_BAD_POINTER;
    Locked lock;
    return CallWithBuffer(nullptr, copy, size, buffer, bx, cx, Low(function));
}

int16_t __stdcall CASSETMULTIPLEX(CASWORD, CASWORD multiplex_id) {
    Locked lock;
    // Takes effect with the next request. The handle is not checked here or in CASGETMULTIPLEX,
    // and only the low byte counts: 0x01CB sets 0xCB.
    g_lib.multiplex_id = Low(multiplex_id);
    return 0;
}

int16_t __stdcall CASGETMULTIPLEX(CASWORD) {
    Locked lock;
    return g_lib.multiplex_id;
}

int16_t __stdcall CASTLXREADFILE(CASWORD file, void* buffer, CASWORD count) {
    // |file| is a file number such as CASOPENFILE stores, not the library handle, so there is no
    // handle check. A null buffer is fine for a count of 0.
    if (!buffer && count) return kFileError;
    Locked lock;
    const auto r = DosFileCall(kDosRead, 0, file, count, 0, buffer, count);
    return (r.flags & CAS_CARRY) ? kFileError : static_cast<int16_t>(r.ax);
}

int16_t __stdcall CASTLXWRITEFILE(CASWORD file, const void* buffer, CASWORD count) {
    if (!buffer && count) return kFileError;
    Locked lock;
    const auto r = DosFileCall(kDosWrite, 0, file, count, 0, const_cast<void*>(buffer), count);
    return (r.flags & CAS_CARRY) ? kFileError : static_cast<int16_t>(r.ax);
}

int32_t __stdcall CASTLXLSEEKFILE(CASWORD file, int32_t offset, CASWORD origin) {
    Locked lock;
    // Unsigned, so that the halves split cleanly for CX:DX: an offset of -2 sends CX 0xFFFF and DX
    // 0xFFFE. The new position is joined the same way, DX 1 and AX 0x0010 giving 65552.
    const auto position = static_cast<uint32_t>(offset);
    const auto r = DosFileCall(kDosSeek, Low(origin), file, static_cast<uint16_t>(position >> 16),
                               static_cast<uint16_t>(position), nullptr, 0);
    if (r.flags & CAS_CARRY) return kFileError;
    return static_cast<int32_t>(static_cast<uint32_t>(r.dx) << 16 | r.ax);
}

int16_t __stdcall CASTLXCLOSEFILE(CASWORD file) {
    Locked lock;
    const auto r = DosFileCall(kDosClose, 0, file, 0, 0, nullptr, 0);
    return (r.flags & CAS_CARRY) ? kFileError : 0;
}

int16_t __stdcall CASTLXGETERRORTYPE(CASWORD) {
    Locked lock;
    const auto type = static_cast<int16_t>(g_lib.error_type);
    // Reading clears the type but not the code, and CASTLXGETERRORCODE does the opposite. A caller
    // that wants both must read each once and keep the values.
    g_lib.error_type = ErrorType::None;
    return type;
}

int16_t __stdcall CASTLXGETERRORCODE(CASWORD) {
    Locked lock;
    const auto code = static_cast<int16_t>(g_lib.error_code);
    g_lib.error_code = 0;
    return code;
}

// Kept for callers that link them; they ask nothing of the manager.
int16_t __stdcall CASSUBMIT1FILE(CASWORD, CASWORD, CASWORD) {
    return 0;
}
int16_t __stdcall CASSETCOVERSTATUS(CASWORD, CASWORD, CASWORD) {
    return 0;
}

// The name that 16-bit Windows gave a library's exit procedure. It only reports success; the lock
// is deleted in DllMain.
int16_t __stdcall WEP(int16_t) {
    return 1;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        // Must come before any exported function that takes the lock. Thread attach and detach
        // need nothing, since no state is kept per thread.
        InitializeCriticalSection(&g_lib.lock);
        OutputDebugStringA("I am loading tlxcas.dll");
    } else if (reason == DLL_PROCESS_DETACH) {
        DeleteCriticalSection(&g_lib.lock);
    }
    return TRUE;
}

}  // extern "C"
