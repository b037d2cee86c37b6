/*
 * Fills one global table with the ICMP functions found by name and records the first step that
 * failed. Callers read the table through a const reference, and its pointers are meant for use
 * while the status is Loaded.
 */
#include "icmp_library.h"

namespace {
IcmpLibrary g_icmp;

constexpr char kLibraryName[] = "icmp.dll";

template <class Fn>
bool Find(HMODULE module, const char* name, Fn& target) {
    target = reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
    return target != nullptr;
}
}  // namespace

const IcmpLibrary& GetIcmpLibrary() {
    return g_icmp;
}

IcmpLoadStatus LoadIcmpLibrary() {
    // Dropping an earlier load first keeps the module's reference count even when this runs twice.
    // If a function is missing, the module stays loaded until FreeIcmpLibrary, which tests the
    // module and not the status.
    FreeIcmpLibrary();
    g_icmp.module = ::LoadLibraryA(kLibraryName);
    if (!g_icmp.module) {
        g_icmp.status = IcmpLoadStatus::LibraryMissing;
    } else if (!Find(g_icmp.module, "IcmpCreateFile", g_icmp.createFile)) {
        g_icmp.status = IcmpLoadStatus::CreateFileMissing;
    } else if (!Find(g_icmp.module, "IcmpCloseHandle", g_icmp.closeHandle)) {
        g_icmp.status = IcmpLoadStatus::CloseHandleMissing;
    } else if (!Find(g_icmp.module, "IcmpSendEcho", g_icmp.sendEcho)) {
        g_icmp.status = IcmpLoadStatus::SendEchoMissing;
    } else {
        g_icmp.status = IcmpLoadStatus::Loaded;
    }
    return g_icmp.status;
}

void FreeIcmpLibrary() {
    if (!g_icmp.module) return;
    g_icmp.createFile = nullptr;
    g_icmp.closeHandle = nullptr;
    g_icmp.sendEcho = nullptr;
    // A worker that is still pinging holds its own reference, so the library stays until it ends.
    ::FreeLibrary(g_icmp.module);
    g_icmp.module = nullptr;
    g_icmp.status = IcmpLoadStatus::LibraryMissing;
}
