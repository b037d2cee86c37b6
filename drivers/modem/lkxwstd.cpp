// LKXWSTD.dll: the connection driver of sessions that call through a Hayes-compatible modem on
// their serial port. The dial, answer and hang-up machines and every text sent to the modem are
// Windows-free (core/); this layer gives them the session's port, data loop, timers and client,
// keeps the settings and session items, and shows the "Connect" window in the client session.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "command_strings.h"
#include "dial_machine.h"
#include "hang_up_machine.h"
#include "lk_cloop.h"
#include "lk_cnct.h"
#include "lk_cnct_requests.h"
#include "lk_com.h"
#include "lk_shared_block.h"
#include "lkmutili.h"
#include "lkmutili_telephony.h"
#include "lksf.h"
#include "lkutil.h"
#include "lkxwstd.h"
#include "phone_dialogs.h"
#include "resource_ids.h"
#include "settings_block.h"

namespace {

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
constexpr uint32_t kRequestData = 12;  // the settings block's place in a connection request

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

constexpr UINT kDisconnectedMessage = 1708;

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

HINSTANCE g_module;

struct ModemEntry {
    std::string display_name;
    std::string device_name;
};

// The module's list, kept whole: a caller of cnctdrvGetModemList may still hold an earlier one,
// so every list built stays until the module goes.
struct ModuleList {
    std::vector<ModemEntry> entries;
    std::vector<MODEM_LIST_ENTRY> view;
};
std::vector<std::unique_ptr<ModuleList>>* g_module_lists;

// Copies a text into a field of size bytes, cut and terminated; nothing for size 0.
void CopyText(char* field, size_t size, std::string_view text) {
    if (!field || size == 0) return;
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// A text that may lack its NUL, read up to limit bytes.
std::string FromField(const char* text, size_t limit) {
    return text ? std::string(text, strnlen(text, limit)) : std::string();
}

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

std::vector<ModemEntry> BuildModemList() {
    std::vector<ModemEntry> list;
    const long count = duGetModemCount();
    for (long n = 0; n < count; ++n) {
        // A fresh record each time: a read fills only what it finds.
        CModemData modem;
        if (!duReadModem(n, &modem)) continue;
        const unsigned short type = modem.GetDevType();
        const std::string port = static_cast<const char*>(modem.ComPort);
        if (type != kModemDeviceSerial &&
            !(type == kModemDeviceTapi && port.find("COM") != std::string::npos))
            continue;
        list.push_back({static_cast<const char*>(modem.Name), DeviceNameOf(modem)});
    }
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

constexpr lk::drivers::PhoneDialogIds kDialogIds{PHONE_IDD_NUMBER, PHONE_IDC_NUMBER_COMBO,
                                                 PHONE_IDC_SAVE_NUMBER, PHONE_IDD_CALLBACK};

void LKAPI OnTimer(uintptr_t user, uint32_t elapsed_ms);
void LKAPI OnConnectionWait(uintptr_t user, uint32_t elapsed_ms);
int16_t LKAPI OnInput(int16_t character, uintptr_t user);

// The driver instance of one session (HayesCnctData).
class Instance final : public lk::modem::DialLine, public lk::modem::MachineTimers {
public:
    lk::drivers::PhoneDialogLink dialogs;
    SESSION_RECORD* session = nullptr;
    COM_HANDLE com = nullptr;
    CLOOP_HANDLE* loop = nullptr;
    HWND window = nullptr;

    std::vector<ModemEntry> modems;
    std::string device_name, display_name;
    ModemSettings settings, saved;
    bool force_write = false;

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

    CNCT_HANDLE Connection() const { return dialogs.connection; }
    bool Client() const { return session && session->client_session; }
    // The session file is read and written where the session has one: the client side, or a
    // session that runs alone. The port server's copy gets its settings from the client.
    SF_HANDLE File() const { return session && session->settings ? sfGetSF_HANDLE(session->settings) : 0; }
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
    std::optional<uint32_t> TemporaryAttempts() override {
        uint32_t value = 0;
        if (cnctQueryTemporaryAttempts(Connection(), &value) != CNCT_OK || value == 0) return std::nullopt;
        return value;
    }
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

Instance* Self(void* data) {
    return static_cast<Instance*>(data);
}

bool WindowOfThisProcess(HWND window) {
    DWORD pid = 0;
    return window && IsWindow(window) && GetWindowThreadProcessId(window, &pid) &&
           pid == GetCurrentProcessId();
}

// A message block for the client's window, handed over as a token valid in the client.
bool SendBlock(Instance& self, const CNCT_MODEM_MESSAGE& record) {
    lk::SharedBlock block = lk::SharedBlock::Create(sizeof record);
    if (!block) return false;
    std::memcpy(block.Data(), &record, sizeof record);
    const HWND client = self.session->session_window;
    const uint32_t token = block.GiveTo(client);
    if (!token) return false;
    if (NotifyClientEx(self.session, kNcConnectWindow, token)) return true;
    lk::SharedBlock::Discard(client, token);
    return false;
}

void Instance::ToWindow(UINT message, uint32_t wparam) {
    if (WindowOfThisProcess(window)) {
        PostMessageA(window, message, wparam, 0);
        return;
    }
    if (!session) return;
    SendBlock(*this, {message, wparam, 0, cancelled ? 1u : 0u, 0, dial.Attempts()});
}

void Instance::ShowNumber(const std::string& display) {
    // The text travels in a block of its own, which the window takes and frees.
    const bool here = WindowOfThisProcess(window);
    const HWND receiver = here ? window : (session ? session->session_window : nullptr);
    lk::SharedBlock text = lk::SharedBlock::Create(static_cast<uint32_t>(display.size() + 1));
    const uint32_t token = text && receiver ? text.GiveTo(receiver) : 0;
    if (token) std::memcpy(text.Data(), display.c_str(), display.size() + 1);
    if (here) {
        if (!PostMessageA(window, kWmNumber, token, 0) && token) lk::SharedBlock::Discard(window, token);
        return;
    }
    if (!session) return;
    if (!SendBlock(*this, {kWmNumber, token, 0, cancelled ? 1u : 0u, 0, dial.Attempts()}) && token)
        lk::SharedBlock::Discard(receiver, token);
}

std::optional<lk::modem::ModemRecord> Instance::FindModem() {
    const uint64_t wanted_port = LeadingNumber(device_name);
    duRegisterTelephonyTables();
    const long count = duGetModemCount();
    for (long n = 0; n < count; ++n) {
        CModemData modem;
        if (!duReadModem(n, &modem)) continue;
        const unsigned short type = modem.GetDevType();
        const std::string port = static_cast<const char*>(modem.ComPort);
        // The modem is the one the list names by this device name.
        const bool by_port = type == kModemDeviceTapi && port != "TAPI" && modem.TapiPort != 0 &&
                             static_cast<uint64_t>(modem.TapiPort) == wanted_port;
        const bool by_tag = type == kModemDeviceSerial && DeviceNameOf(modem) == device_name;
        if (!by_port && !by_tag) continue;
        lk::modem::ModemRecord record;
        const std::string cat = std::to_string(n);
        bool read = true;
        for (size_t i = 0; i < record.init_strings.size(); ++i) {
            DString text;
            if (!duGetStringCat(text, kStorageRegistry, kModemTable, kInitStringItems[i], cat.c_str(), "")) {
                read = false;
                break;
            }
            record.init_strings[i] = FromField(static_cast<const char*>(text), kInitStringChars);
        }
        if (!read) continue;
        record.hardware_flow = modem.Data.UseHardwareFlowControl != 0;
        record.speaker_off = modem.SpeakerMode == 0;
        record.volume = static_cast<uint32_t>(std::max<long>(modem.SpeakerVolume, 0));
        speaker_off = record.speaker_off ? 1 : 0;
        speaker_volume = static_cast<uint16_t>(record.volume);
        return record;
    }
    return std::nullopt;
}

void Instance::ApplyLocation(lk::modem::DialRequest& request) {
    CLocationData location;
    if (!duGetCurrentLocation(&location)) return;
    lk::modem::DialLocation dialing;
    dialing.prefix = static_cast<const char*>(location.Prefix);
    dialing.suffix = static_cast<const char*>(location.Suffix);
    dialing.use_prefix = location.UsePrefix != 0;
    dialing.use_suffix = location.UseSuffix != 0;
    dialing.use_pulse = location.UsePulse != 0;
    dialing.country = static_cast<const char*>(location.Country);
    dialing.area = static_cast<const char*>(location.Area);
    dialing.intl_access = static_cast<const char*>(location.IntlAccess);
    dialing.long_access = static_cast<const char*>(location.LongAccess);
    request.location = dialing;
    if (!location.UseCard) return;
    CCardData card;
    if (!duFindCard(location.CardID, &card)) return;
    lk::modem::DialCard dial_card;
    dial_card.access_number = FromField(static_cast<const char*>(card.AccessNum), 29);
    dial_card.card_number = FromField(static_cast<const char*>(card.CardNumber), 20);
    dial_card.long_access = FromField(static_cast<const char*>(card.LongAccessNum), 10);
    dial_card.intl_access = FromField(static_cast<const char*>(card.IntlAccessNum), 10);
    for (int i = 0; i < kCardSequenceSteps; ++i) dial_card.sequence[i] = card.Sequence[i];
    request.card = dial_card;
}

lk::modem::DialSettings Instance::DialSettingsNow() const {
    lk::modem::DialSettings s;
    s.number = settings.number;
    s.attempts = settings.attempts;
    s.carrier_wait = settings.carrier_wait;
    s.retry_after = settings.retry_after;
    s.pulse = settings.tone_pulse != 0;
    s.extra_commands = settings.extra_commands;
    s.hide_commands = settings.hide_commands != 0;
    s.callback = settings.callback != 0;
    s.rings = settings.rings;
    s.area_code = settings.area_code;
    s.country = settings.country;
    return s;
}

uint16_t Instance::Connect(uint32_t flags, const char* destination) {
    mode = Mode::Dialing;
    cancelled = false;
    carrier_watch = false;
    long_distance_word = flags & 0x480;
    location_word = flags & 0x300;
    StopTimers();
    StartInput();
    return dial.Connect(flags, destination ? FromField(destination, kDestinationChars) : std::string(),
                        DialSettingsNow());
}

uint16_t Instance::QueryStatus() {
    if (status == CNCT_STATUS_ANSWER_WAIT) {
        char answer[24] = {};
        if (ComDriverSpecial(com, "Query DCD_STATUS", answer, 20) == kComOk && answer[0] == '1')
            ApplyStatus(CNCT_STATUS_CONNECTED);
    }
    return status;
}

uint16_t Instance::ApplyStatus(uint16_t value) {
    using Action = lk::modem::StatusEffects::Action;
    const uint16_t previous = status;
    status = value;
    const auto effects = lk::modem::EffectsOfStatus(value, {previous, was_connected, dial.WithoutDialing()});
    if (!effects.valid) return CNCT_ERR_REFUSED;
    if (value == CNCT_STATUS_CONNECTED) {
        was_connected = true;
        carrier_watch = true;
    }
    if (value == CNCT_STATUS_ANSWER_WAIT || value == CNCT_STATUS_CALL_WAIT) carrier_watch = true;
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
            case Action::LoopConnected:
                CLoopControl(loop, 0, CLOOP_CONTROL_SILENT);
                CLoopOverrideControl(loop, 0);
                CLoopRcvControl(loop, 1, CLOOP_RCV_COUNTED);
                CLoopResumeTranslation(loop);
                break;
            case Action::PostDisconnected: {
                const HWND server =
                    session && session->server_link ? session->server_link->server_window : nullptr;
                if (server && IsWindow(server)) PostMessageA(server, kDisconnectedMessage, 0, 0);
                break;
            }
        }
    }
    if (value == CNCT_STATUS_IDLE) was_connected = false;
    return CNCT_OK;
}

uint16_t Instance::Disconnect(uint32_t flags, bool announce, bool redial) {
    const bool running = hang.Running() && status == CNCT_STATUS_DISCONNECTING;
    if (!running) {
        // A dial that is given up gives back the port speed and the line wait it changed.
        dial.RestoreOnHangUp();
        TimerDestroy(&connection_wait);
    }
    mode = Mode::HangingUp;
    line_bumped = (flags & CNCT_DISCONNECT_PORT_TAKEN) != 0;
    carrier_watch = true;
    StartInput();
    lk::modem::HangUpContext context;
    context.direct_connection = Direct();
    context.answering = dial.AnswerMode();
    context.wait_for_call = dial.WaitForCall();
    context.callback_word = settings.callback != 0;
    context.callback_pending = dial.CallbackPending();
    context.redial = redial;
    hang.Disconnect(flags, context, announce);
    return CNCT_OK;
}

void LKAPI OnTimer(uintptr_t user, uint32_t elapsed_ms) {
    auto* self = reinterpret_cast<Instance*>(user);
    try {
        if (self->slot_kind == TimerKind::Step) {
            TimerDestroy(&self->slot);
            self->slot_kind = TimerKind::None;
            if (self->mode == Mode::Dialing)
                self->dial.OnStepTimer();
            else
                self->hang.OnStepTimer();
        } else if (self->slot_kind == TimerKind::Response) {
            if (self->mode == Mode::Dialing)
                self->dial.OnResponseTick(std::max<uint32_t>(1, (elapsed_ms + 500) / 1000));
            else
                self->hang.OnResponseTimer();
        }
    } catch (...) {
    }
}

void LKAPI OnConnectionWait(uintptr_t user, uint32_t) {
    auto* self = reinterpret_cast<Instance*>(user);
    TimerDestroy(&self->connection_wait);
    self->ToWindow(kWmStatus, IDS_WAITING_CONNECTION);
}

int16_t LKAPI OnInput(int16_t character, uintptr_t user) {
    auto* self = reinterpret_cast<Instance*>(user);
    try {
        const char c = static_cast<char>(character);
        if (self->mode == Mode::Dialing)
            self->dial.OnCharacter(c);
        else
            self->hang.OnCharacter(c);
    } catch (...) {
    }
    return character;
}

// ---------------------------------------------------------------------------------------------
// Session items

bool ReadItem(SF_HANDLE file, uint16_t item, size_t size, std::string& out) {
    std::vector<char> buffer(size + 1, '\0');
    unsigned long length = static_cast<unsigned long>(size);
    if (sfGetSessionItem(file, item, &length, buffer.data()) != 0) return false;
    out = FromField(buffer.data(), std::min<size_t>(length, size));
    return true;
}

bool ReadItem(SF_HANDLE file, uint16_t item, uint16_t& out) {
    uint8_t bytes[2] = {};
    unsigned long length = sizeof bytes;
    if (sfGetSessionItem(file, item, &length, bytes) != 0 || length < 2) return false;
    out = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
    return true;
}

bool WriteText(SF_HANDLE file, uint16_t item, const std::string& text) {
    return sfPutSessionItem(file, item, static_cast<unsigned long>(text.size() + 1), text.c_str()) == 0;
}

bool WriteU16(SF_HANDLE file, uint16_t item, uint16_t value) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
    return sfPutSessionItem(file, item, sizeof bytes, bytes) == 0;
}

void ReadItems(Instance& self) {
    const SF_HANDLE file = self.File();
    if (file <= 0) return;
    using namespace lk::modem;
    ModemSettings& s = self.settings;
    if (ReadItem(file, kItemNumber, ModemSettings::kNumberSize - 1, s.number)) {
        const auto first = s.number.find_first_not_of('|');
        s.number.erase(0, first == std::string::npos ? s.number.size() : first);
    }
    ReadItem(file, kItemAreaCode, ModemSettings::kAreaSize - 1, s.area_code);
    ReadItem(file, kItemCountry, ModemSettings::kCountrySize - 1, s.country);
    ReadItem(file, kItemAttempts, s.attempts);
    ReadItem(file, kItemCarrierWait, s.carrier_wait);
    ReadItem(file, kItemRetryAfter, s.retry_after);
    ReadItem(file, kItemTonePulse, s.tone_pulse);
    ReadItem(file, kItemHideCommands, s.hide_commands);
    ReadItem(file, kItemCallback, s.callback);
    ReadItem(file, kItemExtraCommands, ModemSettings::kExtraSize - 1, s.extra_commands);
    ReadItem(file, kItemRings, s.rings);
    self.saved = s;
    // Corrected values count as changes to save.
    s.CorrectRanges();
}

uint16_t ExchangeSettings(Instance& self, uint32_t operation, bool pull) {
    SERVER_LINK* link = self.session ? self.session->server_link : nullptr;
    auto* block = link ? static_cast<uint8_t*>(serverGetRequestBlock(link)) : nullptr;
    if (!block) return CNCT_ERR_ARGUMENT;
    std::memset(block, 0, SERVER_BLOCK_SIZE);
    const uint32_t head[] = {SERVER_CLASS_CONNECTION, operation};
    std::memcpy(block, head, sizeof head);
    if (!pull) {
        const auto bytes = self.settings.ToBlock();
        std::memcpy(block + kRequestData, bytes.data(), bytes.size());
    }
    const uint16_t result = serverRPC(link, block, SERVER_BLOCK_SIZE, 0);
    if (result == 0 && pull) {
        if (auto s = ModemSettings::FromBlock({block + kRequestData, ModemSettings::kBlockSize}))
            self.settings = *s;
    }
    serverReleaseRequestBlock(link, block);
    return result;
}

// ---------------------------------------------------------------------------------------------
// The connect window

struct WindowRecord {
    Instance* instance = nullptr;
    HBRUSH brush = nullptr;
    WNDPROC button_previous = nullptr;
    HWND last_focus = nullptr;
};

// The record follows the bytes the dialog manager keeps in a dialog window.
constexpr int kRecordOffset = DLGWINDOWEXTRA;
constexpr int kButtons[] = {IDCANCEL, IDC_DIAL_NOW, IDC_SHOW_COMMANDS};

WindowRecord* RecordOf(HWND window) {
    return reinterpret_cast<WindowRecord*>(GetWindowLongPtrA(window, kRecordOffset));
}

std::string LoadText(UINT id) {
    char text[kTextSize] = {};
    if (LoadStringA(g_module, id, text, sizeof text) <= 0) return {};
    return text;
}

void SetItemFromResource(HWND window, int item, UINT id) {
    SetDlgItemTextA(window, item, LoadText(id).c_str());
}

void SetItemFormatted(HWND window, int item, UINT format, int a, int b = 0) {
    char text[kTextSize] = {};
    const std::string pattern = LoadText(format);
    std::snprintf(text, sizeof text, pattern.c_str(), a, b);
    SetDlgItemTextA(window, item, text);
}

std::string PortSettingsLine(COM_HANDLE com) {
    uint32_t baud = 0;
    uint16_t bits = 0, parity = 0, stop = 0;
    ComGetBaud(com, &baud);
    ComGetDataBits(com, &bits);
    ComGetParity(com, &parity);
    ComGetStopBits(com, &stop);
    constexpr char kParityLetters[] = "NOEMS";
    const char parity_letter = parity < 5 ? kParityLetters[parity] : '?';
    const char* stop_text = stop == 0 ? "1" : stop == 1 ? "1.5" : stop == 2 ? "2" : "?";
    return std::to_string(baud) + " bps, " + std::to_string(bits) + "-" + parity_letter + "-" + stop_text;
}

// The number line: the text is cut at its first "|", which starts a part not to be shown, and
// followed by a blank.
void ShowNumberLine(HWND window, Instance* instance, uint32_t token) {
    std::string text;
    if (token) {
        lk::SharedBlock block = lk::SharedBlock::Adopt(token);
        if (block) text = FromField(static_cast<const char*>(block.Data()), block.Size());
    } else if (instance) {
        text = instance->settings.number;
        if (text.empty()) {
            char temp[kNameSize] = {};
            cnctQueryTempDestination(instance->Connection(), temp, sizeof temp);
            text = FromField(temp, sizeof temp - 1);
        }
    }
    if (const auto bar = text.find('|'); bar != std::string::npos) text.resize(bar);
    std::replace(text.begin(), text.end(), lk::modem::DestinationList::kSeparator, ' ');
    text += ' ';
    SetDlgItemTextA(window, IDC_NUMBER, text.c_str());
}

void FillLines(HWND window, Instance* instance) {
    if (!instance) return;
    char text[kNameSize] = {};
    cnctQuerySystemName(instance->Connection(), text, sizeof text);
    SetDlgItemTextA(window, IDC_SYSTEM_NAME, text);
    SetDlgItemTextA(window, IDC_PORT_SETTINGS, PortSettingsLine(instance->com).c_str());
    char device[kComDeviceNameSize + 1] = {};
    uint16_t size = kComDeviceNameSize;
    ComGetDeviceName(instance->com, device, &size);
    char port[kNameSize + 1] = {};
    size = kNameSize;
    ComGetPortName(instance->com, port, &size);
    const std::string line = FromField(device, kComDeviceNameSize) + ", " + FromField(port, kNameSize);
    SetDlgItemTextA(window, IDC_DEVICE_PORT, line.c_str());
    SetDlgItemTextA(window, IDC_MODEM_NAME, instance->display_name.c_str());
    ShowNumberLine(window, instance, 0);
}

void FocusTo(HWND window, int item) {
    if (const HWND control = GetDlgItem(window, item)) SetFocus(control);
}

void CenterOnFrame(HWND window, Instance* instance) {
    HWND frame = GetActiveWindow();
    if (!frame || frame == window) frame = instance->session ? instance->session->owner_window : nullptr;
    if (frame && IsWindowVisible(frame)) {
        CenterWindowOnWindow(window, frame);
        return;
    }
    RECT self{};
    GetWindowRect(window, &self);
    SetWindowPos(window, nullptr, (GetSystemMetrics(SM_CXSCREEN) - (self.right - self.left)) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - (self.bottom - self.top)) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER);
}

