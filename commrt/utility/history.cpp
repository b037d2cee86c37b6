// Settings kept as numbered items of the session file, lists stored in consecutive items, and
// the history lists of recent destinations, files and folders.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>
#include <algorithm>

#include "byte_order.h"
#include "file_lib.h"
#include "history_entry.h"
#include "lksf.h"
#include "lkutil.h"

// Stores settings and recent-entry lists in a session file, in three layers. A context wraps the
// session handle, and sfGetItem and sfPutItem move single items through it. sfGetList and
// sfPutList keep a list as a count item followed by one item per element. The fh functions hold
// such a list in memory, newest entry first, and write it back only through fhSaveHandle or
// fhSaveToMem. The list items are pointers to allocated blobs that begin with their own 16-bit
// length; in history entries a 16-bit mark follows.
struct SF_CONTEXT_TAG {
    int handle = 0;  // the session-file handle, or the failed open's negative result
};

// A history owns its list and the blobs the list points to. Valid checks the signature, which
// fhDestroyHandle overwrites, and a nonzero changed tells the caller that there is something to
// save.
struct FH_HANDLE_TAG {
    char signature[4] = {'F', '_', 'H', '\0'};
    uint32_t maximum = 0;
    uint32_t kind = 0;
    uint32_t changed = 0;
    LIST_HANDLE list = nullptr;
};

