// OLE server documents. This layer keeps the document side: compound files with a "Contents"
// stream, the embedded and in-place state, the object that a container holds (the class factory,
// the object, its data, storage and file, its in-place and active object), the in-place frame
// with its menus, border space, resize bar and drop target, and the hooks that documents replace.
#pragma once

#include <windows.h>
#include <ole2.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/docview.h"
#include "framework/ole_client.h"

class COleServerDoc;
class COleServerObject;
class COleIPFrameWnd;

// An OLE status raised by a server step; the COM method that ran the step returns it to the
// container.
struct COleError {
    HRESULT code;
};
[[noreturn]] inline void ThrowOleError(HRESULT code) {
    throw COleError{code};
}

// The object a container holds for a server document: what is stored and drawn.
class COleServerItem : public CCmdTarget {
public:
    explicit COleServerItem(COleServerDoc* doc, bool autoDelete)
        : m_pDocument(doc), m_bAutoDelete(autoDelete) {}
    virtual void Serialize(CArchive& archive) = 0;
    virtual bool OnDraw(HDC dc, SIZE& size) = 0;
    virtual bool OnGetExtent(DVASPECT aspect, SIZE& size) = 0;
    // Shows the document in the server's own window.
    virtual void OnOpen();
    COleServerDoc* GetDocument() const { return m_pDocument; }
    bool IsAutoDelete() const { return m_bAutoDelete; }

protected:
    COleServerDoc* m_pDocument;
    bool m_bAutoDelete;
};

// The container's frame window as a frame of ours: bars are made as its children and laid out in
// the border space that the container grants. The window stays the container's: it is neither
// subclassed nor destroyed here.
class COleCntrFrameWnd : public CFrameWnd {
public:
    COleCntrFrameWnd(COleIPFrameWnd* inPlaceFrame, IOleInPlaceUIWindow* window);
    ~COleCntrFrameWnd() override;
    void RecalcLayout() override;
    void PostNcDestroy() override {}
    // Takes the bars' space back from the container.
    void ReleaseBorderSpace();

private:
    COleIPFrameWnd* m_pInPlaceFrame;
    IOleInPlaceUIWindow* m_pWindow;
};

// The hatched border with its eight handles that lets the user resize an object active in place.
class COleResizeBar : public CWnd {
public:
    COleResizeBar();
    bool Create(CWnd* parent, UINT id = kResizeBarId);
    static constexpr int kBorder = 4;

private:
    LRESULT OnPaint(WPARAM, LPARAM);
    LRESULT OnNcHitTest(WPARAM, LPARAM);
    LRESULT OnSetCursor(WPARAM, LPARAM);
    LRESULT OnLButtonDown(WPARAM, LPARAM);
    LRESULT OnLButtonUp(WPARAM, LPARAM);
    int HitHandle(POINT point) const;
    int m_nDragHandle = -1;
    POINT m_ptStart{};
    RECT m_rectStart{};
};

// A window's OLE drop target. Nothing is accepted unless a derived class says so.
class COleDropTarget : public IDropTarget {
public:
    COleDropTarget() = default;
    virtual ~COleDropTarget();
    COleDropTarget(const COleDropTarget&) = delete;
    COleDropTarget& operator=(const COleDropTarget&) = delete;
    bool Register(CWnd* window);
    void Revoke();
    HWND Window() const { return m_hWnd; }

    virtual DWORD OnDragEnter(IDataObject*, DWORD, POINTL) { return DROPEFFECT_NONE; }
    virtual DWORD OnDragOver(IDataObject*, DWORD, POINTL) { return DROPEFFECT_NONE; }
    virtual void OnDragLeave() {}
    virtual DWORD OnDrop(IDataObject*, DWORD, POINTL) { return DROPEFFECT_NONE; }

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;
    STDMETHODIMP DragOver(DWORD keys, POINTL point, DWORD* effect) override;
    STDMETHODIMP DragLeave() override;
    STDMETHODIMP Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;

private:
    HWND m_hWnd = nullptr;
};

// The frame that a server document gets while it is active in place in a container. It is a
// child of the container's site window; the document's view moves into it for the time.
class COleIPFrameWnd : public CFrameWnd {
public:
    COleIPFrameWnd();
    ~COleIPFrameWnd() override;
    virtual bool OnCreateControlBars(CFrameWnd* containerFrame, CFrameWnd* containerDocFrame) = 0;
    bool OnCreateClient(CREATESTRUCTA* cs, CCreateContext* context) override;
    void SetMessageText(const std::string& text) override;
    void OnIdleUpdateCmdUI() override;
    void RecalcLayout() override;
    bool OnCmdMsg(UINT id, CCmdUI* update) override;
    bool PreTranslateMessage(MSG* msg) override;

