// Telling the user that a download or upload has ended: the main window comes forward or flashes,
// the event's sound plays, the file gets a row in the transfer history, and a finished download
// may be opened with its program. Embedded in another program's window, the browser hands the
// notice to the container's frame, which does all of that in its own process.
#pragma once

#include <windows.h>

#include <string>

// |download| 1 for a download, 0 for an upload; |picture| 1 while the picture program shows the
// file; |scanResult| 1 when the virus check found something; |lastTransfer| 1 when no other
// transfer of the document runs. |unchecked|: the check could not be made, so the file is not
// opened by itself (the history and the notice still count it as not infected).
void NotifyTransferComplete(const std::string& path, int download, int picture, int scanResult,
                            int lastTransfer, bool unchecked = false);
void NotifyTransferFailed(const std::string& path, int lastTransfer);

bool SendTransferCompleteNotice(HWND target, const std::string& path, int download, int picture,
                                int scanResult, int lastTransfer);
bool SendTransferFailedNotice(HWND target, const std::string& path, int lastTransfer);

void NotifyUser(const std::string& event, bool failure, bool lastTransfer);
void AddTransferHistoryEntry(const std::string& path, int status, int success);
void RestoreMainWindow();
void StartFlashing();
void CALLBACK FlashTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);
void ResetFlashTimer();
void KillFlashTimer();
// The running flash timer's id, 0 when none runs.
UINT_PTR FlashTimerId();
