// Whether file actions go through the version-4 shell (its namespace, context menus, default verbs
// and file operations) or through the program's own small menus and direct calls.
#pragma once

// True unless the older behaviour was asked for; every system the program runs on has the newer
// shell, so the switch exists for the older branches to be exercised.
bool HasNewShell();
void SetNewShell(bool on);
