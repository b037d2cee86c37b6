#include "virus_scanner.h"

#include <array>

#include "n32oem.h"
#include "respack_ids.h"
#include "utilities.h"

CVirusScanner::CVirusScanner() : m_hLibrary(::InitVirusLibrary()) {
    ::SetEvent(m_done.Get());
}

CVirusScanner::~CVirusScanner() {
    // A result box on the worker thread may have an owner on this thread: messages sent to this
    // thread are handled while the check finishes.
    HANDLE done = m_done.Get();
    while (::MsgWaitForMultipleObjects(1, &done, FALSE, INFINITE, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
        MSG message;
        ::PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    if (m_hLibrary) ::DeInitVirusLibrary(m_hLibrary);
}

void CVirusScanner::Start(const std::string& path) {
    m_strPath = path;
    ::ResetEvent(m_done.Get());
    HANDLE thread = ::CreateThread(nullptr, 0, &CVirusScanner::ScanThread, this, 0, nullptr);
    if (thread) {
        ::CloseHandle(thread);
        return;
    }
    // Without a thread there is no check: the file counts as unchecked, and the user is told so.
    m_result = transfer::ScanResult::Unchecked;
    m_strVirusName.clear();
    Finish();
}

bool CVirusScanner::Wait(DWORD timeoutMs) {
    return ::WaitForSingleObject(m_done.Get(), timeoutMs) != WAIT_TIMEOUT;
}

DWORD WINAPI CVirusScanner::ScanThread(void* self) {
    static_cast<CVirusScanner*>(self)->Scan();
    return 0;
}

void CVirusScanner::Scan() {
    std::array<char, transfer::kVirusNameSize> name{};
    WORD code = transfer::kCodeUnchecked;
    if (m_hLibrary) {
        code = ::VirusLibraryScanFile(m_hLibrary, m_strPath.c_str(), name.data());
        name.back() = '\0';
    }
    const transfer::ScanOutcome outcome = transfer::ReadScanAnswer(code, name);
    m_result = outcome.result;
    m_strVirusName = outcome.virusName;
    Finish();
}

void CVirusScanner::Finish() {
    OnScanDone();
    ::SetEvent(m_done.Get());
}

CVirusScanRequest::CVirusScanRequest(const std::string& path) : m_hOwner(GetMessageBoxParent()) {
    Start(path);
}

std::string CVirusScanRequest::OutcomeText(transfer::ScanResult result, const std::string& path,
                                           const std::string& virusName) {
    switch (result) {
        case transfer::ScanResult::Infected: {
            // A library may report an infection without naming it; the box says so in words.
            const std::string name =
                virusName.empty() ? LoadResString(ResInst, IDS_VIRUS_UNNAMED) : virusName;
            return FormatResMessage(ResInst, IDS_VIRUS_FOUND, path.c_str(), name.c_str());
        }
        case transfer::ScanResult::Unchecked:
            return FormatResMessage(ResInst, IDS_VIRUS_NOT_CHECKED, path.c_str());
        case transfer::ScanResult::Clean: break;
    }
    return {};
}

void CVirusScanRequest::OnScanDone() {
    const std::string text = OutcomeText(Result(), Path(), VirusName());
    if (text.empty()) return;
    const std::string caption = LoadResString(ResInst, IDS_VIRUS_CAPTION);
    ::MessageBoxA(m_hOwner, text.c_str(), caption.c_str(), MB_OK | MB_ICONEXCLAMATION);
}
