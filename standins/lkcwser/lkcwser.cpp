// LKCWSER.dll: the serial port device library, on the Win32 comm functions. It opens the named
// port, or takes over a comm handle given with "SET COM_HANDLE=", and keeps the line settings,
// the handshake and the answer mode in its own session item.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "lk_com.h"
#include "device_exports.h"
#include "port_device.h"
#include "settings_dialog.h"

namespace {

constexpr char kDeviceName[] = "Serial Port";
constexpr char kShortName[] = "SERIAL";
constexpr int kSettingsItem = 30500;
// Bounds both the delay before a new byte is noticed on an idle line and how often the idle reader
// wakes.
constexpr DWORD kIdlePollMs = 10;
// What DeviceGetCommon fills in. DeviceSetCommon takes the same fields except the short name,
// which is fixed.
constexpr uint16_t kAllFields = DEVICE_COMMON_BAUD | DEVICE_COMMON_DATA_BITS | DEVICE_COMMON_STOP_BITS |
                                DEVICE_COMMON_PARITY | DEVICE_COMMON_SHORT_NAME;
constexpr int kPortCount = 8;

// Saved as raw memory, so field order and sizes are the stored format: 4 + 3 * 2 + 4 * 1 = 14
// bytes, padded to 16. LoadSettings compares only the size, so a reordering, or a new byte that
// fits in the padding, would pass unnoticed and old items would be read wrongly.
struct SerialSettings {
    uint32_t baud = 9600;
    uint16_t data_bits = 8;
    uint16_t stop_bits = ONESTOPBIT;
    uint16_t parity = NOPARITY;
    uint8_t rts_handshake = 0;
    uint8_t cts_handshake = 0;
    uint8_t answer = 0;
    uint8_t modified = 0;
};

// The serial transport under PortDevice. The reader thread runs ReadSome and Watch, the writer
// thread runs WriteAll, and the remaining methods are called from outside the pump. m_port is
// INVALID_HANDLE_VALUE while no port is held.
class SerialDevice final : public lkdev::PortDevice {
public:
    explicit SerialDevice(COM_HANDLE com) : PortDevice(com) {}
    // Must happen here and not in the base destructor: the threads call the overrides of this
    // class and use m_port, and both are gone once ~PortDevice runs.
    ~SerialDevice() override { Deactivate(); }

    SerialSettings settings;
    bool connected = false;

    std::vector<uint8_t> SaveSettings() const override {
        std::vector<uint8_t> image(sizeof settings);
        std::memcpy(image.data(), &settings, sizeof settings);
        return image;
    }
    bool LoadSettings(const std::vector<uint8_t>& image) override {
        // ReadItem and SetPrivate build on this: an image of another size leaves the settings
        // untouched.
        if (image.size() != sizeof settings) return false;
        std::memcpy(&settings, image.data(), sizeof settings);
        return true;
    }

    // Without a port this succeeds and does nothing, because Start calls it again when one is
    // opened.
    short Configure() {
        if (m_port == INVALID_HANDLE_VALUE) return 0;
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        // Starts from the driver's present state, so the DCB members not set below keep their
        // values.
        if (!GetCommState(m_port, &dcb)) return kComDeviceFailed;
        dcb.BaudRate = settings.baud;
        dcb.ByteSize = static_cast<BYTE>(settings.data_bits);
        dcb.StopBits = static_cast<BYTE>(settings.stop_bits);
        dcb.Parity = static_cast<BYTE>(settings.parity);
        // Win32 supports only binary mode, so this has to be TRUE.
        dcb.fBinary = TRUE;
        dcb.fParity = settings.parity != NOPARITY;
        dcb.fOutxCtsFlow = settings.cts_handshake != 0;
        // Without the handshake RTS is held on, so that a peer that watches it may send.
        dcb.fRtsControl = settings.rts_handshake ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        // No XON/XOFF: the bytes 0x11 and 0x13 must pass as data, just as fNull below keeps zero
        // bytes.
        dcb.fOutX = dcb.fInX = FALSE;
        dcb.fNull = FALSE;
        // With TRUE, a line error would stop reads and writes until ClearCommError is called, and
        // nothing here calls it.
        dcb.fAbortOnError = FALSE;
        return SetCommState(m_port, &dcb) ? 0 : kComDeviceFailed;
    }

