#include "ftp_map_file.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "ftp_request_block.h"

namespace {

constexpr int kNoBlockResult = 1;

// Blocks left for programs that never answered; they end with the process.
class UnansweredBlocks {
public:
    ~UnansweredBlocks() {
        for (const auto& [mapping, view] : m_blocks) {
            ::UnmapViewOfFile(view);
            ::CloseHandle(mapping);
        }
    }
    void Keep(HANDLE mapping, void* view) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_blocks.emplace_back(mapping, view);
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<HANDLE, void*>> m_blocks;
};

UnansweredBlocks& Unanswered() {
    static UnansweredBlocks blocks;
    return blocks;
}

}  // namespace

CMapFileRequest::~CMapFileRequest() {
    if (m_created) Unanswered().Keep(m_hMapping, m_pView);
}

bool CMapFileRequest::Create(HWND window, const std::string& url, const std::string& path, int first,
                             int second) {
    if (m_created) Close();
    // Window handles keep their meaning in their low 32 bits across processes.
    const auto block = BuildFtpRequestBlock(static_cast<std::uint32_t>(reinterpret_cast<ULONG_PTR>(window)),
                                            url, path, first, second);
    if (!block) return false;
    HANDLE mapping = ::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                          static_cast<DWORD>(ftp_block::kSize), nullptr);
    if (!mapping) return false;
    void* view = ::MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, ftp_block::kSize);
    if (!view) {
        ::CloseHandle(mapping);
        return false;
    }
    std::memcpy(view, block->data(), block->size());
    m_hMapping = mapping;
    m_pView = view;
    m_written = m_size = static_cast<DWORD>(ftp_block::kSize);
    m_created = true;
    return true;
}

int CMapFileRequest::GetResult() const {
    if (!m_pView) return kNoBlockResult;
    // The program writes the word from its own process: read it afresh every time.
    const volatile auto* bytes = static_cast<const volatile std::uint8_t*>(m_pView) + ftp_block::kResult;
    std::uint8_t word[4];
    for (int i = 0; i < 4; ++i) word[i] = bytes[i];
    return static_cast<int>(ReadBlockWord(word, 0));
}

BOOL CMapFileRequest::Close() {
    if (!m_pView) return 0;
    ::UnmapViewOfFile(m_pView);
    const BOOL closed = ::CloseHandle(m_hMapping);
    m_hMapping = nullptr;
    m_pView = nullptr;
    m_written = m_size = 0;
    m_created = false;
    return closed;
}
