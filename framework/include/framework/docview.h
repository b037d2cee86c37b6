// Application, document template, document, view, scroll view, frame and control bars.
#pragma once

#include <windows.h>
#include <commdlg.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/archive.h"
#include "framework/wnd.h"

class CDocument;
class CView;
class CFrameWnd;
class CDocTemplate;

// Standard command and resource ids of the class library.
enum : UINT {
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_CLOSE = 57602,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PRINT_SETUP = 57606,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_PREVIEW = 57608,
    ID_FILE_UPDATE = 57609,
    ID_FILE_SAVE_COPY_AS = 57610,
    ID_FILE_SEND_MAIL = 57611,
    ID_EDIT_COPY = 57634,
    ID_EDIT_FIND = 57636,
    ID_EDIT_SELECT_ALL = 57642,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_HELP_INDEX = 57666,
    ID_HELP_USING = 57667,
    ID_CONTEXT_HELP = 57668,
    ID_HELP = 57669,
    ID_DEFAULT_HELP = 57670,
    ID_PREV_PANE = 57699,
    ID_NEXT_PANE = 57700,
    kIdleMessageId = 57345,  // "For Help, press F1"
    kStatusBarId = 0xE801,   // 59393
    kResizeBarId = 0xE803,
    kFirstPaneId = 0xE900,          // the view's child id in its frame
    kHelpIdCommandBase = 0x10000,   // help context of a command
    kHelpIdResourceBase = 0x20000,  // help context of a frame resource
};

// Docking and alignment styles of control bars.
enum : DWORD {
    CBRS_ALIGN_LEFT = 0x1000,
    CBRS_ALIGN_TOP = 0x2000,
    CBRS_ALIGN_RIGHT = 0x4000,
    CBRS_ALIGN_BOTTOM = 0x8000,
    CBRS_ALIGN_ANY = 0xF000,
    CBRS_BORDER_TOP = 0x0200,
    CBRS_FLOAT_MULTI = 0x0040,
};

// The application: one per process, built and destroyed explicitly by the program's entry.
class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(const char* appName = nullptr);
    ~CWinApp() override;

    virtual bool InitApplication() { return true; }
    virtual bool InitInstance() { return true; }
    virtual int Run();
    virtual int ExitInstance();
    virtual bool OnIdle(long count);
    virtual void WinHelp(DWORD_PTR data, UINT command);
    virtual CDocument* OpenDocumentFile(const char* path);
    virtual bool PreTranslateMessage(MSG* msg);
    // Takes the thread's next message (waiting for one) and handles it as the message loop does:
    // pre-translation (accelerators, dialog keys), then translation and dispatch. False on a quit
    // request, which it leaves to the caller.
    virtual bool PumpMessage();
    bool OnCmdMsg(UINT id, CCmdUI* update) override;

    // Profile values: HKEY_CURRENT_USER\Software\<registry key>\<application name>\<section>.
    void SetRegistryKey(const std::string& key) { m_strRegistryKey = key; }
    std::string GetAppKeyPath() const;
    int GetProfileInt(const char* section, const char* entry, int defaultValue) const;
    std::string GetProfileString(const char* section, const char* entry, const char* defaultValue = "") const;
    bool WriteProfileInt(const char* section, const char* entry, int value) const;
    bool WriteProfileString(const char* section, const char* entry, const std::string& value) const;

    void LoadStdProfileSettings(unsigned recentFiles = 4);
    void SaveStdProfileSettings() const;
    void AddToRecentFileList(const std::string& path);

    void AddDocTemplate(std::unique_ptr<CDocTemplate> docTemplate);
    const std::vector<std::unique_ptr<CDocTemplate>>& DocTemplates() const { return m_templates; }
    CDocTemplate* FirstDocTemplate() const {
        return m_templates.empty() ? nullptr : m_templates.front().get();
    }

    void EnableShellOpen() { m_bShellOpen = true; }
    void Enable3dControls() {}
    bool RunEmbedded() const;
    bool RunAutomated() const;

    int DoMessageBox(const std::string& text, UINT type) const;
    HWND MessageBoxOwner() const;

    // Standard commands.
    void OnFileNew();
    void OnFileOpen();
    void OnFilePrintSetup();
    void OnAppExit();
    void OnHelpIndex() { WinHelp(0, HELP_INDEX); }
    void OnHelpUsing() { WinHelp(0, HELP_HELPONHELP); }
    void OnHelp();
    void OnContextHelp();

    // The printer chosen with Print Setup, handed to print jobs.
    HGLOBAL m_hDevMode = nullptr;
    HGLOBAL m_hDevNames = nullptr;

    HINSTANCE m_hInstance = nullptr;
    std::string m_strCmdLine;  // without the program name
    int m_nCmdShow = SW_SHOWNORMAL;
    std::string m_strAppName;
    std::string m_strRegistryKey;
    std::string m_strHelpFilePath;
    CWnd* m_pMainWnd = nullptr;
    int m_nExitCode = 0;

