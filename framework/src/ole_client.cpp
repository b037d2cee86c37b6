/*
 * Lets a view hold an embedded OLE object that can be edited in place. The item is the object's
 * client site; it creates the object, runs its verbs and tracks its state from loaded through
 * active to UI-active and back. On in-place activation it makes a wrapper for the top-level frame,
 * and another for the document's window if that is a different one, through which the object
 * negotiates toolbar space, menus and accelerators. The wrappers keep no count of their own but
 * use the item's, and live until the item is destroyed. Deactivation gives menu, bars and window
 * styles back to the frame.
 */
#include "framework/ole_client.h"

#include <algorithm>

#include "framework/text.h"

namespace {

// The groups of a shared menu that belong to the container: file, container and window.
constexpr int kFileGroup = 0;
constexpr int kContainerGroup = 2;
constexpr int kWindowGroup = 4;

// Takes the pointer by reference and nulls it, so a second call on the same member does nothing.
template <typename T>
void ReleaseInterface(T*& pointer) {
    if (pointer) pointer->Release();
    pointer = nullptr;
}

// The popup's name without its mnemonic marks, compared without regard to case.
bool PopupNamed(HMENU menu, int index, const char* name) {
    // Zeroed, so a failed read compares as an empty name; longer names are cut to 127 characters.
    char text[128] = {};
    ::GetMenuStringA(menu, static_cast<UINT>(index), text, sizeof text, MF_BYPOSITION);
    // Every ampersand is dropped: "&Window" becomes "Window" and matches "window" as well.
    std::string plain;
    for (const char* c = text; *c; ++c) {
        if (*c != '&') plain += *c;
    }
    return ::lstrcmpiA(plain.c_str(), name) == 0;
}

}  // namespace

// ---- a window's border space

COleContainerWindow::~COleContainerWindow() {
    ReleaseInterface(m_pActive);
}

