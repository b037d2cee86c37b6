// Until the registration, navigation, cache, type-mapping, tip, helper-program, ping and
// notification features are built, these entry points leave the browser as it is.
#include "forthcoming.h"

#include "net/scheme_builder.h"

void CSchemeBuilder::WriteToRegistry(const std::string&, const std::string&, bool) const {}

void RegisterShellOpenCommand(CDocTemplate*, const std::string&) {}
void RegisterServerClass(CDocTemplate*, const std::string&, bool) {}
void UnregisterServerClass(CDocTemplate*) {}
void RegisterBrowserFileTypes() {}
void UnregisterBrowserFileTypes() {}
int AddInPlaceToolBar(CFrameWnd*, CFrameWnd*, const std::string&, const UINT*, int) {
    return -1;
}
bool FindSchemeHandlers(const std::string&, std::vector<std::string>&, std::vector<std::string>&,
                        std::string&) {
    return false;
}
void LaunchSchemeHandler(const std::string&, const std::string&, int) {}
// Until the parsers arrive, every ftp and gopher URL is offered to the scheme's embedded object.
int ClassifyFtpUrl(const std::string&) {
    return 1;
}
int ParseGopherUrl(const std::string&) {
    return 1;
}
bool CMapFileRequest::Create(HWND, const std::string&, const std::string&, int, int) {
    return false;
}
int CMapFileRequest::GetResult() const {
    return 0;
}
void CMapFileRequest::Close() {}