private:
    std::vector<std::unique_ptr<CDocTemplate>> m_templates;
    std::vector<std::string> m_recentFiles;
    unsigned m_nMaxRecentFiles = 0;
    bool m_bShellOpen = false;
};

CWinApp* GetApp();
// Runs the application's start-up, message loop and exit; the program's entry calls it.
int RunApplication(CWinApp& app, HINSTANCE instance, const char* commandLine, int showCommand);
// The help system behind one function: absent help files are not an error.
bool CallHelpSystem(HWND owner, const std::string& file, UINT command, DWORD_PTR data);
// A string of the program's string table, or empty.
std::string LoadProgramString(UINT id, HINSTANCE module = nullptr);

struct CCreateContext {
    CDocument* m_pCurrentDoc = nullptr;
    CDocTemplate* m_pNewDocTemplate = nullptr;
    std::function<CView*()> m_createView;
};

class CDocTemplate : public CCmdTarget {
public:
    using DocFactory = std::function<CDocument*()>;
    using FrameFactory = std::function<CFrameWnd*()>;
    using ViewFactory = std::function<CView*()>;
    enum DocStringIndex {
        windowTitle,
        docName,
        fileNewName,
        filterName,
        filterExt,
        regFileTypeId,
        regFileTypeName
    };

    CDocTemplate(UINT resourceId, DocFactory doc, FrameFactory frame, ViewFactory view);
    ~CDocTemplate() override;

    bool GetDocString(std::string& out, DocStringIndex index) const;
    virtual CDocument* OpenDocumentFile(const char* path, bool makeVisible = true);
    CFrameWnd* CreateNewFrame(CDocument* doc);
    void InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, bool makeVisible);
    void AddDocument(CDocument* doc);
    void RemoveDocument(CDocument* doc);
    const std::vector<CDocument*>& Documents() const { return m_docs; }

    // What an OLE server document needs: its menus, accelerators and in-place frame.
    void SetServerInfo(UINT embeddingId, UINT inPlaceId, FrameFactory inPlaceFrame);
    void SetContainerInfo(UINT id);
    void ReplaceEmbeddingAccelerators(HACCEL table);

    UINT m_nIDResource;
    HMENU m_hMenuShared = nullptr;
    HACCEL m_hAccelTable = nullptr;
    HMENU m_hMenuEmbedding = nullptr;
    HACCEL m_hAccelEmbedding = nullptr;
    HMENU m_hMenuInPlaceServer = nullptr;
    HACCEL m_hAccelInPlaceServer = nullptr;
    HMENU m_hMenuInPlace = nullptr;
    HACCEL m_hAccelInPlace = nullptr;
    FrameFactory m_createInPlaceFrame;

private:
    std::string m_strDocStrings;
    DocFactory m_createDoc;
    FrameFactory m_createFrame;
    ViewFactory m_createView;
    std::vector<CDocument*> m_docs;
};

class CMultiDocTemplate : public CDocTemplate {
public:
    using CDocTemplate::CDocTemplate;
};

class CDocument : public CCmdTarget {
public:
    CDocument();
    ~CDocument() override;

    virtual bool OnNewDocument();
    virtual bool OnOpenDocument(const char* path);
    virtual bool OnSaveDocument(const char* path);
    virtual void OnCloseDocument();
    virtual void DeleteContents() {}
    virtual void Serialize(CArchive& archive);
    virtual bool SaveModified();
    virtual bool DoSave(const char* path, bool replace = true);
    virtual bool DoFileSave();
    virtual bool CanCloseFrame(CFrameWnd* frame);
    virtual void SetTitle(const char* title);
    virtual void SetPathName(const char* path, bool addToRecent = true);
    bool OnCmdMsg(UINT id, CCmdUI* update) override;

