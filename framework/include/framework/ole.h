// OLE server documents. This layer keeps the document side: compound files with a "Contents"
// stream, the embedded and in-place state, and the hooks that the embedding support calls.
#pragma once

#include <windows.h>
#include <ole2.h>

#include <string>
#include <vector>

#include "framework/docview.h"

class COleServerDoc;

// An OLE status raised by a server step; the COM method that ran the step returns it to the
// container.
struct COleError {
    HRESULT code;
};
[[noreturn]] inline void ThrowOleError(HRESULT code) {
    throw COleError{code};
}

// The object a container holds for a server document.
class COleServerItem : public CCmdTarget {
public:
    explicit COleServerItem(COleServerDoc* doc, bool autoDelete)
        : m_pDocument(doc), m_bAutoDelete(autoDelete) {}
    virtual void Serialize(CArchive& archive) = 0;
    virtual bool OnDraw(HDC dc, SIZE& size) = 0;
    virtual bool OnGetExtent(DVASPECT aspect, SIZE& size) = 0;
    virtual void OnOpen() {}
    COleServerDoc* GetDocument() const { return m_pDocument; }

protected:
    COleServerDoc* m_pDocument;
    bool m_bAutoDelete;
};

// An object of another program held in a document. The embedding support makes them and keeps
// the document's list.
class COleClientItem {
public:
    virtual ~COleClientItem() = default;
    // The object's last reported state: S_OK, OLE_E_NOTRUNNING or another failure.
    virtual HRESULT GetLastStatus() const = 0;
};

// The frame that a server document gets while it is active in place in a container.
class COleIPFrameWnd : public CFrameWnd {
public:
    virtual bool OnCreateControlBars(CFrameWnd* containerFrame, CFrameWnd* containerDocFrame) = 0;
};

class COleServerDoc : public CDocument {
public:
    bool IsEmbedded() const { return m_bEmbedded; }
    bool IsInPlaceActive() const { return m_pInPlaceFrame != nullptr; }
    COleIPFrameWnd* GetInPlaceFrame() const { return m_pInPlaceFrame; }
    // The container's window for the object (its in-place site's window), or null.
    HWND GetContainerSiteWindow() const;
    // The objects of other programs that the document holds; not owned.
    const std::vector<COleClientItem*>& EmbeddedItems() const { return m_items; }
    void AddItem(COleClientItem* item) { m_items.push_back(item); }
    void RemoveItem(COleClientItem* item) { std::erase(m_items, item); }
    // The container's site for the object; the embedding support sets it. Not owned.
    IOleClientSite* m_pClientSite = nullptr;

    virtual COleServerItem* OnGetEmbeddedItem() = 0;
    virtual void OnSetHostNames(const char* container, const char* containerDoc);
    virtual void OnShowDocument(bool show);
    // Tells the container that the object changed, and saves it into the container.
    void NotifyChanged() {}
    void SaveEmbedding() {}

    bool ReadFileBytes(const char* path, std::vector<std::uint8_t>& bytes) override;
    bool WriteFileBytes(const char* path, const std::vector<std::uint8_t>& bytes) override;

protected:
    bool m_bEmbedded = false;
    COleIPFrameWnd* m_pInPlaceFrame = nullptr;
    std::vector<COleClientItem*> m_items;
};

// Class objects of server templates, registered with the system while the program serves.
class COleTemplateServer {
public:
    void ConnectTemplate(const CLSID& clsid, CDocTemplate* docTemplate, bool multiInstance);
    bool RegisterAll();
    const CLSID& Clsid() const { return m_clsid; }
    CDocTemplate* Template() const { return m_pTemplate; }

private:
    CLSID m_clsid{};
    CDocTemplate* m_pTemplate = nullptr;
    bool m_bMultiInstance = false;
};

// Whether this thread started OLE, and its end.
bool OleStartup();
void OleShutdown();
