/*
 * Acts as both the data object and the drop source of an OLE drag that only copies. DragCopy
 * blocks in the system's drag loop, which polls QueryContinueDrag while the drop target asks for
 * data through the IDataObject methods. Those rest on Formats for what is offered and Render for
 * the bytes, passed only as global memory. Lifetime follows the COM reference count, so the object
 * must be created with new.
 */
#include "drag_data_source.h"

#include <shlobj.h>

#include <algorithm>
#include <cstring>

bool CDragDataSource::DragCopy() {
    DWORD effect = DROPEFFECT_NONE;
    const HRESULT result = ::DoDragDrop(this, this, DROPEFFECT_COPY, &effect);
    // A drop that the target declined still ends with DRAGDROP_S_DROP, so the effect has to be
    // checked too.
    return result == DRAGDROP_S_DROP && effect != DROPEFFECT_NONE;
}

HRESULT CDragDataSource::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Two bases bring in IUnknown; answering through IDataObject each time gives the one identity
    // pointer COM requires.
    if (iid == IID_IUnknown || iid == IID_IDataObject)
        *out = static_cast<IDataObject*>(this);
    else if (iid == IID_IDropSource)
        *out = static_cast<IDropSource*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

ULONG CDragDataSource::Release() {
    // Kept in a local because m_refs is gone after delete this.
    const ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
}

HRESULT CDragDataSource::QueryContinueDrag(BOOL escape, DWORD keys) {
    if (escape) return DRAGDROP_S_CANCEL;
    // The drop happens once none of the buttons in m_dragButtons is held.
    return (keys & m_dragButtons) ? S_OK : DRAGDROP_S_DROP;
}

bool CDragDataSource::Offers(CLIPFORMAT format) const {
    const std::vector<CLIPFORMAT> formats = Formats();
    return std::find(formats.begin(), formats.end(), format) != formats.end();
}

HRESULT CDragDataSource::QueryGetData(FORMATETC* format) {
    if (!format) return E_INVALIDARG;
    if (!Offers(format->cfFormat)) return DV_E_FORMATETC;
    return (format->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_TYMED;
}

HRESULT CDragDataSource::GetData(FORMATETC* format, STGMEDIUM* medium) {
    if (!format || !medium) return E_INVALIDARG;
    if (const HRESULT usable = QueryGetData(format); usable != S_OK) return usable;
    HGLOBAL memory = Render(format->cfFormat);
    if (!memory) return E_OUTOFMEMORY;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = memory;
    // Null hands the block to the receiver, which frees it, so Render must return a new block for
    // each call.
    medium->pUnkForRelease = nullptr;
    return S_OK;
}

HRESULT CDragDataSource::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) {
    if (out) out->ptd = nullptr;
    return E_NOTIMPL;
}

HRESULT CDragDataSource::EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) {
    if (direction != DATADIR_GET) return E_NOTIMPL;
    std::vector<FORMATETC> formats;
    for (const CLIPFORMAT format : Formats())
        formats.push_back({format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
    return ::SHCreateStdEnumFmtEtc(static_cast<UINT>(formats.size()), formats.data(), out);
}

// The caller owns the returned block. A size of 0 gives null, because an empty movable block
// cannot be locked.
HGLOBAL CDragDataSource::CopyToGlobal(const void* bytes, std::size_t size) {
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, size);
    if (!memory) return nullptr;
    void* target = ::GlobalLock(memory);
    if (!target) {
        ::GlobalFree(memory);
        return nullptr;
    }
    std::memcpy(target, bytes, size);
    ::GlobalUnlock(memory);
    return memory;
}
