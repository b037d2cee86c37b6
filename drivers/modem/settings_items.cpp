// The instance's session items: read when the instance is made and written on save, with the
// host's own copies of the destination; the client side of a split session hands its settings
// block to and from the port server's copy.
#include "modem_instance.h"

namespace lk::modem_driver {

using lk::drivers::ReadTextItem;
using lk::drivers::ReadWordItem;
using lk::drivers::WriteTextItem;
using lk::drivers::WriteWordItem;

void ReadItems(Instance& self) {
    const SF_HANDLE file = self.File();
    if (file <= 0) return;
    using namespace lk::modem;
    ModemSettings& s = self.settings;
    if (ReadTextItem(file, kItemNumber, ModemSettings::kNumberSize - 1, s.number)) {
        const auto first = s.number.find_first_not_of('|');
        s.number.erase(0, first == std::string::npos ? s.number.size() : first);
    }
    ReadTextItem(file, kItemAreaCode, ModemSettings::kAreaSize - 1, s.area_code);
    ReadTextItem(file, kItemCountry, ModemSettings::kCountrySize - 1, s.country);
    ReadWordItem(file, kItemAttempts, s.attempts);
    ReadWordItem(file, kItemCarrierWait, s.carrier_wait);
    ReadWordItem(file, kItemRetryAfter, s.retry_after);
    ReadWordItem(file, kItemTonePulse, s.tone_pulse);
    ReadWordItem(file, kItemHideCommands, s.hide_commands);
    ReadWordItem(file, kItemCallback, s.callback);
    ReadTextItem(file, kItemExtraCommands, ModemSettings::kExtraSize - 1, s.extra_commands);
    ReadWordItem(file, kItemRings, s.rings);
    self.items.Loaded();
    // Corrected values count as changes to save.
    s.CorrectRanges();
}

uint16_t WriteItems(Instance& self) {
    const SF_HANDLE file = self.File();
    if (file <= 0) return CNCT_ERR_REFUSED;
    using namespace lk::modem;
    const auto& items = self.items;
    const ModemSettings& s = items.now;
    const ModemSettings& o = items.saved;
    bool ok = true;
    // The destination goes with the host's own copy of it.
    struct TextItem {
        uint16_t item, host_item;
        const std::string &now, &before;
    };
    const TextItem texts[] = {
        {kItemNumber, kHostItemNumber, s.number, o.number},
        {kItemAreaCode, kHostItemArea, s.area_code, o.area_code},
        {kItemCountry, kHostItemCountry, s.country, o.country},
    };
    for (const auto& t : texts) {
        if (items.ShouldWrite(t.now, t.before))
            ok &= WriteTextItem(file, t.item, t.now) && WriteTextItem(file, t.host_item, t.now);
    }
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
        if (items.ShouldWrite(n.now, n.before)) ok &= WriteWordItem(file, n.item, n.now);
    }
    if (items.ShouldWrite(s.extra_commands, o.extra_commands))
        ok &= WriteTextItem(file, kItemExtraCommands, s.extra_commands);
    if (items.ShouldWrite(s.rings, o.rings)) ok &= WriteWordItem(file, kItemRings, s.rings);
    // What could not be written stays unsaved.
    if (!ok) return CNCT_ERR_SAVE;
    self.items.MarkSaved();
    return CNCT_OK;
}

uint16_t ExchangeSettings(Instance& self, uint32_t operation, bool pull) {
    if (!pull) {
        const auto bytes = self.settings.ToBlock();
        return lk::drivers::ExchangeSettings(self.session, operation, bytes, {});
    }
    ModemSettings::Block bytes{};
    const uint16_t result = lk::drivers::ExchangeSettings(self.session, operation, {}, bytes);
    if (result == 0) {
        if (auto s = ModemSettings::FromBlock(bytes)) self.settings = *s;
    }
    return result;
}

}  // namespace lk::modem_driver
