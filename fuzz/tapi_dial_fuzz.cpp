// The TAPI driver's dial strings from arbitrary settings: whatever the number, location and card,
// a composed string fits its limit, and the pieces dialed give back the dialable string.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dial_rules.h"
#include "dial_string.h"

namespace {

// Takes the next field up to a 0 byte.
std::string Field(std::string_view& rest) {
    const size_t end = std::min(rest.find('\0'), rest.size());
    std::string field(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
    return field;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const uint32_t flags = static_cast<uint32_t>(data[0] & 0x07) << 8;
    const uint32_t capabilities = static_cast<uint32_t>(data[1]) << 1;
    const bool use_card = (data[2] & 1) != 0;
    std::string_view rest(reinterpret_cast<const char*>(data + 3), size - 3);

    lk::tapi::Destination destination;
    destination.number = Field(rest);
    destination.area = Field(rest);
    destination.country = Field(rest);
    lk::tapi::DialingLocation location;
    location.country = Field(rest);
    location.area = Field(rest);
    location.prefix = Field(rest);
    location.use_prefix = !location.prefix.empty();
    location.suffix = Field(rest);
    location.use_suffix = !location.suffix.empty();
    location.intl_access = Field(rest);
    location.long_access = Field(rest);
    location.use_pulse = (data[2] & 2) != 0;
    if (use_card) {
        CardDialingRecord card{};
        lkmutili::CopyField(card.AccessNumber, sizeof card.AccessNumber, Field(rest));
        lkmutili::CopyField(card.CardNumber, sizeof card.CardNumber, Field(rest));
        lkmutili::CopyField(card.IntlAccessNumber, sizeof card.IntlAccessNumber, Field(rest));
        lkmutili::CopyField(card.LongAccessNumber, sizeof card.LongAccessNumber, Field(rest));
        for (auto& step : card.Steps) {
            if (rest.empty()) break;
            step = static_cast<uint8_t>(rest.front());
            rest.remove_prefix(1);
        }
        location.card = card;
    }

    const auto result = lk::tapi::ComposeDialStrings(flags, destination, location, nullptr);
    if (result.status != lk::tapi::ComposeStatus::Ok) return 0;
    if (result.strings.dialable.size() > lk::tapi::kDialStringLimit ||
        result.strings.displayable.size() > lk::tapi::kDialStringLimit)
        std::abort();

    const std::string split_set = lk::tapi::SplitSetFor(capabilities);
    lk::tapi::PieceDialer dialer;
    dialer.Begin(result.strings.dialable, split_set);
    std::string rebuilt;
    lk::tapi::PieceDialer::Piece piece;
    while (dialer.Next(true, piece) == lk::tapi::PieceDialer::Status::Piece) {
        if (piece.split == 0) {
            rebuilt += piece.text;
        } else {
            if (piece.text.empty() || piece.text.back() != ';' ||
                split_set.find(piece.split) == std::string::npos)
                std::abort();
            rebuilt += piece.text.substr(0, piece.text.size() - 1);
            rebuilt += piece.split;
        }
    }
    if (rebuilt != result.strings.dialable) std::abort();
    return 0;
}
