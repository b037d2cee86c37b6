// Entry points of features that other parts of the browser supply: registration with the shell
// and OLE, navigation and history, the disk cache, the visited-URL list, type mappings, the tip of
// the day and the in-place frame. Their bodies here keep the shell whole until those arrive.
#pragma once

#include <windows.h>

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
void RunPingDialog(const std::string& host);
void SslStirRandom(unsigned value);
// The remembered values of a page's form controls; one object for the program.
#include "render/html_form_controls.h"
void NotifyTransferComplete(const std::string& text, int a, int b, int c, int d);
void NotifyTransferFailed(const std::string& text, int value);
