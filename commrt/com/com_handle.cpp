// The Com handle: creation, binding of a device library, the port, line settings, driver port
// commands, the device's notifications and the error report.
#include <windows.h>

#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "com_internal.h"
#include "lksf.h"
#include "module_state.h"

namespace lk {

namespace {

// Built-ins: what a slot answers while no device stands behind it.
short LKAPI BuiltInThree(DEVICE_DATA) {
    return kComBuiltIn;
}
short LKAPI BuiltInZero(DEVICE_DATA) {
    return 0;
}
short LKAPI BuiltInOne(DEVICE_DATA) {
    return 1;
}
short LKAPI BuiltInDialog(DEVICE_DATA, int32_t) {
    return 0;
}
short LKAPI BuiltInGetCommon(DEVICE_DATA, DEVICE_COMMON* common) {
    if (common) common->mask = 0;
    return 0;
}
short LKAPI BuiltInSetCommon(DEVICE_DATA, DEVICE_COMMON*) {
    return 0;
}
short LKAPI BuiltInGetPrivate(DEVICE_DATA, uint32_t*, uint32_t* length, void*) {
    if (length) *length = 0;
    return 0;
}
short LKAPI BuiltInSetPrivate(DEVICE_DATA, uint32_t, uint32_t, const void*) {
    return 0;
}
short LKAPI BuiltInSysFile(DEVICE_DATA, SF_HANDLE) {
    return 0;
}
short LKAPI BuiltInSpecial(DEVICE_DATA, const char*, char*, uint16_t) {
    return kComNotSupported;
}
short LKAPI BuiltInPreconnect(DEVICE_DATA, const char*, HWND) {
    return 0;
}
short LKAPI BuiltInActivate(COM_HANDLE, DEVICE_DATA, const char*) {
    return kComNoLibrary;
}
short LKAPI BuiltInModemDriver(const char** driver) {
    static const char kDefaultDriver[] = "LKXWSTD.DLL";
    if (driver) *driver = kDefaultDriver;
    return 0;
}
short LKAPI BuiltInPortDefined() {
    return 0;
}
short LKAPI BuiltInRefill(DEVICE_DATA, int16_t) {
    return -1;
}
short LKAPI BuiltInSend(DEVICE_DATA, const char*, uint16_t) {
    return kComBuiltIn;
}
short LKAPI BuiltInQuery(DEVICE_DATA, uint16_t* holds, uint32_t* value) {
    if (holds) *holds = 0;
    if (value) *value = 0;
    return 0;
}

std::atomic<uint32_t> g_next_token{1};

template <typename Fn>
bool Lookup(HMODULE library, const char* name, Fn* slot) {
    FARPROC found = GetProcAddress(library, name);
    if (!found) return false;
    *slot = reinterpret_cast<Fn>(reinterpret_cast<void*>(found));
    return true;
}

void CopyText(char* field, size_t size, const char* text) {
    const size_t length = strnlen(text, size - 1);
    std::memcpy(field, text, length);
    field[length] = '\0';
}

bool IsBareName(const char* path) {
    return !std::strpbrk(path, "\\/:");
}

// The system codes that say the file is not there.
bool IsNotFound(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_DRIVE;
}

SF_HANDLE SessionFile(const ComHandle* com) {
    return com->session && com->session->settings ? sfGetSF_HANDLE(com->session->settings) : 0;
}

uint16_t Report(ComHandle* com, uint32_t id, const char* argument) {
    return ComReportError(com, id, argument, 1);
}

}  // namespace

void InstallActivationBuiltIns(DEVICE_ENTRIES* e) {
    e->deactivate = BuiltInThree;
    e->connected = BuiltInThree;
    e->rcv_refill = BuiltInRefill;
    e->rcv_clear = BuiltInThree;
    e->snd_send = BuiltInSend;
    e->snd_is_busy = BuiltInZero;
    e->snd_clear = BuiltInZero;
    e->snd_query = BuiltInQuery;
    e->send_xon = BuiltInThree;
}

void InstallBuiltIns(DEVICE_ENTRIES* e) {
    e->close = BuiltInThree;
    e->dialog = BuiltInDialog;
    e->get_common = BuiltInGetCommon;
    e->set_common = BuiltInSetCommon;
    e->get_private = BuiltInGetPrivate;
    e->set_private = BuiltInSetPrivate;
    e->check_sys_file = BuiltInZero;
    e->clear_sys_file = BuiltInOne;
    e->read_sys_file = BuiltInSysFile;
    e->update_sys_file = BuiltInSysFile;
    e->special = BuiltInSpecial;
    e->configure = BuiltInThree;
    e->preconnect = BuiltInPreconnect;
    e->activate = BuiltInActivate;
    e->get_modem_driver = BuiltInModemDriver;
    e->is_port_defined = BuiltInPortDefined;
    InstallActivationBuiltIns(e);
}

std::string LibraryFolder() {
    char path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(ThisModule(), path, MAX_PATH);
    std::string folder(path, n < MAX_PATH ? n : 0);
    const size_t cut = folder.find_last_of("\\/");
    folder.resize(cut == std::string::npos ? 0 : cut + 1);
    return folder;
}

void UnbindDevice(ComHandle* com) {
    ComDeactivatePort(com);
    const bool still_open = com->active != 0 && !IsLinkedClient(com);
    if (com->library) {
        com->entries.close(com->data);
        // A device whose port did not close may still run code of its own: it stays loaded.
        if (!still_open) FreeLibrary(com->library);
        com->library = nullptr;
    }
    com->data = nullptr;
    InstallBuiltIns(&com->entries);
    com->receive_buffer = nullptr;
    com->active = 0;
    com->device_name[0] = '\0';
    com->path[0] = '\0';
    com->port[0] = '\0';
    if (IsLinkedClient(com)) {
        ComRequest request(com, kComOpUnbind);
        if (request) request.Call();
    }
}

// ---------------------------------------------------------------------------------------------
// Loop and connection calls, found by name in this library.

namespace {

template <typename Fn>
Fn OwnExport(const char* name) {
    FARPROC found = GetProcAddress(ThisModule(), name);
    return found ? reinterpret_cast<Fn>(reinterpret_cast<void*>(found)) : nullptr;
}

}  // namespace

void LoopReceiveControl(SESSION_RECORD* session, int16_t on, int16_t flags) {
    using Fn = void(LKAPI*)(void*, int32_t, uint32_t);
    static const Fn control = OwnExport<Fn>("CLoopRcvControl");
    if (session && session->cloop_handle && control) {
        control(session->cloop_handle, on, static_cast<uint16_t>(flags));
        return;
    }
    // Without a data loop the receive event is set here, as the loop itself would.
    if (session && session->com_handle) {
        HANDLE event = static_cast<COM_HANDLE>(session->com_handle)->receive_event;
        if (on == 1)
            ResetEvent(event);
        else
            SetEvent(event);
    }
}

uint16_t ConnectionComEvent(SESSION_RECORD* session) {
    using Fn = uint16_t(LKAPI*)(void*);
    static const Fn event = OwnExport<Fn>("cnctComEvent");
    if (!session || !session->cnct_handle || !event) return 0;
    return event(session->cnct_handle);
}

}  // namespace lk

