// The driver's session items: the common texts and words, its 32-bit items and the device
// configuration of the selected line; and the settings block the client exchanges with the
// port server.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "tapi_instance.h"

namespace lk::tapi_driver {

using lk::drivers::ReadTextItem;
using lk::drivers::ReadWordItem;
using lk::drivers::WriteTextItem;
using lk::drivers::WriteWordItem;

namespace {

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

}  // namespace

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

uint16_t WriteItems(Instance& instance) {
    try {
        Instance* self = &instance;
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

}  // namespace lk::tapi_driver
