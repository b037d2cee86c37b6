#include "base_app.h"

#include <winsock2.h>
#include <objbase.h>

#include <algorithm>

#include "base_frame.h"
#include "file_dialog/file_dialog.h"
#include "forthcoming.h"
#include "ole_base_doc.h"
#include "net/sound_events.h"
#include "net/ssl/ssl_windows.h"
#include "ping/icmp_library.h"
#include "registration.h"
#include "registry_key.h"
#include "resource_ids.h"
#include "respack_ids.h"
#include "status_bar/status_bar.h"
#include "toolbars/tool_bar_array.h"
#include "transfer/transfer_notify.h"
#include "site_folio.h"
#include "utilities.h"

const char kDocumentClassId[] = "{6F1A2B3C-4D5E-11CF-8A9B-00A0C9D1E2F3}";

namespace {
constexpr UINT kHelpFinder = 11;
constexpr UINT kOpenDialogFlags = 0x1004;  // the file must exist; no read-only box
constexpr UINT kMaxMenuText = 32;
}  // namespace

CBaseApp* GetBaseApp() {
    return dynamic_cast<CBaseApp*>(GetApp());
}

CBaseApp::CBaseApp() {
    ResetFlashTimer();
    m_commands.On(ID_FILE_NEW, this, &CBaseApp::OnFileNewPage);
    m_commands.On(ID_FILE_OPEN, this, &CBaseApp::OnFileOpen);
    m_commands.On(ID_HELP_PRODUCT_TOPICS, this, &CBaseApp::OnHelpTopics);
    m_commands.On(ID_TIP_OF_THE_DAY, this, &CBaseApp::OnTipOfTheDay).Update(&CBaseApp::OnUpdateTipOfTheDay);
    m_commands.On(ID_USE_WIZARD, this, &CBaseApp::OnUseWizard).Update(&CBaseApp::OnUpdateUseWizard);
}

CBaseApp::~CBaseApp() {
    StopSound();
    if (m_bSocketsStarted) ::WSACleanup();
    m_server.RevokeAll();
    OleShutdown();
}

bool CBaseApp::InitApplication() {
    if (!ResInst) {
        ::MessageBoxA(nullptr, "Respack.dll not found.", m_strAppName.c_str(), MB_OK | MB_ICONSTOP);
        return false;
    }
    if (!OleStartup()) {
        DoMessageBox(LoadResString(ResInst, IDS_OLE_FAILED), MB_OK | MB_ICONSTOP);
        return false;
    }
    WSADATA data;
    if (::WSAStartup(MAKEWORD(1, 1), &data) != 0) {
        DoMessageBox(LoadResString(ResInst, IDS_SOCKETS_FAILED), MB_OK | MB_ICONSTOP);
        return false;
    }
    m_bSocketsStarted = true;
    SetRegistryKey(g_strCompanyName + "\\" + g_strProductName + "\\CurrentVersion");
    WriteFirstRunDefaults();
    ParseCommandLine();
    if (m_bRegisterSwitch) CRegistryKey(HKEY_CURRENT_USER).DeleteKey("Toolbars");
    return true;
}

void CBaseApp::ParseCommandLine() {
    m_bFileArgument = m_bSecondSwitch = m_bRegisterSwitch = m_bUnregisterSwitch = 0;
    m_strArgument.clear();
    const SwitchWords words = {
        LoadResString(ResInst, IDS_SWITCH_FILE), LoadResString(ResInst, IDS_SWITCH_SECOND),
        LoadResString(ResInst, IDS_SWITCH_REGISTER), LoadResString(ResInst, IDS_SWITCH_UNREGISTER)};
    const CommandLine line = ::ParseCommandLine(m_strCmdLine, words);
    m_bFileArgument = line.fileArgument;
    m_bSecondSwitch = line.secondSwitch;
    m_bRegisterSwitch = line.registerSwitch;
    m_bUnregisterSwitch = line.unregisterSwitch;
    m_strArgument = line.argument;
    for (const auto& word : line.unknownSwitches) OnUnknownSwitch(word);
}