STDMETHODIMP COleContainerWindow::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IOleWindow || iid == IID_IOleInPlaceUIWindow) {
        *object = static_cast<IOleInPlaceUIWindow*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// Counting is passed to the item, so an object that holds only this window or frame still keeps
// the item alive, and with it this wrapper, which the item deletes in its destructor.
STDMETHODIMP_(ULONG) COleContainerWindow::AddRef() {
    return m_pItem->AddRef();
}

STDMETHODIMP_(ULONG) COleContainerWindow::Release() {
    return m_pItem->Release();
}

STDMETHODIMP COleContainerWindow::GetWindow(HWND* window) {
    if (!window) return E_POINTER;
    *window = m_pFrame ? m_pFrame->m_hWnd : nullptr;
    return *window ? S_OK : E_FAIL;
}

// The area the object may negotiate over, in client coordinates of the frame; empty while there is
// no window.
RECT COleContainerWindow::BorderRect() const {
    RECT rect{};
    if (!m_pFrame || !m_pFrame->m_hWnd) return rect;
    ::GetClientRect(m_pFrame->m_hWnd, &rect);
    // The status line stays the frame's; the object says what it wants shown there.
    if (HWND status = m_pFrame->GetMessageBar(); status && ::IsWindowVisible(status)) {
        RECT bar{};
        ::GetWindowRect(status, &bar);
        // A client area 600 high with a 20 high status line gives a bottom of 580. The max keeps
        // the rectangle from turning inside out when the window is lower than the line.
        rect.bottom = std::max(rect.top, rect.bottom - (bar.bottom - bar.top));
    }
    return rect;
}

STDMETHODIMP COleContainerWindow::GetBorder(LPRECT border) {
    if (!border) return E_POINTER;
    *border = BorderRect();
    return m_pFrame && m_pFrame->m_hWnd ? S_OK : OLE_E_INVALIDRECT;
}

// Only answers whether the space could be had and changes nothing; SetBorderSpace runs the same
// test again before it takes the widths.
STDMETHODIMP COleContainerWindow::RequestBorderSpace(LPCBORDERWIDTHS widths) {
    if (!widths) return S_OK;
    if (widths->left < 0 || widths->top < 0 || widths->right < 0 || widths->bottom < 0)
        return INPLACE_E_NOTOOLSPACE;
    // The comparison below is "at least", so in a rectangle 800 wide left and right may add up to
    // 799, but 800 is refused.
    const RECT rect = BorderRect();
    // Some room must stay for the object itself.
    if (widths->left + widths->right >= rect.right - rect.left ||
        widths->top + widths->bottom >= rect.bottom - rect.top)
        return INPLACE_E_NOTOOLSPACE;
    return S_OK;
}

STDMETHODIMP COleContainerWindow::SetBorderSpace(LPCBORDERWIDTHS widths) {
    if (!m_pFrame || !m_pFrame->m_hWnd) return E_UNEXPECTED;
    if (widths && RequestBorderSpace(widths) != S_OK) return OLE_E_INVALIDRECT;
    // Null: the object needs none, and the bars may stay away; zero widths likewise.
    m_space = widths ? RECT{widths->left, widths->top, widths->right, widths->bottom} : RECT{};
    // Null widths leave the frame's bars as they are; any others, zeros included, take them away
    // to make room for the object's tools.
    if (widths) HideBars();
    // The frame reads its reserved border from here, so it must be set before the layout runs. The
    // item's rectangles come last because the layout may have moved or resized the view.
    m_pFrame->m_rectBorderSpace = m_space;
    m_pFrame->RecalcLayout();
    m_pItem->UpdateItemRects();
    return S_OK;
}

STDMETHODIMP COleContainerWindow::SetActiveObject(IOleInPlaceActiveObject* active, LPCOLESTR) {
    // The new object is counted before the old one is released: if both are the same, releasing
    // first could destroy it.
    if (active) active->AddRef();
    ReleaseInterface(m_pActive);
    m_pActive = active;
    return S_OK;
}

void COleContainerWindow::HideBars() {
    // A second call must not get past this point: the bars are already invisible by then, so the
    // list would be cleared, refilled with nothing, and ShowBars would have none to bring back.
    if (m_bBarsHidden || !m_pFrame) return;
    m_bBarsHidden = true;
    m_hiddenBars.clear();
    for (CControlBar* bar : m_pFrame->ControlBars()) {
        // Bars that were hidden beforehand are not recorded and so stay hidden after ShowBars.
        if (!bar->m_bVisible) continue;
        m_hiddenBars.push_back(bar);
        bar->m_bVisible = false;
        if (bar->m_hWnd) ::ShowWindow(bar->m_hWnd, SW_HIDE);
    }
    if (m_pFrame->m_hWnd) m_pFrame->RecalcLayout();
}

void COleContainerWindow::ShowBars() {
    if (!m_bBarsHidden || !m_pFrame) return;
    m_bBarsHidden = false;
    // Only bars that still belong to the frame come back.
    const auto& bars = m_pFrame->ControlBars();
    for (CControlBar* bar : m_hiddenBars) {
        // The remembered pointer is only compared by address until it is found in the frame's
        // list, since a bar removed in the meantime may no longer exist.
        if (std::find(bars.begin(), bars.end(), bar) == bars.end()) continue;
        bar->m_bVisible = true;
        if (bar->m_hWnd) ::ShowWindow(bar->m_hWnd, SW_SHOWNA);
    }
    m_hiddenBars.clear();
    if (m_pFrame->m_hWnd) m_pFrame->RecalcLayout();
}

// Returns the window to its state before activation. The border space is cleared ahead of
// ShowBars, which lays the frame out again and would otherwise still leave room for the object's
// tools. The menu is not touched here; RestoreMenu does that for the frame.
void COleContainerWindow::Reset() {
    ReleaseInterface(m_pActive);
    m_space = RECT{};
    if (m_pFrame) m_pFrame->m_rectBorderSpace = RECT{};
    ShowBars();
    // ShowBars skips its own layout when no bars were hidden, but the border space may have
    // changed all the same.
    if (m_pFrame && m_pFrame->m_hWnd) m_pFrame->RecalcLayout();
}

// ---- the top-level frame

COleContainerFrame::~COleContainerFrame() {
    RestoreMenu();
}

STDMETHODIMP COleContainerFrame::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IOleWindow || iid == IID_IOleInPlaceUIWindow ||
        iid == IID_IOleInPlaceFrame) {
        *object = static_cast<IOleInPlaceFrame*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

void COleContainerFrame::FillFrameInfo(OLEINPLACEFRAMEINFO& info) {
    info.cb = sizeof info;
    info.fMDIApp = FALSE;
    info.hwndFrame = m_pFrame ? m_pFrame->m_hWnd : nullptr;
    info.haccel = m_pFrame ? m_pFrame->m_hAccelTable : nullptr;
    // With a null destination the call copies nothing and returns the number of entries in the
    // table.
    info.cAccelEntries =
        info.haccel ? static_cast<UINT>(::CopyAcceleratorTableA(info.haccel, nullptr, 0)) : 0;
}

// Builds the container's share of the menu that both sides fill. Of the six group widths, entries
// 0, 2 and 4 are the container's and are set here; 1, 3 and 5 belong to the object. Entries 1 and
// 3 are added up when the window popup is placed, so the caller must have initialized them.
STDMETHODIMP COleContainerFrame::InsertMenus(HMENU shared, LPOLEMENUGROUPWIDTHS widths) {
    if (!widths) return E_POINTER;
    widths->width[kFileGroup] = widths->width[kContainerGroup] = widths->width[kWindowGroup] = 0;
    HMENU own = m_pFrame ? m_pFrame->m_hMenuDefault : nullptr;
    // The default menu is preferred because GetMenu returns the shared menu while that one is set
    // on the frame.
    if (!own && m_pFrame && m_pFrame->m_hWnd) own = ::GetMenu(m_pFrame->m_hWnd);
    if (!shared || !::IsMenu(shared) || !own) return S_OK;
    // The frame's first popup is its file group; a window popup, where there is one, the window
    // group. The popups stay the frame's: RemoveMenus takes them back out.
    m_lentPopups.clear();
    const int count = ::GetMenuItemCount(own);
    const auto Lend = [&](int index, int group) {
        HMENU popup = ::GetSubMenu(own, index);
        // A top-level entry that is a plain command has no popup and is not lent.
        if (!popup) return;
        char text[128] = {};
        ::GetMenuStringA(own, static_cast<UINT>(index), text, sizeof text, MF_BYPOSITION);
        // The position is the sum of the groups before this one plus what the group already holds.
        // With one file popup lent and the rest zero, a window popup goes to 1 + 0 + 0 + 0 + 0 =
        // 1, right after it.
        LONG at = 0;
        for (int g = 0; g < group; ++g) at += widths->width[g];
        at += widths->width[group];
        if (!::InsertMenuA(shared, static_cast<UINT>(at), MF_BYPOSITION | MF_POPUP | MF_STRING,
                           reinterpret_cast<UINT_PTR>(popup), text))
            return;
        // Counted and recorded only after the insertion succeeded, so the widths match the menu
        // and RemoveMenus looks only for popups that were put in.
        ++widths->width[group];
        m_lentPopups.push_back(popup);
    };
    if (count > 0) Lend(0, kFileGroup);
    // Starts at 1, as entry 0 has already been lent as the file group.
    for (int i = 1; i < count; ++i) {
        if (PopupNamed(own, i, "Window")) Lend(i, kWindowGroup);
    }
    return S_OK;
}

STDMETHODIMP COleContainerFrame::SetMenu(HMENU shared, HOLEMENU oleMenu, HWND activeObject) {
    if (!m_pFrame || !m_pFrame->m_hWnd) return E_UNEXPECTED;
    HWND frame = m_pFrame->m_hWnd;
    if (shared) {
        // Only the first call records the frame's menu. A second one without a restore between
        // them would find the shared menu there and later "restore" that.
        if (!m_bMenuSet) {
            m_hMenuBefore = ::GetMenu(frame);
            m_bMenuSet = true;
        }
        // A menu made in another process is not a menu of this one: the frame's own stays then,
        // and the object's commands still reach it through the descriptor.
        if (::IsMenu(shared)) {
            ::SetMenu(frame, shared);
            m_hSharedMenu = shared;
        }
    } else {
        RestoreMenu();
    }
    ::DrawMenuBar(frame);
    // The descriptor lets OLE route menu commands and messages to the frame or to the object. Null
    // arguments take that routing away again once the shared menu is gone.
    return ::OleSetMenuDescriptor(shared ? oleMenu : nullptr, frame, shared ? activeObject : nullptr,
                                  shared ? static_cast<IOleInPlaceFrame*>(this) : nullptr,
                                  shared ? m_pActive : nullptr);
}

// Does nothing unless SetMenu has run since the last restore, so deactivation, OnUIDeactivate and
// the destructor can each call it without regard to the others.
void COleContainerFrame::RestoreMenu() {
    if (!m_bMenuSet) return;
    m_bMenuSet = false;
    // The item can outlive the window, so the handle is checked before use; the saved handles are
    // forgotten in either case.
    if (m_pFrame && m_pFrame->m_hWnd && ::IsWindow(m_pFrame->m_hWnd)) {
        ::SetMenu(m_pFrame->m_hWnd, m_hMenuBefore);
        ::DrawMenuBar(m_pFrame->m_hWnd);
    }
    m_hSharedMenu = nullptr;
    m_hMenuBefore = nullptr;
}

STDMETHODIMP COleContainerFrame::RemoveMenus(HMENU shared) {
    // There is nothing to take popups out of, but the list must still be emptied so that it does
    // not carry over to the next menu.
    if (!shared || !::IsMenu(shared)) {
        m_lentPopups.clear();
        return S_OK;
    }
    // Popups are found by handle, since the object's own menus may have shifted their positions.
    // RemoveMenu detaches a popup without destroying it; one left inside would be destroyed along
    // with the shared menu, although the frame still uses it.
    for (HMENU popup : m_lentPopups) {
        for (int i = ::GetMenuItemCount(shared) - 1; i >= 0; --i) {
            if (::GetSubMenu(shared, i) == popup) {
                ::RemoveMenu(shared, static_cast<UINT>(i), MF_BYPOSITION);
                break;
            }
        }
    }
    m_lentPopups.clear();
    return S_OK;
}

STDMETHODIMP COleContainerFrame::SetStatusText(LPCOLESTR text) {
    if (!m_pFrame) return E_UNEXPECTED;
    m_pFrame->SetMessageText(NarrowText(text));
    return S_OK;
}

STDMETHODIMP COleContainerFrame::EnableModeless(BOOL enable) {
    if (m_pFrame && m_pFrame->m_hWnd) ::EnableWindow(m_pFrame->m_hWnd, enable);
    return S_OK;
}

// S_OK tells the object that the frame has used up the keystroke; S_FALSE lets it go on with the
// message itself.
STDMETHODIMP COleContainerFrame::TranslateAccelerator(LPMSG msg, WORD) {
    if (!msg || !m_pFrame || !m_pFrame->m_hWnd || !m_pFrame->m_hAccelTable) return S_FALSE;
    return ::TranslateAcceleratorA(m_pFrame->m_hWnd, m_pFrame->m_hAccelTable, msg) ? S_OK : S_FALSE;
}

// ---- the item

COleClientItem::COleClientItem(CDocument* doc, CView* view) : m_pDocument(doc), m_pView(view) {}

// The object is let go first, while the frame wrappers that it may call back into still exist.
COleClientItem::~COleClientItem() {
    Disconnect();
    delete m_pFrame;
    delete m_pDocWindow;
}

// The notification link and the site are withdrawn before the release, because the object may live
// on through other references and must not call an item that has dropped it. Both pointers end up
// null, so Close and the destructor can each call this.
void COleClientItem::Disconnect() {
    if (m_pObject) {
        if (m_dwAdvise) m_pObject->Unadvise(m_dwAdvise);
        m_dwAdvise = 0;
        m_pObject->SetClientSite(nullptr);
    }
    ReleaseInterface(m_pObject);
    ReleaseInterface(m_pStorage);
}

// Works once per item: while an object is held, the call fails and leaves m_lastStatus unchanged.
// On success the item is Loaded, not yet active; DoVerb brings the object up.
bool COleClientItem::CreateFromFile(const std::string& path, OLERENDER render) {
    if (m_pObject) return false;
    // The object keeps its own data in a storage of the item, in memory.
    ILockBytes* bytes = nullptr;
    // TRUE makes the memory block go away with the last reference to the lock bytes. The storage
    // takes its own reference, so the local one is released right after the storage is made.
    m_lastStatus = ::CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes);
    if (FAILED(m_lastStatus)) return false;
    m_lastStatus = ::StgCreateDocfileOnILockBytes(bytes, STGM_SHARE_EXCLUSIVE | STGM_CREATE | STGM_READWRITE,
                                                  0, &m_pStorage);
    bytes->Release();
    if (FAILED(m_lastStatus)) return false;
    // The file names its class.
    m_lastStatus = ::OleCreateFromFile(CLSID_NULL, WideText(path).c_str(), IID_IOleObject, render, nullptr,
                                       static_cast<IOleClientSite*>(this), m_pStorage,
                                       reinterpret_cast<void**>(&m_pObject));
    if (FAILED(m_lastStatus) || !m_pObject) {
        m_pObject = nullptr;
        // Without an object the storage has no use, and the item is left ready for another try.
        ReleaseInterface(m_pStorage);
        // Success without an object is turned into an error, so the status agrees with the false
        // result.
        if (SUCCEEDED(m_lastStatus)) m_lastStatus = E_FAIL;
        return false;
    }
    m_state = State::Loaded;
    ::OleSetContainedObject(m_pObject, TRUE);
    m_pObject->Advise(static_cast<IAdviseSink*>(this), &m_dwAdvise);
    // The object gets the document's title as both host names, which a server can show in its own
    // window title.
    std::string title = m_pDocument ? m_pDocument->GetTitle() : std::string();
    m_pObject->SetHostNames(WideText(title).c_str(), WideText(title).c_str());
    return true;
}

