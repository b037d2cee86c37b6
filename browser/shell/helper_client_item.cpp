#include "helper_client_item.h"

#include "framework/text.h"
#include "toolbars/tool_bar_array.h"
#include "web_doc.h"
#include "web_view.h"

CHelperClientItem::CHelperClientItem(CWebDoc* doc, CWebView* view) : m_pDoc(doc), m_pView(view) {}

CHelperClientItem::~CHelperClientItem() {
    if (m_pObject) m_pObject->Release();
    if (m_pStorage) m_pStorage->Release();
}

RECT CHelperClientItem::ItemPosition() const {
    RECT rect{};
    if (m_pView) ::GetClientRect(m_pView->m_hWnd, &rect);
    return rect;
}

void CHelperClientItem::UpdateItemRects() {
    if (!m_pObject || !m_hInPlaceWindow) return;
    IOleInPlaceObject* inPlace = nullptr;
    if (FAILED(m_pObject->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace))) ||
        !inPlace)
        return;
    const RECT position = ItemPosition();
    inPlace->SetObjectRects(&position, &position);
    inPlace->Release();
}

bool CHelperClientItem::CreateFromFile(const std::string& path) {
    // The object keeps its own data in a storage of the item, in memory.
    ILockBytes* bytes = nullptr;
    if (FAILED(::CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes))) return false;
    const HRESULT made = ::StgCreateDocfileOnILockBytes(
        bytes, STGM_SHARE_EXCLUSIVE | STGM_CREATE | STGM_READWRITE, 0, &m_pStorage);
    bytes->Release();
    if (FAILED(made)) return false;
    // The hand-over file carries the application's class id.
    m_lastStatus = ::OleCreateFromFile(CLSID_NULL, WideText(path).c_str(), IID_IOleObject, OLERENDER_DRAW,
                                       nullptr, this, m_pStorage, reinterpret_cast<void**>(&m_pObject));
    return SUCCEEDED(m_lastStatus) && m_pObject;
}

bool CHelperClientItem::Show() {
    if (!m_pObject) return false;
    OnActivate();
    RECT position = ItemPosition();
    m_lastStatus =
        m_pObject->DoVerb(OLEIVERB_SHOW, nullptr, this, 0, m_pView ? m_pView->m_hWnd : nullptr, &position);
    return SUCCEEDED(m_lastStatus);
}

void CHelperClientItem::Close() {
    if (m_pObject) {
        m_pObject->Close(OLECLOSE_SAVEIFDIRTY);
        m_pObject->SetClientSite(nullptr);
        m_pObject->Release();
        m_pObject = nullptr;
    }
    OnDeactivate();
}

void CHelperClientItem::OnActivate() {
    if (m_bActivated) return;
    m_bActivated = true;
    if (CToolBarArray* bars = m_pDoc ? m_pDoc->GetToolBarArray() : nullptr) bars->Save();
}

void CHelperClientItem::OnDeactivate() {
    if (!m_bActivated) return;
    m_bActivated = false;
    m_bUiActive = false;
    m_hInPlaceWindow = nullptr;
    if (m_pView && ::IsWindow(m_pView->m_hWnd)) {
        HWND view = m_pView->m_hWnd;
        ::SetWindowLongA(view, GWL_EXSTYLE, ::GetWindowLongA(view, GWL_EXSTYLE) | WS_EX_CLIENTEDGE);
        ::SetWindowLongA(view, GWL_STYLE, ::GetWindowLongA(view, GWL_STYLE) | WS_BORDER);
        ::SetWindowPos(view, nullptr, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    if (!m_pDoc) return;
    if (m_pDoc->m_pHelperObject == this) {
        m_pDoc->m_pHelperObject = nullptr;
        m_pDoc->m_bHelperObjectFlag = 0;
    }
    m_pDoc->SetStatus(0, 0, "", 0, 0);
    m_pDoc->ShowOverlayIcon(0);
}

STDMETHODIMP CHelperClientItem::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IOleClientSite) {
        *object = static_cast<IOleClientSite*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CHelperClientItem::AddRef() {
    return static_cast<ULONG>(::InterlockedIncrement(&m_nRefs));
}

STDMETHODIMP_(ULONG) CHelperClientItem::Release() {
    const LONG refs = ::InterlockedDecrement(&m_nRefs);
    if (refs == 0) delete this;
    return static_cast<ULONG>(refs);
}

STDMETHODIMP CHelperClientItem::SaveObject() {
    if (!m_pObject || !m_pStorage) return E_FAIL;
    IPersistStorage* persist = nullptr;
    if (FAILED(m_pObject->QueryInterface(IID_IPersistStorage, reinterpret_cast<void**>(&persist))))
        return E_FAIL;
    HRESULT hr = ::OleSave(persist, m_pStorage, TRUE);
    persist->SaveCompleted(nullptr);
    persist->Release();
    return hr;
}

STDMETHODIMP CHelperClientItem::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
    if (moniker) *moniker = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CHelperClientItem::GetContainer(IOleContainer** container) {
    if (container) *container = nullptr;
    return E_NOINTERFACE;
}
