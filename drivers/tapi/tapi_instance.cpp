// The instance's side of the connection machine: what a status change does, the dial strings of
// an attempt, the messages for the connect window, the timers, and the attachment to TAPI.
#include <algorithm>
#include <cstring>
#include <new>

#include "status_effects.h"
#include "tapi_instance.h"

namespace lk::tapi_driver {

// The machine's values are TAPI's own.
static_assert(kLineErrNoDevice == LINEERR_NODEVICE && kLineErrResourceUnavail == LINEERR_RESOURCEUNAVAIL);
static_assert(kLineErrInvalCallState == LINEERR_INVALCALLSTATE &&
              kLineErrNoMultipleInstance == LINEERR_NOMULTIPLEINSTANCE);
static_assert(kLineInService == LINEDEVSTATE_INSERVICE && kLineOutOfService == LINEDEVSTATE_OUTOFSERVICE);
static_assert(kLineMaintenance == LINEDEVSTATE_MAINTENANCE && kLineRinging == LINEDEVSTATE_RINGING);
static_assert(kCallOffering == LINECALLSTATE_OFFERING && kCallDisconnected == LINECALLSTATE_DISCONNECTED);
static_assert(kPrivilegeOwner == LINECALLPRIVILEGE_OWNER && kPrivilegeMonitor == LINECALLPRIVILEGE_MONITOR);

HINSTANCE g_module;
Instance* g_last_created = nullptr;

std::string LoadText(UINT id) {
    char text[256] = {};
    if (LoadStringA(g_module, id, text, sizeof text) <= 0) return {};
    return text;
}

namespace {

// A window message for the client's window, with the dial text after it when there is one.
void SendBlock(Instance& self, const TapiWindowMessage& record, const std::string* text = nullptr) {
    const size_t extra = text ? std::min<size_t>(text->size(), kMaxTextBlock) + 1 : 0;
    std::vector<char> bytes(sizeof record + extra, '\0');
    std::memcpy(bytes.data(), &record, sizeof record);
    if (text) CopyText(bytes.data() + sizeof record, extra, *text);
    lk::drivers::SendToClient(self.session, bytes.data(), bytes.size());
}

}  // namespace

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
    const uint16_t previous = static_cast<uint16_t>(status);
    status = value;
    const auto effects =
        lk::modem::EffectsOfStatus(static_cast<uint16_t>(value), {previous, was_connected, without_dialing});
    if (!effects.valid) return CNCT_ERR_REFUSED;
    if (value == kStatusConnected) was_connected = true;
    // The data loop is the modem driver's only.
    lk::drivers::RunStatusEffects(*this, effects, [] {});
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

}  // namespace lk::tapi_driver
