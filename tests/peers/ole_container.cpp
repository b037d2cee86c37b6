// An OLE container of one object for the server tests. It reads one command a line from its
// standard input and answers "ok <command> <result> ..." on its standard output; what the object
// and its server do to it arrives there as "event ..." lines, in the order it happened:
//   create {clsid} | load <storage file> | fromfile <file> | extent | draw <bmp file> <w> <h> |
//   save <storage file> | verb <n> | deactivate | uideactivate | close [save] | release |
//   noinplace | window | document <storage file> | reload | deactivateonstatus | quit
// The object's site is a child window of the frame; its bars get the frame's border space.
// "document" names the container's own file: its File Save command (which the object's bars post
// to the frame) saves the object there, and "reload" closes the object and loads it again from
// there, active in place once more. "deactivateonstatus" ends the in-place activation from inside
// the object's next call that sets a status text, as a container may do while it takes the text. A transfer
// notice is reported with the whole block in hex.
#include <windows.h>
#include <ole2.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Input lines, OLE callbacks and window messages all meet on one thread here. A reader thread only
// posts each line to the frame window, and RunCommand carries it out there against the single
// g_siteObject, which holds the object, its storage and the frame interface. OLE calls back into
// CSite and CFrame while a command runs or from the message loop, so the events a command causes
// can stand before its "ok" line. OLE has to be initialized before the first command, and the
// object has to be released before OLE is shut down.
constexpr UINT kCommandMessage = WM_APP + 1;
constexpr int kSiteMargin = 10;
constexpr int kObjectOffset = 8;
// Layout of a notice block as OnTransferNotice reads it: a 4-byte kind at 0, text in bytes 4 to
// 263 (260 bytes), and a 4-byte event handle at 284, which ends exactly at 288.
constexpr int kNoticeSize = 288;
constexpr int kNoticeTextOffset = 4;
constexpr int kNoticeTextEnd = 264;
constexpr int kNoticeEventOffset = 284;

constexpr UINT kFileSaveCommand = 57603;

HWND g_frame = nullptr;
std::string g_documentPath;
bool g_bDeactivateOnStatus = false;
void DeactivateFromStatus();
HWND g_site = nullptr;
HMENU g_ownMenu = nullptr;
UINT g_noticeMessage = 0;
// The widths the object last asked for through SetBorderSpace, all zero after a null request.
// LayoutSite reads them again at every resize of the frame, so they must outlast the call that set
// them.
BORDERWIDTHS g_border{};

void Say(const std::string& line) {
    std::string text = line;
    for (char& c : text) {
        // A status text or name may hold line breaks. They become blanks so that one report stays
        // one line for the reader of the output.
        if (c == '\n' || c == '\r') c = ' ';
    }
    std::fputs((text + "\n").c_str(), stdout);
    // Output to a pipe is buffered, so without the flush a test waiting for an answer could wait
    // forever.
    std::fflush(stdout);
}

// Eight digits with leading zeros: S_OK gives 00000000 and E_FAIL gives 80004005.
std::string Hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "%08lX", static_cast<unsigned long>(hr));
    return text;
}

std::string Narrow(const wchar_t* text) {
    if (!text) return {};
    // The buffer starts zeroed and its last byte is never offered to the conversion, so the text
    // is terminated even when it does not fit.
    char buffer[1024] = {};
    ::WideCharToMultiByte(CP_ACP, 0, text, -1, buffer, sizeof buffer - 1, nullptr, nullptr);
    return buffer;
}

std::wstring Wide(const std::string& text) {
    wchar_t buffer[1024] = {};
    ::MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, buffer, 1023);
    return buffer;
}

// Places the site inside what the object's bars leave free. With a client area of 884 by 641 and a
// top border of 28, the site goes to 10, 38 with a size of 864 by 593. It has to run after every
// change of the frame's size or of g_border.
void LayoutSite() {
    RECT client{};
    ::GetClientRect(g_frame, &client);
    client.top += g_border.top;
    client.bottom -= g_border.bottom;
    ::MoveWindow(g_site, client.left + kSiteMargin, client.top + kSiteMargin,
                 client.right - client.left - 2 * kSiteMargin, client.bottom - client.top - 2 * kSiteMargin,
                 TRUE);
}

