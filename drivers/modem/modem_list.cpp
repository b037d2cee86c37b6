// The modems the driver offers, read from the modem database, and the lists the module hands out.
#include <functional>

#include "modem_instance.h"

namespace lk::modem_driver {
namespace {

// Every list built stays until the module goes: a caller of cnctdrvGetModemList may still hold
// an earlier one.
std::vector<std::unique_ptr<ModuleList>>* g_module_lists;

}  // namespace

uint64_t LeadingNumber(std::string_view text) {
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9' || value > 0xFFFFFFFFu) break;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

std::string DeviceNameOf(CModemData& modem) {
    if (modem.TapiPort != 0) return std::to_string(modem.TapiPort);
    return static_cast<const char*>(modem.ModemTag);
}

void ForEachModem(const std::function<bool(long index, CModemData& modem, const std::string& port)>& visit) {
    const long count = duGetModemCount();
    for (long n = 0; n < count; ++n) {
        // A fresh record each time: a read fills only what it finds.
        CModemData modem;
        if (!duReadModem(n, &modem)) continue;
        const std::string port = static_cast<const char*>(modem.ComPort);
        if (!visit(n, modem, port)) return;
    }
}

std::vector<ModemEntry> BuildModemList() {
    std::vector<ModemEntry> list;
    ForEachModem([&](long, CModemData& modem, const std::string& port) {
        const unsigned short type = modem.GetDevType();
        if (type == kModemDeviceSerial || (type == kModemDeviceTapi && port.find("COM") != std::string::npos))
            list.push_back({static_cast<const char*>(modem.Name), DeviceNameOf(modem)});
        return true;
    });
    return list;
}

const ModuleList* BuildModuleList() {
    if (!g_module_lists) return nullptr;
    auto list = std::make_unique<ModuleList>();
    list->entries = BuildModemList();
    for (const auto& e : list->entries) list->view.push_back({e.display_name.c_str(), e.device_name.c_str()});
    g_module_lists->push_back(std::move(list));
    return g_module_lists->back().get();
}

const ModuleList* ModuleListOrBuild() {
    if (!g_module_lists) return nullptr;
    if (g_module_lists->empty()) return BuildModuleList();
    return g_module_lists->back().get();
}

bool StartModuleLists() {
    g_module_lists = new (std::nothrow) std::vector<std::unique_ptr<ModuleList>>();
    return g_module_lists != nullptr;
}

void EndModuleLists() {
    delete g_module_lists;
    g_module_lists = nullptr;
}

}  // namespace lk::modem_driver
