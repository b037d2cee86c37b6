// The small compound file through which a page leaves the browser: an object handed to a helper
// program, or a mailed attachment.
#pragma once

#include <windows.h>

#include <string>

#include "core/page_record.h"

// A new file of the system's temporary folder ("afx" names) with the class id and a "Contents"
// stream that holds the record. Empty when it could not be written whole; no file is left then.
std::string WritePageRecordFile(const CLSID& clsid, const PageRecord& record);
