// The URL record and the transfer of one fetched resource, as the shell uses them. The fetching
// itself (sockets, HTTP, the cache) belongs to the transfer layer.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

class CContentViewer;

class CUrl {
public:
    explicit CUrl(const std::string& text);
    // A text relative to the base's URL.
    CUrl(const CUrl* base, const char* text);
    bool IsValid() const { return m_bValid; }
    const std::string& GetText() const { return m_strText; }
    const std::string& GetScheme() const { return m_strScheme; }
    const std::string& GetHost() const { return m_strHost; }
    const std::string& GetFragment() const { return m_strFragment; }
    // The same resource: the fragment does not count.
    bool IsSameResource(const CUrl& other) const;

private:
    bool m_bValid = false;
    std::string m_strText, m_strScheme, m_strHost, m_strFragment;
};

// The process-wide count of the current page's running transfers.
extern int g_nRunningTransfers;

class CHttpTransfer;
// Owners hold transfers through this.
using CTransferPtr = std::unique_ptr<CHttpTransfer>;

enum class StartMode : int { Page = 3, Inline = 5 };

class CHttpTransfer {
public:
    explicit CHttpTransfer(std::unique_ptr<CUrl> url);
    // An inline object of |parent|'s page at (x, y) with the page's size (0 when unknown).
    CHttpTransfer(CUrl* url, int mode, CHttpTransfer* parent, int x, int y, int width, int height,
                  int background);
    // Nothing is fetched here: the transfer layer does that.
    void Start() {}
    // The size is what the page gave; an object of no given size shows as nothing.
    int IsSizeUnknown() { return 0; }
    // Places the object at (x, y) and moves x past it.
    void SetPosition(int& x, int& y);
    int GetState() const { return m_nState; }
    CHttpTransfer* GetParent() const { return m_pParent; }
    int m_x = 0, m_y = 0, m_nWidth = 0, m_nHeight = 0;
    virtual ~CHttpTransfer();
    CHttpTransfer(const CHttpTransfer&) = delete;
    CHttpTransfer& operator=(const CHttpTransfer&) = delete;

    CUrl* GetUrl() const { return m_pUrl.get(); }
    CContentViewer* GetViewer() const { return m_pViewer.get(); }
    void SetViewer(std::unique_ptr<CContentViewer> viewer);
    std::string GetTitle() const;
    // What the properties of the resource show: the name of its type, the cipher of its
    // connection (empty for a plain one) and its modification time (0 when unknown).
    const std::string& GetTypeDescription() const { return m_strTypeDescription; }
    const std::string& GetSecurityText() const { return m_strSecurity; }
    int GetLastModified() const { return m_nLastModified; }
    void SetProperties(const std::string& type, const std::string& security, int modified) {
        m_strTypeDescription = type;
        m_strSecurity = security;
        m_nLastModified = modified;
    }
    void SetVisible(bool visible) { m_bVisible = visible; }
    bool IsVisible() const { return m_bVisible; }
    int Draw(HDC dc);
    int DrawBackground(HDC dc);
    COLORREF GetBackgroundColor() const { return m_background; }
    void GetRect(RECT& rect);
    void Stop();
    void SetStatus(int state, bool force);
    bool SaveBodyToFile(const std::string& path);
    bool HeadersComplete() const { return m_bHeadersComplete; }
    bool HasData() const { return !m_body.empty(); }
    // The received bytes, viewers read them in place; here the body alone is kept.
    const char* Buffer() const { return m_body.data(); }
    int Length() const { return static_cast<int>(m_body.size()); }
    int BodyOffset() const { return 0; }
    int ContentLength() const { return static_cast<int>(m_body.size()); }
    void AppendBody(std::string_view data) { m_body.append(data); }
    bool IsFromCache() const { return false; }
    void SetBackgroundColor(COLORREF colour) { m_background = colour; }

protected:
    std::unique_ptr<CUrl> m_pUrl;
    std::unique_ptr<CContentViewer> m_pViewer;
    std::string m_body;
    std::string m_strTypeDescription;
    std::string m_strSecurity;
    int m_nLastModified = 0;
    COLORREF m_background = RGB(255, 255, 255);
    bool m_bVisible = false;
    bool m_bHeadersComplete = false;
    int m_nState = 0;
    CHttpTransfer* m_pParent = nullptr;
};