using namespace lk;

extern "C" {

// ---------------------------------------------------------------------------------------------
// Handle

uint16_t LKAPI ComCreateHandle(SESSION_RECORD* session, uint32_t value, COM_HANDLE* out) {
    try {
        if (out) *out = nullptr;
        auto* com = new (std::nothrow) ComHandle;
        if (!com) {
            const std::string what = LoadText(session, kStrComCreateSession);
            utilReportError(session, kComMemoryStyle, kStrComNoMemoryTo, what.c_str());
            return kComNoMemory;
        }
        com->receive_buffer = nullptr;
        com->receive_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        if (!com->receive_event) {
            delete com;
            return kComNoMemory;
        }
        InitializeCriticalSection(&com->device_lock);
        com->session = session;
        com->value = value;
        com->send_current = com->send_write = com->send_inline;
        com->capacity = kInlineCapacity;
        InstallBuiltIns(&com->entries);
        ComSendSetStatusFunction(com, nullptr, nullptr);
        com->token = g_next_token.fetch_add(1);
        if (out) *out = com;
        return 0;
    } catch (...) {
        return kComNoMemory;
    }
}

uint16_t LKAPI ComDestroyHandle(COM_HANDLE* handle) {
    if (!handle || !*handle) return 0;
    ComHandle* com = Com(*handle);
    UnbindDevice(com);
    StopPlayback(com);
    FreePlayback(com);
    CloseHandle(com->receive_event);
    DeleteCriticalSection(&com->device_lock);
    delete[] com->send_a;
    delete[] com->send_b;
    delete com;
    *handle = nullptr;
    return 0;
}

uint16_t LKAPI ComGetSession(COM_HANDLE handle, SESSION_RECORD** out) {
    if (out) *out = handle ? Com(handle)->session : nullptr;
    return 0;
}

uint16_t LKAPI ComValidHandle(COM_HANDLE) {
    return 1;
}

namespace {
void LKAPI IdleNothing(COM_HANDLE) {}
}  // namespace

uint16_t LKAPI ComSetIdleFunction(COM_HANDLE handle, COM_IDLE_FN function) {
    if (handle) Com(handle)->idle = function ? function : IdleNothing;
    return 0;
}

uint16_t LKAPI ComIdle(COM_HANDLE) {
    constexpr DWORD kIdleSleepMs = 35;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // The wait must not eat the request to end: it goes back for the real loop.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        DispatchMessageA(&msg);
    }
    Sleep(kIdleSleepMs);
    return 0;
}