void OnCancel(HWND window, Instance* instance) {
    if (!instance) return;
    instance->cancelled = true;
    uint16_t status = 0;
    if (cnctQueryStatus(instance->Connection(), &status) == CNCT_OK && status != CNCT_STATUS_IDLE)
        SendMessageA(window, kWmLastAttempt, IDS_CANCELLED, 0);
    cnctDisconnect(instance->Connection(), 0);
    SendMessageA(window, kWmShow, 0, 0);
    SendMessageA(window, kWmEnable, 0, 0);
}

void OnDialNow(HWND window, Instance* instance) {
    EnableWindow(GetDlgItem(window, IDC_DIAL_NOW), FALSE);
    FocusTo(window, IDCANCEL);
    SendMessageA(window, kWmTitle, 0, 0);
    if (!instance) return;
    uint16_t status = 0;
    if (cnctQueryStatus(instance->Connection(), &status) == CNCT_OK && status != CNCT_STATUS_IDLE)
        SendMessageA(window, kWmLastAttempt, IDS_CANCELLED, 0);
    cnctDialNow(instance->Connection());
}

void OnShowCommands(HWND window, Instance* instance) {
    if (!instance) return;
    const bool shown = IsDlgButtonChecked(window, IDC_SHOW_COMMANDS) == BST_CHECKED;
    instance->settings.hide_commands = shown ? 0 : 1;
    cnctUpdateWudge(instance->Connection());
    CLoopControl(instance->loop, shown ? 0 : 1, CLOOP_CONTROL_SILENT);
}

