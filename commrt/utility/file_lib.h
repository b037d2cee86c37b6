// The run time's own path and file-search functions.
#pragma once

#include <windows.h>

#include "lkutil.h"
#include "path_core.h"

namespace lk {

// Carries the state of one file search between the calls declared below. FindFirst sets the filter
// and handle, FindNext reuses them, and both copy an accepted entry into the other fields. The
// record has no destructor, so FindClose must end the search, and only one copy of a record may do
// so.
struct FindRecord {
    uint16_t filter = 0;
    uint16_t time = 0;
    uint16_t date = 0;
    uint32_t size = 0;
    char short_name[MAX_PATH] = {};
    HANDLE search = INVALID_HANDLE_VALUE;
    uint32_t attributes = 0;
    FILETIME created{};
    FILETIME accessed{};
    char name[MAX_PATH] = {};
};

char* FullPath(const char* path, char* output);  // output holds kMaxPath + 1
int QualifyDir(const char* path, char* output, bool* exists);
int SamePath(const char* a, const char* b);
int IsDir(const char* path);
int IsDrive(int letter);
int CurrentFolder(int drive, char* buffer, size_t size);
int CurrentDrive(char* output);
int HasWildcard(const char* text);
int FindFirst(const char* pattern, uint16_t filter, FindRecord* record);
int FindNext(FindRecord* record);
int FindClose(FindRecord* record);
int FileSize(const char* name, uint32_t unit, uint32_t* count);

}  // namespace lk
