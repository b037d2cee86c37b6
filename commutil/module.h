// What the entry point keeps: the library's own module handle and the location-change message;
// and the other libraries that parts of it load.
#pragma once

#include <windows.h>

namespace lkmutili {

HINSTANCE OwnModule();

// "ZrcLocationChange", registered when the library is attached; posted when the current location
// changes.
UINT LocationChangeMessage();

// A library loaded for as long as the object lives; a missing library has no entries.
class Library {
public:
    explicit Library(const char* name) : m_module(LoadLibraryA(name)) {}
    ~Library() {
        if (m_module) FreeLibrary(m_module);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    // The named entry as a Function, or null.
    template <typename Function = FARPROC>
    Function Entry(const char* name) const {
        return m_module ? reinterpret_cast<Function>(GetProcAddress(m_module, name)) : nullptr;
    }

private:
    HMODULE m_module;
};

}  // namespace lkmutili
