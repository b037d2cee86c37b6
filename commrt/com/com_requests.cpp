// Checks and serves the request blocks of the comm-port class.
#include "lk_com_requests.h"

#include <cstring>

namespace lk {

namespace {

uint32_t U32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
void PutU32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

bool IsMember(uint32_t position, uint32_t length) {
    return (position == kComMemberActive || position == kComMemberErrorReported) && length == kComMemberSize;
}

// The payload as a text that ends within it.
const char* PayloadText(uint8_t* block) {
    auto* text = reinterpret_cast<const char*>(block + kComRequestPayloadAt);
    return std::memchr(text, '\0', kComRequestPayloadSize) ? text : nullptr;
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

const char* FileNamePart(const char* path) {
    if (!path) return nullptr;
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
    return name;
}

bool IsLibraryFileName(const char* name) {
    if (!name) return false;
    const size_t length = std::strlen(name);
    if (length < 8) return false;  // "LKCW" + ".DLL"
    const char prefix[4] = {Upper(name[0]), Upper(name[1]), Upper(name[2]), Upper(name[3])};
    const bool known = std::memcmp(prefix, "LKCW", 4) == 0 || std::memcmp(prefix, "LKXW", 4) == 0;
    const char* ext = name + length - 4;
    const bool dll = ext[0] == '.' && Upper(ext[1]) == 'D' && Upper(ext[2]) == 'L' && Upper(ext[3]) == 'L';
    if (!known || !dll) return false;
    for (const char* p = name; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') return false;
    return true;
}

uint16_t ServeComRequest(const ComServerOps* ops, void* com, uint32_t own_token, void* data, size_t size) {
    if (!ops || !com || !data || size < kComRequestSize) return kComRequestRefused;
    auto* block = static_cast<uint8_t*>(data);
    if (U32(block + kComRequestClassAt) != kComRequestClass) return kComRequestRefused;
    const uint32_t op = U32(block + kComRequestOpAt);
    if (op == kComOpLink) {
        if (!ops->link) return kComRequestRefused;
        PutU32(block + kComRequestTargetAt, ops->link(com, U32(block + kComRequestTargetAt)));
        return 0;
    }
    if (own_token == 0 || U32(block + kComRequestTargetAt) != own_token) return kComRequestRefused;
    const uint32_t position = U32(block + kComRequestPositionAt);
    const uint32_t length = U32(block + kComRequestLengthAt);
    uint8_t* payload = block + kComRequestPayloadAt;
    switch (op) {
        case kComOpReadMember: {
            int32_t value = 0;
            if (!ops->read_member || !IsMember(position, length) || !ops->read_member(com, position, &value))
                return kComRequestRefused;
            PutU32(payload, static_cast<uint32_t>(value));
            return kComMemberDone;
        }
        case kComOpWriteMember:
            if (!ops->write_member || !IsMember(position, length) ||
                !ops->write_member(com, position, static_cast<int32_t>(U32(payload))))
                return kComRequestRefused;
            return kComMemberDone;
        case kComOpSetPrivate:
            if (!ops->set_private || length > kComRequestPayloadSize) return kComRequestRefused;
            return ops->set_private(com, position, length, payload);
        case kComOpGetPrivate: {
            if (!ops->get_private) return kComRequestRefused;
            uint32_t offset = position;
            uint32_t room = kComRequestPayloadSize;
            const uint16_t r = ops->get_private(com, &offset, &room, payload);
            if (room > kComRequestPayloadSize) return kComRequestRefused;
            PutU32(block + kComRequestPositionAt, offset);
            PutU32(block + kComRequestLengthAt, room);
            return r;
        }
        case kComOpDestroy:
            if (!ops->destroy) return kComRequestRefused;
            ops->destroy(com);
            return 0;
        case kComOpSetDeviceFile: {
            const char* path = PayloadText(block);
            if (!ops->set_device_file || !path) return kComRequestRefused;
            // Another process must not make the server load a library of its choosing: only the
            // file name counts, and the server loads it from the libraries' own folder.
            const char* file = FileNamePart(path);
            if (*path && !IsLibraryFileName(file)) return kComRequestRefused;
            return ops->set_device_file(com, file);
        }
        case kComOpUnbind:
            if (!ops->unbind) return kComRequestRefused;
            ops->unbind(com);
            return 0;
        case kComOpSetPortName: {
            const char* name = PayloadText(block);
            if (!ops->set_port_name || !name) return kComRequestRefused;
            return ops->set_port_name(com, name);
        }
        case kComOpActivate: {
            if (!ops->activate) return kComRequestRefused;
            const uint16_t first = ops->activate(com);
            return first == 0 ? first : ops->activate(com);
        }
        case kComOpConfigure: return ops->configure ? ops->configure(com) : kComRequestRefused;
        case kComOpDeactivate: return ops->deactivate ? ops->deactivate(com) : kComRequestRefused;
        case kComOpSpecial: {
            const char* command = PayloadText(block);
            if (!ops->special || !command) return kComRequestRefused;
            char answer[kComSpecialAnswerSize + 1] = {};
            const uint16_t r = ops->special(com, command, answer, kComSpecialAnswerSize);
            const size_t length_out = strnlen(answer, kComSpecialAnswerSize);
            if (length_out >= kComSpecialAnswerSize) return kComRequestRefused;
            std::memcpy(payload, answer, length_out + 1);
            return r;
        }
        case kComOpPlayback: {
            const char* file = PayloadText(block);
            if (!ops->playback || !file) return kComRequestRefused;
            return ops->playback(com, file);
        }
        default: return kComRequestRefused;
    }
}

}  // namespace lk