    // The file's bytes: plain here, compound for OLE documents.
    virtual bool ReadFileBytes(const char* path, std::vector<std::uint8_t>& bytes);
    virtual bool WriteFileBytes(const char* path, const std::vector<std::uint8_t>& bytes);

    const std::string& GetTitle() const { return m_strTitle; }
    const std::string& GetPathName() const { return m_strPathName; }
    bool IsModified() const { return m_bModified; }
    void SetModifiedFlag(bool modified = true) { m_bModified = modified; }
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

    void AddView(CView* view);
    void RemoveView(CView* view);
    const std::vector<CView*>& Views() const { return m_views; }
    CView* GetFirstView() const { return m_views.empty() ? nullptr : m_views.front(); }
    void UpdateAllViews(CView* sender);
    void UpdateFrameCounts();

    void OnFileClose();
    void OnFileSave() { DoFileSave(); }
    void OnFileSaveAs() { DoSave(nullptr); }

    CDocTemplate* m_pDocTemplate = nullptr;
    bool m_bAutoDelete = true;

protected:
    std::string m_strTitle;
    std::string m_strPathName;
    bool m_bModified = false;
    std::vector<CView*> m_views;
};

struct CPrintInfo {
    CPrintInfo();
    ~CPrintInfo();
    CPrintInfo(const CPrintInfo&) = delete;
    CPrintInfo& operator=(const CPrintInfo&) = delete;

    UINT GetMaxPage() const { return m_pd.nMaxPage; }
    void SetMaxPage(UINT page) { m_pd.nMaxPage = static_cast<WORD>(page); }
    // The last page the print dialog asked for, or 0xFFFF for all.
    UINT GetToPage() const { return (m_pd.Flags & PD_PAGENUMS) ? m_pd.nToPage : 0xFFFF; }
    UINT GetFromPage() const { return (m_pd.Flags & PD_PAGENUMS) ? m_pd.nFromPage : 1; }

    PRINTDLGA m_pd{};
    bool m_bPreview = false;
    bool m_bContinuePrinting = true;
    UINT m_nCurPage = 1;
    RECT m_rectDraw{};
    // A print target given by the caller (a metafile or memory context) instead of the dialog's.
    HDC m_hTargetDC = nullptr;
};

class CView : public CWnd {
public:
    CView();
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }
    virtual bool Create(CFrameWnd* frame, CCreateContext* context);
    virtual void OnDraw(HDC dc) = 0;
    virtual void OnInitialUpdate();
    virtual void OnUpdate(CView* sender);
    virtual void OnPrepareDC(HDC dc, CPrintInfo* info);
    virtual bool OnPreparePrinting(CPrintInfo* info);
    virtual void OnBeginPrinting(HDC dc, CPrintInfo* info);
    virtual void OnPrint(HDC dc, CPrintInfo* info);
    virtual void OnEndPrinting(HDC dc, CPrintInfo* info);
    bool OnCmdMsg(UINT id, CCmdUI* update) override;

    bool DoPreparePrinting(CPrintInfo* info);
    // Prints through the dialog, or into the given context (no dialog) when there is one.
    bool PrintPages(CPrintInfo& info);
    void OnFilePrint();
    void OnFilePrintPreview();
    // Renders one page of a print job into a context that the caller owns (the preview).
    void RenderPreviewPage(HDC dc, CPrintInfo& info);

    CDocument* m_pDocument = nullptr;

protected:
    LRESULT OnPaint(WPARAM, LPARAM);
    LRESULT OnMouseActivate(WPARAM, LPARAM);
    void PostNcDestroy() override;
};

class CScrollView : public CView {
public:
    CScrollView();

    void SetScrollSizes(int mapMode, SIZE total, SIZE page = {0, 0}, SIZE line = {0, 0});
    POINT GetScrollPosition() const;
    void ScrollToPosition(POINT position);
    virtual bool OnScroll(UINT scrollCode, UINT position, bool doScroll = true);
    virtual bool OnScrollBy(SIZE size, bool doScroll = true);
    void OnPrepareDC(HDC dc, CPrintInfo* info) override;

protected:
    void UpdateBars();
    LRESULT OnSize(WPARAM, LPARAM);
    LRESULT OnVScroll(WPARAM, LPARAM);
    LRESULT OnHScroll(WPARAM, LPARAM);
    LRESULT OnMouseWheel(WPARAM, LPARAM);