// The frame side of in-place activation. It lives as a member of the global CSite and keeps the
// object's active-object pointer, which InPlaceObject, SetMenu and the WM_SIZE handling also use.
class CFrame : public IOleInPlaceFrame {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IOleWindow || iid == IID_IOleInPlaceUIWindow ||
            iid == IID_IOleInPlaceFrame) {
            *object = static_cast<IOleInPlaceFrame*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // There is no reference counting: the instance lives as long as the process, and the fixed
    // results never tell a caller that the last reference has gone.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetWindow(HWND* window) override {
        *window = g_frame;
        return S_OK;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return S_OK; }
    // The whole client area is offered, without taking off border space already granted.
    STDMETHODIMP GetBorder(LPRECT rect) override {
        ::GetClientRect(g_frame, rect);
        return S_OK;
    }
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS widths) override {
        // Null is stored as four zero widths, so the layout below gives the site the full height
        // again.
        g_border = widths ? *widths : BORDERWIDTHS{};
        if (widths) {
            Say("event SetBorderSpace " + std::to_string(widths->left) + " " + std::to_string(widths->top) +
                " " + std::to_string(widths->right) + " " + std::to_string(widths->bottom));
        } else {
            Say("event SetBorderSpace null");
        }
        LayoutSite();
        return S_OK;
    }
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject* active, LPCOLESTR name) override {
        // The new pointer is referenced before the old one is released, so passing the same object
        // twice cannot destroy it in between. The frame owns this reference until the next call,
        // normally the one with null.
        if (active) active->AddRef();
        if (m_pActive) m_pActive->Release();
        m_pActive = active;
        Say(std::string("event SetActiveObject ") + (active ? Narrow(name) : std::string("null")));
        return S_OK;
    }
    // Adds the container's part to the shared menu. Even-numbered groups belong to the container
    // and odd ones to the object, so with one popup in group 0 the object's first menu goes to
    // position 1. The popup is made anew each time because RemoveMenus destroys it.
    STDMETHODIMP InsertMenus(HMENU shared, LPOLEMENUGROUPWIDTHS widths) override {
        HMENU file = ::CreatePopupMenu();
        ::AppendMenuA(file, MF_STRING, 1001, "&Exit Container");
        ::AppendMenuA(shared, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(file), "&File");
        widths->width[0] = 1;
        widths->width[2] = 0;
        widths->width[4] = 0;
        return S_OK;
    }
    STDMETHODIMP SetMenu(HMENU shared, HOLEMENU oleMenu, HWND activeObject) override {
        if (shared) {
            ::SetMenu(g_frame, shared);
            std::string names;
            // Titles are joined with bars and keep their ampersands, as in "&File|&Edit". For a
            // handle that is no valid menu here the count is -1, so the loop does not run and the
            // fixed text is reported instead.
            for (int i = 0; i < ::GetMenuItemCount(shared); ++i) {
                char text[64] = {};
                ::GetMenuStringA(shared, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
                names += std::string(names.empty() ? "" : "|") + text;
            }
            Say("event SetMenu " + (::IsMenu(shared) ? names : std::string("(not readable here)")));
        } else {
            ::SetMenu(g_frame, g_ownMenu);
            Say("event SetMenu null");
        }
        ::DrawMenuBar(g_frame);
        // The descriptor makes OLE pass messages for the object's popups to its window and leave
        // the container's popups to the frame. A null descriptor takes that dispatching away
        // again, which must go with the return to g_ownMenu.
        return ::OleSetMenuDescriptor(shared ? oleMenu : nullptr, g_frame, activeObject, this, m_pActive);
    }
    STDMETHODIMP RemoveMenus(HMENU shared) override {
        // Our File popup is the first item.
        if (HMENU file = ::GetSubMenu(shared, 0)) {
            ::RemoveMenu(shared, 0, MF_BYPOSITION);
            ::DestroyMenu(file);
        }
        // Counted after the File popup has been taken out, so 0 means that the object had already
        // removed its own items.
        Say("event RemoveMenus " + std::to_string(::GetMenuItemCount(shared)));
        return S_OK;
    }
    STDMETHODIMP SetStatusText(LPCOLESTR text) override {
        Say("event SetStatusText " + Narrow(text));
        // The text is reported first and the deactivation runs before this call returns, so the
        // object is being taken down while it is still waiting for its own status call.
        if (g_bDeactivateOnStatus) DeactivateFromStatus();
        return S_OK;
    }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
    STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

    IOleInPlaceActiveObject* m_pActive = nullptr;
};

IOleInPlaceObject* InPlaceObject();