uint16_t LKAPI ComGetStatusMessage(COM_HANDLE, char* buffer, uint16_t size) {
    if (buffer && size) buffer[0] = '\0';
    return 0;
}

uint16_t LKAPI ComGetDataMask(uint16_t kind) {
    constexpr uint16_t kMaskKind4 = 0xA80;
    constexpr uint16_t kMaskOther = 0x555;
    if (kind == 1) return 0;
    return kind == 4 ? kMaskKind4 : kMaskOther;
}

// ---------------------------------------------------------------------------------------------
// Binding

uint16_t LKAPI ComSetDeviceFromFile(COM_HANDLE handle, const char* path) {
    try {
        if (!handle) return kComNullArgument;
        ComHandle* com = Com(handle);
        if (!path) path = "";
        ComSetErrorReported(com, 0);
        uint16_t result = 0;
        bool newly_bound = false;
        if (std::strcmp(path, com->path) != 0) {
            const std::string wanted = path;  // the caller's text may be our own member
            UnbindDevice(com);
            if (wanted.size() >= kComDevicePathSize) return kComNotFound;
            CopyText(com->path, sizeof com->path, wanted.c_str());
            if (wanted.empty()) {
                UnbindDevice(com);
                return kComNoLibrary;
            }
            // Bare names come from the libraries' own folder, never from the system's search.
            const std::string file = IsBareName(wanted.c_str()) ? LibraryFolder() + wanted : wanted;
            if (GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES) {
                const DWORD error = GetLastError();
                UnbindDevice(com);
                return IsNotFound(error) ? kComNotFound : kComBadLibrary;
            }
            com->library = LoadLibraryA(file.c_str());
            if (!com->library) {
                const DWORD error = GetLastError();
                UnbindDevice(com);
                return IsNotFound(error) ? kComNotFound : kComBadLibrary;
            }
            DeviceInitializeFn initialize = nullptr;
            DeviceGetInfoFn get_info = nullptr;
            if (!Lookup(com->library, "DeviceInitialize", &initialize) ||
                !Lookup(com->library, "DeviceGetInfo", &get_info)) {
                Report(com, kStrComDriverFileError, com->path);
                UnbindDevice(com);
                return kComBadLibrary;
            }
            DEVICE_DATA data = nullptr;
            const short init = initialize(com, kComInterfaceVersion, &data);
            if (init != 0) {
                const uint32_t id = init == kComBadVersion   ? kStrComDriverVersion
                                    : init == kComBadWindows ? kStrComDriverWindows
                                                             : kStrComDriverInitFailed;
                Report(com, id, com->path);
                FreeLibrary(com->library);
                com->library = nullptr;
                UnbindDevice(com);
                return static_cast<uint16_t>(init);
            }
            com->data = data;
            Lookup(com->library, "DeviceClose", &com->entries.close);
            const short info = get_info(nullptr, com->device_name, kComDeviceNameSize);
            com->device_name[kComDeviceNameSize - 1] = '\0';
            if (info != 0) {
                Report(com, kStrComDriverFileError, com->path);
                UnbindDevice(com);
                return static_cast<uint16_t>(info);
            }
            DEVICE_ENTRIES& e = com->entries;
            const bool complete = Lookup(com->library, "DeviceClose", &e.close) &&
                                  Lookup(com->library, "DeviceDialog", &e.dialog) &&
                                  Lookup(com->library, "DeviceGetCommon", &e.get_common) &&
                                  Lookup(com->library, "DeviceSetCommon", &e.set_common) &&
                                  Lookup(com->library, "DeviceGetPrivate", &e.get_private) &&
                                  Lookup(com->library, "DeviceSetPrivate", &e.set_private) &&
                                  Lookup(com->library, "DeviceCheckSysFile", &e.check_sys_file) &&
                                  Lookup(com->library, "DeviceClearSysFile", &e.clear_sys_file) &&
                                  Lookup(com->library, "DeviceReadSysFile", &e.read_sys_file) &&
                                  Lookup(com->library, "DeviceUpdateSysFile", &e.update_sys_file) &&
                                  Lookup(com->library, "DeviceSpecial", &e.special) &&
                                  Lookup(com->library, "PortConfigure", &e.configure) &&
                                  (Lookup(com->library, "PortPreconnect", &e.preconnect), true) &&
                                  Lookup(com->library, "PortActivate", &e.activate);
            if (!complete) {
                Report(com, kStrComDriverFileError, com->path);
                UnbindDevice(com);
                return kComBadLibrary;
            }
            Lookup(com->library, "DeviceGetModemDriver", &e.get_modem_driver);
            Lookup(com->library, "DeviceIsPortDefined", &e.is_port_defined);
            newly_bound = true;
        }
        if (newly_bound && !com->server_copy) com->entries.read_sys_file(com->data, SessionFile(com));
        if (IsLinkedClient(com)) {
            ComRequest request(com, kComOpSetDeviceFile);
            if (!request)
                result = kComNoServer;
            else if (!request.SetText(com->path))
                result = kComNotFound;
            else
                result = request.Call();
            if (result == 0) PushPrivateData(com);
        }
        if (result != 0) UnbindDevice(com);
        return result;
    } catch (...) {
        return kComNoMemory;
    }
}