bool COleClientItem::DoVerb(LONG verb, MSG* msg) {
    if (!m_pObject) return false;
    RECT position{};
    OnGetItemPosition(position);
    // Stored before the verb runs, as the object may call back into the site, GetWindowContext
    // included, before DoVerb returns.
    m_position = position;
    HWND parent = m_pView ? m_pView->m_hWnd : nullptr;
    m_lastStatus = m_pObject->DoVerb(verb, msg, static_cast<IOleClientSite*>(this), 0, parent, &position);
    // Success codes other than S_OK, such as OLEOBJ_S_INVALIDVERB, also give true; m_lastStatus
    // keeps the exact one.
    return SUCCEEDED(m_lastStatus);
}

void COleClientItem::Deactivate() {
    if (IOleInPlaceObject* inPlace = InPlaceObject()) {
        // The object normally answers with a call to OnInPlaceDeactivate, which has then already
        // changed the state when this returns.
        inPlace->InPlaceDeactivate();
        inPlace->Release();
    }
    // An object that did not say so itself is taken as deactivated.
    if (IsInPlaceActive()) OnInPlaceDeactivate();
}

void COleClientItem::Close(DWORD saveOption) {
    // Held for the time: the object's calls back may release the last outside count.
    AddRef();
    if (m_pObject) {
        // In-place editing ends before the object closes, so that menu, bars and styles are given
        // back while the object can still take part.
        if (IsInPlaceActive()) Deactivate();
        m_lastStatus = m_pObject->Close(saveOption);
        Disconnect();
        // What the server still holds of the site and the frames is cut off.
        ::CoDisconnectObject(static_cast<IOleClientSite*>(this), 0);
        if (m_pFrame) ::CoDisconnectObject(static_cast<IOleInPlaceFrame*>(m_pFrame), 0);
        if (m_pDocWindow) ::CoDisconnectObject(static_cast<IOleInPlaceUIWindow*>(m_pDocWindow), 0);
        ::CoFreeUnusedLibraries();
    }
    // Covers an item still marked active here, for instance one that has no object.
    if (IsInPlaceActive()) OnDeactivate();
    m_state = State::Empty;
    // Gives back the count taken at the start. If that was the last one the item deletes itself
    // here, so no member may be touched afterwards.
    Release();
}

