// The modem driver's instance of one session and what its parts share: the session's port, data
// loop, timers and client as the dial and hang-up machines see them, the settings kept in the
// session file, and the state the connect window shows.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_strings.h"
#include "connect_window_base.h"
#include "dial_machine.h"
#include "driver_entry.h"
#include "hang_up_machine.h"
#include "lk_cloop.h"
#include "lk_cnct.h"
#include "lk_com.h"
#include "lkmutili.h"
#include "lkmutili_telephony.h"
#include "lkutil.h"
#include "lkxwstd.h"
#include "phone_dialogs.h"
#include "resource_ids.h"
#include "session_items.h"
#include "settings_block.h"

namespace lk::modem_driver {

using lk::drivers::CopyText;
using lk::drivers::FromField;
using lk::modem::ModemSettings;
using lk::modem::ModemStatus;

constexpr char kWindowClass[] = "ConnectDialog";
constexpr uint32_t kDirectDevice = lk::modem::kDirectConnectionDevice;
constexpr size_t kNameSize = 80;
constexpr size_t kNameChars = kNameSize - 1;
constexpr size_t kTextSize = 80;
constexpr size_t kInitStringChars = 60;
constexpr size_t kDestinationChars = 265;
constexpr uint32_t kDefaultAttempts = 20;

// Telephony settings of the selected modem.
constexpr WORD kStorageRegistry = 2;
constexpr WORD kModemTable = 25131;
constexpr WORD kInitStringItems[] = {25165, 25166, 25167, 25168};

// The host's own copies of the destination items.
constexpr uint16_t kHostItemNumber = 29;
constexpr uint16_t kHostItemArea = 28;
constexpr uint16_t kHostItemCountry = 32;

enum Notification : uint32_t {
    kNcConnectWindow = 30024,
    kNcModemReadyOn = 30032,
    kNcModemReadyOff = 30039,
};

// Messages of the connect window. They share their numbers with the dialog manager's own, which
// is why the window is never given to the dialog manager.
enum ConnectWindowMessage : UINT {
    kWmNewAttempt = 1024,
    kWmStatus = 1025,
    kWmCountdown = 1026,
    kWmFocus = 1027,
    kWmFailed = 1028,
    kWmTitle = 1030,
    kWmDialNowEnabled = 1031,
    kWmBind = 1032,
    kWmSubclass = 1033,
    kWmShow = 1034,
    kWmEnable = 1035,
    kWmLastAttempt = 1036,
    kWmSecondsLeft = 1037,
    kWmNumber = 1038,
};

enum class Mode { Dialing = 1, HangingUp = 2 };
enum class TimerKind { None, Step, Response };

extern HINSTANCE g_module;

constexpr lk::drivers::PhoneDialogIds kDialogIds{PHONE_IDD_NUMBER, PHONE_IDC_NUMBER_COMBO,
                                                 PHONE_IDC_SAVE_NUMBER, PHONE_IDD_CALLBACK};

// The leading decimal digits of a text, 0 without any.
uint64_t LeadingNumber(std::string_view text);

// A modem of the modem database as the device list names it.
struct ModemEntry {
    std::string display_name;
    std::string device_name;
};

// Every modem of the modem database in turn, with its port text, until visit answers false.
void ForEachModem(const std::function<bool(long index, CModemData& modem, const std::string& port)>& visit);
// The modems the driver offers: serial modems, and TAPI modems on a COM port.
std::vector<ModemEntry> BuildModemList();
// The name a modem record goes by in that list.
std::string DeviceNameOf(CModemData& modem);

// The list the module hands out: built anew by cnctdrvGetModemList, the latest kept for
// cnctdrvEnumDeviceNames. Null before the module is attached.
struct ModuleList {
    std::vector<ModemEntry> entries;
    std::vector<MODEM_LIST_ENTRY> view;
};
bool StartModuleLists();
void EndModuleLists();
const ModuleList* BuildModuleList();
const ModuleList* ModuleListOrBuild();

// The session's port events, timers and received characters, as the data loop and timer
// multiplexer call them (port_events.cpp).
void LKAPI OnTimer(uintptr_t user, uint32_t elapsed_ms);
void LKAPI OnConnectionWait(uintptr_t user, uint32_t elapsed_ms);
int16_t LKAPI OnInput(int16_t character, uintptr_t user);

// The driver instance of one session (HayesCnctData).
class Instance final : public lk::drivers::DriverSession,
                       public lk::modem::DialLine,
                       public lk::modem::MachineTimers {
public:
    lk::drivers::PhoneDialogLink dialogs;
    HWND window = nullptr;

    std::vector<ModemEntry> modems;
    std::string device_name, display_name;
    // The settings now and as last read or saved; the two names stand for the two halves.
    lk::drivers::SavedSettings<ModemSettings> items;
    ModemSettings& settings = items.now;
    ModemSettings& saved = items.saved;

    uint16_t status = CNCT_STATUS_IDLE;
    Mode mode = Mode::Dialing;
    bool was_connected = false;
    bool carrier_watch = false;
    bool line_bumped = false;
    bool window_enabled = false;
    bool cancelled = false;
    uint16_t speaker_off = 0;
    uint16_t speaker_volume = 0;
    uint32_t location_word = 0, long_distance_word = 0;

    lk::modem::DialMachine dial{*this, *this};
    lk::modem::HangUpMachine hang{*this, *this};

    // One slot serves the step timer and the response timer: at most one of them is pending.
    TIMER_HANDLE slot = nullptr;
    TimerKind slot_kind = TimerKind::None;
    TIMER_HANDLE connection_wait = nullptr;
    RMT_INPUT_NODE* input = nullptr;

    ~Instance() override {
        StopTimers();
        StopInput();
    }

    CNCT_HANDLE Connection() const { return connection; }
    bool Direct() const { return LeadingNumber(device_name) == kDirectDevice; }

    void StopTimers() {
        TimerDestroy(&slot);
        slot_kind = TimerKind::None;
        TimerDestroy(&connection_wait);
    }
    // The result search sees the received data from the first connect or hang-up on; it looks
    // at a character only while a machine waits for an answer.
    void StartInput() {
        if (!input && loop)
            input =
                CLoopRegisterRmtInputChain(loop, OnInput, reinterpret_cast<uintptr_t>(this), RMT_INPUT_END);
    }
    void StopInput() {
        if (input) CLoopUnregisterRmtInputChain(input);
        input = nullptr;
    }

    // Every update of the connect window goes through here.
    void ToWindow(UINT message, uint32_t wparam);
    uint16_t ApplyStatus(uint16_t value);
    uint16_t Disconnect(uint32_t flags, bool announce, bool redial);
    uint16_t QueryStatus();
    uint16_t Connect(uint32_t flags, const char* destination);
    lk::modem::DialSettings DialSettingsNow() const;

    // ---- MachineTimers
    void ArmSlot(TimerKind kind, uint32_t ms) {
        TimerDestroy(&slot);
        slot_kind = TimerKind::None;
        TIMER_MUX mux = session ? session->timer_mux : nullptr;
        if (TimerCreate(mux, &slot, ms, OnTimer, reinterpret_cast<uintptr_t>(this)) == TIMER_OK)
            slot_kind = kind;
    }
    void StartStep(uint32_t ms) override { ArmSlot(TimerKind::Step, ms); }
    void StopStep() override {
        if (slot_kind != TimerKind::Step) return;
        TimerDestroy(&slot);
        slot_kind = TimerKind::None;
    }
    void StartResponse(uint32_t ms) override { ArmSlot(TimerKind::Response, ms); }
    void StopResponse() override {
        if (slot_kind != TimerKind::Response) return;
        TimerDestroy(&slot);
        slot_kind = TimerKind::None;
    }

    // ---- ModemLine
    ModemStatus Status() override { return static_cast<ModemStatus>(status); }
    void SetStatus(ModemStatus value) override { ApplyStatus(static_cast<uint16_t>(value)); }
    void Send(std::string_view text) override {
        if (loop && !text.empty()) CLoopSend(loop, text.data(), static_cast<uint32_t>(text.size()), 0);
    }
    void ReleaseNotConnectedHold() override {
        if (loop) CLoopSndControl(loop, 0, CLOOP_SND_NOT_CONNECTED);
    }
    std::string PortCommand(std::string_view command) override {
        const std::string text(command);
        char answer[16] = {};
        if (ComDriverSpecial(com, text.c_str(), answer, 10) != kComOk) return {};
        return FromField(answer, sizeof answer - 1);
    }
    void FlushTerminal() override {
        auto* terminal = session ? static_cast<LOOP_TERMINAL*>(session->terminal) : nullptr;
        if (terminal && terminal->flush) terminal->flush(terminal);
    }
    void RestoreLoop() override {
        CLoopOverrideControl(loop, 0);
        CLoopResumeTranslation(loop);
    }
    bool DeactivatePort() override { return ComDeactivatePort(com) == kComOk; }
    void Notify(uint32_t code) override { NotifyClient(session, code, 0); }
    void CloseSession() override { cnctCloseSession(Connection()); }
    void ShowStatus(uint32_t text_id) override { ToWindow(kWmStatus, text_id); }
    void WaitForCallBack() override { Connect(CNCT_CONNECT_WAIT_CALLBACK, nullptr); }
    void Redial() override {
        mode = Mode::Dialing;
        StartInput();
        dial.Reconnect();
    }

    // ---- DialLine
    std::optional<lk::modem::ModemRecord> FindModem() override;
    lk::modem::ModemGroup Group() override { return lk::modem::GroupOf(device_name); }
    void PrepareLoop(bool silent) override {
        CLoopControl(loop, silent ? 1 : 0, CLOOP_CONTROL_SILENT);
        CLoopOverrideControl(loop, 1);
        CLoopPauseTranslation(loop);
    }
    void InitializeLoop() override { CLoopInitialize(loop); }
    uint32_t LineWait() override { return static_cast<uint32_t>(CLoopGetLineWait(loop)); }
    void SetLineWait(uint32_t value) override { CLoopSetLineWait(loop, static_cast<int32_t>(value)); }
    uint16_t ActivatePort() override { return ComActivatePort(com); }
    uint32_t Baud() override {
        uint32_t baud = 0;
        ComGetBaud(com, &baud);
        return baud;
    }
    bool SetBaud(uint32_t baud) override { return ComSetBaud(com, baud) == kComOk; }
    bool ConfigurePort() override { return ComConfigurePort(com) == kComOk; }
    std::optional<uint32_t> TemporaryAttempts() override { return DriverSession::TemporaryAttempts(); }
    void SetAttempts(uint32_t attempts) override {
        settings.attempts = static_cast<uint16_t>(attempts);
        cnctSetAttempts(Connection(), static_cast<uint16_t>(attempts));
    }
    void SetCarrierWait(uint32_t seconds) override {
        settings.carrier_wait = static_cast<uint16_t>(seconds);
        cnctSetCarrierWait(Connection(), static_cast<uint16_t>(seconds));
    }
    std::string TemporaryDestination() override {
        char text[kNameSize] = {};
        cnctQueryTempDestination(Connection(), text, sizeof text);
        return FromField(text, sizeof text - 1);
    }
    void ApplyLocation(lk::modem::DialRequest& request) override;
    void PostWindow(uint32_t message, uint32_t value) override { ToWindow(message, value); }
    void ShowNumber(const std::string& display) override;
    void HangUp(bool announce) override { Disconnect(0, announce, dial.Redial()); }
    void StartConnectionWait(uint32_t ms) override {
        TimerDestroy(&connection_wait);
        TIMER_MUX mux = session ? session->timer_mux : nullptr;
        TimerCreate(mux, &connection_wait, ms, OnConnectionWait, reinterpret_cast<uintptr_t>(this));
    }
    void StopConnectionWait() override { TimerDestroy(&connection_wait); }
    void ResumeDialing() override { mode = Mode::Dialing; }
};

// The session items (settings_items.cpp): read when the instance is made, written on save; the
// client side hands its settings to and from the port server's copy.
void ReadItems(Instance& self);
uint16_t WriteItems(Instance& self);
uint16_t ExchangeSettings(Instance& self, uint32_t operation, bool pull);

// The connect window (connect_window.cpp).
// DllMain registers its class; a client instance makes its window with Create and closes it with
// Destroy.
extern const lk::drivers::ConnectWindow<Instance> kConnectWindow;
// Gives a message that came from the other process to the instance's window.
uint16_t ProcessWindowMessage(Instance* self, uint32_t token);

// Reacts to a port event: the modem's ready line, and a carrier drop (port_events.cpp).
uint16_t OnPortEvent(Instance& self);

}  // namespace lk::modem_driver
