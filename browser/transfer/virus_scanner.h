// One virus check of a downloaded file on a worker thread, through the antivirus library, so that
// the user-interface thread keeps dispatching its messages meanwhile.
#pragma once

#include <windows.h>

#include <string>

#include "core/transfer_figures.h"
#include "handles.h"

class CVirusScanner {
public:
    CVirusScanner();
    virtual ~CVirusScanner();
    CVirusScanner(const CVirusScanner&) = delete;
    CVirusScanner& operator=(const CVirusScanner&) = delete;

    void Start(const std::string& path);
    // True when no check runs (or the wait itself failed), false on time-out.
    bool Wait(DWORD timeoutMs);
    // Set while no check runs.
    HANDLE DoneEvent() const { return m_done.Get(); }
    transfer::ScanResult Result() const { return m_result; }
    const std::string& VirusName() const { return m_strVirusName; }
    const std::string& Path() const { return m_strPath; }

protected:
    // On the worker thread, after the result is stored and before the done event is set.
    virtual void OnScanDone() {}

private:
    static DWORD WINAPI ScanThread(void* self);
    void Scan();
    void Finish();

    HANDLE m_hLibrary = nullptr;
    CEventHandle m_done;
    std::string m_strPath;
    std::string m_strVirusName;
    transfer::ScanResult m_result = transfer::ScanResult::Clean;
};

// The check that the progress dialog runs: it tells the user of a virus, or that the file could
// not be checked, in a box of its own.
class CVirusScanRequest : public CVirusScanner {
public:
    explicit CVirusScanRequest(const std::string& path);
    // The box's texts, for a result that has one; empty for a clean file.
    static std::string OutcomeText(transfer::ScanResult result, const std::string& path,
                                   const std::string& virusName);

protected:
    void OnScanDone() override;

private:
    // Taken on the user-interface thread before the check starts.
    HWND m_hOwner = nullptr;
};
