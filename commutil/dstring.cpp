// DString: exact-size heap strings in the ANSI code page, sharing one empty text.
#include <windows.h>

#include <cstring>
#include <new>

#include "lkmutili.h"

namespace {

// Assigning "", GetBuffer(0), ReleaseBuffer and the trims store a terminator here, so it must be a
// writable byte of this module; nothing ever stores anything else into it.
char g_emptyText[1] = {0};

bool IsWhiteSpace(unsigned char c) {
    return c == ' ' || (c >= 9 && c <= 13);
}

bool DoubleByteMode() {
    return GetSystemMetrics(SM_DBCSENABLED) != 0;
}

}  // namespace

void DString::Init() {
    m_text = g_emptyText;
    m_length = 0;
    m_allocLength = 0;
}

void DString::SafeDelete(char* text) {
    if (text != g_emptyText) delete[] text;
}

int DString::SafeStrlen(const char* text) {
    return text ? lstrlenA(text) : 0;
}

void DString::AllocBuffer(int length) {
    if (length <= 0) {
        Init();
        return;
    }
    char* text = new (std::nothrow) char[static_cast<size_t>(length) + 1];
    if (!text) {
        Init();
        return;
    }
    text[length] = 0;
    m_text = text;
    m_length = length;
    m_allocLength = length;
}

void DString::AllocCopy(DString& dest, int copyLength, int copyIndex, int extraLength) const {
    const int total = copyLength + extraLength;
    if (total <= 0) {
        dest.Init();
        return;
    }
    dest.AllocBuffer(total);
    if (dest.m_allocLength == 0) return;
    std::memcpy(dest.m_text, m_text + copyIndex, static_cast<size_t>(copyLength));
}

void DString::AssignCopy(int length, const char* source) {
    if (length > m_allocLength) {
        char* text = new (std::nothrow) char[static_cast<size_t>(length) + 1];
        if (!text) return;  // keep the old contents rather than a missing buffer
        std::memcpy(text, source, static_cast<size_t>(length));
        SafeDelete(m_text);
        m_text = text;
        m_allocLength = length;
    } else if (length > 0) {
        // The source may lie inside our own buffer.
        std::memmove(m_text, source, static_cast<size_t>(length));
    }
    m_length = length;
    m_text[length] = 0;
}

void DString::ConcatCopy(int length1, const char* source1, int length2, const char* source2) {
    const int total = length1 + length2;
    AllocBuffer(total);
    if (m_allocLength == 0) return;
    if (length1 > 0) std::memcpy(m_text, source1, static_cast<size_t>(length1));
    if (length2 > 0) std::memcpy(m_text + length1, source2, static_cast<size_t>(length2));
}

void DString::ConcatInPlace(int length, const char* source) {
    if (length <= 0) return;
    if (m_length + length > m_allocLength) {
        const int total = m_length + length;
        char* text = new (std::nothrow) char[static_cast<size_t>(total) + 1];
        if (!text) return;
        std::memcpy(text, m_text, static_cast<size_t>(m_length));
        // The source may be our own text, which stays valid until it is freed below.
        std::memcpy(text + m_length, source, static_cast<size_t>(length));
        SafeDelete(m_text);
        m_text = text;
        m_allocLength = total;
        m_length = total;
    } else {
        std::memmove(m_text + m_length, source, static_cast<size_t>(length));
        m_length += length;
    }
    m_text[m_length] = 0;
}

DString::DString() {
    Init();
}

DString::DString(const DString& other) {
    Init();
    other.AllocCopy(*this, other.m_length, 0, 0);
}

DString::DString(const char* text) {
    Init();
    const int length = SafeStrlen(text);
    if (length > 0) {
        AllocBuffer(length);
        if (m_allocLength) std::memcpy(m_text, text, static_cast<size_t>(length));
    }
}

DString::DString(const char* text, int count) {
    Init();
    if (count > 0 && text) {
        AllocBuffer(count);
        if (m_allocLength) std::memcpy(m_text, text, static_cast<size_t>(count));
    }
}

DString::DString(char c, int count) {
    Init();
    if (count > 0) {
        AllocBuffer(count);
        if (m_allocLength) std::memset(m_text, c, static_cast<size_t>(count));
    }
}

DString::~DString() {
    SafeDelete(m_text);
}

const DString& DString::operator=(const DString& other) {
    AssignCopy(other.m_length, other.m_text);
    return *this;
}

const DString& DString::operator=(const char* text) {
    AssignCopy(SafeStrlen(text), text ? text : g_emptyText);
    return *this;
}

const DString& DString::operator=(char c) {
    AssignCopy(1, &c);
    return *this;
}

