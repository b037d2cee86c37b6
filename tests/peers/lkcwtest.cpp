// A scripted device library for the comm-port tests. It has every entry point that the Com layer
// binds, keeps what it was told, and has modem lines that a test sets. Tests drive it through
// the extra exports TestDeviceSet/TestDeviceGet/TestDeviceReceive/TestDeviceTakeSent:
//   keys "busy" (SndBufrIsBusy answers 18 while non-zero), "holds" (SndBufrQuery), "dcd", "dsr"
//   (lines; a change of "dcd" raises 1234 on the thread that opened the port), "configure" and
//   "deactivate" (their results), "fail_activate" (PortActivate fails that many times with 6),
//   "mask" (DeviceGetCommon's field mask), "dtr", "send_result" (SndBufrSend refuses with it);
//   counters "reads", "updates", "closes",
//   "activates", "configures", "sends", "set_common", "initialized", "dialogs", "clears".
// Built twice: as it is, and without its optional entry points (by its .def file).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "lk_com.h"
#include "lksf.h"

namespace {

constexpr UINT kCarrierMessage = WM_APP + 1;
constexpr uint16_t kPrivateSize = 1000;
constexpr uint16_t kDeviceItem = 30001;

std::mutex g_lock;
std::map<std::string, int> g_values = {{"mask", 0x2F}};
std::string g_sent;

int Value(const char* key) {
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = g_values.find(key);
    return it == g_values.end() ? 0 : it->second;
}
void Count(const char* key) {
    std::lock_guard<std::mutex> hold(g_lock);
    ++g_values[key];
}

struct Device {
    COM_HANDLE com = nullptr;
    CircBuffSync receive;
    DEVICE_COMMON common{};
    unsigned char settings[kPrivateSize] = {};
    HWND window = nullptr;
    bool open = false;
    std::string modified = "0";
};

Device* g_device = nullptr;  // the device that tests feed

LRESULT CALLBACK DeviceProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kCarrierMessage) {
        auto* device = reinterpret_cast<Device*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (device) ComNotify(device->com, COMN_EVENT, 0, 0);
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

Device* D(DEVICE_DATA data) {
    return static_cast<Device*>(data);
}

void Answer(char* answer, uint16_t size, const std::string& text) {
    if (!answer || size == 0) return;
    const size_t n = text.size() < size - 1u ? text.size() : size - 1u;
    std::memcpy(answer, text.data(), n);
    answer[n] = '\0';
}

}  // namespace