void PostClick(HWND window, int id) {
    PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
}

// The buttons' own keyboard handling: the window is not a dialog to the dialog manager.
LRESULT CALLBACK ButtonProc(HWND button, UINT message, WPARAM wparam, LPARAM lparam) {
    const HWND window = GetParent(button);
    WindowRecord* record = window ? RecordOf(window) : nullptr;
    const WNDPROC previous = record ? record->button_previous : nullptr;
    try {
        const int id = GetDlgCtrlID(button);
        if (record && message == WM_SETFOCUS) record->last_focus = button;
        if (record && message == WM_KEYDOWN) {
            if (wparam == VK_UP || wparam == VK_DOWN || wparam == VK_TAB) {
                const bool up = wparam == VK_UP;
                const int next = id == IDCANCEL       ? (up ? IDC_SHOW_COMMANDS : IDC_DIAL_NOW)
                                 : id == IDC_DIAL_NOW ? (up ? IDCANCEL : IDC_SHOW_COMMANDS)
                                                      : (up ? IDC_DIAL_NOW : IDCANCEL);
                FocusTo(window, next);
                return 0;
            }
            if (wparam == VK_RETURN) {
                PostClick(window, id);
                return 0;
            }
            if (wparam == VK_ESCAPE) {
                PostClick(window, IDCANCEL);
                return 0;
            }
        }
        if (record && message == WM_SYSKEYDOWN && (wparam == 'D' || wparam == 'S')) {
            const int target = wparam == 'D' ? IDC_DIAL_NOW : IDC_SHOW_COMMANDS;
            FocusTo(window, target);
            if (target == IDC_SHOW_COMMANDS)
                CheckDlgButton(
                    window, target,
                    IsDlgButtonChecked(window, target) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
            PostClick(window, target);
            return 0;
        }
    } catch (...) {
    }
    return previous ? CallWindowProcA(previous, button, message, wparam, lparam)
                    : DefWindowProcA(button, message, wparam, lparam);
}

LRESULT ConnectWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    WindowRecord* record = RecordOf(window);
    Instance* instance = record ? record->instance : nullptr;
    switch (message) {
        case WM_CREATE: {
            auto* created = new (std::nothrow) WindowRecord();
            if (!created) return -1;
            created->brush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
            SetWindowLongPtrA(window, kRecordOffset, reinterpret_cast<LONG_PTR>(created));
            PostMessageA(window, kWmSubclass, 0, 0);
            return 0;
        }
        case WM_DESTROY:
            if (record) {
                if (instance && instance->window == window) instance->window = nullptr;
                SetWindowLongPtrA(window, kRecordOffset, 0);
                for (const int id : kButtons) {
                    const HWND button = GetDlgItem(window, id);
                    if (button && record->button_previous)
                        SetWindowLongPtrA(button, GWLP_WNDPROC,
                                          reinterpret_cast<LONG_PTR>(record->button_previous));
                }
                if (record->brush) DeleteObject(record->brush);
                delete record;
            }
            return 0;
        case WM_SETFOCUS: {
            const HWND target =
                record && IsWindow(record->last_focus) ? record->last_focus : GetDlgItem(window, IDCANCEL);
            if (target) SetFocus(target);
            return 0;
        }
        case WM_SHOWWINDOW:
            if (instance && !instance->window_enabled && wparam) return 0;
            break;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            if (record && record->brush) {
                const auto dc = reinterpret_cast<HDC>(wparam);
                SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
                SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
                return reinterpret_cast<LRESULT>(record->brush);
            }
            break;
        case WM_COMMAND:
            if (HIWORD(wparam) != BN_CLICKED) return 0;
            switch (LOWORD(wparam)) {
                case IDCANCEL: OnCancel(window, instance); break;
                case IDC_DIAL_NOW: OnDialNow(window, instance); break;
                case IDC_SHOW_COMMANDS: OnShowCommands(window, instance); break;
            }
            return 0;
        case WM_SYSCOMMAND:
            if ((wparam & 0xFFF0) == SC_CLOSE) {
                PostClick(window, IDCANCEL);
                return 0;
            }
            break;
        case kWmNewAttempt: {
            SetDlgItemTextA(window, IDC_TIME_NEXT, "");
            SetItemFromResource(window, IDC_CURRENT_STATUS, IDS_DIALING);
            if (!instance) return 0;
            // From the other process the attempt comes in the block; here it is the instance's.
            const auto* block = reinterpret_cast<const CNCT_MODEM_MESSAGE*>(lparam);
            const uint32_t attempt = block ? block->attempt : instance->dial.Attempts();
            uint32_t attempts = 0;
            if (cnctQueryTemporaryAttempts(instance->Connection(), &attempts) != CNCT_OK || attempts == 0)
                attempts = instance->settings.attempts;
            // No attempts stored means the default the dial uses; in a split session only the
            // port server's copy was told so.
            if (attempts == 0) attempts = kDefaultAttempts;
            SetItemFormatted(window, IDC_ATTEMPT, IDS_ATTEMPT_OF, static_cast<int>(attempt),
                             static_cast<int>(attempts));
            return 0;
        }
        case kWmStatus: SetItemFromResource(window, IDC_CURRENT_STATUS, static_cast<UINT>(wparam)); return 0;
        case kWmCountdown:
            EnableWindow(GetDlgItem(window, IDC_DIAL_NOW), wparam > 1);
            SetItemFormatted(window, IDC_TIME_NEXT, IDS_SECONDS, static_cast<int>(wparam));
            return 0;
        case kWmFocus: SetFocus(window); return 0;
        case kWmFailed:
            SetItemFromResource(window, IDC_CURRENT_STATUS, IDS_FAILED);
            SetItemFromResource(window, IDC_LAST_ATTEMPT, IDS_TIMED_OUT);
            return 0;
        case kWmTitle: SetWindowTextA(window, LoadText(IDS_TITLE).c_str()); return 0;
        case kWmDialNowEnabled: EnableWindow(GetDlgItem(window, IDC_DIAL_NOW), TRUE); return 0;
        case kWmBind:
            if (record && lparam) {
                record->instance = reinterpret_cast<Instance*>(lparam);
                FillLines(window, record->instance);
            }
            return 0;
        case kWmSubclass:
            if (record && !record->button_previous) {
                for (const int id : kButtons) {
                    const HWND button = GetDlgItem(window, id);
                    if (!button) continue;
                    const auto previous = reinterpret_cast<WNDPROC>(
                        SetWindowLongPtrA(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ButtonProc)));
                    if (!record->button_previous) record->button_previous = previous;
                }
                if (instance)
                    CheckDlgButton(window, IDC_SHOW_COMMANDS,
                                   instance->settings.hide_commands == 0 ? BST_CHECKED : BST_UNCHECKED);
            }
            return 0;
        case kWmShow:
            if (wparam == 0)
                ShowWindow(window, SW_HIDE);
            else if (instance && instance->window_enabled)
                ShowWindow(window, static_cast<int>(wparam));
            return 0;
        case kWmEnable:
            if (!instance) return 0;
            instance->window_enabled = wparam != 0;
            if (wparam) {
                SendMessageA(window, kWmBind, 0, reinterpret_cast<LPARAM>(instance));
                SendMessageA(window, kWmTitle, 0, 0);
                CheckDlgButton(window, IDC_SHOW_COMMANDS,
                               instance->settings.hide_commands == 0 ? BST_CHECKED : BST_UNCHECKED);
                CenterOnFrame(window, instance);
                FocusTo(window, IDCANCEL);
            }
            return 0;
        case kWmLastAttempt:
            SetItemFromResource(window, IDC_LAST_ATTEMPT, static_cast<UINT>(wparam));
            return 0;
        case kWmSecondsLeft:
            if (wparam == 0)
                SetDlgItemTextA(window, IDC_TIME_LEFT, "");
            else
                SetItemFormatted(window, IDC_TIME_LEFT, IDS_SECONDS, static_cast<int>(wparam));
            return 0;
        case kWmNumber: ShowNumberLine(window, instance, static_cast<uint32_t>(wparam)); return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

LRESULT CALLBACK ConnectWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    try {
        return ConnectWindowMessage(window, message, wparam, lparam);
    } catch (...) {
        return 0;
    }
}

