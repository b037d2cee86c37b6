#include "session_items.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "driver_entry.h"

namespace lk::drivers {

bool ReadTextItem(SF_HANDLE file, uint16_t item, size_t max_chars, std::string& out) {
    std::vector<char> buffer(max_chars + 1, '\0');
    unsigned long length = static_cast<unsigned long>(max_chars);
    if (sfGetSessionItem(file, item, &length, buffer.data()) != 0) return false;
    out = FromField(buffer.data(), std::min<size_t>(length, max_chars));
    return true;
}

bool ReadWordItem(SF_HANDLE file, uint16_t item, uint16_t& out) {
    uint8_t bytes[2] = {};
    unsigned long length = sizeof bytes;
    if (sfGetSessionItem(file, item, &length, bytes) != 0 || length < 2) return false;
    out = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
    return true;
}

bool WriteTextItem(SF_HANDLE file, uint16_t item, std::string_view text) {
    std::string stored(text);
    return sfPutSessionItem(file, item, static_cast<unsigned long>(stored.size() + 1), stored.c_str()) == 0;
}

bool WriteWordItem(SF_HANDLE file, uint16_t item, uint16_t value) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
    return sfPutSessionItem(file, item, sizeof bytes, bytes) == 0;
}

uint16_t ExchangeSettings(SESSION_RECORD* session, uint32_t operation, std::span<const uint8_t> outgoing,
                          std::span<uint8_t> incoming) {
    SERVER_LINK* link = session ? session->server_link : nullptr;
    auto* block = link ? static_cast<uint8_t*>(serverGetRequestBlock(link)) : nullptr;
    if (!block) return CNCT_ERR_ARGUMENT;
    std::memset(block, 0, SERVER_BLOCK_SIZE);
    const uint32_t head[] = {SERVER_CLASS_CONNECTION, operation};
    std::memcpy(block, head, sizeof head);
    if (!outgoing.empty())
        std::memcpy(block + kSettingsRequestData, outgoing.data(),
                    std::min(outgoing.size(), kSettingsRequestRoom));
    const uint16_t result = serverRPC(link, block, SERVER_BLOCK_SIZE, 0);
    if (result == 0 && !incoming.empty())
        std::memcpy(incoming.data(), block + kSettingsRequestData,
                    std::min(incoming.size(), kSettingsRequestRoom));
    serverReleaseRequestBlock(link, block);
    return result;
}

}  // namespace lk::drivers