HWND COleClientItem::GetInPlaceWindow() const {
    if (!IsInPlaceActive()) return nullptr;
    HWND window = nullptr;
    if (IOleInPlaceObject* inPlace = InPlaceObject()) {
        if (FAILED(inPlace->GetWindow(&window))) window = nullptr;
        inPlace->Release();
    }
    return window;
}

// The returned pointer carries a reference that the caller must release; null means that neither
// source offers the interface.
IOleInPlaceObject* COleClientItem::InPlaceObject() const {
    // The handler of an object in another process may not pass the question on; the active
    // object that the server gave the frame answers it.
    IOleInPlaceObject* inPlace = nullptr;
    if (m_pObject &&
        SUCCEEDED(m_pObject->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace))) &&
        inPlace)
        return inPlace;
    IOleInPlaceActiveObject* active = m_pFrame ? m_pFrame->ActiveObject() : nullptr;
    if (active &&
        SUCCEEDED(active->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace))) &&
        inPlace)
        return inPlace;
    return nullptr;
}

// Tells the object its place and the visible part of it, the view's client area. An item that is
// not active is skipped, so a border negotiation may call this at any stage of activation.
void COleClientItem::UpdateItemRects() {
    if (!IsInPlaceActive()) return;
    RECT position{};
    OnGetItemPosition(position);
    m_position = position;
    RECT clip{};
    if (m_pView && m_pView->m_hWnd) ::GetClientRect(m_pView->m_hWnd, &clip);
    if (IOleInPlaceObject* inPlace = InPlaceObject()) {
        inPlace->SetObjectRects(&m_position, &clip);
        inPlace->Release();
    }
}

