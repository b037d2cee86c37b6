#include "file_ui/file_drop_source.h"

#include <ole2.h>
#include <shlobj.h>

#include <cstring>

#include "file_ui/core/summary_rules.h"

namespace {

static_assert(sizeof(DROPFILES) == 20, "the drop block's header is 20 bytes");

class CFileDataSource final : public IDataObject, public IDropSource {
public:
    explicit CFileDataSource(std::vector<std::uint8_t> block) : m_block(std::move(block)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IDataObject) {
            *out = static_cast<IDataObject*>(this);
        } else if (iid == IID_IDropSource) {
            *out = static_cast<IDropSource*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --m_refs;
        if (left == 0) delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override {
        if (escape) return DRAGDROP_S_CANCEL;
        return (keys & (MK_LBUTTON | MK_RBUTTON)) ? S_OK : DRAGDROP_S_DROP;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (!format || !medium) return E_INVALIDARG;
        if (const HRESULT usable = QueryGetData(format); usable != S_OK) return usable;
        HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, m_block.size());
        if (!memory) return E_OUTOFMEMORY;
        void* target = ::GlobalLock(memory);
        if (!target) {
            ::GlobalFree(memory);
            return E_OUTOFMEMORY;
        }
        std::memcpy(target, m_block.data(), m_block.size());
        ::GlobalUnlock(memory);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = memory;
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        if (!format) return E_INVALIDARG;
        if (format->cfFormat != CF_HDROP) return DV_E_FORMATETC;
        return (format->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_TYMED;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        if (out) out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override {
        if (direction != DATADIR_GET) return E_NOTIMPL;
        FORMATETC formats[] = {{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}};
        return ::SHCreateStdEnumFmtEtc(1, formats, out);
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    ~CFileDataSource() = default;

    ULONG m_refs = 1;
    std::vector<std::uint8_t> m_block;
};

}  // namespace

bool DragFiles(const std::vector<std::string>& paths) {
    if (paths.empty()) return false;
    auto* source = new CFileDataSource(BuildDropFileList(paths));
    DWORD effect = DROPEFFECT_NONE;
    const HRESULT result = ::DoDragDrop(source, source, DROPEFFECT_COPY, &effect);
    source->Release();
    return result == DRAGDROP_S_DROP && effect != DROPEFFECT_NONE;
}