uint16_t LKAPI ComSetDeviceFromName(COM_HANDLE handle, const char* name) {
    try {
        if (!handle) return kComNullArgument;
        ComHandle* com = Com(handle);
        if (!name) name = "";
        ComSetErrorReported(com, 0);
        if (_stricmp(name, com->device_name) == 0) return 0;
        if (std::strlen(name) >= kComDeviceNameSize) {
            Report(com, kStrComDriverNamed, name);
            return kComNotFound;
        }
        if (!*name) {
            UnbindDevice(com);
            return 0;
        }
        char file[MAX_PATH] = {};
        if (ComGetFileNameFromDeviceName(name, file, sizeof file) != 0) {
            // A name that finds nothing leaves no device bound, so asking again fails again.
            UnbindDevice(com);
            Report(com, kStrComDriverNamed, name);
            return kComNotFound;
        }
        return ComSetDeviceFromFile(com, file);
    } catch (...) {
        return kComNoMemory;
    }
}

uint16_t LKAPI ComGetDeviceName(COM_HANDLE handle, char* buffer, uint16_t* size) {
    if (!handle || !size) return kComNullArgument;
    ComHandle* com = Com(handle);
    const uint16_t given = *size;
    const uint16_t length = static_cast<uint16_t>(std::strlen(com->device_name));
    *size = length;
    if (buffer && given >= length + 1) std::memcpy(buffer, com->device_name, length + 1);
    return 0;
}