// By default the item stays where it was last placed; an override supplies the position from the
// view's own layout.
void COleClientItem::OnGetItemPosition(RECT& position) {
    position = m_position;
}

void COleClientItem::OnActivate() {
    m_state = State::Active;
}

void COleClientItem::OnDeactivate() {
    // Decided by whether an object is still held: an ordinary deactivation leads back to Loaded,
    // one without an object to Empty.
    m_state = m_pObject ? State::Loaded : State::Empty;
    // The clipping bit is removed only if the view lacked it when OnInPlaceActivate saved its
    // style. The current style is read again, so other bits changed in the meantime survive.
    if (m_pView && ::IsWindow(m_pView->m_hWnd) && !(m_siteStyle & WS_CLIPCHILDREN)) {
        ::SetWindowLongA(m_pView->m_hWnd, GWL_STYLE,
                         ::GetWindowLongA(m_pView->m_hWnd, GWL_STYLE) & ~WS_CLIPCHILDREN);
    }
    if (m_pFrame && m_pFrame->Frame() && ::IsWindow(m_pFrame->Frame()->m_hWnd) &&
        !(m_frameStyle & WS_CLIPCHILDREN)) {
        HWND frame = m_pFrame->Frame()->m_hWnd;
        ::SetWindowLongA(frame, GWL_STYLE, ::GetWindowLongA(frame, GWL_STYLE) & ~WS_CLIPCHILDREN);
    }
    if (m_pFrame) {
        // Menu first, then bars and border: Reset does not restore the menu.
        m_pFrame->RestoreMenu();
        m_pFrame->Reset();
    }
    if (m_pDocWindow) m_pDocWindow->Reset();
}

