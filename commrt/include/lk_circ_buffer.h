// Byte rings shared between the run time and the device libraries. Both classes are exported from
// LKUTIL with their virtual tables; a device library built against this header shares their layout
// and slot order. Storage is allocated and freed inside LKUTIL only (new[]/delete[]).
#pragma once

#include <windows.h>

#include <cstdint>

#ifdef LKUTIL_BUILD
#define LKUTIL_CLASS __declspec(dllexport)
#else
#define LKUTIL_CLASS __declspec(dllimport)
#endif

// A ring of bytes that holds at most size - 1 of them, with put-back at the front. One thread at a
// time.
class LKUTIL_CLASS CircBuffer {
public:
    CircBuffer();
    // Copies own their storage: the bytes are duplicated, never shared.
    CircBuffer(const CircBuffer& other);
    CircBuffer& operator=(const CircBuffer& other);
    virtual ~CircBuffer();

    // 0, or -1 when the storage cannot be allocated.
    virtual int initialize(unsigned short size);
    virtual void clear();
    // 0, or -1 when the bytes do not fit (nothing is written then).
    virtual int put(const char* bytes, unsigned short count);
    virtual int put(char c);
    // Pushes bytes in front of the unread data so that the first of them is read next. A negative
    // count, or one that does not fit, gives -1 and changes nothing.
    virtual int putBack(char* bytes, int count);
    virtual int putBack(char c);
    // The byte written last (0-255), taken away; -1 when empty.
    virtual short getBack();
    // Up to count of the oldest bytes; the number taken.
    virtual unsigned short get(char* buffer, unsigned short count);
    // The oldest byte (0-255), taken away; -1 when empty.
    virtual short get();
    virtual short peek() const;

    unsigned short dataSize() const;
    unsigned short room() const;

protected:
    void CopyFrom(const CircBuffer& other);
    void Release();

    char* m_storage;
    unsigned short m_size;
    char* m_write;
    char* m_read;
};

// A CircBuffer with a lock around every operation and a "room" event that a producer thread can
// wait on until enough space is free. One producer and one consumer thread may share it.
class LKUTIL_CLASS CircBuffSync : public CircBuffer {
public:
    CircBuffSync();
    // A copy has its own storage, lock and event; it copies the bytes and the room threshold.
    CircBuffSync(const CircBuffSync& other);
    CircBuffSync& operator=(const CircBuffSync& other);
    ~CircBuffSync() override;

    int initialize(unsigned short size) override;
    void clear() override;
    int put(const char* bytes, unsigned short count) override;
    int put(char c) override;
    int putBack(char* bytes, int count) override;
    int putBack(char c) override;
    unsigned short get(char* buffer, unsigned short count) override;
    short get() override;

    // on: (re)creates the room event, signalled while room() >= threshold; off: closes it. 0, or -1
    // when the event cannot be created.
    int enableRoomNotify(unsigned short threshold, int on);
    // Waits without time-out for room (0) or one of the extra handles (1 + i); 0 at once without a
    // room event.
    unsigned long waitRoomNotify(void* const* handles, unsigned long count);

private:
    void UpdateAfterTake();
    void SignalRoom();
    void UnsignalRoom();

    CRITICAL_SECTION m_lock;
    HANDLE m_roomEvent;
    unsigned short m_threshold;
    bool m_lockReady;
    // What the room event was last set to. Only this object sets or resets it, always under the
    // lock, so a get need not ask the system about the event for every byte.
    bool m_roomSignalled;
};
