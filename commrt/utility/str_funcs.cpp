// String editing in the caller's buffer, and number conversion.
#include "lk_strings.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// Edits NUL-terminated strings in place and converts between integers and text. The editing
// functions work in the caller's buffer and allocate nothing, so the caller must provide room for
// growth; strreplace is built from strdel and strinsert.
constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int kMinRadix = 2;
constexpr int kMaxRadix = 36;

bool IsWhite(char c) {
    // The cast matters: isspace is undefined for negative values, which a signed char above 0x7F
    // would give.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

extern "C" {

int LKAPI strinsert(char* string, const char* text, uint32_t position, uint32_t limit) {
    if (!string || !text) return 0;
    const size_t length = std::strlen(string);
    const size_t added = std::strlen(text);
    // The limit counts characters without the NUL, so the buffer needs one byte more. A limit of 0
    // turns the check off.
    if (limit != 0 && length + added > limit) return 0;
    const size_t at = position > length ? length : position;
    // The tail moves with its NUL before the gap is filled: inserting "cd" at 2 in "abef" shifts
    // three bytes. The inserted text must not lie inside the string.
    std::memmove(string + at + added, string + at, length - at + 1);
    std::memcpy(string + at, text, added);
    return 1;
}

char* LKAPI strdel(char* string, uint32_t position, uint32_t count) {
    if (!string) return string;
    const size_t length = std::strlen(string);
    if (position >= length) return string;
    // Comparing with the remaining length avoids an overflow of position + count. Deleting 3 at 2
    // from "abcdef" leaves "abf".
    const size_t removed = count > length - position ? length - position : count;
    std::memmove(string + position, string + position + removed, length - position - removed + 1);
    return string;
}

int LKAPI strreplace(char* string, const char* pattern, const char* text) {
    if (!string || !pattern || !*pattern || !text) return 0;
    char* at = std::strstr(string, pattern);
    if (!at) return 0;
    const size_t position = static_cast<size_t>(at - string);
    strdel(string, static_cast<uint32_t>(position), static_cast<uint32_t>(std::strlen(pattern)));
    // Only the first match is replaced, and no limit is passed, so the buffer must already hold
    // the longer result.
    strinsert(string, text, static_cast<uint32_t>(position), 0);
    return 1;
}

char* LKAPI trim(char* string) {
    if (!string) return string;
    size_t start = 0;
    while (string[start] == ' ') ++start;
    size_t end = std::strlen(string);
    while (end > start && string[end - 1] == ' ') --end;
    // Source and destination overlap, hence memmove. Only blanks are trimmed here, not tabs or
    // line ends.
    std::memmove(string, string + start, end - start);
    string[end - start] = '\0';
    return string;
}

uint16_t LKAPI strlentrim(const char* string) {
    if (!string) return 0;
    size_t end = std::strlen(string);
    while (end > 0 && IsWhite(string[end - 1])) --end;
    return static_cast<uint16_t>(end);
}

// Reads at most n bytes, so the buffer needs no NUL.
uint32_t LKAPI strlentrunc(const char* buffer, uint32_t n) {
    if (!buffer) return 0;
    uint32_t end = 0;
    while (end < n && buffer[end]) ++end;
    while (end > 0 && IsWhite(buffer[end - 1])) --end;
    return end;
}

void* LKAPI _fmemdup(const void* block, uint32_t size) {
    if (!block) return nullptr;
    // One byte is allocated for size 0, so null means a null block or failed allocation.
    void* copy = std::malloc(size ? size : 1);
    if (copy) std::memcpy(copy, block, size);
    return copy;
}

char* LKAPI far_ltoa(int32_t value, char* buffer, int radix) {
    if (!buffer) return buffer;
    if (radix < kMinRadix || radix > kMaxRadix || value == 0 || (value < 0 && radix != 10)) {
        std::strcpy(buffer, "0");
        return buffer;
    }
    char digits[40];
    size_t n = 0;
    // Work on the magnitude in 64 bits so that the most negative value has one.
    int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
    while (magnitude > 0) {
        // Digits come out lowest first and are reversed below: 26 in radix 16 yields A, then 1,
        // and becomes "1A".
        digits[n++] = kDigits[magnitude % radix];
        magnitude /= radix;
    }
    char* out = buffer;
    if (value < 0) *out++ = '-';
    while (n > 0) *out++ = digits[--n];
    *out = '\0';
    return buffer;
}

int32_t LKAPI far_atol(const char* text) {
    if (!text) return 0;
    while (*text == ' ' || *text == '\t') ++text;
    bool negative = false;
    if (*text == '-' || *text == '+') negative = *text++ == '-';
    uint32_t value = 0;
    while (*text >= '0' && *text <= '9') value = value * 10 + static_cast<uint32_t>(*text++ - '0');
    // Unsigned arithmetic wraps without undefined behaviour, so "-2147483648" converts exactly and
    // "4294967297" gives 1.
    return static_cast<int32_t>(negative ? 0u - value : value);
}

long LKAPI _fstrtol(const char* text, char** end, int radix) {
    return std::strtol(text, end, radix);
}

}  // extern "C"
