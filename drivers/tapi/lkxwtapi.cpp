// LKXWTAPI.dll: the connection driver of sessions that call through a telephony line. The
// connection machine, the dial strings and the settings block are Windows-free (core/); the line
// objects are tapi_lines; this layer gives the machine the session's port, timers and client,
// keeps the settings and session items, and shows the "Connect" window in the client session.
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "connect_window_base.h"
#include "connection_machine.h"
#include "country_table.h"
#include "driver_entry.h"
#include "dial_string.h"
#include "lk_cnct.h"
#include "lk_cnct_requests.h"
#include "lk_com.h"
#include "lk_shared_block.h"
#include "lkmutili_telephony.h"
#include "lksf.h"
#include "lkutil.h"
#include "phone_dialogs.h"
#include "resource_ids.h"
#include "session_items.h"
#include "settings_block.h"
#include "tapi_lines.h"
#include "tapi_settings.h"

namespace {

using namespace lk::tapi;

// The machine's values are TAPI's own.
static_assert(kLineErrNoDevice == LINEERR_NODEVICE && kLineErrResourceUnavail == LINEERR_RESOURCEUNAVAIL);
static_assert(kLineErrInvalCallState == LINEERR_INVALCALLSTATE &&
              kLineErrNoMultipleInstance == LINEERR_NOMULTIPLEINSTANCE);
static_assert(kLineInService == LINEDEVSTATE_INSERVICE && kLineOutOfService == LINEDEVSTATE_OUTOFSERVICE);
static_assert(kLineMaintenance == LINEDEVSTATE_MAINTENANCE && kLineRinging == LINEDEVSTATE_RINGING);
static_assert(kCallOffering == LINECALLSTATE_OFFERING && kCallDisconnected == LINECALLSTATE_DISCONNECTED);
static_assert(kPrivilegeOwner == LINECALLPRIVILEGE_OWNER && kPrivilegeMonitor == LINECALLPRIVILEGE_MONITOR);

constexpr char kWindowClass[] = "TapiConnectDialog";
constexpr size_t kNameSize = 80;
constexpr size_t kOverrideChars = 267;
constexpr uint32_t kDisconnectedMessage = 1708;
constexpr uint32_t kNcPortReleased = 30023;
constexpr uint32_t kNcReinit = 30043;
constexpr uint32_t kMaxTextBlock = 4096;

// Window messages that only the window itself knows.
enum : UINT {
    kWmFocus = 1037,
    kWmTitle = 1040,
    kWmBind = 1042,
    kWmSubclass = 1043,
    kWmDialText = 1048,
};
// How the dial text comes with a 1048: in the forwarded block, or as a text of this process.
enum : WPARAM { kDialTextNumber = 0, kDialTextHeap = 1, kDialTextInBlock = 2 };

// What travels to a connect window in another process; the dial text follows it.
struct TapiWindowMessage {
    uint32_t message, wparam, lparam, cancelled, attempt;
};
static_assert(sizeof(TapiWindowMessage) == 20);

HINSTANCE g_module;

constexpr lk::drivers::PhoneDialogIds kDialogIds{PHONE_IDD_NUMBER, PHONE_IDC_NUMBER_COMBO,
                                                 PHONE_IDC_SAVE_NUMBER, PHONE_IDD_CALLBACK};

using lk::drivers::CopyText;
using lk::drivers::FromField;
using lk::drivers::WindowOfThisProcess;

std::string LoadText(UINT id) {
    char text[256] = {};
    if (LoadStringA(g_module, id, text, sizeof text) <= 0) return {};
    return text;
}

void LKAPI OnSecondTimer(uintptr_t user, uint32_t elapsed_ms);
void LKAPI OnContinueTimer(uintptr_t user, uint32_t elapsed_ms);
void LKAPI OnStateTimer(uintptr_t user, uint32_t elapsed_ms);

class Instance;
Instance* g_last_created = nullptr;

// The driver instance of one session (TapiCnctData).
class Instance final : public lk::drivers::DriverSession,
                       public CallLine,
                       public LineClient,
                       public AddressTranslation {
public:
    lk::drivers::PhoneDialogLink dialogs;
    HWND window = nullptr;
    TapiLineApp* app = nullptr;
    std::vector<LineEntry> lines;

    TapiSettings settings, saved;
    bool force_write = false;
    std::vector<uint8_t> dev_config;  // the device configuration held for the selected line
    uint32_t config_changes = 0;

    TapiLine* line = nullptr;  // the line this instance opened
    TapiAddress* address = nullptr;
    TapiCall* call = nullptr;
    ConnectionMachine machine{*this};

    uint32_t status = kStatusIdle;
    uint32_t connect_flags = 0;
    std::string destination_override;
    // The translation words as the host sets them, read by the destination queries; a connect
    // keeps its own dialing options beside them.
    uint32_t translation1 = 0, translation2 = 0;
    uint32_t compose_flags = 0;
    bool was_connected = false, without_dialing = false;
    bool port_server_started = false;
    bool cancelled = false, show_allowed = false;

    TIMER_HANDLE second = nullptr, continue_timer = nullptr, state_timer = nullptr;
    SecondTimer second_kind = SecondTimer::AttemptTick;

    ~Instance() override { StopTimers(); }

    CNCT_HANDLE Connection() const { return connection; }
    TapiLine* Selected() const { return app ? app->Line(settings.line_index) : nullptr; }

    void StopTimers() {
        TimerDestroy(&second);
        TimerDestroy(&continue_timer);
        TimerDestroy(&state_timer);
    }
    bool Timer(TIMER_HANDLE& slot, uint32_t ms, TIMER_CALLBACK callback) {
        TimerDestroy(&slot);
        TIMER_MUX mux = session ? session->timer_mux : nullptr;
        return TimerCreate(mux, &slot, ms, callback, reinterpret_cast<uintptr_t>(this)) == TIMER_OK;
    }

    // Forgets the current call, deallocating it.
    void ReleaseCall() {
        if (line && address && call) line->RemoveCall(address, call);
        call = nullptr;
        address = nullptr;
    }
    // What destroying or re-initialising needs first: no call, no open line, no timers.
    void ReleaseLine() {
        StopTimers();
        try {
            ReleaseCall();
            if (line) line->Close();
        } catch (const TapiError&) {
        }
        line = nullptr;
    }

    void RebuildLines() { lines = app ? app->Lines() : std::vector<LineEntry>{}; }
    void SelectLine(uint32_t permanent_id) {
        settings.line_index = -1;
        for (const auto& entry : lines) {
            if (entry.permanent_id == permanent_id) settings.line_index = static_cast<int32_t>(entry.device);
        }
    }
    const LineEntry* SelectedEntry() const {
        for (const auto& entry : lines) {
            if (static_cast<int32_t>(entry.device) == settings.line_index) return &entry;
        }
        return nullptr;
    }
    void TakeDevConfig() {
        dev_config.clear();
        if (TapiLine* l = Selected()) {
            dev_config = l->GetDevConfig().Bytes();
            ++config_changes;
        }
    }

    void ToWindow(uint32_t message, uint32_t wparam);
    uint16_t ApplyStatus(uint32_t value);
    uint16_t Connect(uint32_t flags, const char* destination);

    // ---- CallLine: TAPI
    bool HasLine() override { return Selected() != nullptr; }
    bool LineOpenElsewhere() override {
        return LineApps() && LineApps()->LineOpenAnywhere(static_cast<DWORD>(settings.line_index));
    }
    int32_t OpenLine(bool for_incoming) override {
        TapiLine* target = Selected();
        if (!target) return static_cast<int32_t>(LINEERR_NODEVICE);
        try {
            LineClient* client = this;
            if (for_incoming)
                target->OpenForAnswering(client);
            else
                target->OpenForDialing(settings.address_id, client);
        } catch (const TapiError& e) {
            // A line this instance did not open stays as it is.
            if (target->Handle() && !line) {
                try {
                    target->Close();
                } catch (const TapiError&) {
                }
            }
            return static_cast<int32_t>(e.code);
        }
        line = target;
        return 0;
    }
    bool InService() override {
        try {
            return line && line->InService();
        } catch (const TapiError&) {
            return false;
        }
    }
    int32_t SetStatusMessages(uint32_t states) override {
        try {
            if (line) line->SetStatusMessages(states);
            return 0;
        } catch (const TapiError& e) {
            return static_cast<int32_t>(e.code);
        }
    }
    int32_t SetNumRings(uint32_t rings) override {
        try {
            if (line) line->SetNumRings(0, rings);
            return 0;
        } catch (const TapiError& e) {
            return static_cast<int32_t>(e.code);
        }
    }
    uint32_t DeviceCapabilities() override {
        try {
            return line ? line->DeviceCapabilities() : 0;
        } catch (const TapiError&) {
            return 0;
        }
    }
    uint32_t AddressCapabilities() override {
        try {
            return line && line->PartialDialCapable(0) ? kAddrCapPartialDial : 0;
        } catch (const TapiError&) {
            return 0;
        }
    }
    ComposeResult Compose(const std::string& number) override;
    int32_t MakeCall(const std::string& piece, const std::string& displayable) override {
        if (!line) return static_cast<int32_t>(LINEERR_NODEVICE);
        try {
            ReleaseCall();
            const bool pass_through = without_dialing && piece.empty();
            return line->MakeCall(0, pass_through ? nullptr : piece.c_str(), displayable, pass_through,
                                  address, call);
        } catch (const TapiError& e) {
            return static_cast<int32_t>(e.code);
        }
    }
    int32_t Dial(const std::string& piece) override {
        return call ? call->Dial(piece) : static_cast<int32_t>(LINEERR_INVALCALLHANDLE);
    }
    bool HasCall() override { return call && call->Handle(); }
    bool AdoptCall(uint32_t handle) override {
        try {
            ReleaseCall();
            auto adopted = std::make_unique<TapiCall>(static_cast<HCALL>(handle));
            adopted->RefreshInfo();
            TapiLine* own = app ? app->Line(static_cast<int32_t>(adopted->LineDevice())) : nullptr;
            if (!own) own = line;
            if (!own) return false;
            line = own;
            call = adopted.get();
            address = own->AdoptCall(std::move(adopted));
            return true;
        } catch (const TapiError&) {
            return false;
        }
    }
    int32_t Accept() override {
        return call ? call->Accept() : static_cast<int32_t>(LINEERR_INVALCALLHANDLE);
    }
    int32_t Answer() override {
        return call ? call->Answer() : static_cast<int32_t>(LINEERR_INVALCALLHANDLE);
    }
    uint32_t NumRings() override {
        try {
            return line ? line->NumRings(0) : 0;
        } catch (const TapiError&) {
            return 0;
        }
    }
    void SetDataMediaMode() override {
        if (call) call->SetDataMediaMode();
    }
    HandOffResult HandOff() override {
        if (!call) return HandOffResult::NotHandedOff;
        bool handed_off = false;
        const LONG result = call->HandOff(handed_off);
        if (handed_off) return HandOffResult::HandedOff;
        return result == 0 ? HandOffResult::NotHandedOff : HandOffResult::Failed;
    }
    int32_t Drop() override { return call ? call->Drop() : static_cast<int32_t>(LINEERR_INVALCALLHANDLE); }
    void DeallocateCall() override { ReleaseCall(); }
    void CloseLine() override {
        try {
            ReleaseCall();
            if (line) line->Close();
        } catch (const TapiError&) {
        }
        line = nullptr;
    }
    int32_t CommHandle(uint32_t& handle) override {
        try {
            if (!call) return static_cast<int32_t>(LINEERR_INVALCALLHANDLE);
            handle = call->CommHandle();
            return 0;
        } catch (const TapiError& e) {
            return static_cast<int32_t>(e.code);
        }
    }

    // ---- CallLine: the session
    void SetStatus(uint32_t value) override { ApplyStatus(value); }
    uint32_t ManagerStatus() override {
        uint16_t value = 0;
        cnctQueryStatus(Connection(), &value);
        return value;
    }
    void ManagerSetStatus(uint32_t value) override {
        cnctSetStatus(Connection(), static_cast<uint16_t>(value));
    }
    bool ActivatePort(uint32_t comm_handle) override {
        const std::string command = "SET COM_HANDLE=" + std::to_string(comm_handle);
        ComDriverSpecial(com, command.c_str(), nullptr, 0);
        return ComActivatePort(com) == kComOk;
    }
    void DeactivatePort() override {
        if (ComDeactivatePort(com) == kComOk) NotifyClient(session, kNcPortReleased, 0);
    }
    std::optional<uint32_t> TemporaryAttempts() override {
        uint32_t value = 0;
        if (cnctQueryTemporaryAttempts(Connection(), &value) != CNCT_OK || value == 0) return std::nullopt;
        return value;
    }
    void SetAttempts(uint32_t attempts) override {
        settings.attempts = static_cast<uint16_t>(attempts);
        cnctSetAttempts(Connection(), static_cast<uint16_t>(attempts));
    }
    void CloseSession() override { cnctCloseSession(Connection()); }
    void Notify(uint32_t code) override { NotifyClient(session, code, 0); }
    void PostWindow(uint32_t message, uint32_t value) override { ToWindow(message, value); }
    void ShowDialText(const std::string& displayable) override;

    // ---- CallLine: timers
    void StartSecondTimer(uint32_t ms, SecondTimer kind) override {
        second_kind = kind;
        Timer(second, ms, OnSecondTimer);
    }
    void StopSecondTimer() override { TimerDestroy(&second); }
    void StartStateTimer(uint32_t ms) override { Timer(state_timer, ms, OnStateTimer); }
    void StopStateTimer() override { TimerDestroy(&state_timer); }
    bool StartContinueTimer(uint32_t ms) override { return Timer(continue_timer, ms, OnContinueTimer); }

    // ---- LineClient
    void OnCallState(DWORD handle, DWORD state, DWORD detail, DWORD privilege) override {
        const bool own = call && call->Handle() == static_cast<HCALL>(handle);
        // Privilege 0 means unchanged, and "none" is what an unchanged call has.
        const uint32_t kept = privilege == LINECALLPRIVILEGE_NONE ? kPrivilegeNone : privilege;
        machine.OnCallState(own, state, detail, kept, handle);
    }
    void OnReply(DWORD request, DWORD result) override {
        machine.OnReply(request, result);
        // The first answer of a dialed call brings its information.
        if (result == 0 && call && machine.State() == MachineState::Done) {
            try {
                call->RefreshInfo();
            } catch (const TapiError&) {
            }
        }
    }
    void OnLineClose(HLINE closed) override {
        if (line && line->Handle() == closed) cnctdrvDisconnectSelf();
    }
    void OnLineState(HLINE changed, DWORD states, DWORD rings) override {
        if (!line || line->Handle() != changed) return;
        machine.OnLineState(states, rings);
    }
    void OnLinesChanged() override { RebuildLines(); }
    void OnReinit() override {
        if (Client()) NotifyClient(session, kNcReinit, 0);
    }
    bool KeepsApplication() const override { return Client() && port_server_started; }
    void cnctdrvDisconnectSelf() { machine.Disconnect(0); }

    // ---- AddressTranslation
    std::optional<uint32_t> CountryCode(uint32_t country_id) override {
        if (country_id == 0) {
            const auto all = TapiCountries(0);
            if (all.empty()) return std::nullopt;
            country_id = all.front().id;
        }
        const auto one = TapiCountries(country_id);
        if (one.empty()) return std::nullopt;
        return one.front().code;
    }
    int32_t Translate(std::string_view canonical, DialStrings& out) override {
        if (!line) return static_cast<int32_t>(LINEERR_NODEVICE);
        return line->Translate(std::string(canonical), out.dialable, out.displayable);
    }
};

Instance* Self(void* data) {
    return static_cast<Instance*>(data);
}

// A window message for the client's window, with the dial text after it when there is one.
void SendBlock(Instance& self, const TapiWindowMessage& record, const std::string* text = nullptr) {
    const size_t extra = text ? std::min<size_t>(text->size(), kMaxTextBlock) + 1 : 0;
    std::vector<char> bytes(sizeof record + extra, '\0');
    std::memcpy(bytes.data(), &record, sizeof record);
    if (text) CopyText(bytes.data() + sizeof record, extra, *text);
    lk::drivers::SendToClient(self.session, bytes.data(), bytes.size());
}

void Instance::ToWindow(uint32_t message, uint32_t wparam) {
    if (WindowOfThisProcess(window)) {
        PostMessageA(window, message, wparam, 0);
        return;
    }
    SendBlock(*this, {message, wparam, 0, cancelled ? 1u : 0u, machine.Attempt()});
}

void Instance::ShowDialText(const std::string& displayable) {
    if (WindowOfThisProcess(window)) {
        auto* text = new (std::nothrow) std::string(displayable);
        if (text && !PostMessageA(window, kWmDialText, kDialTextHeap, reinterpret_cast<LPARAM>(text)))
            delete text;
        return;
    }
    SendBlock(*this, {kWmDialText, kDialTextInBlock, 0, cancelled ? 1u : 0u, machine.Attempt()},
              &displayable);
}

ComposeResult Instance::Compose(const std::string& number) {
    Destination destination{number, settings.area_code, settings.country, settings.country_id};
    std::optional<DialingLocation> location;
    const uint32_t flags = compose_flags;
    if (flags & kComposeLocationRules) {
        CLocationData data;
        if (duGetCurrentLocation(&data)) {
            DialingLocation l;
            l.country = static_cast<const char*>(data.Country);
            l.area = static_cast<const char*>(data.Area);
            l.use_prefix = data.UsePrefix != 0;
            l.use_suffix = data.UseSuffix != 0;
            l.use_pulse = data.UsePulse != 0;
            l.prefix = static_cast<const char*>(data.Prefix);
            l.suffix = static_cast<const char*>(data.Suffix);
            l.long_access = static_cast<const char*>(data.LongAccess);
            l.intl_access = static_cast<const char*>(data.IntlAccess);
            CCardData card;
            if (data.UseCard && duFindCard(data.CardID, &card)) {
                ::CardDialingRecord record{};
                CopyText(record.AccessNumber, sizeof record.AccessNumber,
                         static_cast<const char*>(card.AccessNum));
                CopyText(record.CardNumber, sizeof record.CardNumber,
                         static_cast<const char*>(card.CardNumber));
                CopyText(record.LongAccessNumber, sizeof record.LongAccessNumber,
                         static_cast<const char*>(card.LongAccessNum));
                CopyText(record.IntlAccessNumber, sizeof record.IntlAccessNumber,
                         static_cast<const char*>(card.IntlAccessNum));
                for (int i = 0; i < kCardSequenceSteps; ++i)
                    record.Steps[i] = static_cast<uint16_t>(card.Sequence[i]);
                l.card = record;
            }
            location = l;
        }
    }
    return ComposeDialStrings(flags, destination, location, this);
}

uint16_t Instance::ApplyStatus(uint32_t value) {
    using Action = lk::modem::StatusEffects::Action;
    const uint16_t previous = static_cast<uint16_t>(status);
    status = value;
    const auto effects =
        lk::modem::EffectsOfStatus(static_cast<uint16_t>(value), {previous, was_connected, without_dialing});
    if (!effects.valid) return CNCT_ERR_REFUSED;
    if (value == kStatusConnected) was_connected = true;
    for (const auto& effect : effects.effects) {
        switch (effect.action) {
            case Action::Notify: NotifyClient(session, effect.code, 0); break;
            case Action::PortCommand: {
                char answer[8] = {};
                ComDriverSpecial(com, std::string(effect.text).c_str(), answer, 5);
                break;
            }
            case Action::NotifyIfDsr: {
                char answer[8] = {};
                if (ComDriverSpecial(com, "Query DSR_STATUS", answer, 5) == kComOk && answer[0] != '0')
                    NotifyClient(session, effect.code, 0);
                break;
            }
            case Action::StartTime: cnctSetStartTime(Connection()); break;
            case Action::EndTime: cnctSetEndTime(Connection()); break;
            case Action::LoopConnected: break;  // the modem's data loop only
            case Action::PostDisconnected: {
                const HWND server =
                    session && session->server_link ? session->server_link->server_window : nullptr;
                if (server && IsWindow(server)) PostMessageA(server, kDisconnectedMessage, 0, 0);
                break;
            }
        }
    }
    if (value == kStatusIdle) {
        was_connected = false;
        without_dialing = false;
    }
    return CNCT_OK;
}

uint16_t Instance::Connect(uint32_t flags, const char* destination) {
    connect_flags = flags;
    without_dialing = (flags & kConnectWithoutDialing) != 0;
    destination_override = destination ? FromField(destination, kOverrideChars) : std::string();
    compose_flags = flags & (0x480 | 0x300);
    cancelled = false;
    ConnectSettings s;
    s.numbers = !destination_override.empty() ? destination_override : settings.number;
    if (s.numbers.empty()) {
        char text[kNameSize] = {};
        cnctQueryTempDestination(Connection(), text, sizeof text);
        s.numbers = FromField(text, sizeof text - 1);
    }
    s.destination = {settings.number, settings.area_code, settings.country, settings.country_id};
    s.attempts = settings.attempts;
    s.carrier_wait = settings.carrier_wait;
    s.retry_after = settings.retry_after;
    s.rings = settings.rings;
    s.callback = settings.callback != 0;
    return machine.Connect(flags, s);
}

void LKAPI OnSecondTimer(uintptr_t user, uint32_t elapsed_ms) {
    auto* self = reinterpret_cast<Instance*>(user);
    try {
        if (self->second_kind == SecondTimer::AttemptTick)
            self->machine.OnAttemptTick(std::max<uint32_t>(1, (elapsed_ms + 500) / 1000));
        else
            self->machine.OnPauseTick();
    } catch (...) {
    }
}

void LKAPI OnContinueTimer(uintptr_t user, uint32_t) {
    auto* self = reinterpret_cast<Instance*>(user);
    TimerDestroy(&self->continue_timer);
    try {
        self->machine.OnContinueTimer();
    } catch (...) {
    }
}

void LKAPI OnStateTimer(uintptr_t user, uint32_t) {
    auto* self = reinterpret_cast<Instance*>(user);
    TimerDestroy(&self->state_timer);
    try {
        self->machine.OnStateTimer();
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------------------------
// Session items

using lk::drivers::ReadTextItem;
using lk::drivers::ReadWordItem;
using lk::drivers::WriteTextItem;
using lk::drivers::WriteWordItem;

// The driver's 32-bit items and its device configuration, beside the common texts and words.

template <typename T>
bool ReadValue(SF_HANDLE file, uint16_t item, T& out) {
    uint8_t bytes[sizeof(T)] = {};
    unsigned long length = sizeof bytes;
    if (sfGetSessionItem(file, item, &length, bytes) != 0 || length < sizeof bytes) return false;
    std::memcpy(&out, bytes, sizeof out);
    return true;
}

bool ReadBytes(SF_HANDLE file, uint16_t item, uint32_t size, std::vector<uint8_t>& out) {
    if (size == 0 || size > 0x10000) return false;
    out.assign(size, 0);
    unsigned long length = size;
    if (sfGetSessionItem(file, item, &length, out.data()) != 0) return false;
    out.resize(std::min<unsigned long>(length, size));
    return true;
}

bool WriteBytes(SF_HANDLE file, uint16_t item, const void* data, size_t size) {
    return sfPutSessionItem(file, item, static_cast<unsigned long>(size), data) == 0;
}

template <typename T>
bool WriteValue(SF_HANDLE file, uint16_t item, T value) {
    return WriteBytes(file, item, &value, sizeof value);
}

// Reads the driver's items in a client session; false after a TAPI error.
bool ReadItems(Instance& self) {
    if (!self.Client()) return true;
    const SF_HANDLE file = self.File();
    if (file <= 0) return true;
    TapiSettings& s = self.settings;
    bool ok = true;
    if (ReadTextItem(file, kItemNumber, TapiSettings::kNumberSize - 1, s.number)) {
        const auto first = s.number.find_first_not_of('|');
        s.number.erase(0, first == std::string::npos ? s.number.size() : first);
    }
    ReadTextItem(file, kItemAreaCode, TapiSettings::kAreaSize - 1, s.area_code);
    ReadTextItem(file, kItemCountry, TapiSettings::kCountrySize - 1, s.country);
    ReadWordItem(file, kItemAttempts, s.attempts);
    ReadWordItem(file, kItemCarrierWait, s.carrier_wait);
    ReadWordItem(file, kItemRetryAfter, s.retry_after);
    ReadWordItem(file, kItemCallback, s.callback);
    ReadWordItem(file, kItemRings, s.rings);
    if (!ReadValue(file, kItemCountryId, s.country_id)) s.country_id = 0;
    if (!ReadValue(file, kItemLineId, s.line_id)) s.line_id = kNoLine;
    self.SelectLine(s.line_id);
    self.dev_config.clear();
    try {
        if (TapiLine* line = self.Selected()) {
            uint32_t size = 0;
            std::vector<uint8_t> stored;
            // A stored configuration goes to the device only when it holds together.
            if (ReadValue(file, kItemConfigSize, size) && ReadBytes(file, kItemConfig, size, stored) &&
                DeviceConfigUsable(size, stored)) {
                line->SetDevConfig(stored);
                self.dev_config = std::move(stored);
                ++self.config_changes;
            } else {
                self.TakeDevConfig();
            }
        }
    } catch (const TapiError&) {
        ok = false;
    }
    // Corrected values are what the session holds from now on, not a change to save.
    s.CorrectRanges();
    s.config_change = self.dev_config.empty() ? 0 : self.config_changes;
    self.saved = s;
    return ok;
}

uint16_t ExchangeSettings(Instance& self, uint32_t operation, bool pull) {
    std::array<uint8_t, TapiSettings::kBlockSize> block = self.settings.ToBlock();
    const uint16_t result = pull ? lk::drivers::ExchangeSettings(self.session, operation, {}, block)
                                 : lk::drivers::ExchangeSettings(self.session, operation, block, {});
    if (result == 0 && pull) {
        if (auto s = TapiSettings::FromBlock(block)) {
            // This process's own device configuration stays.
            const uint32_t own = self.settings.config_change;
            self.settings = *s;
            self.settings.config_change = own;
        }
    }
    return result;
}

// Attaches the instance to its thread's line application and lists the usable lines.
uint16_t AttachToTapi(Instance& self) {
    self.app = LineApps() ? LineApps()->Attach(&self) : nullptr;
    if (!self.app) return CNCT_ERR_NO_INIT;
    self.RebuildLines();
    return self.lines.empty() ? CNCT_ERR_NO_INIT : CNCT_OK;
}

// Returns 8 when leaving TAPI failed.
uint16_t DetachFromTapi(Instance& self) {
    self.ReleaseLine();
    uint16_t result = CNCT_OK;
    if (self.app && LineApps()) {
        try {
            LineApps()->Detach(&self);
        } catch (const TapiError&) {
            result = CNCT_ERR_RELEASE;
        }
    }
    self.app = nullptr;
    self.lines.clear();
    return result;
}

// ---------------------------------------------------------------------------------------------
// The connect window

struct WindowRecord : lk::drivers::ConnectWindowLook {
    Instance* instance = nullptr;
    WNDPROC button_previous = nullptr;
};

constexpr int kSubclassed[] = {IDCANCEL, IDC_DIAL_NOW};

WindowRecord* RecordOf(HWND window) {
    return lk::drivers::RecordOf<WindowRecord>(window);
}

void SetItemFromResource(HWND window, int item, UINT id) {
    SetDlgItemTextA(window, item, LoadText(id).c_str());
}

void SetSeconds(HWND window, int item, uint32_t seconds, bool empty_for_zero) {
    if (empty_for_zero && seconds == 0) {
        SetDlgItemTextA(window, item, "");
        return;
    }
    char text[64] = {};
    std::snprintf(text, sizeof text, LoadText(IDS_SECONDS).c_str(), static_cast<int>(seconds));
    SetDlgItemTextA(window, item, text);
}

void ShowDialTextLine(HWND window, Instance* instance, std::string text) {
    if (text.empty() && instance) {
        text = instance->settings.number;
        if (text.empty()) {
            char temp[kNameSize] = {};
            cnctQueryTempDestination(instance->Connection(), temp, sizeof temp);
            text = FromField(temp, sizeof temp - 1);
        }
    }
    // What follows a '|' is not shown, nor the next numbers of the list.
    text = text.substr(0, text.find_first_of("|\xFF"));
    text += " ";
    SetDlgItemTextA(window, IDC_NUMBER, text.c_str());
}

void FillLines(HWND window, Instance* instance) {
    if (!instance) return;
    char name[256] = {};
    cnctQuerySystemName(instance->Connection(), name, sizeof name);
    SetDlgItemTextA(window, IDC_SYSTEM_NAME, name);
    SetItemFromResource(window, IDC_DEVICE_KIND, IDS_DEVICE_KIND);
    char device[41] = {};
    if (const LineEntry* entry = instance->SelectedEntry()) CopyText(device, sizeof device, entry->name);
    SetDlgItemTextA(window, IDC_DEVICE_NAME, device);
    ShowDialTextLine(window, instance, {});
}

void FocusTo(HWND window, int item) {
    if (HWND control = GetDlgItem(window, item)) SetFocus(control);
}

void CenterOnHost(HWND window, Instance* instance) {
    HWND host = instance && instance->session ? instance->session->owner_window : nullptr;
    RECT frame{}, own{};
    if (!host || !GetWindowRect(host, &frame)) {
        frame = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
    GetWindowRect(window, &own);
    const int w = own.right - own.left, h = own.bottom - own.top;
    SetWindowPos(window, nullptr, frame.left + (frame.right - frame.left - w) / 2,
                 frame.top + (frame.bottom - frame.top - h) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void OnCancel(HWND window, Instance* instance) {
    if (!instance) return;
    instance->cancelled = true;
    uint16_t status = 0;
    if (cnctQueryStatus(instance->Connection(), &status) == CNCT_OK && status != CNCT_STATUS_IDLE)
        SendMessageA(window, kWindowLastAttempt, kTextCancelled, 0);
    cnctDisconnect(instance->Connection(), 0);
    SendMessageA(window, kWindowShow, SW_HIDE, 0);
    SendMessageA(window, kWindowShowAllowed, 0, 0);
}

void OnDialNow(HWND window, Instance* instance) {
    EnableWindow(GetDlgItem(window, IDC_DIAL_NOW), FALSE);
    FocusTo(window, IDCANCEL);
    SendMessageA(window, kWmTitle, 0, 0);
    if (!instance) return;
    uint16_t status = 0;
    if (cnctQueryStatus(instance->Connection(), &status) == CNCT_OK && status != CNCT_STATUS_IDLE)
        SendMessageA(window, kWindowLastAttempt, kTextCancelled, 0);
    cnctDialNow(instance->Connection());
}

using lk::drivers::PostClick;

LRESULT CALLBACK ButtonProc(HWND button, UINT message, WPARAM wparam, LPARAM lparam) {
    HWND window = GetParent(button);
    WindowRecord* record = window ? RecordOf(window) : nullptr;
    if (!record || !record->button_previous) return DefWindowProcA(button, message, wparam, lparam);
    const int id = GetDlgCtrlID(button);
    if (message == WM_SETFOCUS) record->last_focus = button;
    if (message == WM_KEYDOWN) {
        switch (wparam) {
            case VK_UP:
            case VK_DOWN:
            case VK_TAB: FocusTo(window, id == IDCANCEL ? IDC_DIAL_NOW : IDCANCEL); return 0;
            case VK_RETURN: PostClick(window, id); return 0;
            case VK_ESCAPE: PostClick(window, IDCANCEL); return 0;
            default: break;
        }
    }
    if (message == WM_SYSKEYDOWN && (wparam == 'D' || wparam == 'd')) {
        // Alt+D only while Dial Now can be used.
        if (IsWindowEnabled(GetDlgItem(window, IDC_DIAL_NOW))) {
            FocusTo(window, IDC_DIAL_NOW);
            PostClick(window, IDC_DIAL_NOW);
        }
        return 0;
    }
    return CallWindowProcA(record->button_previous, button, message, wparam, lparam);
}

LRESULT ConnectWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    WindowRecord* record = RecordOf(window);
    Instance* instance = record ? record->instance : nullptr;
    // A forwarded message carries the sender's block.
    const auto* block = reinterpret_cast<const TapiWindowMessage*>(lparam);
    switch (message) {
        case kWindowNewAttempt: {
            SetDlgItemTextA(window, IDC_TIME_NEXT, "");
            SetItemFromResource(window, IDC_CURRENT_STATUS, kTextDialing);
            uint32_t attempt = instance ? instance->machine.Attempt() : 0;
            if (block && wparam == 0 && lparam) attempt = block->attempt;
            uint32_t total = instance ? instance->settings.attempts : 0;
            uint32_t temporary = 0;
            if (instance && cnctQueryTemporaryAttempts(instance->Connection(), &temporary) == CNCT_OK &&
                temporary)
                total = temporary;
            char text[64] = {};
            std::snprintf(text, sizeof text, LoadText(IDS_ATTEMPT_OF).c_str(), static_cast<int>(attempt),
                          static_cast<int>(total));
            SetDlgItemTextA(window, IDC_ATTEMPT, text);
            return 0;
        }
        case kWindowStatus:
            SetItemFromResource(window, IDC_CURRENT_STATUS, static_cast<UINT>(wparam));
            return 0;
        case kWindowPause:
            EnableWindow(GetDlgItem(window, IDC_DIAL_NOW), wparam > 1);
            SetSeconds(window, IDC_TIME_NEXT, static_cast<uint32_t>(wparam), false);
            return 0;
        case kWmFocus: SetForegroundWindow(window); return 0;
        case kWindowAttemptsFailed:
            SetItemFromResource(window, IDC_CURRENT_STATUS, kTextFailedToConnect);
            SetItemFromResource(window, IDC_LAST_ATTEMPT, IDS_NOT_RESPONDING);
            return 0;
        case kWmTitle: SetWindowTextA(window, LoadText(IDS_TITLE).c_str()); return 0;
        case kWindowDialNowEnabled: EnableWindow(GetDlgItem(window, IDC_DIAL_NOW), wparam != 0); return 0;
        case kWmBind:
            if (record && lparam) record->instance = reinterpret_cast<Instance*>(lparam);
            FillLines(window, record ? record->instance : nullptr);
            return 0;
        case kWmSubclass:
            for (const int id : kSubclassed) {
                HWND button = GetDlgItem(window, id);
                if (!button || !record) continue;
                const auto previous = reinterpret_cast<WNDPROC>(
                    SetWindowLongPtrA(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ButtonProc)));
                if (!record->button_previous) record->button_previous = previous;
            }
            return 0;
        case kWindowShow:
            if (wparam != 0 && !(instance && instance->show_allowed)) return 0;
            ShowWindow(window, static_cast<int>(wparam));
            return 0;
        case kWindowShowAllowed:
            if (instance) instance->show_allowed = wparam != 0;
            if (wparam) {
                FillLines(window, instance);
                SendMessageA(window, kWmTitle, 0, 0);
                CenterOnHost(window, instance);
                FocusTo(window, IDCANCEL);
            } else {
                EnableWindow(GetDlgItem(window, IDC_DIAL_NOW), FALSE);
            }
            return 0;
        case kWindowLastAttempt:
            SetItemFromResource(window, IDC_LAST_ATTEMPT, static_cast<UINT>(wparam));
            return 0;
        case kWindowSecondsLeft:
            SetSeconds(window, IDC_TIME_LEFT, static_cast<uint32_t>(wparam), true);
            return 0;
        case kWmDialText: {
            std::string text;
            if (wparam == kDialTextHeap && lparam) {
                std::unique_ptr<std::string> owned(reinterpret_cast<std::string*>(lparam));
                text = *owned;
            } else if (wparam == kDialTextInBlock && lparam) {
                text = FromField(reinterpret_cast<const char*>(lparam) + sizeof(TapiWindowMessage),
                                 kMaxTextBlock);
            }
            ShowDialTextLine(window, instance, text);
            return 0;
        }
        case kWindowContinueEnabled: EnableWindow(GetDlgItem(window, IDC_CONTINUE), wparam != 0); return 0;
        case kWindowContinuePrompt:
            SetItemFromResource(window, IDC_PROMPT, static_cast<UINT>(wparam));
            return 0;
        default: break;
    }
    if (LRESULT result = 0; lk::drivers::CommonConnectWindowMessage(window, record, message, wparam, result))
        return result;
    switch (message) {
        case WM_CREATE: {
            auto* fresh = new (std::nothrow) WindowRecord();
            if (!lk::drivers::AttachRecord(window, fresh)) return -1;
            PostMessageA(window, kWmSubclass, 0, 0);
            return 0;
        }
        case WM_COMMAND:
            if (HIWORD(wparam) != 0) break;
            switch (LOWORD(wparam)) {
                case IDCANCEL: OnCancel(window, instance); return 0;
                case IDC_CONTINUE:
                    EnableWindow(GetDlgItem(window, IDC_CONTINUE), FALSE);
                    SetDlgItemTextA(window, IDC_PROMPT, "");
                    FocusTo(window, IDCANCEL);
                    if (instance) cnctDoContinue(instance->Connection());
                    return 0;
                case IDC_DIAL_NOW: OnDialNow(window, instance); return 0;
                default: break;
            }
            break;

        case WM_SHOWWINDOW:
            if (wparam && !(instance && instance->show_allowed)) return 0;
            break;

        case WM_DESTROY:
            if (record) {
                if (record->instance) record->instance->window = nullptr;
                lk::drivers::DetachRecord(window, record);
                delete record;
            }
            return 0;
        default: break;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

LRESULT CALLBACK ConnectWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return lk::drivers::GuardedWindowMessage(
        [&] { return ConnectWindowMessage(window, message, wparam, lparam); });
}

// Tells the user why the session cannot use a telephony line (unless its reports are off).
void ReportNoLine(CNCT_HANDLE handle, UINT text) {
    SESSION_RECORD* session = cnctGetSessionHdl(handle);
    if (session && session->report_mode != 0)
        MessageBoxA(session->owner_window, LoadText(text).c_str(), "Warning",
                    MB_OK | MB_ICONSTOP | MB_TASKMODAL);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Entry points

extern "C" {

INT_PTR CALLBACK HayesDestinationDlg(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK HayesWaitForCallbackDlg(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
        CacheDLLInit();
        CacheDLL(instance);
        lk::drivers::RegisterConnectWindowClass(instance, kWindowClass, ConnectWindowProc);
        StartTapi(instance);
    } else if (reason == DLL_PROCESS_DETACH && !reserved) {
        StopTapi();
        UnregisterClassA(kWindowClass, instance);
        CacheDLLDetachNotify(instance);
    }
    return TRUE;
}

uint16_t LKAPI cnctdrvInitialize(void** data, CNCT_HANDLE handle) {
    if (!data) return CNCT_ERR_NULL;
    if (!LineApps()) {
        ReportNoLine(handle, IDS_NO_TAPI);
        return CNCT_ERR_ARGUMENT;
    }
    Instance* self = nullptr;
    try {
        self = new (std::nothrow) Instance();
        if (!self) return CNCT_ERR_MEMORY;
        self->Bind(handle);
        self->dialogs.connection = handle;
        if (AttachToTapi(*self) != CNCT_OK) {
            DetachFromTapi(*self);
            delete self;
            ReportNoLine(handle, kTextNoServiceProvider);
            return CNCT_ERR_NO_INIT;
        }
        ReadItems(*self);
        if (self->Client()) {
            self->window = CreateDialogParamA(g_module, MAKEINTRESOURCEA(IDD_CONNECT),
                                              self->session->owner_window, nullptr, 0);
            if (!self->window) {
                DetachFromTapi(*self);
                delete self;
                return CNCT_ERR_NO_INIT;
            }
            SendMessageA(self->window, kWmBind, 0, reinterpret_cast<LPARAM>(self));
        }
        *data = self;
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
    if (self->window && IsWindow(self->window)) {
        if (WindowRecord* record = RecordOf(self->window)) record->instance = nullptr;
        const HWND window = self->window;
        SendMessageA(window, WM_CLOSE, 0, 0);
        if (IsWindow(window)) DestroyWindow(window);
    }
    lk::drivers::KillCallbackDialog(&self->dialogs);
    if (g_last_created == self) g_last_created = nullptr;
    delete self;
    *data = nullptr;
    return result;
}

uint32_t LKAPI cnctdrvQueryLinkId(void) {
    return CNCT_LINK_TAPI | CNCT_LINK_NEEDS_INSTANCE;
}

uint16_t LKAPI cnctdrvEnumDeviceNames(uint32_t index, char* buffer, uint32_t size) {
    if (!g_last_created || index >= g_last_created->lines.size()) return CNCT_ERR_ARGUMENT;
    if (buffer && size) CopyText(buffer, size, g_last_created->lines[index].name);
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvQueryDeviceName(void* data, char* buffer, uint32_t size) {
    if (!data) return CNCT_ERR_NULL;
    const std::string name = "T" + std::to_string(Self(data)->settings.line_id);
    if (!buffer || size < name.size() + 1) return CNCT_ERR_ARGUMENT;
    CopyText(buffer, size, name);
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvQueryDeviceTrueName(void* data, char* buffer, uint32_t size) {
    if (!data) return CNCT_ERR_NULL;
    for (const auto& entry : Self(data)->lines) {
        if (entry.permanent_id != Self(data)->settings.line_id) continue;
        if (buffer && size) CopyText(buffer, std::min<size_t>(size, kNameSize), entry.name);
        return CNCT_OK;
    }
    return CNCT_ERR_ARGUMENT;
}

uint16_t LKAPI cnctdrvSetDeviceName(void* data, const char* name) {
    if (!data) return CNCT_ERR_NULL;
    if (!name || name[0] != 'T' || name[1] < '0' || name[1] > '9') return CNCT_ERR_REFUSED;
    char* end = nullptr;
    const unsigned long id = std::strtoul(name + 1, &end, 10);
    if (!end || *end != '\0') return CNCT_ERR_REFUSED;
    Instance* self = Self(data);
    for (const auto& entry : self->lines) {
        if (entry.permanent_id != id) continue;
        if (self->settings.line_id != id || self->settings.line_index != static_cast<int32_t>(entry.device)) {
            self->settings.line_id = static_cast<uint32_t>(id);
            self->settings.line_index = static_cast<int32_t>(entry.device);
        }
        return CNCT_OK;
    }
    return CNCT_ERR_REFUSED;
}

uint16_t LKAPI cnctdrvQueryType(void* data, const char*, uint32_t*) {
    return data ? CNCT_OK : CNCT_ERR_NULL;
}

uint16_t LKAPI cnctdrvSetDestination(void* data, const char* text) {
    if (!data) return CNCT_ERR_NULL;
    const std::string number = FromField(text, TapiSettings::kNumberSize - 1);
    if (number != Self(data)->settings.number) Self(data)->settings.number = number;
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvSetDestinationEx(void* data, const char* number, const char* area,
                                       CountryData* countries, uint32_t row_index) {
    // An index outside the table (-1: no match) leaves the country as it is.
    if (!data) return CNCT_ERR_NULL;
    TapiSettings& s = Self(data)->settings;
    if (number) s.number = FromField(number, TapiSettings::kNumberSize - 1);
    if (area) s.area_code = FromField(area, TapiSettings::kAreaSize - 1);
    const CountryData* row = lk::drivers::CountryAt(countries, row_index);
    if (!row) return CNCT_OK;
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

uint16_t LKAPI cnctdrvQueryDestinationEx(void* data, char** number, char** area, CountryData** countries,
                                         uint32_t* row_index, uint32_t flags) {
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
    if (!(word & (2 | 4))) return CNCT_OK;
    *area = new (std::nothrow) char[TapiSettings::kAreaSize]();
    if (!*area) return CNCT_ERR_ARGUMENT;
    CopyText(*area, TapiSettings::kAreaSize, self->settings.area_code);
    const bool whole_list = (flags & 1) ? word == 4 : (flags & 2) != 0;
    const uint32_t code = CountryCodeOf(self->settings.country);
    if (whole_list) {
        const auto all = TapiCountries(0);
        *countries = new (std::nothrow) CountryData[all.size() + 1];
        if (!*countries) return CNCT_ERR_ARGUMENT;
        for (size_t i = 0; i < all.size(); ++i)
            (*countries)[i].init(all[i].name.c_str(), static_cast<unsigned long>(all[i].name.size()),
                                 all[i].code, all[i].id);
    } else {
        *countries = new (std::nothrow) CountryData[2];
        if (!*countries) return CNCT_ERR_ARGUMENT;
        (*countries)[0].init(code == 0 ? 1 : code);
    }
    *index = -1;
    if (!(flags & 1)) return CNCT_OK;
    for (int32_t row = 0; (*countries)[row].isValid(); ++row) {
        const bool match = word == 4 ? (*countries)[row].getId() == self->settings.country_id
                                     : (*countries)[row].getCode() == code;
        if (match) {
            *index = row;
            break;
        }
    }
    return CNCT_OK;
}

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
    Self(data)->translation1 = flags & 9;
    Self(data)->translation2 = flags & 6;
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvQueryStatus(void* data, uint16_t* status) {
    if (!data || !status) return CNCT_ERR_NULL;
    Instance* self = Self(data);
    if (self->status == kStatusWaitAnswer) {
        char answer[24] = {};
        if (ComDriverSpecial(self->com, "Query DCD_STATUS", answer, 20) == kComOk && answer[0] == '1')
            self->machine.SetStatus(kStatusConnected);
    }
    *status = static_cast<uint16_t>(self->status);
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvSetStatus(void* data, uint16_t status) {
    if (!data) return CNCT_ERR_NULL;
    try {
        return Self(data)->machine.SetStatus(status);
    } catch (...) {
        return CNCT_ERR_MEMORY;
    }
}

uint16_t LKAPI cnctdrvConnectSpecial(void* data, uint32_t flags, const char* destination) {
    if (!data) return CNCT_ERR_NULL;
    Instance* self = Self(data);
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

uint16_t LKAPI cnctdrvDialNow(void* data) {
    if (!data) return CNCT_ERR_NULL;
    Instance* self = Self(data);
    try {
        if (self->status == kStatusIdle && self->machine.Mode() != MachineMode::HangUp) {
            self->Connect(self->connect_flags,
                          self->destination_override.empty() ? nullptr : self->destination_override.c_str());
            return CNCT_OK;
        }
        self->machine.DialNow();
    } catch (...) {
    }
    return CNCT_OK;
}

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

uint16_t LKAPI cnctdrvProcessCnctDlgMsg(void* data, uint32_t token) {
    lk::SharedBlock block = lk::SharedBlock::Adopt(token);
    if (!block || block.Size() < sizeof(TapiWindowMessage)) return 1;
    const HWND window = data ? Self(data)->window : nullptr;
    if (!window || !IsWindow(window)) return CNCT_OK;
    // The text of a 1048 must end inside the block.
    if (block.Size() > sizeof(TapiWindowMessage)) static_cast<char*>(block.Data())[block.Size() - 1] = '\0';
    const auto* record = static_cast<const TapiWindowMessage*>(block.Data());
    WPARAM wparam = record->wparam;
    if (record->message == kWmDialText && block.Size() <= sizeof(TapiWindowMessage)) wparam = kDialTextNumber;
    SendMessageA(window, record->message, wparam, reinterpret_cast<LPARAM>(block.Data()));
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvSetSettings(void* data, void* block) {
    if (!data) return CNCT_ERR_NULL;
    Instance* self = Self(data);
    try {
        if (self->Client()) return ExchangeSettings(*self, lk::kCnctOpSetSettings, false);
        if (!block) return CNCT_OK;
        auto s = TapiSettings::FromBlock({static_cast<const uint8_t*>(block), TapiSettings::kBlockSize});
        if (!s) return CNCT_ERR_REFUSED;
        const uint32_t id = self->settings.line_id;
        const int32_t index = self->settings.line_index;
        const uint32_t own = self->settings.config_change;
        self->settings = *s;
        self->settings.config_change = own;
        if (self->settings.line_id != id || self->settings.line_index == -1)
            self->SelectLine(self->settings.line_id);
        else
            self->settings.line_index = index;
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
    try {
        Instance* self = Self(data);
        const SF_HANDLE file = self->File();
        if (!self->Client() || file <= 0) return CNCT_ERR_REFUSED;
        const TapiSettings& s = self->settings;
        const TapiSettings& o = self->saved;
        const bool all = self->force_write;
        if (all || s.number != o.number) {
            WriteTextItem(file, kItemNumber, s.number);
            WriteTextItem(file, kItemHostNumber, s.number);
        }
        if (all || s.area_code != o.area_code) {
            char area[TapiSettings::kAreaSize] = {};
            CopyText(area, sizeof area, s.area_code);
            WriteBytes(file, kItemAreaCode, area, sizeof area);
        }
        if (all || s.country != o.country) {
            WriteTextItem(file, kItemCountry, s.country);
            WriteTextItem(file, kItemHostCountry, s.country);
        }
        if (all || s.country_id != o.country_id) WriteValue(file, kItemCountryId, s.country_id);
        if (all || s.callback != o.callback) WriteWordItem(file, kItemCallback, s.callback);
        if (all || s.rings != o.rings) WriteWordItem(file, kItemRings, s.rings);
        WriteValue(file, kItemLineId, s.line_id);
        if (self->Selected()) {
            self->TakeDevConfig();
            self->settings.config_change = self->dev_config.empty() ? 0 : self->config_changes;
            if (!self->dev_config.empty()) {
                const uint32_t size = static_cast<uint32_t>(self->dev_config.size());
                WriteValue(file, kItemConfigSize, size);
                WriteBytes(file, kItemConfig, self->dev_config.data(), size);
            }
        }
        self->saved = self->settings;
        return CNCT_OK;
    } catch (const TapiError&) {
        return CNCT_ERR_REFUSED;
    } catch (...) {
        return CNCT_ERR_MEMORY;
    }
}

uint16_t LKAPI cnctdrvCheckSysFile(void* data) {
    if (!data) return 0;
    return Self(data)->settings.ToBlock() != Self(data)->saved.ToBlock() ? 1 : 0;
}

uint16_t LKAPI cnctdrvClearSysFile(void* data) {
    if (!data) return CNCT_ERR_NULL;
    Instance* self = Self(data);
    self->force_write = false;
    // The configuration is held outside the block; only its change number travels in it.
    const uint32_t own = self->settings.config_change;
    self->settings = self->saved;
    self->settings.config_change = own;
    return CNCT_OK;
}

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
        self->dev_config.clear();
        if (!self->Selected()) return CNCT_ERR_DIALOG;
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
        TapiLineApp* app = Self(data)->app;
        if (!app || !app->Line(0)) return CNCT_ERR_DIALOG;
        return app->Line(0)->TranslateDialog(owner, number) == 0 ? CNCT_OK : CNCT_ERR_DIALOG;
    } catch (...) {
        return CNCT_ERR_DIALOG;
    }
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
    if (!data) return CNCT_ERR_NULL;
    return lk::drivers::KillCallbackDialog(&Self(data)->dialogs);
}

INT_PTR CALLBACK HayesDestinationDlg(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    return lk::drivers::DestinationDialogMessage(kDialogIds, dialog, message, wparam, lparam);
}

INT_PTR CALLBACK HayesWaitForCallbackDlg(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    return lk::drivers::CallbackDialogMessage(kDialogIds, dialog, message, wparam, lparam);
}

}  // extern "C"
