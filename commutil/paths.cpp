// Names the file system reports, file search, the inert file stream and Windows version tests.
#include <windows.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "lkmutili.h"

namespace {

constexpr int kFullNameSize = 260;

std::string ReportedName(const WIN32_FIND_DATAA& found) {
    return found.cAlternateFileName[0] ? found.cAlternateFileName : found.cFileName;
}

// The name the file system reports for one entry; nothing when it does not exist.
bool Lookup(const std::string& path, std::string& name) {
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(path.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    name = ReportedName(found);
    return true;
}

std::vector<std::string> Components(const std::string& rest) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= rest.size()) {
        const size_t slash = rest.find('\\', start);
        const std::string part =
            rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!part.empty()) parts.push_back(part);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return parts;
}

bool DiskPathName(const std::string& path, std::string& result) {
    std::string root, rest;
    if (path.size() >= 2 && path[1] == ':') {
        root = path.substr(0, 2);
        rest = path.substr(2);
    } else if (path.rfind("\\\\", 0) == 0) {
        const size_t server = path.find('\\', 2);
        if (server == std::string::npos) return false;
        const size_t share = path.find('\\', server + 1);
        if (share == std::string::npos) return false;
        root = path.substr(0, share);
        rest = path.substr(share);
    } else {
        rest = path;
    }
    const bool trailingSeparator = !rest.empty() && rest.back() == '\\';
    const auto parts = Components(rest);
    std::string rewritten;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string name;
        if (!Lookup(root + rewritten + "\\" + parts[i], name)) return false;
        const bool nothingBefore = root.empty() && rewritten.empty();
        const bool last = i + 1 == parts.size();
        rewritten += (last && nothingBefore ? "" : "\\") + name;
    }
    if (trailingSeparator) rewritten += "\\";
    result = root + rewritten;
    return true;
}

}  // namespace

