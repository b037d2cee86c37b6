// Owners for the kernel objects of the cache and the visited-URL list.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

// Null is the one mark for "no handle". CreateFile fails with INVALID_HANDLE_VALUE and CreateMutex
// with null, and the constructor folds both into null, so one test covers either. Moving is
// allowed and copying is not, so two owners never close the same handle.
class CNetHandle {
public:
    CNetHandle() = default;
    explicit CNetHandle(HANDLE h) : m_handle(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    ~CNetHandle() { Close(); }
    CNetHandle(CNetHandle&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    CNetHandle& operator=(CNetHandle&& other) noexcept {
        // Without this test a self-move would close the handle and lose it.
        if (this != &other) {
            Close();
            m_handle = std::exchange(other.m_handle, nullptr);
        }
        return *this;
    }
    CNetHandle(const CNetHandle&) = delete;
    CNetHandle& operator=(const CNetHandle&) = delete;

    HANDLE Get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }
    void Close() {
        // The member is emptied before the call, so a second Close or the destructor finds nothing
        // to close.
        if (m_handle) CloseHandle(std::exchange(m_handle, nullptr));
    }

private:
    HANDLE m_handle = nullptr;
};

class CMappedView {
public:
    CMappedView() = default;
    // A failed mapping gets size 0 whatever was asked for, so Bytes gives an empty span.
    CMappedView(void* base, std::size_t size)
        : m_base(static_cast<std::uint8_t*>(base)), m_size(base ? size : 0) {}
    ~CMappedView() { Unmap(); }
    CMappedView(CMappedView&& other) noexcept
        : m_base(std::exchange(other.m_base, nullptr)), m_size(std::exchange(other.m_size, 0)) {}
    CMappedView& operator=(CMappedView&& other) noexcept {
        if (this != &other) {
            Unmap();
            m_base = std::exchange(other.m_base, nullptr);
            m_size = std::exchange(other.m_size, 0);
        }
        return *this;
    }
    CMappedView(const CMappedView&) = delete;
    CMappedView& operator=(const CMappedView&) = delete;

    explicit operator bool() const { return m_base != nullptr; }
    std::span<std::uint8_t> Bytes() const { return {m_base, m_size}; }
    std::size_t Size() const { return m_size; }
    void Flush(std::size_t offset, std::size_t length) const {
        // The length is cut to what the view holds: in a view of 4096 bytes, offset 4000 and
        // length 200 flush 96 bytes. Subtracting avoids the overflow that offset + length could
        // have.
        if (m_base && offset < m_size) FlushViewOfFile(m_base + offset, std::min(length, m_size - offset));
    }
    void Unmap() {
        if (m_base) UnmapViewOfFile(std::exchange(m_base, nullptr));
        m_size = 0;
    }

private:
    std::uint8_t* m_base = nullptr;
    std::size_t m_size = 0;
};

// Holds a cross-process mutex for one operation. A holder that died leaves the mutex
// abandoned; the data it guards are checked on every walk, so the wait still counts as taken.
class CMutexLock {
public:
    // The mutex is borrowed and must outlive the lock. A null or failed wait leaves m_held false,
    // so the destructor releases nothing.
    explicit CMutexLock(HANDLE mutex) : m_mutex(mutex) {
        const DWORD r = m_mutex ? WaitForSingleObject(m_mutex, INFINITE) : WAIT_FAILED;
        m_held = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
    }
    ~CMutexLock() {
        if (m_held) ReleaseMutex(m_mutex);
    }
    CMutexLock(const CMutexLock&) = delete;
    CMutexLock& operator=(const CMutexLock&) = delete;

private:
    HANDLE m_mutex;
    bool m_held = false;
};