// IUnknown

STDMETHODIMP COleClientItem::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // The item inherits IUnknown by several routes. COM requires the same IUnknown pointer on
    // every query, so it is always given through IOleClientSite.
    if (iid == IID_IUnknown || iid == IID_IOleClientSite) {
        *object = static_cast<IOleClientSite*>(this);
    } else if (iid == IID_IAdviseSink) {
        *object = static_cast<IAdviseSink*>(this);
    } else if (iid == IID_IOleInPlaceSite || iid == IID_IOleWindow) {
        *object = static_cast<IOleInPlaceSite*>(this);
    } else {
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) COleClientItem::AddRef() {
    return static_cast<ULONG>(::InterlockedIncrement(&m_nRefs));
}

STDMETHODIMP_(ULONG) COleClientItem::Release() {
    // The count is kept in a local because the object may be gone by the time it is returned.
    const LONG refs = ::InterlockedDecrement(&m_nRefs);
    if (refs == 0) delete this;
    return static_cast<ULONG>(refs);
}

// IOleClientSite

STDMETHODIMP COleClientItem::SaveObject() {
    if (!m_pObject || !m_pStorage) return E_FAIL;
    IPersistStorage* persist = nullptr;
    if (FAILED(m_pObject->QueryInterface(IID_IPersistStorage, reinterpret_cast<void**>(&persist))) ||
        !persist)
        return E_FAIL;
    // TRUE says that the object saves into the storage it was loaded from, so it may write only
    // what has changed.
    const HRESULT hr = ::OleSave(persist, m_pStorage, TRUE);
    // Called after a failed save too: between the save and this call the object may not write to
    // its storage. Null means it goes on with the same one.
    persist->SaveCompleted(nullptr);
    persist->Release();
    if (SUCCEEDED(hr)) m_pStorage->Commit(STGC_DEFAULT);
    return hr;
}

