// Shows a picture in the picture program while it is being downloaded: the program is started
// with a tag on its command line, and the received bytes reach it through a named shared block
// in chunks of up to 2048 bytes, paced by two named events.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/transfer_figures.h"
#include "handles.h"

class CImageViewChannel {
public:
    CImageViewChannel() = default;
    ~CImageViewChannel();
    CImageViewChannel(const CImageViewChannel&) = delete;
    CImageViewChannel& operator=(const CImageViewChannel&) = delete;

    void Open(const std::string& path);
    void Feed(const void* bytes, std::size_t count);
    void Finish();

    bool IsOpen() const { return m_bOpen; }
    // Set from the opening of a picture until the program refuses data or stops answering.
    bool IsShowing() const { return m_bShowing; }

    // The registry key whose default value is the picture program's command.
    static constexpr char kServerKey[] = "VorlaneImageManager\\protocol\\StdFileEditing\\server";

private:
    void Release();
    void TurnOff() { m_bOpen = m_bShowing = false; }
    bool StartProgram(const std::string& tag);
    void ReadHeader();
    void WriteHeader();
    // Waits until the program can take the next chunk or the end mark; false when it stopped
    // answering (the channel is then off).
    bool WaitUntilReady();
    // Sends what is pending; false once the channel stopped taking data.
    bool SendPending();

    DWORD m_nTagTick = 0;
    bool m_bOpen = false;
    std::string m_strBlockName;
    HANDLE m_hBlock = nullptr;
    std::uint8_t* m_pView = nullptr;
    std::unique_ptr<CEventHandle> m_pReady;
    std::unique_ptr<CEventHandle> m_pData;
    std::array<std::uint32_t, transfer::kHeaderWords> m_header{};
    std::vector<std::uint8_t> m_pending;
    bool m_bShowing = false;
    bool m_bRefused = false;
};