// The object's view of its container: client site, advise sink and in-place site in one. Each base
// has its own method table, so QueryInterface must cast to the base that was asked for. It holds
// the only object of the program along with everything that must live and end with it.
class CSite : public IOleClientSite, public IAdviseSink, public IOleInPlaceSite {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown || iid == IID_IOleClientSite) {
            *object = static_cast<IOleClientSite*>(this);
        } else if (iid == IID_IAdviseSink) {
            *object = static_cast<IAdviseSink*>(this);
        } else if (iid == IID_IOleInPlaceSite || iid == IID_IOleWindow) {
            // After "noinplace" the site denies the in-place interfaces, so the object sees a
            // container that can only open it in a window of its own.
            if (!m_bInPlace) return E_NOINTERFACE;
            *object = static_cast<IOleInPlaceSite*>(this);
        } else {
            return E_NOINTERFACE;
        }
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    // IOleClientSite
    STDMETHODIMP SaveObject() override {
        // Remains the result when there is no object, no storage, or no IPersistStorage on the
        // object.
        HRESULT hr = E_FAIL;
        IPersistStorage* persist = nullptr;
        if (m_pObject && m_pStorage &&
            SUCCEEDED(m_pObject->QueryInterface(IID_IPersistStorage, reinterpret_cast<void**>(&persist)))) {
            // TRUE tells the object that this is the storage it already lives in. SaveCompleted
            // with null then ends the save and lets it go on using that same storage.
            hr = ::OleSave(persist, m_pStorage, TRUE);
            persist->SaveCompleted(nullptr);
            persist->Release();
        }
        Say("event SaveObject " + Hex(hr));
        return hr;
    }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** moniker) override {
        *moniker = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetContainer(IOleContainer** container) override {
        *container = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP ShowObject() override {
        Say("event ShowObject");
        return S_OK;
    }
    STDMETHODIMP OnShowWindow(BOOL show) override {
        Say("event OnShowWindow " + std::to_string(show ? 1 : 0));
        return S_OK;
    }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IAdviseSink
    STDMETHODIMP_(void) OnDataChange(FORMATETC*, STGMEDIUM*) override { Say("event OnDataChange"); }
    STDMETHODIMP_(void) OnViewChange(DWORD, LONG) override { Say("event OnViewChange"); }
    STDMETHODIMP_(void) OnRename(IMoniker*) override {}
    STDMETHODIMP_(void) OnSave() override { Say("event OnSave"); }
    STDMETHODIMP_(void) OnClose() override { Say("event OnClose"); }

    // IOleWindow, IOleInPlaceSite
    STDMETHODIMP GetWindow(HWND* window) override {
        *window = g_site;
        return S_OK;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return S_OK; }
    // The same switch as in QueryInterface, so an object that already holds this interface gets a
    // matching answer.
    STDMETHODIMP CanInPlaceActivate() override { return m_bInPlace ? S_OK : S_FALSE; }
    STDMETHODIMP OnInPlaceActivate() override {
        Say("event OnInPlaceActivate");
        return S_OK;
    }
    STDMETHODIMP OnUIActivate() override {
        Say("event OnUIActivate");
        return S_OK;
    }
    // Both rectangles are in client coordinates of g_site, the window that GetWindow names as the
    // parent. The null document window says that the frame is also the document window, so there
    // is only one place for bars. Without an accelerator table the object has no container keys to
    // look for.
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc, LPRECT position,
                                  LPRECT clip, LPOLEINPLACEFRAMEINFO info) override {
        *frame = &m_frame;
        *doc = nullptr;
        *position = ObjectRect();
        ::GetClientRect(g_site, clip);
        info->fMDIApp = FALSE;
        info->hwndFrame = g_frame;
        info->haccel = nullptr;
        info->cAccelEntries = 0;
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override {
        Say("event OnUIDeactivate");
        return S_OK;
    }
    STDMETHODIMP OnInPlaceDeactivate() override {
        Say("event OnInPlaceDeactivate");
        return S_OK;
    }
    STDMETHODIMP DiscardUndoState() override { return S_OK; }
    STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
    STDMETHODIMP OnPosRectChange(LPCRECT rect) override {
        Say("event OnPosRectChange " + std::to_string(rect->left) + " " + std::to_string(rect->top) + " " +
            std::to_string(rect->right) + " " + std::to_string(rect->bottom));
        // Kept before the object is told, so later verbs and activations use the new place. The
        // object only asks here; it moves when SetObjectRects answers it with the accepted
        // rectangle and the visible part of the site.
        m_rect = *rect;
        if (IOleInPlaceObject* inPlace = InPlaceObject()) {
            RECT clip{};
            ::GetClientRect(g_site, &clip);
            inPlace->SetObjectRects(&m_rect, &clip);
            inPlace->Release();
        }
        return S_OK;
    }

    // The object's place: its extent in pixels at the site's corner, once known.
    RECT ObjectRect() {
        // A rectangle with some width counts as known and is reused, including one the object
        // chose itself through OnPosRectChange. ReleaseObject empties it so that the next object
        // is measured afresh.
        if (m_rect.right > m_rect.left) return m_rect;
        SIZEL extent{};
        if (m_pObject) m_pObject->GetExtent(DVASPECT_CONTENT, &extent);
        HDC screen = ::GetDC(nullptr);
        // Extents come in hundredths of a millimetre, 2540 to the inch. At 96 dots per inch an
        // extent of 5080 by 2540 becomes 192 by 96 pixels, and the rectangle is 8, 8, 200, 104.
        // With no object the size is 0 by 0, which does not count as known, so the next call
        // measures again.
        const int cx = ::MulDiv(extent.cx, ::GetDeviceCaps(screen, LOGPIXELSX), 2540);
        const int cy = ::MulDiv(extent.cy, ::GetDeviceCaps(screen, LOGPIXELSY), 2540);
        ::ReleaseDC(nullptr, screen);
        m_rect = RECT{kObjectOffset, kObjectOffset, kObjectOffset + cx, kObjectOffset + cy};
        return m_rect;
    }

    CFrame m_frame;
    // An owned reference. RunCommand and LoadObjectFrom bind a C++ reference to this member, so
    // OLE's creating and loading calls write the new object straight into it.
    IOleObject* m_pObject = nullptr;
    // The storage the object works in. It is owned here and must outlive the object.
    IStorage* m_pStorage = nullptr;
    DWORD m_dwAdvise = 0;
    bool m_bInPlace = true;
    RECT m_rect{};
};

CSite g_siteObject;

// The object's in-place side. The object's handler in this process does not pass the question on
// to the server, so it is asked of the active object that the server handed the frame.
IOleInPlaceObject* InPlaceObject() {
    // The result carries a reference that the caller must release, or is null when neither source
    // offers the interface. The active object is there only between the SetActiveObject call that
    // names it and the one with null; outside that time the object itself is asked.
    IOleInPlaceObject* inPlace = nullptr;
    IUnknown* from = g_siteObject.m_frame.m_pActive;
    if (!from) from = g_siteObject.m_pObject;
    if (!from || FAILED(from->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace))))
        return nullptr;
    return inPlace;
}

