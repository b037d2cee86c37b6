// Shows the settings dialog of a device library (default LKCWSER.DLL beside the run time) the way
// the terminal program would, through ComDeviceDialog.
//   com_dialog_demo.exe [library path]
#include <windows.h>

#include <string>

#include "lk_com.h"

int main(int argc, char** argv) {
    char folder[MAX_PATH] = {};
    GetModuleFileNameA(GetModuleHandleA("LKUTIL.dll"), folder, MAX_PATH);
    std::string library = folder;
    library = library.substr(0, library.find_last_of("\\/") + 1) + "LKCWSER.DLL";
    if (argc > 1) library = argv[1];
    SESSION_RECORD session{};
    COM_HANDLE com = nullptr;
    if (ComCreateHandle(&session, 0, &com) != 0) return 2;
    if (ComSetDeviceFromFile(com, library.c_str()) != 0) return 3;
    const int r = ComDeviceDialog(com, 0);
    ComDestroyHandle(&com);
    return r;
}
