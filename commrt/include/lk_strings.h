// In-place string editing and number conversion shared by the host and the drivers.
#pragma once

#include <stddef.h>

#include "lk_api.h"

#ifdef __cplusplus
extern "C" {
#endif

// Edits strings in the buffer the caller passes, and converts between numbers and text in both
// directions.
int LKAPI strinsert(char* string, const char* text, uint32_t position, uint32_t limit);
char* LKAPI strdel(char* string, uint32_t position, uint32_t count);
// No limit is passed here, unlike strinsert, so the caller must leave room for a text longer than
// the pattern.
int LKAPI strreplace(char* string, const char* pattern, const char* text);
char* LKAPI trim(char* string);
uint16_t LKAPI strlentrim(const char* string);
uint32_t LKAPI strlentrunc(const char* buffer, uint32_t n);
void* LKAPI _fmemdup(const void* block, uint32_t size);
char* LKAPI far_ltoa(int32_t value, char* buffer, int radix);
int32_t LKAPI far_atol(const char* text);
long LKAPI _fstrtol(const char* text, char** end, int radix);

#ifdef __cplusplus
}
#endif
