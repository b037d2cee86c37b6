// The list of URLs visited in the last 30 days, in one file that every browser process of the
// user shares. Each call maps the file under the mutex "ZRVURL_M", works and unmaps it again.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "win_handle.h"

class CVisitedUrlList {
public:
    CVisitedUrlList();
    ~CVisitedUrlList();
    CVisitedUrlList(const CVisitedUrlList&) = delete;
    CVisitedUrlList& operator=(const CVisitedUrlList&) = delete;

    // The list file; start-up passes ExtensionPath joined with "Web\Visited URLs".
    void Init(std::string path);
    BOOL IsVisited(const char* url);
    void MarkVisited(const char* url);
    // The answers of IsVisited for many URLs, such as the links of one page, from one opening
    // of the file.
    std::vector<bool> AreVisited(const std::vector<std::string>& urls);
    // The texts of every unexpired entry as recorded, from one opening of the file: what a page
    // asks of each of its links while it is laid out (visited_list::VisitedSet).
    std::vector<std::string> VisitedTexts();

    // Seconds since 1970 UTC; the system clock unless a test sets another.
    void SetClock(std::function<std::int64_t()> now) { m_now = std::move(now); }

private:
    bool Open(DWORD size);
    bool OpenOnce(DWORD size, bool& headerBad);
    void Close();
    // Walks the mapped file; a cut-off last record is cut away.
    bool Truncate(DWORD size);

    CNetHandle m_mutex;
    CNetHandle m_file;
    CNetHandle m_mapping;
    CMappedView m_view;
    DWORD m_size = 0;
    std::string m_path;
    std::function<std::int64_t()> m_now;
};

std::string VisitedListPath(const std::string& extensionPath);
