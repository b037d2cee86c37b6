// Calling convention and shared integer types of the run time's exports.
#pragma once

#include <stdint.h>

#if defined(_WIN32)
#define LKAPI __stdcall
#define LKCDECL __cdecl
#else
#define LKAPI
#define LKCDECL
#endif
