// LKSF.dll: the slot table of open sessions and the file system side of session files.
#include <windows.h>

#include <array>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "lksf.h"
#include "session_image.h"

namespace {

using lksf::Result;

constexpr int kSlotCount = 64;

// One open session. A handle is the slot's index plus one, so handle 1 is g_slots[0].
struct Slot {
    bool in_use = false;
    // Set by a successful put, by a new name and by a read that found records out of order;
    // cleared when a flush has put the file in place or the slot is cleared.
    bool dirty = false;
    // Without a name the session lives in memory, and flushing changes gives kFileError until a
    // name is set.
    std::optional<std::string> name;
    lksf::SessionImage image;
};

std::array<Slot, kSlotCount> g_slots;
// Held while a slot is claimed or cleared, but not during file reads and writes.
CRITICAL_SECTION g_slot_lock;

class SlotLock {
public:
    SlotLock() { EnterCriticalSection(&g_slot_lock); }
    ~SlotLock() { LeaveCriticalSection(&g_slot_lock); }
    SlotLock(const SlotLock&) = delete;
    SlotLock& operator=(const SlotLock&) = delete;
};

class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : m_handle(handle) {}
    ~FileHandle() { Close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    bool Valid() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return m_handle; }
    // Reports whether CloseHandle succeeded, so that Flush can count a failed close as a failed
    // write. The handle is then marked invalid, which makes the destructor's later call do
    // nothing.
    bool Close() {
        if (!Valid()) return true;
        const bool closed = CloseHandle(m_handle) != 0;
        m_handle = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE m_handle;
};

// Gives null for a handle outside 1..64 and for a slot that is not in use, so a released handle is
// refused until its slot is claimed again.
Slot* SlotOf(SF_HANDLE handle) {
    if (handle < 1 || handle > kSlotCount) return nullptr;
    Slot& slot = g_slots[handle - 1];
    return slot.in_use ? &slot : nullptr;
}

// Callers hold g_slot_lock. Assigning an empty image drops the items and the header that was read,
// so nothing carries over to the slot's next session.
void ClearSlot(Slot& slot) {
    slot.dirty = false;
    slot.name.reset();
    slot.image = lksf::SessionImage{};
    slot.in_use = false;
}

// 259 characters and the terminator make MAX_PATH. The path must not be null; both callers test
// that first.
bool ValidPath(const char* path) {
    return std::strlen(path) <= lksf::kMaxPathLength;
}

// Folders count as existing too. A failed query reads as "not there", and CREATE_NEW in Flush then
// has the last word.
bool FileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

Result ReadSession(const std::string& path, Slot& slot) {
    WIN32_FILE_ATTRIBUTE_DATA info;
    // A missing or empty file is a new session that carries the name.
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &info)) return lksf::kOk;
    // Refused by size before the file is opened; a nonzero high half alone means 4 GB or more.
    if (info.nFileSizeHigh || info.nFileSizeLow > lksf::kMaxFileSize) return lksf::kTooLarge;
    if (info.nFileSizeLow == 0) return lksf::kOk;

    FileHandle file(CreateFileA(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) return lksf::kFileError;
    // One byte more than the limit, so that a file that grew since its size was read is caught.
    std::vector<std::uint8_t> bytes(lksf::kMaxFileSize + 1);
    DWORD got = 0;
    if (!ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr))
        return lksf::kFileError;
    // If the file grew to 40000 bytes after the size check, got is 32769, and Parse answers
    // kTooLarge instead of taking a cut file for a whole one.
    bytes.resize(got);
    bool reordered = false;
    const Result result = lksf::SessionImage::Parse(bytes, slot.image, reordered);
    // Makes the next flush or close write the records in ascending order even if no item was put.
    if (result == lksf::kOk && reordered) slot.dirty = true;
    return result;
}

// A short write counts as a failure. The buffers are flushed here so that the contents reach the
// disk before Flush renames the file over the target.
Result WriteAll(HANDLE file, const std::vector<std::uint8_t>& bytes) {
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size()) {
        return lksf::kFileError;
    }
    return FlushFileBuffers(file) ? lksf::kOk : lksf::kFileError;
}

