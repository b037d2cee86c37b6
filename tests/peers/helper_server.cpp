// An embeddable application for the browser's helper-object tests: a local server of one object
// that COM starts with "-Embedding". It reads the URL that its file hands it, activates in place
// in the container's window with a bar of its own in the frame's border space, paints itself in
// colours a test can find, and ends once its object is released. Every call it gets is appended,
// one line each and prefixed with its process id, to "helper_server.log" at the root of drive C.
// A URL that contains "changed" leaves the object changed, so that closing it saves it.
#include <windows.h>
#include <ole2.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// {7C3D9E21-5B4A-4F60-9D2E-8A1B3C4D5E6F}
const CLSID kClsid = {0x7c3d9e21, 0x5b4a, 0x4f60, {0x9d, 0x2e, 0x8a, 0x1b, 0x3c, 0x4d, 0x5e, 0x6f}};
// The one stream that Save writes and ReadRecord reads; both must use this name.
const wchar_t kContents[] = L"Contents";
// At the drive's root: the browser empties folders of the temporary one.
const char kLogPath[] = "C:\\helper_server.log";
constexpr int kBarHeight = 28;
constexpr COLORREF kObjectColour = RGB(0, 160, 80);
constexpr COLORREF kBarColour = RGB(255, 200, 0);
constexpr UINT kHelperCommand = 40001;
// How long the server waits for COM to ask for an object before it leaves by itself.
constexpr DWORD kIdleLimitMs = 60000;
constexpr UINT_PTR kIdleTimer = 1;

HINSTANCE g_instance = nullptr;
// Objects alive in this process. When the last one goes, Release posts the quit message that ends
// the loop in WinMain.
LONG g_objects = 0;
// Set by the factory; from then on the idle timer no longer ends the server.
bool g_created = false;

// Builds the whole line first, with the process id in front, so that one write call carries it. If
// the file cannot be opened in 50 tries of 10 ms, about half a second, the line is dropped.
void Log(const std::string& line) {
    const std::string path = kLogPath;
    std::string text = std::to_string(::GetCurrentProcessId()) + " " + line;
    // Line breaks in a URL or title become blanks, so one call cannot show up as two log lines.
    for (char& c : text) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    text += "\r\n";
    // Several servers and the test use the file at once: each line is one appending write.
    for (int attempt = 0; attempt < 50; ++attempt) {
        // Append access without general write access makes the system place each write at the
        // current end of the file, and the wide sharing lets other servers and the test keep it
        // open.
        HANDLE file = ::CreateFileA(path.c_str(), FILE_APPEND_DATA,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            ::Sleep(10);
            continue;
        }
        DWORD written = 0;
        ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        ::CloseHandle(file);
        return;
    }
}

// Eight upper-case digits without a prefix: E_FAIL gives 80004005.
std::string Hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "%08lX", static_cast<unsigned long>(hr));
    return text;
}

// Prints the four edges, not a width and height: left, top, right, bottom.
std::string Rect(const RECT& r) {
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
           std::to_string(r.bottom);
}

// Decimal, so the log shows a window handle as a plain number.
std::string Number(const void* handle) {
    return std::to_string(reinterpret_cast<UINT_PTR>(handle));
}

template <typename T>
void Drop(T*& pointer) {
    // The pointer is set to null after the release, so a second Drop of the same member does
    // nothing. The cleanup paths below rely on that.
    if (pointer) pointer->Release();
    pointer = nullptr;
}

// A string of the archive layout: a length byte, or 255 and a 16-bit length, or 255, 0xFFFF
// and a 32-bit length; then the characters.
bool ReadArchiveString(const std::vector<BYTE>& data, size_t& at, std::string& text) {
    // Copies the next bytes and moves on only if they are all there; a failed read leaves the
    // position where it was.
    const auto Take = [&](void* out, size_t size) {
        if (at + size > data.size()) return false;
        std::memcpy(out, data.data() + at, size);
        at += size;
        return true;
    };
    std::uint8_t small = 0;
    if (!Take(&small, 1)) return false;
    std::uint32_t length = small;
    // The marker 255 leads to the 16-bit length, and 0xFFFF there to the 32-bit one. The bytes FF
    // 2C 01 mean 300 characters, while 05 means 5.
    if (small == 0xFF) {
        std::uint16_t middle = 0;
        if (!Take(&middle, 2)) return false;
        length = middle;
        if (middle == 0xFFFF && !Take(&length, 4)) return false;
    }
    // The length comes from the file, so it is checked against the remaining bytes before any
    // character is read.
    if (at + length > data.size()) return false;
    text.assign(reinterpret_cast<const char*>(data.data() + at), length);
    at += length;
    return true;
}