const DString& DString::operator+=(const DString& other) {
    ConcatInPlace(other.m_length, other.m_text);
    return *this;
}

const DString& DString::operator+=(const char* text) {
    ConcatInPlace(SafeStrlen(text), text);
    return *this;
}

const DString& DString::operator+=(char c) {
    ConcatInPlace(1, &c);
    return *this;
}

namespace {

DString Joined(const char* a, int lengthA, const char* b, int lengthB) {
    DString result;
    const int total = lengthA + lengthB;
    if (total <= 0) return result;
    char* text = result.GetBufferSetLength(total);
    if (result.GetLength() != total) return result;
    if (lengthA > 0) std::memcpy(text, a, static_cast<size_t>(lengthA));
    if (lengthB > 0) std::memcpy(text + lengthA, b, static_cast<size_t>(lengthB));
    return result;
}

int TextLength(const char* text) {
    return text ? lstrlenA(text) : 0;
}

}  // namespace

DString operator+(const DString& a, const DString& b) {
    return Joined(a, a.GetLength(), b, b.GetLength());
}
DString operator+(const DString& a, const char* b) {
    return Joined(a, a.GetLength(), b, TextLength(b));
}
DString operator+(const char* a, const DString& b) {
    return Joined(a, TextLength(a), b, b.GetLength());
}
DString operator+(const DString& a, char b) {
    return Joined(a, a.GetLength(), &b, 1);
}
DString operator+(char a, const DString& b) {
    return Joined(&a, 1, b, b.GetLength());
}

int DString::GetLength() const {
    return m_length;
}
int DString::GetAllocLength() const {
    return m_allocLength;
}
int DString::IsEmpty() const {
    return m_length == 0 ? 1 : 0;
}
DString::operator const char*() const {
    return m_text;
}
char DString::GetAt(int index) const {
    return m_text[index];
}
char DString::operator[](int index) const {
    return m_text[index];
}
void DString::SetAt(int index, char c) {
    m_text[index] = c;
}

void DString::Empty() {
    SafeDelete(m_text);
    Init();
}

int DString::Compare(const char* other) const {
    return lstrcmpA(m_text, other);
}
int DString::Collate(const char* other) const {
    return lstrcmpA(m_text, other);
}
int DString::CompareNoCase(const char* other) const {
    return lstrcmpiA(m_text, other);
}

int operator==(const DString& a, const DString& b) {
    return a.Compare(b) == 0;
}
int operator==(const DString& a, const char* b) {
    return a.Compare(b) == 0;
}
int operator==(const char* a, const DString& b) {
    return b.Compare(a) == 0;
}
int operator!=(const DString& a, const DString& b) {
    return a.Compare(b) != 0;
}
int operator!=(const DString& a, const char* b) {
    return a.Compare(b) != 0;
}
int operator!=(const char* a, const DString& b) {
    return b.Compare(a) != 0;
}
int operator<(const DString& a, const DString& b) {
    return a.Compare(b) < 0;
}
int operator<(const DString& a, const char* b) {
    return a.Compare(b) < 0;
}
int operator<(const char* a, const DString& b) {
    return b.Compare(a) > 0;
}
int operator<=(const DString& a, const DString& b) {
    return a.Compare(b) <= 0;
}
int operator<=(const DString& a, const char* b) {
    return a.Compare(b) <= 0;
}
int operator<=(const char* a, const DString& b) {
    return b.Compare(a) >= 0;
}
int operator>(const DString& a, const DString& b) {
    return a.Compare(b) > 0;
}
int operator>(const DString& a, const char* b) {
    return a.Compare(b) > 0;
}
int operator>(const char* a, const DString& b) {
    return b.Compare(a) < 0;
}
int operator>=(const DString& a, const DString& b) {
    return a.Compare(b) >= 0;
}
int operator>=(const DString& a, const char* b) {
    return a.Compare(b) >= 0;
}
int operator>=(const char* a, const DString& b) {
    return b.Compare(a) <= 0;
}

void DString::MakeUpper() {
    if (m_allocLength) CharUpperA(m_text);
}

void DString::MakeLower() {
    if (m_allocLength) CharLowerA(m_text);
}

void DString::MakeReverse() {
    for (int i = 0, j = m_length - 1; i < j; ++i, --j) {
        const char c = m_text[i];
        m_text[i] = m_text[j];
        m_text[j] = c;
    }
}

DString DString::Left(int count) const {
    if (count > m_length) count = m_length;
    DString result;
    AllocCopy(result, count, 0, 0);
    return result;
}

DString DString::Right(int count) const {
    if (count > m_length) count = m_length;
    DString result;
    AllocCopy(result, count, m_length - count, 0);
    return result;
}

