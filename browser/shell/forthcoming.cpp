// Until registration with the shell and OLE is built, these entry points leave the browser as it
// is.
#include "forthcoming.h"

void RegisterShellOpenCommand(CDocTemplate*, const std::string&) {}
void RegisterServerClass(CDocTemplate*, const std::string&, bool) {}
void UnregisterServerClass(CDocTemplate*) {}
void RegisterBrowserFileTypes() {}
void UnregisterBrowserFileTypes() {}