STDMETHODIMP COleClientItem::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
    // The out pointer is nulled even on refusal, so a caller that tests only the pointer does not
    // use a stray value.
    if (moniker) *moniker = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP COleClientItem::GetContainer(IOleContainer** container) {
    if (container) *container = nullptr;
    return E_NOINTERFACE;
}

// Hiding changes the state only from Open; an item that has meanwhile become active in place keeps
// its state. The view is redrawn either way, since the item may look different while open.
STDMETHODIMP COleClientItem::OnShowWindow(BOOL show) {
    // Open in a window of its own, or back.
    if (show) {
        m_state = State::Open;
    } else if (m_state == State::Open) {
        m_state = State::Loaded;
    }
    if (m_pView && m_pView->m_hWnd) ::InvalidateRect(m_pView->m_hWnd, nullptr, TRUE);
    return S_OK;
}

// IAdviseSink

STDMETHODIMP_(void) COleClientItem::OnViewChange(DWORD, LONG) {
    // An active object draws in its own window, so the view needs repainting only while the item
    // itself shows the picture.
    if (!IsInPlaceActive() && m_pView && m_pView->m_hWnd) ::InvalidateRect(m_pView->m_hWnd, nullptr, FALSE);
}

STDMETHODIMP_(void) COleClientItem::OnClose() {
    if (m_state == State::Open) m_state = State::Loaded;
}

// IOleWindow, IOleInPlaceSite

STDMETHODIMP COleClientItem::GetWindow(HWND* window) {
    if (!window) return E_POINTER;
    *window = m_pView ? m_pView->m_hWnd : nullptr;
    return *window ? S_OK : E_FAIL;
}

// S_FALSE is a refusal rather than an error; a server can then open the object in a window of its
// own.
STDMETHODIMP COleClientItem::CanInPlaceActivate() {
    return m_pView && m_pView->m_hWnd && m_pView->GetParentFrame() ? S_OK : S_FALSE;
}

