// Entry points of features that other parts of the browser supply: registration with the shell
// and OLE, navigation and history, the disk cache, the visited-URL list, type mappings, the tip of
// the day and the in-place frame. Their bodies here keep the shell whole until those arrive.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

class CDocTemplate;
class CFrameWnd;

void RegisterShellOpenCommand(CDocTemplate* docTemplate, const std::string& verb);
void RegisterServerClass(CDocTemplate* docTemplate, const std::string& verb, bool insertable);
void UnregisterServerClass(CDocTemplate* docTemplate);
// The HTML file type and the hand cursor, on the registration switch.
void RegisterBrowserFileTypes();
void UnregisterBrowserFileTypes();

void InitVisitedUrlList();
void LoadTypeMappings();
bool TypeMappingsNeedDefaults();
void WriteTypeMappingDefaults();
void OpenDiskCache(const std::string& folder);

bool IsTipOfTheDayEnabled();
void RunTipDialog(int firstId, const UINT* ids, const char* const* texts);

int AddInPlaceToolBar(CFrameWnd* inPlaceFrame, CFrameWnd* containerFrame, const std::string& name,
                      const UINT* ids, int count);

// URL-scheme helper programs that accept a word, with their names and the host they name.
bool FindSchemeHandlers(const std::string& word, std::vector<std::string>& commands,
                        std::vector<std::string>& names, std::string& host);
void LaunchSchemeHandler(const std::string& command, const std::string& argument, int launchFlag);
void SslStirRandom(unsigned value);
// The remembered values of a page's form controls; one object for the program.
#include "render/html_form_controls.h"
// Ping Site, for the link command, the network warning and the page-source view.
#include "ping/ping_dialog.h"

// Navigation's neighbours.
// ftp and gopher URLs: 0 not a valid URL of the scheme, 1 a directory, menu or text item that an
// embedded object shows, 2 a file for the scheme's program.
int ClassifyFtpUrl(const std::string& url);
int ParseGopherUrl(const std::string& url);
// The shared block through which the ftp program takes over a request.
class CMapFileRequest {
public:
    bool Create(HWND window, const std::string& url, const std::string& path, int a, int b);
    // Non-zero once the program has answered.
    int GetResult() const;
    void Close();
    HANDLE MappingHandle() const { return m_hMapping; }

private:
    HANDLE m_hMapping = nullptr;
};

// The Surf Wizard's six pages (Welcome, Question, Address, Category, Site, Finish), added to a
// sheet in that order; their answers are read once the sheet has ended.
class CWizardSheet;
struct SurfWizardAnswers {
    bool knowsAddress = false;
    std::string address;
    std::string siteUrl;
};
class CSurfWizardPages {
public:
    virtual ~CSurfWizardPages() = default;
    virtual SurfWizardAnswers Answers() const = 0;
};
bool SurfWizardAvailable();
std::unique_ptr<CSurfWizardPages> AddSurfWizardPages(CWizardSheet& sheet);