    // Takes over a comm handle that the telephony service opened for a call. The number comes
    // as text, perhaps from another process: anything but a comm device of ours is refused
    // before the open port is given up, so no file or pipe of this process becomes the line.
    short TakeHandle(HANDLE handle) {
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        // FILE_TYPE_CHAR alone would also let a console through; GetCommState succeeds only on a
        // comm device. Returning here leaves the present port running.
        if (GetFileType(handle) != FILE_TYPE_CHAR || !GetCommState(handle, &dcb)) return kComNotSupported;
        // Has to come before m_port is overwritten: it flushes, joins the threads and closes the
        // old handle, which would otherwise be lost.
        Deactivate();
        m_port = handle;
        return Start();
    }

    // The answer is text for DeviceSpecial. "0" stands for a low line as well as for no port or a
    // driver that cannot tell.
    std::string Line(DWORD bit) const {
        DWORD status = 0;
        if (m_port == INVALID_HANDLE_VALUE || !GetCommModemStatus(m_port, &status)) return "0";
        return (status & bit) ? "1" : "0";
    }

    short SetDtr(bool on) {
        // Remembered even without a port, so that Start can lower the line when one is opened.
        m_dtr_low = !on;
        if (m_port == INVALID_HANDLE_VALUE) return 0;
        return EscapeCommFunction(m_port, on ? SETDTR : CLRDTR) ? 0 : kComDeviceFailed;
    }

protected:
    short OpenTransport(const char* port) override {
        if (m_port != INVALID_HANDLE_VALUE) return 0;  // a handle taken over is already open
        if (!port || !*port) return kComNotFound;
        // The device prefix is needed for COM10 and above and works for lower numbers too: COM3
        // becomes \\.\COM3.
        const std::string device = std::string("\\\\.\\") + port;
        // Comm devices must be opened without sharing. Overlapped mode lets the two threads use
        // the handle at once; otherwise a write could be held up behind a pending read.
        HANDLE handle = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OVERLAPPED, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            // The port exists but is held elsewhere, which the caller can tell apart from a
            // missing port.
            if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) return kComPortActive;
            return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? kComNotFound
                                                                                  : kComDeviceFailed;
        }
        m_port = handle;
        return Start();
    }

    void CloseTransport() override {
        // StopPump and then Deactivate both call this, so the second call must find nothing to do.
        if (m_port == INVALID_HANDLE_VALUE) return;
        // Cancels the pending requests of both threads, whichever issued them, so that a wait in
        // GetOverlappedResult ends and StopPump can join.
        CancelIoEx(m_port, nullptr);
        CloseHandle(m_port);
        m_port = INVALID_HANDLE_VALUE;
    }

    // Takes what the line has; with nothing there, waits a moment. Under Wine a read that waits
    // on a pseudo-terminal is not always woken by arriving bytes, so the wait is ours.
    int ReadSome(char* buffer, int size) override {
        // The structure lives on the stack, so the function may not return while a request is
        // pending; that is why GetOverlappedResult below waits with TRUE.
        OVERLAPPED overlapped{};
        overlapped.hEvent = m_read_event;
        DWORD got = 0;
        if (!ReadFile(m_port, buffer, static_cast<DWORD>(size), &got, &overlapped)) {
            if (GetLastError() != ERROR_IO_PENDING) return -1;
            // A cancelled read counts as no data, not as a lost line. ReadLoop then looks at
            // m_stop and ends quietly if the pump is stopping.
            if (!GetOverlappedResult(m_port, &overlapped, &got, TRUE))
                return GetLastError() == ERROR_OPERATION_ABORTED ? 0 : -1;
        }
        // The timeouts set in Start make an empty read return at once, so without this pause the
        // reader would spin.
        if (got == 0) Sleep(kIdlePollMs);
        return static_cast<int>(got);
    }

    bool WriteAll(const char* bytes, size_t count) override {
        // A write may take only a part: of 100 bytes with put = 60, the next round sends the
        // remaining 40 from bytes + 60.
        while (count > 0) {
            OVERLAPPED overlapped{};
            overlapped.hEvent = m_write_event;
            DWORD put = 0;
            if (!WriteFile(m_port, bytes, static_cast<DWORD>(count), &put, &overlapped)) {
                if (GetLastError() != ERROR_IO_PENDING) return false;
                if (!GetOverlappedResult(m_port, &overlapped, &put, TRUE)) return false;
            }
            // No progress is treated as failure; otherwise the loop would never end.
            if (put == 0) return false;
            bytes += put;
            count -= put;
        }
        return true;
    }

    // The carrier line; a port without modem lines (a pseudo-terminal) reports none.
    void Watch() override {
        DWORD status = 0;
        if (!GetCommModemStatus(m_port, &status)) return;
        const bool carrier = (status & MS_RLSD_ON) != 0;
        // Only a change is reported, so a steady carrier causes no stream of events. After Start,
        // m_carrier is touched by the reader thread alone.
        if (carrier != m_carrier) {
            m_carrier = carrier;
            RaiseCarrierEvent();
        }
    }

