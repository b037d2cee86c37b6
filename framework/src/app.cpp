#include <commdlg.h>

#include <algorithm>
#include <cstring>

#include "framework/dialog.h"
#include "framework/docview.h"

namespace {
CWinApp* g_pApp = nullptr;
constexpr const char* kRecentSection = "Recent File List";

std::string ModuleBaseName(HINSTANCE instance) {
    char path[MAX_PATH] = {};
    ::GetModuleFileNameA(instance, path, MAX_PATH);
    std::string name = path;
    const auto slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const auto dot = name.find_last_of('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

// Whether the command line holds the switch word, with "/" or "-" before it.
bool HasSwitch(const std::string& line, const char* word) {
    std::string lower = line;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    const std::string want = word;
    for (size_t at = 0; (at = lower.find(want, at)) != std::string::npos; at += want.size()) {
        if (at == 0 || (lower[at - 1] != '/' && lower[at - 1] != '-')) continue;
        const size_t end = at + want.size();
        if (end == lower.size() || lower[end] == ' ' || lower[end] == '\t') return true;
    }
    return false;
}
}  // namespace

CWinApp* GetApp() {
    return g_pApp;
}

std::string LoadProgramString(UINT id, HINSTANCE module) {
    char buffer[1024];
    const int length =
        ::LoadStringA(module ? module : ::GetModuleHandleA(nullptr), id, buffer, sizeof buffer);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

bool CallHelpSystem(HWND owner, const std::string& file, UINT command, DWORD_PTR data) {
    // Today's systems have no help engine for these files; without a file there is nothing to show.
    if (file.empty() || ::GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    return ::WinHelpA(owner, file.c_str(), command, data) != FALSE;
}

CWinApp::CWinApp(const char* appName) {
    g_pApp = this;
    if (appName) m_strAppName = appName;
    m_commands.On(ID_FILE_NEW, this, &CWinApp::OnFileNew);
    m_commands.On(ID_FILE_OPEN, this, &CWinApp::OnFileOpen);
    m_commands.On(ID_FILE_PRINT_SETUP, this, &CWinApp::OnFilePrintSetup);
    m_commands.On(ID_APP_EXIT, this, &CWinApp::OnAppExit);
}

CWinApp::~CWinApp() {
    if (m_hDevMode) ::GlobalFree(m_hDevMode);
    if (m_hDevNames) ::GlobalFree(m_hDevNames);
    if (g_pApp == this) g_pApp = nullptr;
}

bool CWinApp::OnCmdMsg(UINT id, CCmdUI* update) {
    if (CCmdTarget::OnCmdMsg(id, update)) return true;
    for (const auto& docTemplate : m_templates) {
        if (docTemplate->OnCmdMsg(id, update)) return true;
    }
    return false;
}

std::string CWinApp::GetAppKeyPath() const {
    return "Software\\" + m_strRegistryKey + "\\" + m_strAppName;
}

int CWinApp::GetProfileInt(const char* section, const char* entry, int defaultValue) const {
    HKEY key = nullptr;
    const std::string path = GetAppKeyPath() + "\\" + section;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return defaultValue;
    }
    DWORD type = 0, value = 0, size = sizeof value;
    const LONG rc = ::RegQueryValueExA(key, entry, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    ::RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) return defaultValue;
    return static_cast<int>(value);
}

std::string CWinApp::GetProfileString(const char* section, const char* entry,
                                      const char* defaultValue) const {
    HKEY key = nullptr;
    const std::string path = GetAppKeyPath() + "\\" + section;
    std::string fallback = defaultValue ? defaultValue : "";
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return fallback;
    DWORD type = 0, size = 0;
    std::string text;
    if (::RegQueryValueExA(key, entry, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
        text.resize(size);
        if (::RegQueryValueExA(key, entry, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) !=
            ERROR_SUCCESS) {
            size = 0;
        }
        text.resize(std::min<size_t>(size, text.size()));
        text.resize(std::strlen(text.c_str()));
        ::RegCloseKey(key);
        return text;
    }
    ::RegCloseKey(key);
    return fallback;
}

bool CWinApp::WriteProfileInt(const char* section, const char* entry, int value) const {
    HKEY key = nullptr;
    const std::string path = GetAppKeyPath() + "\\" + section;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                          nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const DWORD data = static_cast<DWORD>(value);
    const bool ok = ::RegSetValueExA(key, entry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                                     sizeof data) == ERROR_SUCCESS;
    ::RegCloseKey(key);
    return ok;
}

bool CWinApp::WriteProfileString(const char* section, const char* entry, const std::string& value) const {
    HKEY key = nullptr;
    const std::string path = GetAppKeyPath() + "\\" + section;
    if (::RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                          nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const bool ok = ::RegSetValueExA(key, entry, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                     static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
    ::RegCloseKey(key);
    return ok;
}

void CWinApp::LoadStdProfileSettings(unsigned recentFiles) {
    m_nMaxRecentFiles = recentFiles;
    m_recentFiles.clear();
    for (unsigned i = 1; i <= recentFiles; ++i) {
        const std::string name = "File" + std::to_string(i);
        std::string path = GetProfileString(kRecentSection, name.c_str());
        if (!path.empty()) m_recentFiles.push_back(std::move(path));
    }
}

void CWinApp::SaveStdProfileSettings() const {
    for (unsigned i = 1; i <= m_nMaxRecentFiles; ++i) {
        const std::string name = "File" + std::to_string(i);
        WriteProfileString(kRecentSection, name.c_str(),
                           i <= m_recentFiles.size() ? m_recentFiles[i - 1] : "");
    }
}

void CWinApp::AddToRecentFileList(const std::string& path) {
    if (m_nMaxRecentFiles == 0 || path.empty()) return;
    auto same = [&](const std::string& other) { return ::lstrcmpiA(other.c_str(), path.c_str()) == 0; };
    m_recentFiles.erase(std::remove_if(m_recentFiles.begin(), m_recentFiles.end(), same),
                        m_recentFiles.end());
    m_recentFiles.insert(m_recentFiles.begin(), path);
    if (m_recentFiles.size() > m_nMaxRecentFiles) m_recentFiles.resize(m_nMaxRecentFiles);
}

void CWinApp::AddDocTemplate(std::unique_ptr<CDocTemplate> docTemplate) {
    m_templates.push_back(std::move(docTemplate));
}

bool CWinApp::RunEmbedded() const {
    return HasSwitch(m_strCmdLine, "embedding");
}
bool CWinApp::RunAutomated() const {
    return HasSwitch(m_strCmdLine, "automation");
}

HWND CWinApp::MessageBoxOwner() const {
    HWND main = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
    if (!main) return nullptr;
    return ::GetLastActivePopup(main);
}

int CWinApp::DoMessageBox(const std::string& text, UINT type) const {
    if ((type & MB_ICONMASK) == 0) type |= MB_ICONEXCLAMATION;
    const std::string caption = m_strAppName;
    return ::MessageBoxA(MessageBoxOwner(), text.c_str(), caption.c_str(), type);
}

CDocument* CWinApp::OpenDocumentFile(const char* path) {
    CDocTemplate* docTemplate = FirstDocTemplate();
    return docTemplate ? docTemplate->OpenDocumentFile(path) : nullptr;
}

void CWinApp::OnFileNew() {
    if (CDocTemplate* docTemplate = FirstDocTemplate()) docTemplate->OpenDocumentFile(nullptr);
}

void CWinApp::OnFileOpen() {
    char file[MAX_PATH] = {};
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = MessageBoxOwner();
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    if (::GetOpenFileNameA(&ofn)) OpenDocumentFile(file);
}

void CWinApp::OnFilePrintSetup() {
    PRINTDLGA pd{};
    pd.lStructSize = sizeof pd;
    pd.hwndOwner = MessageBoxOwner();
    pd.Flags = PD_PRINTSETUP;
    pd.hDevMode = m_hDevMode;
    pd.hDevNames = m_hDevNames;
    if (::PrintDlgA(&pd)) {
        m_hDevMode = pd.hDevMode;
        m_hDevNames = pd.hDevNames;
    }
}

void CWinApp::OnAppExit() {
    if (m_pMainWnd && m_pMainWnd->m_hWnd) m_pMainWnd->PostMessage(WM_CLOSE);
}

void CWinApp::OnHelp() {
    WinHelp(0, HELP_CONTENTS);
}

void CWinApp::OnContextHelp() {
    // Context help for the active frame itself.
    CFrameWnd* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd);
    WinHelp(kHelpIdResourceBase + (frame ? frame->m_nIDHelp : 0), HELP_CONTEXT);
}

void CWinApp::WinHelp(DWORD_PTR data, UINT command) {
    CallHelpSystem(m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr, m_strHelpFilePath, command, data);
}

bool CWinApp::OnIdle(long count) {
    if (count > 0) return false;
    for (const auto& docTemplate : m_templates) {
        for (CDocument* doc : docTemplate->Documents()) {
            for (CView* view : doc->Views()) {
                if (auto* frame = dynamic_cast<CFrameWnd*>(view->GetParentFrame()))
                    frame->OnIdleUpdateCmdUI();
            }
        }
    }
    return false;
}

bool CWinApp::PreTranslateMessage(MSG* msg) {
    for (HWND window = msg->hwnd; window; window = ::GetParent(window)) {
        if (CWnd* wnd = CWnd::FromHandlePermanent(window)) {
            if (wnd->PreTranslateMessage(msg)) return true;
        }
    }
    // Keys for the main frame (its accelerators) also when a modeless window has the focus.
    if (m_pMainWnd && m_pMainWnd->m_hWnd && msg->hwnd && !::IsChild(m_pMainWnd->m_hWnd, msg->hwnd) &&
        msg->hwnd != m_pMainWnd->m_hWnd) {
        return false;
    }
    return false;
}

bool CWinApp::PumpMessage() {
    MSG msg;
    if (::GetMessageA(&msg, nullptr, 0, 0) <= 0) {
        m_nExitCode = static_cast<int>(msg.wParam);
        return false;
    }
    if (!PreTranslateMessage(&msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    return true;
}

int CWinApp::Run() {
    // A start that made no window and serves no container has nothing to wait for.
    if (!m_pMainWnd && !RunEmbedded() && !RunAutomated()) return ExitInstance();
    MSG msg;
    long idleCount = 0;
    for (;;) {
        while (!::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!OnIdle(idleCount++)) break;
        }
        if (!::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) ::WaitMessage();
        if (!::GetMessageA(&msg, nullptr, 0, 0)) break;
        if (!PreTranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        // Idle updates again after input and after commands, as a user expects menus and buttons
        // to reflect the new state at once.
        switch (msg.message) {
            case WM_MOUSEMOVE:
            case WM_NCMOUSEMOVE:
            case WM_PAINT:
            case WM_TIMER: break;
            default: idleCount = 0;
        }
    }
    m_nExitCode = static_cast<int>(msg.wParam);
    return ExitInstance();
}

int CWinApp::ExitInstance() {
    SaveStdProfileSettings();
    return m_nExitCode;
}

int RunApplication(CWinApp& app, HINSTANCE instance, const char* commandLine, int showCommand) {
    app.m_hInstance = instance;
    app.m_strCmdLine = commandLine ? commandLine : "";
    app.m_nCmdShow = showCommand;
    if (app.m_strAppName.empty()) app.m_strAppName = ModuleBaseName(instance);
    int result = -1;
    try {
        if (!app.InitApplication() || !app.InitInstance()) {
            if (app.m_pMainWnd && app.m_pMainWnd->m_hWnd) app.m_pMainWnd->DestroyWindow();
            app.ExitInstance();
            return -1;
        }
        result = app.Run();
    } catch (...) {
        result = -1;
    }
    return result;
}