namespace {

constexpr size_t kTextChars = 259;

// An argument error is read as an absent item here, which is what lets sfGetList treat a list that
// was never stored as empty.
int MapResult(int r) {
    switch (r) {
        case SF_ERR_ARGUMENT: return SFC_NOT_PRESENT;
        case SF_ERR_FILE: return SFC_IO;
        case SF_ERR_NO_MEMORY:
        case SF_ERR_TOO_LARGE: return SFC_MEMORY;
        default: return r < 0 ? SFC_FAILED : SFC_OK;
    }
}

int MapOpenResult(int r) {
    switch (r) {
        case 0:  // every slot of the session-file library is in use
        case SF_ERR_ARGUMENT:
        case SF_ERR_TOO_LARGE: return SFC_OPEN;
        case SF_ERR_FILE: return SFC_IO;
        case SF_ERR_NO_MEMORY: return SFC_MEMORY;
        default: return r < 0 ? SFC_FAILED : SFC_OK;
    }
}

// The lock guards only the set of live handles. Work on the history behind a handle runs outside
// it, so one handle must not be used by two threads at once.
std::mutex g_live_lock;
std::unordered_set<FH_HANDLE>& LiveHistories() {
    static auto* set = new std::unordered_set<FH_HANDLE>;
    return *set;
}

bool Valid(FH_HANDLE h) {
    {
        std::lock_guard lock(g_live_lock);
        // Membership is tested by address before the handle is dereferenced, so a destroyed or
        // made-up handle is refused without touching its memory.
        if (!h || !LiveHistories().count(h)) return false;
    }
    return std::memcmp(h->signature, "F_H", 4) == 0;
}

void SetLive(FH_HANDLE h, bool live) {
    std::lock_guard lock(g_live_lock);
    if (live)
        LiveHistories().insert(h);
    else
        LiveHistories().erase(h);
}

// The list stores the pointer's own bytes, so the item is read into blob and must be exactly one
// pointer long. The caller gets the stored pointer, not a copy of the blob.
const uint8_t* BlobAt(LIST_HANDLE list, uint32_t selector) {
    void* buffer = nullptr;
    uint8_t* blob = nullptr;
    uint16_t length = sizeof blob;
    buffer = &blob;
    if (ListGetItem(list, selector, &buffer, &length) != LIST_OK || length != sizeof blob) return nullptr;
    return blob;
}

// Walks the blobs of a list of pointers in order.
template <typename Visit>
void ForEachBlob(LIST_HANDLE list, Visit&& visit) {
    // The walk relies on the list's current position, so visit must not select other items in the
    // same list.
    for (const uint8_t* blob = BlobAt(list, LIST_FIRST); blob; blob = BlobAt(list, LIST_NEXT))
        if (!visit(blob)) break;
}

// Entries go from the end, where the oldest ones are: with 8 entries and a maximum of 6, two are
// removed. Each blob is freed before its item goes, because the item holds the pointer to it.
void CutTo(LIST_HANDLE list, uint32_t maximum) {
    uint16_t count = 0;
    ListGetListCount(list, &count);
    while (count > maximum) {
        if (const uint8_t* blob = BlobAt(list, LIST_LAST)) std::free(const_cast<uint8_t*>(blob));
        ListRemoveItemEx(list, LIST_LAST);
        --count;
    }
}

// Keeps only the entries that hold a terminated text.
LIST_HANDLE CheckedEntries(LIST_HANDLE list) {
    // The result holds its own copies, so the caller still has to destroy the input list. An entry
    // that fails the check or cannot be copied is left out and the walk goes on.
    LIST_HANDLE out = ListCreateList();
    if (!out) return nullptr;
    ForEachBlob(list, [&](const uint8_t* blob) {
        if (!lk::ValidHistoryEntry(blob, lk::ReadLe16(blob))) return true;
        void* copy = _fmemdup(blob, lk::ReadLe16(blob));
        if (copy && ListAddItem(out, LIST_LAST, &copy, sizeof copy, nullptr) != LIST_OK) std::free(copy);
        return true;
    });
    return out;
}

// The new history takes over the list only on success; after a null result the caller must still
// destroy it.
FH_HANDLE NewHistory(uint32_t maximum, uint32_t kind, LIST_HANDLE list) {
    auto* h = new (std::nothrow) FH_HANDLE_TAG;
    if (!h) return nullptr;
    h->maximum = maximum;
    h->kind = kind;
    h->list = list;
    CutTo(list, maximum);
    SetLive(h, true);
    return h;
}

std::string Trimmed(const char* text) {
    std::string s(text ? text : "");
    // The cut happens before trimming, so blanks at the front count toward the 259 characters.
    if (s.size() > kTextChars) s.resize(kTextChars);
    std::vector<char> buffer(s.begin(), s.end());
    // The copy gives trim a writable, zero-terminated buffer to work on.
    buffer.push_back('\0');
    trim(buffer.data());
    return buffer.data();
}

// Folders get one spelling so that equal ones compare equal; other kinds pass unchanged. A
// trailing backslash is dropped, as in "C:\temp\" to "C:\temp", but a drive root keeps its own.
std::string NormalForm(const std::string& text, uint32_t kind) {
    if (kind != FH_KIND_FOLDERS) return text;
    char full[lk::kMaxPath + 2];
    std::string s = lk::FullPath(text.c_str(), full) ? std::string(full) : text;
    s = Trimmed(s.c_str());
    if (s.size() == 2 && s[1] == ':') s += '\\';
    const bool drive_root = s.size() == 3 && s[1] == ':' && s[2] == '\\';
    if (!drive_root && s.size() > 1 && s.back() == '\\') s.pop_back();
    return s;
}

bool Equal(const std::string& a, const char* b, uint32_t kind) {
    // File names are compared as full paths, so a relative and a full spelling can match. A path
    // that cannot be resolved counts as different.
    if (kind == FH_KIND_FILES) return lk::SamePath(a.c_str(), b) == 1;
    return lstrcmpiA(a.c_str(), b) == 0;
}

// The mark at offset 2 of the first entry records that the user left the field empty, while the
// entries themselves stay in the list.
bool FirstMarked(FH_HANDLE h) {
    const uint8_t* first = BlobAt(h->list, LIST_FIRST);
    return first && lk::ReadLe16(first + 2) == lk::kEmptiedMark;
}

void SetFirstMark(FH_HANDLE h, uint16_t mark) {
    if (const uint8_t* first = BlobAt(h->list, LIST_FIRST))
        lk::WriteLe16(const_cast<uint8_t*>(first) + 2, mark);
}

// Removes the first entry equal to text and puts a new one in front; false when memory ran out.
bool MakeNewest(FH_HANDLE h, const std::string& text) {
    std::vector<uint8_t> entry = lk::MakeHistoryEntry(text);
    // The new blob is made before the list is touched, so running out of memory here leaves the
    // history as it was.
    void* copy = _fmemdup(entry.data(), static_cast<uint32_t>(entry.size()));
    if (!copy) return false;
    for (const uint8_t* blob = BlobAt(h->list, LIST_FIRST); blob; blob = BlobAt(h->list, LIST_NEXT)) {
        if (Equal(text, lk::HistoryText(blob), h->kind)) {
            // The removal acts on the item the walk has just reached. The loop must end here,
            // since blob is no longer valid and the list has changed.
            std::free(const_cast<uint8_t*>(blob));
            ListRemoveItem(h->list);
            break;
        }
    }
    if (ListAddItem(h->list, LIST_FIRST, &copy, sizeof copy, nullptr) != LIST_OK) {
        std::free(copy);
        return false;
    }
    CutTo(h->list, h->maximum);
    return true;
}

}  // namespace

