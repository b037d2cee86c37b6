// Modem answers and dialing texts from arbitrary bytes: the received stream through the result
// search and both machines' tables, and the same bytes as commands, settings and dial requests.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "command_strings.h"
#include "result_codes.h"
#include "settings_block.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    lk::modem::ResultSearch search;
    for (const auto table : {std::span<const lk::modem::ResultPattern>(lk::modem::kResultTable),
                             std::span<const lk::modem::ResultPattern>(lk::modem::kEndOfLineTable)}) {
        search.Start(table);
        for (const char c : text) {
            if (search.Feed(c)) search.Start(table);
        }
    }
    (void)lk::modem::CommandLine(text, 2400, "5");
    (void)lk::modem::CountryCode(text);
    (void)lk::modem::ModemSettings::FromBlock(std::span(data, size));

    lk::modem::DestinationList list;
    list.Assign(std::string(text));
    const auto half = text.size() / 2;
    lk::modem::DialRequest request{list.Next(),
                                   false,
                                   std::string(text.substr(0, half)),
                                   std::string(text.substr(half)),
                                   size % 2 == 0,
                                   lk::modem::DialLocation{},
                                   lk::modem::DialCard{}};
    request.location->country = "1";
    request.location->intl_access = "011";
    request.location->long_access = "1";
    for (std::size_t i = 0; i < request.card->sequence.size() && i < size; ++i)
        request.card->sequence[i] = data[i];
    request.card->card_number = std::string(text.substr(0, 20));
    (void)lk::modem::BuildDialString(request);
    return 0;
}
