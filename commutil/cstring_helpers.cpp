// Zero-ended string routines shared with the run time and the drivers, DBuffer and DUBool.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "lkmutili.h"

namespace {

size_t BoundedLength(const char* text, int size) {
    const void* end = std::memchr(text, 0, static_cast<size_t>(size));
    return end ? static_cast<size_t>(static_cast<const char*>(end) - text) : static_cast<size_t>(size);
}

}  // namespace

extern "C" {

char* __stdcall duStrCopy(char* dest, const char* src, int size) {
    if (size <= 0) return dest;
    std::memset(dest, 0, static_cast<size_t>(size));
    lstrcpynA(dest, src, size);
    return dest;
}

char* __stdcall duStrAppend(char* dest, const char* src, int size) {
    if (size <= 0) return dest;
    const size_t used = BoundedLength(dest, size);
    // A text that already fills the buffer leaves no room, not even for a new terminator.
    if (used + 1 >= static_cast<size_t>(size)) return dest;
    const int room = size - static_cast<int>(used);
    std::memset(dest + used, 0, static_cast<size_t>(room));
    lstrcpynA(dest + used, src, room);
    return dest;
}

char* __stdcall duStrFind(const char* text, int c) {
    return const_cast<char*>(std::strchr(text, c));
}

char* __stdcall duStrReverseFind(const char* text, int c) {
    return const_cast<char*>(std::strrchr(text, c));
}

char* __stdcall duStrFindString(const char* text, const char* pattern) {
    return const_cast<char*>(std::strstr(text, pattern));
}

char* __stdcall duStrToken(char* text, const char* delimiters) {
    return std::strtok(text, delimiters);
}

int __stdcall duStrSpanExcluding(const char* text, const char* set) {
    return static_cast<int>(std::strcspn(text, set));
}

char* __stdcall duStrMakeLower(char* text) {
    for (char* p = text; *p; ++p) {
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
    }
    return text;
}

char* __stdcall duStrMakeUpper(char* text) {
    for (char* p = text; *p; ++p) {
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
    }
    return text;
}

namespace {

using CompareFunction = int(WINAPI*)(LPCSTR, LPCSTR);

int CompareFirst(const char* a, const char* b, int n, CompareFunction compare) {
    if (n < 0) n = 0;
    const size_t size = static_cast<size_t>(n) + 1;
    char* copyA = new (std::nothrow) char[size];
    char* copyB = new (std::nothrow) char[size];
    int result = 0;
    if (copyA && copyB) {
        // lstrcpynA counts the terminator: n + 1 keeps n bytes of each text.
        lstrcpynA(copyA, a, n + 1);
        lstrcpynA(copyB, b, n + 1);
        copyA[n] = 0;
        copyB[n] = 0;
        result = compare(copyA, copyB);
    }
    delete[] copyA;
    delete[] copyB;
    return result;
}

}  // namespace

int __stdcall duStrCompareN(const char* a, const char* b, int n) {
    return CompareFirst(a, b, n, lstrcmpA);
}

int __stdcall duStrCompareNoCaseN(const char* a, const char* b, int n) {
    return CompareFirst(a, b, n, lstrcmpiA);
}

DWORD* __stdcall duFindDWord(DWORD* array, DWORD value, int count) {
    for (int i = 0; i < count; ++i) {
        if (array[i] == value) return array + i;
    }
    return nullptr;
}

}  // extern "C"

// DBuffer

DBuffer::DBuffer(int length) : m_pointer(nullptr), m_length(0) {
    SetLength(length);
}

DBuffer::~DBuffer() {
    Delete(m_pointer);
}

void* DBuffer::operator new(size_t size) {
    return ::operator new(size);
}

void DBuffer::operator delete(void* object) {
    ::operator delete(object);
}

char* DBuffer::New(int length) {
    if (length <= 0) return nullptr;
    char* block = static_cast<char*>(std::calloc(static_cast<size_t>(length), 1));
    return block;
}

char* DBuffer::ReNew(char* old, int oldLength, int newLength) {
    char* block = New(newLength);
    if (block && old) {
        const int keep = oldLength < newLength ? oldLength : newLength;
        if (keep > 0) std::memcpy(block, old, static_cast<size_t>(keep));
    }
    Delete(old);
    return block;
}

void DBuffer::Delete(char* block) {
    std::free(block);
}

void DBuffer::SetLength(int length) {
    if (length <= 0) {
        Delete(m_pointer);
        m_pointer = nullptr;
        m_length = 0;
        return;
    }
    m_pointer = ReNew(m_pointer, m_length, length);
    m_length = m_pointer ? length : 0;
}

int DBuffer::GetLength() const {
    return m_length;
}
char* DBuffer::GetPointer() const {
    return m_pointer;
}
DBuffer::operator char*() const {
    return m_pointer;
}

char* DBuffer::Detach() {
    char* block = m_pointer;
    m_pointer = nullptr;
    m_length = 0;
    return block;
}

void DBuffer::operator=(const DBuffer& other) {
    if (&other == this) return;
    SetLength(other.m_length);
    if (m_pointer && other.m_pointer) std::memcpy(m_pointer, other.m_pointer, static_cast<size_t>(m_length));
}

// DUBool

DUBool::DUBool() : m_value(0) {}
DUBool::~DUBool() = default;
DUBool::operator int() const {
    return m_value;
}

const DUBool& DUBool::operator=(int value) {
    m_value = static_cast<short>(static_cast<unsigned short>(value & 0xFFFF));
    return *this;
}

const DUBool& DUBool::operator=(const DUBool& other) {
    m_value = other.m_value;
    return *this;
}
