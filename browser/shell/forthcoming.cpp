// Until registration with the shell and OLE and the in-place frame are built, these entry points
// leave the browser as it is.
#include "forthcoming.h"

void RegisterShellOpenCommand(CDocTemplate*, const std::string&) {}
void RegisterServerClass(CDocTemplate*, const std::string&, bool) {}
void UnregisterServerClass(CDocTemplate*) {}
void RegisterBrowserFileTypes() {}
void UnregisterBrowserFileTypes() {}
int AddInPlaceToolBar(CFrameWnd*, CFrameWnd*, const std::string&, const UINT*, int) {
    return -1;
}