extern "C" {

int __stdcall duGetDiskPathName(const char* path, char* buffer, int size) {
    if (buffer && size > 0) buffer[0] = 0;
    std::string result;
    if (!path || !DiskPathName(path, result)) return 0;
    if (buffer && size > 0) {
        // Room for the text and its terminator, as callers have always sized it.
        const int keep = size - 2 < 0 ? 0 : size - 2;
        const size_t copied =
            result.size() < static_cast<size_t>(keep) ? result.size() : static_cast<size_t>(keep);
        std::memcpy(buffer, result.data(), copied);
        buffer[copied] = 0;
    }
    return static_cast<int>(result.size());
}

int __stdcall duGetDiskFileName(const char* path, char* buffer, int size) {
    if (buffer && size > 0) buffer[0] = 0;
    std::string name;
    if (!path || !Lookup(path, name)) return 0;
    if (!buffer || size <= 0) return 0;
    duStrCopy(buffer, name.c_str(), size);
    return lstrlenA(buffer);
}

int __stdcall duIsWindows3() {
    return 0;
}
int __stdcall duIsChicago16() {
    return 0;
}
int __stdcall duIsNT16() {
    return 0;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
int __stdcall duIsChicago32() {
    const DWORD version = GetVersion();
    return (version & 0x80000000) && LOBYTE(LOWORD(version)) >= 4 ? 1 : 0;
}
int __stdcall duIsWin32s() {
    const DWORD version = GetVersion();
    return (version & 0x80000000) && LOBYTE(LOWORD(version)) < 4 ? 1 : 0;
}
int __stdcall duIsNT32() {
    return (GetVersion() & 0x80000000) ? 0 : 1;
}
#pragma GCC diagnostic pop

}  // extern "C"

// ---- DFileFind ------------------------------------------------------------------------------

namespace {

char* CopyOf(const char* text) {
    const size_t length = std::strlen(text);
    char* copy = new (std::nothrow) char[length + 1];
    if (copy) std::memcpy(copy, text, length + 1);
    return copy;
}

}  // namespace

DFileFind::DFileFind()
    : m_started(FALSE),
      m_current(FALSE),
      m_pattern(nullptr),
      m_directory(nullptr),
      m_fullName(nullptr),
      m_findData{},
      m_find(INVALID_HANDLE_VALUE) {}

DFileFind::DFileFind(const char* pattern) : DFileFind() {
    SetSearch(pattern);
}

DFileFind::~DFileFind() {
    CloseSearch();
    delete[] m_pattern;
    delete[] m_directory;
    delete[] m_fullName;
}

void DFileFind::CloseSearch() {
    if (m_find != INVALID_HANDLE_VALUE) FindClose(m_find);
    m_find = INVALID_HANDLE_VALUE;
    m_current = FALSE;
}

int DFileFind::SetSearch(const char* pattern) {
    CloseSearch();
    m_started = FALSE;
    delete[] m_pattern;
    delete[] m_directory;
    m_pattern = CopyOf(pattern ? pattern : "");
    m_directory = CopyOf(m_pattern ? m_pattern : "");
    if (m_directory) {
        char* cut = nullptr;
        for (char* p = m_directory; *p; ++p) {
            if (*p == '\\' || *p == '/' || *p == ':') cut = p;
        }
        if (cut) {
            cut[1] = 0;
        } else {
            m_directory[0] = 0;
        }
    }
    return 0;
}

int DFileFind::SkipDotEntries() {
    // Only the alternate name is looked at: entries without one, "." and ".." among them, stay.
    while (m_findData.cAlternateFileName[0] == '.') {
        if (!FindNextFileA(m_find, &m_findData)) {
            CloseSearch();
            return 1;
        }
    }
    m_current = TRUE;
    return 0;
}

int DFileFind::FindFirst() {
    CloseSearch();
    m_started = TRUE;
    if (!m_pattern || !m_pattern[0]) return 1;
    m_find = FindFirstFileA(m_pattern, &m_findData);
    if (m_find == INVALID_HANDLE_VALUE) return 1;
    return SkipDotEntries();
}

int DFileFind::FindNext() {
    if (!m_started) return FindFirst();
    if (m_find == INVALID_HANDLE_VALUE) return 1;
    m_current = FALSE;
    if (!FindNextFileA(m_find, &m_findData)) {
        CloseSearch();
        return 1;
    }
    return SkipDotEntries();
}

const char* DFileFind::GetFilename() {
    if (!m_current) return nullptr;
    return m_findData.cAlternateFileName[0] ? m_findData.cAlternateFileName : m_findData.cFileName;
}

const char* DFileFind::GetLongFilename() {
    return m_current ? m_findData.cAlternateFileName : nullptr;
}

const char* DFileFind::GetShortFilename() {
    return m_current ? m_findData.cFileName : nullptr;
}

const char* DFileFind::GetFullname() {
    if (!m_current) return nullptr;
    if (!m_fullName) m_fullName = new (std::nothrow) char[kFullNameSize];
    if (!m_fullName) return nullptr;
    duStrCopy(m_fullName, m_directory ? m_directory : "", kFullNameSize);
    duStrAppend(m_fullName, GetFilename(), kFullNameSize);
    return m_fullName;
}

// ---- The inert file stream ------------------------------------------------------------------

namespace {

// Answers every call with success and does nothing, but never leaves an output unwritten.
class InertStream final : public IStream {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IStream)) {
            *out = static_cast<IStream*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        ++m_references;
        return 0;
    }
    ULONG STDMETHODCALLTYPE Release() override {
        if (--m_references == 0) delete this;
        return 0;
    }
    HRESULT STDMETHODCALLTYPE Read(void*, ULONG, ULONG* read) override { return Zero(read); }
    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG* written) override { return Zero(written); }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER* position) override {
        if (position) position->QuadPart = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER* read,
                                     ULARGE_INTEGER* written) override {
        if (read) read->QuadPart = 0;
        if (written) written->QuadPart = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
        if (stat) std::memset(stat, 0, sizeof *stat);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IStream** clone) override {
        if (clone) *clone = nullptr;
        return E_NOTIMPL;
    }

private:
    static HRESULT Zero(ULONG* count) {
        if (count) *count = 0;
        return S_OK;
    }
    ULONG m_references = 1;
};

}  // namespace

extern "C" HRESULT __stdcall FileIStreamCreateFromFile(const char*, long, long, IStream** stream) {
    if (!stream) return S_OK;
    *stream = new (std::nothrow) InertStream;
    return S_OK;
}