uint16_t LKAPI ComDeviceGetModemDriver(COM_HANDLE handle, const char** driver) {
    if (!handle) return kComNullArgument;
    return static_cast<uint16_t>(Com(handle)->entries.get_modem_driver(driver));
}

uint16_t LKAPI ComDeviceIsPortDefined(COM_HANDLE handle) {
    if (!handle) return kComNullArgument;
    return static_cast<uint16_t>(Com(handle)->entries.is_port_defined());
}

uint16_t LKAPI ComDeviceDialog(COM_HANDLE handle, int32_t value) {
    if (!handle) return kComNullArgument;
    ComHandle* com = Com(handle);
    if (IsLinkedClient(com)) PullPrivateData(com);
    const short r = com->entries.dialog(com->data, value);
    if (IsLinkedClient(com)) PushPrivateData(com);
    return static_cast<uint16_t>(r);
}

// ---------------------------------------------------------------------------------------------
// Port

uint16_t LKAPI ComSetPortName(COM_HANDLE handle, const char* name) {
    if (!handle || !name) return kComNullArgument;
    ComHandle* com = Com(handle);
    if (std::strlen(name) >= kComPortNameSize) return kComNullArgument;
    const uint16_t result = com->active ? kComPortActive : 0;
    if (std::strcmp(name, com->port) != 0) CopyText(com->port, sizeof com->port, name);
    if (IsLinkedClient(com)) {
        ComRequest request(com, kComOpSetPortName);
        if (!request) return kComNoServer;
        request.SetText(com->port);
        return request.Call();
    }
    return result;
}

uint16_t LKAPI ComGetPortName(COM_HANDLE handle, char* buffer, uint16_t* size) {
    if (!handle || !size) return kComNullArgument;
    ComHandle* com = Com(handle);
    const uint16_t given = *size;
    const uint16_t length = static_cast<uint16_t>(std::strlen(com->port));
    *size = length;
    if (!buffer) return 0;
    if (given >= length + 1)
        std::memcpy(buffer, com->port, length + 1);
    else if (given > 0)
        buffer[0] = '\0';
    return 0;
}

uint16_t LKAPI ComIsActive(COM_HANDLE handle) {
    if (!handle) return kComBuiltIn;
    ComHandle* com = Com(handle);
    if (IsLinkedClient(com)) com->active = ReadServerFlag(com, kComMemberActive, com->active);
    return com->active ? 0 : kComBuiltIn;
}

uint16_t LKAPI ComPreconnect(COM_HANDLE handle) {
    if (!handle) return kComNullArgument;
    ComHandle* com = Com(handle);
    if (IsLinkedClient(com)) PullPrivateData(com);
    HWND frame = com->session ? com->session->owner_window : nullptr;
    const short r = com->entries.preconnect(com->data, com->port, frame);
    if (IsLinkedClient(com)) PushPrivateData(com);
    return r ? kComRefused : 0;
}

