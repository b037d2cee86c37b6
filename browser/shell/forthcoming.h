// Entry points of features that other parts of the browser supply: navigation and history, the
// disk cache, the visited-URL list, type mappings, the tip of the day and the in-place frame.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

class CDocTemplate;
class CFrameWnd;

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
#include "net/scheme_registry.h"
void SslStirRandom(unsigned value);
// The remembered values of a page's form controls; one object for the program.
#include "render/html_form_controls.h"
// Ping Site, for the link command, the network warning and the page-source view.
#include "ping/ping_dialog.h"

// Navigation's neighbours: the ftp and gopher URL classes and the ftp request block.
#include "net/ftp_gopher_url.h"
#include "net/ftp_map_file.h"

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
