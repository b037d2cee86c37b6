#include "visited_url_list.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <unordered_map>

#include "url.h"
#include "visited_list.h"

namespace {

constexpr char kMutexName[] = "ZRVURL_M";

}  // namespace

std::string VisitedListPath(const std::string& extensionPath) {
    std::string path = extensionPath;
    if (!path.empty() && path.back() != '\\') path += '\\';
    return path + "Web\\Visited URLs";
}

CVisitedUrlList::CVisitedUrlList()
    : m_mutex(CreateMutexA(nullptr, FALSE, kMutexName)),
      m_now([] { return static_cast<std::int64_t>(std::time(nullptr)); }) {}

CVisitedUrlList::~CVisitedUrlList() {
    Close();
}

void CVisitedUrlList::Init(std::string path) {
    m_path = std::move(path);
}

bool CVisitedUrlList::OpenOnce(DWORD size, bool& headerBad) {
    headerBad = false;
    m_file = CNetHandle(CreateFileA(m_path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    if (!m_file) return false;
    if (size != 0) {
        if (SetFilePointer(m_file.Get(), static_cast<LONG>(size), nullptr, FILE_BEGIN) ==
                INVALID_SET_FILE_POINTER ||
            !SetEndOfFile(m_file.Get())) {
            Close();
            return false;
        }
    } else {
        const DWORD current = GetFileSize(m_file.Get(), nullptr);
        size = current == 0 || current == INVALID_FILE_SIZE ? visited_list::kHeaderSize : current;
    }
    // Mapped without a name: each call maps the file at its own size, whatever another
    // process mapped before.
    m_mapping = CNetHandle(CreateFileMappingA(m_file.Get(), nullptr, PAGE_READWRITE, 0, size, nullptr));
    if (m_mapping) m_view = CMappedView(MapViewOfFile(m_mapping.Get(), FILE_MAP_WRITE, 0, 0, size), size);
    if (!m_view) {
        Close();
        return false;
    }
    m_size = size;
    const auto header = visited_list::Header();
    if (!existed) {
        std::memcpy(m_view.Bytes().data(), header.data(), header.size());
        m_view.Flush(0, header.size());
        return true;
    }
    headerBad = !visited_list::HasHeader(m_view.Bytes());
    return true;
}

bool CVisitedUrlList::Open(DWORD size) {
    bool headerBad = false;
    if (!OpenOnce(size, headerBad)) return false;
    // A file with a wrong header is replaced by an empty list. One that cannot be deleted (another
    // program holds it) reopens with the same header, so it gets one more try and the call fails.
    if (headerBad) {
        Close();
        DeleteFileA(m_path.c_str());
        if (!OpenOnce(0, headerBad)) return false;
    }
    if (headerBad) {
        Close();
        return false;
    }
    return true;
}

void CVisitedUrlList::Close() {
    m_view.Unmap();
    m_mapping.Close();
    m_file.Close();
    m_size = 0;
}

bool CVisitedUrlList::Truncate(DWORD size) {
    m_view.Flush(0, m_view.Size());
    Close();
    return Open(size);
}

BOOL CVisitedUrlList::IsVisited(const char* url) {
    if (!url) return FALSE;
    const std::string text = StripFtpPassword(url);
    CMutexLock lock(m_mutex.Get());
    if (!Open(0)) return FALSE;
    auto contents = visited_list::Walk(m_view.Bytes());
    // A record cut off by a crash is dropped, and the file ends after the last whole one.
    if (contents.end < m_size && !Truncate(static_cast<DWORD>(contents.end))) return FALSE;
    BOOL visited = FALSE;
    if (const auto* record = visited_list::Find(contents, text)) {
        if (visited_list::IsExpired(*record, m_now())) {
            const auto bytes = m_view.Bytes();
            const std::size_t from = record->offset + record->Size();
            std::memmove(bytes.data() + record->offset, bytes.data() + from, bytes.size() - from);
            Truncate(static_cast<DWORD>(m_size - record->Size()));
        } else {
            visited = TRUE;
        }
    }
    Close();
    return visited;
}

void CVisitedUrlList::MarkVisited(const char* url) {
    if (!url) return;
    const std::string text = StripFtpPassword(url);
    CMutexLock lock(m_mutex.Get());
    if (!Open(0)) return;
    auto contents = visited_list::Walk(m_view.Bytes());
    if (contents.end < m_size && !Truncate(static_cast<DWORD>(contents.end))) return;
    const auto now = static_cast<std::int32_t>(m_now());
    if (const auto* record = visited_list::Find(contents, text)) {
        const auto stamp = visited_list::EncodeRecord("", now);
        const std::size_t at = record->offset + record->url.size() + 1;
        std::memcpy(m_view.Bytes().data() + at, stamp.data() + 1, visited_list::kTimeSize);
        m_view.Flush(at, visited_list::kTimeSize);
    } else {
        const auto bytes = visited_list::EncodeRecord(text, now);
        const DWORD oldSize = m_size;
        if (Truncate(static_cast<DWORD>(oldSize + bytes.size()))) {
            std::memcpy(m_view.Bytes().data() + oldSize, bytes.data(), bytes.size());
            m_view.Flush(oldSize, bytes.size());
        }
    }
    Close();
}

std::vector<std::string> CVisitedUrlList::VisitedTexts() {
    std::vector<std::string> texts;
    CMutexLock lock(m_mutex.Get());
    if (!Open(0)) return texts;
    const auto contents = visited_list::Walk(m_view.Bytes());
    const std::int64_t now = m_now();
    for (const auto& record : contents.records) {
        if (!visited_list::IsExpired(record, now)) texts.push_back(record.url);
    }
    Close();
    return texts;
}

std::vector<bool> CVisitedUrlList::AreVisited(const std::vector<std::string>& urls) {
    std::vector<bool> visited(urls.size());
    CMutexLock lock(m_mutex.Get());
    if (!Open(0)) return visited;
    const auto contents = visited_list::Walk(m_view.Bytes());
    if (contents.end < m_size && !Truncate(static_cast<DWORD>(contents.end))) return visited;
    auto lower = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    std::unordered_multimap<std::string, std::size_t> byText;
    for (std::size_t i = contents.records.size(); i-- > 0;) byText.emplace(lower(contents.records[i].url), i);
    std::vector<bool> removed(contents.records.size());
    const std::int64_t now = m_now();
    for (std::size_t u = 0; u < urls.size(); ++u) {
        const std::string text = StripFtpPassword(urls[u]);
        const CUrl wanted(text.c_str());
        const auto [first, last] = byText.equal_range(lower(text));
        // The first record in file order that is the same resource, as a single lookup finds it.
        std::size_t match = contents.records.size();
        for (auto it = first; it != last; ++it) {
            if (!removed[it->second] && it->second < match &&
                CUrl(contents.records[it->second].url.c_str()).IsSameResource(wanted)) {
                match = it->second;
            }
        }
        if (match == contents.records.size()) continue;
        if (visited_list::IsExpired(contents.records[match], now)) {
            removed[match] = true;
        } else {
            visited[u] = true;
        }
    }
    if (std::find(removed.begin(), removed.end(), true) != removed.end()) {
        const auto bytes = m_view.Bytes();
        std::size_t to = visited_list::kHeaderSize;
        for (std::size_t i = 0; i < contents.records.size(); ++i) {
            const auto& r = contents.records[i];
            if (removed[i]) continue;
            std::memmove(bytes.data() + to, bytes.data() + r.offset, r.Size());
            to += r.Size();
        }
        Truncate(static_cast<DWORD>(to));
    }
    Close();
    return visited;
}
