// The object of one fetched resource: a page, an inline image or object of a page, a page's
// background, or a page that became a download. It fetches over HTTP/1.0 (through the proxy, over
// SSL for https), from a local file or from the disk cache, keeps the received bytes, picks the
// content viewer, feeds it, and is what a page places in its layout.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "content_choice.h"
#include "http_message.h"
#include "transfer/image_view_channel.h"
#include "url.h"
#include "web_connection.h"

class CContentViewer;
class CWebDoc;
class CSaveProgressDialog;

// Closes a download's progress dialog; the dialog deletes itself once its window is gone.
struct CSaveDialogCloser {
    void operator()(CSaveProgressDialog* dialog) const;
};

// The process-wide count of the current page's running transfers.
extern int g_nRunningTransfers;
// Grows at each page start: the transfers of a page left behind (still shown while the next one
// is on its way) no longer move the count.
extern int g_nPageGeneration;

enum class TransferState : int {
    Connecting = 1,
    Connected = 2,
    Done = 3,
    Receiving = 4,
    Requesting = 5,
    Error = 6,
    Waiting = 7,
    ReadingFile = 256,
    ReadingCache = 257,
};

enum class StartMode : int { Page = 3, Inline = 5 };

enum class AuthState : int { NotAsked = 0, DialogOpen = 1, Answered = 2 };

class CHttpTransfer;

// Owners hold transfers through this, so that a transfer deleted from inside one of its own
// calls (a pumped message, a download's end) lives until that call has returned. A page is made,
// handed to its owner, then started; a start that sets the document's drop-pending flag leaves
// the transfer to the owner to forget (or to the downloads list, which took it).
using CTransferPtr = std::unique_ptr<CHttpTransfer, CNetSocketDeleter>;

class CHttpTransfer : public CWebConnection {
public:
    // A page: the URL (ownership passes), whether it is a form POST with |body|, and whether it
    // was asked to be saved to a file. Nothing is fetched before Start().
    CHttpTransfer(CUrl* url, BOOL post, const std::string& body, BOOL saveToFile);
    // An inline object of |parent|'s page at (x, y) with the page's size (0 when unknown).
    CHttpTransfer(CUrl* url, int mode, CHttpTransfer* parent, int x, int y, int width, int height,
                  int background);
    ~CHttpTransfer() override;

    // Starts the fetch with the URL and mode given at construction. The cache and local-file
    // paths end inside this call; the network path continues in socket notices.
    void Start();
    // Starts or restarts the fetch of |url| (ownership passes).
    void Start(CUrl* url, int mode);
    void Stop();
    void Cleanup();
    // This transfer's data are finished: it leaves the running count, when it belongs to the
    // page now loading. Each viewer calls it once.
    void CountOut();

    void SetStatus(int state, bool force);
    void SetStatus(TransferState state, bool force = false) { SetStatus(static_cast<int>(state), force); }
    std::string GetTitle() const;
    int DrawBackground(HDC dc);
    void SetPosition(int& x, int& y);
    void GetRect(RECT& rect);
    void SetVisible(bool visible) { m_bVisible = visible; }
    bool IsVisible() const { return m_bVisible; }
    int IsSizeUnknown();
    void OnViewSize();
    int Draw(HDC dc);
    // Writes the body to |path|; false when the file could not be written whole. The bytes go to
    // a file beside it first, which takes the place of |path| only once it is complete, so a
    // failed write never spoils a file that was there; |replace| false leaves such a file alone.
    bool SaveBodyToFile(const std::string& path, bool replace = true);
    // The user cancelled the download in its progress dialog.
    void CancelDownload();
    // The dialog is being deleted by its own window's end.
    void ForgetSaveDialog(CSaveProgressDialog* dialog) {
        if (m_pSaveDialog.get() == dialog) static_cast<void>(m_pSaveDialog.release());
    }

    CUrl* GetUrl() const { return m_pUrl.get(); }
    CContentViewer* GetViewer() const { return m_pViewer.get(); }
    CHttpTransfer* GetParent() const { return m_pParent; }
    int GetState() const { return m_nState; }
    const std::string& GetTypeDescription() const { return m_strTypeDescription; }
    // The cipher of the connection, empty for a plain one.
    std::string GetSecurityText() const;
    // Seconds since 1970 (UTC) of the resource's modification, 0 when unknown.
    int GetLastModified() const { return static_cast<int>(m_nLastModified); }
    COLORREF GetBackgroundColor() const { return m_background; }
    void SetBackgroundColor(COLORREF colour) { m_background = colour; }
    bool HeadersComplete() const { return m_bHeadersDone; }
    bool HasData() const { return m_buffer.Size() != 0; }
    bool IsFromCache() const { return m_bFromCache; }
    bool IsBackground() const { return m_bBackground; }
    // Set for a network fetch, whose viewer makes the page current when it is made.
    bool ActivatesPage() const { return m_bActivatePage; }