uint16_t CopyOut(char* buffer, uint32_t length, const std::string& text, size_t limit) {
    if (buffer && length) CopyText(buffer, std::min<size_t>(length, limit), text);
    return CNCT_OK;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Entry points

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
        g_module_lists = new (std::nothrow) std::vector<std::unique_ptr<ModuleList>>();
        if (!g_module_lists) return FALSE;
        CacheDLLInit();
        CacheDLL(instance);
        WNDCLASSA wc{};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = ConnectWindowProc;
        wc.cbWndExtra = kRecordOffset + sizeof(WindowRecord*);
        wc.hInstance = instance;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kWindowClass;
        RegisterClassA(&wc);
    } else if (reason == DLL_PROCESS_DETACH && !reserved) {
        CacheDLLDetachNotify(instance);
        UnregisterClassA(kWindowClass, instance);
        delete g_module_lists;
        g_module_lists = nullptr;
    }
    return TRUE;
}

uint16_t LKAPI cnctdrvInitialize(void** data, CNCT_HANDLE handle) {
    try {
        if (!data) return CNCT_ERR_NO_INIT;
        auto* self = new (std::nothrow) Instance();
        if (!self) return CNCT_ERR_MEMORY;
        self->dialogs.connection = handle;
        self->session = cnctGetSessionHdl(handle);
        if (self->session) {
            self->com = static_cast<COM_HANDLE>(self->session->com_handle);
            self->loop = static_cast<CLOOP_HANDLE*>(self->session->cloop_handle);
        }
        self->modems = BuildModemList();
        ReadItems(*self);
        if (self->Client()) {
            self->window = CreateDialogParamA(g_module, MAKEINTRESOURCEA(IDD_CONNECT),
                                              self->session->owner_window, nullptr, 0);
            if (!self->window) {
                delete self;
                return CNCT_ERR_NO_INIT;
            }
            SendMessageA(self->window, kWmBind, 0, reinterpret_cast<LPARAM>(self));
        }
        *data = self;
        return CNCT_OK;
    } catch (...) {
        return CNCT_ERR_MEMORY;
    }
}