private:
    // The common end of OpenTransport and TakeHandle. m_port must already be set, and the events,
    // timeouts and line settings must be ready before StartPump, since the reader uses them at
    // once.
    short Start() {
        // The events are made once and used again for later ports. They are manual-reset, as
        // overlapped requests need.
        if (!m_read_event) m_read_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        if (!m_write_event) m_write_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        SetupComm(m_port, lkdev::kReceiveRing, lkdev::kSendLimit);
        // A read returns at once with what has come.
        COMMTIMEOUTS timeouts{};
        // MAXDWORD with both read totals at zero is the Win32 setting for an immediate return. The
        // write timeouts also stay zero, so a write held up by CTS has no limit until
        // CloseTransport cancels it.
        timeouts.ReadIntervalTimeout = MAXDWORD;
        SetCommTimeouts(m_port, &timeouts);
        Configure();
        // Configure has just raised DTR through DTR_CONTROL_ENABLE, so an earlier request to hold
        // it low must be applied after it.
        if (m_dtr_low) EscapeCommFunction(m_port, CLRDTR);
        DWORD status = 0;
        // The starting point for Watch: a carrier that is already up when the port opens raises no
        // event.
        m_carrier = GetCommModemStatus(m_port, &status) && (status & MS_RLSD_ON);
        m_open = true;
        StartPump();
        return 0;
    }

    HANDLE m_port = INVALID_HANDLE_VALUE;
    // One event for each direction, because a read and a write can be pending together and a
    // shared event would wake the wrong one.
    HANDLE m_read_event = nullptr;
    HANDLE m_write_event = nullptr;
    bool m_carrier = false;
    bool m_dtr_low = false;
};

// The DEVICE_DATA of this library comes from NewDevice below, which makes nothing but
// SerialDevice, so the downcast holds.
SerialDevice* S(DEVICE_DATA data) {
    return static_cast<SerialDevice*>(data);
}

// Searching back from position 0 can match only at the start. Case counts: "SET ANSWER=" and "Set
// Connect=" must be spelled as they stand.
bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

namespace lkdev {
const DeviceIdentity kIdentity{kDeviceName, kSettingsItem};
PortDevice* NewDevice(COM_HANDLE com) {
    // A failed allocation gives null here; an exception from the constructor still passes through
    // and is caught in DeviceInitialize.
    return new (std::nothrow) SerialDevice(com);
}
}  // namespace lkdev

