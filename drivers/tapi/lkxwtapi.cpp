// LKXWTAPI.dll: the connection driver of sessions that call through a telephony line. The
// connection machine, the dial strings and the settings block are Windows-free (core/); the line
// objects are tapi_lines. This file holds the module's entry points; the instance and its view of
// the session (tapi_instance.*), the session items (settings_items.cpp) and the "Connect" window
// (connect_window.cpp) are the layer between them and the machine.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "country_table.h"
#include "lk_cnct_requests.h"
#include "lk_shared_block.h"
#include "tapi_instance.h"

using namespace lk::tapi;
using namespace lk::tapi_driver;

namespace {

// Both the Run calls and the dialog procedures at the end of the file take these ids, so a dialog
// is opened and served with the same set.
constexpr lk::drivers::PhoneDialogIds kDialogIds{PHONE_IDD_NUMBER, PHONE_IDC_NUMBER_COMBO,
                                                 PHONE_IDC_SAVE_NUMBER, PHONE_IDD_CALLBACK};

// Tells the user why the session cannot use a telephony line (unless its reports are off).
void ReportNoLine(CNCT_HANDLE handle, UINT text) {
    SESSION_RECORD* session = cnctGetSessionHdl(handle);
    // Without a session record there is neither a report mode nor an owner window, so nothing is
    // shown.
    if (session && session->report_mode != 0)
        MessageBoxA(session->owner_window, LoadText(text).c_str(), "Warning",
                    MB_OK | MB_ICONSTOP | MB_TASKMODAL);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Entry points

extern "C" {

// Declared ahead because the entry points that open the dialogs come before the procedures'
// definitions.
INT_PTR CALLBACK HayesDestinationDlg(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK HayesWaitForCallbackDlg(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        // The module does nothing per thread, so the thread attach and detach calls are switched
        // off.
        DisableThreadLibraryCalls(instance);
        CacheDLLInit();
        CacheDLL(instance);
        kConnectWindow.Register(instance);
        StartTapi(instance);
    } else if (reason == DLL_PROCESS_DETACH && !reserved) {
        // A non-null reserved means that the process is ending; the cleanup is skipped then and
        // runs only when the module is unloaded from a living process.
        StopTapi();
        kConnectWindow.Unregister(instance);
        CacheDLLDetachNotify(instance);
    }
    return TRUE;
}

// Builds an instance in a fixed order: bind to the connection, attach to the telephony service,
// read the session items, then create the window. *data is written only on success, so after an
// error the caller's pointer is as it was.
uint16_t LKAPI cnctdrvInitialize(void** data, CNCT_HANDLE handle) {
    if (!data) return CNCT_ERR_NULL;
    if (!LineApps()) {
        ReportNoLine(handle, IDS_NO_TAPI);
        return CNCT_ERR_ARGUMENT;
    }
    Instance* self = nullptr;
    try {
        self = new (std::nothrow) Instance();
        // The nothrow form gives null when memory runs out, which is answered with a code of its
        // own.
        if (!self) return CNCT_ERR_MEMORY;
        self->Bind(handle);
        self->dialogs.connection = handle;
        if (AttachToTapi(*self) != CNCT_OK) {
            // Detaching comes before the delete even though attaching failed, so that whatever
            // part of it was done is undone while the instance still exists.
            DetachFromTapi(*self);
            delete self;
            ReportNoLine(handle, kTextNoServiceProvider);
            return CNCT_ERR_NO_INIT;
        }
        ReadItems(*self);
        // Only the client side has a connect window; elsewhere the instance works without one.
        if (self->Client()) {
            if (!kConnectWindow.Create(*self)) {
                DetachFromTapi(*self);
                delete self;
                return CNCT_ERR_NO_INIT;
            }
        }
        *data = self;
        // cnctdrvEnumDeviceNames gets no instance and lists the lines of this one.
        g_last_created = self;
        return CNCT_OK;
    } catch (...) {
        if (self) {
            DetachFromTapi(*self);
            delete self;
        }
        return CNCT_ERR_MEMORY;
    }
}

uint16_t LKAPI cnctdrvDestroy(void** data) {
    if (!data || !*data) return CNCT_ERR_NULL;
    Instance* self = Self(*data);
    // The call and the line go first, so that no message reaches the instance once it is gone.
    const uint16_t result = DetachFromTapi(*self);
    kConnectWindow.Destroy(*self);
    lk::drivers::KillCallbackDialog(&self->dialogs);
    // The enumeration would otherwise read a deleted instance. No earlier instance takes its
    // place, so enumerating is refused until the next one is created.
    if (g_last_created == self) g_last_created = nullptr;
    delete self;
    *data = nullptr;
    // The result of detaching is passed on, but the instance is gone whatever it says.
    return result;
}

uint32_t LKAPI cnctdrvQueryLinkId(void) {
    return CNCT_LINK_TAPI | CNCT_LINK_NEEDS_INSTANCE;
}

uint16_t LKAPI cnctdrvEnumDeviceNames(uint32_t index, char* buffer, uint32_t size) {
    // A caller can count up from 0 until this error; with no instance alive the first index
    // already fails.
    if (!g_last_created || index >= g_last_created->lines.size()) return CNCT_ERR_ARGUMENT;
    // Without a buffer the call still tells whether the index exists.
    if (buffer && size) CopyText(buffer, size, g_last_created->lines[index].name);
    return CNCT_OK;
}

// Gives the name that cnctdrvSetDeviceName takes back: line id 5 becomes "T5" and needs 3 bytes
// with its NUL. A buffer that is too small is refused, not filled with a cut name.
uint16_t LKAPI cnctdrvQueryDeviceName(void* data, char* buffer, uint32_t size) {
    if (!data) return CNCT_ERR_NULL;
    const std::string name = "T" + std::to_string(Self(data)->settings.line_id);
    if (!buffer || size < name.size() + 1) return CNCT_ERR_ARGUMENT;
    CopyText(buffer, size, name);
    return CNCT_OK;
}

// Finds the line's readable name by the permanent id in the settings; it fails when the list has
// no such line.
uint16_t LKAPI cnctdrvQueryDeviceTrueName(void* data, char* buffer, uint32_t size) {
    if (!data) return CNCT_ERR_NULL;
    for (const auto& entry : Self(data)->lines) {
        if (entry.permanent_id != Self(data)->settings.line_id) continue;
        if (buffer && size) CopyText(buffer, std::min<size_t>(size, kNameSize), entry.name);
        return CNCT_OK;
    }
    return CNCT_ERR_ARGUMENT;
}

// Selects a line by its "T" name. Only a permanent id found in the instance's list is accepted,
// and a refusal leaves the current choice untouched.
uint16_t LKAPI cnctdrvSetDeviceName(void* data, const char* name) {
    if (!data) return CNCT_ERR_NULL;
    // The digit test is needed because strtoul would also take blanks or a sign, as in "T-1".
    if (!name || name[0] != 'T' || name[1] < '0' || name[1] > '9') return CNCT_ERR_REFUSED;
    char* end = nullptr;
    const unsigned long id = std::strtoul(name + 1, &end, 10);
    // The number must run to the end of the name, so "T5x" is refused.
    if (!end || *end != '\0') return CNCT_ERR_REFUSED;
    Instance* self = Self(data);
    for (const auto& entry : self->lines) {
        if (entry.permanent_id != id) continue;
        // The permanent id and the device number are set together, so that both name the same
        // line.
        if (self->settings.line_id != id || self->settings.line_index != static_cast<int32_t>(entry.device)) {
            self->settings.line_id = static_cast<uint32_t>(id);
            self->settings.line_index = static_cast<int32_t>(entry.device);
        }
        return CNCT_OK;
    }
    return CNCT_ERR_REFUSED;
}

// A line device's own settings live with the telephony service, never in the session.
uint16_t LKAPI cnctdrvIsDeviceModified(void*, uint32_t) {
    return CNCT_OK;
}

// Answers only whether there is an instance; the output value is not written.
uint16_t LKAPI cnctdrvQueryType(void* data, const char*, uint32_t*) {
    return data ? CNCT_OK : CNCT_ERR_NULL;
}

uint16_t LKAPI cnctdrvSetDestination(void* data, const char* text) {
    if (!data) return CNCT_ERR_NULL;
    // 265 is the most that the block's 266-byte number field can carry beside its NUL, as PutText
    // copies no more.
    const std::string number = FromField(text, TapiSettings::kNumberSize - 1);
    if (number != Self(data)->settings.number) Self(data)->settings.number = number;
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvSetDestinationEx(void* data, const char* number, const char* area,
                                       CountryData* countries, uint32_t row_index) {
    // An index outside the table (-1: no match) leaves the country as it is.
    if (!data) return CNCT_ERR_NULL;
    // A null number or area means "leave it", whereas an empty text is a value of its own.
    TapiSettings& s = Self(data)->settings;
    if (number) s.number = FromField(number, TapiSettings::kNumberSize - 1);
    if (area) s.area_code = FromField(area, TapiSettings::kAreaSize - 1);
    const CountryData* row = lk::drivers::CountryAt(countries, row_index);
    if (!row) return CNCT_OK;
    // In this mode the country is known by its TAPI id, and the text is cleared so that no old
    // country name stays beside it. In the other modes the text is set and the id is left alone.
    if (Self(data)->translation2 == 4) {
        s.country.clear();
        s.country_id = row->getId();
    } else if (row->getName()) {
        s.country = FromField(row->getName(), TapiSettings::kCountrySize - 1);
    }
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvQueryDestination(void* data, char* buffer, uint32_t size) {
    if (!data) return CNCT_ERR_NULL;
    if (buffer && size)
        CopyText(buffer, std::min<size_t>(size, TapiSettings::kNumberSize), Self(data)->settings.number);
    return CNCT_OK;
}

// Returns the destination in arrays made with new[] that nothing here frees, so they pass to the
// caller. When a later allocation fails, the earlier ones are still in the output pointers beside
// the error code.
uint16_t LKAPI cnctdrvQueryDestinationEx(void* data, char** number, char** area, CountryData** countries,
                                         uint32_t* row_index, uint32_t flags) {
    // Signed access lets the index hold -1, which cnctdrvSetDestinationEx takes back as "no
    // match".
    auto* index = reinterpret_cast<int32_t*>(row_index);
    if (!data || !number || !area || !countries || !index) return CNCT_ERR_ARGUMENT;
    Instance* self = Self(data);
    *area = nullptr;
    *countries = nullptr;
    *index = 0;
    *number = new (std::nothrow) char[TapiSettings::kNumberSize]();
    if (!*number) return CNCT_ERR_ARGUMENT;
    CopyText(*number, TapiSettings::kNumberSize, self->settings.number);
    const uint32_t word = self->translation2;
    // With neither translation mode set only the number is given; area and countries stay null and
    // the index 0.
    if (!(word & (2 | 4))) return CNCT_OK;
    *area = new (std::nothrow) char[TapiSettings::kAreaSize]();
    if (!*area) return CNCT_ERR_ARGUMENT;
    CopyText(*area, TapiSettings::kAreaSize, self->settings.area_code);
    // With flag 1 the translation mode decides, and flag 2 counts only without it: flags 3 in mode
    // 2 give a single row, flags 2 alone the whole list.
    const bool whole_list = (flags & 1) ? word == 4 : (flags & 2) != 0;
    const uint32_t code = CountryCodeOf(self->settings.country);
    if (whole_list) {
        const auto all = TapiCountries(0);
        *countries = new (std::nothrow) CountryData[all.size() + 1];
        if (!*countries) return CNCT_ERR_ARGUMENT;
        // The list has one row more than there are countries. That row gets no init, and the
        // search below relies on it being invalid to stop.
        for (size_t i = 0; i < all.size(); ++i)
            (*countries)[i].init(all[i].name.c_str(), static_cast<unsigned long>(all[i].name.size()),
                                 all[i].code, all[i].id);
    } else {
        *countries = new (std::nothrow) CountryData[2];
        if (!*countries) return CNCT_ERR_ARGUMENT;
        (*countries)[0].init(code == 0 ? 1 : code);
    }
    *index = -1;
    // Without flag 1 the caller gets the list with nothing selected, index -1.
    if (!(flags & 1)) return CNCT_OK;
    for (int32_t row = 0; (*countries)[row].isValid(); ++row) {
        // Countries can share a dialing code, as the United States and Canada share 1, so in mode
        // 4 only the id tells them apart.
        const bool match = word == 4 ? (*countries)[row].getId() == self->settings.country_id
                                     : (*countries)[row].getCode() == code;
        if (match) {
            *index = row;
            break;
        }
    }
    return CNCT_OK;
}

// This setter and the two after it only raise 0 to 1; the ranges are not applied here. A wait of 5
// seconds is stored as 5, although CorrectRanges would make it 60.
uint16_t LKAPI cnctdrvSetCarrierWait(void* data, uint16_t seconds) {
    if (!data) return CNCT_ERR_NULL;
    Self(data)->settings.carrier_wait = AtLeastOne(seconds);
    return CNCT_OK;
}
uint16_t LKAPI cnctdrvSetAttempts(void* data, uint16_t count) {
    if (!data) return CNCT_ERR_NULL;
    Self(data)->settings.attempts = AtLeastOne(count);
    return CNCT_OK;
}
uint16_t LKAPI cnctdrvSetRetryAfter(void* data, uint16_t seconds) {
    if (!data) return CNCT_ERR_NULL;
    Self(data)->settings.retry_after = AtLeastOne(seconds);
    return CNCT_OK;
}
// Tone or pulse, extra commands and speaker have no setting in this driver. These calls only check
// the instance, and the query forms leave the caller's output as it was.
uint16_t LKAPI cnctdrvSetTonePulse(void* data, uint16_t) {
    return data ? CNCT_OK : CNCT_ERR_NULL;
}
uint16_t LKAPI cnctdrvQueryTonePulse(void* data, uint32_t*) {
    return data ? CNCT_OK : CNCT_ERR_NULL;
}
uint16_t LKAPI cnctdrvSetXtraCmds(void* data, const char*) {
    return data ? CNCT_OK : CNCT_ERR_NULL;
}
uint16_t LKAPI cnctdrvQueryXtraCmds(void* data, char*, uint32_t) {
    return data ? CNCT_OK : CNCT_ERR_NULL;
}
uint16_t LKAPI cnctdrvSetSpeaker(void* data, uint32_t) {
    return data ? CNCT_OK : CNCT_ERR_NULL;
}
uint16_t LKAPI cnctdrvQuerySpeaker(void* data, uint16_t*) {
    return data ? CNCT_OK : CNCT_ERR_NULL;
}
// Stored as given, 0 included, unlike the values that pass through AtLeastOne.
uint16_t LKAPI cnctdrvSetCallback(void* data, uint16_t value) {
    if (!data) return CNCT_ERR_NULL;
    Self(data)->settings.callback = value;
    return CNCT_OK;
}
uint16_t LKAPI cnctdrvQueryCallback(void* data, uint16_t* value) {
    if (!data) return CNCT_ERR_NULL;
    if (value) *value = Self(data)->settings.callback;
    return CNCT_OK;
}
uint16_t LKAPI cnctdrvSetRingsToAnswer(void* data, uint32_t value) {
    if (!data) return CNCT_ERR_NULL;
    Self(data)->settings.rings = static_cast<uint16_t>(value);
    return CNCT_OK;
}
uint16_t LKAPI cnctdrvQueryRingsToAnswer(void* data, uint32_t* value) {
    if (!data) return CNCT_ERR_NULL;
    if (value) *value = Self(data)->settings.rings;
    return CNCT_OK;
}
uint16_t LKAPI cnctdrvSetTranslation(void* data, uint32_t flags) {
    if (!data) return CNCT_ERR_NULL;
    // Splits one flag word into two independent parts: flags 5 give 1 here and 4 in translation2.
    // The destination calls test translation2 only.
    Self(data)->translation1 = flags & 9;
    Self(data)->translation2 = flags & 6;
    return CNCT_OK;
}

// Asking can also move the connection on: while it waits for an answer, each query looks at the
// carrier signal and reports a found carrier to the machine.
uint16_t LKAPI cnctdrvQueryStatus(void* data, uint16_t* status) {
    if (!data || !status) return CNCT_ERR_NULL;
    Instance* self = Self(data);
    if (self->status == kStatusWaitAnswer) {
        char answer[24] = {};
        // The length passed is 20 of 24 zeroed bytes, so the answer is followed by a NUL.
        if (ComDriverSpecial(self->com, "Query DCD_STATUS", answer, 20) == kComOk && answer[0] == '1')
            self->machine.SetStatus(kStatusConnected);
    }
    *status = static_cast<uint16_t>(self->status);
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvSetStatus(void* data, uint16_t status) {
    if (!data) return CNCT_ERR_NULL;
    try {
        Instance* self = Self(data);
        // The machine judges the value first; the instance's own status is overwritten here only
        // after a refusal.
        const uint16_t result = self->machine.SetStatus(status);
        // An unknown value is refused, but it is what the status queries answer from now on.
        if (result == kResultBadStatus) self->status = status;
        return result;
    } catch (...) {
        return CNCT_ERR_MEMORY;
    }
}

uint16_t LKAPI cnctdrvConnectSpecial(void* data, uint32_t flags, const char* destination) {
    if (!data) return CNCT_ERR_NULL;
    Instance* self = Self(data);
    // The index is -1 as long as no line is selected, and nothing could be dialed then.
    if (self->settings.line_index < 0) return CNCT_ERR_NO_DEVICE;
    try {
        return self->Connect(flags, destination);
    } catch (...) {
        return CNCT_ERR_MEMORY;
    }
}

uint16_t LKAPI cnctdrvDisconnect(void* data, uint32_t flags) {
    if (!data) return CNCT_ERR_NULL;
    try {
        return Self(data)->machine.Disconnect(flags);
    } catch (...) {
        return CNCT_ERR_MEMORY;
    }
}

// When idle this starts a new connect with the remembered flags and destination; otherwise it
// tells the running machine to dial now. A hang-up still under way also goes to the machine, so
// that no new call starts in the middle of it.
uint16_t LKAPI cnctdrvDialNow(void* data) {
    if (!data) return CNCT_ERR_NULL;
    Instance* self = Self(data);
    try {
        if (self->status == kStatusIdle && self->machine.Mode() != MachineMode::HangUp) {
            // An empty override is passed as null, and the result of the connect is dropped: the
            // caller gets CNCT_OK in any case.
            self->Connect(self->connect_flags,
                          self->destination_override.empty() ? nullptr : self->destination_override.c_str());
            return CNCT_OK;
        }
        self->machine.DialNow();
    } catch (...) {
    }
    return CNCT_OK;
}

// Like cnctdrvDialNow it reports no failure; an exception from the machine ends here.
uint16_t LKAPI cnctdrvDoContinue(void* data) {
    if (!data) return CNCT_ERR_NULL;
    try {
        Self(data)->machine.Continue();
    } catch (...) {
    }
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvShowWindow(void* data, int32_t show_command) {
    if (!data) return CNCT_ERR_NULL;
    Self(data)->ToWindow(kWindowShow, static_cast<uint32_t>(show_command));
    return CNCT_OK;
}

// Delivers a message that arrives in a shared memory block to the connect window. A missing
// instance or window is no error: the message is dropped and the answer is CNCT_OK.
uint16_t LKAPI cnctdrvProcessCnctDlgMsg(void* data, uint32_t token) {
    lk::SharedBlock block = lk::SharedBlock::Adopt(token);
    // The size is tested before the record is read, as a smaller block would not hold all its
    // fields.
    if (!block || block.Size() < sizeof(TapiWindowMessage)) return 1;
    const HWND window = data ? Self(data)->window : nullptr;
    if (!window || !IsWindow(window)) return CNCT_OK;
    // The text of a 1048 must end inside the block.
    if (block.Size() > sizeof(TapiWindowMessage)) static_cast<char*>(block.Data())[block.Size() - 1] = '\0';
    const auto* record = static_cast<const TapiWindowMessage*>(block.Data());
    WPARAM wparam = record->wparam;
    // A block that ends with the record carries no text behind it, so the window is told to use
    // the number instead.
    if (record->message == kWmDialText && block.Size() <= sizeof(TapiWindowMessage)) wparam = kDialTextNumber;
    // SendMessage returns only after the window has handled the message, so the block is still
    // there while its pointer is in use.
    SendMessageA(window, record->message, wparam, reinterpret_cast<LPARAM>(block.Data()));
    return CNCT_OK;
}

// On the client this exchanges settings with the port server and ignores block. On the server it
// takes over the block, chooses the line again if needed and then gives that line the device
// configuration held here.
uint16_t LKAPI cnctdrvSetSettings(void* data, void* block) {
    if (!data) return CNCT_ERR_NULL;
    Instance* self = Self(data);
    try {
        if (self->Client()) return ExchangeSettings(*self, lk::kCnctOpSetSettings, false);
        if (!block) return CNCT_OK;
        // The length is not passed in, so the caller must supply at least the 368 bytes of a full
        // block.
        auto s = TapiSettings::FromBlock({static_cast<const uint8_t*>(block), TapiSettings::kBlockSize});
        if (!s) return CNCT_ERR_REFUSED;
        const uint32_t id = self->settings.line_id;
        const int32_t index = self->settings.line_index;
        const uint32_t own = self->settings.config_change;
        self->settings = *s;
        // The number in the block refers to a configuration of the process that wrote it, so this
        // process keeps its own.
        self->settings.config_change = own;
        // The index here stays in force while the line is the same. With id 7 at index 2, a block
        // with id 7 and index 5 keeps index 2; one with id 9, or with index -1, selects the line
        // anew.
        if (self->settings.line_id != id || self->settings.line_index == -1)
            self->SelectLine(self->settings.line_id);
        else
            self->settings.line_index = index;
        // Must follow the selection, as the configuration goes to the line that is selected now.
        if (TapiLine* line = self->Selected(); line && !self->dev_config.empty())
            line->SetDevConfig(self->dev_config);
    } catch (const TapiError&) {
        return CNCT_ERR_REFUSED;
    } catch (...) {
        return CNCT_ERR_MEMORY;
    }
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvGetSettings(void* data, void* block) {
    if (!data) return CNCT_ERR_NULL;
    Instance* self = Self(data);
    try {
        // The client passes no block on, so the caller's buffer is filled only on the server side,
        // with 368 bytes.
        if (self->Client()) return ExchangeSettings(*self, lk::kCnctOpGetSettings, true);
        if (block) {
            const auto bytes = self->settings.ToBlock();
            std::memcpy(block, bytes.data(), bytes.size());
        }
    } catch (...) {
        return CNCT_ERR_MEMORY;
    }
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvWriteSysFile(void* data) {
    if (!data) return CNCT_ERR_NULL;
    return WriteItems(*Self(data));
}

// Returns 1 when the settings differ from the saved ones. Comparing the blocks covers all fields
// at once, and characters beyond a field's size do not count as a change. A null instance counts
// as unchanged.
uint16_t LKAPI cnctdrvCheckSysFile(void* data) {
    if (!data) return 0;
    return Self(data)->settings.ToBlock() != Self(data)->saved.ToBlock() ? 1 : 0;
}

uint16_t LKAPI cnctdrvClearSysFile(void* data) {
    if (!data) return CNCT_ERR_NULL;
    Instance* self = Self(data);
    // Takes back the mark that cnctdrvUpdateSysFile sets.
    self->force_write = false;
    // The configuration is held outside the block; only its change number travels in it.
    const uint32_t own = self->settings.config_change;
    self->settings = self->saved;
    self->settings.config_change = own;
    return CNCT_OK;
}

// Writes nothing itself; it only leaves a mark on the instance.
uint16_t LKAPI cnctdrvUpdateSysFile(void* data) {
    if (!data) return CNCT_ERR_NULL;
    Self(data)->force_write = true;
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvServerStarted(void* data) {
    if (!data) return CNCT_ERR_NULL;
    Self(data)->port_server_started = true;
    return CNCT_OK;
}

// Renews the attachment and the settings within the same instance, so the caller's pointer stays
// valid. After a failure the instance still exists and must still be destroyed.
uint16_t LKAPI cnctdrvReinit(void* data) {
    if (!data) return CNCT_ERR_NULL;
    Instance* self = Self(data);
    try {
        DetachFromTapi(*self);
        if (AttachToTapi(*self) != CNCT_OK) return CNCT_ERR_NO_INIT;
        if (!ReadItems(*self)) return CNCT_ERR_NO_INIT;
    } catch (...) {
        return CNCT_ERR_NO_INIT;
    }
    return cnctSetModuleData(self->Connection());
}

// Opens the line's own configuration dialog, or offers to install a device when no line is
// selected, and then takes over the resulting device configuration.
uint16_t LKAPI cnctdrvShowSetupDialog(void* data, uintptr_t owner_value) {
    if (!data) return CNCT_ERR_NULL;
    Instance* self = Self(data);
    const HWND owner = reinterpret_cast<HWND>(owner_value);
    bool failed = false;
    try {
        if (TapiLine* line = self->Selected()) {
            failed = ConfigureLine(owner, line->Device()) != 0;
        } else if (MessageBoxA(owner,
                               "There are no installed Telephony devices.\nDo you want to install them now?",
                               "Warning", MB_YESNO | MB_ICONQUESTION) == IDYES) {
            ConfigureProvider(owner);
        }
        // Asked again because the user may have declined or the installation may have brought no
        // line. The old configuration belongs to no line then and is dropped, with 0 standing for
        // "none".
        if (!self->Selected()) {
            self->dev_config.clear();
            self->settings.config_change = 0;
            return CNCT_ERR_DIALOG;
        }
        // Taken over even when the dialog reported a failure; that is returned only at the end.
        self->TakeDevConfig();
        self->settings.config_change = self->dev_config.empty() ? 0 : self->config_changes;
    } catch (...) {
        return CNCT_ERR_DIALOG;
    }
    return failed ? CNCT_ERR_DIALOG : CNCT_OK;
}

uint16_t LKAPI cnctdrvConfigLocation(void* data, HWND owner, const char* number) {
    if (!data) return CNCT_ERR_NULL;
    try {
        if (TapiLine* line = Self(data)->Selected())
            return line->TranslateDialog(owner, number) == 0 ? CNCT_OK : CNCT_ERR_DIALOG;
        // Without a line the service is asked for device 0, usable or not.
        TapiLineApp* app = Self(data)->app;
        // With neither a line nor an attachment to the service there is nothing that could show
        // the dialog.
        if (!app) return CNCT_ERR_DIALOG;
        return app->TranslateDialog(owner, number) == 0 ? CNCT_OK : CNCT_ERR_DIALOG;
    } catch (...) {
        return CNCT_ERR_DIALOG;
    }
}

uint16_t LKAPI cnctdrvDestinationDlg(void* data) {
    if (!data) return CNCT_ERR_NULL;
    // The dialog works on the instance's own dialog state, so the instance must outlive the call.
    return lk::drivers::RunDestinationDialog(g_module, kDialogIds, HayesDestinationDlg, &Self(data)->dialogs);
}

uint16_t LKAPI cnctdrvWaitForCallback(void* data) {
    if (!data) return CNCT_ERR_NULL;
    return lk::drivers::RunCallbackDialog(g_module, kDialogIds, HayesWaitForCallbackDlg,
                                          &Self(data)->dialogs);
}

// Ends a waiting callback dialog from outside; cnctdrvDestroy does the same before it deletes the
// instance.
uint16_t LKAPI cnctdrvKillCallback(void* data) {
    if (!data) return CNCT_ERR_NULL;
    return lk::drivers::KillCallbackDialog(&Self(data)->dialogs);
}

// Adds only this driver's dialog ids; the behaviour comes from the shared dialog code, as it does
// for the callback dialog below.
INT_PTR CALLBACK HayesDestinationDlg(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    return lk::drivers::DestinationDialogMessage(kDialogIds, dialog, message, wparam, lparam);
}

INT_PTR CALLBACK HayesWaitForCallbackDlg(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    return lk::drivers::CallbackDialogMessage(kDialogIds, dialog, message, wparam, lparam);
}

}  // extern "C"