void DeactivateFromStatus() {
    // Cleared before the deactivation, because the object may set a status text again while it
    // deactivates. With the flag still set, that call would enter here a second time.
    g_bDeactivateOnStatus = false;
    IOleInPlaceObject* inPlace = InPlaceObject();
    const HRESULT hr = inPlace ? inPlace->InPlaceDeactivate() : E_NOINTERFACE;
    if (inPlace) inPlace->Release();
    Say("event deactivated from status " + Hex(hr));
}

// Pictures of objects in other processes reach the cache only for a format named here.
FORMATETC kPictureFormat{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};

HRESULT NewStorage(IStorage** storage) {
    // With no name given, the storage becomes a temporary file, and the delete flag removes it
    // with its last reference. The object thus never works directly in a file named by a command.
    return ::StgCreateDocfile(
        nullptr, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_DELETEONRELEASE, 0, storage);
}

HRESULT Connect() {
    IOleObject* object = g_siteObject.m_pObject;
    ::OleSetContainedObject(object, TRUE);
    // Two connections lead to the same sink: this one brings OnSave, OnClose and OnRename, and the
    // view's SetAdvise below brings OnViewChange. Only this one yields a number, which
    // ReleaseObject needs to end it.
    object->Advise(static_cast<IAdviseSink*>(&g_siteObject), &g_siteObject.m_dwAdvise);
    IViewObject* view = nullptr;
    if (SUCCEEDED(object->QueryInterface(IID_IViewObject, reinterpret_cast<void**>(&view)))) {
        view->SetAdvise(DVASPECT_CONTENT, 0, static_cast<IAdviseSink*>(&g_siteObject));
        view->Release();
    }
    return object->SetHostNames(L"Test Container", L"Test Document");
}