void WriteArchiveString(std::vector<BYTE>& data, const std::string& text) {
    // A text of 255 characters already needs the longer form, because a first byte of 255 is the
    // marker. 254 characters take one length byte, 300 take FF 2C 01.
    if (text.size() < 255) {
        data.push_back(static_cast<BYTE>(text.size()));
    } else {
        data.push_back(0xFF);
        const std::uint16_t length = static_cast<std::uint16_t>(text.size());
        data.insert(data.end(), reinterpret_cast<const BYTE*>(&length),
                    reinterpret_cast<const BYTE*>(&length) + 2);
    }
    data.insert(data.end(), text.begin(), text.end());
}

LRESULT CALLBACK ObjectProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK BarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The object that the container embeds. A Load takes the URL from the record; DoVerb then goes
// through ActivateInPlace, which makes the window, to UIActivate, which adds menu and bar. Close
// runs the same way back through InPlaceDeactivate and UIDeactivate and may have the container
// save. A window handle that is not null means active in place, and m_bUIActive means that menu
// and bar are up as well. All interfaces share one reference count.
class CHelperObject final : public IOleObject,
                            public IPersistStorage,
                            public IPersistFile,
                            public IDataObject,
                            public IOleInPlaceObject,
                            public IOleInPlaceActiveObject {
public:
    // Counts the object in at once; Release counts it out after the delete. Either advise holder
    // may stay null if its creation fails, which is why the methods that use them check first.
    CHelperObject() {
        ::InterlockedIncrement(&g_objects);
        ::CreateOleAdviseHolder(&m_pAdvise);
        ::CreateDataAdviseHolder(&m_pDataAdvise);
    }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // IUnknown has to give the same pointer each time, so it goes through IOleObject. IPersist
        // and IOleWindow are each inherited twice, so one of the two bases is picked to avoid an
        // ambiguous cast.
        if (iid == IID_IUnknown || iid == IID_IOleObject) {
            *object = static_cast<IOleObject*>(this);
        } else if (iid == IID_IPersistStorage || iid == IID_IPersist) {
            *object = static_cast<IPersistStorage*>(this);
        } else if (iid == IID_IPersistFile) {
            *object = static_cast<IPersistFile*>(this);
        } else if (iid == IID_IDataObject) {
            *object = static_cast<IDataObject*>(this);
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
        // The count is kept in a local, because after delete this the member can no longer be read
        // for the return value.
        const LONG refs = ::InterlockedDecrement(&m_nRefs);
        if (refs == 0) {
            Log("released");
            delete this;
            // Works because this runs on the thread that pumps messages in WinMain: the quit
            // message goes to the calling thread's queue.
            if (::InterlockedDecrement(&g_objects) == 0) ::PostQuitMessage(0);
        }
        return static_cast<ULONG>(refs);
    }

    // IOleObject
    STDMETHODIMP SetClientSite(IOleClientSite* site) override {
        Log(std::string("SetClientSite ") + (site ? "site" : "null"));
        // The new site gets its reference before the old one is dropped, so setting the same site
        // again cannot free it in between.
        if (site) site->AddRef();
        Drop(m_pSite);
        m_pSite = site;
        return S_OK;
    }
    // The caller receives a reference of its own, or null with S_OK when no site is set.
    STDMETHODIMP GetClientSite(IOleClientSite** site) override {
        if (!site) return E_POINTER;
        *site = m_pSite;
        if (m_pSite) m_pSite->AddRef();
        return S_OK;
    }
    STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    // Order matters: the window goes first, then the save, then the close notice, and the site is
    // dropped last because the save still needs it.
    STDMETHODIMP Close(DWORD option) override {
        Log("Close " + std::to_string(option) + " dirty " + std::to_string(m_bDirty ? 1 : 0));
        if (m_pWindow) InPlaceDeactivate();
        // All three conditions are needed: a clean object, another option, or a missing site skips
        // the save. SaveObject calls back into Save, and m_bDirty falls only in SaveCompleted.
        if (option == OLECLOSE_SAVEIFDIRTY && m_bDirty && m_pSite) {
            const HRESULT hr = m_pSite->SaveObject();
            Log("SaveObject " + Hex(hr));
        }
        if (m_pAdvise) m_pAdvise->SendOnClose();
        // Gives up the site here and not only in the destructor, because container and object hold
        // each other and neither would be freed.
        Drop(m_pSite);
        return S_OK;
    }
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
    STDMETHODIMP DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND parent, LPCRECT rect) override {
        Log("DoVerb " + std::to_string(verb) + " parent " + Number(parent) + " rect " +
            (rect ? Rect(*rect) : ""));
        // These four verbs all lead to the same activation. Of the others, a negative verb, which
        // OLE reserves, is refused with E_NOTIMPL, and a positive one gets the success code for an
        // invalid verb.
        if (verb != OLEIVERB_SHOW && verb != OLEIVERB_PRIMARY && verb != OLEIVERB_INPLACEACTIVATE &&
            verb != OLEIVERB_UIACTIVATE)
            return verb < 0 ? E_NOTIMPL : OLEOBJ_S_INVALIDVERB;
        // A container may leave out the site, and the one from SetClientSite then serves.
        return ActivateInPlace(site ? site : m_pSite);
    }
    STDMETHODIMP EnumVerbs(IEnumOLEVERB** verbs) override {
        if (verbs) *verbs = nullptr;
        // Tells OLE to take the verbs from the class's registry entry, and GetUserType answers in
        // the same way for the name.
        return OLE_S_USEREG;
    }
    STDMETHODIMP Update() override { return S_OK; }
    STDMETHODIMP IsUpToDate() override { return S_OK; }
    STDMETHODIMP GetUserClassID(CLSID* clsid) override {
        if (!clsid) return E_POINTER;
        *clsid = kClsid;
        return S_OK;
    }
    STDMETHODIMP GetUserType(DWORD, LPOLESTR* type) override {
        if (type) *type = nullptr;
        return OLE_S_USEREG;
    }
    STDMETHODIMP SetExtent(DWORD, SIZEL* size) override {
        // Only remembered for GetExtent; the window gets its size from the container's rectangles
        // instead.
        if (size) m_extent = *size;
        return S_OK;
    }
    STDMETHODIMP GetExtent(DWORD, SIZEL* size) override {
        if (!size) return E_POINTER;
        *size = m_extent;
        return S_OK;
    }
    STDMETHODIMP Advise(IAdviseSink* sink, DWORD* connection) override {
        return m_pAdvise ? m_pAdvise->Advise(sink, connection) : E_OUTOFMEMORY;
    }
    STDMETHODIMP Unadvise(DWORD connection) override {
        return m_pAdvise ? m_pAdvise->Unadvise(connection) : E_FAIL;
    }
    STDMETHODIMP EnumAdvise(IEnumSTATDATA** advises) override {
        return m_pAdvise ? m_pAdvise->EnumAdvise(advises) : E_FAIL;
    }
    // The two bits tell the container that the object can be active in place without its menus and
    // bars, and that it wants to be active whenever it is visible.
    STDMETHODIMP GetMiscStatus(DWORD, DWORD* status) override {
        if (!status) return E_POINTER;
        *status = OLEMISC_INSIDEOUT | OLEMISC_ACTIVATEWHENVISIBLE;
        return S_OK;
    }
    STDMETHODIMP SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

    // IPersist, IPersistStorage, IPersistFile
    STDMETHODIMP GetClassID(CLSID* clsid) override { return GetUserClassID(clsid); }
    // S_FALSE is also a success code, so a caller has to compare with S_OK and not use SUCCEEDED.
    STDMETHODIMP IsDirty() override { return m_bDirty ? S_OK : S_FALSE; }
    STDMETHODIMP InitNew(IStorage*) override {
        Log("InitNew");
        return S_OK;
    }
    STDMETHODIMP Load(IStorage* storage) override {
        const HRESULT hr = ReadRecord(storage, "storage");
        return hr;
    }
    // Writes the record that ReadRecord expects: three 32-bit numbers, then the URL and two empty
    // strings for host and title. A URL of 20 characters gives 12 + 21 + 1 + 1 = 35 bytes.
    STDMETHODIMP Save(IStorage* storage, BOOL same) override {
        Log("Save storage same " + std::to_string(same ? 1 : 0) + " url " + m_url);
        if (!storage) return E_POINTER;
        ::WriteClassStg(storage, kClsid);
        IStream* stream = nullptr;
        // STGM_CREATE replaces an existing stream, so nothing of a longer earlier record remains
        // behind the new one.
        HRESULT hr = storage->CreateStream(kContents, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                           0, &stream);
        if (FAILED(hr)) return hr;
        std::vector<BYTE> data;
        const std::int32_t head[3] = {-1, -1, 1};
        data.insert(data.end(), reinterpret_cast<const BYTE*>(head),
                    reinterpret_cast<const BYTE*>(head) + 12);
        WriteArchiveString(data, m_url);
        WriteArchiveString(data, "");
        WriteArchiveString(data, "");
        ULONG written = 0;
        hr = stream->Write(data.data(), static_cast<ULONG>(data.size()), &written);
        stream->Release();
        return hr;
    }
    // The changed mark is cleared here and not in Save, because only now has the container
    // confirmed that the saving is done.
    STDMETHODIMP SaveCompleted(IStorage*) override {
        m_bDirty = false;
        return S_OK;
    }
    STDMETHODIMP HandsOffStorage() override { return S_OK; }
    STDMETHODIMP Load(LPCOLESTR path, DWORD) override {
        IStorage* storage = nullptr;
        // Read-only, and others may read the file but not write it while it is open.
        HRESULT hr = ::StgOpenStorage(path, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &storage);
        if (FAILED(hr)) {
            Log("Load file failed " + Hex(hr));
            return hr;
        }
        CLSID clsid{};
        ::ReadClassStg(storage, &clsid);
        // The class is only reported; a file with another class is still read.
        Log(std::string("file class ") + (::IsEqualCLSID(clsid, kClsid) ? "ours" : "other"));
        hr = ReadRecord(storage, "file");
        // ReadRecord copies what it needs, so the file is closed at once and is not held open
        // while the object lives.
        storage->Release();
        return hr;
    }
    STDMETHODIMP Save(LPCOLESTR, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP SaveCompleted(LPCOLESTR) override { return S_OK; }
    STDMETHODIMP GetCurFile(LPOLESTR* path) override {
        if (path) *path = nullptr;
        return E_NOTIMPL;
    }

    // IDataObject: no data of its own to hand over; the container is told when nothing changes.
    STDMETHODIMP GetData(FORMATETC*, STGMEDIUM*) override { return DV_E_FORMATETC; }
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return DV_E_FORMATETC; }
    STDMETHODIMP QueryGetData(FORMATETC*) override { return DV_E_FORMATETC; }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        // The device pointer has to be null even though the call fails, because callers may free
        // it.
        if (out) out->ptd = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC** formats) override {
        if (formats) *formats = nullptr;
        return OLE_S_USEREG;
    }
    STDMETHODIMP DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) override {
        return m_pDataAdvise
                   ? m_pDataAdvise->Advise(static_cast<IDataObject*>(this), format, flags, sink, connection)
                   : OLE_E_ADVISENOTSUPPORTED;
    }
    STDMETHODIMP DUnadvise(DWORD connection) override {
        return m_pDataAdvise ? m_pDataAdvise->Unadvise(connection) : OLE_E_ADVISENOTSUPPORTED;
    }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA** advises) override {
        return m_pDataAdvise ? m_pDataAdvise->EnumAdvise(advises) : OLE_E_ADVISENOTSUPPORTED;
    }

    // IOleWindow, IOleInPlaceObject, IOleInPlaceActiveObject
    STDMETHODIMP GetWindow(HWND* window) override {
        if (!window) return E_POINTER;
        *window = m_pWindow;
        // Outside in-place activation there is no window, and the caller gets null along with the
        // failure.
        return m_pWindow ? S_OK : E_FAIL;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return S_OK; }
    STDMETHODIMP InPlaceDeactivate() override {
        Log("InPlaceDeactivate");
        // A second call ends here, so the container gets one OnInPlaceDeactivate for each
        // activation, even when it deactivates the object itself and calls Close afterwards.
        if (!m_pWindow) return S_OK;
        // The menu and bar go before the window that receives their commands, and while the site
        // is still held, since UIDeactivate notifies it.
        UIDeactivate();
        ::DestroyWindow(m_pWindow);
        m_pWindow = nullptr;
        if (m_pInPlaceSite) m_pInPlaceSite->OnInPlaceDeactivate();
        Drop(m_pInPlaceSite);
        return S_OK;
    }
    STDMETHODIMP UIDeactivate() override {
        if (!m_bUIActive) return S_OK;
        // Cleared before the container is called, so a call that comes back in from there returns
        // at once.
        m_bUIActive = false;
        Log("UIDeactivate");
        if (m_pFrame) {
            // The frame lets go of the shared menu before it is taken apart.
            m_pFrame->SetMenu(nullptr, nullptr, nullptr);
            if (m_hSharedMenu) {
                // Goes from the end because removing an item shifts the ones behind it. RemoveMenu
                // only detaches the popup; left in place, it would be destroyed together with the
                // shared menu and then a second time below.
                for (int i = ::GetMenuItemCount(m_hSharedMenu) - 1; i >= 0; --i) {
                    if (::GetSubMenu(m_hSharedMenu, i) == m_hOwnPopup)
                        ::RemoveMenu(m_hSharedMenu, i, MF_BYPOSITION);
                }
                // With the object's popup gone, the container takes its own groups out of the
                // shared menu, so that DestroyMenu does not destroy them.
                m_pFrame->RemoveMenus(m_hSharedMenu);
            }
            m_pFrame->SetActiveObject(nullptr, nullptr);
        }
        if (m_pDocWindow) m_pDocWindow->SetActiveObject(nullptr, nullptr);
        if (m_hOleMenu) ::OleDestroyMenuDescriptor(m_hOleMenu);
        m_hOleMenu = nullptr;
        if (m_hSharedMenu) ::DestroyMenu(m_hSharedMenu);
        m_hSharedMenu = nullptr;
        if (m_hOwnPopup) ::DestroyMenu(m_hOwnPopup);
        m_hOwnPopup = nullptr;
        if (m_pBar) ::DestroyWindow(m_pBar);
        m_pBar = nullptr;
        // FALSE says that there is no undo state to keep.
        if (m_pInPlaceSite) m_pInPlaceSite->OnUIDeactivate(FALSE);
        // The frame and document window were used above, so they are released only now. The
        // in-place site stays, because InPlaceDeactivate still has to notify it.
        Drop(m_pFrame);
        Drop(m_pDocWindow);
        return S_OK;
    }
    STDMETHODIMP SetObjectRects(LPCRECT position, LPCRECT clip) override {
        if (!position) return E_POINTER;
        Log("SetObjectRects " + Rect(*position) + " clip " + (clip ? Rect(*clip) : ""));
        if (m_pWindow)
            ::MoveWindow(m_pWindow, position->left, position->top, position->right - position->left,
                         position->bottom - position->top, TRUE);
        return S_OK;
    }
    STDMETHODIMP ReactivateAndUndo() override { return INPLACE_E_NOTUNDOABLE; }
    STDMETHODIMP TranslateAccelerator(LPMSG) override { return S_FALSE; }
    STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
    // Answers only for the frame, where the bar sits. PlaceBar asks the frame for the current
    // border, so the rectangle passed in is not needed.
    STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL frame) override {
        if (frame) PlaceBar();
        return S_OK;
    }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }

    const std::string& Url() const { return m_url; }