void CBaseApp::AddCommand(UINT id) {
    m_schemeBuilder.AddCommand(LoadAppString(id));
}

void CBaseApp::GetToolBarInfo(UINT& bitmapId, const UINT*& ids, int& count) {
    bitmapId = 0;
    ids = nullptr;
    count = 0;
}

void CBaseApp::PlaceBars(CToolBarArray* bars) {
    if (bars) bars->PlaceBars();
}

void CBaseApp::SetupServerTemplate(CDocTemplate* docTemplate, CDocTemplate::FrameFactory inPlaceFrame,
                                   UINT verbId) {
    SetupServerTemplate(docTemplate, std::move(inPlaceFrame), LoadAppString(verbId));
}

void CBaseApp::SetupServerTemplate(CDocTemplate* docTemplate, CDocTemplate::FrameFactory inPlaceFrame,
                                   const std::string& verb) {
    m_nServerResourceId = static_cast<int>(docTemplate->m_nIDResource);
    docTemplate->SetServerInfo(docTemplate->m_nIDResource, docTemplate->m_nIDResource,
                               std::move(inPlaceFrame));

    // The embedding menu saves into the container: Update and Save Copy As replace the file items.
    if (HMENU popup =
            docTemplate->m_hMenuEmbedding ? ::GetSubMenu(docTemplate->m_hMenuEmbedding, 0) : nullptr) {
        ::InsertMenuA(popup, ID_FILE_NEW, MF_BYCOMMAND | MF_STRING, ID_FILE_UPDATE, "");
        const std::string saveCopy = LoadResString(ResInst, IDS_SAVE_COPY_AS);
        ::InsertMenuA(popup, ID_FILE_SAVE_AS, MF_BYCOMMAND | MF_STRING, ID_FILE_SAVE_COPY_AS,
                      saveCopy.c_str());
        for (UINT id : {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_FILE_CLOSE}) {
            ::RemoveMenu(popup, id, MF_BYCOMMAND);
        }
    }
    if (docTemplate->m_hMenuInPlaceServer) ::RemoveMenu(docTemplate->m_hMenuInPlaceServer, 0, MF_BYPOSITION);
    if (HACCEL table = docTemplate->m_hAccelEmbedding) {
        const int count = ::CopyAcceleratorTableA(table, nullptr, 0);
        std::vector<ACCEL> entries(static_cast<size_t>(std::max(count, 0)));
        ::CopyAcceleratorTableA(table, entries.data(), count);
        for (ACCEL& entry : entries) {
            if (entry.cmd == ID_FILE_SAVE) entry.cmd = ID_FILE_UPDATE;
            if (entry.cmd == ID_FILE_SAVE_AS) entry.cmd = ID_FILE_SAVE_COPY_AS;
        }
        docTemplate->ReplaceEmbeddingAccelerators(::CreateAcceleratorTableA(entries.data(), count));
    }

    AddDocTemplate(std::unique_ptr<CDocTemplate>(docTemplate));
    RegisterShellOpenCommand(docTemplate, verb);
    EnableShellOpen();
    CLSID clsid{};
    std::wstring wide(kDocumentClassId, kDocumentClassId + sizeof kDocumentClassId - 1);
    ::CLSIDFromString(wide.c_str(), &clsid);
    m_server.ConnectTemplate(clsid, docTemplate, true);

    if (m_bRegisterSwitch) {
        RegisterServer(docTemplate, verb);
        m_bServerMode = 1;
    } else if (m_bUnregisterSwitch) {
        UnregisterServer(docTemplate);
        m_bServerMode = 1;
    } else if (!RunEmbedded() && !RunAutomated()) {
        RegisterServer(docTemplate, verb);
        m_bServerMode = 0;
    } else {
        m_server.RegisterAll();
        m_bServerMode = 1;
    }
}

