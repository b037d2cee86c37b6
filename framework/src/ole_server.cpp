// The object that a container holds for a server document, and the class factory that makes a
// document for each object. One object per document; the document closes when the container lets
// go of the object, and the server process ends with its last document.
#include <ole2.h>

#include <cstring>
#include <deque>
#include <mutex>
#include <memory>

#include "framework/ole.h"
#include "framework/text.h"

namespace {

const wchar_t kContentsStream[] = L"Contents";
constexpr CLIPFORMAT kPictureFormats[] = {CF_METAFILEPICT};

DWORD TymedOf(CLIPFORMAT) {
    return TYMED_MFPICT;
}

bool IsPictureFormat(const FORMATETC* format) {
    if (!format || format->dwAspect != DVASPECT_CONTENT) return false;
    for (CLIPFORMAT picture : kPictureFormats) {
        if (format->cfFormat == picture && (format->tymed & TymedOf(picture))) return true;
    }
    return false;
}

// A COM object of one interface whose reference count is its life.
template <class Derived, class Interface, const IID& kInterfaceId>
class CSingleInterface : public Interface {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (iid == IID_IUnknown || iid == kInterfaceId) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&m_nRefs)); }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG refs = ::InterlockedDecrement(&m_nRefs);
        if (refs == 0) delete static_cast<Derived*>(this);
        return static_cast<ULONG>(refs);
    }

private:
    LONG m_nRefs = 1;
};

// The two picture formats, for the container's data cache.
class CFormatEnumerator final
    : public CSingleInterface<CFormatEnumerator, IEnumFORMATETC, IID_IEnumFORMATETC> {
public:
    explicit CFormatEnumerator(ULONG at = 0) : m_nAt(at) {}
    STDMETHODIMP Next(ULONG count, FORMATETC* formats, ULONG* fetched) override {
        if (!formats) return E_POINTER;
        ULONG done = 0;
        while (done < count && m_nAt < std::size(kPictureFormats)) {
            const CLIPFORMAT format = kPictureFormats[m_nAt++];
            formats[done++] = FORMATETC{format, nullptr, DVASPECT_CONTENT, -1, TymedOf(format)};
        }
        if (fetched) *fetched = done;
        return done == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override {
        m_nAt += count;
        return m_nAt <= std::size(kPictureFormats) ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override {
        m_nAt = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumFORMATETC** copy) override {
        if (!copy) return E_POINTER;
        *copy = new CFormatEnumerator(m_nAt);
        return S_OK;
    }

private:
    friend class CSingleInterface<CFormatEnumerator, IEnumFORMATETC, IID_IEnumFORMATETC>;
    ~CFormatEnumerator() = default;
    ULONG m_nAt;
};

// Deferred steps run from a message-only window of the user-interface thread, so that they also
// run inside modal loops. COM may let go of an object on one of its own threads: the steps are
// handed over under a lock. They run one at a time from the front, so that a step whose call out
// lets the loop run again (and with it later steps) keeps the order in which they were posted.
std::deque<std::function<void()>>& DeferredSteps() {
    static std::deque<std::function<void()>> steps;
    return steps;
}
std::mutex& DeferredLock() {
    static std::mutex lock;
    return lock;
}
constexpr UINT kRunDeferred = WM_APP + 1;

LRESULT CALLBACK DeferredProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kRunDeferred) return ::DefWindowProcA(window, message, wParam, lParam);
    for (;;) {
        std::function<void()> step;
        {
            std::lock_guard<std::mutex> hold(DeferredLock());
            if (DeferredSteps().empty()) break;
            step = std::move(DeferredSteps().front());
            DeferredSteps().pop_front();
        }
        try {
            step();
        } catch (...) {
            // A failed step must not end the message loop.
        }
    }
    return 0;
}

HWND DeferredWindow() {
    static HWND window = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DeferredProc;
        wc.hInstance = ::GetModuleHandleA(nullptr);
        wc.lpszClassName = "LkDeferred";
        ::RegisterClassA(&wc);
        return ::CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance,
                                 nullptr);
    }();
    return window;
}

bool DocumentExists(CDocument* doc) {
    CWinApp* app = GetApp();
    if (!app) return false;
    for (const auto& docTemplate : app->DocTemplates()) {
        for (CDocument* each : docTemplate->Documents()) {
            if (each == doc) return true;
        }
    }
    return false;
}

