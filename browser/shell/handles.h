// Holders of mutexes and events that close their handles, and the scoped lock over them.
#pragma once

#include <windows.h>

class CWaitHandle {
public:
    explicit CWaitHandle(HANDLE handle) : m_hHandle(handle) {}
    virtual ~CWaitHandle() {
        if (m_hHandle) ::CloseHandle(m_hHandle);
    }
    CWaitHandle(const CWaitHandle&) = delete;
    CWaitHandle& operator=(const CWaitHandle&) = delete;

    // Gives the object back: releases a mutex, sets an event.
    virtual void Release() = 0;
    HANDLE Get() const { return m_hHandle; }
    // Waits without a limit; an abandoned mutex counts as acquired.
    bool Wait() const {
        const DWORD result = ::WaitForSingleObject(m_hHandle, INFINITE);
        return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
    }

protected:
    HANDLE m_hHandle;
};

class CMutexHandle : public CWaitHandle {
public:
    explicit CMutexHandle(const char* name = nullptr) : CWaitHandle(::CreateMutexA(nullptr, FALSE, name)) {}
    void Release() override { ::ReleaseMutex(m_hHandle); }
};

class CEventHandle : public CWaitHandle {
public:
    explicit CEventHandle(const char* name = nullptr)
        : CWaitHandle(::CreateEventA(nullptr, TRUE, FALSE, name)) {}
    // Takes over a handle, for example one duplicated from another process.
    struct Adopt {};
    CEventHandle(Adopt, HANDLE handle) : CWaitHandle(handle) {}
    void Release() override { ::SetEvent(m_hHandle); }
};

// Releases its holder when the scope ends, also by an exception.
class CHandleLock {
public:
    explicit CHandleLock(CWaitHandle* handle) : m_pHandle(handle) {}
    ~CHandleLock() {
        if (m_pHandle) m_pHandle->Release();
    }
    CHandleLock(const CHandleLock&) = delete;
    CHandleLock& operator=(const CHandleLock&) = delete;

private:
    CWaitHandle* m_pHandle;
};
