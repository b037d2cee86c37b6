/*
 * Passes the bytes of an arriving picture to a separate program through a named shared block of
 * 2068 bytes: five header words, then up to 2048 bytes of data. Open creates the block and two
 * events and starts the program, Feed collects bytes and sends once a full chunk is there, and
 * Finish sends the rest and then the end mark. The ready event tells this side that the block may
 * be overwritten; the data event tells the program that it holds something new. Feed and Finish
 * block their caller while they wait, and a program that stops answering turns the channel off.
 */
#include "image_view_channel.h"

#include <algorithm>
#include <cstring>

#include "registry_key.h"
#include "utilities.h"

namespace {
constexpr DWORD kStartWaitMs = 10000;
constexpr DWORD kChunkWaitMs = 10000;
constexpr DWORD kChunkRetryMs = 1000;
constexpr DWORD kEndWaitMs = 4000;
constexpr std::size_t kWordSize = 4;

// Built byte by byte, lowest first, so neither alignment nor the processor's byte order matters:
// the bytes 00 08 00 00 read as 2048.
std::uint32_t ReadU32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}
void WriteU32(std::uint8_t* at, std::uint32_t value) {
    for (std::size_t i = 0; i < kWordSize; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::string ServerCommand() {
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_CLASSES_ROOT, CImageViewChannel::kServerKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    char text[MAX_PATH * 2] = {};
    // One byte of the zeroed buffer is held back, so the text still ends when the stored value has
    // no terminator. A value over 519 bytes fails the query and counts as no program.
    DWORD type = 0, size = sizeof text - 1;
    const LONG rc = ::RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    ::RegCloseKey(key);
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return {};
    return text;
}

HWND MainWindow() {
    CWinApp* app = GetApp();
    return app && app->m_pMainWnd ? app->m_pMainWnd->m_hWnd : nullptr;
}
}  // namespace

CImageViewChannel::~CImageViewChannel() {
    Finish();
    Release();
}

void CImageViewChannel::Release() {
    m_pReady.reset();
    m_pData.reset();
    if (m_pView) ::UnmapViewOfFile(m_pView);
    m_pView = nullptr;
    if (m_hBlock) ::CloseHandle(m_hBlock);
    m_hBlock = nullptr;
}

void CImageViewChannel::Open(const std::string& path) {
    Release();
    m_pending.clear();
    m_header = {};
    m_bRefused = false;
    m_bOpen = true;
    if (!transfer::IsPictureForImageView(path)) {
        TurnOff();
        return;
    }
    m_bShowing = true;
    CRegistryKey general(HKEY_CURRENT_USER, static_cast<int>(RegistrySection::General));
    if (general.GetInt("ViewIncrementalImages") == 0) {
        TurnOff();
        return;
    }
    // The tick goes into the tag, so a later download of the same path gets other object names.
    m_nTagTick = ::GetTickCount();
    const std::string tag = transfer::ImageViewTag(static_cast<std::int32_t>(m_nTagTick), path);
    m_pReady = std::make_unique<CEventHandle>(transfer::ImageViewReadyEventName(tag).c_str());
    m_pData = std::make_unique<CEventHandle>(transfer::ImageViewDataEventName(tag).c_str());
    m_strBlockName = transfer::ImageViewBlockName(tag);
    // Memory without a file behind it starts zeroed, so in a newly created block the count and the
    // end mark read 0.
    m_hBlock = ::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                    static_cast<DWORD>(transfer::kChannelBlockSize), m_strBlockName.c_str());
    if (m_hBlock) {
        m_pView = static_cast<std::uint8_t*>(
            ::MapViewOfFile(m_hBlock, FILE_MAP_ALL_ACCESS, 0, 0, transfer::kChannelBlockSize));
    }
    if (!m_pReady->Get() || !m_pData->Get() || !m_pView) {
        TurnOff();
        return;
    }
    ::ResetEvent(m_pReady->Get());
    ::ResetEvent(m_pData->Get());
    // The window handle goes straight into the block, not into m_header. ReadHeader must therefore
    // run before any WriteHeader, or the zeros set above would wipe this word.
    WriteU32(m_pView, static_cast<std::uint32_t>(reinterpret_cast<UINT_PTR>(MainWindow())));
    // Both events are reset before the start, so the program's first signal is not lost. The wait
    // after it is not tested for a timeout; the first chunk waits again in WaitUntilReady.
    if (!StartProgram(tag)) {
        TurnOff();
        return;
    }
    ::WaitForSingleObject(m_pReady->Get(), kStartWaitMs);
}

