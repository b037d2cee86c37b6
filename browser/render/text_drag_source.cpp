#include "text_drag_source.h"

#include <ole2.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "shell/utilities.h"

namespace {

constexpr UINT kDragFileNameFormat = 81;
constexpr const char* kFallbackFileName = "Selection%d.txt";
// The offset of the file list in the drop structure: the header alone.
constexpr DWORD kDropFilesHeader = sizeof(DROPFILES);
static_assert(sizeof(DROPFILES) == 20, "the drop structure's header is 20 bytes");

// The folder for dragged text lives as long as the program.
CTempDirectory& DragFolder() {
    static CTempDirectory folder;
    return folder;
}

HGLOBAL CopyToGlobal(const void* bytes, size_t size) {
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size);
    if (!memory) return nullptr;
    if (void* target = ::GlobalLock(memory)) {
        std::memcpy(target, bytes, size);
        ::GlobalUnlock(memory);
    }
    return memory;
}

class CTextDataSource final : public IDataObject, public IDropSource {
public:
    CTextDataSource(std::string text, bool drag) : m_text(std::move(text)), m_bDrag(drag) {
        const std::string format = LoadResString(ResInst, kDragFileNameFormat);
        char name[MAX_PATH];
        std::snprintf(name, sizeof name, format.empty() ? kFallbackFileName : format.c_str(),
                      static_cast<int>(std::time(nullptr)));
        m_fileName = MakeValidFileName(name);
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IDataObject)
            *out = static_cast<IDataObject*>(this);
        else if (iid == IID_IDropSource)
            *out = static_cast<IDropSource*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --m_refs;
        if (left == 0) delete this;
        return left;
    }

    // IDropSource
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override {
        if (escape) return DRAGDROP_S_CANCEL;
        if (!(keys & MK_LBUTTON)) return DRAGDROP_S_DROP;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

    // IDataObject
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (!format || !medium) return E_INVALIDARG;
        if (!(format->tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
        HGLOBAL memory = nullptr;
        if (format->cfFormat == CF_TEXT) {
            memory = CopyToGlobal(m_text.c_str(), m_text.size() + 1);
        } else if (format->cfFormat == CF_HDROP && m_bDrag) {
            memory = DropFiles();
        } else {
            return DV_E_FORMATETC;
        }
        if (!memory) return E_OUTOFMEMORY;
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = memory;
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        if (!format) return E_INVALIDARG;
        if (format->cfFormat != CF_TEXT && !(format->cfFormat == CF_HDROP && m_bDrag)) return DV_E_FORMATETC;
        return (format->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_TYMED;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        if (out) out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override {
        if (direction != DATADIR_GET) return E_NOTIMPL;
        FORMATETC formats[] = {
            {CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL},
            {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL},
        };
        return ::SHCreateStdEnumFmtEtc(m_bDrag ? 2 : 1, formats, out);
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    ~CTextDataSource() = default;

    // The file is written the first time a target asks after the button went up; a target
    // that asks while the drag is still on gets nothing.
    HGLOBAL DropFiles() {
        if (::GetAsyncKeyState(VK_LBUTTON) < 0) return nullptr;
        const std::string path = JoinPath(DragFolder().GetPath(), m_fileName);
        if (!m_bFileCreated) {
            HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        0, nullptr);
            if (file == INVALID_HANDLE_VALUE) return nullptr;
            DWORD written = 0;
            const BOOL ok =
                ::WriteFile(file, m_text.data(), static_cast<DWORD>(m_text.size()), &written, nullptr);
            ::CloseHandle(file);
            if (!ok || written != m_text.size()) return nullptr;
            m_bFileCreated = true;
        }
        std::string block(kDropFilesHeader, '\0');
        DROPFILES header{};
        header.pFiles = kDropFilesHeader;
        header.fNC = TRUE;
        header.fWide = FALSE;
        std::memcpy(block.data(), &header, sizeof header);
        block += path;
        block.append(2, '\0');
        return CopyToGlobal(block.data(), block.size());
    }

    ULONG m_refs = 1;
    std::string m_text;
    std::string m_fileName;
    // Only a dragged selection offers itself as a file.
    bool m_bDrag;
    bool m_bFileCreated = false;
};

}  // namespace

bool DragPageText(const std::string& text) {
    CTextDataSource* source = new CTextDataSource(text, true);
    DWORD effect = DROPEFFECT_NONE;
    const HRESULT result = ::DoDragDrop(source, source, DROPEFFECT_COPY, &effect);
    source->Release();
    return result == DRAGDROP_S_DROP && effect != DROPEFFECT_NONE;
}

bool CopyPageText(const std::string& text) {
    CTextDataSource* source = new CTextDataSource(text, false);
    // The clipboard keeps its own reference; ours goes, and with it a source nobody took.
    const HRESULT result = ::OleSetClipboard(source);
    source->Release();
    if (FAILED(result)) return false;
    // The text is all the source offers: rendered onto the clipboard now, it stays there after
    // the browser has gone.
    ::OleFlushClipboard();
    return true;
}
