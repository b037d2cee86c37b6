// The modem driver's instance: the dial and hang-up machines' view of the session's port, data
// loop, modem database and client, and what each connection status does.
#include <algorithm>
#include <cstring>

#include "connect_window_base.h"
#include "lk_cnct_requests.h"
#include "lk_shared_block.h"
#include "lkmutili_telephony.h"
#include "modem_instance.h"
#include "status_effects.h"

namespace lk::modem_driver {

void Instance::ToWindow(UINT message, uint32_t wparam) {
    if (lk::drivers::WindowOfThisProcess(window)) {
        PostMessageA(window, message, wparam, 0);
        return;
    }
    const CNCT_MODEM_MESSAGE record{message, wparam, 0, cancelled ? 1u : 0u, 0, dial.Attempts()};
    lk::drivers::SendToClient(session, &record, sizeof record);
}

void Instance::ShowNumber(const std::string& display) {
    // The text travels in a block of its own, which the window takes and frees.
    const bool here = lk::drivers::WindowOfThisProcess(window);
    const HWND receiver = here ? window : (session ? session->session_window : nullptr);
    lk::SharedBlock text = lk::SharedBlock::Create(static_cast<uint32_t>(display.size() + 1));
    const uint32_t token = text && receiver ? text.GiveTo(receiver) : 0;
    if (token) std::memcpy(text.Data(), display.c_str(), display.size() + 1);
    if (here) {
        if (!PostMessageA(window, kWmNumber, token, 0) && token) lk::SharedBlock::Discard(window, token);
        return;
    }
    if (!session) return;
    const CNCT_MODEM_MESSAGE record{kWmNumber, token, 0, cancelled ? 1u : 0u, 0, dial.Attempts()};
    if (!lk::drivers::SendToClient(session, &record, sizeof record) && token)
        lk::SharedBlock::Discard(receiver, token);
}

std::optional<lk::modem::ModemRecord> Instance::FindModem() {
    const uint64_t wanted_port = LeadingNumber(device_name);
    duRegisterTelephonyTables();
    std::optional<lk::modem::ModemRecord> found;
    ForEachModem([&](long n, CModemData& modem, const std::string& port) {
        const unsigned short type = modem.GetDevType();
        // The modem is the one the list names by this device name.
        const bool by_port = type == kModemDeviceTapi && port != "TAPI" && modem.TapiPort != 0 &&
                             static_cast<uint64_t>(modem.TapiPort) == wanted_port;
        const bool by_tag = type == kModemDeviceSerial && DeviceNameOf(modem) == device_name;
        if (!by_port && !by_tag) return true;
        lk::modem::ModemRecord record;
        const std::string cat = std::to_string(n);
        for (size_t i = 0; i < record.init_strings.size(); ++i) {
            DString text;
            if (!duGetStringCat(text, kStorageRegistry, kModemTable, kInitStringItems[i], cat.c_str(), ""))
                return true;
            record.init_strings[i] = FromField(static_cast<const char*>(text), kInitStringChars);
        }
        record.hardware_flow = modem.Data.UseHardwareFlowControl != 0;
        record.speaker_off = modem.SpeakerMode == 0;
        record.volume = static_cast<uint32_t>(std::max<long>(modem.SpeakerVolume, 0));
        speaker_off = record.speaker_off ? 1 : 0;
        speaker_volume = static_cast<uint16_t>(record.volume);
        found = record;
        return false;
    });
    return found;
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
    const uint16_t previous = status;
    status = value;
    const auto effects = lk::modem::EffectsOfStatus(value, {previous, was_connected, dial.WithoutDialing()});
    if (!effects.valid) return CNCT_ERR_REFUSED;
    if (value == CNCT_STATUS_CONNECTED) {
        was_connected = true;
        carrier_watch = true;
    }
    if (value == CNCT_STATUS_ANSWER_WAIT || value == CNCT_STATUS_CALL_WAIT) carrier_watch = true;
    lk::drivers::RunStatusEffects(*this, effects, [this] {
        CLoopControl(loop, 0, CLOOP_CONTROL_SILENT);
        CLoopOverrideControl(loop, 0);
        CLoopRcvControl(loop, 1, CLOOP_RCV_COUNTED);
        CLoopResumeTranslation(loop);
    });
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

}  // namespace lk::modem_driver
