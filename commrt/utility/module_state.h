// What the library knows about itself: its instance, and its own string cache.
#pragma once

#include <windows.h>

#include <string>

#include "lkutil.h"

namespace lk {

HINSTANCE ThisModule();
// Strings of this library for callers without a session cache; the texts are copied out at once.
STRLD_HANDLE OwnStrings();
// A text of the session's cache (or of this library when the session has none), copied.
std::string LoadText(const SESSION_RECORD* session, uint32_t id);

// Resource numbers of this library.
enum StringId : uint32_t {
    kStrNoMemory = 257,
    kStrAcceptDroppedFiles = 272,
    kStrCreatePath = 578,
    kStrError = 1038,
    kStrInformation = 1039,
    kStrReminder = 1040,
    kStrWarning = 1041,
    kStrAbort = 1042,
    kStrRetry = 1043,
    kStrIgnore = 1044,
    kStrOk = 1045,
    kStrCancel = 1046,
    kStrYes = 1047,
    kStrNo = 1048,
    kStrMonths = 3164,
    kStrDays = 3165,
    kStrCannotWrite = 5373,
    kStrFileErrorCaption = 5374,
};

enum DialogId : uint32_t {
    kDlgReport = 1894,
    kDlgReportSystemModal = 1895,
};

enum ReportControl : int {
    kCtlText = 1670,
    kCtlIcon = 1671,
    kCtlButton1 = 1672,
    kCtlButton5 = 1676,
    kCtlCountdown = 1677,
    kCtlEdit = 1710,
};

void RegisterMeterClass(HINSTANCE instance);
void UnregisterMeterClass(HINSTANCE instance);

}  // namespace lk
