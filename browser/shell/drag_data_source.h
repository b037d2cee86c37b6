// An OLE data source that is its own drop source: what the browser offers to a drag or the
// clipboard. A derived class names the formats it offers and makes their blocks of global
// memory; this class answers the rest of the two interfaces.
#pragma once

#include <ole2.h>

#include <cstddef>
#include <vector>

class CDragDataSource : public IDataObject, public IDropSource {
public:
    CDragDataSource(const CDragDataSource&) = delete;
    CDragDataSource& operator=(const CDragDataSource&) = delete;

    // Runs the system's drag loop with the copy effect; true when a target took the data.
    bool DragCopy();

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override;

    // IDropSource: the drag goes on while one of the drag buttons is held.
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override;
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

    // IDataObject: the offered formats, each in global memory; nothing can be set or advised.
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override;
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override;
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override;
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

protected:
    // drag_buttons: the mouse buttons (MK_LBUTTON, MK_RBUTTON) that keep a drag going.
    explicit CDragDataSource(DWORD drag_buttons) : m_dragButtons(drag_buttons) {}
    virtual ~CDragDataSource() = default;

    // The formats offered, in their order of preference.
    virtual std::vector<CLIPFORMAT> Formats() const = 0;
    // A new block of an offered format; null when it cannot be made now.
    virtual HGLOBAL Render(CLIPFORMAT format) = 0;

    // A new movable block holding a copy of the bytes; null when there is no memory.
    static HGLOBAL CopyToGlobal(const void* bytes, std::size_t size);

private:
    bool Offers(CLIPFORMAT format) const;

    ULONG m_refs = 1;
    DWORD m_dragButtons;
};
