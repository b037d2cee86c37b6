// The modeless dialog that shows a file being written: what goes where, how much has arrived, a
// bar, the time left and an animation, with Cancel. It also runs the virus check of the finished
// file while it is still up, so that the check can be watched and not cancelled halfway.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "core/transfer_figures.h"
#include "dialog_kit.h"
#include "framework/dialog.h"
#include "locale_format.h"

class CHttpTransfer;

class CTransferDialog : public CDialog {
public:
    using CancelFunction = void (*)(void* context);

    // |templateId| 0 takes the resource library's dialog; a hidden dialog never shows itself.
    CTransferDialog(UINT animationId, const std::string& item, const std::string& source,
                    const std::string& target, const std::string& unit, CWnd* owner, bool hidden,
                    UINT templateId = 0);
    ~CTransferDialog() override;

    void SetCaption(const std::string& text);
    void SetUnitText(const std::string& text) { m_strUnit = text; }
    void SetNames(const std::string& item, const std::string& source, const std::string& target);
    void SetTargetPath(const std::string& path);
    void SetTotal(std::uint32_t total);
    void SetPosition(std::uint32_t position);
    // The same, at most ten times a second: a later figure waits for a timer, so the last one
    // is always shown.
    void SetPositionSoon(std::uint32_t position);
    // The same at once, drawn before this returns, in place of any figure still waiting: the
    // last one, which the window may not live long enough to show from its timer.
    void SetPositionNow(std::uint32_t position);
    void SetCancelCallback(void* context, CancelFunction function) {
        m_pCancelContext = context;
        m_pfnCancel = function;
    }
    // True when the check reported a virus.
    bool ScanFile(const std::string& path);

    bool IsCancelled() const { return m_bCancelled; }
    // What the last check answered; Clean when none ran.
    transfer::ScanResult LastScanResult() const { return m_lastScan; }
    std::uint32_t Position() const { return m_nPosition; }

    bool OnInitDialog() override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange* dx) override;

protected:
    // The window may go with its owner while a check runs; the object then stays until the
    // check has returned and its owner lets it go.
    void PostNcDestroy() override {
        if (!m_bScanning) delete this;
    }

private:
    LRESULT OnClose(WPARAM, LPARAM);
    LRESULT OnSize(WPARAM, LPARAM);
    LRESULT OnTimer(WPARAM, LPARAM);
    LRESULT OnDestroyMsg(WPARAM, LPARAM);
    // Moves the window down and right by a caption's height for each of |others| already up.
    void Cascade(int others);
    void ResetProgress();
    void UpdateEstimate();
    void UpdateTitle();
    void ShowTexts() { UpdateData(false); }
    void WaitForScan(HANDLE done);

    HWND m_hProgress = nullptr;
    std::string m_strItem;
    std::string m_strBytes;
    std::string m_strSourceTarget;
    std::string m_strTimeLeft;
    std::uint32_t m_nTotal = 0;
    std::uint32_t m_nPosition = 0;
    UINT m_nAnimation = 0;
    std::string m_strSourceFolder;
    std::string m_strTargetFolder;
    std::string m_strUnit;
    bool m_bHidden = false;
    bool m_bCreated = false;
    void* m_pCancelContext = nullptr;
    CancelFunction m_pfnCancel = nullptr;
    CAviControl m_animation;
    bool m_bScanning = false;
    bool m_bCancelled = false;
    bool m_bMinimized = false;
    bool m_bAnimating = false;
    DWORD m_nStartTick = 0;
    bool m_bStarted = false;
    std::string m_strCaption;
    std::string m_strMinimizedCaption;
    std::uint32_t m_nPercent = 0;
    transfer::ScanResult m_lastScan = transfer::ScanResult::Clean;
    std::uint32_t m_nLaterPosition = 0;
    bool m_bPositionTimer = false;
    DWORD m_nShownTick = 0;
    CLocaleFormat m_locale;
};

// The dialog of one download to disk, reporting on its transfer.
class CSaveProgressDialog : public CTransferDialog {
public:
    CSaveProgressDialog(CHttpTransfer* transfer, const std::string& caption, const std::string& path);
    // A dialog that goes first tells its transfer.
    ~CSaveProgressDialog() override;
    // The transfer is going away, or has ended: Cancel no longer reaches it.
    void ForgetTransfer() { m_pTransfer = nullptr; }

private:
    static void OnCancelled(void* self);

    CHttpTransfer* m_pTransfer;
};

// The one time figure that all transfer dialogs share, in seconds.
std::uint32_t LastTimeRemainingShown();