DString DString::Mid(int first, int count) const {
    DString result;
    if (first > m_length) return result;
    if (first + count > m_length) count = m_length - first;
    AllocCopy(result, count, first, 0);
    return result;
}

DString DString::Mid(int first) const {
    return Mid(first, m_length - first);
}

DString DString::SpanIncluding(const char* set) const {
    return Left(static_cast<int>(std::strspn(m_text, set)));
}

DString DString::SpanExcluding(const char* set) const {
    return Left(static_cast<int>(std::strcspn(m_text, set)));
}

int DString::Find(char c) const {
    if (c == 0) return m_length;
    if (!DoubleByteMode()) {
        const char* hit = std::strchr(m_text, c);
        return hit ? static_cast<int>(hit - m_text) : -1;
    }
    for (const char* p = m_text; *p; p = CharNextA(p)) {
        if (*p == c) return static_cast<int>(p - m_text);
    }
    return -1;
}

int DString::Find(const char* pattern) const {
    if (!DoubleByteMode()) {
        const char* hit = std::strstr(m_text, pattern);
        return hit ? static_cast<int>(hit - m_text) : -1;
    }
    const size_t patternLength = std::strlen(pattern);
    const char* p = m_text;
    for (;;) {
        if (std::strncmp(p, pattern, patternLength) == 0) return static_cast<int>(p - m_text);
        if (!*p) return -1;
        p = CharNextA(p);
    }
}

int DString::ReverseFind(char c) const {
    if (!DoubleByteMode()) {
        const char* hit = duStrReverseFind(m_text, static_cast<unsigned char>(c));
        return hit ? static_cast<int>(hit - m_text) : -1;
    }
    int last = -1;
    for (const char* p = m_text; *p; p = CharNextA(p)) {
        if (*p == c) last = static_cast<int>(p - m_text);
    }
    if (c == 0) return m_length;
    return last;
}

int DString::FindOneOf(const char* set) const {
    if (!DoubleByteMode()) {
        const char* hit = std::strpbrk(m_text, set);
        return hit ? static_cast<int>(hit - m_text) : -1;
    }
    for (const char* p = m_text; *p; p = CharNextA(p)) {
        const size_t width = static_cast<size_t>(CharNextA(p) - p);
        for (const char* s = set; *s; s = CharNextA(s)) {
            const size_t setWidth = static_cast<size_t>(CharNextA(s) - s);
            if (setWidth == width && std::memcmp(p, s, width) == 0) return static_cast<int>(p - m_text);
        }
    }
    return -1;
}

void DString::TrimRight() {
    int runStart = -1;
    for (int i = 0; i < m_length && m_text[i]; ++i) {
        if (IsWhiteSpace(static_cast<unsigned char>(m_text[i]))) {
            if (runStart < 0) runStart = i;
        } else {
            runStart = -1;
        }
    }
    if (runStart >= 0) {
        m_text[runStart] = 0;
        m_length = runStart;
    }
}

void DString::TrimLeft() {
    int skip = 0;
    while (skip < m_length && IsWhiteSpace(static_cast<unsigned char>(m_text[skip]))) ++skip;
    if (skip == 0) return;
    const int remaining = m_length - skip;
    std::memmove(m_text, m_text + skip, static_cast<size_t>(remaining) + 1);
    m_length = remaining;
}

char* DString::GetBuffer(int minLength) {
    if (minLength > m_allocLength) {
        char* text = new (std::nothrow) char[static_cast<size_t>(minLength) + 1];
        if (!text) return m_text;
        std::memcpy(text, m_text, static_cast<size_t>(m_length) + 1);
        SafeDelete(m_text);
        m_text = text;
        m_allocLength = minLength;
    }
    return m_text;
}

void DString::ReleaseBuffer(int newLength) {
    if (newLength == -1) newLength = lstrlenA(m_text);
    if (newLength > m_allocLength) newLength = m_allocLength;
    m_length = newLength;
    m_text[m_length] = 0;
}

char* DString::GetBufferSetLength(int newLength) {
    GetBuffer(newLength);
    if (newLength > m_allocLength) newLength = m_allocLength;
    m_length = newLength;
    m_text[newLength] = 0;
    return m_text;
}

// Other modules build and read these objects directly: their layouts are fixed.
static_assert(sizeof(DString) == sizeof(char*) + 2 * sizeof(int));
static_assert(sizeof(DGetString) == sizeof(char*) + sizeof(char*));
static_assert(sizeof(DBuffer) == sizeof(char*) + sizeof(char*));
static_assert(sizeof(DUBool) == 2);
static_assert(sizeof(IniapiCritical) == sizeof(CRITICAL_SECTION*));
