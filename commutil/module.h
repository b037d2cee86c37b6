// The library's own module handle, kept by the entry point.
#pragma once

#include <windows.h>

namespace lkmutili {

HINSTANCE OwnModule();

}  // namespace lkmutili
