// The byte rings that the device libraries and raw playback share with the comm-port layer.
#include <cstring>
#include <new>

#include "lk_circ_buffer.h"

CircBuffer::CircBuffer() : m_storage(nullptr), m_size(0), m_write(nullptr), m_read(nullptr) {}

CircBuffer::CircBuffer(const CircBuffer& other) : CircBuffer() {
    CopyFrom(other);
}

CircBuffer& CircBuffer::operator=(const CircBuffer& other) {
    if (this != &other) CopyFrom(other);
    return *this;
}

CircBuffer::~CircBuffer() {
    Release();
}

void CircBuffer::Release() {
    delete[] m_storage;
    m_storage = nullptr;
    m_size = 0;
    m_write = m_read = nullptr;
}

// Storage of the same size with the same positions; a copy that cannot get its storage is empty.
void CircBuffer::CopyFrom(const CircBuffer& other) {
    Release();
    if (!other.m_storage) return;
    m_storage = new (std::nothrow) char[other.m_size];
    if (!m_storage) return;
    m_size = other.m_size;
    std::memcpy(m_storage, other.m_storage, m_size);
    m_write = m_storage + (other.m_write - other.m_storage);
    m_read = m_storage + (other.m_read - other.m_storage);
}

int CircBuffer::initialize(unsigned short size) {
    Release();
    if (size == 0) return -1;
    m_storage = new (std::nothrow) char[size];
    if (!m_storage) return -1;
    m_size = size;
    m_write = m_read = m_storage;
    return 0;
}

void CircBuffer::clear() {
    m_write = m_read = m_storage;
}

unsigned short CircBuffer::dataSize() const {
    if (!m_storage) return 0;
    if (m_write >= m_read) return static_cast<unsigned short>(m_write - m_read);
    return static_cast<unsigned short>(m_size + (m_write - m_read));
}

unsigned short CircBuffer::room() const {
    if (!m_storage) return 0;
    return static_cast<unsigned short>(m_size - dataSize() - 1);
}

int CircBuffer::put(char c) {
    if (room() == 0) return -1;
    *m_write++ = c;
    if (m_write == m_storage + m_size) m_write = m_storage;
    return 0;
}

int CircBuffer::put(const char* bytes, unsigned short count) {
    if (count > room()) return -1;
    if (count == 0) return 0;
    const size_t to_end = static_cast<size_t>(m_storage + m_size - m_write);
    const size_t first = count < to_end ? count : to_end;
    std::memcpy(m_write, bytes, first);
    std::memcpy(m_storage, bytes + first, count - first);
    m_write += count;
    if (m_write >= m_storage + m_size) m_write -= m_size;
    return 0;
}

int CircBuffer::putBack(char c) {
    if (room() == 0) return -1;
    if (m_read == m_storage) m_read = m_storage + m_size;
    *--m_read = c;
    return 0;
}

int CircBuffer::putBack(char* bytes, int count) {
    if (count < 0 || count > room()) return -1;
    for (int i = count - 1; i >= 0; --i) {
        if (m_read == m_storage) m_read = m_storage + m_size;
        *--m_read = bytes[i];
    }
    return 0;
}

short CircBuffer::getBack() {
    if (dataSize() == 0) return -1;
    if (m_write == m_storage) m_write = m_storage + m_size;
    return static_cast<unsigned char>(*--m_write);
}

short CircBuffer::get() {
    if (dataSize() == 0) return -1;
    const unsigned char c = static_cast<unsigned char>(*m_read++);
    if (m_read == m_storage + m_size) m_read = m_storage;
    return c;
}

short CircBuffer::peek() const {
    if (dataSize() == 0) return -1;
    return static_cast<unsigned char>(*m_read);
}

unsigned short CircBuffer::get(char* buffer, unsigned short count) {
    const unsigned short wanted = count < dataSize() ? count : dataSize();
    unsigned short taken = 0;
    while (taken < wanted) {
        const short c = get();
        if (c < 0) break;
        buffer[taken++] = static_cast<char>(c);
    }
    return taken;
}

// ---------------------------------------------------------------------------------------------