bool AnyDocument() {
    CWinApp* app = GetApp();
    if (!app) return false;
    for (const auto& docTemplate : app->DocTemplates()) {
        if (!docTemplate->Documents().empty()) return true;
    }
    return false;
}

}  // namespace

void CreateDeferredWindow() {
    DeferredWindow();
}

void PostDeferred(std::function<void()> step) {
    {
        std::lock_guard<std::mutex> hold(DeferredLock());
        DeferredSteps().push_back(std::move(step));
    }
    ::PostMessageA(DeferredWindow(), kRunDeferred, 0, 0);
}

// ---- the object

class COleServerObject : public IOleObject,
                         public IDataObject,
                         public IPersistStorage,
                         public IPersistFile,
                         public IOleInPlaceObject,
                         public IOleInPlaceActiveObject {
public:
    explicit COleServerObject(COleServerDoc* doc) : m_pDoc(doc) {
        ::CreateOleAdviseHolder(&m_pOleAdvise);
        ::CreateDataAdviseHolder(&m_pDataAdvise);
    }
    COleServerObject(const COleServerObject&) = delete;
    COleServerObject& operator=(const COleServerObject&) = delete;

    IUnknown* Unknown() { return static_cast<IOleObject*>(this); }
    void DetachDocument() { m_pDoc = nullptr; }
    void SendOnDataChange() {
        if (m_pDataAdvise) m_pDataAdvise->SendOnDataChange(static_cast<IDataObject*>(this), 0, 0);
    }
    void SendOnSave() {
        if (m_pOleAdvise) m_pOleAdvise->SendOnSave();
    }
    void SendOnClose() {
        if (m_pOleAdvise) m_pOleAdvise->SendOnClose();
    }
    IOleInPlaceActiveObject* ActiveObject() { return static_cast<IOleInPlaceActiveObject*>(this); }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown || iid == IID_IOleObject) {
            *object = static_cast<IOleObject*>(this);
        } else if (iid == IID_IDataObject) {
            *object = static_cast<IDataObject*>(this);
        } else if (iid == IID_IPersistStorage || iid == IID_IPersist) {
            *object = static_cast<IPersistStorage*>(this);
        } else if (iid == IID_IPersistFile) {
            *object = static_cast<IPersistFile*>(this);
        } else if (iid == IID_IOleInPlaceObject || iid == IID_IOleWindow) {
            *object = static_cast<IOleInPlaceObject*>(this);
        } else if (iid == IID_IOleInPlaceActiveObject) {
            *object = static_cast<IOleInPlaceActiveObject*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&m_nRefs)); }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG refs = ::InterlockedDecrement(&m_nRefs);
        if (refs == 0 && !m_bDying) {
            // The last reference may go on one of COM's threads; the document hears of it, and
            // the object ends, on the user-interface thread.
            m_bDying = true;
            PostDeferred([this] {
                if (m_pDoc) m_pDoc->OnObjectReleased();
                delete this;
            });
        }
        return static_cast<ULONG>(refs);
    }
    bool IsDying() const { return m_bDying; }

    // IOleObject
    STDMETHODIMP SetClientSite(IOleClientSite* site) override {
        if (site) site->AddRef();
        if (m_pSite) m_pSite->Release();
        m_pSite = site;
        if (m_pDoc) m_pDoc->m_pClientSite = site;
        return S_OK;
    }
    STDMETHODIMP GetClientSite(IOleClientSite** site) override {
        if (!site) return E_POINTER;
        *site = m_pSite;
        if (m_pSite) m_pSite->AddRef();
        return S_OK;
    }
    STDMETHODIMP SetHostNames(LPCOLESTR container, LPCOLESTR containerDoc) override {
        if (!m_pDoc) return CO_E_OBJNOTCONNECTED;
        return Guard(
            [&] { m_pDoc->OnSetHostNames(NarrowText(container).c_str(), NarrowText(containerDoc).c_str()); });
    }
    STDMETHODIMP Close(DWORD saveOption) override;
    STDMETHODIMP SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** moniker) override {
        if (moniker) *moniker = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetClipboardData(DWORD, IDataObject** data) override {
        if (data) *data = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP DoVerb(LONG verb, LPMSG, IOleClientSite* activeSite, LONG, HWND, LPCRECT) override;
    STDMETHODIMP EnumVerbs(IEnumOLEVERB** verbs) override { return ::OleRegEnumVerbs(ClassId(), verbs); }
    STDMETHODIMP Update() override { return S_OK; }
    STDMETHODIMP IsUpToDate() override { return S_OK; }
    STDMETHODIMP GetUserClassID(CLSID* clsid) override {
        if (!clsid) return E_POINTER;
        *clsid = ClassId();
        return S_OK;
    }
    STDMETHODIMP GetUserType(DWORD form, LPOLESTR* type) override {
        return ::OleRegGetUserType(ClassId(), form, type);
    }
    STDMETHODIMP SetExtent(DWORD, SIZEL*) override { return E_FAIL; }
    STDMETHODIMP GetExtent(DWORD aspect, SIZEL* size) override {
        if (!size) return E_POINTER;
        COleServerItem* item = m_pDoc ? m_pDoc->GetEmbeddedItem() : nullptr;
        if (!item) return E_FAIL;
        SIZE extent{};
        if (!item->OnGetExtent(static_cast<DVASPECT>(aspect), extent)) return E_FAIL;
        size->cx = extent.cx;
        size->cy = extent.cy;
        return S_OK;
    }
    STDMETHODIMP Advise(IAdviseSink* sink, DWORD* connection) override {
        return m_pOleAdvise ? m_pOleAdvise->Advise(sink, connection) : E_OUTOFMEMORY;
    }
    STDMETHODIMP Unadvise(DWORD connection) override {
        return m_pOleAdvise ? m_pOleAdvise->Unadvise(connection) : E_FAIL;
    }
    STDMETHODIMP EnumAdvise(IEnumSTATDATA** advise) override {
        return m_pOleAdvise ? m_pOleAdvise->EnumAdvise(advise) : E_FAIL;
    }
    STDMETHODIMP GetMiscStatus(DWORD aspect, DWORD* status) override {
        if (!status) return E_POINTER;
        if (FAILED(::OleRegGetMiscStatus(ClassId(), aspect, status))) *status = 0;
        return S_OK;
    }
    STDMETHODIMP SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

    // IDataObject
    STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override;
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return DV_E_FORMATETC; }
    STDMETHODIMP QueryGetData(FORMATETC* format) override {
        return IsPictureFormat(format) ? S_OK : DV_E_FORMATETC;
    }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        if (out) out->ptd = nullptr;
        return DATA_S_SAMEFORMATETC;
    }
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override {
        if (!formats) return E_POINTER;
        *formats = nullptr;
        if (direction != DATADIR_GET) return E_NOTIMPL;
        *formats = new CFormatEnumerator;
        return S_OK;
    }
    STDMETHODIMP DAdvise(FORMATETC* format, DWORD advf, IAdviseSink* sink, DWORD* connection) override {
        if (!m_pDataAdvise) return E_OUTOFMEMORY;
        if (!format) return E_POINTER;
        return m_pDataAdvise->Advise(static_cast<IDataObject*>(this), format, advf, sink, connection);
    }
    STDMETHODIMP DUnadvise(DWORD connection) override {
        return m_pDataAdvise ? m_pDataAdvise->Unadvise(connection) : E_FAIL;
    }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA** advise) override {
        return m_pDataAdvise ? m_pDataAdvise->EnumAdvise(advise) : E_FAIL;
    }

    // IPersist, IPersistStorage, IPersistFile
    STDMETHODIMP GetClassID(CLSID* clsid) override { return GetUserClassID(clsid); }
    STDMETHODIMP IsDirty() override { return m_pDoc && m_pDoc->IsModified() ? S_OK : S_FALSE; }
    STDMETHODIMP InitNew(IStorage* storage) override {
        KeepStorage(storage);
        return S_OK;
    }
    STDMETHODIMP Load(IStorage* storage) override;
    STDMETHODIMP Save(IStorage* storage, BOOL sameAsLoad) override;
    STDMETHODIMP SaveCompleted(IStorage* storage) override {
        if (storage) KeepStorage(storage);
        if (m_pDoc) m_pDoc->SetModifiedFlag(false);
        SendOnSave();
        return S_OK;
    }
    STDMETHODIMP HandsOffStorage() override {
        KeepStorage(nullptr);
        return S_OK;
    }
    STDMETHODIMP Load(LPCOLESTR path, DWORD) override;
    STDMETHODIMP Save(LPCOLESTR path, BOOL remember) override;
    STDMETHODIMP SaveCompleted(LPCOLESTR) override { return S_OK; }
    STDMETHODIMP GetCurFile(LPOLESTR* path) override {
        if (!path) return E_POINTER;
        const std::wstring name = m_pDoc ? WideText(m_pDoc->GetPathName().c_str()) : std::wstring();
        *path = static_cast<LPOLESTR>(::CoTaskMemAlloc((name.size() + 1) * sizeof(wchar_t)));
        if (!*path) return E_OUTOFMEMORY;
        std::memcpy(*path, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
        return name.empty() ? S_FALSE : S_OK;
    }

    // IOleWindow, IOleInPlaceObject, IOleInPlaceActiveObject
    STDMETHODIMP GetWindow(HWND* window) override {
        if (!window) return E_POINTER;
        *window = m_pDoc && m_pDoc->GetInPlaceFrame() ? m_pDoc->GetInPlaceFrame()->m_hWnd : nullptr;
        return *window ? S_OK : E_FAIL;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP InPlaceDeactivate() override {
        if (!m_pDoc) return CO_E_OBJNOTCONNECTED;
        return Guard([&] { m_pDoc->DeactivateInPlace(); });
    }
    STDMETHODIMP UIDeactivate() override {
        if (!m_pDoc) return CO_E_OBJNOTCONNECTED;
        return Guard([&] { m_pDoc->UIDeactivate(); });
    }
    STDMETHODIMP SetObjectRects(LPCRECT position, LPCRECT clip) override;
    STDMETHODIMP ReactivateAndUndo() override { return INPLACE_E_NOTUNDOABLE; }
    // A local server sees its own keys; the container's accelerators are asked from its loop.
    STDMETHODIMP TranslateAccelerator(LPMSG) override { return S_FALSE; }
    STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL frameWindow) override {
        COleIPFrameWnd* frame = m_pDoc ? m_pDoc->GetInPlaceFrame() : nullptr;
        if (!frame) return E_UNEXPECTED;
        COleCntrFrameWnd* target = frameWindow ? frame->ContainerFrame() : frame->ContainerDocFrame();
        if (target) target->RecalcLayout();
        return S_OK;
    }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }

