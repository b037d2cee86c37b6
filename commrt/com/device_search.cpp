// Finding the device libraries beside LKUTIL, and asking a library about its ports and labels
// while it is loaded for the moment of the question.
#include <windows.h>

#include <cstring>
#include <new>
#include <string>

#include "com_internal.h"
#include "file_lib.h"

namespace lk {

namespace {

constexpr char kDevicePattern[] = "LKCW*.DLL";
constexpr uint16_t kFindFiles = 0xA7;  // plain files, whatever their attributes

// What an open search keeps between calls.
struct DeviceFind {
    FindRecord find;
    std::string folder;
    bool started = false;
};

DeviceFind* FindOf(COM_DEVICE_SEARCH* search) {
    return static_cast<DeviceFind*>(search->find_state);
}

void EndSearch(COM_DEVICE_SEARCH* search) {
    if (DeviceFind* find = FindOf(search)) {
        if (find->started) FindClose(&find->find);
        delete find;
    }
    search->find_state = nullptr;
    search->open = 0;
    search->state = COM_SEARCH_END;
}

template <typename Fn>
Fn Entry(HMODULE library, const char* name) {
    FARPROC found = GetProcAddress(library, name);
    return found ? reinterpret_cast<Fn>(reinterpret_cast<void*>(found)) : nullptr;
}

// A library named by the caller: bare names come from the libraries' folder.
HMODULE LoadNamed(const char* file) {
    const std::string path = std::strpbrk(file, "\\/:") ? std::string(file) : LibraryFolder() + file;
    return LoadLibraryA(path.c_str());
}

class Loaded {
public:
    explicit Loaded(const char* file) : m_library(LoadNamed(file)) {}
    ~Loaded() {
        if (m_library) FreeLibrary(m_library);
    }
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;
    HMODULE get() const { return m_library; }

private:
    HMODULE m_library;
};

// Describes the library at path into the record; false when it does not count as a device.
bool Describe(const std::string& path, COM_DEVICE_SEARCH* search) {
    Loaded library(path.c_str());
    if (!library.get()) return false;
    auto get_info = Entry<DeviceGetInfoFn>(library.get(), "DeviceGetInfo");
    uint16_t version = 0;
    char name[kComDeviceNameSize] = {};
    if (!get_info || get_info(&version, name, sizeof name) != 0 || version != kComInterfaceVersion)
        return false;
    name[sizeof name - 1] = '\0';
    std::memcpy(search->device_name, name, sizeof name);
    search->device_type = 0;
    std::memset(search->subtype, 0, sizeof search->subtype);
    if (auto get_type = Entry<DeviceGetTypeFn>(library.get(), "DeviceGetType")) {
        get_type(&search->device_type, search->subtype);
        search->subtype[sizeof search->subtype - 1] = '\0';
    }
    return true;
}

}  // namespace

}  // namespace lk

using namespace lk;

