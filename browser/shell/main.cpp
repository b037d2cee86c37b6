// The program's entry: the program-wide objects are built here in a fixed order and destroyed in
// the reverse order, rather than by static initialisation in link order.
#include <windows.h>
#include <commctrl.h>

#include <memory>

#include "appearance_settings.h"
#include "net/sound_events.h"
#include "registry_key.h"
#include "respack_ids.h"
#include "utilities.h"
#include "web_app.h"
#include "web_view.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int showCommand) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_BAR_CLASSES | ICC_USEREX_CLASSES};
    ::InitCommonControlsEx(&controls);
    // Only the program's own folder and the system's are searched, so that a library of the same
    // name in the current folder or on the path is never loaded in its place.
    ResInst = ::LoadLibraryExA("RESPACK.dll", nullptr,
                               LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (ResInst) {
        g_strCompanyName = LoadResString(ResInst, IDS_COMPANY_NAME);
        g_strProductName = LoadResString(ResInst, IDS_PRODUCT_NAME);
    }
    LoadSoundEventNames();
    RegisterViewGlobals();
    InitAppearanceTable();
    int result = -1;
    {
        auto app = std::make_unique<CWebApp>();
        result = RunApplication(*app, instance, commandLine, showCommand);
    }
    DestroyViewGlobals();
    if (ResInst) ::FreeLibrary(ResInst);
    ResInst = nullptr;
    return result;
}