private:
    // Private, so that the object can end only through Release. Frame, document window and
    // in-place site are given up on deactivation and not here.
    ~CHelperObject() {
        Drop(m_pSite);
        Drop(m_pAdvise);
        Drop(m_pDataAdvise);
    }

    // Shared by the storage and the file load; from only names the source in the log.
    HRESULT ReadRecord(IStorage* storage, const char* from) {
        IStream* stream = nullptr;
        HRESULT hr = storage->OpenStream(kContents, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream);
        if (FAILED(hr)) {
            Log(std::string("Load ") + from + " no contents " + Hex(hr));
            return hr;
        }
        // Reads at most 4096 bytes and then cuts the buffer to what arrived, so the checks below
        // work with the real length.
        std::vector<BYTE> data(4096);
        ULONG read = 0;
        hr = stream->Read(data.data(), static_cast<ULONG>(data.size()), &read);
        stream->Release();
        data.resize(read);
        std::int32_t head[3] = {};
        size_t at = sizeof head;
        std::string url, host, title;
        // The three numbers must be there in full before they are copied; the strings start at
        // byte 12.
        if (data.size() < sizeof head) return STG_E_READFAULT;
        std::memcpy(head, data.data(), sizeof head);
        if (!ReadArchiveString(data, at, url) || !ReadArchiveString(data, at, host) ||
            !ReadArchiveString(data, at, title))
            return STG_E_READFAULT;
        // Reached only when all three strings could be read, so a damaged record leaves the
        // previous URL in place.
        m_url = url;
        if (url.find("changed") != std::string::npos) m_bDirty = true;
        // The last number counts the bytes after the third string. A record written by Save leaves
        // none: with the 35 bytes of a 20-character URL, at ends on 35.
        Log(std::string("Load ") + from + " " + std::to_string(head[0]) + " " + std::to_string(head[1]) +
            " " + std::to_string(head[2]) + " url " + url + " host [" + host + "] title [" + title +
            "] rest " + std::to_string(data.size() - at));
        return S_OK;
    }

    HRESULT ActivateInPlace(IOleClientSite* site) {
        // An active object does not go through the steps again, so repeated verbs create no second
        // window.
        if (m_pWindow) return S_OK;
        if (!site) return E_INVALIDARG;
        HRESULT hr = site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&m_pInPlaceSite));
        if (FAILED(hr)) {
            Log("no in-place site");
            return hr;
        }
        hr = m_pInPlaceSite->CanInPlaceActivate();
        Log("CanInPlaceActivate " + Hex(hr));
        // S_FALSE is the container's polite refusal and would pass a FAILED test, so anything but
        // S_OK stops here.
        if (hr != S_OK) {
            Drop(m_pInPlaceSite);
            return E_FAIL;
        }
        // From here on the container counts the object as active, so each failing exit below must
        // call OnInPlaceDeactivate before it drops the site.
        m_pInPlaceSite->OnInPlaceActivate();
        HWND parent = nullptr;
        m_pInPlaceSite->GetWindow(&parent);
        RECT position{}, clip{};
        OLEINPLACEFRAMEINFO info{};
        // OLE requires the size to be filled in by the caller before the call.
        info.cb = sizeof info;
        hr = m_pInPlaceSite->GetWindowContext(&m_pFrame, &m_pDocWindow, &position, &clip, &info);
        Log("GetWindowContext " + Hex(hr) + " site " + Number(parent) + " position " + Rect(position) +
            " clip " + Rect(clip) + " doc " + (m_pDocWindow ? "yes" : "none") + " mdi " +
            std::to_string(info.fMDIApp) + " frame " + Number(info.hwndFrame) + " accelerators " +
            std::to_string(info.cAccelEntries));
        // A missing document window is allowed, for containers whose frame is also the document. A
        // missing frame is not, as UIActivate uses it without a check.
        if (FAILED(hr) || !m_pFrame) {
            m_pInPlaceSite->OnInPlaceDeactivate();
            Drop(m_pInPlaceSite);
            return E_FAIL;
        }
        // The position is relative to the client area of the container's window, which becomes the
        // parent. The last argument carries the object to WM_NCCREATE, where ObjectProc stores it.
        m_pWindow = ::CreateWindowExA(0, "LkHelperObject", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS,
                                      position.left, position.top, position.right - position.left,
                                      position.bottom - position.top, parent, nullptr, g_instance, this);
        Log("window " + Number(m_pWindow));
        if (!m_pWindow) {
            m_pInPlaceSite->OnInPlaceDeactivate();
            Drop(m_pInPlaceSite);
            Drop(m_pFrame);
            Drop(m_pDocWindow);
            return E_FAIL;
        }
        UIActivate();
        return S_OK;
    }

    // Needs the site, the frame and the window, which ActivateInPlace has set up before it calls
    // this. UIDeactivate undoes these steps.
    void UIActivate() {
        m_bUIActive = true;
        m_pInPlaceSite->OnUIActivate();
        m_pFrame->SetActiveObject(static_cast<IOleInPlaceActiveObject*>(this), L"Helper Object");
        if (m_pDocWindow)
            m_pDocWindow->SetActiveObject(static_cast<IOleInPlaceActiveObject*>(this), L"Helper Object");
        // The menu: the container's groups and one popup of the object's own.
        m_hSharedMenu = ::CreateMenu();
        // Six group widths: the container fills entries 0, 2 and 4, and the object owns 1, 3 and
        // 5. They start at zero, so groups that nobody fills count as empty.
        OLEMENUGROUPWIDTHS widths{};
        HRESULT hr = m_pFrame->InsertMenus(m_hSharedMenu, &widths);
        // The popup goes right behind the container's first group: if width[0] is 1, it lands at
        // position 1, as the second menu.
        m_hOwnPopup = ::CreatePopupMenu();
        ::AppendMenuA(m_hOwnPopup, MF_STRING, kHelperCommand, "&Refresh Listing");
        ::InsertMenuA(m_hSharedMenu, static_cast<UINT>(widths.width[0]), MF_BYPOSITION | MF_POPUP | MF_STRING,
                      reinterpret_cast<UINT_PTR>(m_hOwnPopup), "&Listing");
        // Has to be set before the descriptor is made. From these widths OLE learns which popups
        // belong to the object and sends their commands to its window, the others to the frame.
        widths.width[1] = 1;
        m_hOleMenu = ::OleCreateMenuDescriptor(m_hSharedMenu, &widths);
        const HRESULT menu = m_pFrame->SetMenu(m_hSharedMenu, m_hOleMenu, m_pWindow);
        Log("InsertMenus " + Hex(hr) + " widths " + std::to_string(widths.width[0]) + " " +
            std::to_string(widths.width[2]) + " " + std::to_string(widths.width[4]) + " SetMenu " +
            Hex(menu));
        // The bar along the top of the frame's border space.
        RECT border{};
        hr = m_pFrame->GetBorder(&border);
        // The order is left, top, right, bottom, so this asks for 28 pixels along the top edge
        // only.
        BORDERWIDTHS space{0, kBarHeight, 0, 0};
        const HRESULT request = m_pFrame->RequestBorderSpace(&space);
        // Space is taken only after the frame has granted it. If it refuses, set stays a failure
        // and the object works without a bar.
        const HRESULT set = request == S_OK ? m_pFrame->SetBorderSpace(&space) : E_FAIL;
        Log("GetBorder " + Hex(hr) + " " + Rect(border) + " RequestBorderSpace " + Hex(request) +
            " SetBorderSpace " + Hex(set));
        HWND frame = nullptr;
        m_pFrame->GetWindow(&frame);
        if (set == S_OK) {
            // The size here is provisional, since PlaceBar gives the bar its real place at once.
            m_pBar =
                ::CreateWindowExA(0, "LkHelperBar", "Listing bar", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0,
                                  0, 10, kBarHeight, frame, nullptr, g_instance, nullptr);
            PlaceBar();
        }
        const HRESULT status = m_pFrame->SetStatusText(L"Listing shown");
        Log("SetStatusText " + Hex(status));
        ::SetFocus(m_pWindow);
    }

    void PlaceBar() {
        // ResizeBorder may come when the frame granted no bar or after the bar is gone.
        if (!m_pBar || !m_pFrame) return;
        RECT border{};
        // The bar spans the full width at the top of the border: for a border of 0 0 800 600 it is
        // 800 wide and 28 high.
        if (FAILED(m_pFrame->GetBorder(&border))) return;
        ::SetWindowPos(m_pBar, HWND_TOP, border.left, border.top, border.right - border.left, kBarHeight,
                       SWP_NOACTIVATE | SWP_SHOWWINDOW);
        Log("bar " + Number(m_pBar) + " " + Rect(border));
    }

    // Starts at 1 for the creator. The factory gives that reference back after its QueryInterface.
    LONG m_nRefs = 1;
    IOleClientSite* m_pSite = nullptr;
    // This pointer is held from activation to deactivation and is null otherwise, apart from the
    // time spent inside those two calls.
    IOleInPlaceSite* m_pInPlaceSite = nullptr;
    IOleInPlaceFrame* m_pFrame = nullptr;
    IOleInPlaceUIWindow* m_pDocWindow = nullptr;
    IOleAdviseHolder* m_pAdvise = nullptr;
    IDataAdviseHolder* m_pDataAdvise = nullptr;
    // Doubles as the sign of in-place activation: ActivateInPlace, Close and InPlaceDeactivate all
    // decide by it.
    HWND m_pWindow = nullptr;
    HWND m_pBar = nullptr;
    // Created by the object although the container fills in part of it, so the object destroys it
    // after the container has removed its groups.
    HMENU m_hSharedMenu = nullptr;
    HMENU m_hOwnPopup = nullptr;
    HOLEMENU m_hOleMenu = nullptr;
    bool m_bUIActive = false;
    // Set by loading a URL with "changed" in it, cleared by SaveCompleted.
    bool m_bDirty = false;
    // In hundredths of a millimetre, the unit of OLE extents: 100 by 50 mm until the container
    // sets another size.
    SIZEL m_extent{10000, 5000};
    std::string m_url;
};