extern "C" {

// The line settings; 0 when the user changed them, 1 when the dialog was cancelled.
short LKAPI DeviceDialog(DEVICE_DATA data, int32_t) {
    SerialSettings& s = S(data)->settings;
    // The positions are used again below as fields[0] to fields[5], so both places must change
    // together. Parity comes before stop bits here, unlike in SerialSettings.
    std::vector<lkdev::DialogField> fields = {
        {"&Baud rate:", s.baud, 50, 921600},
        {"&Data bits:", s.data_bits, 5, 8},
        {"&Parity (0-4):", s.parity, NOPARITY, SPACEPARITY},
        {"&Stop bits (0-2):", s.stop_bits, ONESTOPBIT, TWOSTOPBITS},
        {"&RTS handshake:", s.rts_handshake, 0, 1},
        {"&CTS handshake:", s.cts_handshake, 0, 1},
    };
    if (!lkdev::RunSettingsDialog(GetActiveWindow(), "Serial Port Settings", &fields)) return 1;
    s.baud = fields[0].value;
    // The narrowing casts lose nothing, since the dialog accepts only values within the limits
    // given above.
    s.data_bits = static_cast<uint16_t>(fields[1].value);
    s.parity = static_cast<uint16_t>(fields[2].value);
    s.stop_bits = static_cast<uint16_t>(fields[3].value);
    s.rts_handshake = static_cast<uint8_t>(fields[4].value);
    s.cts_handshake = static_cast<uint8_t>(fields[5].value);
    // An open port takes the new values at once. If it refuses them, the error is returned but the
    // settings stay changed.
    return S(data)->Configure();
}

short LKAPI DeviceGetCommon(DEVICE_DATA data, DEVICE_COMMON* common) {
    const SerialSettings& s = S(data)->settings;
    *common = DEVICE_COMMON{};
    common->mask = kAllFields;
    common->baud = s.baud;
    common->data_bits = s.data_bits;
    common->stop_bits = s.stop_bits;
    common->parity = s.parity;
    // sizeof counts the terminator: 7 bytes for SERIAL.
    std::memcpy(common->short_name, kShortName, sizeof kShortName);
    return 0;
}

// Changes only the fields marked in the mask, and only in memory; an open port takes them at the
// next PortConfigure.
short LKAPI DeviceSetCommon(DEVICE_DATA data, DEVICE_COMMON* common) {
    SerialSettings& s = S(data)->settings;
    if (common->mask & DEVICE_COMMON_BAUD) s.baud = common->baud;
    if (common->mask & DEVICE_COMMON_DATA_BITS) s.data_bits = common->data_bits;
    if (common->mask & DEVICE_COMMON_STOP_BITS) s.stop_bits = common->stop_bits;
    if (common->mask & DEVICE_COMMON_PARITY) s.parity = common->parity;
    return 0;
}

short LKAPI DeviceSpecial(DEVICE_DATA data, const char* command, char* answer, uint16_t size) {
    SerialDevice* device = S(data);
    if (!command) return kComNotSupported;
    const std::string text = command;
    SerialSettings& s = device->settings;
    // Reads the number after the prefix: "Set DTR_STATE=1" gives true, while 0, nothing or a word
    // gives false.
    const auto flag = [&](const char* prefix) { return std::atoi(text.c_str() + std::strlen(prefix)) != 0; };
    if (text == "Query DCD_STATUS") {
        lkdev::Answer(answer, size, device->Line(MS_RLSD_ON));
    } else if (text == "Query DSR_STATUS") {
        lkdev::Answer(answer, size, device->Line(MS_DSR_ON));
    } else if (StartsWith(text, "Set DTR_STATE=")) {
        return device->SetDtr(flag("Set DTR_STATE="));
    } else if (text == "Query DTR_LOW") {
        // "0": the line does not stay low after a hang-up, so the driver raises it again.
        lkdev::Answer(answer, size, "0");
    } else if (StartsWith(text, "Set Connect=")) {
        device->connected = flag("Set Connect=");
    } else if (StartsWith(text, "SET ANSWER=")) {
        s.answer = flag("SET ANSWER=");
    } else if (text == "Query MODIFIED") {
        lkdev::Answer(answer, size, s.modified ? "1" : "0");
    } else if (StartsWith(text, "Set MODIFIED=")) {
        s.modified = flag("Set MODIFIED=");
    } else if (StartsWith(text, "Set HANDSHAKE_RCV_RTS=")) {
        s.rts_handshake = flag("Set HANDSHAKE_RCV_RTS=");
        // The handshake is only stored and marked as modified here; it reaches the port at the
        // next Configure.
        s.modified = 1;
    } else if (StartsWith(text, "Set HANDSHAKE_SND_CTS=")) {
        s.cts_handshake = flag("Set HANDSHAKE_SND_CTS=");
        s.modified = 1;
    } else if (StartsWith(text, "SET COM_HANDLE=")) {
        char* end = nullptr;
        // 15 is the length of "SET COM_HANDLE=".
        const unsigned long long value = std::strtoull(text.c_str() + 15, &end, 10);
        // The whole rest must be a number: "12x" stops at the x and is refused, and an empty value
        // gives 0 and is refused too.
        if (!end || *end || value == 0) return kComNotSupported;
        return device->TakeHandle(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value)));
    } else {
        return kComNotSupported;
    }
    return 0;
}

