// The Com handle's session items, and its mirror in the port server: the client's requests and
// the server's dispatcher.
#include <windows.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "com_internal.h"
#include "lksf.h"

namespace lk {

namespace {

void PutU32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
uint32_t GetU32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Client side

ComRequest::ComRequest(ComHandle* com, uint32_t op) : m_com(com) {
    if (!com->link) return;
    m_block = static_cast<uint8_t*>(serverGetRequestBlock(com->link));
    if (!m_block) return;
    std::memset(m_block, 0, kComRequestSize);
    SetU32(kComRequestClassAt, kComRequestClass);
    SetU32(kComRequestOpAt, op);
    SetU32(kComRequestTargetAt, com->peer);
}

ComRequest::~ComRequest() {
    if (m_block) serverReleaseRequestBlock(m_com->link, m_block);
}

void ComRequest::SetU32(size_t at, uint32_t value) {
    PutU32(m_block + at, value);
}

uint32_t ComRequest::U32(size_t at) const {
    return GetU32(m_block + at);
}

bool ComRequest::SetText(const char* text) {
    const size_t length = std::strlen(text);
    if (length >= kComRequestPayloadSize) return false;
    std::memcpy(Payload(), text, length + 1);
    return true;
}

uint16_t ComRequest::Call() {
    return serverRPC(m_com->link, m_block, kComRequestSize, 0);
}

int32_t ReadServerFlag(ComHandle* com, uint32_t position, int32_t fallback) {
    ComRequest request(com, kComOpReadMember);
    if (!request) return fallback;
    request.SetU32(kComRequestPositionAt, position);
    request.SetU32(kComRequestLengthAt, kComMemberSize);
    if (request.Call() != kComMemberDone) return fallback;
    return static_cast<int32_t>(request.U32(kComRequestPayloadAt));
}

void WriteServerFlag(ComHandle* com, uint32_t position, int32_t value) {
    ComRequest request(com, kComOpWriteMember);
    if (!request) return;
    request.SetU32(kComRequestPositionAt, position);
    request.SetU32(kComRequestLengthAt, kComMemberSize);
    request.SetU32(kComRequestPayloadAt, static_cast<uint32_t>(value));
    request.Call();
}

bool IsErrorReported(ComHandle* com) {
    if (IsLinkedClient(com))
        com->error_reported = ReadServerFlag(com, kComMemberErrorReported, com->error_reported);
    return com->error_reported != 0;
}

uint16_t PushPrivateData(ComHandle* com) {
    uint32_t offset = 0;
    for (;;) {
        ComRequest request(com, kComOpSetPrivate);
        if (!request) return kComNoServer;
        const uint32_t start = offset;
        uint32_t length = kComPrivateChunk;
        const short answer = com->entries.get_private(com->data, &offset, &length, request.Payload());
        if (answer != 0 && answer != kComBusy) return static_cast<uint16_t>(answer);
        if (length > kComPrivateChunk) return kComDeviceFailed;
        request.SetU32(kComRequestPositionAt, start);
        request.SetU32(kComRequestLengthAt, length);
        const uint16_t r = request.Call();
        if (r != 0) return r;
        if (answer != kComBusy) return 0;
        if (offset <= start) return kComDeviceFailed;  // a device that never moves on
    }
}

uint16_t PullPrivateData(ComHandle* com) {
    uint32_t offset = 0;
    for (;;) {
        ComRequest request(com, kComOpGetPrivate);
        if (!request) return kComNoServer;
        request.SetU32(kComRequestPositionAt, offset);
        request.SetU32(kComRequestLengthAt, kComPrivateChunk);
        const uint16_t answer = request.Call();
        if (answer != 0 && answer != kComBusy) return answer;
        const uint32_t next = request.U32(kComRequestPositionAt);
        const uint32_t length = request.U32(kComRequestLengthAt);
        if (length > kComPrivateChunk) return kComDeviceFailed;
        const short r = com->entries.set_private(com->data, offset, length, request.Payload());
        if (r != 0) return static_cast<uint16_t>(r);
        if (answer != kComBusy) return 0;
        if (next <= offset) return kComDeviceFailed;
        offset = next;
    }
}

// ---------------------------------------------------------------------------------------------
// Server side

namespace {

ComHandle* AsCom(void* com) {
    return static_cast<ComHandle*>(static_cast<COM_HANDLE>(com));
}

int32_t* Member(ComHandle* com, uint32_t position) {
    if (position == kComMemberActive) return &com->active;
    if (position == kComMemberErrorReported) return &com->error_reported;
    return nullptr;
}

constexpr ComServerOps kServerOps = {
    [](void* c, uint32_t client) -> uint32_t {
        AsCom(c)->peer = client;
        return AsCom(c)->token;
    },
    [](void* c, uint32_t position, int32_t* value) {
        int32_t* member = Member(AsCom(c), position);
        if (member) *value = *member;
        return member != nullptr;
    },
    [](void* c, uint32_t position, int32_t value) {
        int32_t* member = Member(AsCom(c), position);
        if (member) *member = value;
        return member != nullptr;
    },
    [](void* c, uint32_t offset, uint32_t length, const void* data) -> uint16_t {
        return static_cast<uint16_t>(AsCom(c)->entries.set_private(AsCom(c)->data, offset, length, data));
    },
    [](void* c, uint32_t* offset, uint32_t* length, void* data) -> uint16_t {
        return static_cast<uint16_t>(AsCom(c)->entries.get_private(AsCom(c)->data, offset, length, data));
    },
    [](void* c) {
        ComHandle* com = AsCom(c);
        SESSION_RECORD* session = com->session;
        COM_HANDLE handle = com;
        ComDestroyHandle(&handle);
        if (session && session->com_handle == c) session->com_handle = nullptr;
    },
    [](void* c, const char* path) -> uint16_t { return ComSetDeviceFromFile(AsCom(c), path); },
    [](void* c) { UnbindDevice(AsCom(c)); },
    [](void* c, const char* name) -> uint16_t { return ComSetPortName(AsCom(c), name); },
    [](void* c) -> uint16_t { return ComActivatePort(AsCom(c)); },
    [](void* c) -> uint16_t { return ComConfigurePort(AsCom(c)); },
    [](void* c) -> uint16_t { return ComDeactivatePort(AsCom(c)); },
    [](void* c, const char* command, char* answer, uint16_t size) -> uint16_t {
        return ComDriverSpecial(AsCom(c), command, answer, size);
    },
    [](void* c, const char* file) -> uint16_t { return ComRawPlayback(AsCom(c), file); },
};

// ---------------------------------------------------------------------------------------------
// Session items

enum ComItem : uint16_t {
    kItemDataBits = 18,
    kItemParity = 19,
    kItemStopBits = 20,
    kItemBaud = 22,
    kItemDeviceName = 25,
    kItemPortName = 26,
    kItemDevicePath = 4096,
};

constexpr uint16_t kDefaultDataBits = 8;

// A text item, cut to its field and always terminated; nullopt-like false when absent.
bool ReadText(SF_CONTEXT context, uint16_t item, size_t field, std::string* out) {
    uint32_t size = 0;
    if (sfGetItem(context, item, &size, nullptr) != SFC_OK) return false;
    std::vector<char> buffer(field, '\0');
    uint32_t wanted = static_cast<uint32_t>(field - 1);
    if (sfGetItem(context, item, &wanted, buffer.data()) != SFC_OK) return false;
    out->assign(buffer.data(), strnlen(buffer.data(), field - 1));
    return true;
}

template <typename T>
bool ReadNumber(SF_CONTEXT context, uint16_t item, T* out) {
    uint8_t raw[sizeof(T)] = {};
    uint32_t size = 0;
    if (sfGetItem(context, item, &size, nullptr) != SFC_OK || size != sizeof(T)) return false;
    size = sizeof(T);
    if (sfGetItem(context, item, &size, raw) != SFC_OK) return false;
    uint32_t value = 0;
    for (size_t i = 0; i < sizeof(T); ++i) value |= static_cast<uint32_t>(raw[i]) << (8 * i);
    *out = static_cast<T>(value);
    return true;
}

template <typename T>
int WriteNumber(SF_CONTEXT context, uint16_t item, T value) {
    uint8_t raw[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i)
        raw[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
    return sfPutItem(context, item, sizeof raw, raw);
}

int WriteText(SF_CONTEXT context, uint16_t item, const char* text) {
    return sfPutItem(context, item, static_cast<uint32_t>(std::strlen(text) + 1), text);
}

}  // namespace

}  // namespace lk

using namespace lk;

extern "C" {

uint16_t LKAPI ComReadSysFile(COM_HANDLE handle) {
    try {
        if (!handle) return kComNullArgument;
        ComHandle* com = Com(handle);
        ComSetErrorReported(com, 0);
        SF_CONTEXT context = com->session ? com->session->settings : nullptr;
        if (!context) return 0;
        std::string path;
        std::string name;
        if (ReadText(context, kItemDevicePath, kComDevicePathSize, &path) && !path.empty()) {
            // The item may only name one of our device libraries, which come from their own folder.
            const char* file = FileNamePart(path.c_str());
            if (IsLibraryFileName(file))
                ComSetDeviceFromFile(com, file);
            else
                UnbindDevice(com);
        } else if (ReadText(context, kItemDeviceName, kComDeviceNameSize, &name)) {
            ComSetDeviceFromName(com, name.c_str());
        }
        std::string port;
        if (ReadText(context, kItemPortName, kComPortNameSize, &port)) ComSetPortName(com, port.c_str());

        DEVICE_COMMON current{};
        if (com->entries.get_common(com->data, &current) == 0) {
            DEVICE_COMMON wanted = current;
            wanted.mask = 0;
            uint32_t baud = 0;
            uint16_t bits = 0;
            if ((current.mask & DEVICE_COMMON_BAUD) && ReadNumber(context, kItemBaud, &baud) &&
                baud != current.baud) {
                wanted.baud = baud;
                wanted.mask |= DEVICE_COMMON_BAUD;
            }
            if ((current.mask & DEVICE_COMMON_DATA_BITS) && ReadNumber(context, kItemDataBits, &bits) &&
                bits != current.data_bits) {
                wanted.data_bits = bits;
                wanted.mask |= DEVICE_COMMON_DATA_BITS;
            }
            if ((current.mask & DEVICE_COMMON_STOP_BITS) && ReadNumber(context, kItemStopBits, &bits) &&
                bits != current.stop_bits) {
                wanted.stop_bits = bits;
                wanted.mask |= DEVICE_COMMON_STOP_BITS;
            }
            if ((current.mask & DEVICE_COMMON_PARITY) && ReadNumber(context, kItemParity, &bits) &&
                bits != current.parity) {
                wanted.parity = bits;
                wanted.mask |= DEVICE_COMMON_PARITY;
            }
            if (wanted.mask) com->entries.set_common(com->data, &wanted);
        }
        ComClearSysFile(com);
        return 0;
    } catch (...) {
        return kComNoMemory;
    }
}

uint16_t LKAPI ComWriteSysFile(COM_HANDLE handle) {
    try {
        if (!handle) return kComNullArgument;
        ComHandle* com = Com(handle);
        SF_CONTEXT context = com->session ? com->session->settings : nullptr;
        if (!context) return SFC_NULL_CONTEXT;
        int r = WriteText(context, kItemDeviceName, com->device_name);
        if (r == 0) r = WriteText(context, kItemDevicePath, com->path);
        if (r == 0) r = WriteText(context, kItemPortName, com->port);
        if (r != 0) return static_cast<uint16_t>(r);
        const short device = com->entries.update_sys_file(com->data, sfGetSF_HANDLE(context));
        DEVICE_COMMON common{};
        if (com->entries.get_common(com->data, &common) == 0) {
            const auto keep = [&r](int put) {
                if (r == 0) r = put;
            };
            if (common.mask & DEVICE_COMMON_BAUD)
                keep(WriteNumber<uint32_t>(context, kItemBaud, common.baud));
            keep(WriteNumber<uint16_t>(
                context, kItemDataBits,
                (common.mask & DEVICE_COMMON_DATA_BITS) ? common.data_bits : kDefaultDataBits));
            keep(WriteNumber<uint16_t>(context, kItemStopBits,
                                       (common.mask & DEVICE_COMMON_STOP_BITS) ? common.stop_bits : 0));
            keep(WriteNumber<uint16_t>(context, kItemParity,
                                       (common.mask & DEVICE_COMMON_PARITY) ? common.parity : 0));
        }
        if (r != 0) return static_cast<uint16_t>(r);
        if (device != 0) return static_cast<uint16_t>(device);
        // Only a complete write counts as saved.
        ComClearSysFile(com);
        return 0;
    } catch (...) {
        return kComNoMemory;
    }
}

uint16_t LKAPI ComCheckSysFile(COM_HANDLE handle) {
    if (!handle) return 0;
    ComHandle* com = Com(handle);
    const short device = com->entries.check_sys_file(com->data);
    if (device) return static_cast<uint16_t>(device);
    return std::strcmp(com->path, com->saved_path) != 0 || std::strcmp(com->port, com->saved_port) != 0;
}

uint16_t LKAPI ComClearSysFile(COM_HANDLE handle) {
    if (!handle) return kComNullArgument;
    ComHandle* com = Com(handle);
    if (IsLinkedClient(com)) PullPrivateData(com);
    std::memcpy(com->saved_path, com->path, sizeof com->path);
    std::memcpy(com->saved_port, com->port, sizeof com->port);
    com->entries.clear_sys_file(com->data);
    if (IsLinkedClient(com)) PushPrivateData(com);
    return 1;
}

uint16_t LKAPI ComUpdateSysFile(COM_HANDLE handle) {
    return ComCheckSysFile(handle) ? ComWriteSysFile(handle) : 0;
}

// ---------------------------------------------------------------------------------------------
// Linking

uint16_t LKAPI ComStartWudge(COM_HANDLE handle) {
    try {
        if (!handle) return kComNullArgument;
        ComHandle* com = Com(handle);
        com->link = com->session ? com->session->server_link : nullptr;
        uint16_t r = kComNoServer;
        {
            ComRequest request(com, kComOpLink);
            if (request) {
                request.SetU32(kComRequestTargetAt, com->token);
                r = request.Call();
                if (r == 0) com->peer = request.U32(kComRequestTargetAt);
            }
        }
        if (r != 0) {
            com->link = nullptr;
            com->peer = 0;
            return r;
        }
        WriteServerFlag(com, kComMemberErrorReported, com->error_reported);
        const std::string path = com->path;
        const std::string port = com->port;
        // The same path binds nothing anew here; it is only forwarded with the private data.
        ComSetDeviceFromFile(com, path.c_str());
        ComSetPortName(com, port.c_str());
        PushPrivateData(com);
        return 0;
    } catch (...) {
        return kComNoMemory;
    }
}

uint16_t LKAPI ComCreateWudgeHandle(SESSION_RECORD* server_session, uint32_t value, COM_HANDLE* handle) {
    if (!handle) return kComNullArgument;
    const uint32_t client = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(*handle));
    COM_HANDLE created = nullptr;
    const uint16_t r = ComCreateHandle(server_session, value, &created);
    if (r != 0) return r;
    Com(created)->server_copy = true;
    Com(created)->peer = client;
    *handle = created;
    return 0;
}

uint16_t LKAPI ComCallFunc(SESSION_RECORD* server_session, void* block) {
    if (!server_session || !server_session->com_handle || !block) return kComRequestRefused;
    ComHandle* com = Com(static_cast<COM_HANDLE>(server_session->com_handle));
    try {
        return ServeComRequest(&kServerOps, com, com->token, block, kComRequestSize);
    } catch (...) {
        return kComRequestRefused;
    }
}

}  // extern "C"
