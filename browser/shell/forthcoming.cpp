// Until the registration, navigation, cache, type-mapping, tip, helper-program, ping and
// notification features are built, these entry points leave the browser as it is.
#include "forthcoming.h"

void RegisterShellOpenCommand(CDocTemplate*, const std::string&) {}
void RegisterServerClass(CDocTemplate*, const std::string&, bool) {}
void UnregisterServerClass(CDocTemplate*) {}
void RegisterBrowserFileTypes() {}
void UnregisterBrowserFileTypes() {}
int AddInPlaceToolBar(CFrameWnd*, CFrameWnd*, const std::string&, const UINT*, int) {
    return -1;
}