uint16_t LKAPI ComActivatePort(COM_HANDLE handle) {
    try {
        if (!handle) return kComNullArgument;
        ComHandle* com = Com(handle);
        if (ComIsActive(com) == 0) return 0;
        if (IsLinkedClient(com)) {
            ComRequest request(com, kComOpActivate);
            if (!request) return kComNoServer;
            const uint16_t r = request.Call();
            if (r == 0) com->active = 1;
            return r;
        }
        if (!com->library) {
            Report(com, kStrComNoDriver, "");
            return kComNoLibrary;
        }
        constexpr uint16_t kBufferSize = 2 * kActiveCapacity;
        if (!com->send_a) com->send_a = new (std::nothrow) char[kBufferSize];
        if (!com->send_b) com->send_b = new (std::nothrow) char[kBufferSize];
        if (!com->send_a || !com->send_b) {
            const std::string what = LoadText(com->session, kStrComDriverTitle);
            Report(com, kStrComNoMemoryFor, what.c_str());
            return kComNoMemory;
        }
        com->capacity = kActiveCapacity;
        com->send_current = com->send_write = com->send_a;
        com->count = 0;
        com->busy_reported = false;
        ComSendSetStatusFunction(com, nullptr, nullptr);

        DEVICE_ENTRIES port{};
        const bool complete = Lookup(com->library, "PortDeactivate", &port.deactivate) &&
                              Lookup(com->library, "PortConnected", &port.connected) &&
                              Lookup(com->library, "RcvRefill", &port.rcv_refill) &&
                              Lookup(com->library, "RcvClear", &port.rcv_clear) &&
                              Lookup(com->library, "SndBufrSend", &port.snd_send) &&
                              Lookup(com->library, "SndBufrIsBusy", &port.snd_is_busy) &&
                              Lookup(com->library, "SndBufrClear", &port.snd_clear) &&
                              Lookup(com->library, "SndBufrQuery", &port.snd_query);
        if (!complete) {
            Report(com, kStrComDriverFileError, com->path);
            return kComBadLibrary;
        }
        DEVICE_ENTRIES& e = com->entries;
        e.deactivate = port.deactivate;
        e.connected = port.connected;
        e.rcv_refill = port.rcv_refill;
        e.rcv_clear = port.rcv_clear;
        e.snd_send = port.snd_send;
        e.snd_is_busy = port.snd_is_busy;
        e.snd_clear = port.snd_clear;
        e.snd_query = port.snd_query;
        const short r = e.activate(com, com->data, com->port);
        if (r == 0) {
            com->active = 1;
            return 0;
        }
        ComDeactivatePort(com);
        return static_cast<uint16_t>(r);
    } catch (...) {
        return kComNoMemory;
    }
}

uint16_t LKAPI ComDeactivatePort(COM_HANDLE handle) {
    if (!handle) return kComNullArgument;
    ComHandle* com = Com(handle);
    if (IsLinkedClient(com)) {
        ComRequest request(com, kComOpDeactivate);
        if (!request) return kComNoServer;
        const uint16_t r = request.Call();
        if (r == 0) com->active = 0;
        return r;
    }
    // A local handle closes its port just as a server copy does.
    if (com->active) {
        NotifyClientNow(com->session, kNotifyReceiveIdle, 0);
        NotifyClientNow(com->session, kNotifyPortClosed, 0);
    }
    StopPlayback(com);
    const short r = com->entries.deactivate(com->data);
    if (r == 0) com->active = 0;
    // The device's slots stay while its port is open, so it can still be closed later.
    if (!com->active) InstallActivationBuiltIns(&com->entries);
    return static_cast<uint16_t>(r);
}

