// A port library for the tests: "QueryCom" answers the 44-byte description that the test stored
// for the port, and false for any other port.
#include <windows.h>

#include <cstring>
#include <string>

extern "C" __declspec(dllexport) BOOL WINAPI QueryCom(const char* port, void* info) {
    if (!port || !info) return FALSE;
    BYTE description[44];
    DWORD size = sizeof description;
    if (RegGetValueA(HKEY_CURRENT_USER, "Software\\LkTest\\PortLibrary", port, RRF_RT_REG_BINARY, nullptr,
                     description, &size) != ERROR_SUCCESS ||
        size != sizeof description)
        return FALSE;
    std::memcpy(info, description, sizeof description);
    return TRUE;
}