extern "C" {

// Even a failed open leaves a context in out, which the caller must pass to sfRelease. Its handle
// then holds a negative code; a zero result is turned into one, so a stored handle is never zero.
int LKAPI sfInitialize(uint32_t, uint32_t, const char* path, SF_CONTEXT* out) {
    if (!out) return SFC_MEMORY;
    *out = new (std::nothrow) SF_CONTEXT_TAG;
    if (!*out) return SFC_MEMORY;
    const int r = sfOpenSessionFile(path);
    (*out)->handle = r > 0 ? r : (r == 0 ? SF_ERR_ARGUMENT : r);
    return r > 0 ? SFC_OK : MapOpenResult(r);
}

int LKAPI sfGetItem(SF_CONTEXT context, uint16_t item, uint32_t* size, void* buffer) {
    if (!context) return SFC_NULL_CONTEXT;
    // The size works both ways: it brings the buffer's capacity in and takes the library's length
    // out. sfGetList passes a null buffer with size 0 to learn an item's length.
    unsigned long length = size ? *size : 0;
    const int r = sfGetSessionItem(context->handle, item, &length, buffer);
    if (size) *size = static_cast<uint32_t>(length);
    return MapResult(r);
}

int LKAPI sfPutItem(SF_CONTEXT context, uint16_t item, uint32_t size, const void* data) {
    if (!context) return SFC_NULL_CONTEXT;
    return MapResult(sfPutSessionItem(context->handle, item, size, data));
}

int LKAPI sfRelease(SF_CONTEXT context) {
    if (!context) return SFC_NULL_CONTEXT;
    // The context is deleted even when closing fails. The result is the library's own code, not
    // one of the mapped ones.
    const int r = sfCloseSessionFile(context->handle);
    delete context;
    return r;
}

int LKAPI sfFlush(SF_CONTEXT context) {
    if (!context) return SFC_NULL_CONTEXT;
    return sfFlushSessionFile(context->handle);
}

int LKAPI sfWriteIndex(uint32_t) {
    return 0;
}

int LKAPI sfGetSF_HANDLE(SF_CONTEXT context) {
    return context ? context->handle : 0;
}

// The result is the number of elements read, or a negative value on failure. The caller owns the
// list and its blobs.
int LKAPI sfGetList(SF_CONTEXT context, uint16_t first, LIST_HANDLE* out) {
    if (!context) return SFC_NULL_CONTEXT;
    if (!out) return -1;
    *out = nullptr;
    uint16_t count = 0;
    uint32_t size = sizeof count;
    uint8_t raw[2] = {};
    const int r = sfGetItem(context, first, &size, raw);
    // A missing count item is no error: the caller gets an empty list and 0.
    if (r == SFC_NOT_PRESENT) {
        *out = ListCreateList();
        return *out ? 0 : -1;
    }
    if (r != SFC_OK || size < sizeof count) return -1;
    count = lk::ReadLe16(raw);
    *out = ListCreateList();
    if (!*out) return -1;
    int read = 0;
    // Elements follow the count item: with first 100 and a count of 3 they are items 101 to 103.
    // The second condition stops before the 16-bit item number would wrap.
    for (uint32_t k = 1; k <= count && first + k <= 0xFFFF; ++k) {
        const auto item = static_cast<uint16_t>(first + k);
        uint32_t stored = 0;
        const int query = sfGetItem(context, item, &stored, nullptr);
        // Gaps are skipped, so the result can be smaller than the stored count.
        if (query == SFC_NOT_PRESENT || (query == SFC_OK && stored == 0)) continue;
        if (query != SFC_OK) break;
        auto* blob = static_cast<uint8_t*>(std::malloc(stored));
        if (!blob) break;
        // The length inside the blob must equal the stored length. A mismatch ends the reading but
        // keeps the elements already added.
        if (sfGetItem(context, item, &stored, blob) != SFC_OK || stored < 2 || lk::ReadLe16(blob) != stored) {
            std::free(blob);
            break;
        }
        if (ListAddItem(*out, LIST_LAST, &blob, sizeof blob, nullptr) != LIST_OK) {
            std::free(blob);
            break;
        }
        ++read;
    }
    return read;
}

int LKAPI sfPutList(SF_CONTEXT context, uint16_t first, LIST_HANDLE list) {
    if (!context) return SFC_NULL_CONTEXT;
    uint16_t count = 0;
    if (ListGetListCount(list, &count) != LIST_OK) return -1;
    uint8_t raw[2];
    lk::WriteLe16(raw, count);
    if (sfPutItem(context, first, sizeof raw, raw) != SFC_OK) return -1;
    uint16_t written = 0;
    bool failed = false;
    ForEachBlob(list, [&](const uint8_t* blob) {
        // Numbering starts one past the count item, matching sfGetList.
        const auto item = static_cast<uint16_t>(first + written + 1);
        if (sfPutItem(context, item, lk::ReadLe16(blob), blob) != SFC_OK) {
            failed = true;
            return false;
        }
        ++written;
        return true;
    });
    // After a failed element the count says how many elements are really there.
    if (failed) {
        lk::WriteLe16(raw, written);
        sfPutItem(context, first, sizeof raw, raw);
    }
    return written;
}

int LKAPI fhCreateHandle(SF_CONTEXT context, uint16_t item, uint32_t maximum, uint32_t kind, FH_HANDLE* out) {
    if (!out) return 0;
    *out = nullptr;
    if (!context) return 0;
    LIST_HANDLE stored = nullptr;
    const int r = sfGetList(context, item, &stored);
    if (r < 0 || !stored) {
        if (stored) ListDestroyListOfPointers(stored);
        return 0;
    }
    // The copies must be made before the stored list is destroyed, because the check reads its
    // blobs.
    LIST_HANDLE list = CheckedEntries(stored);
    ListDestroyListOfPointers(stored);
    if (!list) return 0;
    *out = NewHistory(maximum, kind, list);
    if (!*out) ListDestroyListOfPointers(list);
    return *out ? 1 : 0;
}

int LKAPI fhCreateEmptyHandle(uint32_t maximum, uint32_t kind, FH_HANDLE* out) {
    if (!out) return 0;
    *out = nullptr;
    LIST_HANDLE list = ListCreateList();
    if (!list) return 0;
    *out = NewHistory(maximum, kind, list);
    // The list is still empty here, so there are no blobs to free.
    if (!*out) ListDestroyList(list);
    return *out ? 1 : 0;
}

int LKAPI fhCreateHandleFromMem(const void* image, uint32_t maximum, uint32_t kind, FH_HANDLE* out) {
    if (!out) return 0;
    *out = nullptr;
    LIST_HANDLE rebuilt = nullptr;
    ListCreateFromMem(image, &rebuilt);
    if (!rebuilt) return 0;
    // Entries from a memory image pass the same check as those from a file.
    LIST_HANDLE list = CheckedEntries(rebuilt);
    ListDestroyListOfPointers(rebuilt);
    if (!list) return 0;
    *out = NewHistory(maximum, kind, list);
    if (!*out) ListDestroyListOfPointers(list);
    return *out ? 1 : 0;
}

int LKAPI fhDestroyHandle(FH_HANDLE h) {
    if (!Valid(h)) return 0;
    // The handle leaves the live set first, so later calls are refused before its memory goes
    // away.
    SetLive(h, false);
    std::memcpy(h->signature, "BAD", 4);
    ListDestroyListOfPointers(h->list);
    delete h;
    return 1;
}

int LKAPI fhSaveHandle(SF_CONTEXT context, uint16_t item, FH_HANDLE h) {
    if (!Valid(h) || !context) return 0;
    const int r = sfPutList(context, item, h->list);
    uint16_t count = 0;
    ListGetListCount(h->list, &count);
    // Saving succeeds only if every entry was written. The changed flag stays as it is; the caller
    // resets it with fhSetHandleChanged.
    return r >= 0 && r == count ? 1 : 0;
}

int LKAPI fhSaveToMem(void* buffer, uint32_t* size, FH_HANDLE h) {
    if (!Valid(h)) return 0;
    return ListSaveToMem(h->list, buffer, size) == LIST_OK ? 1 : 0;
}

int LKAPI fhLoadCombo(HWND combo, FH_HANDLE h) {
    if (!Valid(h)) return 0;
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    bool failed = false;
    ForEachBlob(h->list, [&](const uint8_t* blob) {
        const LRESULT r =
            SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lk::HistoryText(blob)));
        failed = r == CB_ERR || r == CB_ERRSPACE;
        return !failed;
    });
    if (failed) return 0;
    // After the user has emptied the field, the entries are still offered in the list but the edit
    // part starts blank.
    if (FirstMarked(h))
        SetWindowTextA(combo, "");
    else
        SendMessageA(combo, CB_SETCURSEL, 0, 0);
    return 1;
}

