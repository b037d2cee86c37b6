// The object of another application that shows a URL of a scheme the browser leaves to others.
// It covers the whole page view while it is active.
#pragma once

#include <windows.h>
#include <ole2.h>

#include <string>

#include "framework/ole.h"

class CWebDoc;
class CWebView;

class CHelperClientItem : public COleClientItem, public IOleClientSite {
public:
    CHelperClientItem(CWebDoc* doc, CWebView* view);
    CHelperClientItem(const CHelperClientItem&) = delete;
    CHelperClientItem& operator=(const CHelperClientItem&) = delete;

    // The object from the hand-over file (which names its class), drawn as content.
    bool CreateFromFile(const std::string& path);
    // Runs the object's show verb in the page view.
    bool Show();
    bool IsInPlaceUiActive() const { return m_bUiActive; }
    HWND InPlaceWindow() const { return m_hInPlaceWindow; }
    // Closes the object, saving it when it changed, and gives the view and bars back.
    void Close();

    HRESULT GetLastStatus() const override { return m_lastStatus; }
    // The page view's client rectangle: the object covers the view.
    RECT ItemPosition() const;
    // Moves an object that is active in place to the page view's client rectangle.
    void UpdateItemRects();

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    // IOleClientSite
    STDMETHODIMP SaveObject() override;
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** moniker) override;
    STDMETHODIMP GetContainer(IOleContainer** container) override;
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

private:
    ~CHelperClientItem() override;
    // The hooks of activation and deactivation: the frame's bars step aside for the object's.
    void OnActivate();
    void OnDeactivate();

    LONG m_nRefs = 1;
    CWebDoc* m_pDoc;
    CWebView* m_pView;
    IStorage* m_pStorage = nullptr;
    IOleObject* m_pObject = nullptr;
    HRESULT m_lastStatus = OLE_E_NOTRUNNING;
    bool m_bUiActive = false;
    bool m_bActivated = false;
    HWND m_hInPlaceWindow = nullptr;
};
