// The telephony driver's instance of one session and what its parts share: the session's port,
// timers and client as the connection machine sees them, the line it opened, the settings kept in
// the session file, and the state the connect window shows.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "connect_window_base.h"
#include "connection_machine.h"
#include "dial_string.h"
#include "driver_entry.h"
#include "lk_cnct.h"
#include "lk_com.h"
#include "lkmutili_telephony.h"
#include "lksf.h"
#include "lkutil.h"
#include "phone_dialogs.h"
#include "resource_ids.h"
#include "session_items.h"
#include "settings_block.h"
#include "tapi_lines.h"
#include "tapi_settings.h"

namespace lk::tapi_driver {

using namespace lk::tapi;

constexpr char kWindowClass[] = "TapiConnectDialog";
constexpr size_t kNameSize = 80;
constexpr size_t kOverrideChars = 267;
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

extern HINSTANCE g_module;

using lk::drivers::CopyText;
using lk::drivers::FromField;
using lk::drivers::WindowOfThisProcess;

// A text of the module's string table; empty when there is none.
std::string LoadText(UINT id);

void LKAPI OnSecondTimer(uintptr_t user, uint32_t elapsed_ms);
void LKAPI OnContinueTimer(uintptr_t user, uint32_t elapsed_ms);
void LKAPI OnStateTimer(uintptr_t user, uint32_t elapsed_ms);

class Instance;

// The instance made last, whose lines name the devices.
extern Instance* g_last_created;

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
    // Takes the selected line's configuration as it is now; only one that differs from the held
    // one is a change of the session's settings (a dialog left with Cancel changes nothing).
    void TakeDevConfig() {
        std::vector<uint8_t> taken;
        if (TapiLine* l = Selected()) taken = l->GetDevConfig().Bytes();
        if (taken != dev_config) ++config_changes;
        dev_config = std::move(taken);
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
        if (ComDriverSpecial(com, command.c_str(), nullptr, 0) != kComOk) {
            // A port that did not take the call's handle would open its own line by name; the
            // handle was opened for this process and nobody else closes it.
            if (comm_handle) CloseHandle(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(comm_handle)));
            return false;
        }
        return ComActivatePort(com) == kComOk;
    }
    void DeactivatePort() override {
        if (ComDeactivatePort(com) == kComOk) NotifyClient(session, kNcPortReleased, 0);
    }
    std::optional<uint32_t> TemporaryAttempts() override { return DriverSession::TemporaryAttempts(); }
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

inline Instance* Self(void* data) {
    return static_cast<Instance*>(data);
}

// The session items (settings_items.cpp): read when the instance is made (false after a TAPI
// error), written on save; the client side hands its settings to and from the port server's copy.
bool ReadItems(Instance& self);
uint16_t WriteItems(Instance& self);
uint16_t ExchangeSettings(Instance& self, uint32_t operation, bool pull);

// Attaches the instance to its thread's line application and lists the usable lines.
uint16_t AttachToTapi(Instance& self);
// Leaves the line application; CNCT_ERR_RELEASE when that failed.
uint16_t DetachFromTapi(Instance& self);

// The connect window (connect_window.cpp).
// DllMain registers its class; a client instance makes its window with Create and closes it with
// Destroy.
extern const lk::drivers::ConnectWindow<Instance> kConnectWindow;

}  // namespace lk::tapi_driver
