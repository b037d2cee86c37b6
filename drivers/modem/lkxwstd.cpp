// LKXWSTD.dll: the connection driver of sessions that call through a Hayes-compatible modem on
// their serial port. The dial, answer and hang-up machines and every text sent to the modem are
// Windows-free (core/). This file holds the module's entry points; the instance and its view of
// the session (modem_instance.*), the modem list (modem_list.cpp), the session items
// (settings_items.cpp), the port events and timers (port_events.cpp) and the connect window
// (connect_window.cpp) are the layer between them and the machines.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "country_table.h"
#include "lk_cnct_requests.h"
#include "modem_instance.h"

using lk::drivers::WithInstance;
using namespace lk::modem_driver;

namespace {

Instance* Self(void* data) {
    return static_cast<Instance*>(data);
}

uint16_t CopyOut(char* buffer, uint32_t length, const std::string& text, size_t limit) {
    if (buffer && length) CopyText(buffer, std::min<size_t>(length, limit), text);
    return CNCT_OK;
}

}  // namespace

namespace lk::modem_driver {
HINSTANCE g_module;
}  // namespace lk::modem_driver

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
        if (!StartModuleLists()) return FALSE;
        CacheDLLInit();
        CacheDLL(instance);
        kConnectWindow.Register(instance);
    } else if (reason == DLL_PROCESS_DETACH && !reserved) {
        CacheDLLDetachNotify(instance);
        kConnectWindow.Unregister(instance);
        EndModuleLists();
    }
    return TRUE;
}

uint16_t LKAPI cnctdrvInitialize(void** data, CNCT_HANDLE handle) {
    return lk::drivers::CreateInstance<Instance>(data, handle, [](Instance& self) -> uint16_t {
        self.dialogs.connection = self.connection;
        self.modems = BuildModemList();
        ReadItems(self);
        if (self.Client() && !kConnectWindow.Create(self)) return CNCT_ERR_NO_INIT;
        return CNCT_OK;
    });
}

uint16_t LKAPI cnctdrvDestroy(void** data) {
    return lk::drivers::DestroyInstance<Instance>(data, [](Instance& self) {
        self.dial.AbandonProbe();
        self.StopTimers();
        self.StopInput();
        kConnectWindow.Destroy(self);
        lk::drivers::KillCallbackDialog(&self.dialogs);
    });
}

uint32_t LKAPI cnctdrvQueryLinkId(void) {
    return CNCT_LINK_MODEM;
}

uint16_t LKAPI cnctdrvEnumDeviceNames(uint32_t index, char* buffer, uint32_t length) {
    try {
        const ModuleList* list = ModuleListOrBuild();
        if (!list || index >= list->entries.size()) return CNCT_ERR_ARGUMENT;
        if (buffer && length) CopyText(buffer, length, list->entries[index].device_name);
        return CNCT_OK;
    } catch (...) {
        return CNCT_ERR_MEMORY;
    }
}

uint32_t LKAPI cnctdrvGetModemList(void** list) {
    try {
        const ModuleList* built = BuildModuleList();
        if (list)
            *list =
                built && !built->view.empty() ? const_cast<MODEM_LIST_ENTRY*>(built->view.data()) : nullptr;
        return built ? static_cast<uint32_t>(built->view.size()) : 0;
    } catch (...) {
        if (list) *list = nullptr;
        return 0;
    }
}

uint16_t LKAPI cnctdrvSetDeviceName(void* data, const char* name) {
    if (!name) return CNCT_ERR_REFUSED;
    return WithInstance<Instance>(data, CNCT_ERR_REFUSED, [&](Instance& self) -> uint16_t {
        const std::string wanted = FromField(name, kNameChars);
        for (const auto& entry : self.modems) {
            if (entry.device_name.substr(0, kNameChars) != wanted) continue;
            self.device_name = wanted;
            self.display_name = entry.display_name.substr(0, kNameChars);
            return CNCT_OK;
        }
        return CNCT_ERR_REFUSED;
    });
}