uint16_t LKAPI ComConfigurePort(COM_HANDLE handle) {
    if (!handle) return kComNullArgument;
    ComHandle* com = Com(handle);
    if (IsLinkedClient(com)) {
        ComRequest request(com, kComOpConfigure);
        return request ? request.Call() : kComNoServer;
    }
    return com->active ? static_cast<uint16_t>(com->entries.configure(com->data)) : 0;
}

uint16_t LKAPI ComOverride(COM_HANDLE handle, uint32_t word, uint32_t* old_word) {
    if (!handle) return kComNullArgument;
    ComHandle* com = Com(handle);
    const uint32_t previous = com->override_word;
    com->override_word = word;
    const uint16_t r = ComConfigurePort(com);
    if (r == kComConfigRefused) com->override_word = previous;
    if (old_word) *old_word = previous;
    return r;
}

uint16_t LKAPI ComQueryOverride(COM_HANDLE handle, uint32_t* word) {
    if (handle && word) *word = Com(handle)->override_word;
    return 0;
}

uint16_t LKAPI ComDriverSpecial(COM_HANDLE handle, const char* command, char* answer, uint16_t size) {
    if (!handle || !command) return kComNotSupported;
    ComHandle* com = Com(handle);
    if (IsLinkedClient(com)) {
        if (std::strlen(command) >= kComRequestPayloadSize) return kComNotSupported;
        ComRequest request(com, kComOpSpecial);
        if (!request) return kComNoServer;
        request.SetText(command);
        const uint16_t r = request.Call();
        if (r == 0 && answer) {
            const char* reply = reinterpret_cast<const char*>(request.Payload());
            const size_t length = strnlen(reply, kComRequestPayloadSize);
            if (length < size) std::memcpy(answer, reply, length + 1);
        }
        return r;
    }
    return static_cast<uint16_t>(com->entries.special(com->data, command, answer, size));
}

// ---------------------------------------------------------------------------------------------
// Line settings

}  // extern "C"

namespace {

uint16_t GetCommon(ComHandle* com, uint16_t bit, DEVICE_COMMON* common) {
    if (IsLinkedClient(com)) PullPrivateData(com);
    *common = DEVICE_COMMON{};
    if (com->entries.get_common(com->data, common) != 0) return kComDeviceFailed;
    return (common->mask & bit) ? 0 : kComNotSupported;
}

uint16_t SetCommon(ComHandle* com, uint16_t bit, const DEVICE_COMMON& wanted) {
    DEVICE_COMMON current;
    if (GetCommon(com, bit, &current) == kComNotSupported) return kComNotSupported;
    DEVICE_COMMON record = wanted;
    record.mask = bit;
    if (com->entries.set_common(com->data, &record) != 0) return kComDeviceFailed;
    return IsLinkedClient(com) ? PushPrivateData(com) : 0;
}

template <typename T, typename Field>
uint16_t GetField(COM_HANDLE handle, uint16_t bit, T* out, Field field) {
    if (!handle) return kComNullArgument;
    DEVICE_COMMON common;
    const uint16_t r = GetCommon(Com(handle), bit, &common);
    if (r == 0 && out) *out = common.*field;
    return r;
}

template <typename T, typename Field>
uint16_t SetField(COM_HANDLE handle, uint16_t bit, T value, Field field) {
    if (!handle) return kComNullArgument;
    DEVICE_COMMON record{};
    record.*field = value;
    return SetCommon(Com(handle), bit, record);
}

}  // namespace

