// Checks and serves the request blocks of the connection class.
#include "lk_cnct_requests.h"

#include <cstring>

namespace lk {

namespace {

// Decodes a request block for a connection and hands it to a table of callbacks.
// ServeConnectionRequest reads the operation code from the 32-bit word at offset 4, checks that
// the block is long enough for what the operation uses, and passes the callback pointers into the
// block itself. Answers return in the same block: field bytes and settings at offset 12, a status
// word at offset 8. A missing callback, a short block or an unknown code is refused before any
// callback runs.
constexpr size_t kDataAt = 8;
constexpr size_t kFieldDataAt = 12;
constexpr size_t kNameChars = 80;
constexpr size_t kSecondNameAt = 88;
constexpr size_t kFlagsAt = 88;
constexpr size_t kDestinationAt = 92;

uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t U32(const uint8_t* p) {
    // The top byte is widened to unsigned before its shift, since a value of 0x80 or more shifted
    // by 24 would reach the sign bit of an int.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
void PutU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Position and length must both match one entry, so a request for 2 bytes of a listed 4-byte field
// is refused unless that pair has its own entry.
bool Listed(const CnctServerOps& ops, uint16_t position, uint16_t length) {
    for (size_t i = 0; i < ops.field_count; ++i)
        if (ops.fields[i].position == position && ops.fields[i].size == length) return true;
    return false;
}

// A text that ends within its field, which itself lies within the block.
const char* Text(const uint8_t* block, size_t size, size_t at, size_t chars) {
    // This test must come first: with at beyond size, the unsigned size - at below would wrap to a
    // huge value.
    if (at >= size) return nullptr;
    // A block may stop before the full field width. With at 88, chars 80 and size 100, the text
    // and its zero must fit in the remaining 12 bytes.
    if (chars > size - at) chars = size - at;
    const auto* text = reinterpret_cast<const char*>(block + at);
    return std::memchr(text, '\0', chars) ? text : nullptr;
}

}  // namespace

uint16_t ServeConnectionRequest(const CnctServerOps* ops, void* connection, void* data, size_t size) {
    // Eight bytes are the least that hold the operation code, which ends at offset 7.
    if (!ops || !connection || !data || size < kDataAt) return kCnctResultRefused;
    auto* block = static_cast<uint8_t*>(data);
    const uint32_t op = U32(block + 4);
    switch (op) {
        case kCnctOpGetField:
        case kCnctOpSetField: {
            if (size < kFieldDataAt) return kCnctResultRefused;
            const uint16_t position = U16(block + kDataAt);
            const uint16_t length = U16(block + kDataAt + 2);
            // The subtraction cannot wrap, because blocks under 12 bytes were refused above. A
            // 20-byte block allows a length of at most 8.
            if (!Listed(*ops, position, length) || length > size - kFieldDataAt) return kCnctResultRefused;
            if (op == kCnctOpGetField) {
                if (!ops->read_field) return kCnctResultRefused;
                ops->read_field(connection, position, length, block + kFieldDataAt);
            } else {
                if (!ops->write_field) return kCnctResultRefused;
                ops->write_field(connection, position, length, block + kFieldDataAt);
            }
            return 0;
        }
        case kCnctOpGetSettings:
            if (!ops->get_settings || size <= kFieldDataAt) return kCnctResultRefused;
            return ops->get_settings(connection, block + kFieldDataAt, size - kFieldDataAt);
        case kCnctOpSetSettings:
            if (!ops->set_settings || size <= kFieldDataAt) return kCnctResultRefused;
            return ops->set_settings(connection, block + kFieldDataAt, size - kFieldDataAt);
        case kCnctOpSetDeviceModule: {
            const char* module = Text(block, size, kDataAt, kNameChars);
            const char* device = Text(block, size, kSecondNameAt, kNameChars);
            if (!ops->set_device_module || !module || !device) return kCnctResultRefused;
            return ops->set_device_module(connection, module, device) ? 0 : kCnctResultSetupFailed;
        }
        case kCnctOpConnect: {
            const char* name = Text(block, size, kDataAt, kNameChars);
            // The destination has no fixed width; passing size as the limit lets Text cut it to
            // the rest of the block. A text found at offset 92 also proves that the four flag
            // bytes at 88 to 91 are present.
            const char* destination = Text(block, size, kDestinationAt, size);
            if (!ops->connect || !name || !destination) return kCnctResultRefused;
            return ops->connect(connection, name, U32(block + kFlagsAt), destination);
        }
        case kCnctOpQueryStatus: {
            // The status is collected in a local, so the block stays unchanged when the query
            // fails.
            uint16_t status = 0;
            if (!ops->query_status || size < kDataAt + 2) return kCnctResultRefused;
            if (!ops->query_status(connection, &status)) return kCnctResultSetupFailed;
            PutU16(block + kDataAt, status);
            return 0;
        }
        case kCnctOpSetStatus:
            if (!ops->set_status || size < kDataAt + 2) return kCnctResultRefused;
            return ops->set_status(connection, U16(block + kDataAt)) ? 0 : kCnctResultSetupFailed;
        case kCnctOpComEvent:
            if (!ops->com_event) return kCnctResultRefused;
            return ops->com_event(connection) ? 0 : kCnctResultLinkFailed;
        case kCnctOpDisconnect:
            if (!ops->disconnect || size < kDataAt + 4) return kCnctResultRefused;
            return ops->disconnect(connection, U32(block + kDataAt)) ? 0 : kCnctResultLinkFailed;
        case kCnctOpDialNow:
            if (!ops->dial_now) return kCnctResultRefused;
            // This callback gives no result, so the 0 below says only that it was called; the
            // start-time and continue requests work the same way.
            ops->dial_now(connection);
            return 0;
        case kCnctOpSetStartTime:
            if (!ops->set_start_time) return kCnctResultRefused;
            ops->set_start_time(connection);
            return 0;
        case kCnctOpDoContinue:
            if (!ops->do_continue) return kCnctResultRefused;
            ops->do_continue(connection);
            return 0;
        default: return kCnctResultRefused;
    }
}

}  // namespace lk
