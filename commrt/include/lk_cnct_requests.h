// Connection requests that reach the port server: the operations of the connection class, the
// checks every request block passes before it is served, and the table of functions through
// which the connection manager serves them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lk {

// Operations of the connection request class (the operation word at offset 4 of the block).
enum CnctRequestOp : uint32_t {
    kCnctOpGetField = 0,
    kCnctOpSetField = 1,
    kCnctOpGetSettings = 2,
    kCnctOpSetSettings = 3,
    kCnctOpSetDeviceModule = 4,
    kCnctOpConnect = 5,
    kCnctOpQueryStatus = 6,
    kCnctOpSetStatus = 7,
    kCnctOpComEvent = 8,
    kCnctOpDisconnect = 9,
    kCnctOpDialNow = 10,
    kCnctOpSetStartTime = 11,
    kCnctOpDoContinue = 12,
};

constexpr uint16_t kCnctResultRefused = 10;      // unknown operation, bad block, nothing bound
constexpr uint16_t kCnctResultSetupFailed = 14;  // device module or status not taken
constexpr uint16_t kCnctResultLinkFailed = 15;   // event or disconnect not taken

// A member of the connection handle record that may travel with operations 0 and 1.
struct CnctField {
    uint16_t position;
    uint16_t size;
};

// Filled in by the connection manager; every function gets the server-side connection handle of
// the session that sent the request. Texts are NUL-terminated within their fields; buffers come
// with their capacity.
struct CnctServerOps {
    const CnctField* fields;
    size_t field_count;
    void (*read_field)(void* connection, uint16_t position, uint16_t length, void* out);
    void (*write_field)(void* connection, uint16_t position, uint16_t length, const void* data);
    uint16_t (*get_settings)(void* connection, void* out, size_t capacity);
    uint16_t (*set_settings)(void* connection, const void* settings, size_t length);
    bool (*set_device_module)(void* connection, const char* module, const char* device);
    uint16_t (*connect)(void* connection, const char* system_name, uint32_t flags, const char* destination);
    bool (*query_status)(void* connection, uint16_t* status);
    bool (*set_status)(void* connection, uint16_t status);
    bool (*com_event)(void* connection);
    bool (*disconnect)(void* connection, uint32_t flags);
    void (*dial_now)(void* connection);
    void (*set_start_time)(void* connection);
    void (*do_continue)(void* connection);
};

// Serves one connection request block of size bytes (class at 0, operation at 4, data from 8)
// for connection. A null table or connection, an operation above 12, a field that is not listed
// at its size, data or a reply that does not fit in the block, or an unterminated text gives 10
// without calling anything.
uint16_t ServeConnectionRequest(const CnctServerOps* ops, void* connection, void* block, size_t size);

}  // namespace lk
