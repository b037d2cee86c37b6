// The whole Com handle record and what the comm-port layer's files share.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "lk_com.h"
#include "lk_com_requests.h"

namespace lk {

constexpr uint16_t kInlineCapacity = 5;
constexpr uint16_t kActiveCapacity = 128;

struct ComHandle : COM_RECORD {
    // Raw playback.
    char* playback_file = nullptr;  // the mark: non-null while a playback runs
    HANDLE playback_thread = nullptr;
    DWORD playback_thread_id = 0;
    HANDLE playback_stop = nullptr;
    CircBuffSync* playback_buffer = nullptr;  // owned; freed at stop, next playback or destroy
    CircBuffer* playback_saved = nullptr;     // the device's buffer while the playback's is in place

    // The device and port as last saved.
    char saved_path[kComDevicePathSize] = {};
    char saved_port[kComPortNameSize] = {};

    char path[kComDevicePathSize] = {};
    char port[kComPortNameSize] = {};
    SESSION_RECORD* session = nullptr;
    int32_t active = 0;
    int32_t error_reported = 0;
    HMODULE library = nullptr;
    char device_name[kComDeviceNameSize] = {};
    uint32_t override_word = 0;
    uint32_t value = 0;

    // Send queue: the inline buffer until the first activation, then two buffers of twice the
    // capacity that live until the handle is destroyed.
    char* send_a = nullptr;
    char* send_b = nullptr;
    char* send_current = nullptr;
    char* send_write = nullptr;
    char send_inline[2 * kInlineCapacity] = {};
    uint16_t capacity = kInlineCapacity;
    uint16_t count = 0;
    bool busy_reported = false;
    COM_SEND_STATUS_FN send_status = nullptr;

    COM_IDLE_FN idle = nullptr;
    DEVICE_ENTRIES entries{};
    DEVICE_DATA data = nullptr;

    // Server link. Handles travel between processes as 32-bit tokens, never as addresses.
    SERVER_LINK* link = nullptr;
    uint32_t peer = 0;
    bool server_copy = false;
    uint32_t token = 0;
};

inline ComHandle* Com(COM_HANDLE handle) {
    return static_cast<ComHandle*>(handle);
}

inline bool IsLinkedClient(const ComHandle* com) {
    return !com->server_copy && com->link != nullptr;
}

// Built-in entry table (every slot filled).
void InstallBuiltIns(DEVICE_ENTRIES* entries);
void InstallActivationBuiltIns(DEVICE_ENTRIES* entries);
void UnbindDevice(ComHandle* com);
void StopPlayback(ComHandle* com);
void FreePlayback(ComHandle* com);

// Strings of the comm-port layer's reports.
enum ComStringId : uint32_t {
    kStrComNoMemoryTo = 257,
    kStrComNoMemoryFor = 258,
    kStrComCreateSession = 264,
    kStrComDriverTitle = 2368,
    kStrComDriverNamed = 2434,
    kStrComDriverFileError = 2435,
    kStrComDriverVersion = 2436,
    kStrComDriverInitFailed = 2437,
    kStrComNoDriver = 2438,
    kStrComPlain = 3121,
    kStrComDriverWindows = 5204,
};

constexpr uint32_t kComReportStyle = 16400;
constexpr uint32_t kComMemoryStyle = 16;

// Requests to the server copy (client side). All give kComNoServer without a request block.
class ComRequest {
public:
    ComRequest(ComHandle* com, uint32_t op);
    ~ComRequest();
    ComRequest(const ComRequest&) = delete;
    ComRequest& operator=(const ComRequest&) = delete;

    explicit operator bool() const { return m_block != nullptr; }
    uint8_t* Block() const { return m_block; }
    uint8_t* Payload() const { return m_block + kComRequestPayloadAt; }
    void SetU32(size_t at, uint32_t value);
    uint32_t U32(size_t at) const;
    bool SetText(const char* text);  // false when it does not fit the payload
    uint16_t Call();

private:
    ComHandle* m_com;
    uint8_t* m_block = nullptr;
};

uint16_t PushPrivateData(ComHandle* com);
uint16_t PullPrivateData(ComHandle* com);
int32_t ReadServerFlag(ComHandle* com, uint32_t position, int32_t fallback);
void WriteServerFlag(ComHandle* com, uint32_t position, int32_t value);
bool IsErrorReported(ComHandle* com);

// The folder of LKUTIL with a trailing backslash.
std::string LibraryFolder();

// Calls into the data loop and the connection manager of this library, found by name so the layer
// works before those parts are present.
void LoopReceiveControl(SESSION_RECORD* session, int16_t on, int16_t flags);
uint16_t ConnectionComEvent(SESSION_RECORD* session);

}  // namespace lk