bool CImageViewChannel::StartProgram(const std::string& tag) {
    const std::string server = ServerCommand();
    // Without a registered program the command line would be the tag alone.
    if (server.empty()) return false;
    std::string command = transfer::ImageViewCommandLine(server, tag);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNOACTIVATE;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                          nullptr, &startup, &process))
        return false;
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return true;
}

void CImageViewChannel::ReadHeader() {
    for (std::size_t i = 0; i < transfer::kHeaderWords; ++i) m_header[i] = ReadU32(m_pView + i * kWordSize);
}

void CImageViewChannel::WriteHeader() {
    for (std::size_t i = 0; i < transfer::kHeaderWords; ++i) WriteU32(m_pView + i * kWordSize, m_header[i]);
}

// Allows 10 seconds and then 1 more before giving up, so a single chunk can hold the caller for
// about 11 seconds.
bool CImageViewChannel::WaitUntilReady() {
    if (::WaitForSingleObject(m_pReady->Get(), kChunkWaitMs) == WAIT_TIMEOUT &&
        ::WaitForSingleObject(m_pReady->Get(), kChunkRetryMs) == WAIT_TIMEOUT) {
        TurnOff();
        return false;
    }
    // The program may have asked for no more data while we waited.
    ReadHeader();
    return true;
}

bool CImageViewChannel::SendPending() {
    while (!m_pending.empty()) {
        if (m_header[transfer::kHeaderEnd] == 0 && !WaitUntilReady()) return false;
        if (m_header[transfer::kHeaderEnd] != 0) {
            // Refused: what is left, and what arrives later, is not kept.
            m_bShowing = false;
            m_bRefused = true;
            m_pending.clear();
            m_pending.shrink_to_fit();
            return false;
        }
        // Everything pending goes out, the short tail included: 2500 bytes leave as 2048 and then
        // 452.
        const std::size_t size = std::min(m_pending.size(), transfer::kChunkSize);
        m_header[transfer::kHeaderCount] = static_cast<std::uint32_t>(size);
        WriteHeader();
        std::memcpy(m_pView + transfer::kChannelHeaderSize, m_pending.data(), size);
        // The ready event is then reset before the data event is set. In the other order a quick
        // answer could be wiped out, and the next wait would run to its timeout.
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(size));
        ::ResetEvent(m_pReady->Get());
        ::SetEvent(m_pData->Get());
    }
    return true;
}

void CImageViewChannel::Feed(const void* bytes, std::size_t count) {
    if (!m_bOpen || !m_pView || count == 0 || m_bRefused) return;
    const auto* first = static_cast<const std::uint8_t*>(bytes);
    m_pending.insert(m_pending.end(), first, first + count);
    // Smaller amounts stay in m_pending until a later Feed fills the chunk or Finish sends them.
    if (m_pending.size() < transfer::kChunkSize) return;
    ReadHeader();
    SendPending();
}

void CImageViewChannel::Finish() {
    if (!m_bOpen || !m_pView) return;
    ReadHeader();
    if (!m_bRefused && !SendPending()) {
        m_bOpen = false;
        return;
    }
    ReadHeader();
    if (m_header[transfer::kHeaderEnd] == 0) {
        // The last chunk must have been taken before the end mark takes its place.
        if (!WaitUntilReady()) return;
        if (m_header[transfer::kHeaderEnd] == 0) {
            m_header[transfer::kHeaderEnd] = 1;
            WriteHeader();
            ::ResetEvent(m_pReady->Get());
            ::SetEvent(m_pData->Get());
            // The end mark gets 4 seconds to be acknowledged; the channel closes either way.
            if (::WaitForSingleObject(m_pReady->Get(), kEndWaitMs) == WAIT_TIMEOUT) m_bOpen = false;
        }
    }
    m_bOpen = false;
}
