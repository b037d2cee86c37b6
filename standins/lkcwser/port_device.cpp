// The reader and writer threads, the receive ring and the settings chunks of a stand-in device.
#include "port_device.h"

#include <cstring>

#include "lksf.h"

namespace lkdev {

namespace {

constexpr UINT kCarrierMessage = WM_APP + 0x40;
constexpr char kNoticeClass[] = "LkDeviceNotices";
// The longest that StopPump waits for queued bytes, for instance when the peer has stopped the
// line.
constexpr DWORD kFlushWaitMs = 3000;

}  // namespace

void Answer(char* answer, uint16_t size, const std::string& text) {
    if (!answer || size == 0) return;
    // One byte is kept for the terminator: with size 4, COM12 becomes COM.
    const size_t n = text.size() < size - 1u ? text.size() : size - 1u;
    std::memcpy(answer, text.data(), n);
    answer[n] = '\0';
}

PortDevice::PortDevice(COM_HANDLE com) : m_com(com) {
    m_receive.initialize(kReceiveRing);
    // The session reads straight from this object's ring, so the pointer must be withdrawn before
    // the object goes.
    m_com->receive_buffer = &m_receive;
}

PortDevice::~PortDevice() {
    // The derived destructor must have stopped the pump already, as SerialDevice does. This call
    // then finds m_stop null and does not reach the pure virtual CloseTransport.
    StopPump();
    // Windows lets only the creating thread destroy a window, so the device has to be closed on
    // the thread that activated it.
    if (m_window) DestroyWindow(m_window);
    // Cleared only while it is still ours; another device may have put its own ring there.
    if (m_com->receive_buffer == &m_receive) m_com->receive_buffer = nullptr;
}

LRESULT CALLBACK PortDevice::NoticeProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kCarrierMessage) {
        // Null for messages that arrive during creation, before Activate has stored the pointer.
        auto* device = reinterpret_cast<PortDevice*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (device) ComNotify(device->m_com, COMN_EVENT, 0, 0);
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

void PortDevice::RaiseCarrierEvent() {
    // Posted, not sent: the session's thread may be waiting in StopPump for the reader, and a sent
    // message would lock both.
    if (m_window) PostMessageA(m_window, kCarrierMessage, 0, 0);
}

short PortDevice::Activate(COM_HANDLE com, const char* port) {
    m_com = com;
    // An open device, such as one running on a taken-over handle, only gets the new com; the port
    // name is not used.
    if (m_open) return 0;
    // The window lives on the thread that opens the port: the session's.
    if (!m_window) {
        HINSTANCE instance = GetModuleHandleA(nullptr);
        WNDCLASSA wc{};
        wc.lpfnWndProc = NoticeProc;
        wc.hInstance = instance;
        wc.lpszClassName = kNoticeClass;
        // Fails when the class is registered already, which does no harm, since CreateWindowA then
        // uses the existing class.
        RegisterClassA(&wc);
        m_window = CreateWindowA(kNoticeClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
        if (m_window) SetWindowLongPtrA(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    const short r = OpenTransport(port);
    if (r != 0) return r;
    m_open = true;
    return 0;
}

short PortDevice::Deactivate() {
    StopPump();
    // The pump has normally closed the transport by now; this covers one that is open without a
    // pump.
    if (m_open) CloseTransport();
    m_open = false;
    return 0;
}

// Called with the transport open. An earlier pump must be down already, because StopPump would
// close the transport just opened.
void PortDevice::StartPump() {
    StopPump();
    // Manual-reset, so that it stays set for each later check in ReadLoop.
    m_stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    m_receive.enableRoomNotify(kReadChunk, 1);
    {
        std::lock_guard<std::mutex> hold(m_lock);
        // Must be reset before the threads start, or WriteLoop would leave at once. Bytes left
        // from an earlier connection are dropped too.
        m_quit = false;
        m_outgoing.clear();
        m_writing = 0;
    }
    m_reader = std::thread([this] { ReadLoop(); });
    m_writer = std::thread([this] { WriteLoop(); });
}

void PortDevice::StopPump() {
    // m_stop doubles as the sign that a pump exists, which makes repeated calls harmless.
    if (!m_stop) return;
    {
        // What was handed over still goes out, for a short while.
        std::unique_lock<std::mutex> hold(m_lock);
        // The wait releases the lock, so the writer can take the queue and report when it is done.
        m_wake.wait_for(hold, std::chrono::milliseconds(kFlushWaitMs),
                        [this] { return m_outgoing.empty() && m_writing == 0; });
        m_quit = true;
    }
    m_wake.notify_all();
    SetEvent(m_stop);
    // Comes after SetEvent, so a reader freed by the cancelled read sees the stop and reports no
    // loss, and before the joins, which could otherwise wait on blocked I/O.
    CloseTransport();
    if (m_reader.joinable()) m_reader.join();
    if (m_writer.joinable()) m_writer.join();
    // Only after the joins, since ReadLoop waits on this handle.
    CloseHandle(m_stop);
    m_stop = nullptr;
}

void PortDevice::ReadLoop() {
    std::vector<char> chunk(kReadChunk);
    for (;;) {
        // A slow reader makes the line wait: nothing is read until there is room for it.
        if (m_receive.waitRoomNotify(&m_stop, 1) != WAIT_OBJECT_0) return;
        const int n = ReadSome(chunk.data(), static_cast<int>(chunk.size()));
        if (WaitForSingleObject(m_stop, 0) == WAIT_OBJECT_0) return;
        if (n < 0) {
            // The transport is gone: the session is told through the carrier event and the reader
            // ends. The writer stays until StopPump.
            RaiseCarrierEvent();
            return;
        }
        if (n > 0) {
            // The same chunk is tried again until it fits, so no byte is lost or reordered.
            while (m_receive.put(chunk.data(), static_cast<unsigned short>(n)) != 0) {
                // Put-backs took some room; wait for it again.
                if (m_receive.waitRoomNotify(&m_stop, 1) != WAIT_OBJECT_0) return;
                Sleep(1);
            }
            ComNotify(m_com, COMN_DATA, 0, 0);
        }
        Watch();
    }
}

void PortDevice::WriteLoop() {
    std::string batch;
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(m_lock);
            // Reset only after WriteAll has returned, so StopPump cannot take a batch still being
            // written for finished.
            m_writing = 0;
            m_wake.notify_all();
            m_wake.wait(hold, [this] { return m_quit || !m_outgoing.empty(); });
            // Stopping wins over queued bytes: what the flush wait did not get out is not sent.
            if (m_quit) return;
            // Takes the whole queue in one step, so writing needs no lock and Send can go on
            // filling m_outgoing.
            batch.swap(m_outgoing);
            m_outgoing.clear();
            m_writing = batch.size();
        }
        if (!WriteAll(batch.data(), batch.size())) {
            std::lock_guard<std::mutex> hold(m_lock);
            // After a failed write the bytes queued behind it are dropped, and the loop waits for
            // new ones.
            m_outgoing.clear();
        }
        batch.clear();
    }
}

short PortDevice::Refill() {
    CircBuffer* buffer = m_com->receive_buffer;
    const short c = buffer ? buffer->get() : -1;
    if (c >= 0) return c;
    ComNotify(m_com, COMN_RCV_IDLE, 0, 0);
    // Bytes that came after the look and before the event went down would wait unseen.
    if (buffer && buffer->dataSize() > 0) ComNotify(m_com, COMN_DATA, 0, 0);
    return -1;
}

short PortDevice::ClearReceive() {
    if (CircBuffer* buffer = m_com->receive_buffer) buffer->clear();
    return 0;
}

short PortDevice::Send(const char* bytes, uint16_t count) {
    if (!m_open || !m_stop) return kComBuiltIn;
    std::lock_guard<std::mutex> hold(m_lock);
    // All or nothing, and the batch being written counts too: with 16300 bytes pending, 84 more
    // are taken and 85 are refused. The count is taken before Encode, which may lengthen the
    // bytes.
    if (m_outgoing.size() + m_writing + count > kSendLimit) return kComBusy;
    Encode(bytes, count, &m_outgoing);
    m_wake.notify_all();
    return 0;
}

short PortDevice::IsBusy() {
    std::lock_guard<std::mutex> hold(m_lock);
    // Busy as soon as a full Com buffer might not fit: 16128 pending bytes are fine, 16129 are
    // not.
    return m_outgoing.size() + m_writing + kSendRoomWanted > kSendLimit ? kComBusy : 0;
}

short PortDevice::ClearSend() {
    std::lock_guard<std::mutex> hold(m_lock);
    // Only the waiting bytes go; a batch already in WriteAll is still sent.
    m_outgoing.clear();
    return 0;
}

short PortDevice::Query(uint16_t* holds, uint32_t* value) {
    if (holds) *holds = 0;
    if (value) {
        std::lock_guard<std::mutex> hold(m_lock);
        *value = static_cast<uint32_t>(m_outgoing.size() + m_writing);
    }
    return 0;
}

// Hands out the settings piece by piece and moves *offset on. With 16 bytes and room for 10, the
// first call gives 10 and kComBusy, the second gives 6 and 0.
short PortDevice::GetPrivate(uint32_t* offset, uint32_t* length, void* buffer) {
    if (!offset || !length || !buffer) return kComNullArgument;
    const std::vector<uint8_t> image = SaveSettings();
    if (*offset > image.size()) return kComDeviceFailed;
    const uint32_t left = static_cast<uint32_t>(image.size()) - *offset;
    const uint32_t n = left < *length ? left : *length;
    std::memcpy(buffer, image.data() + *offset, n);
    *offset += n;
    *length = n;
    return *offset < image.size() ? kComBusy : 0;
}

short PortDevice::SetPrivate(uint32_t offset, uint32_t length, const void* buffer) {
    std::vector<uint8_t> image = SaveSettings();
    // Compared by subtraction because offset + length could wrap in 32 bits. Of 16 bytes, offset
    // 10 allows a length of 6 but not 7.
    if (!buffer || offset > image.size() || length > image.size() - offset) return kComDeviceFailed;
    // The piece is laid over the present settings, so pieces can arrive one by one.
    std::memcpy(image.data() + offset, buffer, length);
    return LoadSettings(image) ? 0 : kComDeviceFailed;
}

short PortDevice::ReadItem(SF_HANDLE file, int item) {
    if (!file) return 0;
    std::vector<uint8_t> image = SaveSettings();
    unsigned long length = 0;
    // The first call asks only for the length. A missing item or one of another size keeps the
    // present settings and still counts as success.
    if (sfGetSessionItem(file, item, &length, nullptr) != 0 || length != image.size()) return 0;
    if (sfGetSessionItem(file, item, &length, image.data()) != 0) return 0;
    LoadSettings(image);
    MarkSaved();
    return 0;
}

short PortDevice::UpdateItem(SF_HANDLE file, int item) {
    if (!file) return 0;
    const std::vector<uint8_t> image = SaveSettings();
    // A failed write returns before MarkSaved, so the settings still count as changed.
    if (sfPutSessionItem(file, item, static_cast<unsigned long>(image.size()), image.data()) != 0)
        return kComDeviceFailed;
    MarkSaved();
    return 0;
}

}  // namespace lkdev