    int m_nMapMode = MM_TEXT;
    SIZE m_totalDev{0, 0};
    SIZE m_pageDev{0, 0};
    SIZE m_lineDev{0, 0};
};

class CControlBar : public CWnd {
public:
    // Height the bar needs at the given width when docked on top or bottom.
    virtual int CalcHeight(int width) = 0;
    // Width of a bar that does not stretch along its row; 0 for a bar that shares the row.
    virtual int FixedWidth() const { return 0; }
    virtual void OnUpdateCmdUI(CFrameWnd* target) = 0;
    void EnableDocking(DWORD style) { m_dwDockStyle = style; }

    DWORD m_dwDockStyle = 0;
    DWORD m_dwAlign = CBRS_ALIGN_TOP;
    bool m_bVisible = true;
    // Bars with the same row share a line; the array that owns them sets it.
    int m_nRow = 0;
};

class CFrameWnd : public CWnd {
public:
    CFrameWnd();
    ~CFrameWnd() override;

    virtual bool LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context);
    virtual bool PreCreateWindow(CREATESTRUCTA& cs);
    virtual bool OnCreateClient(CREATESTRUCTA* cs, CCreateContext* context);
    virtual void GetMessageString(UINT id, std::string& text) const;
    virtual void RecalcLayout();
    virtual void ActivateFrame(int showCommand = -1);
    virtual void OnUpdateFrameTitle();
    bool OnCmdMsg(UINT id, CCmdUI* update) override;
    bool PreTranslateMessage(MSG* msg) override;
    void PostNcDestroy() override;

    CView* GetActiveView() const { return m_pViewActive; }
    void SetActiveView(CView* view);
    CDocument* GetActiveDocument() const;
    virtual CFrameWnd* GetActiveFrame() { return this; }
    void InitialUpdateFrame(CDocument* doc, bool makeVisible);

    virtual void SetMessageText(const std::string& text);
    void SetMessageText(UINT id);
    HWND GetMessageBar() const { return ::GetDlgItem(m_hWnd, kStatusBarId); }

    void EnableDocking(DWORD style) { m_dwDockStyle = style; }
    void DockControlBar(CControlBar* bar, UINT dockBarId = 0, const RECT* rect = nullptr);
    void AddControlBar(CControlBar* bar);
    void RemoveControlBar(CControlBar* bar);
    const std::vector<CControlBar*>& ControlBars() const { return m_controlBars; }
    virtual void OnIdleUpdateCmdUI();

    // Update handlers of a popup's items: items without a handler are disabled.
    void UpdateMenuPopup(HMENU popup);

    HMENU m_hMenuDefault = nullptr;
    HACCEL m_hAccelTable = nullptr;
    // Space on each side of the view that an object active in place holds for its own bars.
    RECT m_rectBorderSpace{};
    UINT m_nIDHelp = 0;
    bool m_bAutoMenuEnable = true;

protected:
    LRESULT OnCreate(WPARAM, LPARAM);
    LRESULT OnDestroy(WPARAM, LPARAM);
    LRESULT OnClose(WPARAM, LPARAM);
    LRESULT OnSize(WPARAM, LPARAM);
    LRESULT OnSetFocus(WPARAM, LPARAM);
    LRESULT OnActivate(WPARAM, LPARAM);
    LRESULT OnMenuSelect(WPARAM, LPARAM);
    LRESULT OnInitMenuPopup(WPARAM, LPARAM);
    LRESULT OnExitMenuLoop(WPARAM, LPARAM);
    LRESULT OnNotifyToolTip(WPARAM, LPARAM);
    LRESULT OnEraseBkgnd(WPARAM, LPARAM);
    bool OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    // Tooltip text of a command: the part of its prompt after the line break.
    virtual bool GetToolTipText(UINT id, std::string& text) const;

    CView* m_pViewActive = nullptr;
    CCreateContext* m_pCreateContext = nullptr;
    DWORD m_dwDockStyle = 0;
    std::vector<CControlBar*> m_controlBars;
    std::string m_strToolTip;  // the buffers a tooltip reads from
    std::wstring m_wstrToolTip;
    UINT m_nMenuId = 0;
};