// Returns 1 when the typed text changed the history, and 0 when nothing changed or the call
// failed.
int LKAPI fhUnloadCombo(HWND combo, FH_HANDLE h) {
    if (!Valid(h)) return 0;
    char typed[kTextChars + 1] = {};
    GetWindowTextA(combo, typed, sizeof typed);
    std::string text = Trimmed(typed);
    char first_line[kTextChars + 1] = {};
    // The length is asked first because CB_GETLBTEXT copies without a limit. A longer line leaves
    // first_line empty, so the typed text is then handled as new.
    if (SendMessageA(combo, CB_GETLBTEXTLEN, 0, 0) <= static_cast<LRESULT>(kTextChars))
        SendMessageA(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first_line));
    if (text.empty()) {
        // An empty field removes no entry; only the mark is set, and an already set mark means
        // that nothing changed.
        if (FirstMarked(h)) return 0;
        SetFirstMark(h, lk::kEmptiedMark);
        h->changed = 1;
        return 1;
    }
    text = NormalForm(text, h->kind);
    // The old mark is read before it is cleared. Choosing the unchanged first entry after an
    // emptied field is thus still reported as a change.
    const bool was_marked = FirstMarked(h);
    SetFirstMark(h, 0);
    if (!Equal(text, first_line, h->kind)) {
        if (!MakeNewest(h, text)) return 0;
        h->changed = 1;
        return 1;
    }
    if (was_marked) {
        h->changed = 1;
        return 1;
    }
    return 0;
}