// Cuts the object's ways back into the container before letting it go, and releases the storage
// only after the object that uses it. The pointers are cleared, so a second call does nothing;
// that happens after "quit", when WinMain calls it again. It does not close the object, which is a
// separate command.
void ReleaseObject() {
    IOleObject* object = g_siteObject.m_pObject;
    if (object) {
        object->Unadvise(g_siteObject.m_dwAdvise);
        object->SetClientSite(nullptr);
        object->Release();
    }
    g_siteObject.m_pObject = nullptr;
    g_siteObject.m_rect = RECT{};
    if (g_siteObject.m_pStorage) g_siteObject.m_pStorage->Release();
    g_siteObject.m_pStorage = nullptr;
}

// The object into a compound file of its own, as a container's File Save writes it.
HRESULT SaveObjectTo(const std::string& path) {
    IOleObject* object = g_siteObject.m_pObject;
    IStorage* file = nullptr;
    IPersistStorage* persist = nullptr;
    // From here each step runs only if the one before it succeeded, so the result is that of the
    // first failure. The two releases at the end run either way.
    HRESULT hr = object ? object->QueryInterface(IID_IPersistStorage, reinterpret_cast<void**>(&persist))
                        : E_UNEXPECTED;
    if (SUCCEEDED(hr))
        hr = ::StgCreateDocfile(Wide(path).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                &file);
    // FALSE marks the file as a foreign storage: the object writes a full copy into it.
    // SaveCompleted with null afterwards leaves the object working in m_pStorage, so the file can
    // be closed.
    if (SUCCEEDED(hr)) hr = ::OleSave(persist, file, FALSE);
    if (SUCCEEDED(hr)) hr = persist->SaveCompleted(nullptr);
    if (SUCCEEDED(hr)) hr = file->Commit(STGC_DEFAULT);
    if (file) file->Release();
    if (persist) persist->Release();
    return hr;
}

HRESULT LoadObjectFrom(const std::string& path) {
    IStorage* file = nullptr;
    HRESULT hr =
        ::StgOpenStorage(Wide(path).c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0, &file);
    // The object is loaded from a private copy and the file is closed straight after copying.
    // Otherwise a later File Save could not replace the file while the object loaded from it is
    // alive.
    if (SUCCEEDED(hr)) hr = NewStorage(&g_siteObject.m_pStorage);
    if (SUCCEEDED(hr)) hr = file->CopyTo(0, nullptr, nullptr, g_siteObject.m_pStorage);
    if (file) file->Release();
    IOleObject*& object = g_siteObject.m_pObject;
    if (SUCCEEDED(hr))
        hr = ::OleLoad(g_siteObject.m_pStorage, IID_IOleObject, &g_siteObject,
                       reinterpret_cast<void**>(&object));
    // Loading alone gives an object in this process without its server. Running it starts the
    // server before Connect sets up the notifications.
    if (SUCCEEDED(hr)) hr = ::OleRun(object);
    if (SUCCEEDED(hr)) hr = Connect();
    return hr;
}

// Writes a 32-bit bitmap file. At four bytes a pixel, rows need no padding: 3 by 2 pixels take 24
// bytes, and with the 14-byte and 40-byte headers the file has 78. The positive height means that
// rows are stored from the bottom up. The pixels are read before the file is opened, so a failure
// there leaves no file behind.
bool WriteBitmap(const std::string& path, HDC dc, HBITMAP bitmap, int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    std::vector<BYTE> bits(static_cast<size_t>(width) * height * 4);
    if (!::GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), bits.data(), &info, DIB_RGB_COLORS))
        return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    BITMAPFILEHEADER header{};
    header.bfType = 0x4D42;
    header.bfOffBits = sizeof header + sizeof info.bmiHeader;
    header.bfSize = header.bfOffBits + static_cast<DWORD>(bits.size());
    std::fwrite(&header, sizeof header, 1, file);
    std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, file);
    std::fwrite(bits.data(), 1, bits.size(), file);
    std::fclose(file);
    return true;
}

