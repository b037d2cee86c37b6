// The stored record of a page: in saved documents, in objects handed to helper programs and in
// mailed attachments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "framework/archive.h"

struct PageRecord {
    std::int32_t valueA = 0;  // 0 in saved documents, -1 in records handed to other programs
    std::int32_t valueB = 0;  // 0 in saved documents, 1 in handed-over records
    std::string url, host, title;
};

// Version mark -1, values A and B, then URL, host and title as counted strings.
void WritePageRecord(CArchive& archive, const PageRecord& record);
// An older record has no version mark: its first value is B. A short record, or a string that
// runs past the data, is refused.
std::optional<PageRecord> ReadPageRecord(CArchive& archive);
