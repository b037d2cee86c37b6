// The browser document: the page's URL, its transfers, the back/forward list and credentials.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/history_list.h"
#include "net/transfer.h"
#include "ole_base_doc.h"

class CUrl;
class CTempDirectory;
class CHelperClientItem;
class CSummaryWnd;

// Basic-authorization credentials and the origin that asked for them; they are sent only there.
struct Credentials {
    std::string user, password;
    std::string scheme, host;
    int port = 0;
    // Stores what the user typed for the address that asked.
    void Set(const std::string& userName, const std::string& secret, const CUrl& asking);
    bool Matches(const CUrl& url) const;
    void Clear() { *this = Credentials(); }
};

class CWebDoc : public COleBaseDoc {
public:
    CWebDoc();
    ~CWebDoc() override;

    void Serialize(CArchive& archive) override;
    bool OnNewDocument() override;
    bool OnOpenDocument(const char* path) override;
    bool CanCloseFrame(CFrameWnd* frame) override;
    void Reload() override;
    void StopTransfers() override;
    int DoNewPage(HWND parent) override;
    bool HasUrl() const override { return m_pszUrl != nullptr; }
    void GetPageTitle(std::string& title) const override;
    void GetUrlText(std::string& text) const override;
    void GetUrlHost(std::string& host) const override;
    virtual void RefreshTitle();

    // The one entry for URLs; takes the record.
    // |fresh|: fetch even when |url| names the page shown (a form sent again must be sent).
    void Navigate(std::unique_ptr<CUrl> url, bool post, const std::string& body, bool saveToFile,
                  bool fresh = false);
    void ActivatePendingPage();
    void AbortPendingTransfer();
    void AddDownload(CHttpTransfer* transfer);
    void RemoveDownload(CHttpTransfer* transfer);
    bool IsDownloading(CHttpTransfer* transfer) const;
    bool HasPage() const;
    bool IsPageComplete() const;
    void OnViewOptions();
    int OnUrlEntered(const std::string& text);
    void OnUrlCancelled();
    void OnFileClose();
    void PushHistory(const CUrl& url);
    void UpdateHistoryList(std::string url);
    void OnGoPreviousPage();
    void OnGoNextPage();
    bool CanGoPreviousPage() const { return m_backForward.CanGoPrevious(m_pHelperObject != nullptr); }
    bool CanGoNextPage() const { return m_backForward.CanGoNext(); }
    void OnFileNew();
    int RunSurfWizard(std::string& url, HWND parent);

    void SetUrlText(const std::string& text);
    CHttpTransfer* CurrentTransfer() const { return m_pCurrent.get(); }
    CHttpTransfer* PendingTransfer() const { return m_pPending.get(); }
    size_t DownloadCount() const { return m_downloads.size(); }
    bool IsStopped() const { return m_bStopped != 0; }
    void SetStopped(bool on) { m_bStopped = on ? 1 : 0; }
    // Set by a page transfer that must not stay the pending page: it failed, or it became a
    // download, during its own start.
    void SetDropPending(bool on) { m_bDropPending = on ? 1 : 0; }
    // Ends a load that shows no page: neither flag may carry over to the next page.
    void EndLoadWithoutPage();

    Credentials m_credentials;
    std::string m_strPropertiesUrl, m_strPropertiesTitle, m_strPropertiesType, m_strPropertiesSecurity;
    int m_nPropertiesTime = 0;
    int m_bHelperObjectFlag = 0;
    CHelperClientItem* m_pHelperObject = nullptr;
    // Closes the helper object and takes it out of the document's items.
    void CloseHelperObject();

    // The transfer history window that this document keeps; whichever of the two goes first
    // clears the link.
    CSummaryWnd* SummaryWindow() const { return m_pSummaryWnd; }
    void SetSummaryWindow(CSummaryWnd* window) { m_pSummaryWnd = window; }

    // The shared folder for files handed to other programs; deleted when the window closes.
    static std::unique_ptr<CTempDirectory> s_pTransferTemp;

    // The page commands and their rules.
    void OnViewRefresh();
    void OnViewPageSource();
    void OnFileProperties();
    void OnEditCopy();
    void OnEditCut();
    void OnEditPaste();
    void OnEditSelectAll();
    void OnFocusUrlBox();

private:
    void BindPageCommands();
    void OnUpdateHasUrl(CCmdUI* ui);
    void OnUpdateEditCopy(CCmdUI* ui);
    void OnUpdateEditCut(CCmdUI* ui);
    void OnUpdateEditPaste(CCmdUI* ui);
    // The form control that has the focus on the page, if any.
    HWND FocusedFormControl() const;
    void DeleteTransfers();
    void ActivateHelperObject(const CUrl& url);
    // Navigation's "touch": the page is laid out afresh and repainted without erasing.
    void TouchPage();
    int ViewScrollY() const;
    void ScrollViewTo(int y);
    // A Previous or Next move to |step|.
    void GoToHistoryEntry(const BackForwardList::Step& step);

    int m_bKeepDocument = 0;
    BackForwardList m_backForward;
    int m_nRestorePosition = 0;
    int m_bHistoryMove = 0;
    std::unique_ptr<char[]> m_pszUrl;
    CTransferPtr m_pCurrent;
    CTransferPtr m_pPending;
    int m_bDropPending = 0;
    std::vector<CTransferPtr> m_downloads;
    std::string m_strDownloadPath;
    // The address last entered or shown in the address box; other text there was typed and not
    // yet entered, and a page that arrives meanwhile leaves it alone.
    std::string m_strAddressTaken;
    int m_bStopped = 0;
    CSummaryWnd* m_pSummaryWnd = nullptr;
};