extern "C" {

uint16_t LKAPI ComGetBaud(COM_HANDLE h, uint32_t* v) {
    return GetField(h, DEVICE_COMMON_BAUD, v, &DEVICE_COMMON::baud);
}
uint16_t LKAPI ComSetBaud(COM_HANDLE h, uint32_t v) {
    return SetField(h, DEVICE_COMMON_BAUD, v, &DEVICE_COMMON::baud);
}
uint16_t LKAPI ComGetDataBits(COM_HANDLE h, uint16_t* v) {
    return GetField(h, DEVICE_COMMON_DATA_BITS, v, &DEVICE_COMMON::data_bits);
}
uint16_t LKAPI ComSetDataBits(COM_HANDLE h, uint16_t v) {
    return SetField(h, DEVICE_COMMON_DATA_BITS, v, &DEVICE_COMMON::data_bits);
}
uint16_t LKAPI ComGetStopBits(COM_HANDLE h, uint16_t* v) {
    return GetField(h, DEVICE_COMMON_STOP_BITS, v, &DEVICE_COMMON::stop_bits);
}
uint16_t LKAPI ComSetStopBits(COM_HANDLE h, uint16_t v) {
    return SetField(h, DEVICE_COMMON_STOP_BITS, v, &DEVICE_COMMON::stop_bits);
}
uint16_t LKAPI ComGetParity(COM_HANDLE h, uint16_t* v) {
    return GetField(h, DEVICE_COMMON_PARITY, v, &DEVICE_COMMON::parity);
}
uint16_t LKAPI ComSetParity(COM_HANDLE h, uint16_t v) {
    return SetField(h, DEVICE_COMMON_PARITY, v, &DEVICE_COMMON::parity);
}

uint16_t LKAPI ComGetShortName(COM_HANDLE handle, char* buffer, uint16_t size) {
    if (!handle) return kComNullArgument;
    DEVICE_COMMON common;
    const uint16_t r = GetCommon(Com(handle), DEVICE_COMMON_SHORT_NAME, &common);
    if (r != 0 || !buffer) return r;
    const size_t length = strnlen(common.short_name, kDeviceShortNameSize);
    const size_t copied = length < size ? length : size;
    std::memcpy(buffer, common.short_name, copied);
    if (copied < size) buffer[copied] = '\0';
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Device callbacks and errors

uint16_t LKAPI ComNotify(COM_HANDLE handle, uint16_t code, uint32_t, uint32_t) {
    if (!handle) return kComNullArgument;
    SESSION_RECORD* session = Com(handle)->session;
    switch (code) {
        case COMN_EVENT: return ConnectionComEvent(session);
        case COMN_DATA:
            if (session)
                LoopReceiveControl(session, 0, 1);
            else
                SetEvent(handle->receive_event);
            return static_cast<uint16_t>(NotifyClient(session, kNotifyDataReceived, 0));
        case COMN_RCV_IDLE:
            if (session)
                LoopReceiveControl(session, 1, 1);
            else
                ResetEvent(handle->receive_event);
            return static_cast<uint16_t>(NotifyClient(session, kNotifyReceiveIdle, 0));
        case COMN_NOTICE: return static_cast<uint16_t>(NotifyClient(session, kNotifyNotice, 0));
        case COMN_PORT_CLOSED: return static_cast<uint16_t>(NotifyClient(session, kNotifyPortClosed, 0));
        case COMN_PORT_CLOSED + 1: return kComNotifyIgnored;
        default: return code;
    }
}

uint16_t LKAPI ComReportError(COM_HANDLE handle, uint32_t string_id, const char* argument, int32_t once) {
    if (!handle) return kComNullArgument;
    ComHandle* com = Com(handle);
    if (once && IsErrorReported(com)) return static_cast<uint16_t>(com->error_reported);
    if (string_id == 0) string_id = kStrComPlain;
    if (com->session) com->session->system_modal_request = 1;
    const int shown = utilReportError(com->session, kComReportStyle, string_id, argument ? argument : "");
    if (once) return ComSetErrorReported(com, 1);
    return static_cast<uint16_t>(shown);
}

uint16_t LKAPI ComSetErrorReported(COM_HANDLE handle, int32_t flag) {
    if (!handle) return kComNullArgument;
    ComHandle* com = Com(handle);
    com->error_reported = flag;
    if (IsLinkedClient(com)) WriteServerFlag(com, kComMemberErrorReported, flag);
    return 0;
}

}  // extern "C"
