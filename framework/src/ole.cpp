/*
 * Starts and stops OLE for the program and gives a server document its OLE side: finding the
 * container's window, showing or hiding the frames of its views, and storing its bytes. The byte
 * functions wrap the document's data in one stream of a compound file, so reader and writer must
 * agree on the stream name. Startup and shutdown share one flag, which pairs a successful
 * initialization with a single uninitialization.
 */
#include "framework/ole.h"

#include <ole2.h>

#include "framework/text.h"

namespace {
const wchar_t kContentsStream[] = L"Contents";
bool g_bOleStarted = false;
}  // namespace

void CreateDeferredWindow();

bool OleStartup() {
    // S_FALSE, OLE already initialized on this thread, also counts as started and needs its
    // OleUninitialize. After a failure the flag stays false, so a later call tries again.
    if (!g_bOleStarted) g_bOleStarted = SUCCEEDED(::OleInitialize(nullptr));
    if (g_bOleStarted) CreateDeferredWindow();
    return g_bOleStarted;
}

void OleShutdown() {
    if (g_bOleStarted) ::OleUninitialize();
    g_bOleStarted = false;
}

void COleServerDoc::OnSetHostNames(const char*, const char*) {}

HWND COleServerDoc::GetContainerSiteWindow() const {
    if (!m_pClientSite) return nullptr;
    IOleInPlaceSite* site = nullptr;
    if (FAILED(m_pClientSite->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&site))) || !site)
        return nullptr;
    HWND window = nullptr;
    if (FAILED(site->GetWindow(&window))) window = nullptr;
    // Only the reference gained by QueryInterface is given back; the window handle remains the
    // container's.
    site->Release();
    return window;
}

void COleServerDoc::OnShowDocument(bool show) {
    for (CView* view : m_views) {
        if (auto* frame = dynamic_cast<CFrameWnd*>(view->GetParentFrame())) {
            if (show) {
                frame->ActivateFrame(SW_SHOW);
            } else {
                ::ShowWindow(frame->m_hWnd, SW_HIDE);
            }
        }
    }
}

bool COleServerDoc::ReadFileBytes(const char* path, std::vector<std::uint8_t>& bytes) {
    const std::wstring name = WideText(path);
    // Documents are compound files with one "Contents" stream; a plain file is read whole.
    if (::StgIsStorageFile(name.c_str()) != S_OK) return CDocument::ReadFileBytes(path, bytes);
    IStorage* storage = nullptr;
    if (FAILED(::StgOpenStorage(name.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0,
                                &storage))) {
        return false;
    }
    IStream* stream = nullptr;
    bool ok = SUCCEEDED(
        storage->OpenStream(kContentsStream, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream));
    if (ok) {
        STATSTG stat{};
        // The size is checked before the buffer grows: a stream of 0x10000000 bytes or more fails
        // without an allocation.
        ok = SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME)) && stat.cbSize.QuadPart < 0x10000000;
        if (ok) {
            bytes.resize(static_cast<size_t>(stat.cbSize.QuadPart));
            ULONG read = 0;
            ok = SUCCEEDED(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read));
            // Cut to what arrived: if 100 bytes were expected and 60 read, 60 remain.
            bytes.resize(read);
        }
        stream->Release();
    }
    storage->Release();
    return ok;
}

bool COleServerDoc::WriteFileBytes(const char* path, const std::vector<std::uint8_t>& bytes) {
    const std::wstring name = WideText(path);
    IStorage* storage = nullptr;
    if (FAILED(::StgCreateDocfile(name.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                  &storage))) {
        return false;
    }
    IStream* stream = nullptr;
    bool ok = SUCCEEDED(storage->CreateStream(
        kContentsStream, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream));
    if (ok) {
        ULONG written = 0;
        // A short write is a failure too, and the commit below is then skipped.
        ok = SUCCEEDED(stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written)) &&
             written == bytes.size();
        stream->Release();
    }
    ok = ok && SUCCEEDED(storage->Commit(STGC_DEFAULT));
    storage->Release();
    return ok;
}
