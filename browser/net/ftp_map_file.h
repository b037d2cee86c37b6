// The shared block of one ftp request, in an unnamed page-file mapping that the ftp program
// duplicates from this process by the handle on its command line.
#pragma once

#include <windows.h>

#include <string>

class CMapFileRequest {
public:
    CMapFileRequest() = default;
    // A block that is still open was not answered: it stays mapped for its program until the
    // process ends.
    ~CMapFileRequest();
    CMapFileRequest(const CMapFileRequest&) = delete;
    CMapFileRequest& operator=(const CMapFileRequest&) = delete;

    // True when the block is mapped and written; false, with nothing made, when the mapping or
    // its view fails or the URL or path is too long for its field.
    bool Create(HWND window, const std::string& url, const std::string& path, int first, int second);
    HANDLE GetHandle() const { return m_hMapping; }
    // The program's answer, 0 until it has one; 1 when no block is mapped, so that nobody waits.
    int GetResult() const;
    // Unmaps and closes the block; the close result, or 0 when none was open.
    BOOL Close();

private:
    HANDLE m_hMapping = nullptr;
    void* m_pView = nullptr;
    DWORD m_written = 0;
    DWORD m_size = 0;
    bool m_created = false;
};