private:
    virtual ~COleServerObject() {
        KeepStorage(nullptr);
        if (m_pSite) m_pSite->Release();
        if (m_pOleAdvise) m_pOleAdvise->Release();
        if (m_pDataAdvise) m_pDataAdvise->Release();
    }
    CLSID ClassId() const { return m_pDoc ? m_pDoc->GetClassId() : CLSID_NULL; }
    void KeepStorage(IStorage* storage) {
        if (storage) storage->AddRef();
        if (m_pStorage) m_pStorage->Release();
        m_pStorage = storage;
    }
    // Runs a server step: an OLE status or any other failure becomes the method's result.
    template <class Step>
    HRESULT Guard(Step step) {
        try {
            step();
            return S_OK;
        } catch (const COleError& error) {
            return error.code;
        } catch (...) {
            return E_FAIL;
        }
    }
    bool ShowInOwnWindow();

    LONG m_nRefs = 1;
    bool m_bDying = false;
    COleServerDoc* m_pDoc;
    IOleClientSite* m_pSite = nullptr;
    IStorage* m_pStorage = nullptr;
    IOleAdviseHolder* m_pOleAdvise = nullptr;
    IDataAdviseHolder* m_pDataAdvise = nullptr;
};

STDMETHODIMP COleServerObject::Close(DWORD saveOption) {
    if (!m_pDoc) return S_OK;
    // The container may let go of the object in the middle of this call.
    AddRef();
    const HRESULT result = Guard([&] {
        if (saveOption != OLECLOSE_NOSAVE && m_pDoc->IsModified()) m_pDoc->SaveEmbedding();
        if (m_pDoc->IsInPlaceActive()) m_pDoc->DeactivateInPlace();
        if (CView* view = m_pDoc->GetFirstView()) {
            CWnd* frame = view->GetParentFrame();
            if (frame && frame->IsWindowVisible()) {
                ::ShowWindow(frame->m_hWnd, SW_HIDE);
                if (m_pSite) m_pSite->OnShowWindow(FALSE);
            }
        }
        SendOnClose();
        ::CoDisconnectObject(Unknown(), 0);
    });
    Release();
    return result;
}