void RunCommand(const std::string& line) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    std::string rest;
    // Everything after the command word is one argument, so file names may contain blanks. A
    // command without an argument leaves it empty.
    std::getline(in >> std::ws, rest);
    HRESULT hr = S_OK;
    std::string extra;
    IOleObject*& object = g_siteObject.m_pObject;
    if (word == "create") {
        CLSID clsid{};
        hr = ::CLSIDFromString(Wide(rest).c_str(), &clsid);
        if (SUCCEEDED(hr)) hr = NewStorage(&g_siteObject.m_pStorage);
        if (SUCCEEDED(hr))
            hr = ::OleCreate(clsid, IID_IOleObject, OLERENDER_FORMAT, &kPictureFormat, &g_siteObject,
                             g_siteObject.m_pStorage, reinterpret_cast<void**>(&object));
        if (SUCCEEDED(hr)) hr = Connect();
    } else if (word == "load") {
        hr = LoadObjectFrom(rest);
    } else if (word == "fromfile") {
        hr = NewStorage(&g_siteObject.m_pStorage);
        if (SUCCEEDED(hr))
            hr = ::OleCreateFromFile(CLSID_NULL, Wide(rest).c_str(), IID_IOleObject, OLERENDER_FORMAT,
                                     &kPictureFormat, &g_siteObject, g_siteObject.m_pStorage,
                                     reinterpret_cast<void**>(&object));
        if (SUCCEEDED(hr)) hr = Connect();
    } else if (word == "extent") {
        SIZEL size{};
        hr = object ? object->GetExtent(DVASPECT_CONTENT, &size) : E_UNEXPECTED;
        // The two numbers are always in the answer and are zero when there is no object to ask.
        extra = " " + std::to_string(size.cx) + " " + std::to_string(size.cy);
    } else if (word == "draw") {
        std::istringstream args(rest);
        std::string path;
        int width = 0, height = 0;
        // Unlike in the other commands, the path ends at the first blank here, because two numbers
        // follow it.
        args >> path >> width >> height;
        HDC screen = ::GetDC(nullptr);
        HDC dc = ::CreateCompatibleDC(screen);
        HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
        ::ReleaseDC(nullptr, screen);
        HGDIOBJ old = ::SelectObject(dc, bitmap);
        // Magenta shows where the picture did not reach.
        HBRUSH magenta = ::CreateSolidBrush(RGB(255, 0, 255));
        RECT all{0, 0, width, height};
        ::FillRect(dc, &all, magenta);
        ::DeleteObject(magenta);
        hr = object ? ::OleDraw(object, DVASPECT_CONTENT, dc, &all) : E_UNEXPECTED;
        ::SelectObject(dc, old);
        // The bitmap was taken out of the device context just above, as GetDIBits requires of the
        // bitmap it reads.
        if (SUCCEEDED(hr) && !WriteBitmap(path, dc, bitmap, width, height)) hr = E_FAIL;
        ::DeleteObject(bitmap);
        ::DeleteDC(dc);
    } else if (word == "save") {
        hr = SaveObjectTo(rest);
    } else if (word == "document") {
        g_documentPath = rest;
    } else if (word == "reload") {
        // The document is read again from its file: the object that was in it ends first.
        hr = object ? object->Close(OLECLOSE_NOSAVE) : E_UNEXPECTED;
        if (SUCCEEDED(hr)) {
            // Close comes before this, so the server lets go of the object without saving; changes
            // since the last save to the document are lost on purpose. Without an object or after
            // a failed close, nothing is released or loaded.
            ReleaseObject();
            hr = LoadObjectFrom(g_documentPath);
        }
        if (SUCCEEDED(hr)) {
            // The old rectangle was cleared with the old object, so this measures the new one. The
            // name "object" refers to the site's member and already means the newly loaded object.
            RECT rect = g_siteObject.ObjectRect();
            hr = object->DoVerb(OLEIVERB_PRIMARY, nullptr, &g_siteObject, 0, g_site, &rect);
        }
    } else if (word == "verb") {
        // Works without an object too, giving an empty rectangle; the check below then answers
        // E_UNEXPECTED. Verb numbers may be negative, so "verb -1" sends the standard show verb.
        RECT rect = g_siteObject.ObjectRect();
        hr =
            object ? object->DoVerb(std::stoi(rest), nullptr, &g_siteObject, 0, g_site, &rect) : E_UNEXPECTED;
    } else if (word == "deactivate" || word == "uideactivate") {
        IOleInPlaceObject* inPlace = InPlaceObject();
        hr = inPlace ? S_OK : E_NOINTERFACE;
        if (SUCCEEDED(hr)) {
            // The first ends the whole in-place activation, the second only gives up menus and
            // bars and may leave the object's window in place.
            hr = word == "deactivate" ? inPlace->InPlaceDeactivate() : inPlace->UIDeactivate();
            inPlace->Release();
        }
    } else if (word == "window") {
        // The object's in-place window and the process that owns it.
        IOleInPlaceObject* inPlace = InPlaceObject();
        HWND window = nullptr;
        hr = inPlace ? S_OK : E_NOINTERFACE;
        if (SUCCEEDED(hr)) {
            hr = inPlace->GetWindow(&window);
            inPlace->Release();
        }
        DWORD process = 0;
        if (window) ::GetWindowThreadProcessId(window, &process);
        // Three decimal numbers: the object's window, its process id and the frame window. The
        // first two are 0 when there is no in-place window.
        extra = " " + std::to_string(reinterpret_cast<UINT_PTR>(window)) + " " + std::to_string(process) +
                " " + std::to_string(reinterpret_cast<UINT_PTR>(g_frame));
    } else if (word == "close") {
        hr = object ? object->Close(rest == "save" ? OLECLOSE_SAVEIFDIRTY : OLECLOSE_NOSAVE) : E_UNEXPECTED;
    } else if (word == "release") {
        ReleaseObject();
    } else if (word == "deactivateonstatus") {
        // This only arms the flag; nothing happens until the object's next status text.
        g_bDeactivateOnStatus = true;
    } else if (word == "noinplace") {
        // No command turns this back on, so it holds for the rest of the run.
        g_siteObject.m_bInPlace = false;
    } else if (word == "quit") {
        ReleaseObject();
        ::PostQuitMessage(0);
    } else {
        hr = E_INVALIDARG;
    }
    // "ok" means that the command has been dealt with, not that it succeeded: an unknown word is
    // answered "ok <word> 80070057". Success has to be read from the hex result.
    Say("ok " + word + " " + Hex(hr) + extra);
}

