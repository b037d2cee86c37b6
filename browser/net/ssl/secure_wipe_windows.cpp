/*
 * Zeroes memory with SecureZeroMemory, skipping null, which an empty vector may return.
 */
#include <windows.h>

#include "secure_bytes.h"

void SslWipe(void* data, std::size_t size) {
    if (data) SecureZeroMemory(data, size);
}
