// Test files made by a program of the host (netpbm's converters and the like) in a test's folder.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <string>

#include "browser_process.h"
#include "loopback_peer.h"
#include "process_start.h"
#include "temp_dir.h"

namespace lktest {

// Runs a shell command line of the host in `dir` and waits for the file it makes: what the
// command writes to its standard output becomes `made`, which appears only once it is whole.
inline bool MakeWithHostTool(const TempDir& dir, const std::string& command, const std::string& made) {
    const std::string line = "/bin/sh -c \"cd '" + UnixPath(dir.Path()) + "' && " + command + " > '" + made +
                             ".part' 2>/dev/null && mv '" + made + ".part' '" + made + "'\"";
    if (!StartDetached(line)) return false;
    return WaitFor([&] { return ::GetFileAttributesA((dir / made).c_str()) != INVALID_FILE_ATTRIBUTES; });
}

}  // namespace lktest