int LKAPI fhPurgeList(FH_HANDLE h) {
    if (!Valid(h)) return 0;
    // The replacement list is created first, so a failure leaves the old history intact.
    LIST_HANDLE empty = ListCreateList();
    if (!empty) return 0;
    ListDestroyListOfPointers(h->list);
    h->list = empty;
    h->changed = 1;
    return 1;
}

const char* LKAPI fhGetDefaultString(FH_HANDLE h) {
    if (!Valid(h)) return nullptr;
    const uint8_t* first = BlobAt(h->list, LIST_FIRST);
    // A marked first entry gives null, so the default follows the field the user left empty. The
    // returned text belongs to the history; copy it before the history is changed or destroyed.
    if (!first || lk::ReadLe16(first + 2) == lk::kEmptiedMark) return nullptr;
    return lk::HistoryText(first);
}

int LKAPI fhGetSfDefaultString(SF_CONTEXT context, uint16_t item, char* destination) {
    FH_HANDLE h = nullptr;
    if (!fhCreateHandle(context, item, 6, FH_KIND_FILES, &h)) return 0;
    const char* text = fhGetDefaultString(h);
    if (destination) {
        // At most 259 characters are copied, so destination needs 260 bytes. Without a default it
        // becomes an empty string and the result is still 1.
        const size_t n = text ? std::min(std::strlen(text), kTextChars) : 0;
        if (n) std::memcpy(destination, text, n);
        destination[n] = '\0';
    }
    // The text must be copied before this call, which frees the entry it belongs to.
    fhDestroyHandle(h);
    return 1;
}

int LKAPI fhSetDefaultString(FH_HANDLE h, const char* text) {
    if (!Valid(h)) return 0;
    const std::string normal = NormalForm(Trimmed(text), h->kind);
    // The mark is cleared before the comparison, so setting the text that is already first still
    // makes it the default again.
    SetFirstMark(h, 0);
    const uint8_t* first = BlobAt(h->list, LIST_FIRST);
    if (first && Equal(normal, lk::HistoryText(first), h->kind)) return 0;
    MakeNewest(h, normal);
    return 0;
}

int LKAPI fhHasHandleChanged(FH_HANDLE h) {
    return Valid(h) ? static_cast<int>(h->changed) : 0;
}

int LKAPI fhSetHandleChanged(FH_HANDLE h, int value) {
    if (!Valid(h)) return 0;
    const int previous = static_cast<int>(h->changed);
    h->changed = static_cast<uint32_t>(value);
    return previous;
}

// Success is 0 and failure 1 here, the reverse of fhCreateHandle.
int LKAPI fhDuplicateHandle(FH_HANDLE* out, FH_HANDLE h) {
    if (!out) return 1;
    *out = nullptr;
    if (!Valid(h)) return 1;
    LIST_HANDLE copy = nullptr;
    if (ListDuplicateListOfPointers(&copy, h->list) != LIST_OK) {
        if (copy) ListDestroyListOfPointers(copy);
        return 1;
    }
    FH_HANDLE dup = NewHistory(h->maximum, h->kind, copy);
    if (!dup) {
        ListDestroyListOfPointers(copy);
        return 1;
    }
    // The copy inherits the changed flag, so unsaved changes remain visible on it.
    dup->changed = h->changed;
    *out = dup;
    return 0;
}

}  // extern "C"
