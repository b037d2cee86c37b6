// What the parts of the transfer object share: the program's texts for the status bar and the
// dialogs, and small helpers over URLs and strings.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>

#include "url.h"

namespace transfer_parts {

// The transfers' entries of the program's string table.
enum TransferString : UINT {
    kStrUnableToOpenFile = 120,
    kStrReadingFile = 153,
    kStrReadingCache = 154,
    kStrWaiting = 155,
    kStrConnecting = 156,
    kStrConnectingTo = 157,
    kStrErrorConnectingTo = 158,
    kStrErrorConnecting = 159,
    kStrConnected = 160,
    kStrReceiving = 161,
    kStrSubmitting = 162,
    kStrRequesting = 163,
    kStrDone = 164,
    kStrSaving = 165,
    kStrRetrieving = 166,
    kStrKiloBytes = 167,
    kStrSaveToDisk = 61191,
    kStrAlreadyDownloading = 61455,
    kStrInsecureReceive = 61456,
};

inline constexpr char kHtmlType[] = "text/html";

// The program's string of |id|.
std::string TransferText(UINT id);

inline std::string ReplaceFirst(std::string text, const char* what, const std::string& with) {
    const size_t at = text.find(what);
    if (at != std::string::npos) text.replace(at, std::strlen(what), with);
    return text;
}

inline std::string Text(const char* text) {
    return text ? text : "";
}

inline bool IsFileUrl(const CUrl& url) {
    return url.GetScheme() && _stricmp(url.GetScheme(), "file") == 0;
}

// A page start: the status bar shows the next state whatever it showed before.
void ResetShownStatus();

}  // namespace transfer_parts