extern "C" {

uint16_t LKAPI ComFindDevices(COM_DEVICE_SEARCH* search) {
    try {
        if (!search) return kComRefused;
        switch (search->state) {
            case COM_SEARCH_END:
                if (search->open != 1) return kComRefused;
                EndSearch(search);
                return 0;
            case COM_SEARCH_START: {
                if (search->open == 1) EndSearch(search);
                auto* find = new (std::nothrow) DeviceFind;
                if (!find) return kComNoMemory;
                find->folder = LibraryFolder();
                const std::string pattern = find->folder + kDevicePattern;
                std::memset(search->file, 0, sizeof search->file);
                std::memcpy(search->file, pattern.c_str(), strnlen(pattern.c_str(), sizeof search->file - 1));
                search->find_state = find;
                search->open = 1;
                break;
            }
            case COM_SEARCH_CONTINUE:
                if (search->open != 1 || !FindOf(search)) return kComRefused;
                break;
            default: return kComRefused;
        }
        DeviceFind* find = FindOf(search);
        for (;;) {
            int found;
            if (!find->started) {
                const std::string pattern = find->folder + kDevicePattern;
                found = FindFirst(pattern.c_str(), kFindFiles, &find->find);
                find->started = true;
                search->state = COM_SEARCH_CONTINUE;
            } else {
                found = FindNext(&find->find);
            }
            if (!found) {
                EndSearch(search);
                return kComNotFound;
            }
            const char* file = find->find.short_name[0] ? find->find.short_name : find->find.name;
            if (!Describe(find->folder + file, search)) continue;
            std::memset(search->file, 0, sizeof search->file);
            std::memcpy(search->file, file, strnlen(file, sizeof search->file - 1));
            return 0;
        }
    } catch (...) {
        return kComNoMemory;
    }
}

uint16_t LKAPI ComGetFileNameFromDeviceName(const char* name, char* buffer, uint16_t size) {
    try {
        if (!name || !*name || !buffer) return kComRefused;
        if (size) buffer[0] = '\0';
        COM_DEVICE_SEARCH search{};
        search.state = COM_SEARCH_START;
        while (ComFindDevices(&search) == 0) {
            if (_stricmp(search.device_name, name) != 0) continue;
            const size_t length = std::strlen(search.file);
            const uint16_t r = size < length + 1 ? kComRefused : 0;
            if (r == 0) std::memcpy(buffer, search.file, length + 1);
            search.state = COM_SEARCH_END;
            ComFindDevices(&search);
            return r;
        }
        return kComNotFound;
    } catch (...) {
        return kComNoMemory;
    }
}

uint16_t LKAPI ComFindPorts(COM_PORT_SEARCH* search, const char* file, HMODULE instance) {
    try {
        if (!search || (!file && !instance)) return kComRefused;
        const uint16_t state = search->state & 0x7FFF;
        bool loaded_here = false;
        if (state == COM_SEARCH_START) {
            if (instance) {
                search->instance = instance;
            } else {
                search->instance = LoadNamed(file);
                if (!search->instance) return kComNoLibrary;
                loaded_here = true;
            }
        } else if (state == COM_SEARCH_CONTINUE || state == COM_SEARCH_END) {
            if (!search->instance) return kComRefused;
            // A library this function loaded is freed by it; the caller's own instance is not.
            loaded_here = instance == nullptr;
        } else {
            return kComRefused;
        }
        auto find_ports = Entry<DeviceFindPortsFn>(search->instance, "DeviceFindPorts");
        if (!find_ports) {
            if (loaded_here) FreeLibrary(search->instance);
            search->instance = nullptr;
            return kComDeviceFailed;
        }
        const short r = find_ports(search);
        const uint16_t after = search->state & 0x7FFF;
        if (after == COM_SEARCH_END || after > COM_SEARCH_END || r != 0) {
            if (loaded_here) FreeLibrary(search->instance);
            search->instance = nullptr;
            if (after > COM_SEARCH_END) return kComRefused;
            search->state = COM_SEARCH_END;
            return static_cast<uint16_t>(r);
        }
        search->state = COM_SEARCH_CONTINUE;
        return 0;
    } catch (...) {
        return kComNoMemory;
    }
}

namespace {

uint16_t Labels(const char* file, char* a, char* b, const char* entry) {
    if (!file || !a || !b) return kComRefused;
    Loaded library(file);
    if (!library.get()) return kComNoLibrary;
    auto labels = Entry<DeviceGetLabelsFn>(library.get(), entry);
    if (!labels) return kComNotFound;
    return static_cast<uint16_t>(labels(a, b));
}

}  // namespace

uint16_t LKAPI ComGetPortLabels(const char* file, char* a, char* b) {
    try {
        return Labels(file, a, b, "DeviceGetPortLabels");
    } catch (...) {
        return kComNoMemory;
    }
}

uint16_t LKAPI ComGetConnectionLabels(const char* file, char* a, char* b) {
    try {
        return Labels(file, a, b, "DeviceGetConnectionLabels");
    } catch (...) {
        return kComNoMemory;
    }
}

uint16_t LKAPI ComGetCnctLinkID(const char* file, uint32_t* id) {
    try {
        if (!file || !id) return kComRefused;
        Loaded library(file);
        if (!library.get()) return kComNoLibrary;
        auto link_id = Entry<DeviceGetCnctLinkIDFn>(library.get(), "DeviceGetCnctLinkID");
        if (!link_id) {
            *id = 1;
            return 0;
        }
        return static_cast<uint16_t>(link_id(id));
    } catch (...) {
        return kComNoMemory;
    }
}

}  // extern "C"