namespace {

class Locked {
public:
    explicit Locked(CRITICAL_SECTION* lock) : m_lock(lock) { EnterCriticalSection(m_lock); }
    ~Locked() { LeaveCriticalSection(m_lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    CRITICAL_SECTION* m_lock;
};

}  // namespace

CircBuffSync::CircBuffSync()
    : m_lock{}, m_roomEvent(nullptr), m_threshold(0), m_lockReady(false), m_roomSignalled(false) {}

CircBuffSync::CircBuffSync(const CircBuffSync& other) : CircBuffSync() {
    *this = other;
}

CircBuffSync& CircBuffSync::operator=(const CircBuffSync& other) {
    if (this == &other) return *this;
    CopyFrom(other);
    if (m_storage && !m_lockReady) {
        InitializeCriticalSection(&m_lock);
        m_lockReady = true;
    }
    if (other.m_roomEvent && m_storage)
        enableRoomNotify(other.m_threshold, 1);
    else
        enableRoomNotify(0, 0);
    return *this;
}

CircBuffSync::~CircBuffSync() {
    if (m_lockReady) DeleteCriticalSection(&m_lock);
    if (m_roomEvent) CloseHandle(m_roomEvent);
}

int CircBuffSync::initialize(unsigned short size) {
    if (CircBuffer::initialize(size) != 0) return -1;
    if (!m_lockReady) {
        InitializeCriticalSection(&m_lock);
        m_lockReady = true;
    }
    return 0;
}

void CircBuffSync::clear() {
    if (!m_lockReady) return;
    Locked hold(&m_lock);
    CircBuffer::clear();
    SignalRoom();
}

int CircBuffSync::put(const char* bytes, unsigned short count) {
    if (!m_lockReady) return -1;
    Locked hold(&m_lock);
    const int r = CircBuffer::put(bytes, count);
    if (r == 0 && room() < m_threshold) UnsignalRoom();
    return r;
}

int CircBuffSync::put(char c) {
    if (!m_lockReady) return -1;
    Locked hold(&m_lock);
    const int r = CircBuffer::put(c);
    if (r == 0 && room() < m_threshold) UnsignalRoom();
    return r;
}

int CircBuffSync::putBack(char* bytes, int count) {
    if (!m_lockReady) return -1;
    Locked hold(&m_lock);
    const int r = CircBuffer::putBack(bytes, count);
    if (r == 0) UnsignalRoom();
    return r;
}

int CircBuffSync::putBack(char c) {
    if (!m_lockReady) return -1;
    Locked hold(&m_lock);
    const int r = CircBuffer::putBack(c);
    if (r == 0) UnsignalRoom();
    return r;
}

void CircBuffSync::SignalRoom() {
    if (m_roomEvent && !m_roomSignalled) {
        SetEvent(m_roomEvent);
        m_roomSignalled = true;
    }
}

void CircBuffSync::UnsignalRoom() {
    if (m_roomEvent && m_roomSignalled) {
        ResetEvent(m_roomEvent);
        m_roomSignalled = false;
    }
}

void CircBuffSync::UpdateAfterTake() {
    if (room() >= m_threshold) SignalRoom();
}

unsigned short CircBuffSync::get(char* buffer, unsigned short count) {
    if (!m_lockReady) return 0;
    Locked hold(&m_lock);
    const unsigned short taken = CircBuffer::get(buffer, count);
    if (taken) UpdateAfterTake();
    return taken;
}

short CircBuffSync::get() {
    if (!m_lockReady) return -1;
    Locked hold(&m_lock);
    const short c = CircBuffer::get();
    if (c != -1) UpdateAfterTake();
    return c;
}

int CircBuffSync::enableRoomNotify(unsigned short threshold, int on) {
    // Under the lock, so that a consumer's get never pairs the new event with the old threshold.
    if (m_lockReady) EnterCriticalSection(&m_lock);
    if (m_roomEvent) {
        CloseHandle(m_roomEvent);
        m_roomEvent = nullptr;
    }
    m_roomSignalled = false;
    int result = 0;
    if (on) {
        m_threshold = threshold;
        m_roomEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        if (!m_roomEvent)
            result = -1;
        else if (room() >= m_threshold)
            SignalRoom();
    }
    if (m_lockReady) LeaveCriticalSection(&m_lock);
    return result;
}

unsigned long CircBuffSync::waitRoomNotify(void* const* handles, unsigned long count) {
    if (!m_roomEvent) return 0;
    if (count == 0 || !handles) return WaitForSingleObject(m_roomEvent, INFINITE);
    HANDLE all[MAXIMUM_WAIT_OBJECTS];
    if (count > MAXIMUM_WAIT_OBJECTS - 1) count = MAXIMUM_WAIT_OBJECTS - 1;
    all[0] = m_roomEvent;
    for (unsigned long i = 0; i < count; ++i) all[i + 1] = handles[i];
    return WaitForMultipleObjects(count + 1, all, FALSE, INFINITE);
}