bool COleServerObject::ShowInOwnWindow() {
    if (COleServerItem* item = m_pDoc->GetEmbeddedItem()) {
        item->OnOpen();
    } else {
        m_pDoc->OnShowDocument(true);
    }
    CView* view = m_pDoc->GetFirstView();
    CWnd* frame = view ? view->GetParentFrame() : nullptr;
    const bool shown = frame && frame->IsWindowVisible();
    if (shown && m_pSite) {
        m_pSite->ShowObject();
        m_pSite->OnShowWindow(TRUE);
    }
    return shown;
}

STDMETHODIMP COleServerObject::DoVerb(LONG verb, LPMSG, IOleClientSite* activeSite, LONG, HWND, LPCRECT) {
    if (!m_pDoc) return CO_E_OBJNOTCONNECTED;
    AddRef();
    const HRESULT result = Guard([&] {
        IOleClientSite* site = activeSite ? activeSite : m_pSite;
        switch (verb) {
            case OLEIVERB_HIDE:
                if (m_pDoc->IsInPlaceActive()) {
                    m_pDoc->DeactivateInPlace();
                } else {
                    m_pDoc->OnShowDocument(false);
                    if (m_pSite) m_pSite->OnShowWindow(FALSE);
                }
                break;
            case OLEIVERB_OPEN:
                if (m_pDoc->IsInPlaceActive()) m_pDoc->DeactivateInPlace();
                ShowInOwnWindow();
                break;
            case OLEIVERB_INPLACEACTIVATE:
            case OLEIVERB_UIACTIVATE:
                if (!m_pDoc->IsInPlaceActive() && !m_pDoc->ActivateInPlace(site)) ThrowOleError(E_FAIL);
                break;
            default:
                // The primary verb, Show and the registered verbs: in place where the container
                // allows it, else in the server's own window.
                if (verb < OLEIVERB_HIDE) ThrowOleError(OLEOBJ_E_INVALIDVERB);
                if (m_pDoc->IsInPlaceActive() || m_pDoc->ActivateInPlace(site)) break;
                ShowInOwnWindow();
                break;
        }
    });
    Release();
    return result;
}