// A notice is reported as "event notice <kind> <path>", then "event notice-block <the 288 bytes
// in hex>", and its event is set.
void OnTransferNotice(WPARAM sender, LPARAM mapping) {
    // The message carries the sender's process id and a mapping handle that is valid only in that
    // process. The handle must therefore be duplicated into this one before the block can be
    // mapped.
    HANDLE process = ::OpenProcess(PROCESS_DUP_HANDLE, FALSE, static_cast<DWORD>(sender));
    HANDLE local = nullptr;
    if (!process || !::DuplicateHandle(process, reinterpret_cast<HANDLE>(mapping), ::GetCurrentProcess(),
                                       &local, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        if (process) ::CloseHandle(process);
        Say("event notice unreadable");
        return;
    }
    auto* block = static_cast<const BYTE*>(::MapViewOfFile(local, FILE_MAP_ALL_ACCESS, 0, 0, kNoticeSize));
    if (block) {
        std::int32_t kind = 0;
        std::uint32_t event = 0;
        std::memcpy(&kind, block, sizeof kind);
        std::memcpy(&event, block + kNoticeEventOffset, sizeof event);
        const char* text = reinterpret_cast<const char*>(block + kNoticeTextOffset);
        // The length is limited to the 260 bytes of the field, so a text that fills it without a
        // terminator is not read past its end.
        const std::string path(text, strnlen(text, kNoticeTextEnd - kNoticeTextOffset));
        Say("event notice " + std::to_string(kind) + " " + path);
        std::string hex;
        for (int i = 0; i < kNoticeSize; ++i) {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02X", block[i]);
            hex += digits;
        }
        Say("event notice-block " + hex);
        HANDLE done = nullptr;
        // The event is also a handle of the sender, stored in 32 bits, and 0 means none. It is set
        // after both lines have been written, so a sender waiting for it can rely on the report
        // being out.
        if (event && ::DuplicateHandle(process, reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(event)),
                                       ::GetCurrentProcess(), &done, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
            ::SetEvent(done);
            ::CloseHandle(done);
        }
        ::UnmapViewOfFile(block);
    }
    ::CloseHandle(local);
    ::CloseHandle(process);
}

LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The number is handed out at run time, so it cannot be a case label. The second test covers a
    // failed registration: the number would then be 0, which is also WM_NULL.
    if (message == g_noticeMessage && g_noticeMessage) {
        OnTransferNotice(wParam, lParam);
        return 0;
    }
    switch (message) {
        case kCommandMessage: {
            // The reader thread allocated this string and gave it up with the post; it is freed
            // here once the command has run.
            auto* line = reinterpret_cast<std::string*>(lParam);
            RunCommand(*line);
            delete line;
            return 0;
        }
        case WM_COMMAND:
            // Every command id is reported, also when no save follows. With a document named, File
            // Save gives "event command 57603" and then "event saved" with the result.
            Say("event command " + std::to_string(LOWORD(wParam)));
            if (LOWORD(wParam) == kFileSaveCommand && !g_documentPath.empty())
                Say("event saved " + Hex(SaveObjectTo(g_documentPath)));
            return 0;
        case WM_SIZE:
            // The first size messages can come while the frame is being created, before the site
            // window exists.
            if (g_site) LayoutSite();
            if (g_siteObject.m_frame.m_pActive) {
                RECT border{};
                ::GetClientRect(window, &border);
                // The object fits its bars to the new border and may call SetBorderSpace from in
                // here, which lays out the site again. TRUE says that the border is the frame's
                // and not a document window's.
                g_siteObject.m_frame.m_pActive->ResizeBorder(&border, &g_siteObject.m_frame, TRUE);
            }
            return 0;
        case WM_CLOSE: ::DestroyWindow(window); return 0;
        case WM_DESTROY: ::PostQuitMessage(0); return 0;
        default: return ::DefWindowProcA(window, message, wParam, lParam);
    }
}

