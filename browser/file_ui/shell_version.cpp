/*
 * Keeps the choice in one process-wide flag, atomic so threads can share it.
 */
#include "file_ui/shell_version.h"

#include <atomic>

namespace {
std::atomic<bool> g_newShell{true};
}  // namespace

bool HasNewShell() {
    return g_newShell.load();
}

void SetNewShell(bool on) {
    g_newShell.store(on);
}