STDMETHODIMP COleServerObject::GetData(FORMATETC* format, STGMEDIUM* medium) {
    if (!format || !medium) return E_POINTER;
    if (!IsPictureFormat(format)) return DV_E_FORMATETC;
    COleServerItem* item = m_pDoc ? m_pDoc->GetEmbeddedItem() : nullptr;
    if (!item) return OLE_E_NOTRUNNING;
    SIZE extent{};
    if (!item->OnGetExtent(DVASPECT_CONTENT, extent)) return E_FAIL;
    std::memset(medium, 0, sizeof *medium);
    HDC dc = ::CreateMetaFileA(nullptr);
    if (!dc) return E_OUTOFMEMORY;
    SIZE size = extent;
    const bool drawn = item->OnDraw(dc, size);
    HMETAFILE picture = ::CloseMetaFile(dc);
    if (!drawn || !picture) {
        if (picture) ::DeleteMetaFile(picture);
        return E_FAIL;
    }
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT));
    auto* header = block ? static_cast<METAFILEPICT*>(::GlobalLock(block)) : nullptr;
    if (!header) {
        if (block) ::GlobalFree(block);
        ::DeleteMetaFile(picture);
        return E_OUTOFMEMORY;
    }
    *header = METAFILEPICT{MM_ANISOTROPIC, extent.cx, extent.cy, picture};
    ::GlobalUnlock(block);
    medium->tymed = TYMED_MFPICT;
    medium->hMetaFilePict = block;
    return S_OK;
}

STDMETHODIMP COleServerObject::Load(IStorage* storage) {
    if (!m_pDoc) return CO_E_OBJNOTCONNECTED;
    if (!storage) return E_POINTER;
    IStream* stream = nullptr;
    HRESULT hr = storage->OpenStream(kContentsStream, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream);
    if (FAILED(hr)) return hr;
    std::vector<std::uint8_t> bytes;
    STATSTG stat{};
    hr = stream->Stat(&stat, STATFLAG_NONAME);
    if (SUCCEEDED(hr) && stat.cbSize.QuadPart < 0x10000000) {
        bytes.resize(static_cast<size_t>(stat.cbSize.QuadPart));
        ULONG read = 0;
        hr = bytes.empty() ? S_OK : stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
        bytes.resize(read);
    } else if (SUCCEEDED(hr)) {
        hr = STG_E_DOCFILECORRUPT;
    }
    stream->Release();
    if (FAILED(hr)) return hr;
    AddRef();
    hr = Guard([&] {
        if (!m_pDoc->LoadFromBytes(std::move(bytes))) ThrowOleError(STG_E_DOCFILECORRUPT);
    });
    if (SUCCEEDED(hr)) KeepStorage(storage);
    Release();
    return hr;
}

