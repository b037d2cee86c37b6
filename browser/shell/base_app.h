// The application base: resource library, OLE and sockets, the product's registry key, first-run
// defaults, command-line switches, the server template, help routing and the bar forwarders.
#pragma once

#include <windows.h>

#include <string>

#include "core/command_line.h"
#include "framework/ole.h"
#include "net/scheme_builder.h"

class CToolBarArray;
class CPXStatusBar;
class CAnimationBar;
class CUrlComboBar;
class COleBaseFrame;

class CBaseApp : public CWinApp {
public:
    CBaseApp();
    ~CBaseApp() override;

    bool InitApplication() override;
    int Run() override;
    int ExitInstance() override;
    void WinHelp(DWORD_PTR data, UINT command) override;
    CDocument* OpenDocumentFile(const char* path) override;

    virtual void RegisterServer(CDocTemplate* docTemplate, const std::string& verb);
    virtual void UnregisterServer(CDocTemplate* docTemplate);
    // The document type with its shell "open" command, and the URL recognition; every start.
    void RegisterShellOpenCommand(CDocTemplate* docTemplate, const std::string& verb);
    virtual void GetToolBarInfo(UINT& bitmapId, const UINT*& ids, int& count);
    virtual void CreateControlBars() {}
    virtual void OnControlBarsCreated() {}
    virtual void PlaceBars(CToolBarArray* bars);
    virtual void OnUnknownSwitch(const std::string&) {}
    void SetupServerTemplate(CDocTemplate* docTemplate, CDocTemplate::FrameFactory inPlaceFrame, UINT verbId);
    virtual void SetupServerTemplate(CDocTemplate* docTemplate, CDocTemplate::FrameFactory inPlaceFrame,
                                     const std::string& verb);

    void WriteFirstRunDefaults();
    void ParseCommandLine();
    bool CheckMainWindow();

    // Bars of whichever frame hosts the page.
    int AddToolBar(const UINT* ids, int count, const std::string& name, UINT dockBarId, const RECT* rect);
    int AddToolBar(const UINT* ids, int count, UINT nameId, UINT dockBarId, const RECT* rect);
    int AddAniBar(const UINT* frames, int count, const std::string& name, UINT dockBarId, const RECT* rect);
    int AddAniBar(const UINT* frames, int count, UINT nameId, UINT dockBarId, const RECT* rect);
    int AddComboBar(const std::string& label, const std::string& name, int width, UINT dockBarId,
                    const RECT* rect);
    int AddComboBar(UINT labelId, UINT nameId, int width, UINT dockBarId, const RECT* rect);
    CAnimationBar* GetAniBar() const;
    CUrlComboBar* GetUrlComboBar() const;
    void SetFrames(CFrameWnd* host, CFrameWnd* inPlaceHost, CToolBarArray* bars, CPXStatusBar* statusBar);

    void OnFileOpen();
    void OnFileNewPage();
    void OnHelpTopics();
    void OnTipOfTheDay();
    void OnUpdateTipOfTheDay(CCmdUI* ui);
    void OnUseWizard();
    void OnUpdateUseWizard(CCmdUI* ui);
    // The tip dialog, with the first source that is set.
    void ShowTipOfTheDay();

    // URL recognition, through the scheme builder.
    void AddWildcard(char character, int minimum, int maximum, std::vector<std::string> ranges) {
        m_schemeBuilder.AddWildcard(character, minimum, maximum, std::move(ranges));
    }
    void AddCommand(UINT id);
    void AddFilter(int priority, const std::string& pattern, const std::string& marked) {
        m_schemeBuilder.AddFilter(priority, pattern, marked);
    }
    void AddUrlType(const std::string& scheme) { m_schemeBuilder.AddUrlType(scheme); }

    CSchemeBuilder m_schemeBuilder;
    int m_nServerResourceId = 0;
    CFrameWnd* m_pHostFrame = nullptr;
    CFrameWnd* m_pInPlaceHostFrame = nullptr;
    CToolBarArray* m_pToolBarArray = nullptr;
    CPXStatusBar* m_pStatusBar = nullptr;
    int m_bFileArgument = 0;
    int m_bSecondSwitch = 0;
    int m_bRegisterSwitch = 0;
    int m_bUnregisterSwitch = 0;
    std::string m_strArgument;
    int m_bInsertable = 1;
    const char* const* m_pTipTexts = nullptr;
    const UINT* m_pTipIds = nullptr;
    int m_nFirstTipId = 0;
    int m_bServerMode = 0;
    int m_bKeepViewsInPlace = 0;
    COleTemplateServer m_server;
    bool m_bSocketsStarted = false;
    // The mail library, once a Send has loaded it; kept until the program ends.
    HMODULE m_hMailLibrary = nullptr;
};

CBaseApp* GetBaseApp();

// The document's class id, in its braced text form.
extern const char kDocumentClassId[];