LRESULT CALLBACK ObjectProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The first message that carries the creation data. It still goes on to DefWindowProcA below,
    // since a zero result here would stop the window from being created.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    if (message == WM_PAINT) {
        PAINTSTRUCT paint{};
        HDC dc = ::BeginPaint(window, &paint);
        RECT client{};
        ::GetClientRect(window, &client);
        Log("paint object " + Rect(client));
        HBRUSH brush = ::CreateSolidBrush(kObjectColour);
        ::FillRect(dc, &client, brush);
        ::DeleteObject(brush);
        // Null if no object was stored, and the text then ends after "Listing of".
        auto* object = reinterpret_cast<CHelperObject*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
        const std::string text = "Listing of " + (object ? object->Url() : std::string());
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, RGB(255, 255, 255));
        RECT line{client.left + 12, client.top + 12, client.right, client.top + 40};
        ::DrawTextA(dc, text.c_str(), -1, &line, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
        ::EndPaint(window, &paint);
        return 0;
    }
    return ::DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK BarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT paint{};
        HDC dc = ::BeginPaint(window, &paint);
        RECT client{};
        ::GetClientRect(window, &client);
        HBRUSH brush = ::CreateSolidBrush(kBarColour);
        ::FillRect(dc, &client, brush);
        ::DeleteObject(brush);
        ::SetBkMode(dc, TRANSPARENT);
        RECT text{client.left + 8, client.top, client.right, client.bottom};
        ::DrawTextA(dc, "Listing bar", -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        ::EndPaint(window, &paint);
        return 0;
    }
    return ::DefWindowProcA(window, message, wParam, lParam);
}