extern "C" {

short LKAPI DeviceInitialize(COM_HANDLE com, uint16_t version, DEVICE_DATA* out) {
    if (version != kComInterfaceVersion) return kComBadVersion;
    auto* device = new Device;
    device->com = com;
    device->receive.initialize(4096);
    device->common.baud = 2400;
    device->common.data_bits = 8;
    std::memcpy(device->common.short_name, "TESTDEV", 8);
    for (int i = 0; i < kPrivateSize; ++i) device->settings[i] = static_cast<unsigned char>(i * 7);
    com->receive_buffer = &device->receive;
    *out = device;
    g_device = device;
    Count("initialized");
    return 0;
}

short LKAPI DeviceGetInfo(uint16_t* version, char* name, uint16_t size) {
    if (version) *version = kComInterfaceVersion;
    Answer(name, size, "Scripted Device");
    return 0;
}

short LKAPI DeviceClose(DEVICE_DATA data) {
    Device* device = D(data);
    Count("closes");
    if (!device) return 0;
    if (device->com->receive_buffer == &device->receive) device->com->receive_buffer = nullptr;
    if (g_device == device) g_device = nullptr;
    delete device;
    return 0;
}

short LKAPI DeviceDialog(DEVICE_DATA data, int32_t value) {
    Count("dialogs");
    D(data)->settings[0] = static_cast<unsigned char>(value);
    return static_cast<short>(value == 99 ? 5 : 0);
}

short LKAPI DeviceGetCommon(DEVICE_DATA data, DEVICE_COMMON* common) {
    *common = D(data)->common;
    common->mask = static_cast<uint16_t>(Value("mask"));
    return 0;
}

short LKAPI DeviceSetCommon(DEVICE_DATA data, DEVICE_COMMON* common) {
    Count("set_common");
    DEVICE_COMMON& mine = D(data)->common;
    if (common->mask & DEVICE_COMMON_BAUD) mine.baud = common->baud;
    if (common->mask & DEVICE_COMMON_DATA_BITS) mine.data_bits = common->data_bits;
    if (common->mask & DEVICE_COMMON_STOP_BITS) mine.stop_bits = common->stop_bits;
    if (common->mask & DEVICE_COMMON_PARITY) mine.parity = common->parity;
    return 0;
}

// The line settings travel first, then the 1000 settings bytes, in chunks of what the caller has.
short LKAPI DeviceGetPrivate(DEVICE_DATA data, uint32_t* offset, uint32_t* length, void* buffer) {
    Device* device = D(data);
    unsigned char image[sizeof(DEVICE_COMMON) + kPrivateSize];
    std::memcpy(image, &device->common, sizeof device->common);
    std::memcpy(image + sizeof device->common, device->settings, kPrivateSize);
    if (*offset > sizeof image) return kComDeviceFailed;
    const uint32_t left = static_cast<uint32_t>(sizeof image) - *offset;
    const uint32_t n = left < *length ? left : *length;
    std::memcpy(buffer, image + *offset, n);
    *offset += n;
    *length = n;
    return *offset < sizeof image ? kComBusy : 0;
}

short LKAPI DeviceSetPrivate(DEVICE_DATA data, uint32_t offset, uint32_t length, const void* buffer) {
    Device* device = D(data);
    unsigned char image[sizeof(DEVICE_COMMON) + kPrivateSize];
    std::memcpy(image, &device->common, sizeof device->common);
    std::memcpy(image + sizeof device->common, device->settings, kPrivateSize);
    if (offset > sizeof image || length > sizeof image - offset) return kComDeviceFailed;
    std::memcpy(image + offset, buffer, length);
    std::memcpy(&device->common, image, sizeof device->common);
    std::memcpy(device->settings, image + sizeof device->common, kPrivateSize);
    return 0;
}

short LKAPI DeviceCheckSysFile(DEVICE_DATA) {
    return static_cast<short>(Value("changed"));
}

short LKAPI DeviceClearSysFile(DEVICE_DATA) {
    Count("clears");
    return 1;
}

short LKAPI DeviceReadSysFile(DEVICE_DATA data, SF_HANDLE file) {
    Count("reads");
    unsigned long length = 1;
    unsigned char first = 0;
    if (file && sfGetSessionItem(file, kDeviceItem, &length, &first) == 0) D(data)->settings[0] = first;
    return 0;
}

short LKAPI DeviceUpdateSysFile(DEVICE_DATA data, SF_HANDLE file) {
    Count("updates");
    if (!file) return 0;
    return static_cast<short>(sfPutSessionItem(file, kDeviceItem, 1, D(data)->settings) == 0 ? 0 : 16);
}

short LKAPI DeviceSpecial(DEVICE_DATA data, const char* command, char* answer, uint16_t size) {
    Device* device = D(data);
    const std::string text = command;
    if (text == "Query DCD_STATUS") return Answer(answer, size, Value("dcd") ? "1" : "0"), 0;
    if (text == "Query DSR_STATUS") return Answer(answer, size, Value("dsr") ? "1" : "0"), 0;
    if (text == "Query DTR_LOW") return Answer(answer, size, Value("dtr") ? "1" : "0"), 0;
    if (text.rfind("Set DTR_STATE=", 0) == 0) {
        std::lock_guard<std::mutex> hold(g_lock);
        g_values["dtr"] = std::atoi(text.c_str() + 14);
        return 0;
    }
    if (text == "Query MODIFIED") return Answer(answer, size, device->modified), 0;
    if (text.rfind("Set MODIFIED=", 0) == 0) {
        device->modified = text.substr(13);
        return 0;
    }
    if (text.rfind("Echo ", 0) == 0) return Answer(answer, size, text.substr(5)), 0;
    if (text.rfind("Long ", 0) == 0) {
        // An answer of the asked length, written without regard to the room given.
        const size_t n = std::strtoul(text.c_str() + 5, nullptr, 10);
        if (answer && n < 1024) {
            std::memset(answer, 'x', n);
            answer[n] = '\0';
        }
        return 0;
    }
    // What a connection driver tells the port is kept for the test to read.
    if (text.rfind("Set Connect=", 0) == 0 || text.rfind("SET COM_HANDLE=", 0) == 0) {
        std::lock_guard<std::mutex> hold(g_lock);
        g_values[text[0] == 'S' && text[1] == 'e' ? "connect" : "com_handle"] =
            std::atoi(text.c_str() + text.find('=') + 1);
        ++g_values[text[1] == 'e' ? "connect_commands" : "com_handle_commands"];
        return 0;
    }
    if (text.rfind("Set ", 0) == 0 || text.rfind("SET ", 0) == 0) return 0;
    return kComNotSupported;
}

short LKAPI PortConfigure(DEVICE_DATA) {
    Count("configures");
    return static_cast<short>(Value("configure"));
}

short LKAPI PortPreconnect(DEVICE_DATA, const char* port, HWND) {
    return static_cast<short>(std::strcmp(port, "REFUSE") == 0 ? 1 : 0);
}

short LKAPI PortActivate(COM_HANDLE com, DEVICE_DATA data, const char* port) {
    Count("activates");
    Device* device = D(data);
    {
        std::lock_guard<std::mutex> hold(g_lock);
        int& fail = g_values["fail_activate"];
        if (fail > 0) {
            --fail;
            return kComPortActive;
        }
    }
    if (std::strcmp(port, "NONE") == 0) return kComNotFound;
    static const ATOM kClass = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DeviceProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "LkScriptedDevice";
        return RegisterClassA(&wc);
    }();
    (void)kClass;
    device->com = com;
    device->window = CreateWindowA("LkScriptedDevice", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   GetModuleHandleA(nullptr), nullptr);
    SetWindowLongPtrA(device->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(device));
    device->open = true;
    return 0;
}