// Runs on its own thread because reading blocks. It makes no OLE calls, since the object belongs
// to the thread that runs the message loop. Empty lines are dropped without an answer, and the end
// of the input counts as "quit", so the container ends when its input is closed.
DWORD WINAPI ReadCommands(void*) {
    char line[2048];
    while (std::fgets(line, sizeof line, stdin)) {
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (text.empty()) continue;
        ::PostMessageA(g_frame, kCommandMessage, 0, reinterpret_cast<LPARAM>(new std::string(text)));
    }
    ::PostMessageA(g_frame, kCommandMessage, 0, reinterpret_cast<LPARAM>(new std::string("quit")));
    return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    if (FAILED(::OleInitialize(nullptr))) return 1;
    // The sender gets the same number by registering the same text, so this string must match its
    // own exactly.
    g_noticeMessage = ::RegisterWindowMessageA("VORLANE_TRANSFER_NOTIFY");
    WNDCLASSA frameClass{};
    frameClass.lpfnWndProc = FrameProc;
    frameClass.hInstance = instance;
    frameClass.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
    frameClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
    frameClass.lpszClassName = "LkOleContainer";
    ::RegisterClassA(&frameClass);
    WNDCLASSA siteClass = frameClass;
    siteClass.lpfnWndProc = ::DefWindowProcA;
    siteClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    siteClass.lpszClassName = "LkOleContainerSite";
    ::RegisterClassA(&siteClass);
    // The frame's menu while no object is active. SetMenu puts it back when the object withdraws
    // the shared one, so it is kept apart from the popups made in InsertMenus.
    g_ownMenu = ::CreateMenu();
    HMENU file = ::CreatePopupMenu();
    ::AppendMenuA(file, MF_STRING, 1001, "&Exit Container");
    ::AppendMenuA(g_ownMenu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(file), "&File");
    g_frame = ::CreateWindowExA(0, frameClass.lpszClassName, "Test Container",
                                WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 40, 40, 900, 700, nullptr, g_ownMenu,
                                instance, nullptr);
    g_site = ::CreateWindowExA(WS_EX_CLIENTEDGE, siteClass.lpszClassName, "",
                               WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 10, 10, g_frame, nullptr,
                               instance, nullptr);
    // The site was created with a placeholder size after the frame had got its own, so it needs
    // this first layout.
    LayoutSite();
    ::ShowWindow(g_frame, SW_SHOWNORMAL);
    ::UpdateWindow(g_frame);
    // Started only once both windows exist, because the thread posts to g_frame. Commands that
    // come early wait in the queue until the loop below, so "ready" is written before the first
    // answer.
    HANDLE reader = ::CreateThread(nullptr, 0, ReadCommands, nullptr, 0, nullptr);
    Say("ready");
    MSG msg;
    while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    // Covers a frame closed by hand, where no "quit" has released the object. It must come before
    // OleUninitialize, because the object's release still needs OLE.
    ReleaseObject();
    // Only the handle is closed. The thread may still be blocked on its input then, and it ends
    // with the process.
    if (reader) ::CloseHandle(reader);
    ::OleUninitialize();
    return 0;
}