    // The container's frame (and document window, when it has one) while active in place.
    COleCntrFrameWnd* ContainerFrame() const { return m_pMainFrame; }
    COleCntrFrameWnd* ContainerDocFrame() const { return m_pDocFrame; }
    IOleInPlaceSite* Site() const { return m_pSite; }
    using CFrameWnd::SetMessageText;

protected:
    friend class COleServerDoc;
    friend class COleServerObject;
    bool CreateInPlace(COleServerDoc* doc, HWND parent, const RECT& position, const RECT& clip);
    // Bars, menus and the active object go into the container; undone by RemoveUI.
    bool BuildUI(IOleInPlaceActiveObject* active);
    void RemoveUI();
    // The view goes back to the frame it came from.
    void ReturnView();
    LRESULT OnClose(WPARAM, LPARAM);

    COleServerDoc* m_pInPlaceDoc = nullptr;
    IOleInPlaceSite* m_pSite = nullptr;
    CFrameWnd* m_pOriginalFrame = nullptr;
    IOleInPlaceActiveObject* m_pActive = nullptr;
    IOleInPlaceFrame* m_pFrame = nullptr;
    IOleInPlaceUIWindow* m_pDocWindow = nullptr;
    COleCntrFrameWnd* m_pMainFrame = nullptr;
    COleCntrFrameWnd* m_pDocFrame = nullptr;
    OLEINPLACEFRAMEINFO m_frameInfo{};
    HMENU m_hSharedMenu = nullptr;
    HOLEMENU m_hOleMenu = nullptr;
    std::vector<HMENU> m_mergedPopups;
    bool m_bUIActive = false;
    bool m_bBarsCreated = false;
};

class COleServerDoc : public CDocument {
public:
    COleServerDoc();
    ~COleServerDoc() override;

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
    // The item the container holds, made on first use.
    COleServerItem* GetEmbeddedItem();
    // Tells the container that the object changed (its picture and data), and saves it into the
    // container through the client site.
    void NotifyChanged();
    void SaveEmbedding();
    // The object's interface for a container; made with the document when it is embedded.
    IUnknown* GetObjectUnknown() const;
    // Turns the document into an embedded one, with its object. The class factory calls it.
    IUnknown* MakeEmbedded(const CLSID& clsid);
    const CLSID& GetClassId() const { return m_clsid; }

    // In-place activation in the site's window; false when the container refuses or the frame
    // cannot be made.
    bool ActivateInPlace(IOleClientSite* site);
    void DeactivateInPlace();
    void UIDeactivate();

    void OnCloseDocument() override;
    bool ReadFileBytes(const char* path, std::vector<std::uint8_t>& bytes) override;
    bool WriteFileBytes(const char* path, const std::vector<std::uint8_t>& bytes) override;
    // The document's bytes as its own Serialize writes them, and the reverse.
    std::vector<std::uint8_t> StoreToBytes();
    bool LoadFromBytes(std::vector<std::uint8_t> bytes);

protected:
    friend class COleServerObject;
    bool m_bEmbedded = false;
    COleIPFrameWnd* m_pInPlaceFrame = nullptr;
    std::vector<COleClientItem*> m_items;

private:
    void OnObjectReleased();
    IOleInPlaceActiveObject* ActiveObjectInterface() const;
    COleServerObject* m_pObject = nullptr;
    COleServerItem* m_pEmbeddedItem = nullptr;
    CLSID m_clsid{};
    // The application's main window before the in-place frame took its place.
    CWnd* m_pOriginalMainWnd = nullptr;
};

// Class objects of server templates, registered with the system while the program serves.
class COleTemplateServer {
public:
    COleTemplateServer() = default;
    ~COleTemplateServer();
    COleTemplateServer(const COleTemplateServer&) = delete;
    COleTemplateServer& operator=(const COleTemplateServer&) = delete;

    // Several instances: each object gets a server process of its own.
    void ConnectTemplate(const CLSID& clsid, CDocTemplate* docTemplate, bool multiInstance);
    bool RegisterAll();
    void RevokeAll();
    const CLSID& Clsid() const { return m_clsid; }

private:
    CLSID m_clsid{};
    CDocTemplate* m_pTemplate = nullptr;
    bool m_bMultiInstance = false;
    IClassFactory* m_pFactory = nullptr;
    DWORD m_dwRegister = 0;
};

// Whether this thread started OLE, and its end.
bool OleStartup();
void OleShutdown();
// Runs a step once the current message (and any COM call in it) has returned.
void PostDeferred(std::function<void()> step);
