// What the two stand-in device libraries share: the receive ring and its reader thread, the send
// queue and its writer thread, carrier notices on the session's thread, the private-data chunks
// and the session item of the device's own settings. A transport (serial line, TCP connection)
// supplies the bytes.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lk_com.h"

namespace lkdev {

constexpr unsigned short kReceiveRing = 16384;
constexpr size_t kReadChunk = 4096;
constexpr size_t kSendLimit = 16384;
constexpr size_t kSendRoomWanted = 256;  // one Com send buffer

class PortDevice {
public:
    explicit PortDevice(COM_HANDLE com);
    virtual ~PortDevice();
    PortDevice(const PortDevice&) = delete;
    PortDevice& operator=(const PortDevice&) = delete;

    // Entry points of the library, for the open port.
    short Activate(COM_HANDLE com, const char* port);
    short Deactivate();
    short Connected() const { return m_open ? 0 : kComBuiltIn; }
    short Refill();
    short ClearReceive();
    short Send(const char* bytes, uint16_t count);
    short IsBusy();
    short ClearSend();
    short Query(uint16_t* holds, uint32_t* value);

    // The device's settings as one block of bytes, for private data and the session item.
    virtual std::vector<uint8_t> SaveSettings() const = 0;
    virtual bool LoadSettings(const std::vector<uint8_t>& image) = 0;
    short GetPrivate(uint32_t* offset, uint32_t* length, void* buffer);
    short SetPrivate(uint32_t offset, uint32_t length, const void* buffer);
    short ReadItem(SF_HANDLE file, int item);
    short UpdateItem(SF_HANDLE file, int item);
    bool Changed() const { return SaveSettings() != m_saved; }
    void MarkSaved() { m_saved = SaveSettings(); }

    COM_HANDLE Com() const { return m_com; }

protected:
    // Opens the transport for the port name; a Com result code.
    virtual short OpenTransport(const char* port) = 0;
    // Ends every blocking read and write, and closes.
    virtual void CloseTransport() = 0;
    // Up to size bytes: how many, 0 when none came in the wait, -1 when the transport is gone.
    virtual int ReadSome(char* buffer, int size) = 0;
    // All bytes, or false.
    virtual bool WriteAll(const char* bytes, size_t count) = 0;
    // Called by the reader thread between reads (the serial line watches its modem lines here).
    virtual void Watch() {}
    // What a sent byte becomes (the network device doubles 0xFF).
    virtual void Encode(const char* bytes, size_t count, std::string* out) { out->append(bytes, count); }

    // Starts and stops the two threads around an open transport.
    void StartPump();
    void StopPump();
    // Tells the session, on its own thread, that the carrier changed.
    void RaiseCarrierEvent();
    bool m_open = false;

private:
    void ReadLoop();
    void WriteLoop();
    static LRESULT CALLBACK NoticeProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    COM_HANDLE m_com;
    CircBuffSync m_receive;
    HWND m_window = nullptr;
    HANDLE m_stop = nullptr;
    std::thread m_reader;
    std::thread m_writer;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::string m_outgoing;
    size_t m_writing = 0;
    bool m_quit = false;
    std::vector<uint8_t> m_saved;
};

// Copies text into a buffer of size bytes, terminated; nothing without room.
void Answer(char* answer, uint16_t size, const std::string& text);

}  // namespace lkdev