    // The received bytes, the header section included; viewers read them in place.
    const char* Buffer() const { return reinterpret_cast<const char*>(m_buffer.Data()); }
    int Length() const { return static_cast<int>(m_buffer.Size()); }
    int BodyOffset() const { return m_nBodyOffset; }
    int ContentLength() const { return m_nContentLength; }

    int m_x = 0, m_y = 0, m_nWidth = 0, m_nHeight = 0;

protected:
    void OnSecureConnected() override { SendRequest(); }
    void OnSecureClosed() override { OnConnectionClosed(); }
    void OnSecureError(int code, SocketPhase phase) override;
    void OnData(const char* block, int length) override;

private:
    void SendRequest();
    void OnConnectionClosed();
    void OnConnectionError(int code, NetPhase phase);
    void ParseHeaders();
    void ClassifyContent();
    void CreateViewer();
    // What the type mappings are asked about this reply; |path| holds the text it points into.
    ContentRequest ContentQuery(std::string& path) const;
    void TakeContentClass(const ContentClass& found);
    void LaunchHelper(bool failed);
    void EndOfData();
    // |refused|: a network page named a local file, which it may not open.
    void ReadLocalFile(bool refused);
    std::string ChooseSavePath(const std::string& name);
    static std::string UniqueTempPath(const std::string& name);
    bool ReplayFromCache();
    void NotifyStatus(bool force);
    void TakeHeaderlessReply();
    void Restart(CUrl* url);
    void FailTransfer();
    CWebDoc* ActiveDocument() const;
    // The dialog of a download whose destination is chosen; |caption| is a program string and
    // |shown| the path (or, for a file kept for its program, the bare name) that the dialog shows.
    void OpenSaveDialog(UINT caption, const std::string& shown);
    // Moves the dialog to the received count, in its unit; |now| draws it at once.
    void ShowSaveProgress(bool now = false);

    CHttpHeaderScanner m_headers;
    bool m_bHeadersDone = false;
    std::string m_strLocation;
    int m_nStatusCode = 0;
    AuthState m_authState = AuthState::NotAsked;
    std::unique_ptr<CUrl> m_pUrl;
    std::string m_strRequestBody;
    bool m_bPost = false;
    bool m_bFromCache = false;
    bool m_bForceCache = false;
    CReceiveBuffer m_buffer;
    int m_nBodyOffset = 0;
    int m_nContentLength = 0;
    bool m_bInlineViewerAllowed = true;
    std::string m_strLaunchCommand;
    bool m_bAutoLaunch = false;
    std::int64_t m_nLastModified = 0;
    int m_nMode = static_cast<int>(StartMode::Page);
    int m_nContentKind = 1;
    std::string m_strContentType;
    std::string m_strTypeDescription;
    int m_nState = 0;
    CHttpTransfer* m_pParent = nullptr;
    bool m_bNoData = false;
    bool m_bVisible = false;
    bool m_bUseExtension = true;
    int m_nStartCount = 0;
    int m_nGeneration = 0;  // the page start this transfer belongs to
    int m_nRedirects = 0;
    bool m_bProxyOn = false;
    std::string m_strProxyHost;
    int m_nProxyPort = 0;
    bool m_bSaving = false;
    bool m_bSaveToFile = false;
    std::string m_strFilePath;
    bool m_bBackground = false;
    bool m_bActivatePage = false;
    bool m_bRemoveWhenDone = false;
    bool m_bSentCredentials = false;
    bool m_bCutOff = false;
    bool m_bViewerEnded = false;    // the viewer has been given the end of the data
    bool m_bHasSaveDialog = false;  // the destination is chosen and the download not yet ended
    std::unique_ptr<CSaveProgressDialog, CSaveDialogCloser> m_pSaveDialog;
    bool m_bKiloUnit = false;
    CImageViewChannel m_channel;
    COLORREF m_background = RGB(255, 255, 255);
    std::unique_ptr<CContentViewer> m_pViewer;
};