STDMETHODIMP COleClientItem::OnInPlaceActivate() {
    // A repeated call would save styles that already contain the clipping bit, and OnDeactivate
    // would then leave it set.
    if (IsInPlaceActive()) return S_OK;
    auto* viewFrame = m_pView ? dynamic_cast<CFrameWnd*>(m_pView->GetParentFrame()) : nullptr;
    if (!viewFrame) return E_UNEXPECTED;
    // The top-level frame holds the menu bar; a frame inside it is the document's window.
    CFrameWnd* top = viewFrame;
    // Goes up to the outermost frame; windows between that are no CFrameWnd are passed over. For a
    // child frame inside a client window inside the main frame, the main frame is found.
    for (HWND parent = ::GetParent(viewFrame->m_hWnd); parent; parent = ::GetParent(parent)) {
        if (auto* frame = dynamic_cast<CFrameWnd*>(CWnd::FromHandlePermanent(parent))) top = frame;
    }
    // The object's windows live in the view and in the frame: neither paints over them.
    m_siteStyle = ::GetWindowLongA(m_pView->m_hWnd, GWL_STYLE);
    ::SetWindowLongA(m_pView->m_hWnd, GWL_STYLE, m_siteStyle | WS_CLIPCHILDREN);
    m_frameStyle = ::GetWindowLongA(top->m_hWnd, GWL_STYLE);
    ::SetWindowLongA(top->m_hWnd, GWL_STYLE, m_frameStyle | WS_CLIPCHILDREN);
    // The wrappers are kept after deactivation and used again next time. With a single frame no
    // document window is made, and GetWindowContext hands out null for it, which means to OLE that
    // frame and document window are the same.
    if (!m_pFrame) m_pFrame = new COleContainerFrame(this, top);
    if (!m_pDocWindow && top != viewFrame) m_pDocWindow = new COleContainerWindow(this, viewFrame);
    OnActivate();
    return S_OK;
}

// Accepted only after OnInPlaceActivate: the state goes from Active to ActiveUI, and back through
// OnUIDeactivate.
STDMETHODIMP COleClientItem::OnUIActivate() {
    if (!IsInPlaceActive()) return E_UNEXPECTED;
    m_state = State::ActiveUI;
    OnUpdateFrameTitle();
    return S_OK;
}

STDMETHODIMP COleClientItem::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc,
                                              LPRECT position, LPRECT clip, LPOLEINPLACEFRAMEINFO info) {
    if (!frame || !doc || !position || !clip || !info) return E_POINTER;
    *frame = nullptr;
    *doc = nullptr;
    // The frame wrapper is made in OnInPlaceActivate, so the object must have made that call
    // first.
    if (!m_pFrame) return E_UNEXPECTED;
    *frame = static_cast<IOleInPlaceFrame*>(m_pFrame);
    (*frame)->AddRef();
    if (m_pDocWindow) {
        *doc = static_cast<IOleInPlaceUIWindow*>(m_pDocWindow);
        (*doc)->AddRef();
    }
    OnGetItemPosition(m_position);
    *position = m_position;
    ::GetClientRect(m_pView->m_hWnd, clip);
    m_pFrame->FillFrameInfo(*info);
    return S_OK;
}

// Takes back the menu and the active object but leaves the item active in place; bars and border
// space are returned only by OnDeactivate.
STDMETHODIMP COleClientItem::OnUIDeactivate(BOOL) {
    if (m_state == State::ActiveUI) m_state = State::Active;
    if (m_pFrame) {
        m_pFrame->RestoreMenu();
        m_pFrame->SetActiveObject(nullptr, nullptr);
    }
    if (m_pDocWindow) m_pDocWindow->SetActiveObject(nullptr, nullptr);
    OnUpdateFrameTitle();
    return S_OK;
}

STDMETHODIMP COleClientItem::OnInPlaceDeactivate() {
    // Reached both from the object and from Deactivate; the state check makes the cleanup run
    // once.
    if (!IsInPlaceActive()) return S_OK;
    // The UI part is undone first, so that OnDeactivate starts from the plain Active state.
    if (m_state == State::ActiveUI) OnUIDeactivate(FALSE);
    OnDeactivate();
    return S_OK;
}

STDMETHODIMP COleClientItem::DeactivateAndUndo() {
    if (IOleInPlaceObject* inPlace = InPlaceObject()) {
        // Only the object's UI is withdrawn; the object reports back through OnUIDeactivate, which
        // does the item's part.
        inPlace->UIDeactivate();
        inPlace->Release();
    }
    return S_OK;
}

// The requested rectangle is checked for null but not adopted, so the object cannot move or resize
// itself.
STDMETHODIMP COleClientItem::OnPosRectChange(LPCRECT rect) {
    if (!rect) return E_POINTER;
    // The object covers what the item gives it; it is told that place again.
    UpdateItemRects();
    return S_OK;
}
