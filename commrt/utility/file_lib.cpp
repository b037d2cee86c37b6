// Paths, folders and file searches in the style of the DOS run-time library.
#include "file_lib.h"

#include <cstring>
#include <string>

#include "module_state.h"

namespace lk {

namespace {

// Resolves paths, tests drives and folders, searches files through a filter and creates missing
// folders. Most path work passes through FullPath, which completes a path from the current folder;
// IsDir and IsDrive then judge the result. A search lives in a FindRecord: FindFirst opens it,
// FindNext goes on, and FindClose releases it. The exported functions at the end build on these
// helpers.
constexpr uint16_t kFilterNoAttributes = 0x80;
constexpr uint16_t kFilterFiles = 0xA7;
constexpr size_t kFolderChars = 255;

std::string Current() {
    char buffer[MAX_PATH];
    const DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
    // When the buffer is too small the system returns the needed size instead of a length. Both
    // failures become an empty string, which the callers test for.
    if (n == 0 || n >= sizeof buffer) return std::string();
    return buffer;
}

bool Accepted(uint16_t filter, DWORD attributes) {
    if (filter == 0) return true;
    // The system reports an entry without attributes as FILE_ATTRIBUTE_NORMAL, the same bit.
    if (attributes == 0) return (filter & kFilterNoAttributes) != 0;
    // One shared bit is enough. kFilterFiles lacks the directory bit 0x10, so a folder with only
    // that bit is rejected, while a file with the archive bit 0x20 passes.
    return (attributes & filter) != 0;
}

void Fill(FindRecord* record, const WIN32_FIND_DATAA& found) {
    // DOS date and time words hold local time, while the system reports UTC, hence the conversion
    // first.
    FILETIME local{};
    FileTimeToLocalFileTime(&found.ftLastWriteTime, &local);
    FileTimeToDosDateTime(&local, &record->date, &record->time);
    record->size = found.nFileSizeLow;
    // The alternate name is empty when the file has no separate short name; the full name then
    // serves as both.
    std::strcpy(record->short_name, found.cAlternateFileName[0] ? found.cAlternateFileName : found.cFileName);
    record->attributes = found.dwFileAttributes;
    record->created = found.ftCreationTime;
    record->accessed = found.ftLastAccessTime;
    std::strcpy(record->name, found.cFileName);
}

// Skips entries that the filter rejects rather than ending the search at them.
int NextAccepted(FindRecord* record, WIN32_FIND_DATAA& found, bool have) {
    // The flag have means that found holds an entry not yet tested. FindFirst passes true, because
    // opening the search already delivered one.
    while (have) {
        if (Accepted(record->filter, found.dwFileAttributes)) {
            Fill(record, found);
            return 1;
        }
        have = FindNextFileA(record->search, &found) != 0;
    }
    return 0;
}

}  // namespace

char* FullPath(const char* path, char* output) {
    if (!output) return nullptr;
    // Clearing the output first leaves an empty string on failure. It also means that path and
    // output must not be the same buffer.
    output[0] = '\0';
    if (!path) return nullptr;
    const std::string current = Current();
    if (current.empty()) return nullptr;
    const auto full = lk::FullPath(path, current);
    if (!full) return nullptr;
    std::strcpy(output, full->c_str());
    return output;
}

int SamePath(const char* a, const char* b) {
    char fa[kMaxPath + 1], fb[kMaxPath + 1];
    // An unresolvable path gives -1, which is true in a plain condition, so callers compare with
    // 1.
    if (!FullPath(a, fa) || !FullPath(b, fb)) return -1;
    return lstrcmpiA(fa, fb) == 0 ? 1 : 0;
}

int IsDrive(int letter) {
    // Setting bit 0x20 lowers the letter: 'C' becomes 'c' and gives index 2, the bit for that
    // drive. Characters that are not letters fall outside 0 to 25.
    const int index = (letter | 0x20) - 'a';
    if (index < 0 || index >= 26) return 0;
    return (GetLogicalDrives() >> index) & 1 ? 1 : 0;
}

int HasWildcard(const char* text) {
    return text && std::strpbrk(text, "?*") ? 1 : 0;
}

// The result has three values: 1 for a folder, 0 for none, and -1 for the root of a drive that
// does not exist. Callers therefore compare with 1.
int IsDir(const char* path) {
    if (!path || HasWildcard(path)) return 0;
    if (std::strcmp(path, "\\") == 0) return 1;
    const size_t n = std::strlen(path);
    // A bare drive or its root is answered from the drive mask, without asking the file system for
    // attributes.
    if ((n == 2 && path[1] == ':') || (n == 3 && path[1] == ':' && path[2] == '\\'))
        return IsDrive(path[0]) ? 1 : -1;
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

int CurrentDrive(char* output) {
    const std::string current = Current();
    // A current folder on a network path has no drive letter; the result is 0 and the output is
    // left untouched.
    if (current.size() < 2 || current[1] != ':') return 0;
    if (output) {
        output[0] = current[0];
        output[1] = ':';
        output[2] = '\0';
    }
    // Drives count from 1, so C gives 3; CurrentFolder uses the same numbering.
    return (current[0] | 0x20) - 'a' + 1;
}

int CurrentFolder(int drive, char* buffer, size_t size) {
    if (!buffer || size == 0) return 0;
    std::string current = Current();
    if (current.empty()) return 0;
    // Drive 0 means the current one. For another drive only the root is reported: 4 gives "D:\".
    if (drive != 0 && drive != CurrentDrive(nullptr)) {
        current = std::string(1, static_cast<char>('A' + drive - 1)) + ":\\";
    }
    if (current.size() > kFolderChars) current.resize(kFolderChars);
    // A buffer that is too small receives the first size - 1 characters and a message is shown,
    // yet the result is still 1.
    if (current.size() + 1 > size) {
        MessageBoxA(nullptr, "Not enough space to hold current directory", "fl_gcdir", MB_OK);
        std::memcpy(buffer, current.c_str(), size - 1);
        buffer[size - 1] = '\0';
        return 1;
    }
    std::strcpy(buffer, current.c_str());
    return 1;
}

int QualifyDir(const char* path, char* output, bool* exists) {
    *exists = false;
    if (!path || !output) return 0;
    std::string text(path);
    while (!text.empty() && text.front() == ' ') text.erase(text.begin());
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // A blank path succeeds with an empty output and exists left false.
    if (text.empty()) {
        output[0] = '\0';
        return 1;
    }
    // The length test spares "C:" and "C:\", while "C:\temp" becomes "C:\temp\".
    if (text.size() > 3 && text.back() != '\\') text += '\\';
    if (!FullPath(text.c_str(), output)) return 0;
    *exists = IsDir(output) == 1;
    return 1;
}

int FindFirst(const char* pattern, uint16_t filter, FindRecord* record) {
    if (!pattern || !record) return 0;
    record->filter = filter;
    WIN32_FIND_DATAA found{};
    // The handle is overwritten, so a record whose search is still open must be closed before it
    // is used again.
    record->search = FindFirstFileA(pattern, &found);
    if (record->search == INVALID_HANDLE_VALUE) return 0;
    // A result of 0 can leave the search open when every entry was rejected, so FindClose is
    // needed here as well.
    return NextAccepted(record, found, true);
}

int FindNext(FindRecord* record) {
    if (!record || record->search == INVALID_HANDLE_VALUE) return 0;
    WIN32_FIND_DATAA found{};
    return NextAccepted(record, found, FindNextFileA(record->search, &found) != 0);
}

int FindClose(FindRecord* record) {
    if (record && record->search != INVALID_HANDLE_VALUE) {
        ::FindClose(record->search);
        // Resetting the handle makes a second close do nothing and FindNext return 0.
        record->search = INVALID_HANDLE_VALUE;
    }
    return 0;
}

int FileSize(const char* name, uint32_t unit, uint32_t* count) {
    if (!name || HasWildcard(name)) return 0;
    if (unit == 0) unit = 1;
    FindRecord record;
    const int found = FindFirst(name, kFilterFiles, &record);
    FindClose(&record);
    // Partial units round up: with a unit of 1024, 1024 bytes count as 1 and 1025 as 2. The record
    // keeps its size after the close, and count is left alone when nothing was found.
    if (found && count) *count = record.size / unit + (record.size % unit ? 1 : 0);
    return found;
}

}  // namespace lk

extern "C" {

int LKAPI utilCheckDir(SESSION_RECORD*, const char* path) {
    // The extra byte beyond kMaxPath + 1 leaves room for the backslash added after a colon below.
    char full[lk::kMaxPath + 2];
    if (!lk::FullPath(path, full)) return 0;
    char* cut = std::strrchr(full, '\\');
    char* colon = std::strrchr(full, ':');
    // The later separator wins. "C:\a\b.txt" is cut to "C:\a\", so the folder that holds the name
    // is tested, not the name itself.
    if (colon && (!cut || colon > cut)) cut = colon;
    if (!cut) return 0;
    if (*cut == ':') {
        cut[1] = '\\';
        cut[2] = '\0';
    } else {
        cut[1] = '\0';
    }
    return lk::IsDir(full) == 1 ? 1 : 0;
}

int LKAPI utilConfirmDir(SESSION_RECORD* session, const char* path) {
    return utilReportError(session, MB_YESNO | MB_ICONQUESTION, lk::kStrCreatePath, path ? path : "") == IDYES
               ? 1
               : 0;
}

int LKAPI utilCreateDir(SESSION_RECORD*, const char* path) {
    char full[lk::kMaxPath + 1];
    if (!lk::FullPath(path, full)) return 0;
    // Whatever follows the last backslash is taken as a file name and is not created.
    char* last = std::strrchr(full, '\\');
    if (!last) return 0;
    *last = '\0';
    if (full[0] && full[1] == ':' && !lk::IsDrive(full[0])) return 0;
    // Walk down from the root, creating each missing folder.
    bool created = false;
    size_t start = full[0] == '\\' && full[1] == '\\' ? 2 : 0;
    if (start == 2) {
        // A network path starts below its share.
        const char* server_end = std::strchr(full + 2, '\\');
        const char* share_end = server_end ? std::strchr(server_end + 1, '\\') : nullptr;
        if (!share_end) return 0;
        // For "\\srv\share\dir" the share ends at index 11 and the walk starts at 12, so neither
        // server nor share is ever passed to CreateDirectoryA.
        start = static_cast<size_t>(share_end - full) + 1;
    } else if (full[0] && full[1] == ':') {
        start = 3;
    }
    const size_t n = std::strlen(full);
    // The loop includes the terminating zero so that the last folder is handled too. Each
    // separator is briefly replaced by a zero, testing "C:\a" and then "C:\a\b".
    for (size_t i = start; i <= n; ++i) {
        if (full[i] != '\\' && full[i] != '\0') continue;
        const char saved = full[i];
        full[i] = '\0';
        if (full[0] && lk::IsDir(full) != 1) {
            // A failure part of the way leaves the folders made so far in place.
            if (!CreateDirectoryA(full, nullptr)) return 0;
            created = true;
        }
        full[i] = saved;
    }
    // The result is 1 only if a folder was created; a path whose folders all existed gives 0, as
    // an error does.
    return created ? 1 : 0;
}

int LKAPI GetModulePath(HMODULE module, char* buffer, uint32_t size) {
    if (!buffer || size == 0) return 0;
    char name[MAX_PATH];
    const DWORD n = GetModuleFileNameA(module ? module : lk::ThisModule(), name, sizeof name);
    // A length equal to the buffer size means that the name was cut, which counts as failure.
    if (n == 0 || n >= sizeof name) return 0;
    char* slash = std::strrchr(name, '\\');
    if (!slash) return 0;
    // The backslash stays, so a file name can be appended directly.
    slash[1] = '\0';
    if (std::strlen(name) + 1 > size) return 0;
    std::strcpy(buffer, name);
    return 1;
}

}  // extern "C"