// Writes the whole session to a temporary file beside the target and then puts it in the
// target's place in one step, so that the target is always either the old file or the new one.
// The session stays dirty unless the new file is in place.
Result Flush(Slot& slot) {
    if (!slot.dirty) return lksf::kOk;
    if (!slot.name) return lksf::kFileError;
    if (slot.image.SerializedSize() > lksf::kMaxFileSize) return lksf::kTooLarge;  // open would refuse it
    const std::vector<std::uint8_t> bytes = slot.image.Serialize();

    // Another process may take the name between this check and the create; CREATE_NEW then fails
    // rather than overwriting its file.
    const auto temp = lksf::MakeTempName(*slot.name, FileExists);
    if (!temp) return lksf::kFileError;
    FileHandle file(
        CreateFileA(temp->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) return lksf::kFileError;
    const bool complete = WriteAll(file.Get(), bytes) == lksf::kOk;
    // The file was opened without sharing, so it must be closed before it can be moved or deleted
    // below, even when the write failed.
    const bool closed = file.Close();
    if (!complete || !closed ||
        !MoveFileExA(temp->c_str(), slot.name->c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileA(temp->c_str());
        return lksf::kFileError;
    }
    slot.dirty = false;
    return lksf::kOk;
}

// Claims the first free slot under the lock and reads the file outside it; in_use is already set,
// so no other open takes the slot meanwhile. Returns a handle, 0 when all 64 slots are taken, or a
// negative result.
SF_HANDLE Open(const char* path) {
    SF_HANDLE handle = 0;
    {
        SlotLock lock;
        for (int i = 0; i < kSlotCount && !handle; ++i) {
            if (!g_slots[i].in_use) {
                ClearSlot(g_slots[i]);
                g_slots[i].in_use = true;
                handle = i + 1;
            }
        }
    }
    if (!handle) return 0;
    Slot& slot = g_slots[handle - 1];
    // No path gives an empty session without a name.
    if (!path || !*path) return handle;

    Result result = lksf::kBadArgument;
    if (ValidPath(path)) {
        // Caught here and not left to Guarded, because the claimed slot still has to be cleared
        // below.
        try {
            slot.name = path;
            result = ReadSession(*slot.name, slot);
        } catch (const std::bad_alloc&) {
            result = lksf::kNoMemory;
        }
    }
    if (result == lksf::kOk) return handle;
    SlotLock lock;
    ClearSlot(slot);
    return result;
}

// Drops the session without writing it; unsaved changes are lost.
int Release(SF_HANDLE handle) {
    Slot* slot = SlotOf(handle);
    if (!slot) return lksf::kBadArgument;
    SlotLock lock;
    ClearSlot(*slot);
    return lksf::kOk;
}

// No exception may leave an export; the only ones the library can meet are allocation failures.
template <typename F>
int Guarded(F&& body) {
    try {
        return body();
    } catch (...) {
        return lksf::kNoMemory;
    }
}

}  // namespace

extern "C" {

SF_HANDLE __stdcall sfOpenSessionFile(const char* path) {
    return Guarded([&] { return Open(path); });
}

int __stdcall sfGetSessionItem(SF_HANDLE handle, int id, unsigned long* length, void* buffer) {
    const Slot* slot = SlotOf(handle);
    if (!slot || !length) return lksf::kBadArgument;
    // Get may change this copy. With a null buffer it comes back as the item's size; with a buffer
    // it stays as given, so a 10-byte item read with *length 4 copies 4 bytes and leaves 4.
    std::uint32_t size = static_cast<std::uint32_t>(*length);
    const Result result = slot->image.Get(id, &size, static_cast<std::uint8_t*>(buffer));
    if (result == lksf::kOk) *length = size;
    return result;
}

int __stdcall sfPutSessionItem(SF_HANDLE handle, int id, unsigned long length, const void* data) {
    Slot* slot = SlotOf(handle);
    if (!slot) return lksf::kBadArgument;
    return Guarded([&] {
        // The total size is not checked here: items may add up to more than a file can hold, and
        // the next flush then returns kTooLarge.
        const Result result =
            slot->image.Put(id, static_cast<std::uint32_t>(length), static_cast<const std::uint8_t*>(data));
        if (result == lksf::kOk) slot->dirty = true;
        return result;
    });
}

int __stdcall sfFlushSessionFile(SF_HANDLE handle) {
    Slot* slot = SlotOf(handle);
    if (!slot) return lksf::kBadArgument;
    return Guarded([&] { return Flush(*slot); });
}

// The slot is released even when the flush fails, so a caller that wants to try again must flush
// first and close after that succeeded. The flush error takes precedence in the result.
int __stdcall sfCloseSessionFile(SF_HANDLE handle) {
    Slot* slot = SlotOf(handle);
    if (!slot) return lksf::kBadArgument;
    const int flushed = Guarded([&] { return Flush(*slot); });
    const int released = Release(handle);
    return flushed != lksf::kOk ? flushed : released;
}

int __stdcall sfReleaseSessionFile(SF_HANDLE handle) {
    return Release(handle);
}

int __stdcall sfGetSessionFileName(SF_HANDLE handle, int length, char* buffer) {
    const Slot* slot = SlotOf(handle);
    if (!slot || !slot->name || length < 0 || (length > 0 && !buffer)) return lksf::kBadArgument;
    // Like strncpy: zero-filled, and unterminated when the name fills the buffer.
    const std::string& name = *slot->name;
    for (int i = 0; i < length; ++i) buffer[i] = static_cast<std::size_t>(i) < name.size() ? name[i] : '\0';
    return lksf::kOk;
}

// The file under the old name is left alone. Marking the session dirty makes the next flush write
// all of it under the new name.
int __stdcall sfSetSessionFileName(SF_HANDLE handle, const char* name) {
    Slot* slot = SlotOf(handle);
    if (!slot || !name || !ValidPath(name)) return lksf::kBadArgument;
    return Guarded([&] {
        slot->name = name;
        slot->dirty = true;
        return lksf::kOk;
    });
}

}  // extern "C"

// The lock is created on load, before an export can need it. Unloading does not flush open
// sessions.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) InitializeCriticalSection(&g_slot_lock);
    if (reason == DLL_PROCESS_DETACH) DeleteCriticalSection(&g_slot_lock);
    return TRUE;
}
