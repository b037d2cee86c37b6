/*
 * Zeroes memory through volatile stores, which the compiler has to keep.
 */
#include "secure_bytes.h"

void SslWipe(void* data, std::size_t size) {
    volatile auto* bytes = static_cast<volatile unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = 0;
}
