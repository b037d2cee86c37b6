// The connection handle: creation, copies, driver binding, devices, and the server-side copy.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "cnct_record.h"
#include "driver_defaults.h"
#include "driver_names.h"
#include "lk_cnct_requests.h"
#include "module_state.h"

namespace lk {

namespace {

constexpr size_t kNameField = CNCT_NAME_SIZE;
constexpr size_t kModuleBaseChars = 15;
constexpr uint32_t kMaxDevicesPerDriver = 4096;  // a driver that never stops listing is cut off
constexpr size_t kRequestData = SERVER_REQUEST_DATA;
constexpr size_t kRequestRoom = SERVER_BLOCK_SIZE - SERVER_REQUEST_DATA;
constexpr size_t kDeviceModuleAt = 0;
constexpr size_t kDeviceNameAt = 80;
constexpr size_t kDeviceModuleSize = 160;

void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

std::string ModuleFolder(HMODULE module) {
    char path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(module, path, sizeof path);
    if (n == 0 || n >= sizeof path) return std::string();
    std::string folder(path, n);
    const size_t slash = folder.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

std::string LoadedFileName(HMODULE module) {
    char path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(module, path, sizeof path);
    if (n == 0 || n >= sizeof path) return std::string();
    std::string file(path, n);
    const size_t slash = file.find_last_of("\\/");
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

// Loads a driver by its full path, so that no other folder is searched.
HMODULE LoadDriverFile(const std::string& path) {
    if (path.empty()) return nullptr;
    const UINT mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    SetErrorMode(mode);
    return module;
}

// Owns a driver file loaded for one query.
class LoadedDriver {
public:
    explicit LoadedDriver(const std::string& path) : m_module(LoadDriverFile(path)) {}
    ~LoadedDriver() {
        if (m_module) FreeLibrary(m_module);
    }
    LoadedDriver(const LoadedDriver&) = delete;
    LoadedDriver& operator=(const LoadedDriver&) = delete;
    HMODULE get() const { return m_module; }
    template <typename F>
    F Find(const char* name) const {
        return m_module ? reinterpret_cast<F>(GetProcAddress(m_module, name)) : nullptr;
    }

private:
    HMODULE m_module;
};

uint32_t LinkIdOfPath(const std::string& path) {
    LoadedDriver driver(path);
    const auto query = driver.Find<CNCTDRV_QUERY_LINK_ID>("cnctdrvQueryLinkId");
    return query ? query() : 0;
}

bool SameText(const char* a, const std::string& b) {
    return lstrcmpiA(a, b.c_str()) == 0;
}

}  // namespace

// Binds the driver named by a module name.
uint16_t BindDriver(CNCT_RECORD* h, const char* name) {
    if (!h || !name) return CNCT_ERR_INIT;
    const std::string file = DriverFileName(name, kBindNameScan);
    // Nothing changes only when this very file is loaded and initialised; the module-name field
    // alone may have been changed without a binding.
    if (h->module && h->driver_data && !file.empty() && std::strcmp(h->module_name, file.c_str()) == 0 &&
        SameText(LoadedFileName(h->module).c_str(), file))
        return CNCT_OK;
    HMODULE loaded = file.empty() ? nullptr : LoadDriverFile(DriverFolder(h->session) + file);
    if (!loaded) return CNCT_ERR_LOAD;
    if (h->module) {
        if (h->driver_data && h->destroy) {
            const uint16_t refused = h->destroy(&h->driver_data);
            if (refused) {
                FreeLibrary(loaded);
                return refused;
            }
        }
        h->driver_data = nullptr;
        FreeLibrary(h->module);
    }
    h->module = loaded;
    h->destroy = nullptr;
    cnctSetModuleName(h, file.c_str());
    InstallDefaults(h);

    const auto initialize = reinterpret_cast<CNCTDRV_INITIALIZE>(GetProcAddress(loaded, "cnctdrvInitialize"));
    if (!initialize) return CNCT_ERR_NO_INIT;
    const auto destroy = reinterpret_cast<CNCTDRV_DESTROY>(GetProcAddress(loaded, "cnctdrvDestroy"));
    void* data = nullptr;
    if (!destroy || initialize(&data, h) != 0) {
        // A driver without a way to free its instance is not given one to keep.
        if (destroy && data) destroy(&data);
        h->driver_data = nullptr;
        utilReportError(h->session, kStyleStop, kStrCannotLoadDriver, file.c_str());
        return CNCT_ERR_INIT;
    }
    h->driver_data = data;
    h->destroy = destroy;
    LookUpEntries(h, loaded);
    if (const auto translate = Entry<CNCTDRV_SET_U32>(h, CNCTDRV_SET_TRANSLATION_SLOT))
        translate(h->driver_data, h->translation_03 | h->translation_12);
    return CNCT_OK;
}

namespace {

uint16_t BuildDeviceTable(CNCT_RECORD* h) {
    if (h->device_table) return CNCT_OK;
    uint32_t count = 0;
    if (cnctLoadDeviceNames(h, nullptr, &count) != CNCT_OK) return CNCT_ERR_ARGUMENT;
    auto* table = new (std::nothrow) std::vector<CNCT_DEVICE_ENTRY>();
    if (!table) return CNCT_ERR_ARGUMENT;
    try {
        table->resize(count);
    } catch (...) {
        delete table;
        return CNCT_ERR_ARGUMENT;
    }
    uint32_t filled = count;
    if (cnctLoadDeviceNames(h, table->data(), &filled) != CNCT_OK) filled = 0;
    table->resize(std::min(filled, count));
    h->device_table = table;
    return CNCT_OK;
}

// Operations 0 to 12 of the connection class, served on the server-side copy.
const CnctField kTransferredFields[] = {
    {kFieldModuleName, sizeof(CNCT_RECORD::module_name)},
    {kFieldTempDestination, sizeof(CNCT_RECORD::temp_destination)},
    {kFieldStartTime, sizeof(CNCT_RECORD::start_time)},
    {kFieldEndTime, sizeof(CNCT_RECORD::end_time)},
    {kFieldTempAttempts, sizeof(CNCT_RECORD::temp_attempts)},
};

CNCT_RECORD* Rec(void* connection) {
    return static_cast<CNCT_RECORD*>(connection);
}

void ServeReadField(void* connection, uint16_t position, uint16_t length, void* out) {
    std::memcpy(out, reinterpret_cast<const uint8_t*>(Rec(connection)) + position, length);
}
void ServeWriteField(void* connection, uint16_t position, uint16_t length, const void* data) {
    auto* h = Rec(connection);
    std::memcpy(reinterpret_cast<uint8_t*>(h) + position, data, length);
    // Texts that arrive are kept terminated within their fields.
    h->module_name[sizeof h->module_name - 1] = '\0';
    h->temp_destination[sizeof h->temp_destination - 1] = '\0';
}
uint16_t ServeGetSettings(void* connection, void* out, size_t) {
    auto* h = Rec(connection);
    return Entry<CNCTDRV_SETTINGS>(h, CNCTDRV_GET_SETTINGS_SLOT)(h->driver_data, out);
}
uint16_t ServeSetSettings(void* connection, const void* settings, size_t) {
    auto* h = Rec(connection);
    return Entry<CNCTDRV_SETTINGS>(h, CNCTDRV_SET_SETTINGS_SLOT)(h->driver_data, const_cast<void*>(settings));
}
bool ServeSetDeviceModule(void* connection, const char* module, const char* device) {
    return cnctSetDeviceModule(Rec(connection), device, module) == CNCT_OK;
}
uint16_t ServeConnect(void* connection, const char* system_name, uint32_t flags, const char* destination) {
    auto* h = Rec(connection);
    cnctSetSystemName(h, system_name);
    return cnctConnectSpecial(h, flags, *destination ? destination : nullptr);
}
bool ServeQueryStatus(void* connection, uint16_t* status) {
    return cnctQueryStatus(Rec(connection), status) == CNCT_OK;
}
bool ServeSetStatus(void* connection, uint16_t status) {
    return cnctSetStatus(Rec(connection), status) == CNCT_OK;
}
bool ServeComEvent(void* connection) {
    return cnctComEvent(Rec(connection)) == CNCT_OK;
}
bool ServeDisconnect(void* connection, uint32_t flags) {
    return cnctDisconnect(Rec(connection), flags) == CNCT_OK;
}
void ServeDialNow(void* connection) {
    cnctDialNow(Rec(connection));
}
void ServeSetStartTime(void* connection) {
    cnctSetStartTime(Rec(connection));
}
void ServeDoContinue(void* connection) {
    cnctDoContinue(Rec(connection));
}

const CnctServerOps kServerOps = {
    kTransferredFields,   std::size(kTransferredFields),
    ServeReadField,       ServeWriteField,
    ServeGetSettings,     ServeSetSettings,
    ServeSetDeviceModule, ServeConnect,
    ServeQueryStatus,     ServeSetStatus,
    ServeComEvent,        ServeDisconnect,
    ServeDialNow,         ServeSetStartTime,
    ServeDoContinue,
};

}  // namespace

std::string DriverFolder(const SESSION_RECORD* session) {
    HMODULE module = session && session->driver_module ? session->driver_module : ThisModule();
    return ModuleFolder(module);
}

void CopyText(char* field, size_t size, const char* text) {
    if (!field || size == 0) return;
    const size_t n = text ? FieldLength(text, size) : 0;
    if (n) std::memmove(field, text, n);
    field[n] = '\0';
}

uint16_t SendRequest(CNCT_RECORD* h, uint32_t op, const void* data, size_t size, void* reply, size_t reply_at,
                     size_t reply_size, bool* sent) {
    if (sent) *sent = false;
    SERVER_LINK* link = h->session ? h->session->server_link : nullptr;
    if (size > kRequestRoom || reply_at + reply_size > SERVER_BLOCK_SIZE) return CNCT_ERR_ARGUMENT;
    auto* block = static_cast<uint8_t*>(serverGetRequestBlock(link));
    if (!block) return SERVER_RESULT_NO_BLOCK;
    if (sent) *sent = true;
    std::memset(block, 0, SERVER_BLOCK_SIZE);
    PutU32(block + SERVER_REQUEST_CLASS, SERVER_CLASS_CONNECTION);
    PutU32(block + SERVER_REQUEST_OPERATION, op);
    if (size) std::memcpy(block + kRequestData, data, size);
    const uint16_t result = serverRPC(link, block, static_cast<uint32_t>(kRequestData + size), 0);
    if (result == 0 && reply && reply_size) std::memcpy(reply, block + reply_at, reply_size);
    serverReleaseRequestBlock(link, block);
    return result;
}

uint16_t ReadServerField(CNCT_RECORD* h, uint16_t position, uint16_t length, void* out) {
    uint8_t head[4];
    PutU16(head, position);
    PutU16(head + 2, length);
    return SendRequest(h, kCnctOpGetField, head, sizeof head, out, kRequestData + sizeof head, length);
}

uint16_t WriteServerField(CNCT_RECORD* h, uint16_t position, uint16_t length, const void* data) {
    std::vector<uint8_t> payload(4 + length);
    PutU16(payload.data(), position);
    PutU16(payload.data() + 2, length);
    std::memcpy(payload.data() + 4, data, length);
    return SendRequest(h, kCnctOpSetField, payload.data(), payload.size());
}

uint16_t PullSettings(CNCT_RECORD* h) {
    return cnctSynchronizeClient(h);
}

uint16_t PushSettings(CNCT_RECORD* h) {
    return cnctUpdateWudge(h);
}

}  // namespace lk

using namespace lk;

extern "C" {

uint16_t LKAPI cnctCreateHandle(CNCT_HANDLE* out, SESSION_RECORD* session, int32_t client) {
    if (!out) return CNCT_ERR_NULL;
    *out = nullptr;
    auto* h = new (std::nothrow) CNCT_RECORD();
    if (!h) return CNCT_ERR_MEMORY;
    h->session = session;
    h->client = client ? 1 : 0;
    h->sync = 1;
    InstallDefaults(h);
    h->status_callback = cnctUpdateStatusLn;
    *out = h;
    return CNCT_OK;
}

uint16_t LKAPI cnctDestroyHandle(CNCT_HANDLE* handle) {
    if (!handle || !*handle) return CNCT_ERR_NULL;
    CNCT_RECORD* h = *handle;
    DestroyStatusTimer(h);
    if (h->module && h->driver_data && h->destroy) {
        const uint16_t refused = h->destroy(&h->driver_data);
        if (refused) return refused;
    }
    h->driver_data = nullptr;
    if (h->history) {
        if (!fhDestroyHandle(h->history)) return CNCT_ERR_RELEASE;
        h->history = nullptr;
    }
    if (h->module) FreeLibrary(h->module);
    delete h->device_table;
    delete h;
    *handle = nullptr;
    return CNCT_OK;
}

uint16_t LKAPI cnctDuplicateHandle(CNCT_HANDLE handle, CNCT_HANDLE* out) {
    if (!handle || !out) return CNCT_ERR_NULL;
    const uint16_t created = cnctCreateHandle(out, handle->session, handle->client);
    if (created) return created;
    CNCT_RECORD* copy = *out;
    copy->start_time = handle->start_time;
    copy->end_time = handle->end_time;
    copy->sync = handle->sync;
    copy->quiet = handle->quiet;
    std::memcpy(copy->module_name, handle->module_name, sizeof copy->module_name);
    std::memcpy(copy->temp_destination, handle->temp_destination, sizeof copy->temp_destination);
    std::memcpy(copy->system_name, handle->system_name, sizeof copy->system_name);
    std::memcpy(copy->so_device, handle->so_device, sizeof copy->so_device);
    std::memcpy(copy->so_module, handle->so_module, sizeof copy->so_module);
    std::memcpy(copy->so_third, handle->so_third, sizeof copy->so_third);
    std::memcpy(copy->so_fourth, handle->so_fourth, sizeof copy->so_fourth);
    copy->sessions = handle->sessions;
    if (handle->history && fhDuplicateHandle(&copy->history, handle->history) != 0) {
        copy->history = nullptr;
        cnctDestroyHandle(out);
        return CNCT_ERR_ARGUMENT;
    }
    char device[kNameField] = {};
    if (handle->driver_data)
        Entry<CNCTDRV_QUERY_DEVICE_NAME>(handle, CNCTDRV_QUERY_DEVICE_NAME_SLOT)(handle->driver_data, device,
                                                                                 sizeof device);
    device[sizeof device - 1] = '\0';
    if (device[0]) {
        // The copy gets an instance of the same driver first, so that a local copy need not
        // search the drivers for the device.
        if (handle->module) {
            // The copy binds under the first handle's module name when that names the loaded
            // file, so that both report the same name; else under the file's own name.
            const std::string loaded = LoadedFileName(handle->module);
            const bool named = SameText(DriverFileName(handle->module_name, kBindNameScan).c_str(), loaded);
            copy->module_name[0] = '\0';
            BindDriver(copy, named ? handle->module_name : loaded.c_str());
        }
        cnctSetDevice(copy, device);
    }
    copy->launched = handle->launched;
    if (copy->client && copy->launched) cnctSynchronizeClient(copy);
    return CNCT_OK;
}

SESSION_RECORD* LKAPI cnctGetSessionHdl(CNCT_HANDLE handle) {
    return handle ? handle->session : nullptr;
}

uint16_t LKAPI cnctSetDeviceModule(CNCT_HANDLE handle, const char* device, const char* module) {
    if (!handle || !device || !module) return CNCT_ERR_NULL;
    const uint16_t bound = BindDriver(handle, module);
    if (bound) return bound;
    return cnctSetDeviceName(handle, device);
}

uint16_t LKAPI cnctSetDevice(CNCT_HANDLE handle, const char* device) {
    if (!handle) return CNCT_ERR_NULL;
    if (!device || !device[0]) return CNCT_ERR_NO_DEVICE;
    if (cnctSetDeviceName(handle, device) == CNCT_OK) return CNCT_OK;
    char module[kNameField] = {};
    if (cnctQueryModuleFromDevice(handle, device, module, sizeof module) == CNCT_OK) {
        if (BindDriver(handle, module) == CNCT_OK)
            return cnctSetDeviceName(handle, device) ? CNCT_ERR_REFUSED : CNCT_OK;
        if (!handle->quiet)
            utilReportError(handle->session, kStyleInformation, kStrCannotLoadModule, module, module);
        return CNCT_ERR_INIT;
    }
    if (!handle->quiet) {
        handle->quiet = 1;
        utilReportError(handle->session, kStyleInformation, kStrDeviceNotFound);
    }
    return CNCT_ERR_NO_DEVICE;
}

uint16_t LKAPI cnctSetDeviceName(CNCT_HANDLE handle, const char* device) {
    if (!handle || !device) return CNCT_ERR_NULL;
    if (std::strlen(device) >= kNameField) return CNCT_ERR_TOO_LONG;
    if (!handle->module) return CNCT_ERR_REFUSED;
    const uint16_t r =
        Entry<CNCTDRV_SET_DEVICE_NAME>(handle, CNCTDRV_SET_DEVICE_NAME_SLOT)(handle->driver_data, device);
    if (r) return r;
    return cnctUpdateWudge(handle);
}

uint16_t LKAPI cnctQueryModuleFromDevice(CNCT_HANDLE handle, const char* device, char* module,
                                         uint32_t size) {
    if (!handle) return CNCT_ERR_NULL;
    if (!handle->client) return CNCT_ERR_NOT_CLIENT;
    CopyText(module, std::min<uint32_t>(size, kNameField), "");
    if (!device || BuildDeviceTable(handle) != CNCT_OK) return CNCT_ERR_ARGUMENT;
    for (const CNCT_DEVICE_ENTRY& entry : *handle->device_table) {
        if (std::strncmp(entry.device, device, sizeof entry.device) == 0 &&
            std::strlen(device) < sizeof entry.device) {
            CopyText(module, std::min<uint32_t>(size, kNameField), entry.module);
            return CNCT_OK;
        }
    }
    return CNCT_ERR_ARGUMENT;
}

uint16_t LKAPI cnctLoadDeviceNames(CNCT_HANDLE handle, CNCT_DEVICE_ENTRY* table, uint32_t* count) {
    if (!count) return CNCT_ERR_ARGUMENT;
    const uint32_t limit = *count;
    *count = 0;
    const std::string folder = DriverFolder(handle ? handle->session : nullptr);
    if (folder.empty()) return CNCT_ERR_ARGUMENT;
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA((folder + "LKXW*.DLL").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return CNCT_OK;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (!IsDriverFileName(found.cFileName)) continue;
        const std::string path = folder + found.cFileName;
        const uint32_t link_id = LinkIdOfPath(path);
        if (link_id == 0) continue;
        LoadedDriver driver(path);
        const auto enumerate = driver.Find<CNCTDRV_ENUM_DEVICE_NAMES>("cnctdrvEnumDeviceNames");
        if (!enumerate) continue;
        void* instance = nullptr;
        CNCTDRV_DESTROY destroy = nullptr;
        if (link_id & CNCT_LINK_NEEDS_INSTANCE) {
            const auto initialize = driver.Find<CNCTDRV_INITIALIZE>("cnctdrvInitialize");
            destroy = driver.Find<CNCTDRV_DESTROY>("cnctdrvDestroy");
            if (!initialize || initialize(&instance, handle) != 0) continue;
        }
        const std::string base = BaseName(found.cFileName, kModuleBaseChars);
        for (uint32_t index = 0; index < kMaxDevicesPerDriver && (!table || *count < limit); ++index) {
            char name[kNameField] = {};
            if (enumerate(index, name, sizeof name) != 0) break;
            if (table) {
                CNCT_DEVICE_ENTRY& entry = table[*count];
                std::memset(&entry, 0, sizeof entry);
                CopyText(entry.device, sizeof entry.device, name);
                CopyText(entry.module, sizeof entry.module, base.c_str());
            }
            ++*count;
        }
        if ((link_id & CNCT_LINK_NEEDS_INSTANCE) && destroy) destroy(&instance);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return CNCT_OK;
}

uint32_t LKAPI cnctQueryLinkId(const char* driver_file) {
    if (!driver_file) return 0;
    const std::string_view name(driver_file);
    const size_t slash = name.find_last_of("\\/");
    // A path chosen by the caller is kept; a bare name is looked for beside the libraries.
    if (slash != std::string_view::npos) {
        if (!IsDriverFileName(name.substr(slash + 1))) return 0;
        return LinkIdOfPath(std::string(name));
    }
    const std::string file = DriverFileName(name, kQueryNameScan);
    return file.empty() ? 0 : LinkIdOfPath(DriverFolder(nullptr) + file);
}

uint16_t LKAPI cnctQueryDestinationLabels(CNCT_HANDLE handle, char* labels, uint32_t* value) {
    if (!handle) return CNCT_ERR_NULL;
    const std::string file = DriverFileName(handle->module_name, kQueryNameScan);
    if (file.empty()) return CNCT_ERR_ARGUMENT;
    LoadedDriver driver(DriverFolder(handle->session) + file);
    if (!driver.get()) return CNCT_ERR_ARGUMENT;
    const auto query = driver.Find<CNCTDRV_QUERY_DESTINATION_LABELS>("cnctdrvQueryDestinationLabels");
    return query ? query(labels, value) : CNCT_ERR_ARGUMENT;
}

uint16_t LKAPI cnctQueryModuleName(CNCT_HANDLE handle, char* buffer, uint32_t size) {
    if (!handle) return CNCT_ERR_NULL;
    CopyText(buffer, std::min<uint32_t>(size, kNameField), handle->module_name);
    return CNCT_OK;
}

uint16_t LKAPI cnctSetModuleName(CNCT_HANDLE handle, const char* name) {
    if (!handle || !name) return CNCT_ERR_NULL;
    if (std::strlen(name) >= kNameField) return CNCT_ERR_TOO_LONG;
    if (std::strcmp(handle->module_name, name) == 0) return CNCT_OK;
    CopyText(handle->module_name, sizeof handle->module_name, name);
    handle->changed |= kChangedModuleName;
    if (LaunchedAndSynced(handle))
        return WriteServerField(handle, kFieldModuleName, sizeof handle->module_name, handle->module_name);
    return CNCT_OK;
}

uint16_t LKAPI cnctLaunchWudge(CNCT_HANDLE handle) {
    if (!handle) return CNCT_ERR_NULL;
    cnctSetDeviceWudge(handle);
    handle->launched = 1;
    return cnctUpdateWudge(handle);
}

uint16_t LKAPI cnctSetDeviceWudge(CNCT_HANDLE handle) {
    if (!handle) return CNCT_ERR_NULL;
    uint16_t status = 0;
    cnctQueryStatus(handle, &status);
    if (status != CNCT_STATUS_IDLE) return CNCT_OK;
    uint8_t data[kDeviceModuleSize] = {};
    CopyText(reinterpret_cast<char*>(data + kDeviceModuleAt), kNameField, handle->module_name);
    // The device name is the client's own; pulling the settings now would overwrite them.
    const int32_t sync = handle->sync;
    handle->sync = 0;
    cnctQueryDeviceName(handle, reinterpret_cast<char*>(data + kDeviceNameAt), kNameField);
    handle->sync = sync;
    data[kDeviceNameAt + kNameField - 1] = 0;
    return SendRequest(handle, kCnctOpSetDeviceModule, data, sizeof data);
}

uint16_t LKAPI cnctSynchronizeWudge(CNCT_HANDLE handle) {
    if (!handle) return CNCT_ERR_NULL;
    if (!handle->launched || !handle->sync) return CNCT_OK;
    if (cnctSetDeviceWudge(handle) || cnctUpdateWudge(handle)) return CNCT_ERR_REFUSED;
    return CNCT_OK;
}

uint16_t LKAPI cnctSynchronizeClient(CNCT_HANDLE handle) {
    if (!handle) return CNCT_ERR_NULL;
    if (LaunchedAndSynced(handle) && handle->driver_data)
        return Entry<CNCTDRV_SETTINGS>(handle, CNCTDRV_GET_SETTINGS_SLOT)(handle->driver_data, nullptr);
    return CNCT_OK;
}

uint16_t LKAPI cnctSetModuleData(CNCT_HANDLE handle) {
    if (!handle) return CNCT_ERR_NULL;
    if (LaunchedAndSynced(handle) && handle->driver_data)
        return Entry<CNCTDRV_SETTINGS>(handle, CNCTDRV_SET_SETTINGS_SLOT)(handle->driver_data, nullptr);
    return CNCT_OK;
}

uint16_t LKAPI cnctUpdateWudge(CNCT_HANDLE handle) {
    if (!handle) return CNCT_ERR_NULL;
    return cnctSetModuleData(handle) ? CNCT_ERR_REFUSED : CNCT_OK;
}

uint16_t LKAPI cnctSetUseWudgeFlag(CNCT_HANDLE handle, int32_t value) {
    if (!handle) return CNCT_ERR_NULL;
    handle->sync = value;
    return CNCT_OK;
}

uint16_t LKAPI cnctCallFunc(CNCT_HANDLE handle, void* block) {
    if (!handle || !block) return kCnctResultRefused;
    return ServeConnectionRequest(&kServerOps, handle, block, SERVER_BLOCK_SIZE);
}

}  // extern "C"