STDMETHODIMP COleServerObject::Save(IStorage* storage, BOOL) {
    if (!m_pDoc) return CO_E_OBJNOTCONNECTED;
    if (!storage) return E_POINTER;
    std::vector<std::uint8_t> bytes;
    HRESULT hr = Guard([&] { bytes = m_pDoc->StoreToBytes(); });
    if (FAILED(hr)) return hr;
    IStream* stream = nullptr;
    hr = storage->CreateStream(kContentsStream, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                               &stream);
    if (FAILED(hr)) return hr;
    ULONG written = 0;
    hr = bytes.empty() ? S_OK : stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    if (SUCCEEDED(hr) && written != bytes.size()) hr = STG_E_MEDIUMFULL;
    stream->Release();
    return hr;
}

STDMETHODIMP COleServerObject::Load(LPCOLESTR path, DWORD) {
    if (!m_pDoc) return CO_E_OBJNOTCONNECTED;
    if (!path) return E_POINTER;
    AddRef();
    const HRESULT hr = Guard([&] {
        if (!m_pDoc->OnOpenDocument(NarrowText(path).c_str())) ThrowOleError(STG_E_FILENOTFOUND);
    });
    Release();
    return hr;
}

STDMETHODIMP COleServerObject::Save(LPCOLESTR path, BOOL remember) {
    if (!m_pDoc) return CO_E_OBJNOTCONNECTED;
    const std::string name = path ? NarrowText(path) : m_pDoc->GetPathName();
    if (name.empty()) return E_INVALIDARG;
    return Guard([&] {
        if (!m_pDoc->OnSaveDocument(name.c_str())) ThrowOleError(STG_E_CANTSAVE);
        if (remember) m_pDoc->SetPathName(name.c_str(), false);
    });
}

STDMETHODIMP COleServerObject::SetObjectRects(LPCRECT position, LPCRECT clip) {
    COleIPFrameWnd* frame = m_pDoc ? m_pDoc->GetInPlaceFrame() : nullptr;
    if (!frame || !position) return E_UNEXPECTED;
    // The frame carries the resize bar's border around the object, cut to what the site shows.
    RECT area = *position;
    ::InflateRect(&area, COleResizeBar::kBorder, COleResizeBar::kBorder);
    if (clip) ::IntersectRect(&area, &area, clip);
    ::MoveWindow(frame->m_hWnd, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
    return S_OK;
}

// ---- the class factory

namespace {

class CServerFactory final : public CSingleInterface<CServerFactory, IClassFactory, IID_IClassFactory> {
public:
    CServerFactory(const CLSID& clsid, CDocTemplate* docTemplate)
        : m_clsid(clsid), m_pTemplate(docTemplate) {}
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        try {
            // A hidden document with its frame; the container decides when it shows.
            CDocument* made = m_pTemplate ? m_pTemplate->OpenDocumentFile(nullptr, false) : nullptr;
            auto* doc = dynamic_cast<COleServerDoc*>(made);
            if (!doc) {
                if (made) made->OnCloseDocument();
                return E_OUTOFMEMORY;
            }
            IUnknown* unknown = doc->MakeEmbedded(m_clsid);
            const HRESULT hr = unknown->QueryInterface(iid, object);
            unknown->Release();
            return hr;
        } catch (const COleError& error) {
            return error.code;
        } catch (...) {
            return E_FAIL;
        }
    }
    STDMETHODIMP LockServer(BOOL lock) override {
        if (lock) {
            ::CoAddRefServerProcess();
        } else if (::CoReleaseServerProcess() == 0 && !AnyDocument()) {
            ::PostQuitMessage(0);
        }
        return S_OK;
    }

private:
    friend class CSingleInterface<CServerFactory, IClassFactory, IID_IClassFactory>;
    ~CServerFactory() = default;
    CLSID m_clsid;
    CDocTemplate* m_pTemplate;
};

}  // namespace

COleTemplateServer::~COleTemplateServer() {
    RevokeAll();
}

