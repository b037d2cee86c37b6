// Comm-port requests that reach the port server: the layout of a block of the comm-port class,
// its operations, the checks every block passes before it is served, and the table of functions
// through which the comm-port layer serves them. Windows-free.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lk {

// Layout of a comm-port request block (little-endian).
constexpr size_t kComRequestSize = 420;
constexpr size_t kComRequestClassAt = 0;
constexpr size_t kComRequestOpAt = 4;
constexpr size_t kComRequestTargetAt = 8;     // token of the server copy; op 0: the client's in, ours out
constexpr size_t kComRequestPositionAt = 12;  // member position (ops 1, 2); private-data offset (3, 4)
constexpr size_t kComRequestLengthAt = 16;
constexpr size_t kComRequestPayloadAt = 20;
constexpr size_t kComRequestPayloadSize = 400;
constexpr uint32_t kComRequestClass = 2;

enum ComRequestOp : uint32_t {
    kComOpLink = 0,
    kComOpReadMember = 1,
    kComOpWriteMember = 2,
    kComOpSetPrivate = 3,
    kComOpGetPrivate = 4,
    kComOpDestroy = 5,
    kComOpSetDeviceFile = 6,
    kComOpUnbind = 7,
    kComOpSetPortName = 8,
    kComOpActivate = 9,
    kComOpConfigure = 10,
    kComOpDeactivate = 11,
    kComOpSpecial = 12,
    kComOpPlayback = 13,
};

// Members of the handle that may travel with ops 1 and 2 (positions are the handle's own).
constexpr uint32_t kComMemberActive = 0x100;
constexpr uint32_t kComMemberErrorReported = 0x104;
constexpr uint32_t kComMemberSize = 4;

constexpr uint16_t kComRequestRefused = 19;  // unknown op, bad block, or not this session's handle
constexpr uint16_t kComMemberDone = 19;      // what ops 1 and 2 answer when they worked
constexpr uint32_t kComSpecialAnswerSize = 200;

// Filled in by the comm-port layer; every function gets the server session's own Com handle.
// Texts are NUL-terminated within the payload.
struct ComServerOps {
    // Op 0: takes the client token as peer; returns the server copy's token.
    uint32_t (*link)(void* com, uint32_t client_token);
    bool (*read_member)(void* com, uint32_t position, int32_t* value);
    bool (*write_member)(void* com, uint32_t position, int32_t value);
    uint16_t (*set_private)(void* com, uint32_t offset, uint32_t length, const void* data);
    uint16_t (*get_private)(void* com, uint32_t* offset, uint32_t* length, void* data);
    void (*destroy)(void* com);
    // Op 6: gets only the file name of the requested path (or "" to unbind).
    uint16_t (*set_device_file)(void* com, const char* file);
    void (*unbind)(void* com);
    uint16_t (*set_port_name)(void* com, const char* name);
    uint16_t (*activate)(void* com);
    uint16_t (*configure)(void* com);
    uint16_t (*deactivate)(void* com);
    uint16_t (*special)(void* com, const char* command, char* answer, uint16_t size);
    uint16_t (*playback)(void* com, const char* file);
};

// Whether a file name (the part after the last folder separator) may name a device or driver
// library: LKCW*.DLL or LKXW*.DLL, in any case.
bool IsLibraryFileName(const char* name);
// The file-name part of a path.
const char* FileNamePart(const char* path);

// Serves one comm-port request block of size bytes for com, whose token is own_token. A null table
// or handle, a block shorter than kComRequestSize or of another class, a target that is not
// own_token (except in op 0), a member that is not listed at its size, a length beyond the
// payload, or an unterminated text gives 19 without calling anything.
uint16_t ServeComRequest(const ComServerOps* ops, void* com, uint32_t own_token, void* block, size_t size);

}  // namespace lk