short LKAPI DeviceGetModemDriver(const char** driver) {
    *driver = "LKXWTEST.DLL";
    return 0;
}

short LKAPI DeviceIsPortDefined() {
    return 1;
}

short LKAPI PortDeactivate(DEVICE_DATA data) {
    Device* device = D(data);
    const short r = static_cast<short>(Value("deactivate"));
    if (r != 0) return r;
    if (device->window) DestroyWindow(device->window);
    device->window = nullptr;
    device->open = false;
    return 0;
}

short LKAPI PortConnected(DEVICE_DATA data) {
    return D(data)->open ? 0 : 3;
}

short LKAPI RcvRefill(DEVICE_DATA data, int16_t) {
    Device* device = D(data);
    CircBuffer* buffer = device->com->receive_buffer;
    const short c = buffer ? buffer->get() : -1;
    if (c < 0) ComNotify(device->com, COMN_RCV_IDLE, 0, 0);
    return c;
}

short LKAPI RcvClear(DEVICE_DATA data) {
    if (CircBuffer* buffer = D(data)->com->receive_buffer) buffer->clear();
    return 0;
}

short LKAPI SndBufrSend(DEVICE_DATA, const char* bytes, uint16_t count) {
    Count("sends");
    std::lock_guard<std::mutex> hold(g_lock);
    const int refusal = g_values["send_result"];
    if (refusal != 0) return static_cast<short>(refusal);
    g_sent.append(bytes, count);
    return 0;
}

short LKAPI SndBufrIsBusy(DEVICE_DATA) {
    return static_cast<short>(Value("busy") ? kComBusy : 0);
}

short LKAPI SndBufrClear(DEVICE_DATA) {
    Count("send_clears");
    return 0;
}

short LKAPI SndBufrQuery(DEVICE_DATA, uint16_t* holds, uint32_t* value) {
    *holds = static_cast<uint16_t>(Value("holds"));
    *value = 0;
    return 0;
}

short LKAPI DeviceGetType(int16_t* type, char* subtype) {
    *type = 7;
    std::memcpy(subtype, "scripted", 9);
    return 0;
}

short LKAPI DeviceFindPorts(COM_PORT_SEARCH* search) {
    // Two ports, then the end.
    uint8_t& next = search->device_area[121];
    if ((search->state & 0x7FFF) == 0) next = 0;
    if (next >= 2) {
        search->state = 2;
        return kComNotFound;
    }
    std::snprintf(reinterpret_cast<char*>(search->device_area), 16, "TEST%u", next + 1);
    ++next;
    return 0;
}

short LKAPI DeviceGetPortLabels(char* a, char* b) {
    std::strcpy(a, "Port");
    std::strcpy(b, "Line");
    return 0;
}

short LKAPI DeviceGetConnectionLabels(char* a, char* b) {
    std::strcpy(a, "Connection");
    std::strcpy(b, "Host");
    return 0;
}

short LKAPI DeviceGetCnctLinkID(uint32_t* id) {
    *id = 0x51;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The tests' side.

void LKAPI TestDeviceSet(const char* key, int value) {
    Device* device = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        const bool carrier = std::strcmp(key, "dcd") == 0 && g_values[key] != value;
        g_values[key] = value;
        if (carrier) device = g_device;
    }
    if (device && device->window) PostMessageA(device->window, kCarrierMessage, 0, 0);
}

int LKAPI TestDeviceGet(const char* key) {
    return Value(key);
}

// Bytes "received" by the port; 0, or -1 when they do not fit.
int LKAPI TestDeviceReceive(const char* bytes, int count) {
    Device* device = g_device;
    if (!device || !device->com->receive_buffer) return -1;
    if (device->com->receive_buffer->put(bytes, static_cast<unsigned short>(count)) != 0) return -1;
    ComNotify(device->com, COMN_DATA, 0, 0);
    return 0;
}

// The bytes sent since the last call.
int LKAPI TestDeviceTakeSent(char* buffer, int size) {
    std::lock_guard<std::mutex> hold(g_lock);
    const int n = static_cast<int>(g_sent.size()) < size ? static_cast<int>(g_sent.size()) : size;
    std::memcpy(buffer, g_sent.data(), n);
    g_sent.erase(0, n);
    return n;
}

void LKAPI TestDeviceReset() {
    std::lock_guard<std::mutex> hold(g_lock);
    g_values = {{"mask", 0x2F}};
    g_sent.clear();
}

}  // extern "C"
