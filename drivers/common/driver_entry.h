// What every connection driver's entry points do alike: bind an instance to the session the
// connection manager hands over, answer for a missing instance, and keep exceptions inside.
//
// Use:
//   class Instance : public lk::drivers::DriverSession { ... };
//
//   uint16_t LKAPI cnctdrvInitialize(void** data, CNCT_HANDLE handle) {
//       return lk::drivers::CreateInstance<Instance>(data, handle, [](Instance& self) {
//           ...;                 // read the items, make the window
//           return CNCT_OK;      // anything else: the instance is deleted and that is returned
//       });
//   }
//   uint16_t LKAPI cnctdrvDestroy(void** data) {
//       return lk::drivers::DestroyInstance<Instance>(data, [](Instance& self) { ...; });
//   }
//   uint16_t LKAPI cnctdrvDialNow(void* data) {
//       return lk::drivers::WithInstance<Instance>(data, CNCT_ERR_NULL, [](Instance& self) {
//           ...;
//           return CNCT_OK;
//       });
//   }
//
// Every helper is noexcept: what the body throws becomes the stated answer (CNCT_ERR_MEMORY
// unless given), so no exception leaves an export.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "lk_cloop.h"
#include "lk_cnct.h"
#include "lk_com.h"
#include "lksf.h"
#include "lkutil.h"

namespace lk::drivers {

// The session a driver instance serves: its connection, the session record and the port and
// data loop of that session. A driver's instance class derives from it.
struct DriverSession {
    CNCT_HANDLE connection = nullptr;
    SESSION_RECORD* session = nullptr;
    COM_HANDLE com = nullptr;
    CLOOP_HANDLE* loop = nullptr;

    // Takes the session record, port and data loop of the connection; all stay null without one.
    void Bind(CNCT_HANDLE handle);
    // The instance on the client side of a split session (it has the windows, the port server
    // has the port).
    bool Client() const { return session && session->client_session; }
    // The session file, where the session has one (0 or less without). Its items are read and
    // written by the side that holds it: the client of a split session, or a session that runs
    // alone; the port server's copy of a split session has none and takes its settings from the
    // client.
    SF_HANDLE File() const;
    // The attempts the connection manager holds for the next connect only; none when it holds none.
    std::optional<uint32_t> TemporaryAttempts() const {
        uint32_t value = 0;
        if (cnctQueryTemporaryAttempts(connection, &value) != CNCT_OK || value == 0) return std::nullopt;
        return value;
    }
};

// Runs an entry point's body; an exception becomes on_exception.
template <class Result, class Body>
Result Guarded(Result on_exception, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return on_exception;
    }
}

// Runs an entry point's body on the instance behind data: a null data answers on_null.
template <class T, class Body>
uint16_t WithInstance(void* data, uint16_t on_null, Body&& body,
                      uint16_t on_exception = CNCT_ERR_MEMORY) noexcept {
    if (!data) return on_null;
    try {
        return body(*static_cast<T*>(data));
    } catch (...) {
        return on_exception;
    }
}

// The initialize entry: a new T bound to handle, set up by setup(T&) -> uint16_t. Without a
// place for it CNCT_ERR_NO_INIT, without memory CNCT_ERR_MEMORY; a setup that does not answer
// CNCT_OK deletes the instance and its answer is returned.
template <class T, class Setup>
uint16_t CreateInstance(void** data, CNCT_HANDLE handle, Setup&& setup) noexcept {
    if (!data) return CNCT_ERR_NO_INIT;
    T* self = nullptr;
    try {
        self = new (std::nothrow) T();
        if (!self) return CNCT_ERR_MEMORY;
        self->Bind(handle);
        const uint16_t result = setup(*self);
        if (result != CNCT_OK) {
            delete self;
            return result;
        }
    } catch (...) {
        delete self;
        return CNCT_ERR_MEMORY;
    }
    *data = self;
    return CNCT_OK;
}

// The destroy entry: teardown(T&) runs, the instance is deleted and *data cleared. A missing
// instance is no error.
template <class T, class Teardown>
uint16_t DestroyInstance(void** data, Teardown&& teardown) noexcept {
    if (!data || !*data) return CNCT_OK;
    T* self = static_cast<T*>(*data);
    try {
        teardown(*self);
    } catch (...) {
    }
    delete self;
    *data = nullptr;
    return CNCT_OK;
}

// Copies a text into a field of size bytes, stopping at the text's NUL or its limit, cut and
// always terminated; nothing for a null field or size 0.
void CopyText(char* field, size_t size, std::string_view text);
void CopyText(char* field, size_t size, const char* text, size_t text_limit = SIZE_MAX);

// A text that may lack its NUL, read up to limit bytes; empty for null.
std::string FromField(const char* text, size_t limit);

}  // namespace lk::drivers