// One static object that lives as long as the process, so it does no counting: AddRef and Release
// return fixed numbers and QueryInterface hands out the pointer as it is.
class CFactory : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        // The new object starts with one reference, QueryInterface adds one for the caller, and
        // Release takes the first back. If the interface is unknown, that Release deletes the
        // object, and with no object left the server ends.
        auto* helper = new CHelperObject;
        const HRESULT hr = helper->QueryInterface(iid, object);
        helper->Release();
        g_created = true;
        Log("CreateInstance " + Hex(hr));
        return hr;
    }
    // Has no effect on the lifetime; only the number of live objects and the idle timer end the
    // server.
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

CFactory g_factory;

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    g_instance = instance;
    Log(std::string("started ") + (commandLine ? commandLine : ""));
    // Gives the thread a single-threaded apartment, so COM delivers the container's calls through
    // the message loop below and all object code runs on this one thread.
    if (FAILED(::OleInitialize(nullptr))) return 1;
    WNDCLASSA objectClass{};
    objectClass.lpfnWndProc = ObjectProc;
    objectClass.hInstance = instance;
    objectClass.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
    objectClass.lpszClassName = "LkHelperObject";
    ::RegisterClassA(&objectClass);
    // A copy of the first class with the procedure and the name replaced, so the two share the
    // remaining settings.
    WNDCLASSA barClass = objectClass;
    barClass.lpfnWndProc = BarProc;
    barClass.lpszClassName = "LkHelperBar";
    ::RegisterClassA(&barClass);
    DWORD cookie = 0;
    // Both window classes are registered before COM learns of the factory, so they are there for
    // the first activation. With REGCLS_SINGLEUSE one process serves one object, and COM starts
    // another server for the next.
    const HRESULT hr =
        ::CoRegisterClassObject(kClsid, &g_factory, CLSCTX_LOCAL_SERVER, REGCLS_SINGLEUSE, &cookie);
    Log("CoRegisterClassObject " + Hex(hr));
    // A server that nobody asks for an object does not stay.
    ::SetTimer(nullptr, kIdleTimer, kIdleLimitMs, nullptr);
    MSG msg;
    while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
        // A timer without a window gets an id chosen by the system, so it is known by its null
        // window and not by kIdleTimer. It fires again each minute, but once an object has been
        // created it is ignored.
        if (msg.message == WM_TIMER && msg.hwnd == nullptr && !g_created) break;
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    Log("leaving");
    // Withdrawn only if the registration worked, and before OLE is closed down.
    if (SUCCEEDED(hr)) ::CoRevokeClassObject(cookie);
    ::OleUninitialize();
    Log("ended");
    return 0;
}
