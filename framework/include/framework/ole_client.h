// The container side of OLE: an object of another program held by a document and shown in one of
// its views, with the in-place site that lets it run inside the view, and the frame and document
// windows that lend it their border space, their menu bar and their status line.
#pragma once

#include <windows.h>
#include <ole2.h>

#include <string>
#include <vector>

#include "framework/docview.h"

class COleClientItem;

// A window of ours whose border space an object active in place may take for its own bars. The
// window's bars step aside while the object holds space, and the view keeps what is left.
class COleContainerWindow : public IOleInPlaceUIWindow {
public:
    COleContainerWindow(COleClientItem* item, CFrameWnd* frame) : m_pItem(item), m_pFrame(frame) {}
    virtual ~COleContainerWindow();
    COleContainerWindow(const COleContainerWindow&) = delete;
    COleContainerWindow& operator=(const COleContainerWindow&) = delete;

    CFrameWnd* Frame() const { return m_pFrame; }
    IOleInPlaceActiveObject* ActiveObject() const { return m_pActive; }
    // The space the object holds on each side, in pixels; all zero when it holds none.
    const RECT& BorderSpace() const { return m_space; }
    // Gives the space back to the window's own bars and lets go of the active object.
    void Reset();
    // The frame's bars as they were before the object came: hidden now, shown again by Reset.
    void HideBars();
    void ShowBars();

    // IUnknown: the item's count.
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    // IOleWindow
    STDMETHODIMP GetWindow(HWND* window) override;
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return S_OK; }
    // IOleInPlaceUIWindow
    STDMETHODIMP GetBorder(LPRECT border) override;
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS widths) override;
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS widths) override;
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject* active, LPCOLESTR name) override;

protected:
    // The rectangle bars may take: the client area less the status bar.
    RECT BorderRect() const;
    virtual bool IsFrame() const { return false; }

    COleClientItem* m_pItem;
    CFrameWnd* m_pFrame;
    IOleInPlaceActiveObject* m_pActive = nullptr;
    RECT m_space{};
    std::vector<CControlBar*> m_hiddenBars;
    bool m_bBarsHidden = false;
};

// The top-level frame as an object active in place sees it: besides the border space, the menu
// bar that it shares with the object, the status line and the frame's accelerators.
class COleContainerFrame : public COleContainerWindow, public IOleInPlaceFrame {
public:
    COleContainerFrame(COleClientItem* item, CFrameWnd* frame) : COleContainerWindow(item, frame) {}
    ~COleContainerFrame() override;

    // What GetWindowContext reports of the frame.
    void FillFrameInfo(OLEINPLACEFRAMEINFO& info);
    HMENU SharedMenu() const { return m_hSharedMenu; }
    // Puts the frame's own menu back and forgets the shared one.
    void RestoreMenu();

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override { return COleContainerWindow::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return COleContainerWindow::Release(); }
    STDMETHODIMP GetWindow(HWND* window) override { return COleContainerWindow::GetWindow(window); }
    STDMETHODIMP ContextSensitiveHelp(BOOL mode) override {
        return COleContainerWindow::ContextSensitiveHelp(mode);
    }
    STDMETHODIMP GetBorder(LPRECT border) override { return COleContainerWindow::GetBorder(border); }
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS widths) override {
        return COleContainerWindow::RequestBorderSpace(widths);
    }
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS widths) override {
        return COleContainerWindow::SetBorderSpace(widths);
    }
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject* active, LPCOLESTR name) override {
        return COleContainerWindow::SetActiveObject(active, name);
    }
    // IOleInPlaceFrame
    STDMETHODIMP InsertMenus(HMENU shared, LPOLEMENUGROUPWIDTHS widths) override;
    STDMETHODIMP SetMenu(HMENU shared, HOLEMENU oleMenu, HWND activeObject) override;
    STDMETHODIMP RemoveMenus(HMENU shared) override;
    STDMETHODIMP SetStatusText(LPCOLESTR text) override;
    STDMETHODIMP EnableModeless(BOOL enable) override;
    STDMETHODIMP TranslateAccelerator(LPMSG msg, WORD id) override;

protected:
    bool IsFrame() const override { return true; }

private:
    HMENU m_hSharedMenu = nullptr;
    HMENU m_hMenuBefore = nullptr;
    bool m_bMenuSet = false;
    // The frame's popups lent to the shared menu, in the order they were inserted.
    std::vector<HMENU> m_lentPopups;
};

