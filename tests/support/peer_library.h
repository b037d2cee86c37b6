// Makes a scripted stand-in for a system library in peers/ win over the system's own copy: Wine is
// told to prefer a native file, and the peers folder is searched before the system folder.
#pragma once

#include <windows.h>

#include <string>

namespace lktest {

inline bool PreferPeerLibrary(const char* baseName) {
    if (RegSetKeyValueA(HKEY_CURRENT_USER, "Software\\Wine\\DllOverrides", baseName, REG_SZ, "native",
                        sizeof "native") != ERROR_SUCCESS)
        return false;
    std::string folder = std::string("Z:") + LK_PEER_DIR;
    for (char& c : folder) {
        if (c == '/') c = '\\';
    }
    return SetDllDirectoryA(folder.c_str()) != FALSE;
}

}  // namespace lktest
