// What the entry point keeps: the library's own module handle and the location-change message.
#pragma once

#include <windows.h>

namespace lkmutili {

HINSTANCE OwnModule();

// "ZrcLocationChange", registered when the library is attached; posted when the current location
// changes.
UINT LocationChangeMessage();

}  // namespace lkmutili
