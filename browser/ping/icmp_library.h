// The platform's ICMP library, loaded by name once at start-up; Ping Site sends its echo requests
// through it.
#pragma once

#include <winsock2.h>
#include <windows.h>

// Whether the library and its three functions were found. Any value but Loaded means that Ping
// Site is not available.
enum class IcmpLoadStatus : int {
    Loaded = 0,
    LibraryMissing = 1,
    CreateFileMissing = 3,
    CloseHandleMissing = 4,
    SendEchoMissing = 5,
};

using IcmpCreateFileFn = HANDLE(WINAPI*)();
using IcmpCloseHandleFn = BOOL(WINAPI*)(HANDLE icmp);
using IcmpSendEchoFn = DWORD(WINAPI*)(HANDLE icmp, ULONG destination, void* data, WORD dataSize,
                                      void* options, void* replyBuffer, DWORD replySize, DWORD timeoutMs);

struct IcmpLibrary {
    IcmpLoadStatus status = IcmpLoadStatus::LibraryMissing;
    HMODULE module = nullptr;
    IcmpCreateFileFn createFile = nullptr;
    IcmpCloseHandleFn closeHandle = nullptr;
    IcmpSendEchoFn sendEcho = nullptr;

    bool Available() const { return status == IcmpLoadStatus::Loaded; }
};

// The table, filled by LoadIcmpLibrary and emptied by FreeIcmpLibrary; read on the interface thread.
const IcmpLibrary& GetIcmpLibrary();
IcmpLoadStatus LoadIcmpLibrary();
void FreeIcmpLibrary();