void CBaseApp::RegisterServer(CDocTemplate* docTemplate, const std::string& verb) {
    RegisterServerClass(docTemplate, verb, m_bInsertable != 0);
}

void CBaseApp::UnregisterServer(CDocTemplate* docTemplate) {
    UnregisterServerClass(docTemplate);
}

bool CBaseApp::CheckMainWindow() {
    CFrameWnd* frame = GetActiveFrame();
    if (frame && frame->m_hWnd) return true;
    const std::string text = LoadResString(ResInst, IDS_NO_MAIN_WINDOW);
    const std::string caption = GetDocTemplateString(0);
    ::MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONSTOP | MB_TASKMODAL);
    return false;
}

int CBaseApp::Run() {
    CFrameWnd* frame = GetActiveFrame();
    if (!m_bServerMode && m_strArgument.empty() && frame && frame->IsWindowVisible()) {
        ::RedrawWindow(frame->m_hWnd, nullptr, nullptr,
                       RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        if (IsTipOfTheDayEnabled()) ShowTipOfTheDay();
    }
    return CWinApp::Run();
}

int CBaseApp::ExitInstance() {
    FreeIcmpLibrary();
    // An unregistration must not write the profile back.
    if (m_bUnregisterSwitch) return m_nExitCode;
    KillFlashTimer();
    SslSaveSeed(GetAppKeyPath());
    return CWinApp::ExitInstance();
}

CDocument* CBaseApp::OpenDocumentFile(const char* path) {
    // One document per process: a second one would take over the page view's globals.
    for (const auto& docTemplate : DocTemplates()) {
        if (docTemplate->Documents().empty()) continue;
        CDocument* doc = docTemplate->Documents().front();
        if (!doc->OnOpenDocument(path)) return nullptr;
        doc->SetPathName(path);
        return doc;
    }
    return CWinApp::OpenDocumentFile(path);
}

void CBaseApp::WinHelp(DWORD_PTR data, UINT command) {
    HWND owner = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
    if (command == HELP_CONTEXT) {
        if (data == kHelpIdResourceBase + static_cast<DWORD_PTR>(m_nServerResourceId)) {
            CFrameWnd* frame = GetActiveFrame();
            if (frame && ::GetLastActivePopup(frame->m_hWnd) != frame->m_hWnd) return;  // a dialog is open
            CallHelpSystem(owner, m_strHelpFilePath, kHelpFinder, 0);
        } else if (data >= kHelpIdCommandBase && data < kHelpIdResourceBase) {
            CallHelpSystem(owner, m_strHelpFilePath, HELP_CONTEXTPOPUP, data);
        }
        return;
    }
    CallHelpSystem(owner, m_strHelpFilePath, command == HELP_INDEX ? kHelpFinder : command, data);
}

void CBaseApp::OnFileOpen() {
    std::string name;
    if (PromptSaveFileName(name, kPromptOpen, kOpenDialogFlags, true, nullptr))
        OpenDocumentFile(name.c_str());
}

void CBaseApp::OnFileNewPage() {
    // A second document would take over the page view's globals: the one document asks for
    // the new page instead.
    for (const auto& docTemplate : DocTemplates()) {
        if (docTemplate->Documents().empty()) continue;
        if (auto* doc = dynamic_cast<COleBaseDoc*>(docTemplate->Documents().front())) {
            CFrameWnd* frame = GetActiveFrame();
            doc->DoNewPage(frame ? frame->m_hWnd : nullptr);
        }
        return;
    }
    OnFileNew();
}

void CBaseApp::OnHelpTopics() {
    const std::string saved = m_strHelpFilePath;
    const size_t slash = saved.rfind('\\');
    const std::string folder = slash == std::string::npos ? std::string() : saved.substr(0, slash + 1);
    m_strHelpFilePath = folder + LoadResString(ResInst, IDS_SECOND_HELP_FILE);
    WinHelp(0, HELP_INDEX);
    m_strHelpFilePath = saved;
}

void CBaseApp::ShowTipOfTheDay() {
    if (m_nFirstTipId) {
        RunTipDialog(m_nFirstTipId, nullptr, nullptr);
    } else if (m_pTipIds) {
        RunTipDialog(0, m_pTipIds, nullptr);
    } else if (m_pTipTexts) {
        RunTipDialog(0, nullptr, m_pTipTexts);
    }
}

void CBaseApp::OnTipOfTheDay() {
    ShowTipOfTheDay();
}
void CBaseApp::OnUpdateTipOfTheDay(CCmdUI* ui) {
    ui->Enable(true);
}

void CBaseApp::OnUseWizard() {
    const int wizard = GetProfileInt("Settings", "Wizard", 1);
    WriteProfileInt("Settings", "Wizard", wizard == 0 ? 1 : 0);
}

void CBaseApp::OnUpdateUseWizard(CCmdUI* ui) {
    ui->SetCheck(GetProfileInt("Settings", "Wizard", 1) != 0);
}

int CBaseApp::AddToolBar(const UINT* ids, int count, const std::string& name, UINT dockBarId,
                         const RECT* rect) {
    if (m_pInPlaceHostFrame) return AddInPlaceToolBar(m_pHostFrame, m_pInPlaceHostFrame, name, ids, count);
    auto* frame = dynamic_cast<CBaseFrame*>(m_pHostFrame);
    return frame ? frame->AddToolBar(ids, count, name, dockBarId, rect) : -1;
}

int CBaseApp::AddToolBar(const UINT* ids, int count, UINT nameId, UINT dockBarId, const RECT* rect) {
    return AddToolBar(ids, count, LoadAppString(nameId), dockBarId, rect);
}

int CBaseApp::AddAniBar(const UINT* frames, int count, const std::string& name, UINT dockBarId,
                        const RECT* rect) {
    if (m_pInPlaceHostFrame) return 0;
    auto* frame = dynamic_cast<CBaseFrame*>(m_pHostFrame);
    return frame ? frame->AddAniBar(frames, count, name, dockBarId, rect) : -1;
}

int CBaseApp::AddAniBar(const UINT* frames, int count, UINT nameId, UINT dockBarId, const RECT* rect) {
    return AddAniBar(frames, count, LoadAppString(nameId), dockBarId, rect);
}

int CBaseApp::AddComboBar(const std::string& label, const std::string& name, int width, UINT dockBarId,
                          const RECT* rect) {
    if (m_pInPlaceHostFrame) return 0;
    auto* frame = dynamic_cast<CBaseFrame*>(m_pHostFrame);
    return frame ? frame->AddComboBar(label, name, width, dockBarId, rect) : -1;
}

int CBaseApp::AddComboBar(UINT labelId, UINT nameId, int width, UINT dockBarId, const RECT* rect) {
    return AddComboBar(LoadAppString(labelId), LoadAppString(nameId), width, dockBarId, rect);
}

CAnimationBar* CBaseApp::GetAniBar() const {
    if (m_pInPlaceHostFrame || !m_pToolBarArray) return nullptr;
    return m_pToolBarArray->FindAniBar();
}

CUrlComboBar* CBaseApp::GetUrlComboBar() const {
    if (m_pInPlaceHostFrame || !m_pToolBarArray) return nullptr;
    return m_pToolBarArray->FindComboBar();
}

void CBaseApp::SetFrames(CFrameWnd* host, CFrameWnd* inPlaceHost, CToolBarArray* bars,
                         CPXStatusBar* statusBar) {
    m_pHostFrame = host;
    m_pInPlaceHostFrame = inPlaceHost;
    m_pToolBarArray = bars;
    m_pStatusBar = statusBar;
}
