#include "settings_block.h"

#include <algorithm>
#include <cstring>

namespace lk::modem {
namespace {

struct Field {
    size_t offset;
    size_t size;
};
// The block's layout: offsets and sizes as the port server has them.
constexpr Field kNumber{0, ModemSettings::kNumberSize};
constexpr Field kAttempts{266, 2};
constexpr Field kCarrierWait{268, 2};
constexpr Field kRetryAfter{270, 2};
constexpr Field kTonePulse{272, 2};
constexpr Field kExtra{274, ModemSettings::kExtraSize};
constexpr Field kHide{354, 2};
constexpr Field kCallback{356, 2};
constexpr Field kRings{358, 2};
constexpr Field kArea{360, ModemSettings::kAreaSize};
constexpr Field kCountry{394, ModemSettings::kCountrySize};
static_assert(kCountry.offset + kCountry.size == ModemSettings::kBlockSize);
static_assert(kExtra.offset + kExtra.size == kHide.offset && kRings.offset + kRings.size == kArea.offset);

constexpr uint16_t kDefaultAttempts = 20, kMaxAttempts = 1000;
constexpr uint16_t kMinCarrierWait = 15, kMaxCarrierWait = 120, kDefaultCarrierWait = 60;
constexpr uint16_t kMinRetryAfter = 5, kMaxRetryAfter = 120, kDefaultRetryAfter = 1;
constexpr uint16_t kMinRings = 1, kMaxRings = 10, kDefaultRings = 1;

void PutText(ModemSettings::Block& block, Field field, std::string_view text) {
    const auto n = std::min(text.size(), field.size - 1);
    std::memcpy(block.data() + field.offset, text.data(), n);
}

void PutU16(ModemSettings::Block& block, Field field, uint16_t value) {
    block[field.offset] = static_cast<uint8_t>(value & 0xFF);
    block[field.offset + 1] = static_cast<uint8_t>(value >> 8);
}

std::string GetText(std::span<const uint8_t> block, Field field) {
    const auto bytes = block.subspan(field.offset, field.size - 1);  // the last byte is the field's NUL
    const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    return std::string(bytes.begin(), end);
}

uint16_t GetU16(std::span<const uint8_t> block, Field field) {
    return static_cast<uint16_t>(block[field.offset] | (block[field.offset + 1] << 8));
}

void Add(std::vector<StatusEffects::Effect>& effects, StatusEffects::Action action, uint32_t code = 0,
         std::string_view text = {}) {
    effects.push_back({action, code, text});
}

}  // namespace

ModemSettings::Block ModemSettings::ToBlock() const {
    Block block{};
    PutText(block, kNumber, number);
    PutU16(block, kAttempts, attempts);
    PutU16(block, kCarrierWait, carrier_wait);
    PutU16(block, kRetryAfter, retry_after);
    PutU16(block, kTonePulse, tone_pulse);
    PutText(block, kExtra, extra_commands);
    PutU16(block, kHide, hide_commands);
    PutU16(block, kCallback, callback);
    PutU16(block, kRings, rings);
    PutText(block, kArea, area_code);
    PutText(block, kCountry, country);
    return block;
}

std::optional<ModemSettings> ModemSettings::FromBlock(std::span<const uint8_t> block) {
    if (block.size() < kBlockSize) return std::nullopt;
    ModemSettings s;
    s.number = GetText(block, kNumber);
    s.attempts = GetU16(block, kAttempts);
    s.carrier_wait = GetU16(block, kCarrierWait);
    s.retry_after = GetU16(block, kRetryAfter);
    s.tone_pulse = GetU16(block, kTonePulse);
    s.extra_commands = GetText(block, kExtra);
    s.hide_commands = GetU16(block, kHide);
    s.callback = GetU16(block, kCallback);
    s.rings = GetU16(block, kRings);
    s.area_code = GetText(block, kArea);
    s.country = GetText(block, kCountry);
    return s;
}

void ModemSettings::CorrectRanges() {
    if (attempts == 0 || attempts > kMaxAttempts) attempts = kDefaultAttempts;
    if (carrier_wait < kMinCarrierWait || carrier_wait > kMaxCarrierWait) carrier_wait = kDefaultCarrierWait;
    if (retry_after < kMinRetryAfter || retry_after > kMaxRetryAfter) retry_after = kDefaultRetryAfter;
    if (rings < kMinRings || rings > kMaxRings) rings = kDefaultRings;
}

uint16_t AtLeastOne(uint32_t value) {
    return std::max<uint16_t>(static_cast<uint16_t>(value & 0xFFFF), 1);
}

StatusEffects EffectsOfStatus(uint16_t status, const StatusContext& context) {
    using A = StatusEffects::Action;
    StatusEffects result;
    auto& e = result.effects;
    switch (status) {
        case 0:
            Add(e, A::EndTime);
            if (context.was_connected) {
                Add(e, A::Notify, 30011);
                Add(e, A::PostDisconnected);
            }
            for (const uint32_t code : {30034u, 30035u, 30038u, 30039u, 30033u}) Add(e, A::Notify, code);
            Add(e, A::PortCommand, 0, "Set Connect=0");
            break;
        case 1:
            Add(e, A::Notify, 30028);
            Add(e, A::Notify, 30031);
            Add(e, A::NotifyIfDsr, 30032);
            break;
        case 2:
            Add(e, A::StartTime);
            Add(e, A::Notify, context.without_dialing ? 30009u : 30010u);
            if (context.previous == 5 || context.previous == 6) Add(e, A::Notify, 30022);
            Add(e, A::LoopConnected);
            if (!context.without_dialing) {
                Add(e, A::Notify, 30027);
                Add(e, A::Notify, 30028);
            }
            Add(e, A::Notify, 30031);
            Add(e, A::NotifyIfDsr, 30032);
            Add(e, A::PortCommand, 0, "Set Connect=1");
            break;
        case 3:
        case 7:
            Add(e, A::Notify, 30034);
            Add(e, A::Notify, 30035);
            break;
        case 5:
        case 6:
            Add(e, A::Notify, 30026);
            Add(e, A::Notify, 30035);
            break;
        default: result.valid = false; break;
    }
    return result;
}

}  // namespace lk::modem