uint16_t LKAPI cnctdrvQueryDeviceName(void* data, char* buffer, uint32_t length) {
    if (!data || !buffer || length == 0) return CNCT_OK;
    const size_t n = std::min<size_t>(length, kNameSize);
    const std::string& name = Self(data)->device_name;
    if (std::strncmp(buffer, name.c_str(), n) != 0) CopyText(buffer, n, name);
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvQueryDeviceTrueName(void* data, char* buffer, uint32_t length) {
    if (!data || !buffer || length == 0) return CNCT_OK;
    const size_t n = std::min<size_t>(length, kNameSize);
    const std::string& name = Self(data)->display_name;
    if (std::strncmp(buffer, name.c_str(), n) != 0) CopyText(buffer, n, name);
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvQueryType(void* data, const char* device, uint32_t* type) {
    if (!data || !type) return CNCT_ERR_ARGUMENT;
    Instance* self = Self(data);
    const std::string name = device && device[0] ? FromField(device, kNameChars) : self->display_name;
    for (const auto& entry : self->modems) {
        if (entry.display_name.substr(0, kNameChars) != name) continue;
        *type = LeadingNumber(entry.device_name) == kDirectDevice ? 2 : 1;
        return CNCT_OK;
    }
    *type = 0;
    return CNCT_ERR_ARGUMENT;
}

uint16_t LKAPI cnctdrvSetDestination(void* data, const char* text) {
    return WithInstance<Instance>(data, CNCT_OK, [&](Instance& self) {
        if (text) self.settings.number = FromField(text, ModemSettings::kNumberSize - 1);
        return CNCT_OK;
    });
}

uint16_t LKAPI cnctdrvSetDestinationEx(void* data, const char* number, const char* area,
                                       CountryData* countries, uint32_t index) {
    return WithInstance<Instance>(data, CNCT_ERR_ARGUMENT, [&](Instance& self) {
        ModemSettings& s = self.settings;
        if (number) s.number = FromField(number, ModemSettings::kNumberSize - 1);
        if (area) s.area_code = FromField(area, ModemSettings::kAreaSize - 1);
        // An index outside the table, or an entry without a name, says nothing about the country.
        if (const CountryData* entry = lk::drivers::CountryAt(countries, index)) {
            const char* name = entry->getName();
            if (name && name[0]) s.country = FromField(name, ModemSettings::kCountrySize - 1);
        }
        return CNCT_OK;
    });
}

uint16_t LKAPI cnctdrvQueryDestination(void* data, char* buffer, uint32_t length) {
    if (!data) return CNCT_ERR_ARGUMENT;
    Instance* self = Self(data);
    if (self->Direct()) {
        if (buffer && length) CopyText(buffer, std::min<uint32_t>(length, 2), " ");
        return CNCT_NO_DESTINATION;
    }
    return CopyOut(buffer, length, self->settings.number, ModemSettings::kNumberSize);
}

uint16_t LKAPI cnctdrvQueryDestinationEx(void* data, char** number, char** area, CountryData** countries,
                                         uint32_t* index, uint32_t) {
    if (!data || !number || !area || !countries || !index) return CNCT_ERR_ARGUMENT;
    ModemSettings& s = Self(data)->settings;
    auto* number_copy = static_cast<char*>(std::calloc(ModemSettings::kNumberSize, 1));
    auto* area_copy = static_cast<char*>(std::calloc(ModemSettings::kAreaSize, 1));
    // Always a counted array of two: the manager walks and frees what it gets as such an array.
    auto* list = number_copy && area_copy ? new (std::nothrow) CountryData[2] : nullptr;
    if (!list) {
        std::free(number_copy);
        std::free(area_copy);
        return CNCT_ERR_MEMORY;
    }
    try {
        CopyText(number_copy, ModemSettings::kNumberSize, s.number);
        CopyText(area_copy, ModemSettings::kAreaSize, s.area_code);
        uint64_t code = 0;
        if (*index != 0) {
            code = LeadingNumber(s.country);
            *index = 1;
        } else {
            if (s.country.empty()) s.country.push_back('1');
            const auto paren = s.country.find('(');
            code = LeadingNumber(paren == std::string::npos ? std::string_view(s.country)
                                                            : std::string_view(s.country).substr(paren + 1));
        }
        list[0].init(static_cast<unsigned long>(code));
        list[1].init(0ul);
    } catch (...) {
        std::free(number_copy);
        std::free(area_copy);
        delete[] list;
        return CNCT_ERR_MEMORY;
    }
    *number = number_copy;
    *area = area_copy;
    *countries = list;
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvSetCarrierWait(void* data, uint16_t seconds) {
    if (data) Self(data)->settings.carrier_wait = lk::modem::AtLeastOne(seconds);
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvSetAttempts(void* data, uint16_t count) {
    if (data) Self(data)->settings.attempts = lk::modem::AtLeastOne(count);
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvSetRetryAfter(void* data, uint16_t seconds) {
    if (data) Self(data)->settings.retry_after = lk::modem::AtLeastOne(seconds);
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvSetTonePulse(void* data, uint16_t value) {
    if (data) Self(data)->settings.tone_pulse = value;
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvQueryTonePulse(void* data, uint32_t* value) {
    if (data && value) *value = Self(data)->settings.tone_pulse;
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvSetXtraCmds(void* data, const char* text) {
    return WithInstance<Instance>(data, CNCT_OK, [&](Instance& self) {
        if (text) self.settings.extra_commands = FromField(text, ModemSettings::kExtraSize - 1);
        return CNCT_OK;
    });
}

uint16_t LKAPI cnctdrvQueryXtraCmds(void* data, char* buffer, uint32_t length) {
    if (!data) return CNCT_OK;
    return CopyOut(buffer, length, Self(data)->settings.extra_commands, ModemSettings::kExtraSize);
}

uint16_t LKAPI cnctdrvSetSpeaker(void* data, uint32_t on) {
    if (data) Self(data)->speaker_off = on == 0 ? 1 : 0;
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvQuerySpeaker(void* data, uint16_t* on) {
    if (data && on) *on = Self(data)->speaker_off ? 0 : 1;
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvSetCallback(void* data, uint16_t value) {
    if (data) Self(data)->settings.callback = value;
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvQueryCallback(void* data, uint16_t* value) {
    if (data && value) *value = Self(data)->settings.callback;
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvSetRingsToAnswer(void* data, uint32_t value) {
    if (data) Self(data)->settings.rings = static_cast<uint16_t>(value & 0xFFFF);
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvQueryRingsToAnswer(void* data, uint32_t* value) {
    if (data && value) *value = Self(data)->settings.rings;
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvSetTranslation(void* data, uint32_t flags) {
    if (!data) return CNCT_OK;
    Self(data)->location_word = flags & 1;
    Self(data)->long_distance_word = flags & 6;
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvQueryStatus(void* data, uint16_t* status) {
    if (!data || !status) return CNCT_ERR_ARGUMENT;
    try {
        *status = Self(data)->QueryStatus();
    } catch (...) {
        *status = Self(data)->status;
    }
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvSetStatus(void* data, uint16_t status) {
    return WithInstance<Instance>(data, CNCT_ERR_NULL,
                                  [&](Instance& self) { return self.ApplyStatus(status); });
}

uint16_t LKAPI cnctdrvConnectSpecial(void* data, uint32_t flags, const char* destination) {
    return WithInstance<Instance>(data, CNCT_ERR_NULL,
                                  [&](Instance& self) { return self.Connect(flags, destination); });
}

uint16_t LKAPI cnctdrvDisconnect(void* data, uint32_t flags) {
    return WithInstance<Instance>(data, CNCT_ERR_NULL,
                                  [&](Instance& self) { return self.Disconnect(flags, true, false); });
}

uint16_t LKAPI cnctdrvDoDisconnect(void* data, uint32_t restart) {
    return WithInstance<Instance>(
        data, CNCT_ERR_NULL,
        [&](Instance& self) {
            self.mode = Mode::HangingUp;
            self.hang.Step(restart != 0);
            return CNCT_OK;
        },
        CNCT_OK);
}

uint16_t LKAPI cnctdrvDialNow(void* data) {
    return WithInstance<Instance>(
        data, CNCT_ERR_NULL,
        [](Instance& self) {
            if (self.status == CNCT_STATUS_DISCONNECTING && self.hang.Running()) {
                // Nothing is dialled while the line goes down: the connect follows once it is down.
                self.dial.DialNow();
                self.hang.RequestRedial();
                return CNCT_OK;
            }
            self.mode = Mode::Dialing;
            self.StartInput();
            self.dial.DialNow();
            return CNCT_OK;
        },
        CNCT_OK);
}

uint16_t LKAPI cnctdrvComEvent(void* data) {
    return WithInstance<Instance>(data, CNCT_ERR_NULL, [](Instance& self) { return OnPortEvent(self); });
}

uint16_t LKAPI cnctdrvShowWindow(void* data, int32_t show_command) {
    if (!data) return CNCT_ERR_NULL;
    Self(data)->ToWindow(kWmShow, static_cast<uint32_t>(show_command));
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvProcessCnctDlgMsg(void* data, uint32_t token) {
    return lk::drivers::Guarded<uint16_t>(
        CNCT_ERR_MEMORY, [&] { return ProcessWindowMessage(data ? Self(data) : nullptr, token); });
}

uint16_t LKAPI cnctdrvSetSettings(void* data, void* block) {
    return WithInstance<Instance>(data, CNCT_ERR_NULL, [&](Instance& self) -> uint16_t {
        if (self.Client()) return ExchangeSettings(self, lk::kCnctOpSetSettings, false);
        if (block) {
            if (auto s =
                    ModemSettings::FromBlock({static_cast<const uint8_t*>(block), ModemSettings::kBlockSize}))
                self.settings = *s;
        }
        return CNCT_OK;
    });
}

uint16_t LKAPI cnctdrvGetSettings(void* data, void* block) {
    return WithInstance<Instance>(data, CNCT_ERR_NULL, [&](Instance& self) -> uint16_t {
        if (self.Client()) return ExchangeSettings(self, lk::kCnctOpGetSettings, true);
        if (block) {
            const auto bytes = self.settings.ToBlock();
            std::memcpy(block, bytes.data(), bytes.size());
        }
        return CNCT_OK;
    });
}

uint16_t LKAPI cnctdrvWriteSysFile(void* data) {
    return WithInstance<Instance>(data, CNCT_ERR_NULL, [](Instance& self) { return WriteItems(self); });
}

uint16_t LKAPI cnctdrvCheckSysFile(void* data) {
    if (!data) return 0;
    return Self(data)->settings.ToBlock() != Self(data)->saved.ToBlock() ? 1 : 0;
}

uint16_t LKAPI cnctdrvClearSysFile(void* data) {
    return WithInstance<Instance>(data, CNCT_ERR_NULL, [](Instance& self) {
        self.items.Clear();
        return CNCT_OK;
    });
}

uint16_t LKAPI cnctdrvUpdateSysFile(void* data) {
    if (!data) return CNCT_ERR_NULL;
    Self(data)->items.ForceWrite();
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvDestinationDlg(void* data) {
    if (!data) return CNCT_ERR_NULL;
    return lk::drivers::RunDestinationDialog(g_module, kDialogIds, HayesDestinationDlg, &Self(data)->dialogs);
}

uint16_t LKAPI cnctdrvWaitForCallback(void* data) {
    if (!data) return CNCT_ERR_NULL;
    return lk::drivers::RunCallbackDialog(g_module, kDialogIds, HayesWaitForCallbackDlg,
                                          &Self(data)->dialogs);
}

uint16_t LKAPI cnctdrvKillCallback(void* data) {
    if (!data) return CNCT_OK;
    return lk::drivers::KillCallbackDialog(&Self(data)->dialogs);
}

INT_PTR CALLBACK HayesDestinationDlg(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    return lk::drivers::DestinationDialogMessage(kDialogIds, dialog, message, wparam, lparam);
}

INT_PTR CALLBACK HayesWaitForCallbackDlg(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    return lk::drivers::CallbackDialogMessage(kDialogIds, dialog, message, wparam, lparam);
}

}  // extern "C"