// An object of another program in a document, shown in a view of it. The item is the object's
// client and in-place site; the view's window is the site's window, its frame the object's frame.
// The document's list of items holds it while it lives; its count ends it.
class COleClientItem : public IOleClientSite, public IAdviseSink, public IOleInPlaceSite {
public:
    enum class State { Empty, Loaded, Open, Active, ActiveUI };

    COleClientItem(CDocument* doc, CView* view);
    COleClientItem(const COleClientItem&) = delete;
    COleClientItem& operator=(const COleClientItem&) = delete;

    // The object made from a file whose class it is, with a storage of the item in memory.
    bool CreateFromFile(const std::string& path, OLERENDER render = OLERENDER_DRAW);
    // Runs a verb of the object in the view.
    bool DoVerb(LONG verb, MSG* msg = nullptr);
    // Ends the object: it saves itself into the item first when asked and when it changed. The
    // item is empty afterwards, and its in-place parts are given back.
    void Close(DWORD saveOption = OLECLOSE_SAVEIFDIRTY);
    // Ends in-place activation and keeps the object running.
    void Deactivate();

    State GetItemState() const { return m_state; }
    bool IsInPlaceActive() const { return m_state == State::Active || m_state == State::ActiveUI; }
    bool IsUIActive() const { return m_state == State::ActiveUI; }
    // The object's window inside the view while it is active in place.
    HWND GetInPlaceWindow() const;
    // The object's last reported state: S_OK, OLE_E_NOTRUNNING or another failure.
    virtual HRESULT GetLastStatus() const { return m_lastStatus; }
    CDocument* GetDocument() const { return m_pDocument; }
    CView* GetActiveView() const { return m_pView; }
    IOleObject* GetObject() const { return m_pObject; }
    // Tells the object where it now lies, after the view changed size.
    void UpdateItemRects();

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    // IOleClientSite
    STDMETHODIMP SaveObject() override;
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** moniker) override;
    STDMETHODIMP GetContainer(IOleContainer** container) override;
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL show) override;
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }
    // IAdviseSink
    STDMETHODIMP_(void) OnDataChange(FORMATETC*, STGMEDIUM*) override {}
    STDMETHODIMP_(void) OnViewChange(DWORD, LONG) override;
    STDMETHODIMP_(void) OnRename(IMoniker*) override {}
    STDMETHODIMP_(void) OnSave() override {}
    STDMETHODIMP_(void) OnClose() override;
    // IOleWindow, IOleInPlaceSite
    STDMETHODIMP GetWindow(HWND* window) override;
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return S_OK; }
    STDMETHODIMP CanInPlaceActivate() override;
    STDMETHODIMP OnInPlaceActivate() override;
    STDMETHODIMP OnUIActivate() override;
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT position,
                                  LPRECT clip, LPOLEINPLACEFRAMEINFO info) override;
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL undoable) override;
    STDMETHODIMP OnInPlaceDeactivate() override;
    STDMETHODIMP DiscardUndoState() override { return S_OK; }
    STDMETHODIMP DeactivateAndUndo() override;
    STDMETHODIMP OnPosRectChange(LPCRECT rect) override;

protected:
    virtual ~COleClientItem();

    // The hooks an item replaces, in this order. Where the object lies in the view.
    virtual void OnGetItemPosition(RECT& position);
    // In-place activation starts; the base records the state.
    virtual void OnActivate();
    // In-place activation has ended; the base records the state and gives the frame back.
    virtual void OnDeactivate();
    // The frame's title once the object's user interface has come or gone; false when nothing
    // was done, and the frame keeps its title.
    virtual bool OnUpdateFrameTitle() { return false; }

    // The frame's bars as the object's user interface needs them.
    COleContainerFrame* ContainerFrame() { return m_pFrame; }

private:
    friend class COleContainerWindow;
    IOleInPlaceObject* InPlaceObject() const;
    void Disconnect();

    LONG m_nRefs = 1;
    CDocument* m_pDocument;
    CView* m_pView;
    State m_state = State::Empty;
    HRESULT m_lastStatus = OLE_E_NOTRUNNING;
    IStorage* m_pStorage = nullptr;
    IOleObject* m_pObject = nullptr;
    DWORD m_dwAdvise = 0;
    COleContainerFrame* m_pFrame = nullptr;
    COleContainerWindow* m_pDocWindow = nullptr;
    RECT m_position{};
    // The site's and the frame's styles before the object's windows came into them.
    LONG m_siteStyle = 0;
    LONG m_frameStyle = 0;
};