uint16_t LKAPI cnctdrvDestroy(void** data) {
    if (!data || !*data) return CNCT_OK;
    Instance* self = Self(*data);
    self->StopTimers();
    self->StopInput();
    if (self->window && IsWindow(self->window)) {
        // The window must not reach the instance once it is gone.
        if (WindowRecord* record = RecordOf(self->window)) record->instance = nullptr;
        const HWND window = self->window;
        SendMessageA(window, WM_CLOSE, 0, 0);
        if (IsWindow(window)) DestroyWindow(window);
    }
    lk::drivers::KillCallbackDialog(&self->dialogs);
    delete self;
    *data = nullptr;
    return CNCT_OK;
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
    if (!data || !name) return CNCT_ERR_REFUSED;
    try {
        Instance* self = Self(data);
        const std::string wanted = FromField(name, kNameChars);
        for (const auto& entry : self->modems) {
            if (entry.device_name.substr(0, kNameChars) != wanted) continue;
            self->device_name = wanted;
            self->display_name = entry.display_name.substr(0, kNameChars);
            return CNCT_OK;
        }
    } catch (...) {
        return CNCT_ERR_MEMORY;
    }
    return CNCT_ERR_REFUSED;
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
    if (data && text) Self(data)->settings.number = FromField(text, ModemSettings::kNumberSize - 1);
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvSetDestinationEx(void* data, const char* number, const char* area,
                                       CountryData* countries, uint32_t index) {
    if (!data) return CNCT_ERR_ARGUMENT;
    ModemSettings& s = Self(data)->settings;
    if (number) s.number = FromField(number, ModemSettings::kNumberSize - 1);
    if (area) s.area_code = FromField(area, ModemSettings::kAreaSize - 1);
    // An entry without a name says nothing about the country.
    if (countries) {
        const char* name = countries[index].getName();
        if (name && name[0]) s.country = FromField(name, ModemSettings::kCountrySize - 1);
    }
    return CNCT_OK;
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
            if (s.country.empty()) s.country = "1";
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
    if (data && text) Self(data)->settings.extra_commands = FromField(text, ModemSettings::kExtraSize - 1);
    return CNCT_OK;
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
    if (!data) return CNCT_ERR_NULL;
    try {
        return Self(data)->ApplyStatus(status);
    } catch (...) {
        return CNCT_ERR_MEMORY;
    }
}

uint16_t LKAPI cnctdrvConnectSpecial(void* data, uint32_t flags, const char* destination) {
    if (!data) return CNCT_ERR_NULL;
    try {
        return Self(data)->Connect(flags, destination);
    } catch (...) {
        return CNCT_ERR_MEMORY;
    }
}

uint16_t LKAPI cnctdrvDisconnect(void* data, uint32_t flags) {
    if (!data) return CNCT_ERR_NULL;
    try {
        return Self(data)->Disconnect(flags, true, false);
    } catch (...) {
        return CNCT_ERR_MEMORY;
    }
}

uint16_t LKAPI cnctdrvDoDisconnect(void* data, uint32_t restart) {
    if (!data) return CNCT_ERR_NULL;
    try {
        Self(data)->mode = Mode::HangingUp;
        Self(data)->hang.Step(restart != 0);
    } catch (...) {
    }
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvDialNow(void* data) {
    if (!data) return CNCT_ERR_NULL;
    try {
        Instance* self = Self(data);
        if (self->status == CNCT_STATUS_DISCONNECTING && self->hang.Running()) {
            // Nothing is dialled while the line goes down: the connect follows once it is down.
            self->dial.DialNow();
            self->hang.RequestRedial();
            return CNCT_OK;
        }
        self->mode = Mode::Dialing;
        self->StartInput();
        self->dial.DialNow();
    } catch (...) {
    }
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvComEvent(void* data) {
    if (!data) return CNCT_ERR_NULL;
    try {
        Instance* self = Self(data);
        char answer[8] = {};
        if (ComDriverSpecial(self->com, "Query DSR_STATUS", answer, 5) == kComOk)
            NotifyClient(self->session, answer[0] == '0' ? kNcModemReadyOff : kNcModemReadyOn, 0);
        // The carrier drop that a hang-up causes is the hang-up's own business.
        if (self->hang.Running() && self->mode == Mode::HangingUp) return CNCT_OK;
        std::memset(answer, 0, sizeof answer);
        const uint16_t result = ComDriverSpecial(self->com, "Query DCD_STATUS", answer, 5);
        if (result == kComOk && answer[0] == '0' && self->carrier_watch) {
            if (self->dial.AnswerMode())
                self->ApplyStatus(CNCT_STATUS_ANSWER_WAIT);
            else if (self->dial.WaitForCall())
                self->ApplyStatus(CNCT_STATUS_CALL_WAIT);
            self->Disconnect(0, true, false);
        }
        return result;
    } catch (...) {
        return CNCT_ERR_MEMORY;
    }
}

uint16_t LKAPI cnctdrvShowWindow(void* data, int32_t show_command) {
    if (!data) return CNCT_ERR_NULL;
    Self(data)->ToWindow(kWmShow, static_cast<uint32_t>(show_command));
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvProcessCnctDlgMsg(void* data, uint32_t token) {
    lk::SharedBlock block = lk::SharedBlock::Adopt(token);
    if (!block || block.Size() < sizeof(CNCT_MODEM_MESSAGE)) return 1;
    CNCT_MODEM_MESSAGE record;
    std::memcpy(&record, block.Data(), sizeof record);
    const HWND window = data ? Self(data)->window : nullptr;
    if (window && IsWindow(window))
        SendMessageA(window, record.message, record.wparam, reinterpret_cast<LPARAM>(&record));
    else if (record.message == kWmNumber && record.wparam)
        lk::SharedBlock::Adopt(record.wparam);  // nobody shows the number: its text goes too
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvSetSettings(void* data, void* block) {
    if (!data) return CNCT_ERR_NULL;
    Instance* self = Self(data);
    try {
        if (self->Client()) return ExchangeSettings(*self, lk::kCnctOpSetSettings, false);
        if (block) {
            if (auto s =
                    ModemSettings::FromBlock({static_cast<const uint8_t*>(block), ModemSettings::kBlockSize}))
                self->settings = *s;
        }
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
        if (file <= 0) return CNCT_ERR_REFUSED;
        using namespace lk::modem;
        const ModemSettings& s = self->settings;
        const ModemSettings& o = self->saved;
        const bool all = self->force_write;
        bool ok = true;
        if (all || s.number != o.number)
            ok &= WriteText(file, kItemNumber, s.number) && WriteText(file, kHostItemNumber, s.number);
        if (all || s.area_code != o.area_code)
            ok &= WriteText(file, kItemAreaCode, s.area_code) && WriteText(file, kHostItemArea, s.area_code);
        if (all || s.country != o.country)
            ok &= WriteText(file, kItemCountry, s.country) && WriteText(file, kHostItemCountry, s.country);
        struct NumberItem {
            uint16_t item, now, before;
        };
        const NumberItem numbers[] = {
            {kItemAttempts, s.attempts, o.attempts},
            {kItemCarrierWait, s.carrier_wait, o.carrier_wait},
            {kItemRetryAfter, s.retry_after, o.retry_after},
            {kItemTonePulse, s.tone_pulse, o.tone_pulse},
            {kItemHideCommands, s.hide_commands, o.hide_commands},
            {kItemCallback, s.callback, o.callback},
        };
        for (const auto& n : numbers) {
            if (all || n.now != n.before) ok &= WriteU16(file, static_cast<uint16_t>(n.item), n.now);
        }
        if (all || s.extra_commands != o.extra_commands)
            ok &= WriteText(file, kItemExtraCommands, s.extra_commands);
        if (all || s.rings != o.rings) ok &= WriteU16(file, kItemRings, s.rings);
        // What could not be written stays unsaved.
        if (!ok) return CNCT_ERR_SAVE;
        self->saved = s;
        return CNCT_OK;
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
    Self(data)->force_write = false;
    Self(data)->settings = Self(data)->saved;
    return CNCT_OK;
}

uint16_t LKAPI cnctdrvUpdateSysFile(void* data) {
    if (!data) return CNCT_ERR_NULL;
    Self(data)->force_write = true;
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