void COleTemplateServer::ConnectTemplate(const CLSID& clsid, CDocTemplate* docTemplate, bool multiInstance) {
    m_clsid = clsid;
    m_pTemplate = docTemplate;
    m_bMultiInstance = multiInstance;
}

bool COleTemplateServer::RegisterAll() {
    if (!m_pTemplate) return false;
    if (m_pFactory) return true;
    m_pFactory = new CServerFactory(m_clsid, m_pTemplate);
    const DWORD use = m_bMultiInstance ? REGCLS_SINGLEUSE : REGCLS_MULTIPLEUSE;
    if (FAILED(::CoRegisterClassObject(m_clsid, m_pFactory, CLSCTX_LOCAL_SERVER, use, &m_dwRegister))) {
        m_pFactory->Release();
        m_pFactory = nullptr;
        return false;
    }
    return true;
}

void COleTemplateServer::RevokeAll() {
    if (!m_pFactory) return;
    ::CoRevokeClassObject(m_dwRegister);
    m_pFactory->Release();
    m_pFactory = nullptr;
    m_dwRegister = 0;
}

// ---- the document's side

void COleServerItem::OnOpen() {
    if (m_pDocument) m_pDocument->OnShowDocument(true);
}

COleServerDoc::COleServerDoc() = default;

COleServerDoc::~COleServerDoc() {
    if (m_pObject) {
        m_pObject->DetachDocument();
        m_pObject = nullptr;
    }
    if (m_pEmbeddedItem && m_pEmbeddedItem->IsAutoDelete()) delete m_pEmbeddedItem;
    m_pEmbeddedItem = nullptr;
}

IUnknown* COleServerDoc::MakeEmbedded(const CLSID& clsid) {
    m_clsid = clsid;
    m_bEmbedded = true;
    if (!m_pObject) {
        m_pObject = new COleServerObject(this);
        return m_pObject->Unknown();  // the caller's reference
    }
    m_pObject->AddRef();
    return m_pObject->Unknown();
}

IOleInPlaceActiveObject* COleServerDoc::ActiveObjectInterface() const {
    return m_pObject ? m_pObject->ActiveObject() : nullptr;
}

IUnknown* COleServerDoc::GetObjectUnknown() const {
    return m_pObject ? m_pObject->Unknown() : nullptr;
}

COleServerItem* COleServerDoc::GetEmbeddedItem() {
    if (!m_pEmbeddedItem) m_pEmbeddedItem = OnGetEmbeddedItem();
    return m_pEmbeddedItem;
}

void COleServerDoc::NotifyChanged() {
    if (m_pObject) m_pObject->SendOnDataChange();
}

void COleServerDoc::SaveEmbedding() {
    if (m_pClientSite) m_pClientSite->SaveObject();
}

std::vector<std::uint8_t> COleServerDoc::StoreToBytes() {
    CArchive archive;
    if (COleServerItem* item = GetEmbeddedItem()) {
        item->Serialize(archive);
    } else {
        Serialize(archive);
    }
    return archive.Bytes();
}

bool COleServerDoc::LoadFromBytes(std::vector<std::uint8_t> bytes) {
    CArchive archive(std::move(bytes));
    DeleteContents();
    if (COleServerItem* item = GetEmbeddedItem()) {
        item->Serialize(archive);
    } else {
        Serialize(archive);
    }
    if (archive.Failed()) {
        DeleteContents();
        return false;
    }
    SetModifiedFlag(false);
    return true;
}

void COleServerDoc::OnObjectReleased() {
    m_pObject = nullptr;
    m_pClientSite = nullptr;
    // The container let go: the document closes once this call has returned, and with the last
    // document the server ends.
    CDocument* doc = this;
    PostDeferred([doc] {
        if (DocumentExists(doc)) doc->OnCloseDocument();
        CWinApp* app = GetApp();
        if (app && (app->RunEmbedded() || app->RunAutomated()) && !AnyDocument()) ::PostQuitMessage(0);
    });
}

void COleServerDoc::OnCloseDocument() {
    if (IsInPlaceActive()) DeactivateInPlace();
    if (COleServerObject* object = m_pObject) {
        m_pObject = nullptr;
        object->DetachDocument();
        if (object->IsDying()) return CDocument::OnCloseDocument();
        object->AddRef();
        object->SendOnClose();
        ::CoDisconnectObject(object->Unknown(), 0);
        object->Release();
    }
    m_pClientSite = nullptr;
    CDocument::OnCloseDocument();
}