short LKAPI PortConfigure(DEVICE_DATA data) {
    return S(data)->Configure();
}

// Only asks whether a port name is given; the port itself is not touched.
short LKAPI PortPreconnect(DEVICE_DATA, const char* port, HWND) {
    return port && *port ? 0 : 1;
}

short LKAPI DeviceGetModemDriver(const char** driver) {
    // Static, because the caller receives the pointer and reads it after the return.
    static const char kDriver[] = "LKXWSTD.DLL";
    if (driver) *driver = kDriver;
    return 0;
}

short LKAPI PortDeactivate(DEVICE_DATA data) {
    return S(data)->Deactivate();
}
short LKAPI PortConnected(DEVICE_DATA data) {
    return S(data)->Connected();
}

short LKAPI DeviceGetType(int16_t* type, char* subtype) {
    constexpr int16_t kSerialType = 1;
    if (type) *type = kSerialType;
    // The subtype comes without a size, so the caller must provide 18 bytes.
    if (subtype) lkdev::Answer(subtype, 18, "RS-232");
    return 0;
}

// COM1 to COM8, those that exist; the area holds the port name, then the next number at its end.
short LKAPI DeviceFindPorts(COM_PORT_SEARCH* search) {
    // The search position lives in the caller's area, so no state is kept here between calls.
    // Answer writes at most 16 bytes at the front, which keeps the name apart from this last byte.
    uint8_t& next = search->device_area[sizeof search->device_area - 1];
    const uint16_t state = search->state & 0x7FFF;
    if (state == 2) return 0;
    // State 0 restarts at COM1; to go on, the caller must pass another state and leave the area's
    // last byte alone.
    if (state == 0) next = 1;
    char target[256];
    while (next <= kPortCount) {
        // Counts on before the test, so the next call resumes behind this port: after COM3 is
        // found, next is 4.
        const std::string name = "COM" + std::to_string(next++);
        // Looks the name up without opening it, so a port that is in use is found as well.
        if (QueryDosDeviceA(name.c_str(), target, sizeof target)) {
            lkdev::Answer(reinterpret_cast<char*>(search->device_area), 16, name);
            return 0;
        }
    }
    // Marks the search as ended; a further call with this state returns at once.
    search->state = 2;
    return kComNotFound;
}

short LKAPI DeviceGetPortLabels(char* a, char* b) {
    std::strcpy(a, "Port");
    std::strcpy(b, "Baud rate");
    return 0;
}

short LKAPI DeviceGetConnectionLabels(char* a, char* b) {
    std::strcpy(a, "Modem");
    std::strcpy(b, "Phone number");
    return 0;
}

}  // extern "C"
